// Storing, taking out, discarding and moving snacks over real folders, "today" pinned, dialogs scripted.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "common/DateSerial.h"
#include "common/Dialogs.h"
#include "data/SampleSnacks.h"
#include "hiyabo/snacks/OyatuFile.h"
#include "hiyabo/store/Discard.h"
#include "hiyabo/store/LongWork.h"
#include "hiyabo/store/Oyatuload.h"
#include "hiyabo/store/PostPetMonitor.h"
#include "hiyabo/store/Rooms.h"
#include "hiyabo/store/StoredDate.h"
#include "hiyabo/store/Transfer.h"
#include "platform/SafeFile.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDrives.h"

namespace fs = std::filesystem;

namespace {

// A missing or unreadable file comes back as an empty string, because the failed stream yields the
// end iterator at once. Equality of two results therefore says nothing about existence, and the
// tests check that separately where it matters.
std::string ReadBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Mounts `from` over `onto` in a mount namespace of this test program alone; false where that is not allowed.
bool BindInPrivateNamespace(const fs::path& from, const fs::path& onto) {
    // The static makes the namespace switch happen once per process, on the first call, and its
    // result is remembered. Remounting "/" as private, recursively, comes second: a new namespace
    // still shares propagation with its parent, so without it later bind mounts could appear
    // outside the test program.
    static const bool own =
        ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    // The check on own comes first, so no mount is attempted in the shared namespace when the
    // switch was refused. Both folders must exist already, since a bind mount does not create its
    // target.
    return own && ::mount(from.c_str(), onto.c_str(), nullptr, MS_BIND, nullptr) == 0;
}

// Builds the header the tests write and later compare whole. The two Unknown arrays get distinct
// non-zero values so that a lost, shifted or zeroed byte shows up as inequality. Opened(0, 0, 0)
// is how the tests describe a snack that has not been opened.
OyatuHeader Opened(int year, int month, int day, std::int16_t limit = 30) {
    OyatuHeader h;
    h.NumbersLeft = 3;
    h.LimitDays = limit;
    h.Unknown1 = {1, 2, 3, 4};
    h.OpenYear = static_cast<std::int16_t>(year);
    h.OpenMonth = static_cast<std::int16_t>(month);
    h.OpenDay = static_cast<std::int16_t>(day);
    h.Unknown2 = {5, 6, 7, 8, 9, 10};
    return h;
}

class FridgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(root / "shelf");
        fs::create_directories(root / "fridge");
        AppSettings = HiyaboSettings{};
        AppSettings.PostPetOyatuDir = (root / "shelf").string();
        AppSettings.OyatuDir = (root / "fridge").string();
        AppSettings.CurrentRoomNumber = 0;
        AppSettings.CurrentRoomDir = GetRoomDir(0);
        PostPetRunning = false;
        SetCurrentDialogs(&dialogs);
        SetTodayForTesting(DateSerial(2001, 2, 1));
    }
    void TearDown() override {
        SetCurrentDialogs(nullptr);
        ClearTodayForTesting();
        platform::SetFileFaultForTesting({});
        platform::SetNameFoldForTesting({});
        PostPetRunning = false;
    }
    fs::path Shelf(const std::string& name) const { return root / "shelf" / name; }
    fs::path Room(int n, const std::string& name) const { return fs::path(GetRoomDir(n)) / name; }
    void MakeSnack(const fs::path& p, const OyatuHeader& h, const std::string& title = "おやつ") {
        ASSERT_EQ(WriteSnackFile(p.string(), title, h, 0), "");
    }
    TempDir temp{"fridge"};
    fs::path root = temp.path();
    ScriptedDialogs dialogs;
};

}  // namespace

// The snack is 12 days open when stored on 1 February (opened 20 January). Ten days in the fridge
// must not age it, so on 11 February its opening date becomes 30 January, again 12 days back.
TEST_F(FridgeTest, StoreThenTakeOutTenDaysLaterMovesTheOpeningDate) {
    MakeSnack(Shelf("a.pac"), Opened(2001, 1, 20));
    const std::string original = ReadBytes(Shelf("a.pac"));
    const int storedDay = TodaySerial();

    StoreOyatu({"a.pac"});
    EXPECT_FALSE(fs::exists(Shelf("a.pac")));
    ASSERT_TRUE(fs::exists(Room(0, "a.pac")));
    // Storing changes nothing inside the snack. The day it was stored goes into a separate .osd
    // file of the same base name, which is what ReadStoredDate looks up from the snack's path.
    EXPECT_EQ(ReadBytes(Room(0, "a.pac")), original);
    EXPECT_EQ(ReadStoredDate(Room(0, "a.pac").string()), storedDay);
    ASSERT_EQ(dialogs.infoWindows.size(), 1u);
    EXPECT_EQ(dialogs.infoWindows[0].InfoText, "このおやつを冷蔵庫にしまいました");
    EXPECT_TRUE(dialogs.infoWindows[0].StoreDateVisible);

    SetTodayForTesting(storedDay + 10);
    // Both fridge files are captured just before the take-out, so the comparisons further down
    // prove that the date shift is applied to the shelf copy alone.
    const std::string fridgeBefore = ReadBytes(Room(0, "a.pac"));
    const std::string osdBefore = ReadBytes(Room(0, "a.osd"));
    TakeOutOyatu({"a.pac"});
    ASSERT_TRUE(fs::exists(Shelf("a.pac")));
    OyatuHeader out = ReadOyatuHeader(Shelf("a.pac").string());
    EXPECT_EQ(out, Opened(2001, 1, 30));
    // Only the six date bytes of the record differ.
    std::string shelf = ReadBytes(Shelf("a.pac"));
    ASSERT_EQ(shelf.size(), original.size());
    // The loop skips offsets 889 to 894, the six bytes of the 16-bit year, month and day.
    // Streaming the index into the expectation names the offending offset if another byte changed.
    for (std::size_t i = 0; i < shelf.size(); ++i)
        if (i < 881 + 8 || i >= 881 + 14) {
            EXPECT_EQ(shelf[i], original[i]) << i;
        }
    EXPECT_EQ(ReadBytes(Room(0, "a.pac")), fridgeBefore);  // DuplicateOyatuRef false: the fridge keeps it
    EXPECT_EQ(ReadBytes(Room(0, "a.osd")), osdBefore);
    EXPECT_EQ(dialogs.infoWindows.back().InfoText, "このおやつを冷蔵庫から出しました");
    EXPECT_FALSE(dialogs.infoWindows.back().StoreDateVisible);
    EXPECT_TRUE(dialogs.messages.empty());
}

// Stored on 1 February and taken out on 1 March 2001 gives 28 days, and 31 January plus 28 days is
// 28 February. Adding one calendar month would have no 31 February to land on. The limit of -1
// must pass through unchanged.
TEST_F(FridgeTest, ShiftIsCountedInCalendarDaysAcrossMonthEnds) {
    fs::create_directories(GetRoomDir(0));
    MakeSnack(Room(0, "b.pac"), Opened(2001, 1, 31, -1));
    SetTodayForTesting(DateSerial(2001, 2, 1));
    // WriteStoredDate records the pinned day, so the pin must be set before this call and moved
    // forward only after it.
    WriteStoredDate(Room(0, "b.pac").string());
    SetTodayForTesting(DateSerial(2001, 3, 1));
    TakeOutOyatu({"b.pac"});
    EXPECT_EQ(ReadOyatuHeader(Shelf("b.pac").string()), Opened(2001, 2, 28, -1));
}

// A zero opening date is not a date to shift. Even after 40 days in the fridge the bytes must be
// unchanged, and the room's file can serve as the reference because this take-out leaves it in
// place.
TEST_F(FridgeTest, UnopenedSnackComesOutByteIdentical) {
    fs::create_directories(GetRoomDir(0));
    OyatuHeader unopened = Opened(0, 0, 0);
    MakeSnack(Room(0, "c.pac"), unopened);
    WriteStoredDate(Room(0, "c.pac").string());
    SetTodayForTesting(TodaySerial() + 40);
    TakeOutOyatu({"c.pac"});
    EXPECT_EQ(ReadBytes(Shelf("c.pac")), ReadBytes(Room(0, "c.pac")));
}

// Without an .osd file the time spent in the fridge is unknown, so the snack is still handed out
// with its old date. The single message tells the user that the adjustment was not made.
TEST_F(FridgeTest, OpenedSnackWithoutStoredDayKeepsItsDateAndSaysSo) {
    fs::create_directories(GetRoomDir(0));
    MakeSnack(Room(0, "d.pac"), Opened(2000, 12, 1));
    TakeOutOyatu({"d.pac"});
    EXPECT_EQ(ReadOyatuHeader(Shelf("d.pac").string()), Opened(2000, 12, 1));
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_NE(dialogs.messages[0].text.find("保存日情報がない"), std::string::npos);
}

