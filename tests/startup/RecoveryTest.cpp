// The start-up recovery: a cut command's work files cleared, the only copies of the user's files put back.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "common/Dialogs.h"
#include "hiyabo/archive/PrivateFolder.h"
#include "hiyabo/store/Oyatuload.h"
#include "hiyabo/store/Recovery.h"
#include "hiyabo/store/Rooms.h"
#include "platform/ProgramInfo.h"
#include "platform/WorkFolder.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void Write(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

// A work folder as a cut command leaves it: ours, with our marker, held by nobody.
fs::path Ours(const fs::path& folder) {
    Write(folder / platform::kWorkFolderMarker, platform::kWorkFolderMarkerText);
    return folder;
}

std::map<std::string, std::string> Contents(const fs::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(dir))
        files[e.path().filename().string()] = e.is_symlink() ? "<link>" : e.is_directory() ? "<dir>" : Read(e.path());
    return files;
}

class RecoveryTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppSettings = HiyaboSettings{};
        AppSettings.OyatuDir = (root / "fridge").string();
        AppSettings.PostPetOyatuDir = (root / "shelf").string();
        AppSettings.CurrentRoomNumber = 1;
        AppSettings.CurrentRoomDir = GetRoomDir(1);
        for (int room = 0; room < 4; ++room) fs::create_directories(GetRoomDir(room));
        fs::create_directories(root / "shelf");
        fs::create_directories(root / "bin");
        platform::SetProgramInfoForTesting((root / "bin").string(), "hiyabo");
        SetCurrentDialogs(&dialogs);
    }
    void TearDown() override {
        SetCurrentDialogs(nullptr);
        platform::SetProgramInfoForTesting("", "");
    }
    fs::path Room(int n) const { return GetRoomDir(n); }

    TempDir temp{"recovery"};
    fs::path root = temp.path();
    ScriptedDialogs dialogs;
};

// An unpack cut after it moved the room's files aside and brought one new file in: the old files are the
// only copies, so they come back (over the new namesake, which the pack still holds) and the user is told.
TEST_F(RecoveryTest, ACutUnpacksOldFilesComeBackAndTheUserIsTold) {
    const fs::path aside = Ours(Room(1) / ".hiyabo-old-Ab12Cd");
    Write(aside / "a.pac", "old snack a");
    Write(aside / "a.osd", "36526\r\n");
    Write(aside / "b.pac", "old snack b");
    const fs::path staging = Ours(Room(1) / ".hiyabo-unpack-Zz9Yy8");
    Write(staging / "a.pac", "new snack a from the pack");
    Write(staging / "c.pac", "new snack c from the pack");
    Write(staging / "d.pac", "staged snack d");
    ASSERT_EQ(RecordMovedIn(staging.string() + "/", aside.string() + "/"), "");
    fs::rename(staging / "a.pac", Room(1) / "a.pac");
    fs::rename(staging / "c.pac", Room(1) / "c.pac");

    RecoveryReport report = RecoverAtStartup();

    EXPECT_EQ(Contents(Room(1)), (std::map<std::string, std::string>{{"a.osd", "36526\r\n"},
                                                                       {"a.pac", "old snack a"},
                                                                       {"b.pac", "old snack b"},
                                                                       {"c.pac", "new snack c from the pack"}}));
    const std::vector<std::string> expected = {(Room(1) / "a.osd").string(), (Room(1) / "a.pac").string(),
                                               (Room(1) / "b.pac").string()};
    EXPECT_EQ(report.putBack, expected);
    EXPECT_TRUE(report.notPutBack.empty());
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, std::string(kPutBackMessage) + "\r\n" + expected[0] + "\r\n" + expected[1] +
                                            "\r\n" + expected[2]);
    EXPECT_EQ(dialogs.messages[0].caption, "ヒヤボ");
}

