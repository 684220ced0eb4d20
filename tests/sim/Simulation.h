// A seeded simulation of a user at the fridge's main window: random commands, actions in the middle of
// commands, PostPet coming and going, cuts and failing writes, each step checked against a model of
// where every snack of the user is.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace sim {

// What one step of a run does; the step's seed decides everything else about it.
enum class Act {
    Store,           // select shelf lines, 冷蔵庫にしまう
    TakeOut,         // select fridge lines, 冷蔵庫から出す
    DiscardRef,      // select fridge lines, 捨てる
    DiscardShelf,    // select shelf lines, 捨てる
    DiscardAllRef,   // menu おやつの一括廃棄 / 冷蔵庫
    DiscardAllShelf, // menu おやつの一括廃棄 / 戸棚
    InfoRef,         // select fridge lines, おやつ情報
    InfoShelf,       // select shelf lines, おやつ情報
    Room,            // menu 冷蔵庫のドア / a room
    Header,          // a click on a list's column header
    Move,            // the reorganising window
    PackRef,
    PackShelf,
    UnpackRef,
    UnpackShelf,
    DropSnacks,      // snack files dropped on the fridge list
    DropArchive,     // an LHA or ZIP archive dropped on the fridge list
    PostPet,         // PostPet starts or ends; the monitor may tick
    Close,           // the main window's close box or 終了
    Restart,         // the program ends and starts again (with its recovery)
    Cut,             // a command cut before its k-th file-changing step, then a restart
    Fault,           // a command with a write, sync, rename, removal or folder creation failing
    Count
};

const char* ActName(Act act);

struct Step {
    Act act = Act::Store;
    std::uint64_t seed = 0;
};

struct Failure {
    std::size_t step = 0;           // index of the step after (or in) which the invariant broke
    std::string kind;               // which invariant: "lost", "appeared", "changed", ...
    std::string what;               // the details
    std::vector<std::string> log;   // what the run did, step by step, up to the failure
};

struct Options {
    // The unpack keeps the files of the folder that are not snacks: a broken promise fails the run, or,
    // with this set, is only printed.
    bool unpackOthersReportOnly = false;
    // Steps of one run.
    std::size_t steps = 30;
};

// Runs the steps over the world of `worldSeed`; the first broken invariant, if any.
std::optional<Failure> RunSteps(std::uint64_t worldSeed, const std::vector<Step>& steps, const Options& options);

// The steps a seed makes.
std::vector<Step> StepsOf(std::uint64_t seed, std::size_t count);

// Shortens a failing sequence: drops steps as long as the same kind of failure still shows, within
// `maxReplays` replays and `maxSeconds`. Returns the shortest sequence found and its failure.
std::pair<std::vector<Step>, Failure> Shrink(std::uint64_t worldSeed, std::vector<Step> steps, Failure failure,
                                             const Options& options, int maxReplays, double maxSeconds);

// Steps written as Describe prints them for a replay: "store:1f2e... room:..." (act:seed in hex).
std::optional<std::vector<Step>> ParseSteps(const std::string& text);

// What the runs of this process did so far (steps, injections, cuts, faults, restarts), in one line.
std::string CountsText();

// One line per step, as printed for a failure.
std::string Describe(const std::vector<Step>& steps);

}  // namespace sim