TEST_F(FridgeTest, TakeOutAsMoveLeavesTheStoredDateFileBehind) {
    // Set to true, this flag makes the take-out delete the fridge's snack; with the value SetUp
    // leaves, the fridge keeps it. The .osd file stays behind in both modes.
    AppSettings.DuplicateOyatuRef = true;
    fs::create_directories(GetRoomDir(0));
    MakeSnack(Room(0, "e.pac"), Opened(2001, 1, 1));
    WriteStoredDate(Room(0, "e.pac").string());
    TakeOutOyatu({"e.pac"});
    EXPECT_TRUE(fs::exists(Shelf("e.pac")));
    EXPECT_FALSE(fs::exists(Room(0, "e.pac")));
    EXPECT_TRUE(fs::exists(Room(0, "e.osd")));
}

// The size limit is inclusive: 4096 bytes are accepted and 4097 refused. A refusal leaves the
// source alone and opens no info window.
TEST_F(FridgeTest, SizeLimitAndSameFolder) {
    MakeSnack(Shelf("big.pac"), Opened(0, 0, 0));
    fs::resize_file(Shelf("big.pac"), 4097);
    EXPECT_EQ(TransferOyatu(Shelf("big.pac").string(), GetRoomDir(0), true, true, kStoredMessage, false, true),
              TransferOutcome::TooLarge);
    EXPECT_TRUE(fs::exists(Shelf("big.pac")));
    EXPECT_TRUE(dialogs.infoWindows.empty());

    fs::resize_file(Shelf("big.pac"), 4096);
    EXPECT_EQ(TransferOyatu(Shelf("big.pac").string(), GetRoomDir(0), true, true, kStoredMessage, false, true),
              TransferOutcome::Transferred);
    EXPECT_TRUE(fs::exists(Room(0, "big.pac")));

    MakeSnack(Shelf("same.pac"), Opened(2001, 1, 1));
    // The path detours through the fridge but resolves to the shelf, so comparing path strings
    // would miss that source and target are one folder. Treating this as a normal store would put
    // the snack onto itself and then delete the only copy.
    AppSettings.CurrentRoomDir = (root / "fridge" / ".." / "shelf").string();
    const std::string before = ReadBytes(Shelf("same.pac"));
    StoreOyatu({"same.pac"});
    EXPECT_EQ(ReadBytes(Shelf("same.pac")), before);
    EXPECT_FALSE(fs::exists(root / "shelf" / "same.osd"));
    // The window still opens for a same-folder store, but with an empty text, because nothing was
    // stored.
    EXPECT_EQ(dialogs.infoWindows.back().InfoText, "");
}

TEST_F(FridgeTest, PostPetStartingDuringTheFirstOfThreeStopsTheLoop) {
    for (const char* n : {"1.pac", "2.pac", "3.pac"}) MakeSnack(Shelf(n), Opened(0, 0, 0));
    // PostPetRunning flips while the first snack's window is open, which is after the loop has
    // begun. The loop has to look at the flag again before each snack: the first is finished, and
    // the second and third are never started.
    dialogs.whileInfoWindowOpen = [](const OyatuInfoRequest&) { PostPetRunning = true; };
    StoreOyatu({"1.pac", "2.pac", "3.pac"});
    EXPECT_TRUE(fs::exists(Room(0, "1.pac")));
    EXPECT_TRUE(fs::exists(Shelf("2.pac")));
    EXPECT_TRUE(fs::exists(Shelf("3.pac")));
    EXPECT_FALSE(fs::exists(Room(0, "2.pac")));
}

// Snacks that come from neither PostPet's folder nor go into it are moved on while PostPet runs.
TEST_F(FridgeTest, PostPetRunningLeavesABatchFromElsewhereGoing) {
    const fs::path elsewhere = root / "downloads";
    fs::create_directories(elsewhere);
    std::vector<std::string> sources;
    for (const char* n : {"1.pac", "2.pac", "3.pac"}) {
        MakeSnack(elsewhere / n, Opened(0, 0, 0));
        sources.push_back((elsewhere / n).string());
    }
    PostPetRunning = true;
    const auto outcomes = TransferOyatuBatch(sources, GetRoomDir(0), true, true, kStoredMessage, false, true, kStoreTexts);
    PostPetRunning = false;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        EXPECT_EQ(outcomes[i], TransferOutcome::Transferred) << i;
        EXPECT_FALSE(fs::exists(sources[i])) << i;
        EXPECT_TRUE(fs::exists(Room(0, fs::path(sources[i]).filename().string()))) << i;
    }
}

// Each case makes one kind of file step fail during a store. The rule checked is that a complete
// copy exists on the shelf, in the room or in both, with exactly one message and no half-written
// file left over.
TEST_F(FridgeTest, FailuresKeepEverySnackCompleteAndTellTheUser) {
    struct Case {
        const char* what;
        const char* failingOperation;
    };
    for (Case c : {Case{"full disk", "write"}, Case{"delayed write error at close", "close"},
                   Case{"device error on sync", "sync"}, Case{"read-only folder", "rename"},
                   Case{"folder entry not synced", "syncdir"}, Case{"undeletable source", "remove"},
                   Case{"room cannot be created", "mkdir"}}) {
        // Removing the room makes its creation part of every round. Otherwise the "mkdir" case
        // would find the folder already there and have nothing to fail.
        fs::remove_all(GetRoomDir(0));
        dialogs.messages.clear();
        MakeSnack(Shelf("f.pac"), Opened(2001, 1, 5));
        const std::string original = ReadBytes(Shelf("f.pac"));
        const std::string op = c.failingOperation;
        // The hook is asked before a file step and fails it by returning true. This one matches on
        // the operation alone, so it fails that step for the .pac and .osd files alike.
        platform::SetFileFaultForTesting([op](const std::string& operation, const std::string&) { return operation == op; });
        StoreOyatu({"f.pac"});
        // Cleared before the next round, whose setup writes a fresh snack and must not run into
        // the injected fault.
        platform::SetFileFaultForTesting({});
        const bool onShelf = fs::exists(Shelf("f.pac")) && ReadBytes(Shelf("f.pac")) == original;
        const bool inRoom = fs::exists(Room(0, "f.pac")) && ReadBytes(Room(0, "f.pac")) == original;
        // Either place will do, as the outcome depends on the step: a failed write leaves the
        // snack on the shelf only, while a failed remove leaves complete copies in both places.
        EXPECT_TRUE(onShelf || inRoom) << c.what;
        EXPECT_EQ(dialogs.messages.size(), 1u) << c.what;
        for (const auto& entry : fs::directory_iterator(root / "shelf"))
            EXPECT_EQ(entry.path().extension(), ".pac") << c.what << ": left " << entry.path();
        if (fs::exists(GetRoomDir(0))) {
            // Only .part files are forbidden in the room. A finished snack and its .osd file may
            // legitimately be there, for example when just the deletion of the source failed.
            for (const auto& entry : fs::directory_iterator(GetRoomDir(0)))
                EXPECT_NE(entry.path().extension(), ".part") << c.what << ": left " << entry.path();
        }
    }
    // A source that vanished before the command ran.
    dialogs.messages.clear();
    EXPECT_EQ(TransferOyatu(Shelf("gone.pac").string(), GetRoomDir(0), true, true, kStoredMessage, false, true),
              TransferOutcome::Failed);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_NE(dialogs.messages[0].text.find("gone.pac"), std::string::npos);
}

// The question depends on the selection: one snack is quoted by its full title, line break
// included, several are given as a count, and none leads to a request to choose. The result is
// false when the user declines or selects nothing.
TEST_F(FridgeTest, DiscardSelectedAsksWithTitleOrCount) {
    fs::create_directories(GetRoomDir(0));
    MakeSnack(Room(0, "x.pac"), Opened(0, 0, 0), "ケーキ\r\n二行目");
    MakeSnack(Room(0, "y.pac"), Opened(0, 0, 0), "y");
    MakeSnack(Room(0, "z.pac"), Opened(0, 0, 0), "z");
    WriteStoredDate(Room(0, "x.pac").string());
    OyatuList list;
    ScanOyatuDir(list, GetRoomDir(0));
    ASSERT_EQ(list.Count, 3);
    // The order in which the folder is scanned is not assumed, so x.pac's index is searched for.
    // The loop has no bound of its own and relies on x.pac being among the three entries asserted
    // above.
    int x = 0;
    while (list.Entries[static_cast<std::size_t>(x)].FileName != "x.pac") ++x;

    dialogs.answers = {IDNO};
    EXPECT_FALSE(DiscardOyatu(list, GetRoomDir(0), {x}, true));
    EXPECT_EQ(dialogs.messages.back().text, "本当に「ケーキ\r\n二行目」を捨ててもよいですか");
    EXPECT_EQ(dialogs.messages.back().buttons, MsgButtons::YesNo);
    EXPECT_TRUE(fs::exists(Room(0, "x.pac")));

    dialogs.answers = {IDYES};
    EXPECT_TRUE(DiscardOyatu(list, GetRoomDir(0), {0, 1, 2}, true));
    EXPECT_EQ(dialogs.messages.back().text, "本当にこれら3個のおやつを捨ててもよいですか");
    EXPECT_TRUE(fs::is_empty(GetRoomDir(0)));  // the snacks and x's stored-date file

    EXPECT_FALSE(DiscardOyatu(list, GetRoomDir(0), {}, true));
    EXPECT_EQ(dialogs.messages.back().text, "おやつを選んでください");
}

