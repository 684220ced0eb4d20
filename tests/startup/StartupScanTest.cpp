// The two snack lists read while the program starts, and their hand-over to the main window.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QListWidget>
#include <QPushButton>
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>

#include "common/Dialogs.h"
#include "data/SampleSnacks.h"
#include "hiyabo/archive/ArchiveCommon.h"
#include "hiyabo/store/Oyatuload.h"
#include "hiyabo/store/PostPetMonitor.h"
#include "hiyabo/store/StartupScan.h"
#include "hiyabo/ui/OyatuloadForm.h"
#include "platform/ProgramInfo.h"
#include "tests/support/QtApp.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// Checks an object that reads two snack folders from its construction on and gives out their lists
// through TakeOrScan. The tests fill folders on disk, build a StartupScan over them, take the
// lists and compare their contents with what was written. A folder has to be filled before the
// scan is built if its early read is to find the snacks. The later tests cover the optional
// warm-up callback and the wait on destruction, and finally pass the scan to the main window's
// Form_Load and read the list boxes.
void WriteSnacks(const fs::path& folder, std::initializer_list<const char*> names) {
    fs::create_directories(folder);
    for (const char* name : names)
        ASSERT_EQ(WriteSnackFile((folder / name).string(), std::string("title ") + name, OyatuHeader{}, 0), "");
}

// Sorted, because a directory is read in no fixed order. The names come from Entries, so Count
// needs its own check.
std::vector<std::string> Names(const OyatuList& list) {
    std::vector<std::string> names;
    for (const OyatuEntry& e : list.Entries) names.push_back(e.FileName);
    std::sort(names.begin(), names.end());
    return names;
}

class StartupScanTest : public ::testing::Test {
protected:
    // The window's settings name the test's room and shelf, and PostPet is not seen yet.
    void UseTheFolders() {
        AppSettings = HiyaboSettings{};
        AppSettings.OyatuDir = temp.path().string();
        AppSettings.CurrentRoomDir = room.string();
        AppSettings.PostPetOyatuDir = shelf.string();
        PostPetRunning = false;
    }
    TempDir temp{"startupscan"};
    fs::path room = temp / "Room0", shelf = temp / "shelf", other = temp / "Room1";
};

}  // namespace

TEST_F(StartupScanTest, HandsOverTheListOfEachFolderOnceThenScansAgain) {
    WriteSnacks(room, {"r1.pac", "r2.pac"});
    WriteSnacks(shelf, {"s1.pac"});
    StartupScan scan(room.string(), shelf.string());
    OyatuList roomList, shelfList;
    scan.TakeOrScan(room.string(), roomList);
    scan.TakeOrScan(shelf.string(), shelfList);
    EXPECT_EQ(Names(roomList), (std::vector<std::string>{"r1.pac", "r2.pac"}));
    EXPECT_EQ(roomList.Count, 2);
    // Entry 0 may be either snack, so the expected title is built from its own name: "title
    // r1.pac" for r1.pac.
    EXPECT_EQ(roomList.Entries[0].Title, "title " + roomList.Entries[0].FileName);
    EXPECT_EQ(Names(shelfList), (std::vector<std::string>{"s1.pac"}));

    // Taken already: a second request reads the folder as it is now.
    WriteSnacks(shelf, {"s2.pac"});
    // shelfList still holds s1.pac from the first request. A list that was appended to would give
    // s1.pac twice, so this also shows that it is filled anew.
    scan.TakeOrScan(shelf.string(), shelfList);
    EXPECT_EQ(Names(shelfList), (std::vector<std::string>{"s1.pac", "s2.pac"}));
}

TEST_F(StartupScanTest, AFolderChangedSinceTheStartIsScannedNow) {
    WriteSnacks(room, {"r1.pac"});
    WriteSnacks(shelf, {});
    StartupScan scan(room.string(), shelf.string());
    // This folder is neither of the two given to the scan, so its list can only come from a read
    // made by the request itself.
    WriteSnacks(other, {"o1.pac", "o2.pac"});
    OyatuList list;
    scan.TakeOrScan(other.string(), list);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"o1.pac", "o2.pac"}));
}

TEST_F(StartupScanTest, OneFolderForBothListsAndMissingFolders) {
    WriteSnacks(room, {"r1.pac"});
    {
        StartupScan scan(room.string(), room.string());
        OyatuList first, second;
        scan.TakeOrScan(room.string(), first);
        scan.TakeOrScan(room.string(), second);
        EXPECT_EQ(Names(first), (std::vector<std::string>{"r1.pac"}));
        EXPECT_EQ(Names(second), (std::vector<std::string>{"r1.pac"}));
    }
    StartupScan missing((temp / "none").string(), "");
    OyatuList list;
    // The old count and entry show that a missing folder empties the caller's list instead of
    // leaving it alone.
    list.Count = 1;
    list.Entries.push_back({"stale.pac", "stale"});
    missing.TakeOrScan((temp / "none").string(), list);
    EXPECT_EQ(list.Count, 0);
    EXPECT_TRUE(list.Entries.empty());
}

