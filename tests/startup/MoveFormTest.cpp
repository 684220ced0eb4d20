// The reorganising window: rooms chosen last time, its two messages, moves and their refresh.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <filesystem>

#include "common/Dialogs.h"
#include "data/SampleSnacks.h"
#include "hiyabo/store/Oyatuload.h"
#include "hiyabo/store/Rooms.h"
#include "hiyabo/store/StoredDate.h"
#include "hiyabo/ui/OyatuMoveForm.h"
#include "tests/support/QtApp.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// Drives the window that moves snacks between two rooms, on a temporary fridge where room 2 holds
// two snacks and both sides are preset to it. Form_Load takes the saved rooms from AppSettings and
// Form_Unload writes the current choices back, so the first test wraps its moves between the two.
// The second test checks placement, fonts and captions without loading. Messages go to scripted
// dialogs, which are detached before the fixture that owns them goes away.
class MoveFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestApplication();
        AppSettings = HiyaboSettings{};
        // GetRoomDir is given only a room number, so the fridge folder must be in AppSettings
        // before the calls below.
        AppSettings.OyatuDir = temp.path().string();
        AppSettings.RoomSelectedAtMove0 = 2;
        AppSettings.RoomSelectedAtMove1 = 2;
        fs::create_directories(GetRoomDir(2));
        for (const char* n : {"a.pac", "b.pac"})
            ASSERT_EQ(WriteSnackFile(GetRoomDir(2) + "/" + n, std::string("snack ") + n, OyatuHeader{}, 1), "");
        // Only a.pac gets a stored date, so the move can be checked both for a snack with an .osd
        // file and for one without.
        WriteStoredDate(GetRoomDir(2) + "/a.pac");
        SetCurrentDialogs(&dialogs);
    }
    void TearDown() override { SetCurrentDialogs(nullptr); }
    TempDir temp{"move"};
    ScriptedDialogs dialogs;
};

}  // namespace

TEST_F(MoveFormTest, MovesBetweenTheChosenRooms) {
    OyatuMoveForm form;
    form.Form_Load();
    EXPECT_EQ(form.windowTitle(), "冷蔵庫の整理");
    EXPECT_EQ(form.SelectRoomCombo[1]->itemText(3), "冷凍室");
    EXPECT_EQ(form.CommandCopy[0]->text(), "→");
    EXPECT_EQ(form.CommandCopy[1]->text(), "←");
    EXPECT_EQ(form.OyatuInRoomListBox[0]->count(), 2);

    // Both sides show room 2 and no row is selected, yet the same-room message comes: the rooms
    // are compared before the selection.
    form.CommandCopy[0]->click();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, "同じ部屋の間でおやつの移動はできません");

    form.SelectRoomCombo[1]->setCurrentIndex(0);
    // The argument is the side whose combo changed, not the room: side 1 now shows room 0.
    form.SelectRoomCombo_Click(1);
    form.CommandCopy[0]->click();
    EXPECT_EQ(dialogs.messages.back().text, "移動するおやつを選んでください");

    for (int row = 0; row < 2; ++row) form.OyatuInRoomListBox[0]->item(row)->setSelected(true);
    form.CommandCopy[0]->click();
    EXPECT_EQ(form.OyatuInRoomListBox[0]->count(), 0);
    EXPECT_EQ(form.OyatuInRoomListBox[1]->count(), 2);
    EXPECT_TRUE(fs::exists(GetRoomDir(0) + "/a.osd"));  // the target room was created and got the date too
    // Still the two refusals from above; a successful move adds no message.
    EXPECT_EQ(dialogs.messages.size(), 2u);

    if (QByteArray out = qgetenv("HIYABO_SCREENSHOT_DIR"); !out.isEmpty())
        form.grab().save(QString::fromUtf8(out) + "/oyatu_move.png");

    form.Form_Unload();
    // Side 0 kept room 2 and side 1 went from 2 to 0, so swapped sides would show here.
    EXPECT_EQ(AppSettings.RoomSelectedAtMove0, 2);
    EXPECT_EQ(AppSettings.RoomSelectedAtMove1, 0);
}

TEST_F(MoveFormTest, OpensCentredOnTheScreenWhereverTheMainWindowIs) {
    QWidget owner;
    // The owner sits in the top left corner, so a form centred on its owner instead of the screen
    // would land well off the expected point.
    owner.setGeometry(0, 0, 200, 150);
    owner.show();
    OyatuMoveForm form(&owner);
    form.show();
    const QPoint offset = form.geometry().center() - QApplication::primaryScreen()->availableGeometry().center();
    // Centres are whole pixels, so a small rounding difference is allowed, such as 1 across and 1
    // down.
    EXPECT_LE(offset.manhattanLength(), 2) << offset.x() << "," << offset.y();
    EXPECT_EQ(form.minimumSize(), form.maximumSize());
    EXPECT_FALSE(form.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(form.CommandCopy[0]->font().pointSize(), 12);
    EXPECT_EQ(form.CommandCopy[1]->font(), form.CommandCopy[0]->font());
    EXPECT_EQ(form.CommandOK->text(), "終了");
    EXPECT_FALSE(form.SelectRoomCombo[0]->isEditable());
    EXPECT_EQ(form.CommandCopy[0]->font().families().value(0), "ＭＳ Ｐゴシック");
    const QStringList rooms = {"冷蔵室", "野菜室", "チルドルーム", "冷凍室"};
    for (int side = 0; side < 2; ++side) {
        ASSERT_EQ(form.SelectRoomCombo[side]->count(), 4);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(form.SelectRoomCombo[side]->itemText(i), rooms[i]);
    }
    form.hide();
}