// Emptying a room removes its plain files whatever their extension, including an .osd without a
// snack and a foreign text file, but leaves subfolders. Declining the question removes nothing.
TEST_F(FridgeTest, DiscardAllAsksWithTheStopIcon) {
    fs::create_directories(GetRoomDir(0) + "/sub");
    MakeSnack(Room(0, "a.pac"), Opened(0, 0, 0));
    // The unnamed stream is destroyed at the end of the statement, so the file is flushed and
    // closed before the discard looks at the folder.
    std::ofstream(Room(0, "orphan.osd")) << "36526\n\n";
    std::ofstream(Room(0, "note.txt")) << "x";

    dialogs.answers = {IDNO};
    EXPECT_FALSE(DiscardAllIn(GetRoomDir(0), kDiscardAllRefHeadline));
    EXPECT_EQ(dialogs.messages.back().text,
              "冷蔵庫の中のおやつをすべて廃棄します\r\n廃棄されたおやつは元に戻せません\r\n本当によろしいですか");
    EXPECT_EQ(dialogs.messages.back().icon, MsgIcon::Critical);
    EXPECT_TRUE(fs::exists(Room(0, "a.pac")));

    dialogs.answers = {IDYES};
    EXPECT_TRUE(DiscardAllIn(GetRoomDir(0), kDiscardAllRefHeadline));
    EXPECT_FALSE(fs::exists(Room(0, "a.pac")));
    EXPECT_FALSE(fs::exists(Room(0, "orphan.osd")));
    EXPECT_FALSE(fs::exists(Room(0, "note.txt")));
    EXPECT_TRUE(fs::exists(GetRoomDir(0) + "/sub"));
}

// Three situations in one move: dated.pac brings its own .osd file, plain.pac has none, and
// twin.pac has none but replaces a namesake in Room3 that does.
TEST_F(FridgeTest, MovesBetweenRoomsCarryTheStoredDate) {
    fs::create_directories(GetRoomDir(0));
    MakeSnack(Room(0, "dated.pac"), Opened(2001, 1, 1), "dated");
    MakeSnack(Room(0, "plain.pac"), Opened(2001, 1, 1), "plain");
    MakeSnack(Room(0, "twin.pac"), Opened(2001, 1, 1), "new twin");
    WriteStoredDate(Room(0, "dated.pac").string());
    fs::create_directories(GetRoomDir(3));
    MakeSnack(Room(3, "twin.pac"), Opened(2000, 1, 1), "old twin");
    std::ofstream(Room(3, "twin.osd")) << "36000\n\n";

    MoveOyatuBetweenRooms(GetRoomDir(0), GetRoomDir(3), {"dated.pac", "plain.pac", "twin.pac"});
    // Empty means that dated.osd left along with its snack, not just that the three snacks are
    // gone.
    EXPECT_TRUE(fs::is_empty(GetRoomDir(0)));
    EXPECT_EQ(ReadStoredDate(Room(3, "dated.pac").string()), TodaySerial());
    EXPECT_FALSE(fs::exists(Room(3, "plain.osd")));
    EXPECT_EQ(ReadOyatuTitle(Room(3, "twin.pac").string()), "new twin");
    EXPECT_EQ(ReadStoredDate(Room(3, "twin.pac").string()), 36000);  // the namesake's date now belongs to it
    EXPECT_TRUE(dialogs.messages.empty());

    // One folder under two spellings: nothing moves, nothing is lost.
    MoveOyatuBetweenRooms(GetRoomDir(3), GetRoomDir(0) + "/../Room3", {"dated.pac"});
    // The second spelling runs through Room0, which still exists although it is empty, so the path
    // resolves. Both the snack and its .osd file must survive a move into their own folder.
    EXPECT_TRUE(fs::exists(Room(3, "dated.pac")));
    EXPECT_TRUE(fs::exists(Room(3, "dated.osd")));

    // A missing target room is created first.
    MoveOyatuBetweenRooms(GetRoomDir(3), GetRoomDir(2), {"dated.pac"});
    EXPECT_TRUE(fs::exists(Room(2, "dated.pac")));
    EXPECT_TRUE(fs::exists(Room(2, "dated.osd")));
}

// A stored-date file that cannot be copied keeps its snack in the room it came from, with its day.
TEST_F(FridgeTest, AMoveWhoseStoredDateCannotBeCopiedKeepsTheSnack) {
    fs::create_directories(GetRoomDir(0));
    MakeSnack(Room(0, "dated.pac"), Opened(2001, 1, 1), "dated");
    WriteStoredDate(Room(0, "dated.pac").string());
    const std::string snack = ReadBytes(Room(0, "dated.pac")), day = ReadBytes(Room(0, "dated.osd"));
    // Only writes of stored-date files fail, so the snack itself could be copied without trouble.
    // The hook is given the final file name, which is why matching on .osd works.
    platform::SetFileFaultForTesting([](const std::string& op, const std::string& path) {
        return op == "write" && fs::path(path).extension() == ".osd";
    });
    MoveOyatuBetweenRooms(GetRoomDir(0), GetRoomDir(1), {"dated.pac"});
    platform::SetFileFaultForTesting({});
    EXPECT_EQ(ReadBytes(Room(0, "dated.pac")), snack);
    EXPECT_EQ(ReadBytes(Room(0, "dated.osd")), day);
    // A snack that arrived without its day would lose the shift due when it is taken out. The move
    // of the pair therefore fails as a whole and nothing of the snack shows up in the target.
    EXPECT_FALSE(fs::exists(Room(1, "dated.pac")));
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_NE(dialogs.messages[0].text.find("dated.pac"), std::string::npos);
}

TEST_F(FridgeTest, RoomSelection) {
    SelectCurrentRoom(2);
    EXPECT_EQ(AppSettings.CurrentRoomNumber, 2);
    // The room's path is the configured fridge folder, a slash and "Room" with the number.
    // Selecting a room sets both the number and this path.
    EXPECT_EQ(AppSettings.CurrentRoomDir, (root / "fridge").string() + "/Room2");
}

TEST_F(FridgeTest, ASnackThatCouldNotBeDiscardedKeepsItsStoredDate) {
    fs::create_directories(GetRoomDir(0));
    MakeSnack(Room(0, "kept.pac"), Opened(2001, 1, 1));
    WriteStoredDate(Room(0, "kept.pac").string());
    // Deleting a .pac fails while deleting an .osd would succeed. The stored day must therefore go
    // only once its snack is really gone, or the remaining snack would lose its day.
    platform::SetFileFaultForTesting(
        [](const std::string& operation, const std::string& path) { return operation == "remove" && path.ends_with(".pac"); });
    OyatuList list;
    ScanOyatuDir(list, GetRoomDir(0));
    dialogs.answers = {IDYES};
    // True means that the user agreed and the discard ran, not that every file was deleted. The
    // failure is reported through the second message.
    EXPECT_TRUE(DiscardOyatu(list, GetRoomDir(0), {0}, true));
    EXPECT_TRUE(fs::exists(Room(0, "kept.pac")));
    EXPECT_EQ(ReadStoredDate(Room(0, "kept.pac").string()), TodaySerial());
    EXPECT_EQ(dialogs.messages.size(), 2u);  // the question, then the failed delete
}

// The two values are the limits of a 32-bit integer. Subtracting -2147483648 from a positive day
// number overflows, and 2147483647 gives a shift of billions of days, so no usable opening date
// can result and the transfer must fail with the fridge copy intact.
TEST_F(FridgeTest, AStoredDayFarOutOfRangeLeavesTheSnackWhereItWas) {
    fs::create_directories(GetRoomDir(0));
    MakeSnack(Room(0, "odd.pac"), Opened(2001, 1, 1));
    for (const char* day : {"-2147483648", "2147483647"}) {
        dialogs.messages.clear();
        std::ofstream(Room(0, "odd.osd")) << day << "\r\n\r\n";
        EXPECT_EQ(TransferOyatu(Room(0, "odd.pac").string(), AppSettings.PostPetOyatuDir, true, false, kTakenOutMessage,
                                true, false),
                  TransferOutcome::Failed)
            << day;
        EXPECT_TRUE(fs::exists(Room(0, "odd.pac"))) << day;
        EXPECT_FALSE(fs::exists(Shelf("odd.pac"))) << day;
        ASSERT_EQ(dialogs.messages.size(), 1u) << day;
        // The message has to name the path the user would expect on the shelf, not the temporary
        // .part name used while writing.
        EXPECT_NE(dialogs.messages[0].text.find(Shelf("odd.pac").string()), std::string::npos) << day;
        EXPECT_EQ(dialogs.messages[0].text.find(".part"), std::string::npos) << day;
    }
}

