// Packing a room or the shelf into a vacuum pack and unpacking it again, with real archives and faults.
#include <fcntl.h>
#include <linux/fs.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <algorithm>
#include <chrono>

#include "hiyabo/archive/UnLhaCapsule.h"
#include "hiyabo/archive/VacuumPack.h"
#include "hiyabo/store/LongWork.h"
#include "hiyabo/store/Recovery.h"
#include "platform/WorkFolder.h"
#include "tests/archivers/ArchiveCraft.h"
#include "tests/packs/Scenario.h"

using namespace scenario;

namespace {

const std::string kDroppedNote = "a note that is no snack";

class Packs : public Fridge {
protected:
    void SetUp() override {
        Fridge::SetUp();
        if (IsSkipped()) return;
        Snack(Room() / "a.pac", "いちご");
        Snack(Room() / "b.pac", "メロン", 1);
        Write(Room() / "a.osd", "36526\r\n");
        Write(Room() / "b.osd", "36527\r\n");
        Write(Room() / "note.txt", kDroppedNote);
        before = Contents(Room());
        pack = (root / "packs" / "room.paz").string();
        fs::create_directories(root / "packs");
    }
    // Packs the room into `pack` with the given answers after the dialog.
    PackOutcome PackRoom(std::deque<int> answers = {}) {
        dialogs.fileAnswers = {pack};
        dialogs.answers = std::move(answers);
        dialogs.answers.push_front(IDOK);  // the opening notice
        return PackOyatu(Room().string(), "冷蔵庫", nullptr);
    }
    // Unpacks `chosen` into `dir`, and waits until the old files are removed.
    PackOutcome Unpack(const fs::path& dir, const std::string& place, const std::string& chosen) {
        dialogs.fileAnswers = {chosen};
        const PackOutcome outcome = UnpackOyatu(dir.string(), place, nullptr);
        FinishOldFileRemovals();
        return outcome;
    }
    bool NoWorkFoldersIn(const fs::path& dir) const {
        for (const auto& e : fs::directory_iterator(dir))
            if (e.path().filename().string().rfind(".hiyabo-", 0) == 0) return false;
        return true;
    }

