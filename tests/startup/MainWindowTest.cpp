// The main window's controls, menus and start marks.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <filesystem>

#include "common/Dialogs.h"
#include "data/SampleSnacks.h"
#include "hiyabo/store/Oyatuload.h"
#include "hiyabo/store/PostPetMonitor.h"
#include "hiyabo/ui/OyatuloadForm.h"
#include "tests/support/QtApp.h"
#include "tests/support/TempDir.h"

namespace {

// Builds the main window and drives it by clicking buttons, triggering menu actions and emitting
// list signals, then reads the outcome from its widgets, the global AppSettings and scripted
// dialogs. The first tests need little more than a form; those that move snacks use a fixture that
// lays out a shelf and a fridge in a temporary folder and points AppSettings at them. Form_Load
// has to come after that set-up, because the lists are filled from the folders named in the
// settings.
QApplication& App() { return TestApplication(); }

}  // namespace

TEST(MainWindow, ControlsAndCaptions) {
    // Qt widgets cannot be built before a QApplication exists, so this call comes ahead of the
    // form.
    App();
    OyatuloadForm form;
    EXPECT_EQ(form.windowTitle(), "ヒヤボ");
    EXPECT_EQ(form.Frame2->title(), "冷蔵庫のおやつ");
    EXPECT_EQ(form.Frame1->title(), "戸棚のおやつ");
    EXPECT_EQ(form.Label2->text(), "ファイル名          おやつタイトル");
    EXPECT_EQ(form.Label3->text(), form.Label2->text());
    EXPECT_TRUE(form.OyatuListBoxRef->font().fixedPitch());
    EXPECT_EQ(form.OyatuListBoxRef->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(form.OyatuListBoxShelf->selectionMode(), QAbstractItemView::ExtendedSelection);
    // The tests below pair a list row with the entry of the same index, a match that a widget
    // sorting its own rows would break.
    EXPECT_FALSE(form.OyatuListBoxRef->isSortingEnabled());
    EXPECT_EQ(form.CommandOutShelf->text(), "冷蔵庫にしまう");
    EXPECT_EQ(form.CommandOutRef->text(), "冷蔵庫から出す");
    EXPECT_EQ(form.CommandDiscardRef->text(), "捨てる");
    EXPECT_EQ(form.mnuRefRoom[3]->text(), "冷凍庫");
    EXPECT_TRUE(form.mnuRefRoom[0]->isChecked());
    EXPECT_EQ(form.minimumSize(), form.maximumSize());  // fixed border
    EXPECT_FALSE(form.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_EQ(form.TimerForCheckExecutionOfPostPet->interval(), 1000);
    // Building the form leaves the timer idle; it takes Form_Load to start it.
    EXPECT_FALSE(form.TimerForCheckExecutionOfPostPet->isActive());
}

TEST(MainWindow, LoadMarksTheCurrentRoomAndStartsTheMonitor) {
    App();
    AppSettings = HiyaboSettings{};
    AppSettings.CurrentRoomNumber = 2;
    OyatuloadForm form;
    form.Form_Load();
    // A fresh form has room 0 checked, so the load must clear that mark as well as set the one for
    // room 2.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(form.mnuRefRoom[i]->isChecked(), i == 2) << i;
    EXPECT_TRUE(form.TimerForCheckExecutionOfPostPet->isActive());
}

TEST(MainWindow, QuitClosesTheWindow) {
    App();
    OyatuloadForm form;
    // A window that was never shown is already invisible, so without this the test would pass even
    // if the quit action did nothing.
    form.show();
    form.mnuQuit->trigger();
    EXPECT_FALSE(form.isVisible());
}

namespace {

// A shelf with two snacks and an empty fridge, the settings pointing at them.
class MainWindowCommands : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        std::filesystem::create_directories(root / "shelf");
        // Only Room0 is made. Switching to room 1 later meets a folder this set-up did not create,
        // and its list must come up empty.
        std::filesystem::create_directories(root / "fridge" / "Room0");
        AppSettings = HiyaboSettings{};
        AppSettings.PostPetOyatuDir = (root / "shelf").string();
        AppSettings.OyatuDir = (root / "fridge").string();
        AppSettings.CurrentRoomDir = (root / "fridge" / "Room0").string();
        // An empty string from WriteSnackFile means success. A failed ASSERT in SetUp keeps the
        // test body from running on a half-filled shelf.
        for (const char* name : {"a.pac", "b.pac"})
            ASSERT_EQ(WriteSnackFile((root / "shelf" / name).string(), std::string("title ") + name, OyatuHeader{}, 0), "");
        SetCurrentDialogs(&dialogs);
        // This flag is global and outlives a test, so it is put back to false whatever ran before.
        PostPetRunning = false;
    }
    void TearDown() override {
        // The global dialogs pointer refers to a member of this fixture and must be cleared before
        // the fixture is destroyed.
        SetCurrentDialogs(nullptr);
    }
    TempDir temp{"form"};
    // Members are built in declaration order, so temp has to stay above root.
    std::filesystem::path root = temp.path();
    ScriptedDialogs dialogs;
};

}  // namespace