// Room0 is the shelf and Room1 is Room2 through bind mounts. Unlike a detour with ".." or a
// symbolic link, a bind mount cannot be resolved from the path, so only the identity of the folder
// on the file system reveals that both names mean the same place.
TEST_F(FridgeTest, OneFolderMountedUnderTwoNamesIsOneFolder) {
    fs::create_directories(GetRoomDir(0));
    fs::create_directories(GetRoomDir(1));
    fs::create_directories(GetRoomDir(2));
    if (!BindInPrivateNamespace(root / "shelf", GetRoomDir(0)) || !BindInPrivateNamespace(GetRoomDir(2), GetRoomDir(1)))
        GTEST_SKIP() << "bind mounts are not allowed here";
    AppSettings.DuplicateOyatuShelf = true;
    MakeSnack(Shelf("one.pac"), Opened(2001, 1, 1));
    const std::string one = ReadBytes(Shelf("one.pac"));
    StoreOyatu({"one.pac"});
    EXPECT_TRUE(ReadBytes(Shelf("one.pac")) == one);
    ASSERT_EQ(dialogs.infoWindows.size(), 1u);
    EXPECT_EQ(dialogs.infoWindows[0].InfoText, "");

    MakeSnack(Room(2, "two.pac"), Opened(2001, 1, 1));
    WriteStoredDate(Room(2, "two.pac").string());
    const std::string two = ReadBytes(Room(2, "two.pac"));
    // Source and target are one folder again, this time with a stored day. A move that missed this
    // could delete the snack and its .osd file right after writing them.
    MoveOyatuBetweenRooms(GetRoomDir(1), GetRoomDir(2), {"two.pac"});
    EXPECT_TRUE(ReadBytes(Room(2, "two.pac")) == two);
    EXPECT_EQ(ReadStoredDate(Room(2, "two.pac").string()), TodaySerial());
    ::umount2(GetRoomDir(0).c_str(), MNT_DETACH);
    ::umount2(GetRoomDir(1).c_str(), MNT_DETACH);
}

TEST_F(FridgeTest, ACopyOntoItselfIsRefused) {
    MakeSnack(Shelf("self.pac"), Opened(2001, 1, 1));
    // A hard link gives one file two names, so the paths differ while the content is shared. The
    // copy must be refused for the alias just as for the identical name.
    fs::create_hard_link(Shelf("self.pac"), Shelf("alias.pac"));
    for (const char* target : {"self.pac", "alias.pac"})
        EXPECT_NE(platform::CopyFileSafely(Shelf("self.pac").string(), Shelf(target).string()), "") << target;
    EXPECT_EQ(fs::file_size(Shelf("self.pac")), fs::file_size(Shelf("alias.pac")));
    // Two entries are self.pac and alias.pac, so the refused copies left no temporary file behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(root / "shelf"), fs::directory_iterator()), 2);
}

TEST_F(FridgeTest, TheShelfCopyIsDeletedOnlyAfterTheFridgeCopyIsOnDisk) {
    fs::create_directories(GetRoomDir(0));
    MakeSnack(Shelf("s.pac"), Opened(2001, 1, 5));
    std::vector<std::string> steps;
    // Returning false lets each step proceed, so the hook only records. Steps are logged under the
    // final file name even while the data is written elsewhere first.
    platform::SetFileFaultForTesting([&](const std::string& operation, const std::string& path) {
        steps.push_back(operation + " " + fs::path(path).filename().string());
        return false;
    });
    StoreOyatu({"s.pac"});
    // The comparison is exact, so an extra, missing or reordered step fails. The shelf file is the
    // only durable copy until the folder entry has been synced, which is why its removal has to be
    // last.
    const std::vector<std::string> expected = {
        "write s.pac", "close s.pac", "sync s.pac", "rename s.pac",                   // the snack
        "write s.osd", "close s.osd", "sync s.osd", "rename s.osd", "syncdir s.osd",  // its stored day; the
                                                                                     // folder sync covers both
        "remove s.pac",                                                              // only then the shelf
    };
    EXPECT_EQ(steps, expected);
}