    std::map<std::string, std::string> before;
    std::string pack;
};

TEST_F(Packs, PackThenUnpackIntoTheRoomAndOntoTheShelf) {
    dialogs.fileAnswers = {(root / "packs" / "room").string()};  // typed without an extension
    ASSERT_EQ(PackOyatu(Room().string(), "冷蔵庫", nullptr), PackOutcome::Done);

    ASSERT_EQ(dialogs.fileRequests.size(), 1u);
    const FileDialogRequest& save = dialogs.fileRequests[0];
    EXPECT_EQ(save.Kind, FileDialogKind::Save);
    EXPECT_EQ(save.FilterDescription, "真空パックファイル");
    EXPECT_EQ(save.FilterPattern, "*.paz");
    EXPECT_EQ(save.InitialDirectory, ".");
    EXPECT_EQ(save.Title, "作製する真空パックファイルの選択");
    ASSERT_TRUE(fs::is_regular_file(pack));
    EXPECT_EQ(MessageTexts(), (std::vector<std::string>{
                                  "冷蔵庫のなかのおやつを真空パックファイルに移動します",
                                  "冷蔵庫の中のおやつは、\r\n" + pack + "\r\nにパックされました"}));
    // Only the packed files left; the note stays, and no working folder is left beside the pack.
    EXPECT_EQ(Contents(Room()), (std::map<std::string, std::string>{{"note.txt", kDroppedNote}}));
    EXPECT_TRUE(NoWorkFoldersIn(root / "packs"));

    // Into the room: everything the pack holds in place of the snacks that were there; the note stays.
    Snack(Room() / "c.pac", "りんご");
    dialogs.messages.clear();
    ASSERT_EQ(Unpack(Room(), "冷蔵庫", pack), PackOutcome::Done);
    EXPECT_EQ(Contents(Room()), before);
    EXPECT_EQ(MessageTexts(),
              (std::vector<std::string>{"おやつの真空パックの解凍をおこなうと、現在冷蔵庫に入っているおやつはすべて失われます\r\nよろしいですか",
                                        "真空パックファイル\r\n" + pack + "\r\nから冷蔵庫におやつを解凍しました"}));
    EXPECT_EQ(dialogs.fileRequests.back().Kind, FileDialogKind::Open);
    EXPECT_EQ(dialogs.fileRequests.back().Title, "真空パックファイルを選択してください");

    // Onto the shelf: the snacks without their stored-date files.
    ASSERT_EQ(Unpack(Shelf(), "戸棚", pack), PackOutcome::Done);
    EXPECT_EQ(Contents(Shelf()), (std::map<std::string, std::string>{{"a.pac", before["a.pac"]},
                                                                     {"b.pac", before["b.pac"]}}));
    EXPECT_TRUE(fs::exists(pack));  // unpacking leaves the pack alone
}

TEST_F(Packs, PacksMadeByJlhaUnpack) {
    if (!HaveTool("jlha")) GTEST_SKIP() << "jlha is not installed";
    fs::path work = root / "jlha";
    fs::create_directories(work);
    Snack(work / "x.pac", "ぶどう");
    Write(work / "x.osd", "36600\r\n");
    ASSERT_TRUE(RunTool(work, {"jlha", "a", "made.lzh", "x.pac", "x.osd"}));
    ASSERT_EQ(Unpack(Room(), "冷蔵庫", (work / "made.lzh").string()), PackOutcome::Done);
    EXPECT_EQ(Contents(Room()), (std::map<std::string, std::string>{{"x.pac", Read(work / "x.pac")},
                                                                    {"x.osd", "36600\r\n"},
                                                                    {"note.txt", kDroppedNote}}));
}

// A file that is no LHA archive, or one that fails its test, leaves the folder as it was.
TEST_F(Packs, UnpackingSomethingElseLeavesTheFolderAndSaysSo) {
    Write(root / "text.paz", "just text");
    fs::path zip = root / "zipped";
    fs::create_directories(zip);
    Snack(zip / "z.pac", "もも");
    bool haveZip = HaveTool("zip") && RunTool(zip, {"zip", "-q", "z.paz", "z.pac"});
    ASSERT_EQ(PackRoom(), PackOutcome::Done);
    std::string damaged = Read(pack);
    damaged[damaged.size() / 2] = static_cast<char>(damaged[damaged.size() / 2] ^ 0x55);
    Write(root / "damaged.paz", damaged);
    std::string badData = Read(pack);  // the last member's packed bytes: its headers stay readable
    badData[badData.size() - 10] = static_cast<char>(badData[badData.size() - 10] ^ 0x55);
    Write(root / "bad-data.paz", badData);
    Snack(Room() / "keep.pac", "のこす");
    const auto kept = Contents(Room());

    // A pack whose path holds a quote is reached through a plain link and unpacks (QuotedRoomPacksAndUnpacks).
    std::vector<std::string> chosen = {(root / "text.paz").string(), (root / "damaged.paz").string(),
                                       (root / "bad-data.paz").string()};
    if (haveZip) chosen.push_back((zip / "z.paz").string());
    for (const std::string& path : chosen) {
        SCOPED_TRACE(path);
        dialogs.messages.clear();
        EXPECT_EQ(Unpack(Room(), "冷蔵庫", path), PackOutcome::Failed);
        EXPECT_EQ(Contents(Room()), kept);
        ASSERT_EQ(dialogs.messages.size(), 2u);
        EXPECT_NE(dialogs.messages[1].text.find("冷蔵庫のおやつはそのまま残っています"), std::string::npos);
        EXPECT_EQ(dialogs.messages[1].text.find("解凍しました"), std::string::npos);
    }
}

TEST_F(Packs, AnExistingPackIsReplacedOnlyAfterYes) {
    Write(pack, "the old pack");
    EXPECT_EQ(PackRoom({IDNO}), PackOutcome::Cancelled);
    EXPECT_EQ(dialogs.messages.back().text, pack + "はすでに存在します\r\n上書きしてよろしいですか");
    EXPECT_EQ(dialogs.messages.back().icon, MsgIcon::Exclamation);
    EXPECT_EQ(Read(pack), "the old pack");
    EXPECT_EQ(Contents(Room()), before);

    EXPECT_EQ(PackRoom({IDYES}), PackOutcome::Done);
    std::vector<ArchiveEntry> entries;
    EXPECT_EQ(LhaList(nullptr, pack, "*.*", entries), 4);
}

TEST_F(Packs, CancellingChangesNothing) {
    dialogs.answers = {IDOK};
    EXPECT_EQ(PackOyatu(Room().string(), "冷蔵庫", nullptr), PackOutcome::Cancelled);  // no file chosen
    dialogs.answers = {IDNO};
    EXPECT_EQ(UnpackOyatu(Room().string(), "冷蔵庫", nullptr), PackOutcome::Cancelled);
    EXPECT_EQ(dialogs.fileRequests.size(), 1u);  // the No came before the open dialog
    EXPECT_EQ(UnpackOyatu(Room().string(), "冷蔵庫", nullptr), PackOutcome::Cancelled);
    EXPECT_EQ(Contents(Room()), before);
}

// A snack that turns unreadable while the library packs (here: replaced by a pipe) is missing from the
// pack; the check sees it, the half-made pack goes, and every file stays.
TEST_F(Packs, AFileUnreadableDuringThePackKeepsTheFolder) {
    SetPackFaultForTesting([this](const std::string& step, const std::string&) {
        if (step == "add") {
            fs::remove(Room() / "b.pac");
            ::mkfifo((Room() / "b.pac").c_str(), 0600);
        }
        return false;
    });
    EXPECT_EQ(PackRoom(), PackOutcome::Failed);
    SetPackFaultForTesting({});
    EXPECT_FALSE(fs::exists(pack));
    EXPECT_TRUE(NoWorkFoldersIn(root / "packs"));
    for (const char* name : {"a.pac", "a.osd", "b.osd", "note.txt"}) EXPECT_EQ(Read(Room() / name), before[name]);
    EXPECT_NE(dialogs.messages.back().text.find("「b.pac」がパックに入っていません"), std::string::npos);
}

// A file the library refuses to read (far beyond any snack) makes it write nothing at all.
TEST_F(Packs, AFileTheLibraryCannotReadFailsThePack) {
    const auto kept = Contents(Room());
    {
        std::ofstream big(Room() / "huge.pac", std::ios::binary);
    }
    fs::resize_file(Room() / "huge.pac", (std::uintmax_t{1} << 30) + 1);  // sparse: costs no disk
    Write(pack, "the old pack");
    EXPECT_EQ(PackRoom({IDYES}), PackOutcome::Failed);
    EXPECT_EQ(Read(pack), "the old pack");
    EXPECT_EQ(fs::file_size(Room() / "huge.pac"), (std::uintmax_t{1} << 30) + 1);
    for (const char* name : {"a.pac", "b.pac", "a.osd", "b.osd"}) EXPECT_EQ(Read(Room() / name), kept.at(name));
    EXPECT_NE(dialogs.messages.back().text.find("おやつはそのまま残っています"), std::string::npos);
    EXPECT_NE(dialogs.messages.back().text.find("huge.pac"), std::string::npos);
}

TEST_F(Packs, AFileThatCannotBeDeletedIsNamed) {
    platform::SetFileFaultForTesting(
        [](const std::string& op, const std::string& path) { return op == "remove" && GetFileName(path) == "a.osd"; });
    EXPECT_EQ(PackRoom(), PackOutcome::Done);
    EXPECT_EQ(Contents(Room()), (std::map<std::string, std::string>{{"a.osd", before["a.osd"]},
                                                                    {"note.txt", kDroppedNote}}));
    const auto texts = MessageTexts();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[1], "次のファイルはパックに入りましたが、冷蔵庫から削除できませんでした\r\na.osd");
}

// A file of the folder that cannot be moved aside, or a new file that cannot be moved in, stops the
// file-by-file unpack before anything is replaced: on the shelf, and in a room whose folder the system
// cannot swap. The message names the file in the user's folder, never a work folder.
TEST_F(Packs, AnUnpackThatCannotReplaceAFileLeavesTheFolder) {
    ASSERT_EQ(PackRoom(), PackOutcome::Done);
    struct Case {
        const char* what;
        const char* name;
        bool staged;  // the new file fails to move in (else the old one fails to move aside)
    };
    for (bool shelf : {false, true}) {
        for (const Case& c : {Case{"an old file", "d.pac", false}, Case{"a new file", "b.pac", true}}) {
            SCOPED_TRACE(std::string(shelf ? "shelf, " : "room, ") + c.what);
            const fs::path dir = shelf ? Shelf() : Room();
            Snack(dir / "c.pac", "りんご");
            Snack(dir / "d.pac", "なし");
            const auto kept = Contents(dir);
            SetPackFaultForTesting([&c](const std::string& step, const std::string& path) {
                const bool inStaging = path.find("/.hiyabo-unpack-") != std::string::npos;
                return step == "exchange" || (step == "rename" && GetFileName(path) == c.name && inStaging == c.staged);
            });
            EXPECT_EQ(Unpack(dir, shelf ? "戸棚" : "冷蔵庫", pack), PackOutcome::Failed);
            SetPackFaultForTesting({});
            EXPECT_EQ(Contents(dir), kept);
            EXPECT_TRUE(NoWorkFoldersIn(dir));
            EXPECT_TRUE(NoWorkFoldersIn(dir.parent_path()));
            const std::string& text = dialogs.messages.back().text;
            EXPECT_NE(text.find(std::string("「") + c.name + "」を置き換えられません\r\n" + (dir / c.name).string() + ": "),
                      std::string::npos)
                << text;
            EXPECT_EQ(text.find(".hiyabo-"), std::string::npos) << text;
        }
    }
}