// Work files whose only copy is elsewhere go silently: a copy beside a complete snack, a stale intake
// folder, a committed unpack's old files, a pack being written, the library's temporary file; in every
// folder the commands use.
TEST_F(RecoveryTest, LeftoverWorkFilesAreClearedSilentlyEverywhere) {
    Write(Room(0) / "a.pac", "complete snack");
    Write(Room(0) / ".a.pac.123456.part", "compl");
    Write(Room(3) / ".a.osd.7.part", "3652");
    Write(Ours(root / "fridge" / ".hiyabo-intake-q1W2e3") / "x.pac", "staged from an archive");
    Write(root / "fridge" / ".hiyabo-intake-q1W2e3" / ".hiyabo-4242-0.tmp", "half");
    Write(root / "shelf" / "s.pac", "shelf snack");
    Write(root / "shelf" / ".s.pac.99.part", "shelf");
    Write(Ours(root / "shelf" / ".hiyabo-done-AAAAAA") / "old.pac", "replaced by a finished unpack");
    Write(root / "bin" / ".hiyabo.ini.31337.part", "[hiyabo]");
    Write(Ours(root / "bin" / ".hiyabo-pack-abcdef") / ".hiyabo-77-3.tmp", "half a pack");
    Write(Room(2) / ".hiyabo-12-0.tmp", "half a member");

    RecoveryReport report = RecoverAtStartup();

    EXPECT_TRUE(report.putBack.empty());
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(Contents(Room(0)), (std::map<std::string, std::string>{{"a.pac", "complete snack"}}));
    EXPECT_TRUE(Contents(Room(2)).empty());
    EXPECT_TRUE(Contents(Room(3)).empty());
    EXPECT_EQ(Contents(root / "shelf"), (std::map<std::string, std::string>{{"s.pac", "shelf snack"}}));
    EXPECT_TRUE(Contents(root / "bin").empty());
    for (const auto& [name, what] : Contents(root / "fridge")) EXPECT_EQ(name.rfind("Room", 0), 0u) << name;
}

// An unpack stages a room's files beside the room's real folder: a cut leaves that staging folder (new
// files before the swap, the replaced old ones after it) in the folder holding the room, which may lie
// outside the fridge folder (a current room set elsewhere, a room reached through a link).
TEST_F(RecoveryTest, StagingBesideARoomLyingElsewhereIsCleared) {
    AppSettings.CurrentRoomDir = (root / "other" / "myroom").string();
    Write(root / "other" / "myroom" / "a.pac", "snack in the current room");
    Write(Ours(root / "other" / ".hiyabo-unpack-Qw12Er") / "a.pac", "left by a cut unpack");
    fs::remove_all(Room(2));
    Write(root / "linked" / "real2" / "b.pac", "snack in a linked room");
    fs::create_directory_symlink(root / "linked" / "real2", Room(2));
    Write(Ours(root / "linked" / ".hiyabo-unpack-As34Df") / "b.pac", "left by a cut unpack");

    RecoveryReport report = RecoverAtStartup();

    EXPECT_TRUE(report.putBack.empty());
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(Contents(root / "other"), (std::map<std::string, std::string>{{"myroom", "<dir>"}}));
    EXPECT_EQ(Contents(root / "linked"), (std::map<std::string, std::string>{{"real2", "<dir>"}}));
    EXPECT_EQ(Read(root / "other" / "myroom" / "a.pac"), "snack in the current room");
    EXPECT_EQ(Read(Room(2) / "b.pac"), "snack in a linked room");
}