// Pipes and devices named like our files: refused without blocking and without reading them.
TEST_F(FridgeTest, PipesAndDevicesAreNeverReadAsSnacksOrStoredDays) {
    fs::create_directories(GetRoomDir(0));
    MakeSnack(Room(0, "piped.pac"), Opened(2001, 1, 1));
    MakeSnack(Room(0, "zero.pac"), Opened(2001, 1, 1));
    // Opening a pipe for reading normally blocks until a writer appears, and none ever does here.
    // The device behind the other name never ends. Both have to be recognised by file type before
    // reading, and both then count as day 0.
    ASSERT_EQ(::mkfifo(Room(0, "piped.osd").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", Room(0, "zero.osd"));
    EXPECT_EQ(ReadStoredDate(Room(0, "piped.pac").string()), 0);
    EXPECT_EQ(ReadStoredDate(Room(0, "zero.pac").string()), 0);

    // The room move takes the snacks and leaves the odd stored-date files where they are, saying so.
    MoveOyatuBetweenRooms(GetRoomDir(0), GetRoomDir(1), {"piped.pac", "zero.pac"});
    // The snacks are regular files and move normally. Their unusable .osd entries stay in Room0,
    // and each snack concerned gets its own message.
    EXPECT_TRUE(fs::exists(Room(1, "piped.pac")));
    EXPECT_TRUE(fs::exists(Room(1, "zero.pac")));
    EXPECT_FALSE(fs::exists(Room(1, "piped.osd")));
    EXPECT_FALSE(fs::exists(Room(1, "zero.osd")));
    EXPECT_TRUE(fs::is_fifo(Room(0, "piped.osd")));
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_NE(dialogs.messages[0].text.find("piped.pac"), std::string::npos);

    // On the shelf: a pipe and a link to a device are no snacks to store; a link to a snack is one.
    dialogs.messages.clear();
    ASSERT_EQ(::mkfifo(Shelf("pipe.pac").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", Shelf("zero.pac"));
    MakeSnack(root / "elsewhere.pac", Opened(2001, 1, 1));
    fs::create_symlink(root / "elsewhere.pac", Shelf("linked.pac"));
    StoreOyatu({"pipe.pac", "zero.pac", "linked.pac"});
    EXPECT_FALSE(fs::exists(Room(0, "pipe.pac")));
    EXPECT_FALSE(fs::exists(Room(0, "zero.pac")));
    EXPECT_EQ(dialogs.messages.size(), 2u);
    // symlink_status does not follow links, so this shows that the room received a real file with
    // the content, not a copy of the link that would break if its target went away.
    ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(Room(0, "linked.pac"))));
    EXPECT_EQ(ReadBytes(Room(0, "linked.pac")), ReadBytes(root / "elsewhere.pac"));

    // Directly: only a regular file within the format's size is copied.
    EXPECT_NE(platform::CopyFileSafely(Shelf("pipe.pac").string(), Room(2, "x.pac").string()), "");
    EXPECT_NE(platform::CopyFileSafely(Shelf("zero.pac").string(), Room(2, "x.pac").string()), "");
    // Enlarging the target makes linked.pac too big by one byte. The limit of 4096 passed below
    // has to be measured on the file the link leads to, not on the link.
    fs::resize_file(root / "elsewhere.pac", 4097);
    EXPECT_NE(platform::CopyFileSafely(Shelf("linked.pac").string(), Room(0, "y.pac").string(), {}, 4096), "");
    EXPECT_FALSE(fs::exists(Room(0, "y.pac")));
}

// x.pac and x.PAC both own x.osd: the fridge never lets two such snacks share one room.
TEST_F(FridgeTest, SnacksThatWouldShareAStoredDateFileAreKeptApart) {
    fs::create_directories(GetRoomDir(0));
    MakeSnack(Room(0, "x.pac"), Opened(2001, 1, 1), "lower");
    std::ofstream(Room(0, "x.osd")) << "36000\r\n\r\n";
    // On a case-sensitive file system x.PAC and x.pac are two files, yet both map to x.osd.
    // Storing this one would overwrite the day 36000 that belongs to the snack already in the
    // room.
    MakeSnack(Shelf("x.PAC"), Opened(2001, 1, 1), "upper");

    StoreOyatu({"x.PAC"});
    EXPECT_TRUE(fs::exists(Shelf("x.PAC")));
    EXPECT_FALSE(fs::exists(Room(0, "x.PAC")));
    EXPECT_EQ(ReadStoredDate(Room(0, "x.pac").string()), 36000);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text,
              "「x.PAC」は「x.pac」と保存日ファイル「x.osd」を共有してしまうため、この部屋には入れられません。"
              "\r\n元のおやつはそのまま残っています。");
    EXPECT_TRUE(dialogs.infoWindows.empty());

    // A room move into that room is refused the same way.
    fs::create_directories(GetRoomDir(1));
    // A third spelling with its own day in another room. The refusal must leave both days as they
    // were, 36000 in Room0 and 36500 in Room1.
    MakeSnack(Room(1, "x.Pac"), Opened(2001, 1, 1), "mixed");
    std::ofstream(Room(1, "x.osd")) << "36500\r\n\r\n";
    MoveOyatuBetweenRooms(GetRoomDir(1), GetRoomDir(0), {"x.Pac"});
    EXPECT_TRUE(fs::exists(Room(1, "x.Pac")));
    EXPECT_EQ(ReadStoredDate(Room(0, "x.pac").string()), 36000);
    EXPECT_EQ(ReadStoredDate(Room(1, "x.Pac").string()), 36500);
    EXPECT_EQ(dialogs.messages.size(), 2u);

    // Two such snacks already in one room (from before, or made by hand): discarding or moving one
    // leaves the stored day with the other.
    MakeSnack(Room(0, "x.PAC"), Opened(2001, 1, 1), "upper");
    OyatuList list;
    ScanOyatuDir(list, GetRoomDir(0));
    ASSERT_EQ(list.Count, 2);
    // With exactly two entries, if the first is not x.PAC the second must be, so the scan order
    // does not matter.
    const int upper = list.Entries[0].FileName == "x.PAC" ? 0 : 1;
    dialogs.answers = {IDYES};
    // x.osd may go only with the last snack that uses it. As x.pac is still in the room,
    // discarding x.PAC leaves the file and its day 36000.
    EXPECT_TRUE(DiscardOyatu(list, GetRoomDir(0), {upper}, true));
    EXPECT_FALSE(fs::exists(Room(0, "x.PAC")));
    EXPECT_EQ(ReadStoredDate(Room(0, "x.pac").string()), 36000);

    MakeSnack(Room(0, "x.PAC"), Opened(2001, 1, 1), "upper");
    // Here the day is copied rather than moved: x.PAC needs it in Room2 and x.pac still needs it
    // in Room0, so both rooms end up with 36000.
    MoveOyatuBetweenRooms(GetRoomDir(0), GetRoomDir(2), {"x.PAC"});
    EXPECT_TRUE(fs::exists(Room(2, "x.PAC")));
    EXPECT_EQ(ReadStoredDate(Room(2, "x.PAC").string()), 36000);
    EXPECT_EQ(ReadStoredDate(Room(0, "x.pac").string()), 36000);
}

TEST_F(FridgeTest, APostPetStartedDuringTheQuestionKeepsTheShelf) {
    MakeSnack(Shelf("a.pac"), Opened(0, 0, 0));
    MakeSnack(Shelf("b.pac"), Opened(0, 0, 0));
    OyatuList list;
    ScanOyatuDir(list, AppSettings.PostPetOyatuDir);
    // The monitor has not ticked since PostPet's window appeared: only the window list knows.
    platform::SetWindowListProvider([] {
        return std::optional<platform::WindowList>(platform::WindowList{{"postpet20.exe", "TMainWnd", "PostPet（）"}});
    });
    dialogs.answers = {IDYES, IDYES};
    // The last argument has opposite senses in the two functions: false marks the shelf here,
    // while true marks it for DiscardAllIn below. Both return true since the user agreed, although
    // nothing was deleted.
    EXPECT_TRUE(DiscardOyatu(list, AppSettings.PostPetOyatuDir, {0, 1}, false));
    EXPECT_TRUE(DiscardAllIn(AppSettings.PostPetOyatuDir, kDiscardAllShelfHeadline, true));
    EXPECT_TRUE(fs::exists(Shelf("a.pac")));
    EXPECT_TRUE(fs::exists(Shelf("b.pac")));
    // Each call produces its question and then the notice that it stopped, which puts the notices
    // at indices 1 and 3.
    ASSERT_EQ(dialogs.messages.size(), 4u);
    EXPECT_EQ(dialogs.messages[1].text, kDiscardStoppedMessage);
    EXPECT_EQ(dialogs.messages[3].text, kDiscardStoppedMessage);

    // The fridge is not PostPet's: its rooms are emptied all the same.
    fs::create_directories(GetRoomDir(0));
    MakeSnack(Room(0, "c.pac"), Opened(0, 0, 0));
    dialogs.answers = {IDYES};
    EXPECT_TRUE(DiscardAllIn(GetRoomDir(0), kDiscardAllRefHeadline));
    EXPECT_FALSE(fs::exists(Room(0, "c.pac")));
    // TearDown does not reset this provider, so the test removes it itself; otherwise later tests
    // would still see a running PostPet.
    platform::SetWindowListProvider({});
}

namespace {

// Every file step of a command, in order, as "operation file-or-folder-name".
struct StepLog {
    std::vector<std::string> steps;
    // The hook keeps a pointer to this log, so the log must outlive it. The batch test clears the
    // hook before its log goes out of scope.
    void Start() {
        platform::SetFileFaultForTesting([this](const std::string& operation, const std::string& path) {
            steps.push_back(operation + " " + fs::path(path).filename().string());
            return false;
        });
    }
    // Gives the position of the first matching step, or -1 if it never happened. Positions are
    // compared to prove that one step came before another.
    std::ptrdiff_t Index(const std::string& step) const {
        auto it = std::find(steps.begin(), steps.end(), step);
        return it == steps.end() ? -1 : it - steps.begin();
    }
};

}  // namespace

// Several snacks at once: every copy and stored-date file is renamed in and the target folder synced
// (once) before any source is deleted.
TEST_F(FridgeTest, ABatchDeletesEachSourceOnlyAfterItsCopyAndTheFolderAreOnDisk) {
    struct Case {
        const char* what;
        std::function<void()> prepare;
        std::function<void()> run;
        // Only the last part of the path, because the log keeps just file names. A batch logs its
        // folder sync under the folder's name, whereas the single store above logged it under the
        // .osd file's name.
        const char* targetFolder;
        // Whether the command carries .osd files to its target. It is false for the take-out,
        // which writes only snacks to the shelf.
        bool storedDates;
    };
    const std::vector<std::string> names = {"a.pac", "b.pac", "c.pac"};
    const std::vector<Case> cases = {
        {"store",
         [&] {
             for (const auto& n : names) MakeSnack(Shelf(n), Opened(2001, 1, 5));
         },
         [&] { StoreOyatu(names); }, "Room0", true},
        {"take out as a move",
         [&] {
             AppSettings.DuplicateOyatuRef = true;
             fs::create_directories(GetRoomDir(0));
             for (const auto& n : names) {
                 MakeSnack(Room(0, n), Opened(2001, 1, 5));
                 WriteStoredDate(Room(0, n).string());
             }
         },
         [&] { TakeOutOyatu(names); }, "shelf", false},
        {"room move",
         [&] {
             fs::create_directories(GetRoomDir(0));
             for (const auto& n : names) {
                 MakeSnack(Room(0, n), Opened(2001, 1, 5));
                 WriteStoredDate(Room(0, n).string());
             }
         },
         [&] { MoveOyatuBetweenRooms(GetRoomDir(0), GetRoomDir(2), names); }, "Room2", true},
    };
    for (const Case& c : cases) {
        fs::remove_all(root / "shelf");
        fs::remove_all(root / "fridge");
        fs::create_directories(root / "shelf");
        fs::create_directories(root / "fridge");
        c.prepare();
        // Started after prepare, so the files written for the setup do not appear among the
        // recorded steps.
        StepLog log;
        log.Start();
        c.run();
        platform::SetFileFaultForTesting({});
        const std::ptrdiff_t syncdir = log.Index(std::string("syncdir ") + c.targetFolder);
        // A sync that never happened has index -1, and every removal would then seem to come after
        // it. Its presence is therefore asserted before the order is compared.
        ASSERT_GE(syncdir, 0) << c.what << ": " << testing::PrintToString(log.steps);
        EXPECT_EQ(std::count_if(log.steps.begin(), log.steps.end(),
                                [](const std::string& s) { return s.starts_with("syncdir"); }),
                  1)
            << c.what << ": one folder sync for the whole batch";
        for (const auto& n : names) {
            const std::ptrdiff_t removed = log.Index("remove " + n);
            ASSERT_GE(removed, 0) << c.what << " " << n;
            // Syncing a file does not guarantee that its new name survives a crash; the folder
            // sync does that. Deleting a source earlier could lose the snack under both names.
            EXPECT_GT(removed, syncdir) << c.what << " " << n;
            EXPECT_LT(log.Index("rename " + n), syncdir) << c.what << " " << n;
            if (c.storedDates) {
                // Cutting the four characters of ".pac" turns a.pac into a, which gives a.osd.
                const std::string osd = n.substr(0, n.size() - 4) + ".osd";
                EXPECT_LT(log.Index("rename " + osd), syncdir) << c.what << " " << osd;
            }
        }
        EXPECT_TRUE(dialogs.messages.empty()) << c.what;
        dialogs.messages.clear();
    }
}

// A step failing for the middle snack of three: that snack stays whole at its source and is named; the
// others go on. A failed folder sync keeps every source.
TEST_F(FridgeTest, AFailureInTheMiddleOfABatchKeepsThatSnackAndNamesIt) {
    struct Case {
        const char* operation;
        const char* file;   // the failing step's file, or "" for any
        bool move;          // a room move instead of a store
        bool othersMoved;   // a.pac and c.pac reached the target
    };
    for (Case c : {Case{"write", "b.pac", false, true}, Case{"close", "b.pac", false, true},
                   Case{"sync", "b.pac", false, true}, Case{"rename", "b.pac", false, true},
                   Case{"write", "b.osd", false, true}, Case{"rename", "b.osd", false, true},
                   Case{"syncdir", "", false, false}, Case{"remove", "b.pac", false, true},
                   Case{"sync", "b.pac", true, true}, Case{"rename", "b.pac", true, true},
                   Case{"syncdir", "", true, false}, Case{"remove", "b.pac", true, true}}) {
        const std::string what = std::string(c.move ? "move: " : "store: ") + c.operation + " " + c.file;
        fs::remove_all(root / "shelf");
        fs::remove_all(root / "fridge");
        fs::create_directories(root / "shelf");
        // Room0 is needed in both modes: it is the target of a store and the source of a move.
        // Room1, the target of a move, is left for the command to create.
        fs::create_directories(GetRoomDir(0));
        dialogs.messages.clear();
        const std::vector<std::string> names = {"a.pac", "b.pac", "c.pac"};
        std::map<std::string, std::string> original;
        for (const auto& n : names) {
            const fs::path source = c.move ? Room(0, n) : Shelf(n);
            MakeSnack(source, Opened(2001, 1, 5), n);
            if (c.move) WriteStoredDate(source.string());
            original[n] = ReadBytes(source);
        }
        const std::string op = c.operation, file = c.file;
        // An empty file name matches every path. The syncdir cases use it because that step is
        // logged for the folder, not for one of the snacks.
        platform::SetFileFaultForTesting([&](const std::string& operation, const std::string& path) {
            return operation == op && (file.empty() || fs::path(path).filename() == file);
        });
        if (c.move) MoveOyatuBetweenRooms(GetRoomDir(0), GetRoomDir(1), names);
        else StoreOyatu(names);
        platform::SetFileFaultForTesting({});

        const int target = c.move ? 1 : 0;
        for (const auto& n : names) {
            const fs::path source = c.move ? Room(0, n) : Shelf(n);
            // Comparing the bytes as well as the existence means that a truncated or altered file
            // counts as lost.
            const bool atSource = fs::exists(source) && ReadBytes(source) == original[n];
            const bool atTarget = fs::exists(Room(target, n)) && ReadBytes(Room(target, n)) == original[n];
            EXPECT_TRUE(atSource || atTarget) << what << ": " << n << " lost";
            // b.pac must remain at its source in every case, even if a complete copy also reached
            // the target, as happens when only its removal fails. After a failed folder sync the
            // same holds for all three, since no copy is known to be durable.
            if (n == "b.pac" || !c.othersMoved) {
                EXPECT_TRUE(atSource) << what << ": " << n << " must stay at its source";
            } else {
                EXPECT_TRUE(atTarget && !fs::exists(source)) << what << ": " << n << " should have gone on";
            }
        }
        ASSERT_FALSE(dialogs.messages.empty()) << what;
        // Each message must name the failing snack by its real name. This also covers the failed
        // folder sync, where b.pac is one of several snacks affected.
        for (const auto& m : dialogs.messages) {
            EXPECT_NE(m.text.find("b.pac"), std::string::npos) << what << ": " << m.text;
            EXPECT_EQ(m.text.find(".part"), std::string::npos) << what << ": " << m.text;
        }
        for (const fs::path& folder : {root / "shelf", fs::path(GetRoomDir(0)), fs::path(GetRoomDir(1))}) {
            if (!fs::exists(folder)) continue;
            for (const auto& entry : fs::directory_iterator(folder))
                EXPECT_NE(entry.path().extension(), ".part") << what << ": left " << entry.path();
        }
    }
}

// Progress through the seam; a Cancel between snacks finishes the snack at hand, leaves the rest whole
// where they were, and says what was done.
TEST_F(FridgeTest, LongWorkShowsProgressAndACancelLeavesEverySnackWhole) {
    const std::vector<std::string> names = {"a.pac", "b.pac", "c.pac", "d.pac"};
    for (const auto& n : names) MakeSnack(Shelf(n), Opened(2001, 1, 5), n);
    StoreOyatu(names);
    ASSERT_EQ(dialogs.progressRequests.size(), 1u);
    EXPECT_EQ(dialogs.progressRequests[0].Text, "おやつを冷蔵庫にしまっています");
    EXPECT_EQ(dialogs.progressRequests[0].Total, 4);
    EXPECT_TRUE(dialogs.progressRequests[0].Cancellable);
    // At least four, because the closing phase reports a step of its own after the four snacks.
    ASSERT_GE(dialogs.progressSteps.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        // The count includes the snack at hand: a.pac is announced with done 1 and d.pac with done
        // 4, out of a total of 4.
        EXPECT_EQ(dialogs.progressSteps[static_cast<std::size_t>(i)].done, i + 1);
        EXPECT_EQ(dialogs.progressSteps[static_cast<std::size_t>(i)].text, names[static_cast<std::size_t>(i)]);
        EXPECT_TRUE(dialogs.progressSteps[static_cast<std::size_t>(i)].cancellable);
    }
    // Once the copies are being made durable, Cancel is no longer offered.
    EXPECT_EQ(dialogs.progressSteps.back().text, kFinishingProgressText);
    EXPECT_FALSE(dialogs.progressSteps.back().cancellable);
    EXPECT_EQ(dialogs.infoWindows.size(), 4u);
    EXPECT_EQ(dialogs.infoWindows[1].FileName, "b.pac");  // shown under its own name, with today as its day
    EXPECT_EQ(dialogs.infoWindows[1].InfoText, "このおやつを冷蔵庫にしまいました");
    EXPECT_NE(dialogs.infoWindows[1].StoreDate, "保存日情報がありません");

    struct Case {
        const char* what;
        std::function<void()> prepare;
        std::function<void()> run;
        std::function<fs::path(const std::string&)> source, target;
        // A fragment of the final message carrying the verb and the count of the finished snacks.
        const char* said;
    };
    const std::vector<Case> cases = {
        {"take out",
         [] { AppSettings.DuplicateOyatuRef = true; },
         [&] { TakeOutOyatu(names); }, [&](const std::string& n) { return Room(0, n); },
         [&](const std::string& n) { return Shelf(n); }, "2個のおやつを出しました"},
        {"room move", [] {}, [&] { MoveOyatuBetweenRooms(GetRoomDir(0), GetRoomDir(3), names); },
         [&](const std::string& n) { return Room(0, n); }, [&](const std::string& n) { return Room(3, n); },
         "2個のおやつを移動しました"},
    };
    for (const Case& c : cases) {
        // Back into Room0 with stored days.
        fs::remove_all(root / "fridge");
        fs::remove_all(root / "shelf");
        fs::create_directories(root / "shelf");
        fs::create_directories(GetRoomDir(0));
        for (const auto& n : names) {
            MakeSnack(Room(0, n), Opened(0, 0, 0), n);
            WriteStoredDate(Room(0, n).string());
        }
        c.prepare();
        dialogs.messages.clear();
        // The scripted cancel counts steps over the whole recorded list, so the list is emptied to
        // make step 2 mean the second snack of this run.
        dialogs.progressSteps.clear();
        dialogs.cancelProgressAtStep = 2;  // Cancel pressed while the second snack was at hand
        c.run();
        dialogs.cancelProgressAtStep = -1;
        for (std::size_t i = 0; i < names.size(); ++i) {
            // The cancel takes effect after the snack at hand, so a.pac and b.pac have moved while
            // c.pac and d.pac have not. This gives the "2 of 4 done, 2 left" expected in the
            // message.
            const bool moved = i < 2;
            EXPECT_EQ(fs::exists(c.target(names[i])), moved) << c.what << " " << names[i];
            EXPECT_EQ(fs::exists(c.source(names[i])), !moved) << c.what << " " << names[i];
            const fs::path where = moved ? c.target(names[i]) : c.source(names[i]);
            EXPECT_EQ(ReadOyatuTitle(where.string()), names[i]) << c.what;
        }
        ASSERT_EQ(dialogs.messages.size(), 1u) << c.what;
        EXPECT_NE(dialogs.messages[0].text.find("中止しました"), std::string::npos) << c.what;
        EXPECT_NE(dialogs.messages[0].text.find("4個のうち"), std::string::npos) << c.what;
        EXPECT_NE(dialogs.messages[0].text.find(c.said), std::string::npos) << c.what << ": " << dialogs.messages[0].text;
        EXPECT_NE(dialogs.messages[0].text.find("残りの2個はそのまま"), std::string::npos) << c.what;
    }

    // Discarding many: the same progress, and a cancel keeps the rest.
    fs::remove_all(root / "shelf");
    fs::create_directories(root / "shelf");
    for (const auto& n : names) MakeSnack(Shelf(n), Opened(0, 0, 0), n);
    OyatuList list;
    ScanOyatuDir(list, AppSettings.PostPetOyatuDir);
    dialogs.messages.clear();
    dialogs.progressRequests.clear();
    dialogs.answers = {IDYES};
    // The list was not cleared this time, so the steps already recorded are added: the third step
    // of this run triggers the cancel, three snacks are discarded and one file remains on the
    // shelf.
    dialogs.cancelProgressAtStep = static_cast<std::int32_t>(dialogs.progressSteps.size()) + 3;
    EXPECT_TRUE(DiscardOyatu(list, AppSettings.PostPetOyatuDir, {0, 1, 2, 3}, false));
    ASSERT_EQ(dialogs.progressRequests.size(), 1u);
    EXPECT_EQ(dialogs.progressRequests[0].Text, "おやつを捨てています");
    EXPECT_EQ(std::distance(fs::directory_iterator(root / "shelf"), fs::directory_iterator()), 1);
    // The first message is the question and the second the report on the cancelled run. Without a
    // cancel, as in the call below, the question stays the only one.
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_NE(dialogs.messages[1].text.find("3個のおやつを捨てました"), std::string::npos) << dialogs.messages[1].text;

    dialogs.messages.clear();
    dialogs.answers = {IDYES};
    dialogs.cancelProgressAtStep = -1;
    EXPECT_TRUE(DiscardAllIn(AppSettings.PostPetOyatuDir, kDiscardAllShelfHeadline, true));
    EXPECT_TRUE(fs::is_empty(root / "shelf"));
    EXPECT_EQ(dialogs.messages.size(), 1u);
}

// x.pac and x.PAC stored in one go would share x.osd: the second is refused as if the first were there.
TEST_F(FridgeTest, TwoSnacksOfOneBatchNeverShareAStoredDateFile) {
    MakeSnack(Shelf("x.pac"), Opened(2001, 1, 1), "lower");
    MakeSnack(Shelf("x.PAC"), Opened(2001, 1, 1), "upper");
    // The order given decides: x.PAC comes first and is stored, x.pac is refused. Room0 held
    // neither when the batch began, so the check must also take in the snacks accepted earlier in
    // the same batch.
    StoreOyatu({"x.PAC", "x.pac"});
    EXPECT_TRUE(fs::exists(Room(0, "x.PAC")));
    EXPECT_FALSE(fs::exists(Room(0, "x.pac")));
    EXPECT_TRUE(fs::exists(Shelf("x.pac")));
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_NE(dialogs.messages[0].text.find("「x.pac」は「x.PAC」と"), std::string::npos);

    fs::create_directories(GetRoomDir(1));
    MakeSnack(Room(1, "y.pac"), Opened(2001, 1, 1), "lower");
    MakeSnack(Room(1, "y.PAC"), Opened(2001, 1, 1), "upper");
    // The same rule for a room move. Neither snack has an .osd file here, so the shared name alone
    // is enough for a refusal, and y.pac stays in Room1.
    MoveOyatuBetweenRooms(GetRoomDir(1), GetRoomDir(2), {"y.PAC", "y.pac"});
    EXPECT_TRUE(fs::exists(Room(2, "y.PAC")));
    EXPECT_FALSE(fs::exists(Room(2, "y.pac")));
    EXPECT_TRUE(fs::exists(Room(1, "y.pac")));
    EXPECT_EQ(dialogs.messages.size(), 2u);
}

namespace {

// Where a command moves snacks from and to, and how it is started.
struct BatchCommand {
    const char* what;
    std::function<void(const fs::path& source, const fs::path& target)> settings;  // points the fridge there
    std::function<void(const std::vector<std::string>& names, const fs::path& source, const fs::path& target)> run;
    bool dated;  // the sources carry stored-date files
};

// Storing and taking out (both as moves) and the room move, between any two folders.
std::vector<BatchCommand> MovingCommands() {
    return {
        {"store",
         [](const fs::path& source, const fs::path& target) {
             AppSettings.PostPetOyatuDir = source.string();
             AppSettings.CurrentRoomDir = target.string();
             AppSettings.DuplicateOyatuShelf = true;
         },
         [](const std::vector<std::string>& names, const fs::path&, const fs::path&) { StoreOyatu(names); }, false},
        {"take out",
         [](const fs::path& source, const fs::path& target) {
             AppSettings.CurrentRoomDir = source.string();
             AppSettings.PostPetOyatuDir = target.string();
             AppSettings.DuplicateOyatuRef = true;
         },
         [](const std::vector<std::string>& names, const fs::path&, const fs::path&) { TakeOutOyatu(names); }, true},
        {"room move", [](const fs::path&, const fs::path&) {},
         [](const std::vector<std::string>& names, const fs::path& source, const fs::path& target) {
             MoveOyatuBetweenRooms(source.string(), target.string(), names);
         },
         true},
    };
}

// True when some file of `folder` holds exactly `bytes`.
bool FolderHolds(const fs::path& folder, const std::string& bytes) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.is_regular_file() && ReadBytes(entry.path()) == bytes) return true;
    return false;
}

}  // namespace