// A room's folder that holds snacks and stored dates only is swapped whole for the unpacked one, keeping its
// mode, and the old files go; a room with a subfolder or another file, or whose folder the system cannot
// swap, is filled file by file and keeps what is not a snack.
TEST_F(Packs, AnUnpackIntoARoomSwapsItsFolderWhereItCan) {
    ASSERT_EQ(PackRoom(), PackOutcome::Done);
    fs::remove(Room() / "note.txt");
    auto expected = before;
    expected.erase("note.txt");
    struct Case {
        const char* what;
        bool subfolder;
        bool note;
        bool exchangeRefused;
    };
    for (const Case& c : {Case{"a room of snacks", false, false, false}, Case{"a room with a subfolder", true, false, false},
                          Case{"a room with a note", false, true, false},
                          Case{"a file system without the exchange", false, false, true}}) {
        SCOPED_TRACE(c.what);
        Snack(Room() / "old.pac", "ふるい");
        Write(Room() / "old.osd", "36000\r\n");
        if (c.subfolder) Write(Room() / "keep" / "inner.txt", "inner");
        if (c.note) Write(Room() / "note.txt", kDroppedNote);
        fs::permissions(Room(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
        struct stat was {};
        ASSERT_EQ(::stat(Room().c_str(), &was), 0);
        bool refused = false;
        SetPackFaultForTesting([&](const std::string& step, const std::string&) {
            if (step == "exchange") refused = true;
            return step == "exchange" && c.exchangeRefused;
        });
        EXPECT_EQ(Unpack(Room(), "冷蔵庫", pack), PackOutcome::Done);
        SetPackFaultForTesting({});
        auto now = Contents(Room());
        if (c.subfolder) {
            EXPECT_EQ(now["keep"], "<dir>");
            EXPECT_EQ(Read(Room() / "keep" / "inner.txt"), "inner");
            now.erase("keep");
            fs::remove_all(Room() / "keep");
        }
        if (c.note) {
            EXPECT_EQ(now["note.txt"], kDroppedNote);
            now.erase("note.txt");
            fs::remove(Room() / "note.txt");
        }
        EXPECT_EQ(now, expected);
        struct stat is {};
        ASSERT_EQ(::stat(Room().c_str(), &is), 0);
        EXPECT_EQ(is.st_mode, was.st_mode);
        EXPECT_EQ(is.st_ino != was.st_ino, !c.subfolder && !c.note && !c.exchangeRefused) << "the folder is swapped";
        EXPECT_EQ(refused, !c.subfolder && !c.note);
        EXPECT_TRUE(NoWorkFoldersIn(Room()));
        EXPECT_TRUE(NoWorkFoldersIn(Room().parent_path()));
        EXPECT_EQ(dialogs.messages.back().text, "真空パックファイル\r\n" + pack + "\r\nから冷蔵庫におやつを解凍しました");
    }
}

// The old files go after the completion message, beside the user's next steps; one that cannot be removed
// is said later, named as it lay in the room, and its hidden folder stays for the next start to clear.
TEST_F(Packs, OldFilesThatCannotBeRemovedAreSaidLater) {
    ASSERT_EQ(PackRoom(), PackOutcome::Done);
    fs::remove(Room() / "note.txt");
    auto expected = before;
    expected.erase("note.txt");
    // A room of snacks only is swapped whole (its old files lie beside it); one with a note is filled file by
    // file (they lie inside it).
    for (bool note : {false, true}) {
        SCOPED_TRACE(note ? "file by file" : "swapped");
        Snack(Room() / "old.pac", "ふるい");
        Write(Room() / "old.osd", "36000\r\n");
        if (note) Write(Room() / "note.txt", kDroppedNote);
        SetPackFaultForTesting([](const std::string& step, const std::string& path) {
            return step == "remove" && GetFileName(path) == "old.pac";
        });
        dialogs.messages.clear();
        EXPECT_EQ(Unpack(Room(), "冷蔵庫", pack), PackOutcome::Done);
        SetPackFaultForTesting({});
        ASSERT_EQ(dialogs.messages.size(), 2u);  // the question, and the completion message last
        EXPECT_EQ(dialogs.messages[1].text, "真空パックファイル\r\n" + pack + "\r\nから冷蔵庫におやつを解凍しました");
        auto now = Contents(Room());
        if (note) {
            EXPECT_EQ(now["note.txt"], kDroppedNote);
            now.erase("note.txt");
            fs::remove(Room() / "note.txt");
        }
        std::erase_if(now, [](const auto& entry) { return entry.first.rfind(".hiyabo-", 0) == 0; });
        EXPECT_EQ(now, expected);
        ASSERT_TRUE(OldFileRemovalReportsWaiting());
        EXPECT_TRUE(ReportOldFileRemovals());
        EXPECT_FALSE(OldFileRemovalReportsWaiting());
        ASSERT_EQ(dialogs.messages.size(), 3u);
        EXPECT_EQ(dialogs.messages[2].text, "真空パックを冷蔵庫に解凍しましたが、次の古いファイルを削除できませんでした\r\n" +
                                                (Room() / "old.pac").string());
        EXPECT_EQ(dialogs.messages[2].icon, MsgIcon::Exclamation);
        EXPECT_FALSE(NoWorkFoldersIn(note ? Room() : Room().parent_path())) << "the old snack waits in its work folder";
        // The next start clears it.
        platform::ReleaseWorkFoldersForTesting();
        RecoverWorkFiles(WorkFolders());
        EXPECT_TRUE(NoWorkFoldersIn(Room()));
        EXPECT_TRUE(NoWorkFoldersIn(Room().parent_path()));
        EXPECT_EQ(Contents(Room()), expected);
    }
    EXPECT_FALSE(ReportOldFileRemovals());
}

// A subfolder made in the room while the pack is being extracted stays too: the room is then filled file by file.
TEST_F(Packs, ASubfolderMadeDuringTheUnpackStays) {
    ASSERT_EQ(PackRoom(), PackOutcome::Done);
    fs::remove(Room() / "note.txt");  // a room of snacks only, which is swapped where it can be
    dialogs.onProgressStep = [this](const ScriptedDialogs::ProgressStep&) {
        if (!fs::exists(Room() / "new")) Write(Room() / "new" / "inner.txt", "made meanwhile");
    };
    EXPECT_EQ(Unpack(Room(), "冷蔵庫", pack), PackOutcome::Done);
    EXPECT_EQ(Read(Room() / "new" / "inner.txt"), "made meanwhile");
    auto expected = before;
    expected.erase("note.txt");
    expected["new"] = "<dir>";
    EXPECT_EQ(Contents(Room()), expected);
    EXPECT_TRUE(NoWorkFoldersIn(Room().parent_path()));
}

// A room reached through a link: the folder it names is swapped beside itself, and the link stays.
TEST_F(Packs, AnUnpackThroughALinkedRoomKeepsTheLink) {
    ASSERT_EQ(PackRoom(), PackOutcome::Done);
    const fs::path real = root / "elsewhere" / "room";
    fs::create_directories(real);
    Snack(real / "old.pac", "ふるい");
    const fs::path link = root / "fridge" / "Room1";
    fs::create_directory_symlink(real, link);
    EXPECT_EQ(Unpack(link, "冷蔵庫", pack), PackOutcome::Done);
    EXPECT_TRUE(fs::is_symlink(link));
    auto expected = before;
    expected.erase("note.txt");
    EXPECT_EQ(Contents(real), expected);
    EXPECT_TRUE(NoWorkFoldersIn(real.parent_path()));
    EXPECT_TRUE(NoWorkFoldersIn(link.parent_path()));
}

TEST_F(Packs, WithoutTheLhaLibraryNothingIsTouched) {
    fs::create_directories(root / "empty-bin");
    platform::SetProgramInfoForTesting((root / "empty-bin").string(), "hiyabo");
    ResetArchiverLibrariesForTesting();
    EXPECT_EQ(PackOyatu(Room().string(), "冷蔵室", nullptr), PackOutcome::Failed);
    EXPECT_TRUE(dialogs.fileRequests.empty());
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_NE(dialogs.messages[0].text.find("LHAライブラリが使えない"), std::string::npos);
    EXPECT_EQ(Contents(Room()), before);
}

// A folder without snacks is said before any window asks for a pack's name.
TEST_F(Packs, AFolderWithoutSnacksIsSaidBeforeTheSaveDialog) {
    dialogs.fileAnswers = {pack};
    EXPECT_EQ(PackOyatu(Shelf().string(), "戸棚", nullptr), PackOutcome::Nothing);
    EXPECT_TRUE(dialogs.fileRequests.empty());
    EXPECT_EQ(MessageTexts(), (std::vector<std::string>{"戸棚には真空パックにするおやつがありません"}));
    EXPECT_FALSE(fs::exists(pack));
}

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Packs with members the library will not deliver (a ":" in a name, a name with no Shift-JIS form, an
// implausible size), and packs that give the folder nothing: the folder stays as it was, and the message
// names what could not be unpacked.
TEST_F(Packs, AnUnpackThatCannotDeliverEveryMemberLeavesTheFolder) {
    const auto good = arctest::Level0Member("a.pac", Bytes(before["a.pac"]));
    const auto colon = arctest::Level0Member("x:y.pac", Bytes(before["b.pac"]));
    const auto notCp932 = arctest::Level0Member("\x82\x20z.pac", Bytes(before["b.pac"]));
    const auto huge = arctest::Level0Member("big.pac", Bytes(before["b.pac"]), 0x7FFFFFF0);
    const auto dateOnly = arctest::Level0Member("a.osd", Bytes("36526\r\n"));
    const auto note = arctest::Level0Member("note.txt", Bytes("the pack's own note"));
    Snack(Shelf() / "s.pac", "たな");
    const auto shelfBefore = Contents(Shelf());
    struct Case {
        const char* what;
        std::vector<std::vector<std::uint8_t>> members;
        bool shelf;
        std::string named;  // what the message must name
    };
    const std::vector<Case> cases = {
        {"a colon in a name", {good, colon}, false, "x:y.pac"},
        {"a name with no Shift-JIS form", {good, notCp932}, false, "解凍しませんでした"},
        {"an implausible size", {good, huge}, false, "big.pac"},
        {"only a member that cannot come out", {colon}, false, "x:y.pac"},
        {"nothing for the shelf", {dateOnly}, true, "戸棚に解凍できるおやつが入っていない"},
        {"a member named like a file of the room that stays", {good, note}, false, "冷蔵庫にある「note.txt」と同じ名前"},
    };
    const fs::path crafted = root / "crafted.paz";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes;
        for (const auto& m : c.members) bytes.append(m.begin(), m.end());
        bytes.push_back('\0');
        Write(crafted, bytes);
        dialogs.messages.clear();
        const fs::path dir = c.shelf ? Shelf() : Room();
        const std::string place = c.shelf ? "戸棚" : "冷蔵庫";
        EXPECT_EQ(Unpack(dir, place, crafted.string()), PackOutcome::Failed);
        EXPECT_EQ(Contents(dir), c.shelf ? shelfBefore : before);
        ASSERT_EQ(dialogs.messages.size(), 2u);
        const std::string& text = dialogs.messages[1].text;
        EXPECT_NE(text.find(c.named), std::string::npos) << text;
        EXPECT_NE(text.find(place + "のおやつはそのまま残っています"), std::string::npos) << text;
        EXPECT_EQ(text.find("解凍しました"), std::string::npos) << text;
        EXPECT_EQ(text.find(".hiyabo-"), std::string::npos) << text;
    }
}

// The chosen pack may lie in the folder it fills, under any name, chosen as it lies there or through a link
// elsewhere: it stays there (on the shelf with the stored dates only it holds), and is never counted among
// the old files, even under a snack's name.
TEST_F(Packs, APackLyingInTheFolderItFillsStays) {
    ASSERT_EQ(PackRoom(), PackOutcome::Done);
    const std::string packed = Read(pack);
    struct Case {
        const char* what;
        bool shelf;
        const char* name;  // the pack's name in the folder
        bool throughLink;
    };
    for (const Case& c : {Case{"in the room", false, "room.paz", false}, Case{"in the room, through a link", false, "room.paz", true},
                          Case{"on the shelf", true, "room.paz", false},
                          Case{"on the shelf as a snack, through a link", true, "saved.pac", true},
                          Case{"in the room as a stored date, through a link", false, "saved.osd", true}}) {
        SCOPED_TRACE(c.what);
        const fs::path dir = c.shelf ? Shelf() : Room();
        for (const char* name : {"a.pac", "b.pac", "a.osd", "b.osd"}) fs::remove(dir / name);
        Snack(dir / "c.pac", "りんご");
        fs::copy_file(pack, dir / c.name);
        fs::path chosen = dir / c.name;
        if (c.throughLink) {
            chosen = root / "chosen.paz";
            fs::remove(chosen);
            fs::create_symlink(dir / c.name, chosen);
        }
        ASSERT_EQ(Unpack(dir, c.shelf ? "戸棚" : "冷蔵庫", chosen.string()), PackOutcome::Done);
        auto expected = c.shelf ? std::map<std::string, std::string>{{"a.pac", before["a.pac"]}, {"b.pac", before["b.pac"]}}
                                : before;
        expected[c.name] = packed;
        EXPECT_EQ(Contents(dir), expected);
        EXPECT_TRUE(NoWorkFoldersIn(dir));
        fs::remove(dir / c.name);
    }
}

// Both show a progress window over the files they move: from 0 up to all of them, then the finishing text.
TEST_F(Packs, PackAndUnpackShowTheirProgress) {
    auto expectSteps = [this](const char* text, int total) {
        ASSERT_EQ(dialogs.progressRequests.size(), 1u);
        EXPECT_EQ(dialogs.progressRequests[0].Text, text);
        EXPECT_EQ(dialogs.progressRequests[0].Total, total);
        EXPECT_TRUE(dialogs.progressRequests[0].Cancellable);
        ASSERT_GE(dialogs.progressSteps.size(), 3u);
        EXPECT_EQ(dialogs.progressSteps.front().done, 0);
        EXPECT_EQ(dialogs.progressSteps.back().done, total);
        EXPECT_EQ(dialogs.progressSteps.back().text, kFinishingProgressText);
        const auto& checked = dialogs.progressSteps[dialogs.progressSteps.size() - 2];
        EXPECT_EQ(checked.text, kCheckingProgressText);
        EXPECT_EQ(checked.done, total);
        for (std::size_t i = 1; i < dialogs.progressSteps.size(); ++i) {
            EXPECT_LE(dialogs.progressSteps[i - 1].done, dialogs.progressSteps[i].done);
            EXPECT_LE(dialogs.progressSteps[i].done, total);
        }
        // Cancel is offered until the work is committed, and greyed out from then on.
        for (const auto& step : dialogs.progressSteps) EXPECT_EQ(step.cancellable, step.text != kFinishingProgressText) << step.text;
        dialogs.progressRequests.clear();
        dialogs.progressSteps.clear();
    };
    ASSERT_EQ(PackRoom(), PackOutcome::Done);
    expectSteps(kPackProgressText, 4);
    ASSERT_EQ(Unpack(Room(), "冷蔵庫", pack), PackOutcome::Done);
    expectSteps(kUnpackProgressText, 4);
    ASSERT_EQ(Unpack(Shelf(), "戸棚", pack), PackOutcome::Done);
    expectSteps(kUnpackProgressText, 2);  // the shelf takes the snacks only
}

// A Cancel before the commit point (before the library starts, or once it has written or extracted
// everything) throws the work away: the room, the shelf and the pack are exactly as they were, no work
// folder is left, and the user is told so.
TEST_F(Packs, ACancelBeforeTheCommitLeavesEverythingAsItWas) {
    Write(pack, "the old pack");
    const std::string oldPack = Read(pack);
    fs::path made = root / "made.paz";
    dialogs.fileAnswers = {made.string()};
    ASSERT_EQ(PackOyatu(Room().string(), "冷蔵庫", nullptr), PackOutcome::Done);
    fs::copy_file(made, made.string() + ".keep");
    Write(Room() / "a.pac", before["a.pac"]);  // the room as it was, beside its pack
    Write(Room() / "b.pac", before["b.pac"]);
    Write(Room() / "a.osd", before["a.osd"]);
    Write(Room() / "b.osd", before["b.osd"]);
    Snack(Shelf() / "s.pac", "たな");
    const auto room = Contents(Room());
    const auto shelf = Contents(Shelf());

    struct Case {
        const char* what;
        std::function<PackOutcome()> run;
        std::string place;
    };
    const std::vector<Case> cases = {
        {"pack", [&] { dialogs.answers = {IDOK, IDYES}; dialogs.fileAnswers = {pack}; return PackOyatu(Room().string(), "冷蔵庫", nullptr); }, "冷蔵庫"},
        {"unpack into the room", [&] { return Unpack(Room(), "冷蔵庫", made.string()); }, "冷蔵庫"},
        {"unpack onto the shelf", [&] { return Unpack(Shelf(), "戸棚", made.string()); }, "戸棚"},
    };
    for (const Case& c : cases) {
        for (int cancelAt : {1, 2}) {
            SCOPED_TRACE(std::string(c.what) + ", cancelled at step " + std::to_string(cancelAt));
            dialogs.messages.clear();
            dialogs.progressSteps.clear();
            dialogs.cancelProgressAtStep = cancelAt;
            EXPECT_EQ(c.run(), PackOutcome::Cancelled);
            dialogs.cancelProgressAtStep = -1;
            EXPECT_EQ(Contents(Room()), room);
            EXPECT_EQ(Contents(Shelf()), shelf);
            EXPECT_EQ(Read(pack), oldPack);
            EXPECT_EQ(Read(made), Read(made.string() + ".keep"));
            for (const fs::path& dir : {Room(), Shelf(), root / "fridge", root / "packs", root})
                EXPECT_TRUE(NoWorkFoldersIn(dir)) << dir;
            ASSERT_FALSE(dialogs.messages.empty());
            EXPECT_EQ(dialogs.messages.back().text, "中止しました。\r\n" + c.place + "のおやつはそのまま残っています。");
            for (const auto& step : dialogs.progressSteps) EXPECT_NE(step.text, kFinishingProgressText);
        }
    }
}

// Once the work is committed, a Cancel is no longer taken: the pack or unpack finishes.
TEST_F(Packs, ACancelAfterTheCommitIsIgnored) {
    dialogs.onProgressStep = [this](const ScriptedDialogs::ProgressStep& step) {
        if (step.text == kFinishingProgressText) dialogs.cancelProgressAtStep = static_cast<int>(dialogs.progressSteps.size());
    };
    ASSERT_EQ(PackRoom(), PackOutcome::Done);
    EXPECT_EQ(Contents(Room()), (std::map<std::string, std::string>{{"note.txt", kDroppedNote}}));
    dialogs.cancelProgressAtStep = -1;
    ASSERT_EQ(Unpack(Room(), "冷蔵庫", pack), PackOutcome::Done);
    EXPECT_EQ(Contents(Room()), before);
    EXPECT_EQ(dialogs.messages.back().text, "真空パックファイル\r\n" + pack + "\r\nから冷蔵庫におやつを解凍しました");
}

// An unpack replaces the snacks (and a room's stored-date files) only: notes, pictures, dotfiles, links and
// subfolders stay, in the room and on the shelf (where stored-date files are no snacks and stay too).
TEST_F(Packs, AnUnpackReplacesTheSnacksOnly) {
    ASSERT_EQ(PackRoom(), PackOutcome::Done);
    for (bool shelf : {false, true}) {
        SCOPED_TRACE(shelf ? "shelf" : "room");
        const fs::path dir = shelf ? Shelf() : Room();
        Snack(dir / "old.pac", "ふるい");
        Snack(dir / "OLD2.PAC", "おおもじ");
        Write(dir / "old.osd", "36000\r\n");
        Write(dir / ".bashrc", "export PS1=fridge");
        Write(dir / "picture.bmp", "BM a picture");
        Write(dir / "note.txt", kDroppedNote);
        fs::create_symlink("note.txt", dir / "link.txt");
        Write(dir / "keep" / "inner.txt", "inner");
        auto expected = Contents(dir);
        for (const char* gone : {"old.pac", "OLD2.PAC"}) expected.erase(gone);
        if (!shelf) expected.erase("old.osd");
        for (const char* name : shelf ? std::vector<const char*>{"a.pac", "b.pac"}
                                      : std::vector<const char*>{"a.pac", "b.pac", "a.osd", "b.osd"})
            expected[name] = before[name];

        ASSERT_EQ(Unpack(dir, shelf ? "戸棚" : "冷蔵庫", pack), PackOutcome::Done);
        EXPECT_EQ(Contents(dir), expected);
        EXPECT_TRUE(fs::is_symlink(dir / "link.txt"));
        EXPECT_EQ(Read(dir / "keep" / "inner.txt"), "inner");
        EXPECT_TRUE(NoWorkFoldersIn(dir));
        EXPECT_TRUE(NoWorkFoldersIn(dir.parent_path()));
    }
}

// The first folder of the unpack's staging (beside the room or inside it), or an empty path.
fs::path StagingIn(const std::vector<fs::path>& folders) {
    for (const fs::path& folder : folders)
        for (const auto& e : fs::directory_iterator(folder))
            if (e.path().filename().string().rfind(".hiyabo-unpack-", 0) == 0) return e.path();
    return {};
}

// Staged files that vanish before the swap or the moves, or a file lost from the room right after the
// swap: the unpack stops, the room is as it was (the swap undone), and the message names the file. A room
// of snacks is swapped; one that also holds a note is filled file by file.
TEST_F(Packs, AnUnpackWhoseNewFilesVanishLeavesTheRoom) {
    ASSERT_EQ(PackRoom(), PackOutcome::Done);
    fs::remove(Room() / "note.txt");
    Snack(Room() / "old.pac", "ふるい");
    Write(Room() / "old.osd", "36000\r\n");
    enum class Loss { StagingFolder, StagedFile, FileInTheSwappedRoom };
    struct Case {
        const char* what;
        Loss loss;
        bool fileByFile;
    };
    for (const Case& c : {Case{"the staging folder gone before the swap", Loss::StagingFolder, false},
                          Case{"a staged file gone before the swap", Loss::StagedFile, false},
                          Case{"a file gone from the room right after the swap", Loss::FileInTheSwappedRoom, false},
                          Case{"the staging folder gone before the moves", Loss::StagingFolder, true},
                          Case{"a staged file gone before the moves", Loss::StagedFile, true}}) {
        SCOPED_TRACE(c.what);
        if (c.fileByFile) Write(Room() / "note.txt", kDroppedNote);
        const auto kept = Contents(Room());
        dialogs.messages.clear();
        dialogs.onProgressStep = [&](const ScriptedDialogs::ProgressStep& step) {
            if (step.text != kFinishingProgressText || c.loss == Loss::FileInTheSwappedRoom) return;
            const fs::path staging = StagingIn({Room(), Room().parent_path()});
            ASSERT_FALSE(staging.empty());
            if (c.loss == Loss::StagingFolder)
                fs::remove_all(staging);
            else
                fs::remove(staging / "b.pac");
        };
        SetPackFaultForTesting([&](const std::string& step, const std::string& path) {
            if (step == "swapped" && c.loss == Loss::FileInTheSwappedRoom) fs::remove(fs::path(path) / "b.pac");
            return false;
        });
        EXPECT_EQ(Unpack(Room(), "冷蔵庫", pack), PackOutcome::Failed);
        SetPackFaultForTesting({});
        dialogs.onProgressStep = {};
        EXPECT_EQ(Contents(Room()), kept);
        EXPECT_TRUE(NoWorkFoldersIn(Room()));
        EXPECT_TRUE(NoWorkFoldersIn(Room().parent_path()));
        ASSERT_FALSE(dialogs.messages.empty());
        const std::string& text = dialogs.messages.back().text;
        EXPECT_NE(text.find("b.pac"), std::string::npos) << text;
        EXPECT_NE(text.find("冷蔵庫のおやつはそのまま残っています"), std::string::npos) << text;
        EXPECT_EQ(text.find("解凍しました"), std::string::npos) << text;
        fs::remove(Room() / "note.txt");
    }
}

// Every extended attribute of a path (ACLs among them) by name with its value.
std::map<std::string, std::string> AttributesOf(const fs::path& path) {
    std::map<std::string, std::string> attributes;
    std::string names(65536, '\0');
    const ssize_t length = ::listxattr(path.c_str(), names.data(), names.size());
    for (std::size_t start = 0; length > 0 && start < static_cast<std::size_t>(length);) {
        const std::string name = names.c_str() + start;
        start += name.size() + 1;
        std::string value(65536, '\0');
        const ssize_t size = ::getxattr(path.c_str(), name.c_str(), value.data(), value.size());
        attributes[name] = size < 0 ? "<unreadable>" : value.substr(0, static_cast<std::size_t>(size));
    }
    return attributes;
}

// A folder's flags (chattr), or -1 where the file system keeps none.
int FolderFlags(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int flags = -1;
    if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) flags = -1;
    if (fd >= 0) ::close(fd);
    return flags;
}

bool SetFolderFlags(const fs::path& folder, int flags) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool set = fd >= 0 && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    if (fd >= 0) ::close(fd);
    return set;
}