// The warm-up follows the room's scan on its worker: the room's list is handed over while it still runs, and
// the scan object waits for it before it goes.
TEST_F(StartupScanTest, NeverTakenTheWorkerIsJoinedOnDestruction) {
    WriteSnacks(room, {"r1.pac"});
    // There is nothing to compare: the test passes when the destructor returns. The shelf folder
    // does not exist here either.
    StartupScan scan(room.string(), shelf.string());  // the refused second instance leaves it untouched
}

TEST_F(StartupScanTest, MainWindowShowsTheScannedListsAtLoad) {
    TestApplication();
    WriteSnacks(room, {"r1.pac", "r2.pac", "r3.pac"});
    WriteSnacks(shelf, {"s1.pac"});
    UseTheFolders();
    StartupScan scan(room.string(), shelf.string());
    OyatuloadForm form;
    form.Form_Load(&scan);
    EXPECT_EQ(form.OyatuListBoxRef->count(), 3);
    EXPECT_EQ(form.RefList.Count, 3);
    ASSERT_EQ(form.OyatuListBoxShelf->count(), 1);
    EXPECT_EQ(form.ShelfList.Entries[0].FileName, "s1.pac");
    EXPECT_TRUE(form.OyatuListBoxShelf->item(0)->text().endsWith("title s1.pac"));
}

// The window list read on the shelf's worker is what the start-up check sees: PostPet on the desktop at the
// start is found without a read of the window's own, and the list is handed over only once.
TEST_F(StartupScanTest, TheFirstLookForPostPetIsReadBesideTheStart) {
    TestApplication();
    WriteSnacks(room, {"r1.pac"});
    WriteSnacks(shelf, {"s1.pac"});
    UseTheFolders();
    std::atomic<int> reads = 0;
    std::atomic<bool> readOnTheWindowsThread = false;
    const std::thread::id windowThread = std::this_thread::get_id();
    platform::SetWindowListProvider([&]() -> std::optional<platform::WindowList> {
        ++reads;
        if (std::this_thread::get_id() == windowThread) readOnTheWindowsThread = true;
        return platform::WindowList{{"postpet20.exe", "postpet20.exe", "PostPet"}};
    });
    ScriptedDialogs dialogs;
    SetCurrentDialogs(&dialogs);
    {
        StartupScan scan(room.string(), shelf.string());
        OyatuloadForm form;
        form.Form_Load(&scan);
        EXPECT_TRUE(PostPetRunning);
        EXPECT_EQ(reads, 1);
        EXPECT_FALSE(readOnTheWindowsThread);
        EXPECT_FALSE(form.CommandOutShelf->isEnabled());
        EXPECT_FALSE(scan.TakeWindowList());
        EXPECT_EQ(dialogs.messages.size(), 1u);  // the start-up message that PostPet runs
    }
    platform::SetWindowListProvider({});
    SetCurrentDialogs(nullptr);
    PostPetRunning = false;
}

// At the program's start the archiver libraries are first asked at the event loop's first turn, after the
// window is up; the menus of the packs then follow what was found (here: no library in the program folder).
TEST_F(StartupScanTest, TheArchiveMenusFollowTheLibrariesFromTheFirstTurn) {
    TestApplication();
    WriteSnacks(room, {"r1.pac"});
    platform::SetProgramInfoForTesting(temp.path().string(), "hiyabo");
    if (GetArchiverFlags() != 0) {
        platform::SetProgramInfoForTesting("", "");
        GTEST_SKIP() << "an earlier test of this process loaded the libraries";
    }
    UseTheFolders();
    platform::SetWindowListProvider([] { return std::optional<platform::WindowList>(platform::WindowList{}); });
    {
        StartupScan scan(room.string(), shelf.string());
        OyatuloadForm form;
        form.Form_Load(&scan);
        EXPECT_TRUE(form.mnuOyatuPack->isEnabled());  // not asked yet
        QCoreApplication::processEvents();
        EXPECT_FALSE(form.mnuOyatuPack->isEnabled());
        EXPECT_FALSE(form.mnuOyatuUnpack->isEnabled());
        EXPECT_FALSE(form.mnuAssociateZip->isEnabled());
    }
    platform::SetWindowListProvider({});
    platform::SetProgramInfoForTesting("", "");
}
