// The intake of archives of 500, 1,000 and 2,000 snacks (UnArcWithoutConfirm) against one bare "e" of the
// same archive followed by TransferOyatu of each extracted snack (its copy, stored date and syncs); then the
// syncs per snack (fsync, fdatasync and syncfs of files and folders below the fridge folder) of a 60-snack
// archive taken in as from the command line, against the same TransferOyatu of each snack.
// Usage: bench_intake [repeats] [largest count]
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <string>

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

// The syncs of descriptors below this folder are counted (the program's own calls and the archiver
// libraries' alike: the calls below take the C library's place in the whole process).
std::string g_countedFolder;
std::atomic<int> g_syncs{0};

void CountSync(int fd) {
    if (g_countedFolder.empty()) return;
    char target[PATH_MAX];
    const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof target - 1);
    if (n > 0 && std::string(target, static_cast<std::size_t>(n)).rfind(g_countedFolder, 0) == 0) ++g_syncs;
}

template <typename F>
F Next(const char* name) {
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int fsync(int fd) {
    static const auto next = Next<int (*)(int)>("fsync");
    CountSync(fd);
    return next(fd);
}

extern "C" int fdatasync(int fd) {
    static const auto next = Next<int (*)(int)>("fdatasync");
    CountSync(fd);
    return next(fd);
}

extern "C" int syncfs(int fd) {
    static const auto next = Next<int (*)(int)>("syncfs");
    CountSync(fd);
    return next(fd);
}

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

    // Syncs per snack of a 60-snack archive, counted below the fridge folder.
    constexpr int kSyncedCount = 60;
    const fs::path sixty = root / "source60";
    fs::create_directories(sixty);
    WriteSnacks(sixty, kSyncedCount, false);
    const std::string lzh = (root / "snacks60.lzh").string();
    LhaAdd(nullptr, "", lzh, "*.pac", sixty.string() + "/");
    g_countedFolder = fs::canonical(AppSettings.OyatuDir).string() + "/";
    EmptyFolder(room);
    EmptyFolder(bare);
    LhaExtract(nullptr, lzh, "*.*", bare.string() + "/");
    dialogs = ScriptedDialogs{};
    g_syncs = 0;
    for (const auto& e : fs::directory_iterator(bare))
        TransferOyatu(e.path().string(), room.string(), true, true, kStoredMessage, false, true);
    const int perSnack = g_syncs;
    const std::size_t perSnackStored = SnacksIn(room);
    EmptyFolder(room);
    dialogs = ScriptedDialogs{};
    g_syncs = 0;
    TakeInFile(nullptr, lzh);
    const int intake = g_syncs;
    const std::size_t intakeStored = SnacksIn(room);
    g_countedFolder.clear();
    std::printf("\nSyncs below the fridge folder, %d-snack archive (%zu and %zu stored)\n", kSyncedCount,
                perSnackStored, intakeStored);
    std::printf("%-36s %6d syncs %6.2f per snack\n", "TransferOyatu of each snack", perSnack,
                static_cast<double>(perSnack) / kSyncedCount);
    std::printf("%-36s %6d syncs %6.2f per snack  %s\n", "TakeInFile (command line)", intake,
                static_cast<double>(intake) / kSyncedCount, intake <= kSyncedCount * 1.2 ? "within 1.2" : "over 1.2");

    SetCurrentDialogs(nullptr);
    fs::remove_all(root);
    return 0;
}