// A room folder with an ACL, a default ACL (which its new files take), a user attribute or a folder flag
// keeps it, with its exact mode: the unpack fills it file by file instead of swapping it. A plain room in a
// folder with a default ACL gives its new files no ACL, as the files it would make itself.
TEST_F(Packs, AnUnpackKeepsTheRoomFoldersAclsAttributesAndFlags) {
    ASSERT_EQ(PackRoom(), PackOutcome::Done);
    fs::remove(Room() / "note.txt");  // a room of snacks only, which is swapped where it can be
    auto expected = before;
    expected.erase("note.txt");
    enum class Mark { Acl, DefaultAcl, ParentDefaultAcl, UserAttribute, NoDumpFlag };
    for (const auto& [what, mark] : std::vector<std::pair<std::string, Mark>>{{"an ACL", Mark::Acl},
                                                                              {"a default ACL", Mark::DefaultAcl},
                                                                              {"a parent's default ACL", Mark::ParentDefaultAcl},
                                                                              {"a user attribute", Mark::UserAttribute},
                                                                              {"a folder flag", Mark::NoDumpFlag}}) {
        SCOPED_TRACE(what);
        const fs::path room = root / "fridge" / what / "room";
        fs::create_directories(room);
        fs::permissions(room, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
        if (mark == Mark::Acl || mark == Mark::DefaultAcl || mark == Mark::ParentDefaultAcl) {
            if (!HaveTool("setfacl")) GTEST_SKIP() << "setfacl (package acl) is not installed";
            const std::vector<std::string> args =
                mark == Mark::Acl        ? std::vector<std::string>{"setfacl", "-m", "u:nobody:r-x,g::r-x", room.string()}
                : mark == Mark::DefaultAcl ? std::vector<std::string>{"setfacl", "-d", "-m", "u:nobody:rwx", room.string()}
                                         : std::vector<std::string>{"setfacl", "-d", "-m", "u:nobody:rwx", room.parent_path().string()};
            if (!RunTool(root, args)) GTEST_SKIP() << "the temporary folder's file system takes no ACLs";
        } else if (mark == Mark::UserAttribute) {
            if (::setxattr(room.c_str(), "user.hiyabo-colour", "blue", 4, 0) != 0)
                GTEST_SKIP() << "the temporary folder's file system takes no user attributes";
        } else if (FolderFlags(room) < 0 || !SetFolderFlags(room, FolderFlags(room) | FS_NODUMP_FL)) {
            GTEST_SKIP() << "the temporary folder's file system keeps no folder flags";
        }
        Snack(room / "old.pac", "ふるい");
        const auto attributes = AttributesOf(room);
        const int flags = FolderFlags(room);
        ASSERT_TRUE(!attributes.empty() || mark == Mark::NoDumpFlag || mark == Mark::ParentDefaultAcl);
        struct stat was {};
        ASSERT_EQ(::stat(room.c_str(), &was), 0);

        EXPECT_EQ(Unpack(room, "冷蔵庫", pack), PackOutcome::Done);
        EXPECT_EQ(Contents(room), expected);
        EXPECT_EQ(AttributesOf(room), attributes);
        EXPECT_EQ(FolderFlags(room), flags);
        struct stat is {};
        ASSERT_EQ(::stat(room.c_str(), &is), 0);
        EXPECT_EQ(is.st_mode, was.st_mode);
        EXPECT_EQ(AttributesOf(room / "a.pac").count("system.posix_acl_access"), mark == Mark::DefaultAcl ? 1u : 0u)
            << "the new files take the room's default ACL, and only that";
    }
}

// A room that is a bind mount (made in a mount namespace of a child process, as root): the unpack fills
// it on its own mount, and no message names a work folder.
TEST_F(Packs, AnUnpackIntoABindMountedRoomFillsIt) {
    ASSERT_EQ(PackRoom(), PackOutcome::Done);
    const fs::path source = root / "bound";
    Snack(source / "old.pac", "ふるい");
    Write(source / "old.osd", "36000\r\n");
    const fs::path result = root / "result";
    constexpr int kNoMountHere = 77;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount(source.c_str(), Room().c_str(), nullptr, MS_BIND, nullptr) != 0)
            ::_exit(kNoMountHere);
        const PackOutcome outcome = Unpack(Room(), "冷蔵庫", pack);
        std::ofstream out(result, std::ios::binary);
        out << static_cast<int>(outcome) << '\0';
        for (const auto& m : dialogs.messages) out << m.text << '\0';
        out.close();  // _exit flushes nothing
        ::_exit(out ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == kNoMountHere) GTEST_SKIP() << "no mount namespace and bind mount here (needs root)";
    ASSERT_EQ(WEXITSTATUS(status), 0);

    std::vector<std::string> parts;
    const std::string text = Read(result);
    for (std::size_t start = 0, end; (end = text.find('\0', start)) != std::string::npos; start = end + 1)
        parts.push_back(text.substr(start, end - start));
    ASSERT_FALSE(parts.empty());
    EXPECT_EQ(parts[0], std::to_string(static_cast<int>(PackOutcome::Done)));
    for (std::size_t i = 1; i < parts.size(); ++i) EXPECT_EQ(parts[i].find(".hiyabo-"), std::string::npos) << parts[i];
    EXPECT_EQ(parts.back(), "真空パックファイル\r\n" + pack + "\r\nから冷蔵庫におやつを解凍しました");
    auto expected = before;
    expected.erase("note.txt");
    EXPECT_EQ(Contents(source), expected);
    EXPECT_TRUE(NoWorkFoldersIn(source));
    EXPECT_TRUE(NoWorkFoldersIn(Room()));
    EXPECT_TRUE(NoWorkFoldersIn(Room().parent_path()));
}

