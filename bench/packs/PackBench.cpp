// Packing and unpacking a room of 2,000 snacks through PackOyatu/UnpackOyatu against the bare "a" and "e"
// of the same files, and the intake of a 500-snack archive with UnArcWithoutConfirm, per snack.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "bench/BenchFridge.h"
#include "common/Dialogs.h"
#include "data/SampleSnacks.h"
#include "hiyabo/archive/ArchiveCapsules.h"
#include "hiyabo/archive/ArchiveCommon.h"
#include "hiyabo/archive/SnackIntake.h"
#include "hiyabo/archive/UnLhaCapsule.h"
#include "hiyabo/archive/VacuumPack.h"
#include "hiyabo/store/Oyatuload.h"
#include "hiyabo/store/Rooms.h"
#include "hiyabo/store/Transfer.h"
#include "platform/ProgramInfo.h"

namespace fs = std::filesystem;

namespace {

// Measures packing, unpacking and intake as whole operations, then times their single steps to
// show where the extra time goes. Best runs an untimed preparation before each timed run and
// returns the smallest wall and CPU times, which Line prints in seconds, with factors against a
// baseline if one is given. The measurements share one room, one source folder and one scripted
// dialogs object, and later ones read archives that earlier ones wrote, so their order matters.
struct Time {
    // Starts far above real timings so that the first run replaces it through std::min.
    double wall = 1e9;
    double cpu = 1e9;
};

// User plus system time of this process with all its threads; child processes are not counted
// under RUSAGE_SELF. Work spread over threads can therefore show more CPU than wall time.
double CpuNow() {
    rusage self{};
    getrusage(RUSAGE_SELF, &self);
    auto sec = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return sec(self.ru_utime) + sec(self.ru_stime);
}

// Runs `prepare` (untimed) and then `work` (timed) `repeats` times; keeps the best wall and CPU times.
Time Best(int repeats, const std::function<void()>& prepare, const std::function<void()>& work) {
    Time best;
    for (int i = 0; i < repeats; ++i) {
        prepare();
        auto start = std::chrono::steady_clock::now();
        double cpu = CpuNow();
        work();
        // Wall and CPU minima are kept separately, so the two values of one result may come from
        // different repeats.
        best.wall = std::min(best.wall, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        best.cpu = std::min(best.cpu, CpuNow() - cpu);
    }
    return best;
}

// One timed piece of BestInTurns: its untimed preparation, its timed work, and its best times.
struct Turn {
    std::function<void()> prepare;
    std::function<void()> work;
    Time best{};  // filled by the rounds
};

// Runs the turns one after the other, `repeats` rounds, so that each sees the machine and the file system
// as the others do (creating files in a folder costs more just after thousands were deleted nearby).
void BestInTurns(int repeats, const std::vector<Turn*>& turns) {
    for (int i = 0; i < repeats; ++i)
        for (Turn* turn : turns) {
            const Time t = Best(1, turn->prepare, turn->work);
            turn->best.wall = std::min(turn->best.wall, t.wall);
            turn->best.cpu = std::min(turn->best.cpu, t.cpu);
        }
}

void Line(const char* what, const Time& t, const Time* base = nullptr) {
    std::printf("%-44s wall %8.3f s  cpu %8.3f s", what, t.wall, t.cpu);
    // The factor is this time over the baseline: 3 s against 2 s prints x1.50.
    if (base) std::printf("   x%.2f wall  x%.2f cpu", t.wall / base->wall, t.cpu / base->cpu);
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const fs::path root = SetUpBenchFridge("packs");
    ScriptedDialogs dialogs;
    SetCurrentDialogs(&dialogs);
    const fs::path room = AppSettings.CurrentRoomDir;
    const fs::path source = root / "source";
    fs::create_directories(source);
    WriteSnacks(source, 2000, true);
    auto fillRoom = [&] {
        EmptyFolder(room);
        for (const auto& e : fs::directory_iterator(source)) fs::copy_file(e.path(), room / e.path().filename());
    };

    std::printf("Room of 2000 snacks with their .osd files, best of %d\n", repeats);
    const std::string barePack = (root / "bare.paz").string();
    const fs::path bareOut = root / "bare-out";
    Time bareAdd = Best(repeats, [&] { fs::remove(barePack); }, [&] {
        LhaAdd(nullptr, "", barePack, "*.pac *.osd", source.string() + "/");
    });
    const std::string pack = (root / "room.paz").string();
    Time packTime = Best(repeats, [&] {
        fillRoom();
        fs::remove(pack);
        dialogs.fileAnswers = {pack};
    }, [&] {
        if (PackOyatu(room.string(), "冷蔵庫", nullptr) != PackOutcome::Done) std::printf("pack failed\n");
    });
    // Bare "e" and the unpacks in turns. The user waits until the completion message; the old files go
    // afterwards on a thread of their own, which each preparation waits for.
    Turn bareExtract{[&] { EmptyFolder(bareOut); }, [&] { LhaExtract(nullptr, pack, "*.*", bareOut.string() + "/"); }};
    auto unpack = [&] {
        if (UnpackOyatu(room.string(), "冷蔵庫", nullptr) != PackOutcome::Done) std::printf("unpack failed\n");
    };
    // The files the other turns left unwritten are put on disk first, so that the unpack's sync writes only its own.
    Turn unpackTime{[&] {
        FinishOldFileRemovals();
        EmptyFolder(room);
        int fd = ::open(room.c_str(), O_RDONLY | O_DIRECTORY);
        ::syncfs(fd);
        ::close(fd);
        dialogs.fileAnswers = {pack};
    }, unpack};
    // The same pack replacing a full room: the room's 4,000 old files go too. The old files are put on disk
    // first, so that the unpack's sync does not write them out for the preparation.
    auto prepareFullRoom = [&] {
        FinishOldFileRemovals();
        fillRoom();
        int fd = ::open(room.c_str(), O_RDONLY | O_DIRECTORY);
        ::syncfs(fd);
        ::close(fd);
        dialogs.fileAnswers = {pack};
    };
    Turn replaceTime{prepareFullRoom, unpack};
    Turn replaceAndRemoveTime{prepareFullRoom, [&] {
        unpack();
        FinishOldFileRemovals();
    }};
    BestInTurns(repeats, {&bareExtract, &unpackTime, &replaceTime, &replaceAndRemoveTime});
    FinishOldFileRemovals();
    // The described order without any check: "a", then delete every file of the folder.
    Time bareAddDelete = Best(repeats, [&] {
        fillRoom();
        fs::remove(barePack);
    }, [&] {
        LhaAdd(nullptr, "", barePack, "*.pac *.osd", room.string() + "/");
        for (const auto& e : fs::directory_iterator(room)) fs::remove(e.path());
    });
    Line("bare a (LhaAdd)", bareAdd);
    Line("bare a, then delete *.*", bareAddDelete);
    Line("PackOyatu", packTime, &bareAdd);
    Line("PackOyatu against a + delete", packTime, &bareAddDelete);
    Line("bare e (LhaExtract *.*)", bareExtract.best);
    Line("UnpackOyatu", unpackTime.best, &bareExtract.best);
    Line("UnpackOyatu replacing a full room", replaceTime.best, &bareExtract.best);
    Line("  the same until its old files are gone", replaceAndRemoveTime.best, &bareExtract.best);
    std::printf("ratio pack against bare a + delete: %.2f\n", packTime.wall / bareAddDelete.wall);
    std::printf("ratio unpack into an empty room against bare e: %.2f (goal 1.50)\n", unpackTime.best.wall / bareExtract.best.wall);
    std::printf("ratio unpack replacing a full room of 2000 snacks against bare e: %.2f (goal 2.00)\n",
                replaceTime.best.wall / bareExtract.best.wall);

    // The parts of the gap: the checks of the pack, the syncs and the deletes, each on its own.
    std::printf("\nParts of the gap, best of %d\n", repeats);
    Time listing = Best(repeats, [] {}, [&] { LhaListText(nullptr, pack, "*.*"); });
    std::size_t listed = 0;
    Time listingSized = Best(repeats, [] {}, [&] { listed = LhaListText(nullptr, pack, "*.*", fs::file_size(pack)).size(); });
    Time fullCheck = Best(repeats, [] {}, [&] { CallArchiverCheckArchive(ArchiverLibrary::Lha, pack, 2); });
    Time headerCheck = Best(repeats, [] {}, [&] { CallArchiverCheckArchive(ArchiverLibrary::Lha, pack, 1); });
    Time syncfs = Best(repeats, [&] { fillRoom(); }, [&] {
        int fd = ::open(room.c_str(), O_RDONLY | O_DIRECTORY);
        ::syncfs(fd);
        ::close(fd);
    });
    Time deletes = Best(repeats, [&] { fillRoom(); }, [&] {
        for (const auto& e : fs::directory_iterator(room)) fs::remove(e.path());
    });
    Line("  listing of the pack (v *.*)", listing);
    Line("  the same, told the pack's size", listingSized);
    std::printf("  (the pack: %ju bytes, its listing: %zu bytes)\n", static_cast<std::uintmax_t>(fs::file_size(pack)), listed);
    Line("  full check (every member through its CRC)", fullCheck);
    Line("  header check", headerCheck);
    Line("  syncfs after writing a room's files", syncfs);
    Line("  deleting a room's files", deletes);

    // Intake: a 500-snack archive, taken in without the question.
    const fs::path five = root / "five";
    fs::create_directories(five);
    WriteSnacks(five, 500, false);
    const std::string lzh = (root / "snacks.lzh").string();
    LhaAdd(nullptr, "", lzh, "*.pac", five.string() + "/");
    AppSettings.UnArcWithoutConfirm = true;
    Time intake = Best(repeats, [&] {
        EmptyFolder(room);
        dialogs.infoWindows.clear();
    }, [&] { TakeInFile(nullptr, lzh); });
    std::size_t stored = 0;
    for (const auto& e : fs::directory_iterator(room)) stored += e.path().extension() == ".pac";
    std::printf("\nIntake of a 500-snack archive (%zu stored), best of %d\n", stored, repeats);
    Line("TakeInFile (UnArcWithoutConfirm)", intake);
    std::printf("%-44s wall %8.3f ms\n", "  per snack", intake.wall * 1000 / 500);

    // Its parts: one listing, one extraction by name (each reads the archive again), one transfer.
    std::vector<ArchiveEntry> entries;
    Time list = Best(repeats, [] {}, [&] { ListArchive(nullptr, lzh, "*.pac", entries); });
    const fs::path stage = root / "stage";
    Time extractOne = Best(repeats, [&] { EmptyFolder(stage); }, [&] {
        ExtractFromArchive(nullptr, lzh, "snack0250.pac", stage.string() + "/");
    });
    Time kind = Best(repeats, [] {}, [&] { GetArchiveKind(lzh); });
    Time transferOne = Best(repeats, [&] {
        EmptyFolder(room);
        fs::copy_file(five / "snack0250.pac", stage / "t.pac", fs::copy_options::overwrite_existing);
    }, [&] { TransferOyatu((stage / "t.pac").string(), room.string(), true, true, kStoredMessage, false, true); });
    std::printf("%-44s wall %8.3f ms\n", "  listing (once)", list.wall * 1000);
    std::printf("%-44s wall %8.3f ms\n", "  archive kind check (per extraction)", kind.wall * 1000);
    std::printf("%-44s wall %8.3f ms\n", "  extraction of one name (per snack)", extractOne.wall * 1000);
    std::printf("%-44s wall %8.3f ms\n", "  TransferOyatu of one snack (per snack)", transferOne.wall * 1000);

    SetCurrentDialogs(nullptr);
    fs::remove_all(root);
    return 0;
}