// Only our exact name forms are ours: the user's own hidden files, near misses and links stay.
TEST_F(RecoveryTest, FilesOfTheUsersThatOnlyLookLikeOursStay) {
    const fs::path room = Room(1);
    Write(room / ".notes.part", "the user's");
    Write(room / ".a.pac.part", "no number");
    Write(room / ".a.pac.1234567.part", "too long a number");
    Write(room / "a.pac.12.part", "not hidden");
    Write(room / ".hiyabo-12-x.tmp", "not a number");
    Write(room / ".hiyabo-old-abc" / "kept.pac", "short ending");
    Write(room / ".hiyabo-unpack-ABCDEFG" / "kept.pac", "long ending");
    Write(room / ".hiyabo-cache-ABCDEF" / "kept.pac", "another prefix");
    Write(room / ".hiyabo-intake-ABCDEF", "a file, not a folder");
    Write(root / "elsewhere" / "keep.pac", "behind a link");
    fs::create_directory_symlink(root / "elsewhere", room / ".hiyabo-unpack-LINKED");
    fs::create_directory_symlink(root / "elsewhere", room / ".hiyabo-old-LINKED");
    const auto before = Contents(room);

    RecoveryReport report = RecoverAtStartup();

    EXPECT_EQ(Contents(room), before);
    EXPECT_EQ(Read(root / "elsewhere" / "keep.pac"), "behind a link");
    EXPECT_TRUE(report.putBack.empty());
    EXPECT_TRUE(dialogs.messages.empty());
}

// Folders we share with the user and other programs (the fridge folder may be the home, and so may the
// folder holding a room or the settings file's folder): only our own work folders go there, never a
// look-alike name: a user's copy, a look-alike work folder without our marker, with a marker of someone
// else's, or of another user's (when the test may give it away).
TEST_F(RecoveryTest, InSharedFoldersOnlyOurOwnWorkFoldersGo) {
    const fs::path home = root / "home";
    AppSettings.OyatuDir = home.string();
    AppSettings.CurrentRoomNumber = 0;
    AppSettings.CurrentRoomDir = (home / "Documents" / "snacks").string();
    for (int room = 0; room < 4; ++room) fs::create_directories(GetRoomDir(room));
    fs::create_directories(AppSettings.CurrentRoomDir);
    platform::SetProgramInfoForTesting(home.string(), "hiyabo");  // portable, unpacked into the home
    const fs::path documents = home / "Documents";
    for (const fs::path& shared : {home, documents}) {
        Write(shared / ".thesis.2.part", "the user's download");
        Write(shared / ".profile", "the user's profile");
        Write(shared / ".hiyabo-old-Backup" / ".profile", "a look-alike's copy");
        Write(shared / ".hiyabo-unpack-Marked" / platform::kWorkFolderMarker, "someone else's marker");
        Write(shared / ".hiyabo-intake-abc123" / "x.pac", "no marker at all");
        Write(shared / ".hiyabo-12-0.tmp", "a look-alike name");
    }
    const bool mayGiveAway = ::geteuid() == 0;
    if (mayGiveAway) {
        Write(Ours(home / ".hiyabo-pack-Others") / "p.paz", "another user's");
        fs::path other = home / ".hiyabo-pack-Others";
        ASSERT_EQ(::chown(other.c_str(), 65534, 65534), 0);
        ASSERT_EQ(::chown((other / platform::kWorkFolderMarker).c_str(), 65534, 65534), 0);
    }
    const auto homeBefore = Contents(home);
    const auto documentsBefore = Contents(documents);
    // Ours, in the same folders: they go.
    Write(Ours(home / ".hiyabo-intake-Q1w2E3") / "x.pac", "staged from an archive");
    Write(Ours(documents / ".hiyabo-unpack-Zx12Cv") / "a.pac", "staged for the current room");
    Write(home / ".hiyabo.ini.4242.part", "[hiyabo]");

    RecoveryReport report = RecoverAtStartup();

    EXPECT_EQ(Contents(home), homeBefore);
    EXPECT_EQ(Contents(documents), documentsBefore);
    for (const fs::path& shared : {home, documents}) {
        EXPECT_EQ(Read(shared / ".profile"), "the user's profile");
        EXPECT_EQ(Read(shared / ".hiyabo-old-Backup" / ".profile"), "a look-alike's copy");
    }
    EXPECT_TRUE(report.putBack.empty());
    EXPECT_TRUE(dialogs.messages.empty());
}

