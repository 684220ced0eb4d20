// The sweep harness itself: its cuts reach SafeFile and the archiver library's own writes, and its
// power-loss check tells a sound order from an unsound one.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/Dialogs.h"
#include "hiyabo/archive/ArchiveCommon.h"
#include "hiyabo/archive/UnLhaCapsule.h"
#include "platform/ProgramInfo.h"
#include "platform/SafeFile.h"
#include "tests/crash/CrashSweep.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// Tests the sweep machinery in two ways. The first test sweeps a real command, which overwrites a
// text file and then packs a snack into an LHA archive, and looks at what each cut left and which
// steps were recorded. The second touches no disk: it hands written-out step lists to
// PowerLossProblems and compares the number of problems found.
std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Kind and predicate must hold for the same step. Only its presence is tested, not its place in
// the order.
bool HasStep(const std::vector<crash::Step>& steps, const std::string& kind,
             const std::function<bool(const crash::Step&)>& match) {
    return std::any_of(steps.begin(), steps.end(), [&](const crash::Step& s) { return s.kind == kind && match(s); });
}

TEST(CrashHarness, CutsReachSafeFileAndTheLibrarysOwnWrites) {
    const std::string bin = HIYABO_BIN_DIR_DEFAULT;
    if (!fs::exists(fs::path(bin) / "libunlha32.so")) GTEST_SKIP() << "libunlha32.so is not built";
    platform::SetProgramInfoForTesting(bin, "hiyabo");
    // Comes between setting the program directory and GetArchiverFlags, so that the load below
    // starts afresh with that directory in place.
    ResetArchiverLibrariesForTesting();
    ASSERT_NE(GetArchiverFlags() & kArchiverLha, 0);  // loaded here, before the children fork

    TempDir temp{"harness"};
    const fs::path dir = temp.path() / "work";
    const std::string snack(300, 'x');
    crash::Sweep sweep;
    sweep.name = "harness";
    sweep.prepare = [&] {
        // Also removes the p.lzh of an earlier run; otherwise the command would add to an existing
        // archive and the check could not tell whose it was.
        fs::remove_all(dir);
        fs::create_directories(dir);
        // The unnamed stream closes at the end of the statement, so the bytes are in the file
        // before the command starts.
        std::ofstream(dir / "a.txt", std::ios::binary) << "old";
        std::ofstream(dir / "s.pac", std::ios::binary) << snack;
    };
    sweep.command = [&] {
        platform::WriteFileSafely((dir / "a.txt").string(), "new contents");
        LhaAdd(nullptr, "", (dir / "p.lzh").string(), "*.pac", dir.string());
    };
    // Filled by afterCut and read once the sweep is over, so afterCut has to run in this process
    // and not in a forked child.
    std::set<std::string> seen;
    sweep.afterCut = [&](const crash::Cut& cut) {
        const std::string a = Read(dir / "a.txt");
        EXPECT_TRUE(a == "old" || a == "new contents") << a;
        seen.insert(a);
        // A cut may come before the archive exists. Once it has its final name, it must list the
        // one snack at its full 300 bytes.
        if (fs::exists(dir / "p.lzh")) {
            std::vector<ArchiveEntry> entries;
            LhaList(nullptr, (dir / "p.lzh").string(), "*.pac", entries);
            ASSERT_EQ(entries.size(), 1u);
            EXPECT_EQ(entries[0].Size, 300);
        }
        if (cut.completed) {
            EXPECT_TRUE(fs::exists(dir / "p.lzh"));
        }
    };
    crash::SweepResult result = crash::RunSweep(sweep);
    EXPECT_TRUE(result.completed);
    // Proves that cuts fell on both sides of the replacement; a harness that never interrupted the
    // command would see only "new contents".
    EXPECT_EQ(seen, (std::set<std::string>{"old", "new contents"}));
    // One cut for each recorded step, so no step goes by untested.
    EXPECT_EQ(static_cast<std::size_t>(result.cutPoints), result.steps.size());

    // SafeFile's own order, seen both through its hook and through libc.
    auto isA = [&](const crash::Step& s) { return s.path == (dir / "a.txt").string(); };
    EXPECT_TRUE(HasStep(result.steps, "safefile:rename", isA));
    EXPECT_TRUE(HasStep(result.steps, "fsyncdir", [&](const crash::Step& s) { return s.path == dir.string(); }));
    // The library writes the archive beside it under a work name and renames it in.
    auto libraryTemp = [&](const crash::Step& s) {
        return fs::path(s.path).filename().string().rfind(".hiyabo-", 0) == 0 && fs::path(s.path).extension() == ".tmp";
    };
    EXPECT_TRUE(HasStep(result.steps, "write", libraryTemp));
    EXPECT_TRUE(HasStep(result.steps, "rename", [&](const crash::Step& s) { return s.to == (dir / "p.lzh").string(); }));
    // The library renames its archive in without a sync: the harness says so.
    const std::vector<std::string> problems = crash::PowerLossProblems(result.steps);
    // Exactly one, so the SafeFile write of a.txt adds none. The assertion also guards the index
    // on the next line.
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("p.lzh"), std::string::npos) << problems[0];
    platform::SetProgramInfoForTesting("", "");
    ResetArchiverLibrariesForTesting();
}

TEST(CrashHarness, PowerLossOrder) {
    using crash::Step;
    // Each step is a kind, a path and, for a rename, its target. The paths are only text: /s is
    // where the snack comes from and /r where it goes.
    const Step writeTemp{"open", "/r/.a.pac.1.part", ""}, fill{"write", "/r/.a.pac.1.part", ""},
        sync{"fsync", "/r/.a.pac.1.part", ""}, renameIn{"rename", "/r/.a.pac.1.part", "/r/a.pac"},
        syncFolder{"fsyncdir", "/r", ""}, removeSource{"unlink", "/s/a.pac", ""}, syncAll{"syncfs", "/r", ""},
        renameHidden{"rename", "/r/.x/.t.tmp", "/r/.x/a.pac"}, removeWork{"unlink", "/r/.b.part", ""};
    struct Case {
        const char* what;
        std::vector<Step> steps;
        std::size_t problems;
    };
    // The cases differ by a step or two, which shows what each sync is worth. Leaving out the
    // file's fsync costs two problems, leaving out the folder sync one. A syncfs after the rename
    // replaces the folder sync but not the fsync before it: one problem without that fsync, none
    // with it. The last case syncs nothing and still counts zero, since its rename ends in a dot
    // folder and its unlink takes a dot file.
    const std::vector<Case> cases = {
        {"sound move", {writeTemp, fill, sync, renameIn, syncFolder, removeSource}, 0},
        {"rename before sync", {writeTemp, fill, renameIn, syncFolder, removeSource}, 2},
        {"source gone before the folder sync", {writeTemp, fill, sync, renameIn, removeSource}, 1},
        {"one file-system sync", {writeTemp, fill, renameIn, syncAll, removeSource}, 1},
        {"synced before, then one file-system sync", {writeTemp, fill, sync, renameIn, syncAll, removeSource}, 0},
        {"work names are free", {writeTemp, fill, renameHidden, removeWork}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(crash::PowerLossProblems(c.steps).size(), c.problems) << c.what;
}

}  // namespace