// A snack rewritten in place after it was packed (PostPet rewrites a header at the same size) is not
// deleted: it stays with its stored-date file, and the user is told which.
TEST_F(Packs, APackKeepsASnackRewrittenAfterItWasPacked) {
    // Its time a day back, so that the rewrite is seen whatever the clock's grain.
    fs::last_write_time(Room() / "b.pac", fs::last_write_time(Room() / "b.pac") - std::chrono::hours(24));
    std::string rewritten;
    dialogs.onProgressStep = [&](const ScriptedDialogs::ProgressStep& step) {
        if (step.text != kFinishingProgressText || !rewritten.empty()) return;
        rewritten = Read(Room() / "b.pac");
        rewritten[8] = static_cast<char>(rewritten[8] ^ 0x01);
        std::fstream file(Room() / "b.pac", std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(8);
        file.put(rewritten[8]);
    };
    ASSERT_EQ(PackRoom(), PackOutcome::Done);
    ASSERT_FALSE(rewritten.empty());
    EXPECT_EQ(Contents(Room()), (std::map<std::string, std::string>{
                                    {"b.pac", rewritten}, {"b.osd", before["b.osd"]}, {"note.txt", kDroppedNote}}));
    EXPECT_NE(rewritten, before["b.pac"]);
    const auto texts = MessageTexts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "次のファイルはパックに入れた後で書き換えられたため、冷蔵庫に残しました\r\nb.pac"),
              texts.end());
}

}  // namespace

