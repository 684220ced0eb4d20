// The intake of archives of 500, 1,000 and 2,000 snacks (UnArcWithoutConfirm) against one bare "e" of the
// same archive followed by TransferOyatu of each extracted snack (its copy, stored date and syncs).
// Usage: bench_intake [repeats] [largest count]
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "bench/BenchFridge.h"
#include "bench/BenchTiming.h"
#include "common/Dialogs.h"
#include "data/SampleSnacks.h"
#include "hiyabo/archive/SnackIntake.h"
#include "hiyabo/archive/UnLhaCapsule.h"
#include "hiyabo/store/Oyatuload.h"
#include "hiyabo/store/Rooms.h"
#include "hiyabo/store/Transfer.h"
#include "platform/ProgramInfo.h"

namespace fs = std::filesystem;

namespace {

// For each archive size this builds one .lzh of generated snacks, then times two routes into the
// same room in turn within every repeat: extraction to a bare folder followed by a transfer of
// each file, and TakeInFile on the archive itself. Both routes start from an emptied room, and the
// .pac files found there afterwards are counted outside the timing. The medians give the ratio,
// and a count that differs from the archive's size is added to the printed row.
std::size_t SnacksIn(const fs::path& dir) {
    std::size_t n = 0;
    for (const auto& e : fs::directory_iterator(dir)) n += e.path().extension() == ".pac";
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    // atoi gives 0 for text that is not a number, so such an argument ends up as 500 here and as 1
    // repeat above.
    const int largest = argc > 2 ? std::max(500, std::atoi(argv[2])) : 2000;
    const fs::path root = SetUpBenchFridge("intake");
    ScriptedDialogs dialogs;
    SetCurrentDialogs(&dialogs);
    AppSettings.UnArcWithoutConfirm = true;
    const fs::path room = AppSettings.CurrentRoomDir;
    const fs::path bare = root / "bare";

    std::printf("Intake against bare e + TransferOyatu of each snack, median of %d\n", repeats);
    std::printf("%8s %12s %12s %8s %14s %14s\n", "snacks", "bare ms", "intake ms", "ratio", "bare ms/snack",
                "intake ms/snack");
    for (int count = 500; count <= largest; count *= 2) {
        // Past 1000 the size jumps straight to the limit: 5000 gives 500, 1000, 5000. A limit of
        // 1500 gives 500 and 1000, because the doubled 2000 already ends the loop.
        if (count > 1000 && count < largest) count = largest;
        const fs::path source = root / ("source" + std::to_string(count));
        fs::create_directories(source);
        WriteSnacks(source, count, false);
        const std::string lzh = (root / ("snacks" + std::to_string(count) + ".lzh")).string();
        LhaAdd(nullptr, "", lzh, "*.pac", source.string() + "/");

        std::vector<double> bareTimes, intakeTimes;
        std::size_t bareStored = 0, intakeStored = 0;
        for (int r = 0; r < repeats; ++r) {
            EmptyFolder(room);
            EmptyFolder(bare);
            // Assigning a new value drops what the previous run left in the dialogs, while the
            // pointer given to SetCurrentDialogs stays valid.
            dialogs = ScriptedDialogs{};
            bareTimes.push_back(TimeMs([&] {
                LhaExtract(nullptr, lzh, "*.*", bare.string() + "/");
                for (const auto& e : fs::directory_iterator(bare))
                    TransferOyatu(e.path().string(), room.string(), true, true, kStoredMessage, false, true);
            }));
            bareStored = SnacksIn(room);

            EmptyFolder(room);
            dialogs = ScriptedDialogs{};
            intakeTimes.push_back(TimeMs([&] { TakeInFile(nullptr, lzh); }));
            intakeStored = SnacksIn(room);
        }
        const double b = Median(bareTimes), t = Median(intakeTimes);
        std::printf("%8d %12.1f %12.1f %8.2f %14.3f %14.3f", count, b, t, t / b, b / count, t / count);
        if (bareStored != static_cast<std::size_t>(count) || intakeStored != static_cast<std::size_t>(count))
            std::printf("   (stored %zu and %zu of %d)", bareStored, intakeStored, count);
        std::printf("\n");
    }

    // The registered pointer refers to a local of main, so it is withdrawn before that object goes
    // away.
    SetCurrentDialogs(nullptr);
    fs::remove_all(root);
    return 0;
}
