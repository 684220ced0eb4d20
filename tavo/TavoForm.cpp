// The editor's window: controls at their design places (twips / 15 = pixels), handlers wired to the
// slot and file commands.
#include "TavoForm.h"

#include <QAction>
#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>

#include "TavoCommands.h"
#include "TavoModule.h"
#include "common/Dialogs.h"
#include "common/Help.h"
#include "common/ProgramIcon.h"
#include "common/Twips.h"
#include "common/VersionInfo.h"
#include "common/OpfImageSet.h"

namespace {

// A 16-pixel icon is drawn 48 pixels wide. A box is 780 twips / 15 = 52 pixels, and its 2-pixel
// frame on both sides leaves exactly those 48, so this value, the frame width and the box size
// must change together.
constexpr int kMagnification = 3;

QAction* AddAction(QMenu* menu, const char* name, const QString& caption) {
    QAction* action = menu->addAction(caption);
    action->setObjectName(name);
    return action;
}

}  // namespace

OyatuBmpBox::OyatuBmpBox(int index, QWidget* parent) : QLabel(parent), index_(index) {
    setObjectName(QString("OyatuBmp_%1").arg(index));
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(2);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setAcceptDrops(true);
}

// The data under this type is the dragged slot's index as decimal text, written by mouseMoveEvent
// and read back by dropEvent.
const char* OyatuBmpBox::SlotMimeType() { return "application/x-tavo-slot"; }

namespace {

constexpr const char* kUriListType = "text/uri-list";

// The local file a drop from outside offers, read from its raw URI list with our own parser.
std::optional<std::string> OfferedFile(const QMimeData* mime) {
    if (mime == nullptr || !mime->hasFormat(kUriListType)) return std::nullopt;
    const QByteArray list = mime->data(kUriListType);
    // The view points into list, which must therefore stay alive until the parser has returned its
    // own string.
    return DroppedSlotFile(std::string_view(list.constData(), static_cast<std::size_t>(list.size())));
}

// A slot dragged within this window, or a drop from outside that names a whole local file. The slot only
// refers to the file, so a drop from outside is answered Copy: a source that honours Move would delete it.
bool TakeDrop(QDropEvent* event) {
    // Enter, move and drop events all come through here, so the cursor shown while hovering and
    // the final drop follow the same rule.
    const QMimeData* mime = event->mimeData();
    // source() is null for a drag begun in another process, whose slot index would mean nothing in
    // this window. This test has to come before the Copy test below: a slot drag offers only Move
    // and would be turned away there.
    if (mime->hasFormat(OyatuBmpBox::SlotMimeType()) && event->source()) {
        event->acceptProposedAction();
        return true;
    }
    if (!(event->possibleActions() & Qt::CopyAction) || !OfferedFile(mime)) {
        event->ignore();
        return false;
    }
    // The action is set explicitly because acceptProposedAction would answer with whatever the
    // source proposed, which may be Move.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    return true;
}

}  // namespace

// A press only arms the box. Movement then turns it into a drag, or a release turns it into a
// click; pressed_ tells the two apart.
void OyatuBmpBox::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    pressed_ = true;
    pressAt_ = event->position().toPoint();
}

void OyatuBmpBox::mouseMoveEvent(QMouseEvent* event) {
    // The distance is the sum of both axes: 6 pixels right and 5 down count as 11, enough for a
    // start distance of 10. Smaller jitter still ends as a click.
    if (!pressed_ || (event->position().toPoint() - pressAt_).manhattanLength() < QApplication::startDragDistance())
        return;
    // Disarmed before exec, which runs its own event loop until the drop; a release arriving later
    // is then not taken for a click.
    pressed_ = false;
    auto* mime = new QMimeData;
    mime->setData(SlotMimeType(), QByteArray::number(index_));
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    if (const QPixmap shown = pixmap(); !shown.isNull()) drag->setPixmap(shown);
    // The result is not needed: the receiving box's SlotDropped signal makes the form swap the two
    // records, so nothing is left to remove here.
    drag->exec(Qt::MoveAction);
}

void OyatuBmpBox::mouseReleaseEvent(QMouseEvent* event) {
    // Pressed and released on the same box without a drag: the box was dropped on itself.
    if (event->button() == Qt::LeftButton && pressed_) {
        pressed_ = false;
        emit SlotDropped(index_, index_);
    }
}

void OyatuBmpBox::dragEnterEvent(QDragEnterEvent* event) { TakeDrop(event); }

void OyatuBmpBox::dragMoveEvent(QDragMoveEvent* event) { TakeDrop(event); }

