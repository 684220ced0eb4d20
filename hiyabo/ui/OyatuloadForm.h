// The fridge's main window: the fridge list, the shelf list, their buttons and the menus.
#pragma once

#include <QMainWindow>
#include <array>
#include <functional>
#include <optional>

#include "hiyabo/store/OyatuList.h"
#include "platform/WindowList.h"

class QAction;
class QCloseEvent;
class StartupScan;
class QGroupBox;
class QLabel;
class QMenuBar;
class QListWidget;
class QPushButton;
class QTimer;

class OyatuloadForm : public QMainWindow {
    Q_OBJECT

public:
    explicit OyatuloadForm(QWidget* parent = nullptr);
    // Takes its reminder off the desktop: its actions would have no window to run in.
    ~OyatuloadForm() override;

    // The window's part of the start: lists, room mark, PostPet check, monitor, archive and association menus,
    // reminder. With `startupScan` (the program's own start) the lists and the window list come from it (read
    // while Qt started), and what would hold up the window waits: the archive menus for the event loop's first
    // turn, the association marks for their menu, the reminder for the monitor's first tick.
    void Form_Load(StartupScan* startupScan = nullptr);

    // Enables or disables a control or menu entry; controls whose command is not built yet stay disabled.
    static void SetCommandEnabled(QObject* control, bool enabled);

    // One command at a time. Every command a user can start (menu entries, buttons, double-clicks, header
    // clicks, drops) runs through RunCommand: while one runs, its questions, dialogs, progress and final
    // message included, every other is refused and the menus and lists are greyed; a close waits for its end.
    // Returns false, doing nothing, while another command runs.
    bool RunCommand(const std::function<void()>& body);
    // As RunCommand, but the command starts from the event loop; it counts as running from this call on.
    // A drop uses it, so that the drop is finished before the intake starts.
    bool RunCommandLater(std::function<void()> body);
    bool CommandRunning() const { return commandRunning_; }
    // Files dropped on the fridge list (as the list's drop delivers them): taken in by a command of their own.
    bool DropFiles(const std::vector<std::string>& paths);

    // Controls, named as in the rest of the program.
    QGroupBox* Frame2 = nullptr;
    QLabel* Label2 = nullptr;
    QListWidget* OyatuListBoxRef = nullptr;
    QPushButton* CommandInfoRef = nullptr;
    QPushButton* CommandOutRef = nullptr;
    QPushButton* CommandDiscardRef = nullptr;
    QGroupBox* Frame1 = nullptr;
    QLabel* Label3 = nullptr;
    QListWidget* OyatuListBoxShelf = nullptr;
    QPushButton* CommandInfoShelf = nullptr;
    QPushButton* CommandOutShelf = nullptr;
    QPushButton* CommandDiscardShelf = nullptr;
    QTimer* TimerForCheckExecutionOfPostPet = nullptr;

    QAction* mnuLaunchiPostPet = nullptr;
    QAction* mnuQuit = nullptr;
    QAction* mnuCreateOyatuMessage = nullptr;
    QAction* mnuOyatuPack = nullptr;
    QAction* mnuPackRef = nullptr;
    QAction* mnuPackShelf = nullptr;
    QAction* mnuOyatuUnpack = nullptr;
    QAction* mnuUnpackRef = nullptr;
    QAction* mnuUnpackShelf = nullptr;
    QAction* mnuDeleteAll = nullptr;
    QAction* mnuDeleteAllRef = nullptr;
    QAction* mnuDeleteAllShelf = nullptr;
    QAction* mnuOyatuMove = nullptr;
    std::array<QAction*, 4> mnuRefRoom{};
    QAction* mnuView = nullptr;
    QAction* mnuShowIcons = nullptr;
    QAction* mnuShowDaysLeft = nullptr;
    QAction* mnuSort = nullptr;
    std::array<QAction*, 4> mnuSortKey{};  // none, file name, title, days left (OyatuSortKey order)
    QAction* mnuSortDescending = nullptr;
    QAction* mnuSettingOption = nullptr;
    QAction* mnuAssociation = nullptr;
    QAction* mnuAssociatePac = nullptr;
    QAction* mnuAssociateLzh = nullptr;
    QAction* mnuAssociateZip = nullptr;
    QAction* mnuUninstall = nullptr;
    QAction* mnuShowHelp = nullptr;
    QAction* mnuVersionInfo = nullptr;

