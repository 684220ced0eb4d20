// Times storing a selection of snacks into the fridge and moving a whole room to another room, against
// the plain copy of the same files that a careful `cp` makes (each file copied and synced, the folder
// synced once), and against storing the snacks one TransferOyatu at a time.
// Usage: bench_transfer_oyatu [folder] [snacks to store=1000] [snacks in the room=2000] [runs=3]
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/BenchTiming.h"
#include "common/Dialogs.h"
#include "data/SampleSnacks.h"
#include "hiyabo/store/Oyatuload.h"
#include "hiyabo/store/Rooms.h"
#include "hiyabo/store/StoredDate.h"
#include "hiyabo/store/Transfer.h"

namespace fs = std::filesystem;

namespace {

// The baseline: every file copied into `targetDir` and synced, then the folder synced once.
bool CopyWithSyncs(const std::vector<fs::path>& files, const fs::path& targetDir) {
    for (const fs::path& file : files) {
        std::ifstream in(file, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const int out = ::open((targetDir / file.filename()).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (out < 0) return false;
        const bool written = ::write(out, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
        if (!written || ::fsync(out) != 0 || ::close(out) != 0) return false;
    }
    const int dir = ::open(targetDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return dir >= 0 && ::fsync(dir) == 0 && ::close(dir) == 0;
}

void Empty(const fs::path& dir) {
    fs::remove_all(dir);
    fs::create_directories(dir);
}

// `count` sample snacks named snack<i>.pac in `dir`, with stored-date files when `dated`.
std::vector<std::string> MakeSnacks(const fs::path& dir, int count, bool dated) {
    std::vector<std::string> names;
    const auto& samples = SampleSnacks();
    for (int i = 0; i < count; ++i) {
        const SampleSnack& s = samples[static_cast<std::size_t>(i) % samples.size()];
        OyatuHeader h;
        h.NumbersLeft = s.NumbersLeft;
        h.LimitDays = s.LimitDays;
        names.push_back("snack" + std::to_string(i) + ".pac");
        const std::string path = (dir / names.back()).string();
        if (WriteSnackFile(path, s.Title, h, s.Icon) != "") std::exit(1);
        if (dated && WriteStoredDate(path) == 0) std::exit(1);
    }
    return names;
}

std::vector<fs::path> FilesIn(const fs::path& dir) {
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir)) files.push_back(e.path());
    return files;
}

}  // namespace

int main(int argc, char** argv) {
    // The default folder lies on the build's disk, not in a RAM-backed /tmp where a sync costs nothing.
    const fs::path folder = argc > 1 ? fs::path(argv[1]) : fs::current_path() / "hiyabo_transfer_bench";
    const int storeCount = argc > 2 ? std::atoi(argv[2]) : 1000;
    const int roomCount = argc > 3 ? std::atoi(argv[3]) : 2000;
    const int runs = argc > 4 ? std::atoi(argv[4]) : 3;
    ScriptedDialogs dialogs;
    SetCurrentDialogs(&dialogs);
    const fs::path shelf = folder / "shelf", copies = folder / "copies";
    AppSettings.PostPetOyatuDir = shelf.string();
    AppSettings.OyatuDir = (folder / "fridge").string();
    AppSettings.CurrentRoomDir = GetRoomDir(0);
    AppSettings.DuplicateOyatuShelf = true;
    fs::create_directories(AppSettings.OyatuDir);

    // Each run times the baseline and the fridge one after the other, so that both see the same disk.
    std::vector<double> storeBase, storeBatch, storeEach, moveBase, moveBatch;
    for (int run = 0; run < runs; ++run) {
        Empty(shelf);
        Empty(copies);
        Empty(GetRoomDir(0));
        std::vector<std::string> names = MakeSnacks(shelf, storeCount, false);
        const std::vector<fs::path> shelfFiles = FilesIn(shelf);
        storeBase.push_back(TimeMs([&] { CopyWithSyncs(shelfFiles, copies); }));
        storeBatch.push_back(TimeMs([&] { StoreOyatu(names); }));
        // The same snacks once more, each stored on its own as before the batches.
        Empty(GetRoomDir(0));
        names = MakeSnacks(shelf, storeCount, false);
        storeEach.push_back(TimeMs([&] {
            for (const std::string& name : names)
                TransferOyatu((shelf / name).string(), AppSettings.CurrentRoomDir, true, true, kStoredMessage, false, true);
        }));

        // A room of snacks with their stored-date files, moved to another room.
        Empty(GetRoomDir(1));
        Empty(GetRoomDir(2));
        Empty(copies);
        names = MakeSnacks(GetRoomDir(1), roomCount, true);
        const std::vector<fs::path> roomFiles = FilesIn(GetRoomDir(1));
        moveBase.push_back(TimeMs([&] { CopyWithSyncs(roomFiles, copies); }));
        moveBatch.push_back(TimeMs([&] { MoveOyatuBetweenRooms(GetRoomDir(1), GetRoomDir(2), names); }));
        if (!fs::is_empty(GetRoomDir(1))) return 3;
    }
    const bool clean = dialogs.messages.empty();
    fs::remove_all(folder);

    const double base = Median(storeBase), batch = Median(storeBatch), each = Median(storeEach);
    std::printf("store %d snacks (runs: %d)\n", storeCount, runs);
    std::printf("  cp baseline (copy + fsync per file, fsync of the folder): %.1f ms\n", base);
    std::printf("  StoreOyatu, one batch:                                   %.1f ms  ratio %.2f\n", batch, batch / base);
    std::printf("  TransferOyatu one snack at a time:                       %.1f ms  ratio %.2f\n", each, each / base);
    const double mBase = Median(moveBase), mBatch = Median(moveBatch);
    std::printf("move a room of %d snacks with their stored-date files (%d files)\n", roomCount, 2 * roomCount);
    std::printf("  cp baseline:                                             %.1f ms\n", mBase);
    std::printf("  MoveOyatuBetweenRooms:                                   %.1f ms  ratio %.2f\n", mBatch, mBatch / mBase);
    return clean ? 0 : 2;
}