void OyatuBmpBox::dropEvent(QDropEvent* event) {
    // Called again at the drop itself because this event carries its own action, which is what the
    // drag's source is told.
    if (!TakeDrop(event)) return;
    const QMimeData* mime = event->mimeData();
    if (mime->hasFormat(SlotMimeType()) && event->source()) {
        bool ok = false;
        const int source = mime->data(SlotMimeType()).toInt(&ok);
        // Only the number's form is checked here; the form's handler checks its range. A slot
        // dragged away and dropped back on its own box sends equal indexes, just as a click does.
        if (ok) emit SlotDropped(index_, source);
    } else {
        // The mime data belongs to the drop event, so a receiver has to read it during the signal
        // and not keep the pointer.
        emit FilesDropped(index_, mime);
    }
}

// The size is fixed only after menus and controls exist, since the size hint depends on both, and
// centring needs that final size. The boxes stay blank until Form_Load draws them.
TavoForm::TavoForm(QWidget* parent) : QMainWindow(parent) {
    setObjectName("TavoForm");
    setWindowTitle(kTavoTitle);
    setWindowIcon(ProgramIcon("tavo"));
    // Fixed single border: no minimise or maximise box, no resizing.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    BuildMenus();
    BuildControls();
    adjustSize();
    setFixedSize(sizeHint());
    if (QScreen* screen = QApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
}

void TavoForm::BuildMenus() {
    QMenuBar* bar = menuBar();
    QMenu* mnuFile = bar->addMenu("ファイル(&F)");
    mnuFile->setObjectName("mnuFile");
    mnuNew = AddAction(mnuFile, "mnuNew", "新規作成(&N)");
    mnuOpenOpf = AddAction(mnuFile, "mnuOpenOpf", "Opfファイルを開く(&O)");
    mnuSaveBmp = AddAction(mnuFile, "mnuSaveBmp", "ビットマップファイルで保存(&S)");
    mnuFile->addSeparator()->setObjectName("mnuSplit1");
    mnuQuit = AddAction(mnuFile, "mnuQuit", "終了(&Q)");

    QMenu* mnuEdit = bar->addMenu("編集(&E)");
    mnuEdit->setObjectName("mnuEdit");
    mnuDone = AddAction(mnuEdit, "mnuDone", "OPFファイルの作製(&D)");

    QMenu* mnuHelp = bar->addMenu("ヘルプ(&H)");
    mnuHelp->setObjectName("mnuHelp");
    mnuShowHelp = AddAction(mnuHelp, "mnuShowHelp", "ヘルプの表示(&H)");
    mnuAbout = AddAction(mnuHelp, "mnuAbout", "Tavoについて(&A)");

    connect(mnuNew, &QAction::triggered, this, &TavoForm::mnuNew_Click);
    connect(mnuOpenOpf, &QAction::triggered, this, &TavoForm::mnuOpenOpf_Click);
    connect(mnuSaveBmp, &QAction::triggered, this, &TavoForm::mnuSaveBmp_Click);
    connect(mnuQuit, &QAction::triggered, this, &TavoForm::mnuQuit_Click);
    connect(mnuDone, &QAction::triggered, this, &TavoForm::mnuDone_Click);
    connect(mnuShowHelp, &QAction::triggered, this, &TavoForm::mnuShowHelp_Click);
    connect(mnuAbout, &QAction::triggered, this, &TavoForm::mnuAbout_Click);
}

void TavoForm::BuildControls() {
    auto* central = new QWidget(this);
    central->setObjectName("TavoClient");
    // 3585 / 15 = 239 by 3690 / 15 = 246 pixels, without the menu bar.
    central->setFixedSize(3585 / kTwipsPerPixel, 3690 / kTwipsPerPixel);
    // The window's design font: a proportional Japanese Gothic at 9 points, at which every caption fits.
    QFont font = central->font();
    font.setFamilies({"MS UI Gothic", "ＭＳ Ｐゴシック", "MS PGothic", "IPAPGothic", "sans-serif"});
    font.setPointSize(9);
    central->setFont(font);

    Label1 = new QLabel("データ名", central);
    Label1->setObjectName("Label1");
    Label1->setGeometry(Twips(120, 180, 855, 255));

    OpfDataNameText = new QLineEdit(kDefaultDataName, central);
    OpfDataNameText->setObjectName("OpfDataNameText");
    OpfDataNameText->setGeometry(Twips(1080, 120, 2295, 270));

    constexpr int kLefts[4] = {120, 960, 1800, 2640};
    constexpr int kTops[3] = {600, 1440, 2280};
    for (int i = 0; i < kSlotCount; ++i) {
        auto* box = new OyatuBmpBox(i, central);
        // Slots run left to right, then down. Slot 6 is column 6 % 4 = 2, row 6 / 4 = 1, so it
        // sits at 1800, 1440 twips, or pixel 120, 96. The step of 840 twips leaves 4 pixels
        // between boxes.
        box->setGeometry(Twips(kLefts[i % 4], kTops[i / 4], 780, 780));
        connect(box, &OyatuBmpBox::SlotDropped, this, &TavoForm::OyatuBmp_DragDrop);
        connect(box, &OyatuBmpBox::FilesDropped, this, &TavoForm::OyatuBmp_OLEDragDrop);
        OyatuBmp[static_cast<std::size_t>(i)] = box;
    }

    CommandDone = new QPushButton("OPFファイル作製(&D)", central);
    CommandDone->setObjectName("CommandDone");
    CommandDone->setGeometry(Twips(1800, 3240, 1695, 375));
    connect(CommandDone, &QPushButton::clicked, this, &TavoForm::CommandDone_Click);

    setCentralWidget(central);
}

// The boxes do not watch slots_, so code that changes a record has to call this for its box
// afterwards.
void TavoForm::RedrawSlot(const ImageSlot& slot, QLabel* box) {
    QImage image;
    if (DrawSlotPicture(slot, kMagnification, image)) box->setPixmap(QPixmap::fromImage(image));
    else box->clear();  // an unreadable picture shows as an empty box, never as the previous one
    box->setToolTip(QString::fromStdString(slot.SourcePath));
}

void TavoForm::RedrawAll() {
    for (int i = 0; i < kSlotCount; ++i) RedrawSlot(slots_[static_cast<std::size_t>(i)], OyatuBmp[static_cast<std::size_t>(i)]);
}

// Handlers call processEvents while they work; without this, a click delivered there could start a
// second command on the same slots.
void TavoForm::SetCommandsEnabled(bool enabled) {
    centralWidget()->setEnabled(enabled);
    menuBar()->setEnabled(enabled);
}

void TavoForm::Form_Load() { RedrawAll(); }

void TavoForm::mnuNew_Click() {
    ResetSlots(slots_);
    RedrawAll();
    OpfDataNameText->setText(kDefaultDataName);
}

void TavoForm::mnuOpenOpf_Click() {
    SetCommandsEnabled(false);
    const std::string path = ChooseOpfToOpen(this);
    // Cancelling the dialog leaves the name and slots untouched, but still reaches the re-enabling
    // below.
    if (!path.empty()) {
        OpfDataNameText->setText(QString::fromStdString(ReadOpfDataName(path)));
        QApplication::processEvents();
        // A set with 5 entries fills slots 0 to 4 and empties 5 to 11; an unreadable one gives 0
        // and empties all twelve.
        const int entries = OpfEntryCountForSlots(path);
        for (int i = 0; i < kSlotCount; ++i) {
            AssignSlotFromOpf(slots_[static_cast<std::size_t>(i)], path, i, entries);
            RedrawSlot(slots_[static_cast<std::size_t>(i)], OyatuBmp[static_cast<std::size_t>(i)]);
            QApplication::processEvents();  // the pictures appear one by one
        }
    }
    SetCommandsEnabled(true);
}

void TavoForm::OyatuBmp_OLEDragDrop(int index, const QMimeData* mime) {
    // The raw URI list, not QUrl's reading of it: a name that is not UTF-8 stays as it was, and comments,
    // web links and another host's files name no file.
    const std::optional<std::string> path = OfferedFile(mime);
    // Unless the drop was accepted, the box keeps its present picture.
    if (!path || DropFileOnSlot(slots_, index, *path) != DropOutcome::Accepted) return;
    RedrawSlot(slots_[static_cast<std::size_t>(index)], OyatuBmp[static_cast<std::size_t>(index)]);
}

void TavoForm::OyatuBmp_DragDrop(int index, int source) {
    // The source index was parsed from drag data and may be any integer, so both are checked
    // before they index the arrays.
    if (index < 0 || index >= kSlotCount || source < 0 || source >= kSlotCount) return;
    if (source == index) {
        ShowMessage(SlotInformationText(slots_, index), kTavoTitle, MsgIcon::Information);
        return;
    }
    SwapSlots(slots_, source, index);
    RedrawSlot(slots_[static_cast<std::size_t>(source)], OyatuBmp[static_cast<std::size_t>(source)]);
    RedrawSlot(slots_[static_cast<std::size_t>(index)], OyatuBmp[static_cast<std::size_t>(index)]);
}

void TavoForm::CommandDone_Click() {
    SetCommandsEnabled(false);
    // Lets the disabled look be painted before the save dialog and the build hold up this handler.
    QApplication::processEvents();
    if (MakeImageSet(slots_, OpfDataNameText->text().toStdString(), this) == MakeOutcome::Made)
        RedrawAll();  // slots taken from the replaced set now name their new pairs
    SetCommandsEnabled(true);
}

void TavoForm::mnuDone_Click() { CommandDone_Click(); }

void TavoForm::mnuSaveBmp_Click() {
    SetCommandsEnabled(false);
    // The command shows its own failure message, and the slots are only read, so neither outcome
    // needs a redraw.
    SaveSlotPicturesCommand(slots_);
    SetCommandsEnabled(true);
}

void TavoForm::mnuShowHelp_Click() { ShowHelpFile(kTavoHelpFile); }

void TavoForm::mnuAbout_Click() { ShowVersionInfo(this, kTavoTitle, kTavoVersion, "tavo"); }

void TavoForm::mnuQuit_Click() { QApplication::quit(); }
