// The reorganising window "冷蔵庫の整理": two rooms side by side and moves between them.
#pragma once

#include <QDialog>
#include <array>
#include <string>

#include "hiyabo/store/OyatuList.h"

class QComboBox;
class QListWidget;
class QPushButton;

class OyatuMoveForm : public QDialog {
    Q_OBJECT

public:
    explicit OyatuMoveForm(QWidget* parent = nullptr);

    // Both sides show the rooms chosen last time.
    void Form_Load();
    // Keeps the chosen rooms for the next opening.
    void Form_Unload();

    std::array<QComboBox*, 2> SelectRoomCombo{};
    std::array<QListWidget*, 2> OyatuInRoomListBox{};
    std::array<QPushButton*, 2> CommandCopy{};
    QPushButton* CommandOK = nullptr;

    void SelectRoomCombo_Click(int side);
    void CommandCopy_Click(int side);
    void OyatuInRoomListBox_DblClick(int side);
    void CommandOK_Click();

private:
    std::array<std::string, 2> roomDir_;
    std::array<OyatuList, 2> list_;
};