// PostPet starts while the shelf is packed or unpacked (the monitor ticks in the progress window's steps):
// nothing leaves or enters PostPet's folder from then on, and the user is told why the work stopped.
TEST_F(Packs, PostPetStartingStopsTheShelfsPackAndUnpack) {
    Snack(Shelf() / "s.pac", "しょくぱん");
    Snack(Shelf() / "t.pac", "チーズ", 2);
    Write(Shelf() / "memo.txt", "mine");
    const auto shelf = Contents(Shelf());
    const std::string shelfPack = (root / "packs" / "shelf.paz").string();
    dialogs.fileAnswers = {shelfPack};
    ASSERT_EQ(PackOyatu(Shelf().string(), "戸棚", nullptr), PackOutcome::Done);
    for (const char* name : {"s.pac", "t.pac"}) Snack(Shelf() / name, "もとの戸棚");
    const auto shelfBefore = Contents(Shelf());

    struct Case {
        const char* what;
        bool pack;             // pack the shelf (else unpack onto it)
        bool atFinishing;      // PostPet starts at the last step, past the last safe point
        PackOutcome outcome;
        bool packMade;         // a pack of the shelf's snacks is there afterwards
    };
    const Case cases[] = {
        {"pack, PostPet while packing", true, false, PackOutcome::Cancelled, false},
        {"pack, PostPet once the pack is made", true, true, PackOutcome::Done, true},
        {"unpack, PostPet while extracting", false, false, PackOutcome::Cancelled, false},
        {"unpack, PostPet at the last step", false, true, PackOutcome::Cancelled, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PostPetRunning = false;
        dialogs.messages.clear();
        const std::string target = (root / "packs" / "again.paz").string();
        fs::remove(target);
        dialogs.onProgressStep = [&](const ScriptedDialogs::ProgressStep& step) {
            if (c.atFinishing ? step.text == kFinishingProgressText : step.done == 0) PostPetRunning = true;
        };
        dialogs.fileAnswers = {c.pack ? target : shelfPack};
        const PackOutcome outcome = c.pack ? PackOyatu(Shelf().string(), "戸棚", nullptr)
                                           : UnpackOyatu(Shelf().string(), "戸棚", nullptr);
        dialogs.onProgressStep = nullptr;
        EXPECT_EQ(outcome, c.outcome);
        EXPECT_TRUE(PostPetRunning);
        EXPECT_EQ(Contents(Shelf()), shelfBefore);
        EXPECT_TRUE(NoWorkFoldersIn(Shelf()));
        if (c.pack) {
            EXPECT_EQ(fs::exists(target), c.packMade);
        }
        ASSERT_FALSE(dialogs.messages.empty());
        const std::string& report = dialogs.messages[dialogs.messages.size() - (c.packMade ? 2 : 1)].text;
        EXPECT_NE(report.find("ポストペットが起動したため"), std::string::npos) << report;
        EXPECT_EQ(dialogs.progressOpenAtMessage.back(), 0);  // the progress window went before the report
    }
    PostPetRunning = false;
    (void)shelf;
}

// A pack big enough that its files go to the disk while it is still being extracted: every snack arrives, in
// the room and on the shelf, and a Cancel in the middle of the extraction still leaves the room as it was.
TEST_F(Packs, ABigPackArrivesWholeAndACancelDuringItsExtractionLeavesTheRoom) {
    constexpr int kSnacks = 1500;
    for (int i = 0; i < kSnacks; ++i) {
        Snack(Room() / ("s" + std::to_string(i) + ".pac"), "おやつ" + std::to_string(i), i % 3);
        Write(Room() / ("s" + std::to_string(i) + ".osd"), std::to_string(36526 + i) + "\r\n");
    }
    const auto full = Contents(Room());
    ASSERT_EQ(PackRoom(), PackOutcome::Done);
    Write(Room() / "keep.pac", before["a.pac"]);
    const auto small = Contents(Room());

    dialogs.cancelProgressAtStep = 3;  // a step taken while the library extracts
    EXPECT_EQ(Unpack(Room(), "冷蔵庫", pack), PackOutcome::Cancelled);
    dialogs.cancelProgressAtStep = -1;
    EXPECT_EQ(Contents(Room()), small);
    EXPECT_TRUE(NoWorkFoldersIn(Room()));
    EXPECT_TRUE(NoWorkFoldersIn(root / "fridge"));

    fs::remove(Room() / "keep.pac");
    dialogs.answers.clear();
    ASSERT_EQ(Unpack(Room(), "冷蔵庫", pack), PackOutcome::Done);
    EXPECT_EQ(Contents(Room()), full);
    ASSERT_EQ(Unpack(Shelf(), "戸棚", pack), PackOutcome::Done);
    std::size_t shelfSnacks = 0;
    for (const auto& [name, bytes] : Contents(Shelf())) {
        ASSERT_TRUE(name.ends_with(".pac")) << name;
        EXPECT_EQ(bytes, full.at(name));
        ++shelfSnacks;
    }
    EXPECT_EQ(shelfSnacks, static_cast<std::size_t>(kSnacks + 2));
}