// Storing moves a snack (shelf 2 to 1, fridge 0 to 1), while taking out copies it (shelf 1 to 2,
// fridge still 1). All steps share one form, so each count rests on the steps before it.
TEST_F(MainWindowCommands, StoreTakeOutAndRoomSwitchRefreshTheLists) {
    OyatuloadForm form;
    form.Form_Load();
    ASSERT_EQ(form.OyatuListBoxShelf->count(), 2);
    EXPECT_EQ(form.OyatuListBoxRef->count(), 0);

    form.CommandOutShelf->click();  // nothing selected
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, "おやつを選んでください");

    form.OyatuListBoxShelf->item(1)->setSelected(true);
    // Copied before the click, because the refresh leaves the shelf with one entry and index 1 is
    // then out of range.
    const std::string moved = form.ShelfList.Entries[1].FileName;
    form.CommandOutShelf->click();
    EXPECT_EQ(form.OyatuListBoxShelf->count(), 1);
    ASSERT_EQ(form.OyatuListBoxRef->count(), 1);
    EXPECT_EQ(form.RefList.Entries[0].FileName, moved);
    EXPECT_EQ(dialogs.infoWindows.size(), 1u);

    form.mnuRefRoom[1]->trigger();
    EXPECT_EQ(AppSettings.CurrentRoomNumber, 1);
    EXPECT_EQ(form.OyatuListBoxRef->count(), 0);
    EXPECT_TRUE(form.mnuRefRoom[1]->isChecked());
    EXPECT_FALSE(form.mnuRefRoom[0]->isChecked());
    // Triggering a checkable QAction outside an exclusive group flips its mark, so choosing the
    // same room twice could clear it.
    form.mnuRefRoom[1]->trigger();  // the room shown already stays checked
    EXPECT_TRUE(form.mnuRefRoom[1]->isChecked());

    // The stored snack lies in room 0; in the empty room 1 list item(0) would be null.
    form.mnuRefRoom[0]->trigger();
    form.OyatuListBoxRef->item(0)->setSelected(true);
    form.CommandOutRef->click();
    EXPECT_EQ(form.OyatuListBoxShelf->count(), 2);
    EXPECT_EQ(form.OyatuListBoxRef->count(), 1);  // copied out: the fridge keeps it
}

TEST_F(MainWindowCommands, ShelfDoubleClickIsIgnoredWhilePostPetRuns) {
    OyatuloadForm form;
    form.Form_Load();
    form.OyatuListBoxShelf->item(0)->setSelected(true);
    PostPetRunning = true;
    // The same signal is emitted twice with only the flag changed, so the step from no info window
    // to one is due to the flag.
    emit form.OyatuListBoxShelf->itemDoubleClicked(form.OyatuListBoxShelf->item(0));
    EXPECT_TRUE(dialogs.infoWindows.empty());
    PostPetRunning = false;
    emit form.OyatuListBoxShelf->itemDoubleClicked(form.OyatuListBoxShelf->item(0));
    EXPECT_EQ(dialogs.infoWindows.size(), 1u);
}

// The room menu decides by its check mark: the room shown keeps a folder set by hand in the settings.
TEST_F(MainWindowCommands, ChoosingTheCheckedRoomChangesNothing) {
    std::filesystem::create_directories(root / "own room");
    ASSERT_EQ(WriteSnackFile((root / "own room" / "mine.pac").string(), "mine", OyatuHeader{}, 0), "");
    // The number says room 1 but the folder is not fridge/Room1. A handler that rebuilt the path
    // from the number would change CurrentRoomDir and empty the list.
    AppSettings.CurrentRoomNumber = 1;
    AppSettings.CurrentRoomDir = (root / "own room").string();
    OyatuloadForm form;
    form.Form_Load();
    ASSERT_EQ(form.OyatuListBoxRef->count(), 1);
    form.mnuRefRoom[1]->trigger();
    EXPECT_EQ(AppSettings.CurrentRoomDir, (root / "own room").string());
    EXPECT_EQ(form.OyatuListBoxRef->count(), 1);
    EXPECT_TRUE(form.mnuRefRoom[1]->isChecked());

    // An unchecked room takes the other path: number and folder are both replaced, the folder
    // being built from OyatuDir.
    form.mnuRefRoom[2]->trigger();
    EXPECT_EQ(AppSettings.CurrentRoomNumber, 2);
    EXPECT_EQ(AppSettings.CurrentRoomDir, (root / "fridge" / "Room2").string());
    EXPECT_EQ(form.OyatuListBoxRef->count(), 0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(form.mnuRefRoom[i]->isChecked(), i == 2) << i;
}