// A.pac and a.pac moved into a folder where both names are one file (a drive that ignores letter case):
// the copy of A.pac is replaced by a.pac's, so A.pac must stay at its source, and the user is told so.
// `targetFolder` is where the target folders are made.
static void CheckTwoNamesOneFile(ScriptedDialogs& dialogs, const fs::path& sourceFolder, const fs::path& targetFolder) {
    for (const BatchCommand& c : MovingCommands()) {
        const fs::path source = sourceFolder / (std::string(c.what) + " from");
        const fs::path target = targetFolder / (std::string(c.what) + " to");
        fs::create_directories(source);
        fs::create_directories(target);
        c.settings(source, target);
        dialogs.messages.clear();
        std::map<std::string, std::string> original;
        for (const char* name : {"A.pac", "a.pac"}) {
            ASSERT_EQ(WriteSnackFile((source / name).string(), std::string("title of ") + name, Opened(0, 0, 0), 0), "");
            if (c.dated) WriteStoredDate((source / name).string());
            original[name] = ReadBytes(source / name);
        }
        c.run({"A.pac", "a.pac"}, source, target);
        for (const auto& [name, bytes] : original) {
            const bool atSource = fs::exists(source / name) && ReadBytes(source / name) == bytes;
            EXPECT_TRUE(atSource || FolderHolds(target, bytes)) << c.what << ": " << name << " is lost";
        }
        EXPECT_TRUE(fs::exists(source / "A.pac")) << c.what << ": its copy was replaced, so it stays";
        ASSERT_EQ(dialogs.messages.size(), 1u) << c.what;
        EXPECT_NE(dialogs.messages[0].text.find("「A.pac」は"), std::string::npos) << dialogs.messages[0].text;
        EXPECT_NE(dialogs.messages[0].text.find("元の場所に残しました"), std::string::npos) << dialogs.messages[0].text;
        EXPECT_EQ(dialogs.messages[0].text.find("a.pac"), std::string::npos) << dialogs.messages[0].text;
    }
}

