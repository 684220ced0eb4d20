// The simulated user at the main window, run for a time budget: fixed seeds first, then seeds from the clock.
//
//   HIYABO_SIM_SECONDS   the budget (default 60)
//   HIYABO_SIM_SEED      run this seed only (a failure's seed, to replay it)
//   HIYABO_SIM_REPLAY    with HIYABO_SIM_SEED: these steps (as a failure prints them) instead of those a seed gives
//   HIYABO_SIM_STEPS     steps per run (default 30)
//   HIYABO_SIM_KEEP_GOING=1   after a failure (shrunk and reported), go on with the next seed
//   HIYABO_SIM_UNPACK_OTHERS_REPORT_ONLY=0|1  an unpack that takes the user's other files fails the run (0) or
//                        is only printed (1)
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/sim/Simulation.h"
#include "tests/support/QtApp.h"

namespace {

// An unpack keeps the user's other files of the folder it fills; true makes a broken promise a printed note.
constexpr bool kUnpackOthersReportOnly = false;

double EnvNumber(const char* name, double fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::strtod(value, nullptr) : fallback;
}

std::string Report(std::uint64_t seed, const std::vector<sim::Step>& steps, const sim::Failure& failure) {
    std::string text = "seed " + std::to_string(seed) + ": " + failure.kind + ": " + failure.what + "\n";
    text += "shortest sequence (" + std::to_string(steps.size()) + " steps; replay with HIYABO_SIM_SEED=" +
            std::to_string(seed) + "):\n" + sim::Describe(steps) + "what it did:\n";
    for (const std::string& line : failure.log) text += "  " + line + "\n";
    return text;
}

}  // namespace

TEST(Simulation, RandomUserAtTheMainWindow) {
    TestApplication();
    const double budget = EnvNumber("HIYABO_SIM_SECONDS", 60);
    sim::Options options;
    options.steps = static_cast<std::size_t>(EnvNumber("HIYABO_SIM_STEPS", 30));
    options.unpackOthersReportOnly = EnvNumber("HIYABO_SIM_UNPACK_OTHERS_REPORT_ONLY", kUnpackOthersReportOnly) != 0;

    std::vector<std::uint64_t> seeds;
    if (const char* only = std::getenv("HIYABO_SIM_SEED"); only != nullptr && *only != '\0') {
        seeds.push_back(std::strtoull(only, nullptr, 10));
    } else {
        seeds = {1, 2, 3, 4, 5, 6, 7, 8};
    }
    const bool fromClock = seeds.size() > 1;
    const auto start = std::chrono::steady_clock::now();
    auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    std::uint64_t clockSeed = static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()) % 1000000007ull;
    if (fromClock) std::printf("[ sim ] seeds from the clock start at %llu\n", static_cast<unsigned long long>(clockSeed));

    const bool keepGoing = EnvNumber("HIYABO_SIM_KEEP_GOING", 0) != 0;
    int runs = 0, failed = 0;
    for (std::size_t i = 0; elapsed() < budget || i < std::min<std::size_t>(seeds.size(), 1); ++i) {
        std::uint64_t seed;
        if (i < seeds.size()) seed = seeds[i];
        else if (fromClock) seed = clockSeed++;
        else break;
        std::printf("[ sim ] seed %llu\n", static_cast<unsigned long long>(seed));
        std::fflush(stdout);
        std::vector<sim::Step> steps = sim::StepsOf(seed, options.steps);
        if (const char* replay = std::getenv("HIYABO_SIM_REPLAY"); replay != nullptr && *replay != '\0') {
            const auto parsed = sim::ParseSteps(replay);
            ASSERT_TRUE(parsed) << "HIYABO_SIM_REPLAY is not a list of act:seed";
            steps = *parsed;
        }
        std::optional<sim::Failure> failure = sim::RunSteps(seed, steps, options);
        ++runs;
        if (!failure) continue;
        std::printf("[ sim ] seed %llu failed at step %zu (%s); shrinking\n", static_cast<unsigned long long>(seed),
                    failure->step, failure->kind.c_str());
        std::fflush(stdout);
        auto [shortest, last] = sim::Shrink(seed, steps, *failure, options, 200, std::max(30.0, budget / 4));
        ADD_FAILURE() << Report(seed, shortest, last);
        std::printf("[ sim ] so far: %s\n", sim::CountsText().c_str());
        ++failed;
        if (!keepGoing) return;
    }
    std::printf("[ sim ] %d runs in %.0f s, %d broke an invariant; %s\n", runs, elapsed(), failed,
                sim::CountsText().c_str());
}

// The shortest sequences the simulation once found broken, replayed every time: each showed a real fault.
TEST(Simulation, SequencesThatOnceFailedStayWhole) {
    TestApplication();
    sim::Options options;
    options.unpackOthersReportOnly = kUnpackOthersReportOnly;
    const std::pair<std::uint64_t, const char*> found[] = {
        {974586335, "pack-shelf:783a9caaee3127d6"},                               // PostPet during a shelf pack's check
        {974586338, "pack-ref:8d3a733a7fe00285 store:f2ca8b5795e7b3ae"},          // PostPet at a store's last step
        {573764905, "store:58731ca7a7312c20"},
        {134488730, "drop-snacks:a1434e9bdefdf5e6 take-out:d33b58dbf2363cb6"},    // ... at a take-out's last step
        {573764920, "pack-shelf:61e663f3d4a03d53 unpack-shelf:5b60247bc61a47fc"}, // PostPet while asked to unpack
        {451250634, "cut:4cf35d4a0f81a34e"},                                      // a cut pack's work folder
        {625748873, "fault:11519dc0ee4b0db4 cut:ff05358904171b69"},               // old files an unpack could not remove
        {458263160, "cut:f5fe2792e4b808d0"},                                      // an intake folder cut while removed
        {458265853, "drop-snacks:302ed34dde39d285 drop-archive:09d5c3b1980db8fe store:a8ee5a563c9b5e1a "
                    "take-out:4e1de730ea82f2f6"},                                 // a stopped take-out of 13
        {286743705, "cut:98e9d84e5c5d6b7c drop-snacks:1b97b90058580213 discard-shelf:56899eb45bb06722 "
                    "take-out:4b56e85d39474f19 postpet:d5912b0dabb0c7df fault:3bf13088fd599551"},  // PostPet in a
                                                                  // message of a store's commit: its sources stay
        {286747638, "unpack-shelf:6be0d7ba2b83d6a7 fault:4842c26ea3a9d445"},  // ... in a failed removal's message
        {290739107, "room:104cd1de1cb2a7cd move:96c15eafd5470260 store:8f0027e06379b0f9 "
                    "fault:a0831a3034ea9dbd"},  // ... in a take-out's failed copy: the rest stay off the shelf
    };
    for (const auto& [seed, replay] : found) {
        const auto steps = sim::ParseSteps(replay);
        ASSERT_TRUE(steps) << replay;
        if (const std::optional<sim::Failure> failure = sim::RunSteps(seed, *steps, options))
            ADD_FAILURE() << Report(seed, *steps, *failure);
    }
}