// A cut unpack's old file goes back over its namesake only when that is the very file the unpack moved
// in. One that PostPet changed after the cut, or made anew, stays under its name, and the old file (with
// its stored date) goes back under a free name; the user is told which.
TEST_F(RecoveryTest, AFileChangedAfterTheCutStaysAndTheOldOneComesBackBesideIt) {
    const fs::path shelf = root / "shelf";
    const fs::path aside = Ours(shelf / ".hiyabo-old-Qa12Ws");
    const fs::path staging = Ours(shelf / ".hiyabo-unpack-Ed34Rf");
    Write(aside / "kept.pac", "old kept");
    Write(aside / "eaten.pac", "old eaten");
    Write(aside / "eaten.osd", "36000\r\n");
    Write(aside / "made.pac", "old made");
    Write(shelf / "made (2).pac", "the user's second one");
    Write(staging / "kept.pac", "new kept");
    Write(staging / "eaten.pac", "new eaten");
    Write(staging / "eaten.osd", "36001\r\n");
    ASSERT_EQ(RecordMovedIn(staging.string() + "/", aside.string() + "/"), "");
    for (const char* name : {"kept.pac", "eaten.pac", "eaten.osd"}) fs::rename(staging / name, shelf / name);
    // After the cut PostPet writes a new eaten.pac (a fresh file), and makes made.pac.
    Write(shelf / ".eaten.pac.new", "new eaten, one serving less");
    fs::rename(shelf / ".eaten.pac.new", shelf / "eaten.pac");
    Write(shelf / "made.pac", "made by PostPet");

    RecoveryReport report = RecoverAtStartup();

    EXPECT_EQ(Contents(shelf), (std::map<std::string, std::string>{{"kept.pac", "old kept"},
                                                                     {"eaten.pac", "new eaten, one serving less"},
                                                                     {"eaten.osd", "36001\r\n"},
                                                                     {"eaten (2).pac", "old eaten"},
                                                                     {"eaten (2).osd", "36000\r\n"},
                                                                     {"made.pac", "made by PostPet"},
                                                                     {"made (2).pac", "the user's second one"},
                                                                     {"made (3).pac", "old made"}}));
    EXPECT_EQ(report.putBack, std::vector<std::string>{(shelf / "kept.pac").string()});
    ASSERT_EQ(report.keptBoth.size(), 3u);
    EXPECT_EQ(report.keptBoth[0].kept, (shelf / "eaten.osd").string());
    EXPECT_EQ(report.keptBoth[0].putBackAs, (shelf / "eaten (2).osd").string());
    EXPECT_EQ(report.keptBoth[2].kept, (shelf / "made.pac").string());
    EXPECT_EQ(report.keptBoth[2].putBackAs, (shelf / "made (3).pac").string());
    EXPECT_TRUE(report.notPutBack.empty());
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_EQ(dialogs.messages[1].text, std::string(kKeptBothMessage) + "\r\n" + (shelf / "eaten (2).osd").string() +
                                            "（eaten.osdの元のファイル）\r\n" + (shelf / "eaten (2).pac").string() +
                                            "（eaten.pacの元のファイル）\r\n" + (shelf / "made (3).pac").string() +
                                            "（made.pacの元のファイル）");
}

// A pack is staged in the folder the user chose for it, which the start does not look into: the journal
// in the settings folder names it, and the next start clears it and the journal's record.
TEST_F(RecoveryTest, ACutPacksStagingInTheUsersFolderIsCleared) {
    const fs::path packs = root / "packs";
    fs::create_directories(packs);
    Write(packs / ".hiyabo-pack-Look12", "the user's look-alike file");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const std::string staging = MakePrivateFolder(packs.string(), kPackStagingPrefix);
        std::ofstream(staging + "room1.paz") << "half a pack";
        ::_exit(staging.empty() ? 1 : 0);  // cut
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_EQ(WEXITSTATUS(status), 0);
    ASSERT_EQ(Contents(packs).size(), 2u);
    ASSERT_FALSE(fs::is_empty(WorkFolderJournal()));

    RecoverAtStartup();

    EXPECT_EQ(Contents(packs), (std::map<std::string, std::string>{{".hiyabo-pack-Look12", "the user's look-alike file"}}));
    EXPECT_FALSE(fs::exists(WorkFolderJournal()));
    EXPECT_TRUE(dialogs.messages.empty());
}

