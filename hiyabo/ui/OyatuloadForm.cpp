// The fridge's main window. Handlers stay short: each calls an operation of the store, snacks or archive code.
#include "OyatuloadForm.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include "common/DateSerial.h"
#include "common/Dialogs.h"
#include "common/FileRelatedLibrary.h"
#include "common/Help.h"
#include "common/ProgramFont.h"
#include "common/VersionInfo.h"
#include "hiyabo/archive/ArchiveCommon.h"
#include "hiyabo/archive/SnackIntake.h"
#include "hiyabo/archive/VacuumPack.h"
#include "hiyabo/desktop/FileAssociation.h"
#include "hiyabo/uninstall/Uninstall.h"
#include "hiyabo/snacks/OyatuListBox.h"
#include "hiyabo/maker/OyatuMakeForm.h"
#include "hiyabo/store/Discard.h"
#include "hiyabo/store/OyatuInfo.h"
#include "hiyabo/store/OyatuListChoices.h"
#include "hiyabo/store/PostPetMonitor.h"
#include "hiyabo/store/Reminders.h"
#include "hiyabo/store/Rooms.h"
#include "hiyabo/store/Transfer.h"
#include "hiyabo/ui/OptionsDialog.h"
#include "hiyabo/ui/FileDrop.h"
#include "hiyabo/ui/OyatuMoveForm.h"
#include "hiyabo/store/Oyatuload.h"
#include "hiyabo/store/Startup.h"
#include "hiyabo/store/StartupScan.h"
#include "platform/DesktopNotification.h"
#include "platform/ProgramInfo.h"

namespace {

// Marks a control whose command is not built yet: it stays disabled whatever the monitor does.
const char* kPending = "pendingCommand";

// The index is the room number used throughout: by mnuRefRoom, by AppSettings.CurrentRoomNumber
// and by SelectCurrentRoom. A change of order here changes which room a caption opens.
const QString kRoomCaptions[4] = {"冷蔵室", "野菜室", "チルドルーム", "冷凍庫"};

// The lists' fixed-pitch font, so that the column header lines up with the file-name column. The family
// installed with the package comes first: a missing family first would cost a fallback search.
QFont ListFont() {
    QFont font;
    font.setFamilies({kJapaneseFontFamily, "ＭＳ ゴシック", "MS Gothic", "Noto Sans Mono CJK JP", "monospace"});
    // The style hint and the fixed pitch guide Qt's substitute when none of the named families is
    // installed.
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setPointSize(9);
    return font;
}

// The menu owns the action. The object name is more than a label: the shelf's controls are looked
// up by it when PostPet starts or ends.
QAction* AddAction(QMenu* menu, const char* name, const QString& caption) {
    QAction* action = menu->addAction(caption);
    action->setObjectName(name);
    return action;
}

// The property is set before the disabling, and it outlasts it: any later
// SetCommandEnabled(control, true) still ends in a disabled control.
void MarkPending(QObject* control) {
    control->setProperty(kPending, true);
    OyatuloadForm::SetCommandEnabled(control, false);
}

}  // namespace

