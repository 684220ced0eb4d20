// The reorganising window; moving itself is MoveOyatuBetweenRooms.
#include "OyatuMoveForm.h"

#include <QComboBox>
#include <QFont>
#include <QGuiApplication>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>

#include "common/Dialogs.h"
#include "hiyabo/snacks/OyatuListBox.h"
#include "hiyabo/store/OyatuInfo.h"
#include "hiyabo/store/Oyatuload.h"
#include "hiyabo/store/Rooms.h"
#include "hiyabo/store/Startup.h"

// Builds and runs a modal dialog with two rooms side by side, where index 0 is the left side and 1
// the right in each array. Choosing a room stores its folder in roomDir_, scans it into list_ and
// shows it, so row numbers in a list box can be used as indexes into that side's entries. A copy
// button turns the selected rows into file names, hands them to MoveOyatuBetweenRooms and reads
// both sides again. The caller must run Form_Load before showing the dialog and Form_Unload after
// it, as neither is tied to a Qt event here.
OyatuMoveForm::OyatuMoveForm(QWidget* parent) : QDialog(parent) {
    setObjectName("OyatuMoveForm");
    setWindowTitle("冷蔵庫の整理");
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setModal(true);

    QFont arrowFont;
    arrowFont.setFamilies({"ＭＳ Ｐゴシック", "MS PGothic", "IPAPGothic", "sans-serif"});
    arrowFont.setPointSize(12);

    // With these sizes the lists start at x = 10 and x = 370, the arrow buttons stand at x = 320
    // in the gap between them, and the window comes to 680 by 352.
    const int listWidth = 300, listHeight = 260, margin = 10, middle = 60;
    for (int side = 0; side < 2; ++side) {
        const int x = margin + side * (listWidth + middle);
        auto* combo = new QComboBox(this);
        combo->setObjectName(QString("SelectRoomCombo%1").arg(side));
        combo->setEditable(false);
        for (const char* name : kRoomMoveNames) combo->addItem(QString::fromUtf8(name));
        combo->setGeometry(x, margin, listWidth, 26);
        SelectRoomCombo[side] = combo;

        auto* list = new OyatuListBox(true, this);
        list->setObjectName(QString("OyatuInRoomListBox%1").arg(side));
        list->setSelectionMode(QAbstractItemView::ExtendedSelection);
        list->setGeometry(x, margin + 34, listWidth, listHeight);
        OyatuInRoomListBox[side] = list;

        auto* copy = new QPushButton(side == 0 ? "→" : "←", this);
        copy->setObjectName(QString("CommandCopy%1").arg(side));
        copy->setFont(arrowFont);
        copy->setGeometry(margin + listWidth + 10, margin + 34 + listHeight / 2 - 40 + side * 50, middle - 20, 36);
        CommandCopy[side] = copy;

        // activated fires only when the user picks an entry, not on setCurrentIndex, so code that
        // sets a room must call SelectRoomCombo_Click itself.
        connect(combo, &QComboBox::activated, this, [this, side] { SelectRoomCombo_Click(side); });
        connect(copy, &QPushButton::clicked, this, [this, side] { CommandCopy_Click(side); });
        connect(list, &QListWidget::itemDoubleClicked, this, [this, side] { OyatuInRoomListBox_DblClick(side); });
    }
    CommandOK = new QPushButton("終了", this);
    CommandOK->setObjectName("CommandOK");
    const int width = 2 * margin + 2 * listWidth + middle;
    CommandOK->setGeometry(width - margin - 100, margin + 34 + listHeight + 10, 100, 28);
    connect(CommandOK, &QPushButton::clicked, this, &OyatuMoveForm::CommandOK_Click);
    setFixedSize(width, margin + 34 + listHeight + 10 + 28 + margin);
    // Centred on the screen, not on the main window (a placed dialog is not moved again when shown).
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(this->width() / 2, this->height() / 2));
}

void OyatuMoveForm::Form_Load() {
    const int rooms[2] = {AppSettings.RoomSelectedAtMove0, AppSettings.RoomSelectedAtMove1};
    for (int side = 0; side < 2; ++side) {
        // A stored room outside 0 to 3 falls back to the side's own number, so two bad values give
        // rooms 0 and 1 and not the same room twice.
        SelectRoomCombo[side]->setCurrentIndex(rooms[side] >= 0 && rooms[side] <= 3 ? rooms[side] : side);
        SelectRoomCombo_Click(side);
    }
}

void OyatuMoveForm::Form_Unload() {
    AppSettings.RoomSelectedAtMove0 = static_cast<std::int16_t>(SelectRoomCombo[0]->currentIndex());
    AppSettings.RoomSelectedAtMove1 = static_cast<std::int16_t>(SelectRoomCombo[1]->currentIndex());
}

void OyatuMoveForm::SelectRoomCombo_Click(int side) {
    roomDir_[side] = GetRoomDir(SelectRoomCombo[side]->currentIndex());
    ScanOyatuDir(list_[side], roomDir_[side]);
    ShowOyatuList(list_[side], OyatuInRoomListBox[side], kOyatuListTitle);
}

void OyatuMoveForm::CommandCopy_Click(int side) {
    if (SelectRoomCombo[0]->currentIndex() == SelectRoomCombo[1]->currentIndex()) {
        ShowMessage(kSameRoomMessage, kAppTitle, MsgIcon::Exclamation);
        return;
    }
    const int target = 1 - side;
    // The names are collected before the move because the reload below overwrites list_, after
    // which the old row numbers would point at other entries.
    std::vector<std::string> names;
    for (int index : GetSelectedItems(GetSelectedItems(OyatuInRoomListBox[side]), list_[side].Count))
        names.push_back(list_[side].Entries[static_cast<std::size_t>(index)].FileName);
    if (names.empty()) {
        ShowMessage(kNoMoveSelectionMessage, kAppTitle, MsgIcon::Exclamation);
        return;
    }
    MoveOyatuBetweenRooms(roomDir_[side], roomDir_[target], names);
    SelectRoomCombo_Click(0);
    SelectRoomCombo_Click(1);
}

void OyatuMoveForm::OyatuInRoomListBox_DblClick(int side) {
    const int row = OyatuInRoomListBox[side]->currentRow();
    // currentRow is -1 when no row is current, and a row at or past Count has no entry behind it.
    if (row < 0 || row >= list_[side].Count) return;
    ShowOyatuInfo(JoinOyatuPath(roomDir_[side], list_[side].Entries[static_cast<std::size_t>(row)].FileName), "",
                  true, this, true);
}

// Hiding a dialog ends its exec() loop, so the caller goes on to Form_Unload and the combos can
// still be read.
void OyatuMoveForm::CommandOK_Click() { hide(); }
