// TavoForm: the editor's one window. Twelve icon slots, the data name and the commands; each handler
// hands its work to ImageSlot / TavoCommands.
#pragma once

#include <QLabel>
#include <QMainWindow>
#include <QPoint>
#include <array>

#include "ImageSlot.h"

class QAction;
class QLineEdit;
class QMimeData;
class QPushButton;

// A picture box of one slot: it starts a drag when the mouse moves with a button held, and takes
// slot drags and file drops.
class OyatuBmpBox : public QLabel {
    Q_OBJECT
public:
    OyatuBmpBox(int index, QWidget* parent);
    int Index() const { return index_; }
    static const char* SlotMimeType();

signals:
    void SlotDropped(int target, int source);            // a slot dragged here (itself on a click)
    void FilesDropped(int target, const QMimeData* mime);  // something dropped from outside

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    int index_;
    bool pressed_ = false;
    QPoint pressAt_;
};

class TavoForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TavoForm(QWidget* parent = nullptr);

    void Form_Load();
    void mnuNew_Click();
    void mnuOpenOpf_Click();
    void mnuSaveBmp_Click();
    void mnuQuit_Click();
    void mnuDone_Click();
    void CommandDone_Click();
    void mnuShowHelp_Click();
    void mnuAbout_Click();
    void OyatuBmp_DragDrop(int index, int source);
    void OyatuBmp_OLEDragDrop(int index, const QMimeData* mime);

    const ImageSlotTable& Slots() const { return slots_; }

    QLabel* Label1 = nullptr;
    QLineEdit* OpfDataNameText = nullptr;
    std::array<OyatuBmpBox*, kSlotCount> OyatuBmp{};
    QPushButton* CommandDone = nullptr;
    QAction* mnuNew = nullptr;
    QAction* mnuOpenOpf = nullptr;
    QAction* mnuSaveBmp = nullptr;
    QAction* mnuQuit = nullptr;
    QAction* mnuDone = nullptr;
    QAction* mnuShowHelp = nullptr;
    QAction* mnuAbout = nullptr;

private:
    void BuildMenus();
    void BuildControls();
    void RedrawSlot(const ImageSlot& slot, QLabel* box);
    void RedrawAll();
    // Long commands leave the controls and menus dead until they end.
    void SetCommandsEnabled(bool enabled);

    ImageSlotTable slots_{};
};
