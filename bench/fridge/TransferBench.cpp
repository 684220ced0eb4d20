// Times storing snacks into the fridge and moving them between rooms, per snack, so that the cost of
// making each copy durable can be compared with plain copies. Usage: bench_transfer_oyatu [folder] [count]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchTiming.h"
#include "common/DateSerial.h"
#include "common/Dialogs.h"
#include "data/SampleSnacks.h"
#include "hiyabo/store/Oyatuload.h"
#include "hiyabo/store/Rooms.h"
#include "hiyabo/store/Transfer.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    // The default folder lies on the build's disk, not in a RAM-backed /tmp where a sync costs nothing.
    const fs::path folder = argc > 1 ? fs::path(argv[1]) : fs::current_path() / "hiyabo_transfer_bench";
    const int count = argc > 2 ? std::atoi(argv[2]) : 200;
    fs::remove_all(folder);
    fs::create_directories(folder / "shelf");
    ScriptedDialogs dialogs;
    SetCurrentDialogs(&dialogs);
    AppSettings.PostPetOyatuDir = (folder / "shelf").string();
    AppSettings.OyatuDir = (folder / "fridge").string();
    AppSettings.CurrentRoomDir = GetRoomDir(0);
    AppSettings.DuplicateOyatuShelf = true;
    fs::create_directories(GetRoomDir(0));
    fs::create_directories(GetRoomDir(1));

    std::vector<std::string> names;
    const auto& samples = SampleSnacks();
    for (int i = 0; i < count; ++i) names.push_back("snack" + std::to_string(i) + ".pac");

    std::vector<double> storeRuns, moveRuns;
    for (int run = 0; run < 5; ++run) {
        for (int i = 0; i < count; ++i) {
            const SampleSnack& s = samples[static_cast<std::size_t>(i) % samples.size()];
            OyatuHeader h;
            h.NumbersLeft = s.NumbersLeft;
            h.LimitDays = s.LimitDays;
            if (WriteSnackFile((folder / "shelf" / names[static_cast<std::size_t>(i)]).string(), s.Title, h, s.Icon) != "")
                return 1;
        }
        // Store: copy into Room0, write the stored day, delete the shelf copy.
        storeRuns.push_back(TimeMs([&] { StoreOyatu(names); }));
        // Reorganise: each snack and its stored-date file to Room1.
        moveRuns.push_back(TimeMs([&] { MoveOyatuBetweenRooms(GetRoomDir(0), GetRoomDir(1), names); }));
        for (const auto& e : fs::directory_iterator(GetRoomDir(1))) fs::remove(e.path());
    }
    const bool clean = dialogs.messages.empty() && dialogs.infoWindows.size() == 5u * static_cast<std::size_t>(count);
    fs::remove_all(folder);
    const double storeMs = Median(storeRuns), moveMs = Median(moveRuns);
    std::printf("snacks: %d\n", count);
    std::printf("StoreOyatu: %.3f ms, %.1f us per snack\n", storeMs, 1000.0 * storeMs / count);
    std::printf("MoveOyatuBetweenRooms (snack + stored-date file): %.3f ms, %.1f us per snack\n", moveMs,
                1000.0 * moveMs / count);
    return clean ? 0 : 2;
}