// Another hiyabo of the same user that is running (another session, another machine sharing the home)
// holds its work folders: a start leaves them, and clears them once that program has ended.
TEST_F(RecoveryTest, WorkFoldersOfARunningProgramStayUntilItEnds) {
    fs::create_directories(root / "packs");
    int ready[2], end[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(end), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        ::close(end[1]);
        const std::string aside = MakePrivateFolder(Room(1).string(), kUnpackAsidePrefix);
        std::ofstream(aside + "a.pac") << "old snack a, being unpacked over";
        const std::string intake = MakePrivateFolder((root / "fridge").string(), kIntakeStagingPrefix);
        const std::string pack = MakePrivateFolder((root / "packs").string(), kPackStagingPrefix);
        const char done = aside.empty() || intake.empty() || pack.empty() ? 'n' : 'y';
        (void)!::write(ready[1], &done, 1);
        char go = 0;
        (void)!::read(end[0], &go, 1);
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(end[0]);
    char done = 0;
    ASSERT_EQ(::read(ready[0], &done, 1), 1);
    ASSERT_EQ(done, 'y');
    const auto room = Contents(Room(1));
    const auto fridge = Contents(root / "fridge");
    const auto packs = Contents(root / "packs");

    RecoveryReport whileRunning = RecoverAtStartup();
    const auto roomWhileRunning = Contents(Room(1));
    const auto fridgeWhileRunning = Contents(root / "fridge");
    const auto packsWhileRunning = Contents(root / "packs");
    ::close(end[1]);
    int status = 0;
    ::waitpid(child, &status, 0);
    RecoveryReport afterwards = RecoverAtStartup();

    EXPECT_EQ(roomWhileRunning, room);
    EXPECT_EQ(fridgeWhileRunning, fridge);
    EXPECT_EQ(packsWhileRunning, packs);
    EXPECT_TRUE(whileRunning.putBack.empty());
    EXPECT_EQ(afterwards.putBack, std::vector<std::string>{(Room(1) / "a.pac").string()});
    EXPECT_EQ(Contents(Room(1)), (std::map<std::string, std::string>{{"a.pac", "old snack a, being unpacked over"}}));
    for (const auto& [name, what] : Contents(root / "fridge")) EXPECT_EQ(name.rfind("Room", 0), 0u) << name;
    EXPECT_TRUE(Contents(root / "packs").empty());
}

// A room's folder swapped for its staging folder takes the marker along to the old files' folder; a cut
// in the middle leaves a spare marker in the room, which the next start clears (a held one stays).
TEST_F(RecoveryTest, ASwappedRoomKeepsNoMarker) {
    const std::string staging = MakePrivateFolder(root.string(), kUnpackStagingPrefix);
    Write(fs::path(staging) / "new.pac", "new");
    Write(Room(2) / "old.pac", "old");
    ASSERT_TRUE(platform::ExchangeWithWorkFolder(staging, Room(2).string()));
    EXPECT_EQ(Contents(Room(2)), (std::map<std::string, std::string>{{"new.pac", "new"}}));
    EXPECT_EQ(Contents(staging), (std::map<std::string, std::string>{{"old.pac", "old"},
                                                                      {platform::kWorkFolderMarker, platform::kWorkFolderMarkerText}}));
    fs::create_hard_link(fs::path(staging) / platform::kWorkFolderMarker, Room(2) / platform::kWorkFolderMarker);
    Write(Room(3) / platform::kWorkFolderMarker, platform::kWorkFolderMarkerText);

    RecoverAtStartup();
    EXPECT_TRUE(fs::exists(Room(2) / platform::kWorkFolderMarker));  // held by this process
    EXPECT_FALSE(fs::exists(Room(3) / platform::kWorkFolderMarker));
    RemovePrivateFolder(staging);
    EXPECT_FALSE(fs::exists(staging));
}

}  // namespace