    // The snacks shown in the two list boxes; line i of a list box is entry i.
    OyatuList RefList;
    OyatuList ShelfList;

    // Rebuilds both lists from their folders.
    void RefreshLists();
    void FillFridgeList();
    void FillShelfList();

    // The reminder of the shelf's snacks that spoil soon (when switched on): at the start, after the options and
    // whenever the date has changed at a tick of the monitor.
    void RemindOfShelf();
    // The notification's 「冷蔵庫にしまう」: stores the snacks named `fileNames` as the store button does, as a
    // command of its own, and not while PostPet runs. Asked while another command runs, it waits for that one's
    // end (the notification is gone by then, so the user's answer is kept); false when it did not start now.
    bool StoreRemindedOyatu(const std::vector<std::string>& fileNames);
    // The notification's 「ヒヤボを開く」: the window shown, raised and activated.
    void ShowRaised();

    // The PostPet monitor's hold on the shelf controls.
    void DisableShelfOperations();
    void EnableShelfOperations();

private slots:
    void CommandInfoRef_Click();
    void CommandInfoShelf_Click();
    void OyatuListBoxRef_DblClick();
    void OyatuListBoxShelf_DblClick();
    void CommandOutRef_Click();
    void CommandOutShelf_Click();
    void CommandDiscardRef_Click();
    void CommandDiscardShelf_Click();
    void TimerForCheckExecutionOfPostPet_Timer();
    void mnuLaunchiPostPet_Click();
    void mnuQuit_Click();
    void mnuDeleteAllRef_Click();
    void mnuDeleteAllShelf_Click();
    void mnuOyatuMove_Click();
    void mnuRefRoom_Click(int index);
    void mnuShowIcons_Click();
    void mnuShowDaysLeft_Click();
    void mnuSortKey_Click(int index);
    void mnuSortDescending_Click();
    void mnuSettingOption_Click();
    void mnuShowHelp_Click();
    void mnuVersionInfo_Click();
    void mnuAssociatePac_Click();
    void mnuAssociateLzh_Click();
    void mnuAssociateZip_Click();
    void mnuUninstall_Click();
    void mnuPackRef_Click();
    void mnuPackShelf_Click();
    void mnuUnpackRef_Click();
    void mnuUnpackShelf_Click();
    void mnuCreateOyatuMessage_Click();

public:
    // The drop on the fridge list: the dropped files' paths, in the drop's order.
    void OyatuListBoxRef_OLEDragDrop(const std::vector<std::string>& paths);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // A handler as a command: the slot that a control's signal calls through RunCommand.
    template <class Handler>
    auto Command(Handler handler) {
        return [this, handler] { RunCommand([this, handler] { (this->*handler)(); }); };
    }
    void BeginCommand();
    void RunBegunCommand(const std::function<void()>& body);
    void EndCommand();

    bool commandRunning_ = false;
    int remindedOn_ = 0;  // the day of the last reminder check
    // Stores the snacks named `fileNames` from the shelf into the current room and reads the lists again.
    void StoreNamedOyatu(const std::vector<std::string>& fileNames);
    bool closeAfterCommand_ = false;
    std::optional<std::vector<std::string>> storeAfterCommand_;  // a reminder's store asked during a command

    // File names of the selected lines; with none selected the user is told and nothing comes back.
    static std::vector<std::string> SelectedFileNames(const OyatuList& list, const std::string& directory,
                                                      const QListWidget* listBox);
    void BuildControls();
    void BuildMenus();
    void BuildViewMenu(QMenuBar* bar);
    void SetViewMarks();
    void CheckPostPetAtStartup(std::optional<platform::WindowList> windowsReadAhead);
    void SetArchiveMenus();
    void SetAssociationMarks();
};