// Builds the window only. The lists stay empty and the timer stands still until Form_Load, which
// has to be called afterwards.
OyatuloadForm::OyatuloadForm(QWidget* parent) : QMainWindow(parent) {
    setObjectName("OyatuloadForm");
    setWindowTitle(QString::fromStdString(kAppTitle));
    // Fixed single border: no minimise or maximise box, no resizing.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    BuildMenus();
    BuildControls();

    TimerForCheckExecutionOfPostPet = new QTimer(this);
    TimerForCheckExecutionOfPostPet->setObjectName("TimerForCheckExecutionOfPostPet");
    TimerForCheckExecutionOfPostPet->setInterval(1000);
    connect(TimerForCheckExecutionOfPostPet, &QTimer::timeout, this,
            &OyatuloadForm::TimerForCheckExecutionOfPostPet_Timer);

    // The size follows from the central widget, which has a fixed size, plus the menu bar. It is
    // settled before the move below, which needs the width and height to centre the window.
    adjustSize();
    setFixedSize(sizeHint());
    if (QScreen* screen = QApplication::primaryScreen()) {
        QRect area = screen->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
}

// Both sides are made by one lambda, so that fridge and shelf keep the same layout. The fridge is
// Frame2 on the left and the shelf Frame1 on the right.
void OyatuloadForm::BuildControls() {
    auto* central = new QWidget(this);
    const QFont listFont = ListFont();
    const QString header = "ファイル名          おやつタイトル";
    const int frameWidth = 430, frameHeight = 312, listHeight = 234, margin = 8;

    // The frame, label and list come in as references to the members and the buttons as pointers
    // to them, so the lambda fills the members themselves.
    auto buildSide = [&](QGroupBox*& frame, const char* frameName, const QString& caption, QLabel*& label,
                         const char* labelName, QListWidget*& list, const char* listName,
                         std::array<QPushButton**, 3> buttons, std::array<const char*, 3> names,
                         std::array<QString, 3> captions, int x, bool inFridge) {
        frame = new QGroupBox(caption, central);
        frame->setObjectName(frameName);
        frame->setGeometry(x, margin, frameWidth, frameHeight);
        label = new QLabel(header, frame);
        label->setObjectName(labelName);
        label->setFont(listFont);
        label->setGeometry(14, 22, frameWidth - 24, 16);
        // The list's own header, which sorts by a click, takes the place of the column label.
        label->hide();
        list = new OyatuListBox(inFridge, frame);
        list->setObjectName(listName);
        list->setFont(listFont);
        list->setSelectionMode(QAbstractItemView::ExtendedSelection);
        list->setSortingEnabled(false);
        list->setGeometry(10, 22, frameWidth - 20, listHeight);
        // Three buttons with two gaps of 8 share the width of the list: (430 - 20 - 16) / 3 gives
        // 131, so they start at 10, 149 and 288. The last ends at 419, the rounding leaving one
        // pixel before the list's edge at 420.
        const int buttonWidth = (frameWidth - 20 - 2 * 8) / 3;
        for (int i = 0; i < 3; ++i) {
            auto* button = new QPushButton(captions[i], frame);
            button->setObjectName(names[i]);
            button->setGeometry(10 + i * (buttonWidth + 8), 22 + listHeight + 12, buttonWidth, 28);
            *buttons[i] = button;
        }
    };
    buildSide(Frame2, "Frame2", "冷蔵庫のおやつ", Label2, "Label2", OyatuListBoxRef, "OyatuListBoxRef",
              {&CommandInfoRef, &CommandOutRef, &CommandDiscardRef},
              {"CommandInfoRef", "CommandOutRef", "CommandDiscardRef"}, {"おやつ情報", "冷蔵庫から出す", "捨てる"},
              margin, true);
    buildSide(Frame1, "Frame1", "戸棚のおやつ", Label3, "Label3", OyatuListBoxShelf, "OyatuListBoxShelf",
              {&CommandInfoShelf, &CommandOutShelf, &CommandDiscardShelf},
              {"CommandInfoShelf", "CommandOutShelf", "CommandDiscardShelf"},
              {"おやつ情報", "冷蔵庫にしまう", "捨てる"}, 2 * margin + frameWidth, false);
    // Two frames and three margins make 3 * 8 + 2 * 430 = 884 across, and the height is 2 * 8 +
    // 312 = 328.
    central->setFixedSize(3 * margin + 2 * frameWidth, 2 * margin + frameHeight);
    setCentralWidget(central);

    connect(CommandInfoRef, &QPushButton::clicked, this, Command(&OyatuloadForm::CommandInfoRef_Click));
    connect(CommandInfoShelf, &QPushButton::clicked, this, Command(&OyatuloadForm::CommandInfoShelf_Click));
    connect(CommandOutRef, &QPushButton::clicked, this, Command(&OyatuloadForm::CommandOutRef_Click));
    connect(CommandOutShelf, &QPushButton::clicked, this, Command(&OyatuloadForm::CommandOutShelf_Click));
    connect(CommandDiscardRef, &QPushButton::clicked, this, Command(&OyatuloadForm::CommandDiscardRef_Click));
    connect(CommandDiscardShelf, &QPushButton::clicked, this, Command(&OyatuloadForm::CommandDiscardShelf_Click));
    connect(OyatuListBoxRef, &QListWidget::itemDoubleClicked, this, Command(&OyatuloadForm::OyatuListBoxRef_DblClick));
    connect(OyatuListBoxShelf, &QListWidget::itemDoubleClicked, this, Command(&OyatuloadForm::OyatuListBoxShelf_DblClick));
    // While a command runs the list refuses the drag already, so the user sees it before letting
    // go. DropFiles checks again by itself, because a command may have begun since the last drag
    // event.
    AcceptFileDrops(OyatuListBoxRef, [this](const std::vector<std::string>& paths) { return DropFiles(paths); },
                    [this] { return !commandRunning_; });
    // A header click re-sorts the entries a command may be working on: it is a command too.
    for (QListWidget* box : {OyatuListBoxRef, OyatuListBoxShelf})
        static_cast<OyatuListBox*>(box)->SetCommandRunner([this](const std::function<void()>& sort) { RunCommand(sort); });

}

// Creates the entries and connects them. Submenus that must be greyed as a whole are kept as their
// menuAction, since disabling that one action closes the way to the entries inside.
void OyatuloadForm::BuildMenus() {
    QMenuBar* bar = menuBar();

    QMenu* mnuFile = bar->addMenu("ファイル");
    mnuFile->setObjectName("mnuFile");
    mnuLaunchiPostPet = AddAction(mnuFile, "mnuLaunchiPostPet", "ポストペットの起動");
    mnuQuit = AddAction(mnuFile, "mnuQuit", "終了");

    QMenu* mnuTools = bar->addMenu("おやつの加工");
    mnuTools->setObjectName("mnuTools");
    mnuCreateOyatuMessage = AddAction(mnuTools, "mnuCreateOyatuMessage", "長文おやつつく～る");
    mnuTools->addSeparator()->setObjectName("mnuBar1");
    QMenu* pack = mnuTools->addMenu("おやつの真空パックを作る");
    mnuOyatuPack = pack->menuAction();
    mnuOyatuPack->setObjectName("mnuOyatuPack");
    mnuPackRef = AddAction(pack, "mnuPackRef", "冷蔵庫を真空パック");
    mnuPackShelf = AddAction(pack, "mnuPackShelf", "戸棚を真空パック");
    QMenu* unpack = mnuTools->addMenu("おやつの真空パックを解凍する");
    mnuOyatuUnpack = unpack->menuAction();
    mnuOyatuUnpack->setObjectName("mnuOyatuUnpack");
    mnuUnpackRef = AddAction(unpack, "mnuUnpackRef", "冷蔵庫に解凍");
    mnuUnpackShelf = AddAction(unpack, "mnuUnpackShelf", "戸棚に解凍");
    QMenu* deleteAll = mnuTools->addMenu("おやつの一括廃棄");
    mnuDeleteAll = deleteAll->menuAction();
    mnuDeleteAll->setObjectName("mnuDeleteAll");
    mnuDeleteAllRef = AddAction(deleteAll, "mnuDeleteAllRef", "冷蔵庫");
    mnuDeleteAllShelf = AddAction(deleteAll, "mnuDeleteAllShelf", "戸棚");

    QMenu* mnuDoor = bar->addMenu("冷蔵庫のドア");
    mnuDoor->setObjectName("mnuDoor");
    mnuOyatuMove = AddAction(mnuDoor, "mnuOyatuMove", "冷蔵庫の整理");
    mnuDoor->addSeparator()->setObjectName("mnuBar2");
    for (int i = 0; i < 4; ++i) {
        // The four entries share one object name and are told apart by their index property, so a
        // search by name cannot pick a given room.
        mnuRefRoom[i] = AddAction(mnuDoor, "mnuRefRoom", kRoomCaptions[i]);
        mnuRefRoom[i]->setProperty("index", i);
        mnuRefRoom[i]->setCheckable(true);
        // Qt toggles a checkable entry before the handler runs; the handler decides by the mark as shown.
        connect(mnuRefRoom[i], &QAction::triggered, this, [this, i](bool checked) {
            // A click on an unmarked room arrives with checked true, and the mark is put back to
            // false, so mnuRefRoom_Click sees a room not yet shown and switches. A click on the
            // present room arrives with false, is put back to true, and the handler returns.
            // setChecked does not emit triggered, so this does not call itself.
            mnuRefRoom[i]->setChecked(!checked);
            RunCommand([this, i] { mnuRefRoom_Click(i); });
        });
    }
    // A first mark only; Form_Load sets the one that belongs to the settings.
    mnuRefRoom[0]->setChecked(true);

    BuildViewMenu(bar);

    QMenu* mnuSetting = bar->addMenu("設定");
    mnuSetting->setObjectName("mnuSetting");
    mnuSettingOption = AddAction(mnuSetting, "mnuSettingOption", "オプション");
    QMenu* association = mnuSetting->addMenu("関連付けの設定");
    mnuAssociation = association->menuAction();
    mnuAssociation->setObjectName("mnuAssociation");
    mnuAssociatePac = AddAction(association, "mnuAssociatePac", "おやつファイル (*.pac)");
    mnuAssociateLzh = AddAction(association, "mnuAssociateLzh", "LZHファイル (*.lzh)");
    mnuAssociateZip = AddAction(association, "mnuAssociateZip", "ZIPファイル (*.zip)");
    for (QAction* a : {mnuAssociatePac, mnuAssociateLzh, mnuAssociateZip}) a->setCheckable(true);
    // The marks show what the desktop does now: a change made outside (in the desktop's settings) shows too.
    connect(association, &QMenu::aboutToShow, this, &OyatuloadForm::SetAssociationMarks);
    mnuUninstall = AddAction(mnuSetting, "mnuUninstall", "アンインストール");

    QMenu* mnuHelp = bar->addMenu("ヘルプ");
    mnuHelp->setObjectName("mnuHelp");
    mnuShowHelp = AddAction(mnuHelp, "mnuShowHelp", "ヘルプの表示");
    mnuVersionInfo = AddAction(mnuHelp, "mnuVersionInfo", "バージョン情報");

    connect(mnuLaunchiPostPet, &QAction::triggered, this, Command(&OyatuloadForm::mnuLaunchiPostPet_Click));
    // Not a command: the close itself waits for a running command's end.
    connect(mnuQuit, &QAction::triggered, this, &OyatuloadForm::mnuQuit_Click);
    connect(mnuDeleteAllRef, &QAction::triggered, this, Command(&OyatuloadForm::mnuDeleteAllRef_Click));
    connect(mnuDeleteAllShelf, &QAction::triggered, this, Command(&OyatuloadForm::mnuDeleteAllShelf_Click));
    connect(mnuOyatuMove, &QAction::triggered, this, Command(&OyatuloadForm::mnuOyatuMove_Click));
    connect(mnuSettingOption, &QAction::triggered, this, Command(&OyatuloadForm::mnuSettingOption_Click));
    connect(mnuShowHelp, &QAction::triggered, this, Command(&OyatuloadForm::mnuShowHelp_Click));
    connect(mnuVersionInfo, &QAction::triggered, this, Command(&OyatuloadForm::mnuVersionInfo_Click));
    connect(mnuAssociatePac, &QAction::triggered, this, Command(&OyatuloadForm::mnuAssociatePac_Click));
    connect(mnuAssociateLzh, &QAction::triggered, this, Command(&OyatuloadForm::mnuAssociateLzh_Click));
    connect(mnuAssociateZip, &QAction::triggered, this, Command(&OyatuloadForm::mnuAssociateZip_Click));

    connect(mnuUninstall, &QAction::triggered, this, Command(&OyatuloadForm::mnuUninstall_Click));
    connect(mnuPackRef, &QAction::triggered, this, Command(&OyatuloadForm::mnuPackRef_Click));
    connect(mnuPackShelf, &QAction::triggered, this, Command(&OyatuloadForm::mnuPackShelf_Click));
    connect(mnuUnpackRef, &QAction::triggered, this, Command(&OyatuloadForm::mnuUnpackRef_Click));
    connect(mnuUnpackShelf, &QAction::triggered, this, Command(&OyatuloadForm::mnuUnpackShelf_Click));

    connect(mnuCreateOyatuMessage, &QAction::triggered, this, Command(&OyatuloadForm::mnuCreateOyatuMessage_Click));
    // Marked as pending rather than merely disabled, so that a later SetCommandEnabled cannot
    // bring them back.
    if (!FileAssociationsAvailable())
        for (QAction* a : {mnuAssociatePac, mnuAssociateLzh, mnuAssociateZip}) MarkPending(a);
}

// 表示: what the lists show and how they are sorted; the marks follow header clicks when the menu opens.
void OyatuloadForm::BuildViewMenu(QMenuBar* bar) {
    QMenu* view = bar->addMenu("表示");
    mnuView = view->menuAction();
    mnuView->setObjectName("mnuView");
    mnuShowIcons = AddAction(view, "mnuShowIcons", "アイコン");
    mnuShowDaysLeft = AddAction(view, "mnuShowDaysLeft", "残り日数");
    for (QAction* a : {mnuShowIcons, mnuShowDaysLeft}) a->setCheckable(true);
    QMenu* sort = view->addMenu("並べ替え");
    mnuSort = sort->menuAction();
    mnuSort->setObjectName("mnuSort");
    // The order must be that of OyatuSortKey: the position i is cast to a key in mnuSortKey_Click
    // and compared with the key in SetViewMarks. A new key needs its place in both arrays and in
    // mnuSortKey.
    const char* names[4] = {"mnuSortNone", "mnuSortFileName", "mnuSortTitle", "mnuSortDaysLeft"};
    const char* captions[4] = {"並べ替えなし", "ファイル名順", "タイトル順", "残り日数順"};
    for (int i = 0; i < 4; ++i) {
        mnuSortKey[static_cast<std::size_t>(i)] = AddAction(sort, names[i], captions[i]);
        mnuSortKey[static_cast<std::size_t>(i)]->setCheckable(true);
        // The checked argument is not used. Qt would unmark the present key when it is clicked
        // again; SetViewMarks at the end of the handler puts the mark back.
        connect(mnuSortKey[static_cast<std::size_t>(i)], &QAction::triggered, this,
                [this, i] { RunCommand([this, i] { mnuSortKey_Click(i); }); });
    }
    sort->addSeparator();
    mnuSortDescending = AddAction(sort, "mnuSortDescending", "逆順");
    mnuSortDescending->setCheckable(true);
    connect(mnuShowIcons, &QAction::triggered, this, Command(&OyatuloadForm::mnuShowIcons_Click));
    connect(mnuShowDaysLeft, &QAction::triggered, this, Command(&OyatuloadForm::mnuShowDaysLeft_Click));
    connect(mnuSortDescending, &QAction::triggered, this, Command(&OyatuloadForm::mnuSortDescending_Click));
    // Both the menu and its submenu refresh the marks on opening, as a header click can change the
    // sort without passing through here.
    connect(view, &QMenu::aboutToShow, this, &OyatuloadForm::SetViewMarks);
    connect(sort, &QMenu::aboutToShow, this, &OyatuloadForm::SetViewMarks);
    SetViewMarks();
}

// Copies ListChoices to the marks, never the other way. setChecked does not emit triggered, so no
// handler runs from here. Comparing each position with the one key leaves at most one sort entry
// marked.
void OyatuloadForm::SetViewMarks() {
    mnuShowIcons->setChecked(ListChoices.ShowIcons);
    mnuShowDaysLeft->setChecked(ListChoices.ShowDaysLeft);
    for (std::size_t i = 0; i < mnuSortKey.size(); ++i)
        mnuSortKey[i]->setChecked(static_cast<std::size_t>(ListChoices.Sort.Key) == i);
    mnuSortDescending->setChecked(ListChoices.Sort.Descending);
}

void OyatuloadForm::mnuShowIcons_Click() {
    // The stored choice is flipped, not read from the entry: Qt has toggled the mark by now, and
    // SetViewMarks overwrites it with what ListChoices says.
    ListChoices.ShowIcons = !ListChoices.ShowIcons;
    ApplyListChoicesToAll();
    SetViewMarks();
}

void OyatuloadForm::mnuShowDaysLeft_Click() {
    ListChoices.ShowDaysLeft = !ListChoices.ShowDaysLeft;
    ApplyListChoicesToAll();
    SetViewMarks();
}

void OyatuloadForm::mnuSortKey_Click(int index) {
    // Changes the key alone; the descending choice stays in force for the new key.
    ListChoices.Sort.Key = static_cast<OyatuSortKey>(index);
    ApplyListChoicesToAll();
    SetViewMarks();
}

void OyatuloadForm::mnuSortDescending_Click() {
    ListChoices.Sort.Descending = !ListChoices.Sort.Descending;
    ApplyListChoicesToAll();
    SetViewMarks();
}

// Runs the body before it returns. False means that another command was running and the body was
// not called. Commands may open dialogs, whose event loops still deliver timer ticks and other
// events, and this test keeps a second command from starting inside the first.
bool OyatuloadForm::RunCommand(const std::function<void()>& body) {
    if (commandRunning_) return false;
    BeginCommand();
    RunBegunCommand(body);
    return true;
}

// Takes the command's place at once but runs the body from the event loop, so nothing else can
// begin in between. True means accepted, not done. The body outlives the caller, so it must hold
// copies and not references to the caller's locals.
bool OyatuloadForm::RunCommandLater(std::function<void()> body) {
    if (commandRunning_) return false;
    BeginCommand();
    // With this window as context, Qt drops the waiting call if the window is destroyed first.
    QMetaObject::invokeMethod(this, [this, body = std::move(body)] { RunBegunCommand(body); }, Qt::QueuedConnection);
    return true;
}

// Expects BeginCommand to have been called already, either just before or when the call was
// queued.
void OyatuloadForm::RunBegunCommand(const std::function<void()>& body) {
    // The command ends however its body leaves, so that the window never stays greyed.
    struct End {
        OyatuloadForm* form;
        // Runs on a normal return and also when an exception passes through the body.
        ~End() { form->EndCommand(); }
    } end{this};
    body();
}

void OyatuloadForm::BeginCommand() {
    // The flag is the real lock. Drops, timer ticks and answers to a reminder do not come through
    // the greyed controls and have to ask for it.
    commandRunning_ = true;
    // Greyed as a whole; the controls keep their own states (the monitor's hold on the shelf, say).
    menuBar()->setEnabled(false);
    centralWidget()->setEnabled(false);
}

// Frees the window and then starts what had to wait. A pending close goes before a pending store.
void OyatuloadForm::EndCommand() {
    // Must be cleared first: RunCommandLater below refuses while it is set, and so does
    // closeEvent.
    commandRunning_ = false;
    menuBar()->setEnabled(true);
    centralWidget()->setEnabled(true);
    if (closeAfterCommand_) {
        // The window goes: a store that waited goes with it, and the snacks stay on the shelf.
        closeAfterCommand_ = false;
        storeAfterCommand_.reset();
        // Queued because this still runs inside the ending command, whose calls should unwind
        // before the window closes.
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    } else if (storeAfterCommand_) {
        // This sets commandRunning_ again at once, so no click can slip in before the store. The
        // names are moved out first; the reset then empties the optional, without which the end of
        // every later command would start another store.
        RunCommandLater([this, names = std::move(*storeAfterCommand_)] { StoreNamedOyatu(names); });
        storeAfterCommand_.reset();
    }
}

// Only queues the intake, so the drop event can finish before any long work or dialog begins. The
// paths are copied, since the reference is good only for the time of the call. Returns false,
// taking nothing, while a command runs.
bool OyatuloadForm::DropFiles(const std::vector<std::string>& paths) {
    return RunCommandLater([this, paths] { OyatuListBoxRef_OLEDragDrop(paths); });
}

// A close while a command runs waits for the end of its work; the window then closes and the settings are saved.
void OyatuloadForm::closeEvent(QCloseEvent* event) {
    // The close is only noted here; EndCommand asks for it again once the flag is clear.
    if (commandRunning_) {
        closeAfterCommand_ = true;
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

// Widgets and actions share no setEnabled in QObject, hence the two casts; an object of another
// kind is left alone. A control without the property reads as not pending.
void OyatuloadForm::SetCommandEnabled(QObject* control, bool enabled) {
    if (control->property(kPending).toBool()) enabled = false;
    if (auto* widget = qobject_cast<QWidget*>(control)) widget->setEnabled(enabled);
    else if (auto* action = qobject_cast<QAction*>(control)) action->setEnabled(enabled);
}

// Fills the window after its construction. With a start-up scan the lists and the window list are
// taken from it, and slower work is put off; without one everything is done before the return.
void OyatuloadForm::Form_Load(StartupScan* startupScan) {
    if (startupScan) {
        startupScan->TakeOrScan(AppSettings.CurrentRoomDir, RefList);
        ShowOyatuList(RefList, OyatuListBoxRef, kOyatuListNameAndTitle);
        startupScan->TakeOrScan(AppSettings.PostPetOyatuDir, ShelfList);
        ShowOyatuList(ShelfList, OyatuListBoxShelf, kOyatuListNameAndTitle);
    } else {
        RefreshLists();
    }
    // Cleared first and then set by number: a number outside 0 to 3 leaves no room marked and is
    // not used as an index.
    for (QAction* room : mnuRefRoom) room->setChecked(false);
    if (AppSettings.CurrentRoomNumber >= 0 && AppSettings.CurrentRoomNumber <= 3)
        mnuRefRoom[static_cast<std::size_t>(AppSettings.CurrentRoomNumber)]->setChecked(true);
    // Called before the timer starts, so the shelf's controls have their state before the first
    // tick comes a second later.
    CheckPostPetAtStartup(startupScan ? startupScan->TakeWindowList() : std::nullopt);
    TimerForCheckExecutionOfPostPet->start();
    // At the program's start (with a start-up scan) nothing here holds up the window: the archiver libraries
    // load at the event loop's first turn (loaded beside Qt's start, they held up Qt's own plugins, which load
    // under the same lock; their commands look for them anyway), the association marks are read when their
    // menu opens (GIO, loaded for them, first reads every desktop entry of the system), and the reminder
    // waits for the monitor's first tick, a second later.
    if (startupScan) {
        QTimer::singleShot(0, this, [this] { SetArchiveMenus(); });
    } else {
        SetArchiveMenus();
        SetAssociationMarks();
        RemindOfShelf();
    }
}

// Only takes commands away and enables nothing. Without LHA support both vacuum pack submenus go
// along with the LZH association; without ZIP support only the ZIP association goes.
void OyatuloadForm::SetArchiveMenus() {
    ArchiverFlags flags = GetArchiverFlags();
    if (!(flags & kArchiverLha))
        for (QAction* a : {mnuAssociateLzh, mnuOyatuPack, mnuOyatuUnpack}) a->setEnabled(false);
    if (!(flags & kArchiverZip)) mnuAssociateZip->setEnabled(false);
}

void OyatuloadForm::SetAssociationMarks() {
    const std::string own = OwnShortPath();
    const std::pair<const char*, QAction*> marks[] = {
        {"pac", mnuAssociatePac}, {"lzh", mnuAssociateLzh}, {"zip", mnuAssociateZip}};
    // Sets the mark alone: setChecked does not emit triggered, so nothing is registered or removed
    // by opening the menu.
    for (const auto& [ext, action] : marks) action->setChecked(AssociationInEffect(ext, own));
}

void OyatuloadForm::RefreshLists() {
    FillFridgeList();
    FillShelfList();
}

// The scan and the display belong together: handlers look up the selection of the list box in
// RefList, so the two must describe the same files.
void OyatuloadForm::FillFridgeList() {
    ScanOyatuDir(RefList, AppSettings.CurrentRoomDir);
    ShowOyatuList(RefList, OyatuListBoxRef, kOyatuListNameAndTitle);
}

// Keeps ShelfList and its list box in step in the same way, for PostPet's own snack folder.
void OyatuloadForm::FillShelfList() {
    ScanOyatuDir(ShelfList, AppSettings.PostPetOyatuDir);
    ShowOyatuList(ShelfList, OyatuListBoxShelf, kOyatuListNameAndTitle);
}

// Gives bare file names instead of paths, the form in which the store and take-out operations
// receive them. With nothing to work on the result is empty, and the callers stop there.
std::vector<std::string> OyatuloadForm::SelectedFileNames(const OyatuList& list, const std::string& directory,
                                                          const QListWidget* listBox) {
    std::vector<std::string> names;
    for (const std::string& path : SelectedOyatuPaths(list, directory, GetSelectedItems(listBox), kAppTitle))
        names.push_back(GetFileName(path));
    return names;
}

// Hands the window's way of switching the shelf to the free function of the same name; without the
// leading colons the call would look for this member. The window list is moved on and thus used
// up.
void OyatuloadForm::CheckPostPetAtStartup(std::optional<platform::WindowList> windowsReadAhead) {
    ::CheckPostPetAtStartup([this](bool enabled) { enabled ? EnableShelfOperations() : DisableShelfOperations(); },
                            std::move(windowsReadAhead));
}

// Finds the controls by object name, so a name set while building must match its entry in
// kShelfControlNames. A name that is not found is passed over without a sign.
void OyatuloadForm::DisableShelfOperations() {
    for (std::string_view name : kShelfControlNames)
        if (QObject* control = findChild<QObject*>(QString::fromUtf8(name.data(), name.size())))
            SetCommandEnabled(control, false);
}

void OyatuloadForm::EnableShelfOperations() {
    // Goes through SetCommandEnabled, so a pending control among them stays disabled.
    for (std::string_view name : kShelfControlNames)
        if (QObject* control = findChild<QObject*>(QString::fromUtf8(name.data(), name.size())))
            SetCommandEnabled(control, true);
}

// Ticks also arrive while a command has a dialog open. The monitor runs each time, but the rest
// waits for a moment without a command, and a later tick catches up.
void OyatuloadForm::TimerForCheckExecutionOfPostPet_Timer() {
    PostPetMonitorTick([this](bool enabled) { enabled ? EnableShelfOperations() : DisableShelfOperations(); });
    // After midnight the lists' days left move on; not while a command works through the lists' lines.
    if (!commandRunning_) RefreshListsForToday();
    // True on the first tick of a new day, and after a start that put the reminder off.
    // RemindOfShelf notes the day, so the following ticks pass by.
    if (!commandRunning_ && TodaySerial() != remindedOn_) RemindOfShelf();
    // What an unpack's removal of its old files could not remove is said between commands, as one of them.
    if (!commandRunning_ && OldFileRemovalReportsWaiting()) RunCommand([] { ReportOldFileRemovals(); });
}

void OyatuloadForm::mnuLaunchiPostPet_Click() { LaunchPostPet(AppSettings.PostPetExe); }

// The paths are gathered before the first information window opens. The last argument says that
// they are in the fridge.
void OyatuloadForm::CommandInfoRef_Click() {
    const auto paths = SelectedOyatuPaths(RefList, AppSettings.CurrentRoomDir, GetSelectedItems(OyatuListBoxRef),
                                          kAppTitle);
    ShowOyatuInfoForEach(paths, this, true);
}

void OyatuloadForm::CommandInfoShelf_Click() {
    const auto paths = SelectedOyatuPaths(ShelfList, AppSettings.PostPetOyatuDir,
                                          GetSelectedItems(OyatuListBoxShelf), kAppTitle);
    // A function is passed and not the present value, since PostPet may start while an information
    // window is open.
    ShowOyatuInfoForEach(paths, this, false, [] { return PostPetRunning; });
}

void OyatuloadForm::OyatuListBoxRef_DblClick() { CommandInfoRef_Click(); }

// A double click does not pass through the button, so the button's being disabled does not stop
// it; the state is asked for here.
void OyatuloadForm::OyatuListBoxShelf_DblClick() {
    if (!PostPetRunning) CommandInfoShelf_Click();
}

// The names are read from the selection before anything is taken out, because a reread list no
// longer shows it. An empty selection ends the command without touching the lists.
void OyatuloadForm::CommandOutRef_Click() {
    const auto names = SelectedFileNames(RefList, AppSettings.CurrentRoomDir, OyatuListBoxRef);
    if (names.empty()) return;
    TakeOutOyatu(names);
    if (AppSettings.DuplicateOyatuRef) FillFridgeList();
    FillShelfList();
}

void OyatuloadForm::CommandOutShelf_Click() {
    const auto names = SelectedFileNames(ShelfList, AppSettings.PostPetOyatuDir, OyatuListBoxShelf);
    if (names.empty()) return;
    StoreNamedOyatu(names);
}

// Shared by the button, the reminder and the store that waited for a command's end. The last two
// do not depend on the button's state, and PostPet may have started in the meantime, so the
// refusal has to be here.
void OyatuloadForm::StoreNamedOyatu(const std::vector<std::string>& fileNames) {
    if (PostPetRunning) {
        ShowMessage(kStoreRefusedForPostPetMessage, kAppTitle, MsgIcon::Exclamation);
        return;
    }
    StoreOyatu(fileNames);
    FillFridgeList();
    if (AppSettings.DuplicateOyatuShelf) FillShelfList();
}

// Answers a reminder, with the names it was given and not the selection. False means that the
// store was put off, and it starts when the running command ends. A second answer in that time
// replaces the names of the first.
bool OyatuloadForm::StoreRemindedOyatu(const std::vector<std::string>& fileNames) {
    ShowRaised();
    if (commandRunning_) {
        storeAfterCommand_ = fileNames;
        return false;
    }
    return RunCommand([this, fileNames] { StoreNamedOyatu(fileNames); });
}

void OyatuloadForm::ShowRaised() {
    // show would leave a minimised window minimised. Raising brings it to the front, and
    // activating asks for the keyboard focus.
    if (isMinimized()) showNormal();
    else show();
    raise();
    activateWindow();
}

// The callbacks given to the reminder hold this window's pointer, so a notification must not
// outlast it.
OyatuloadForm::~OyatuloadForm() { platform::CloseDesktopNotification(); }

void OyatuloadForm::RemindOfShelf() {
    // Noted before the test for Enabled: with reminders switched off the day still counts as dealt
    // with, and the timer does not come back here each second. Switching them on is covered by
    // mnuSettingOption_Click, which calls this directly.
    remindedOn_ = TodaySerial();
    if (!Reminders.Enabled) return;
    ::RemindOfShelf(
        remindedOn_, [this](const std::vector<std::string>& names) { StoreRemindedOyatu(names); },
        [this] { ShowRaised(); }, {});
}

// The list is read again only when DiscardOyatu returns true, so otherwise the user's selection
// stays.
void OyatuloadForm::CommandDiscardRef_Click() {
    if (DiscardOyatu(RefList, AppSettings.CurrentRoomDir, GetSelectedItems(OyatuListBoxRef), true))
        FillFridgeList();
}

void OyatuloadForm::CommandDiscardShelf_Click() {
    if (DiscardOyatu(ShelfList, AppSettings.PostPetOyatuDir, GetSelectedItems(OyatuListBoxShelf), false))
        FillShelfList();
}

// Here the list is read again whatever came of the call, unlike after discarding single snacks.
void OyatuloadForm::mnuDeleteAllRef_Click() {
    DiscardAllIn(AppSettings.CurrentRoomDir, kDiscardAllRefHeadline);
    FillFridgeList();
}

void OyatuloadForm::mnuDeleteAllShelf_Click() {
    DiscardAllIn(AppSettings.PostPetOyatuDir, kDiscardAllShelfHeadline, true);
    FillShelfList();
}

// Form_Load comes before the window is shown and Form_Unload after it closes, while the form and
// its combo boxes still exist, so the chosen rooms can be kept. Moves may have touched the room on
// show, so the fridge list is read again; the shelf has no part in them.
void OyatuloadForm::mnuOyatuMove_Click() {
    OyatuMoveForm form(this);
    form.Form_Load();
    CurrentDialogs().ShowModalWindow(&form);
    form.Form_Unload();
    FillFridgeList();
}

// The folders may have changed: both lists are read again, also after a cancel.
void OyatuloadForm::mnuSettingOption_Click() {
    ShowOptionsDialog(this, false);
    RefreshLists();
    RemindOfShelf();  // switched on, or pointed at another shelf
}

void OyatuloadForm::mnuCreateOyatuMessage_Click() {
    if (RunOyatuMakeForm(this) == IDYES) FillFridgeList();  // the new snack went into the current room
}

// Relies on the connection in BuildMenus having put the mark back to its state before the click.
void OyatuloadForm::mnuRefRoom_Click(int index) {
    if (mnuRefRoom[static_cast<std::size_t>(index)]->isChecked()) return;  // the room shown already
    for (int i = 0; i < 4; ++i) mnuRefRoom[static_cast<std::size_t>(i)]->setChecked(i == index);
    // The room is selected before the list is filled, since FillFridgeList reads
    // AppSettings.CurrentRoomDir.
    SelectCurrentRoom(index);
    FillFridgeList();
}

// Ends in closeEvent, which puts the close off while a command runs.
void OyatuloadForm::mnuQuit_Click() { close(); }

void OyatuloadForm::mnuShowHelp_Click() { ShowHelpFile(kHiyaboHelpFile); }

void OyatuloadForm::mnuVersionInfo_Click() { ShowVersionInfo(this, kAppTitle, kHiyaboVersion, "hiyabo"); }

// The mark has already followed the click; it stays whatever the registration did.
void OyatuloadForm::mnuAssociatePac_Click() { AssociationMenuClicked("pac", mnuAssociatePac->isChecked(), OwnShortPath()); }
// isChecked gives the state after the click, which is the one the user wants. If the desktop ends
// up otherwise, SetAssociationMarks corrects the mark the next time the menu opens.
void OyatuloadForm::mnuAssociateLzh_Click() { AssociationMenuClicked("lzh", mnuAssociateLzh->isChecked(), OwnShortPath()); }
void OyatuloadForm::mnuAssociateZip_Click() { AssociationMenuClicked("zip", mnuAssociateZip->isChecked(), OwnShortPath()); }

// The packing is passed in as a function, so that the uninstaller can use it with this window as
// its owner. Only the outcome Done ends the program, and it does so without saving the settings;
// after any other the window stays open.
void OyatuloadForm::mnuUninstall_Click() {
    const auto pack = [this](const std::string& dir, const std::string& place) { return PackOyatu(dir, place, this); };
    if (UninstallHiyabo(AppSettings.OyatuDir, platform::ProgramDirectory(), pack) == UninstallOutcome::Done)
        EndProgramWithoutSaving();
}

// Packs the room now shown, not the whole fridge, and reads the list again whatever the outcome.
void OyatuloadForm::mnuPackRef_Click() {
    PackOyatu(AppSettings.CurrentRoomDir, "冷蔵庫", this);
    FillFridgeList();
}

void OyatuloadForm::mnuPackShelf_Click() {
    PackOyatu(AppSettings.PostPetOyatuDir, "戸棚", this);
    FillShelfList();
}

// The snacks are unpacked into the room now shown. Old files whose removal failed may be reported
// later, by the timer, as a command of its own.
void OyatuloadForm::mnuUnpackRef_Click() {
    UnpackOyatu(AppSettings.CurrentRoomDir, "冷蔵庫", this);
    FillFridgeList();
}

void OyatuloadForm::mnuUnpackShelf_Click() {
    UnpackOyatu(AppSettings.PostPetOyatuDir, "戸棚", this);
    FillShelfList();
}

// Files dropped from a file manager go to the intake in the drop's order; the fridge list is read again.
void OyatuloadForm::OyatuListBoxRef_OLEDragDrop(const std::vector<std::string>& paths) {
    // Called through DropFiles, so it runs as a command after the drop has ended, and the intake
    // may open dialogs over this window.
    TakeInFiles(this, paths);
    FillFridgeList();
}