TEST_F(FridgeTest, TwoTargetsThatAreOneFileKeepTheSnackWhoseCopyWasReplaced) {
    // The target folders fold names as a drive that ignores letter case does.
    const fs::path targets = root / "folding";
    platform::SetNameFoldForTesting([targets](const std::string& path) {
        fs::path p(path);
        if (p.parent_path().parent_path() != targets) return path;
        std::string name = p.filename().string();
        for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        return (p.parent_path() / name).string();
    });
    CheckTwoNamesOneFile(dialogs, root / "sources", targets);
    platform::SetNameFoldForTesting({});
}

TEST_F(FridgeTest, OnAnExfatDriveTwoNamesThatDifferInLetterCaseKeepBothSnacks) {
    TestDrive drive;
    if (std::string why = drive.MountExfat(root / "stick"); !why.empty()) GTEST_SKIP() << why;
    CheckTwoNamesOneFile(dialogs, root / "sources", root / "stick");
}

// A link in the target folder that leads onto another snack's copy does the same: that snack stays.
TEST_F(FridgeTest, ALinkOntoAnotherSnacksCopyKeepsThatSnack) {
    fs::create_directories(GetRoomDir(0));
    AppSettings.DuplicateOyatuShelf = true;
    MakeSnack(Shelf("a.pac"), Opened(0, 0, 0), "a");
    MakeSnack(Shelf("b.pac"), Opened(0, 0, 0), "b");
    const std::string a = ReadBytes(Shelf("a.pac")), b = ReadBytes(Shelf("b.pac"));
    fs::create_symlink("a.pac", Room(0, "b.pac"));
    StoreOyatu({"a.pac", "b.pac"});
    EXPECT_EQ(ReadBytes(Shelf("a.pac")), a);
    EXPECT_EQ(ReadBytes(Room(0, "a.pac")), b);
    EXPECT_FALSE(fs::exists(Shelf("b.pac")));
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_NE(dialogs.messages[0].text.find("「a.pac」は"), std::string::npos) << dialogs.messages[0].text;

    // One snack: a stored-date file that is a link onto the snack replaces the copy just made.
    dialogs.messages.clear();
    MakeSnack(Shelf("x.pac"), Opened(0, 0, 0), "x");
    const std::string x = ReadBytes(Shelf("x.pac"));
    fs::create_symlink("x.pac", Room(0, "x.osd"));
    EXPECT_EQ(TransferOyatu(Shelf("x.pac").string(), GetRoomDir(0), true, true, kStoredMessage, false, true),
              TransferOutcome::Failed);
    EXPECT_EQ(ReadBytes(Shelf("x.pac")), x);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_NE(dialogs.messages[0].text.find("「x.pac」は"), std::string::npos) << dialogs.messages[0].text;
}

