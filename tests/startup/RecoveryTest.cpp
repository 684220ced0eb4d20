// The start-up recovery: a cut command's work files cleared, the only copies of the user's files put back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "common/Dialogs.h"
#include "hiyabo/store/Oyatuload.h"
#include "hiyabo/store/Recovery.h"
#include "hiyabo/store/Rooms.h"
#include "platform/ProgramInfo.h"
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
    const fs::path aside = Room(1) / ".hiyabo-old-Ab12Cd";
    Write(aside / "a.pac", "old snack a");
    Write(aside / "a.osd", "36526\r\n");
    Write(aside / "b.pac", "old snack b");
    Write(Room(1) / "a.pac", "new snack a from the pack");
    Write(Room(1) / "c.pac", "new snack c from the pack");
    Write(Room(1) / ".hiyabo-unpack-Zz9Yy8" / "d.pac", "staged snack d");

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
    Write(root / "fridge" / ".hiyabo-intake-q1W2e3" / "x.pac", "staged from an archive");
    Write(root / "fridge" / ".hiyabo-intake-q1W2e3" / ".hiyabo-4242-0.tmp", "half");
    Write(root / "shelf" / "s.pac", "shelf snack");
    Write(root / "shelf" / ".s.pac.99.part", "shelf");
    Write(root / "shelf" / ".hiyabo-done-AAAAAA" / "old.pac", "replaced by a finished unpack");
    Write(root / "bin" / ".hiyabo.ini.31337.part", "[hiyabo]");
    Write(root / "bin" / ".hiyabo-pack-abcdef" / ".hiyabo-77-3.tmp", "half a pack");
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
    Write(root / "other" / ".hiyabo-unpack-Qw12Er" / "a.pac", "left by a cut unpack");
    fs::remove_all(Room(2));
    Write(root / "linked" / "real2" / "b.pac", "snack in a linked room");
    fs::create_directory_symlink(root / "linked" / "real2", Room(2));
    Write(root / "linked" / ".hiyabo-unpack-As34Df" / "b.pac", "left by a cut unpack");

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

}  // namespace