// A snack's target or stored-date file that is a link leading out of the target folder is refused: the file
// it leads to stays as it was, the snack where it was.
TEST_F(FridgeTest, ATargetLinkLeadingOutOfTheFolderIsRefused) {
    struct Case {
        const char* what;
        const char* link;  // in the target folder, leading to root/outside
        std::function<void()> run;
        bool single;
    };
    const std::vector<Case> cases = {
        {"store one", "b.pac", [] { StoreOyatu({"b.pac"}); }, true},
        {"store several", "b.pac", [] { StoreOyatu({"b.pac", "c.pac"}); }, false},
        {"store, stored-date link", "b.osd", [] { StoreOyatu({"b.pac", "c.pac"}); }, false},
        {"room move", "b.pac", [] { MoveOyatuBetweenRooms(GetRoomDir(1), GetRoomDir(0), {"b.pac", "c.pac"}); }, false},
        {"room move, stored-date link", "b.osd",
         [] { MoveOyatuBetweenRooms(GetRoomDir(1), GetRoomDir(0), {"b.pac", "c.pac"}); }, false},
    };
    for (const Case& c : cases) {
        fs::remove_all(root / "fridge");
        fs::create_directories(GetRoomDir(0));
        fs::create_directories(GetRoomDir(1));
        dialogs.messages.clear();
        std::ofstream(root / "outside", std::ios::binary) << "the user's own file";
        const bool move = std::string(c.what).starts_with("room move");
        for (const char* n : {"b.pac", "c.pac"}) {
            const fs::path source = move ? Room(1, n) : Shelf(n);
            MakeSnack(source, Opened(0, 0, 0), n);
            if (move) WriteStoredDate(source.string());
        }
        const fs::path bSource = move ? Room(1, "b.pac") : Shelf("b.pac");
        const std::string b = ReadBytes(bSource);
        fs::create_symlink(root / "outside", Room(0, c.link));
        c.run();
        EXPECT_EQ(ReadBytes(root / "outside"), "the user's own file") << c.what;
        EXPECT_EQ(ReadBytes(bSource), b) << c.what;
        ASSERT_EQ(dialogs.messages.size(), 1u) << c.what;
        EXPECT_NE(dialogs.messages[0].text.find("「" + std::string(c.link) + "」がフォルダの外を指すリンク"),
                  std::string::npos)
            << c.what << ": " << dialogs.messages[0].text;
        if (!c.single) {
            EXPECT_TRUE(fs::exists(Room(0, "c.pac"))) << c.what << ": the other snack goes on";
        }
        fs::remove(Room(0, c.link));
    }
}

// A full or failing target drive in the middle of a batch: what was staged is committed, the rest stays where
// it was, and the user is told once why and how many stayed.
TEST_F(FridgeTest, AFailureOfTheWholeTargetDriveStopsTheBatchWithOneMessage) {
    struct Case {
        const char* what;
        const char* operation;
        int error;
        const char* failingFrom;  // the first file that fails; every later one fails too
        bool move;
        int done;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"full disk", "write", ENOSPC, "c.pac", false, 2, "ディスクの空き容量が足りません"},
        {"over the quota, at the stored-date file", "write", EDQUOT, "c.osd", false, 2,
         "ディスクの使用量の上限を超えています"},
        {"read-only at the rename", "rename", EROFS, "b.pac", false, 1, "読み取り専用のドライブです"},
        {"disk error at the sync", "sync", EIO, "a.pac", false, 0, "ディスクの読み書きに失敗しました"},
        {"full disk, room move", "write", ENOSPC, "d.pac", true, 3, "ディスクの空き容量が足りません"},
        {"read-only, room move", "rename", EROFS, "c.pac", true, 2, "読み取り専用のドライブです"},
        {"no room folder", "mkdir", EROFS, "Room0", false, 0, "フォルダを作成できません"},
    };
    const std::vector<std::string> names = {"a.pac", "b.pac", "c.pac", "d.pac", "e.pac"};
    for (const Case& c : cases) {
        fs::remove_all(root / "shelf");
        fs::remove_all(root / "fridge");
        fs::create_directories(root / "shelf");
        fs::create_directories(root / "fridge");
        if (c.move) fs::create_directories(GetRoomDir(1));
        dialogs.messages.clear();
        std::map<std::string, std::string> original;
        for (const auto& n : names) {
            const fs::path source = c.move ? Room(1, n) : Shelf(n);
            MakeSnack(source, Opened(2001, 1, 5), n);
            original[n] = ReadBytes(source);
        }
        bool failing = false;
        const std::string op = c.operation, from = c.failingFrom;
        const int error = c.error;
        platform::SetFileErrorForTesting([&](const std::string& operation, const std::string& path) {
            if (operation != op) return 0;
            failing = failing || fs::path(path).filename() == from;
            return failing ? error : 0;
        });
        if (c.move) MoveOyatuBetweenRooms(GetRoomDir(1), GetRoomDir(0), names);
        else StoreOyatu(names);
        platform::SetFileErrorForTesting({});

        for (std::size_t i = 0; i < names.size(); ++i) {
            const fs::path source = c.move ? Room(1, names[i]) : Shelf(names[i]);
            const bool moved = static_cast<int>(i) < c.done;
            EXPECT_EQ(fs::exists(source), !moved) << c.what << ": " << names[i];
            const fs::path where = moved ? Room(0, names[i]) : source;
            EXPECT_TRUE(fs::exists(where) && ReadBytes(where) == original[names[i]]) << c.what << ": " << names[i];
        }
        ASSERT_EQ(dialogs.messages.size(), 1u) << c.what << ": " << testing::PrintToString(dialogs.messages.size());
        const std::string& said = dialogs.messages[0].text;
        EXPECT_NE(said.find(c.reason), std::string::npos) << c.what << ": " << said;
        EXPECT_NE(said.find("5個のうち" + std::to_string(c.done) + "個"), std::string::npos) << c.what << ": " << said;
        EXPECT_NE(said.find("残りの" + std::to_string(5 - c.done) + "個は元の場所に"), std::string::npos)
            << c.what << ": " << said;
        EXPECT_EQ(said.find(".part"), std::string::npos) << c.what << ": " << said;
        for (const fs::path& folder : {root / "shelf", fs::path(GetRoomDir(0)), fs::path(GetRoomDir(1))}) {
            std::error_code ec;
            for (const auto& entry : fs::directory_iterator(folder, ec))
                EXPECT_NE(entry.path().extension(), ".part") << c.what << ": left " << entry.path();
        }
    }
}

// The same on a real drive that fills up: a memory drive with room for two snacks and their stored days.
TEST_F(FridgeTest, AFullDriveStopsTheStoreWithOneMessage) {
    TestDrive drive;
    if (std::string why = drive.MountMemory(root / "small", 4 * 4096); !why.empty()) GTEST_SKIP() << why;
    AppSettings.CurrentRoomDir = (root / "small" / "Room0").string();
    AppSettings.DuplicateOyatuShelf = true;
    const std::vector<std::string> names = {"a.pac", "b.pac", "c.pac", "d.pac", "e.pac", "f.pac"};
    std::map<std::string, std::string> original;
    for (const auto& n : names) {
        MakeSnack(Shelf(n), Opened(2001, 1, 5), n);
        original[n] = ReadBytes(Shelf(n));
    }
    StoreOyatu(names);
    int stored = 0;
    for (const auto& n : names) {
        const fs::path inRoom = fs::path(AppSettings.CurrentRoomDir) / n;
        const bool atSource = fs::exists(Shelf(n)) && ReadBytes(Shelf(n)) == original[n];
        const bool atTarget = fs::exists(inRoom) && ReadBytes(inRoom) == original[n];
        EXPECT_NE(atSource, atTarget) << n;
        stored += atTarget ? 1 : 0;
    }
    EXPECT_LT(stored, 6);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    const std::string& said = dialogs.messages[0].text;
    EXPECT_NE(said.find("ディスクの空き容量が足りません"), std::string::npos) << said;
    EXPECT_NE(said.find("6個のうち" + std::to_string(stored) + "個のおやつをしまいました"), std::string::npos) << said;
    EXPECT_NE(said.find("残りの" + std::to_string(6 - stored) + "個は元の場所に"), std::string::npos) << said;
}

// Discarding a whole room counts its snacks (not their stored-date files), and each snack takes its
// stored-date file with it, also when a cancel stops the rest.
TEST_F(FridgeTest, DiscardAllCountsSnacksAndTakesEachStoredDateWithItsSnack) {
    fs::create_directories(GetRoomDir(0));
    const std::vector<std::string> names = {"a.pac", "b.pac", "c.pac"};
    for (const auto& n : names) {
        MakeSnack(Room(0, n), Opened(0, 0, 0), n);
        WriteStoredDate(Room(0, n).string());
    }
    dialogs.answers = {IDYES};
    dialogs.cancelProgressAtStep = 2;
    EXPECT_TRUE(DiscardAllIn(GetRoomDir(0), kDiscardAllRefHeadline));
    dialogs.cancelProgressAtStep = -1;
    ASSERT_EQ(dialogs.progressRequests.size(), 1u);
    EXPECT_EQ(dialogs.progressRequests[0].Total, 3);
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_NE(dialogs.messages[1].text.find("3個のうち2個のおやつを捨てました"), std::string::npos) << dialogs.messages[1].text;
    EXPECT_NE(dialogs.messages[1].text.find("残りの1個"), std::string::npos) << dialogs.messages[1].text;
    int snacksLeft = 0;
    for (const auto& n : names) {
        const bool left = fs::exists(Room(0, n));
        snacksLeft += left ? 1 : 0;
        EXPECT_EQ(fs::exists(StoredDatePath(Room(0, n).string())), left) << n;
    }
    EXPECT_EQ(snacksLeft, 1);
}
