// The options dialog's window; its checks and changes are ApplyOptions and LoadOptionsForm.
#include "OptionsDialog.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <algorithm>

#include "common/Dialogs.h"
#include "hiyabo/store/Oyatuload.h"
#include "hiyabo/store/Reminders.h"
#include "platform/ProgramInfo.h"
#include "platform/WinePrefix.h"

namespace {

// Qt reads the std::string as UTF-8, and FormState goes back with toStdString, which writes UTF-8
// again.
QString Text(const std::string& s) { return QString::fromStdString(s); }

// Works from the window's present size, so it must run after that size is set and again after each
// change of it. A window of 470 by 428 gets its corner 235 left of and 214 above the middle of the
// usable screen area. With no screen the window stays where it is.
void Centre(QWidget* window) {
    if (QScreen* screen = QGuiApplication::primaryScreen())
        window->move(screen->availableGeometry().center() - QPoint(window->width() / 2, window->height() / 2));
}

// Returns the widget it was given, so that a member can be created, named and placed in one
// expression. The geometry counts from the parent's corner, so a control in a group box moves
// along with the box.
template <typename W>
W* Named(W* widget, const char* name, const QRect& geometry) {
    widget->setObjectName(name);
    widget->setGeometry(geometry);
    return widget;
}

}  // namespace

// Lays the dialog out at fixed positions, without the row of found PostPets; ShowFoundPostPetRow
// opens the gap for it later. Every control has this dialog or one of its frames as parent, and Qt
// deletes them with it.
OyatuOptionForm::OyatuOptionForm(QWidget* parent) : QDialog(parent) {
    setObjectName("OyatuOptionForm");
    setWindowTitle(kOptionsCaption);
    // CustomizeWindowHint drops the default title bar buttons, so just the title and the close
    // button named here remain.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setModal(true);

    // The frames are 454 wide and stand 8 apart: Frame1 ends at 8 + 132 = 140 and Frame2 starts at
    // 148, Frame2 ends at 248 and Frame3 starts at 256. A frame that grows must push down what
    // lies below it.
    const int width = 470, inner = width - 16;
    Frame1 = Named(new QGroupBox("ディレクトリの設定", this), "Frame1", {8, 8, inner, 132});
    Label1 = Named(new QLabel("PostPetのインストールされているディレクトリ", Frame1), "Label1", {10, 22, 420, 18});
    PostPetDirText = Named(new QLineEdit(Frame1), "PostPetDirText", {10, 42, 346, 24});
    CommandPostPetDirBrouse = Named(new QPushButton("参照", Frame1), "CommandPostPetDirBrouse", {364, 42, 76, 24});
    // The PostPets a first start found: hidden unless there are some (ShowFoundPostPetRow).
    Label4 = Named(new QLabel("見つかったPostPet", Frame1), "Label4", {10, 78, 112, 18});
    // This box lies over the place of Label2 and OyatuDirText, so it may be shown only once those
    // have moved down.
    FoundPostPetCombo = Named(new QComboBox(Frame1), "FoundPostPetCombo", {124, 74, 316, 26});
    FoundPostPetCombo->setEditable(false);
    Label4->hide();
    FoundPostPetCombo->hide();
    Label2 = Named(new QLabel("おやつの冷蔵庫用のディレクトリ", Frame1), "Label2", {10, 76, 420, 18});
    OyatuDirText = Named(new QLineEdit(Frame1), "OyatuDirText", {10, 96, 346, 24});
    CommandOyatuDirBrouse = Named(new QPushButton("参照", Frame1), "CommandOyatuDirBrouse", {364, 96, 76, 24});

    Frame2 = Named(new QGroupBox("コピーオプションの設定", this), "Frame2", {8, 148, inner, 100});
    CheckCopyFromRef = Named(new QCheckBox("おやつを冷蔵庫から出すときに、移動ではなくコピーする", Frame2),
                             "CheckCopyFromRef", {10, 24, 430, 22});
    CheckCopyFromShelf = Named(new QCheckBox("おやつを冷蔵庫にしまうときに、移動ではなくコピーする", Frame2),
                               "CheckCopyFromShelf", {10, 48, 430, 22});
    CheckAutoExtractOyatu = Named(new QCheckBox("おやつを含むアーカイブは、常に自動処理する", Frame2),
                                  "CheckAutoExtractOyatu", {10, 72, 430, 22});

    Frame3 = Named(new QGroupBox("長文おやつつくーるの設定", this), "Frame3", {8, 256, inner, 62});
    Label3 = Named(new QLabel("利用するおやつ画像ファイル", Frame3), "Label3", {10, 28, 170, 18});
    OpfFileList = Named(new QComboBox(Frame3), "OpfFileList", {184, 24, 256, 26});
    OpfFileList->setEditable(false);

    Frame4 = Named(new QGroupBox("通知の設定", this), "Frame4", {8, 326, inner, 54});
    CheckRemindSpoiling = Named(new QCheckBox(kRemindCheckText, Frame4), "CheckRemindSpoiling", {10, 24, 430, 22});

    // Counted from the right edge: OK starts at 270 and ends at 362, and the cancel button runs
    // from 370 to 462, 8 short of the edge.
    CommandOK = Named(new QPushButton("OK", this), "CommandOK", {width - 8 - 2 * 92 - 8, 390, 92, 28});
    CommandCancel = Named(new QPushButton("ｷｬﾝｾﾙ", this), "CommandCancel", {width - 8 - 92, 390, 92, 28});
    // Return in a text box confirms; without this the first push button, a folder browser, would answer it.
    CommandOK->setDefault(true);

    connect(CommandPostPetDirBrouse, &QPushButton::clicked, this, &OyatuOptionForm::CommandPostPetDirBrouse_Click);
    connect(CommandOyatuDirBrouse, &QPushButton::clicked, this, &OyatuOptionForm::CommandOyatuDirBrouse_Click);
    connect(CommandOK, &QPushButton::clicked, this, &OyatuOptionForm::CommandOK_Click);
    // activated comes from a choice by the user and textEdited from typing, not from
    // setCurrentIndex or setText. The two handlers set each other's control, and with
    // currentIndexChanged and textChanged they would call each other.
    connect(FoundPostPetCombo, &QComboBox::activated, this, &OyatuOptionForm::FoundPostPetCombo_Activated);
    connect(PostPetDirText, &QLineEdit::textEdited, this, &OyatuOptionForm::PostPetDirText_Edited);
    // A long place is cut in the box; its tip shows it whole.
    connect(FoundPostPetCombo, &QComboBox::currentTextChanged, FoundPostPetCombo, &QWidget::setToolTip);
    connect(CommandCancel, &QPushButton::clicked, this, &OyatuOptionForm::CommandCancel_Click);

    setFixedSize(width, 428);
    Centre(this);
}

// Moves the lower controls down by one row, once: a second call finds the box no longer hidden and
// returns. The test is isHidden and not isVisible, because Form_Load runs before the dialog is on
// screen, when no control counts as visible yet.
void OyatuOptionForm::ShowFoundPostPetRow() {
    if (!FoundPostPetCombo->isHidden()) return;
    constexpr int row = 34;
    Label4->show();
    FoundPostPetCombo->show();
    // Label2 goes from 76 to 110 inside Frame1, Frame2 from 148 to 182 and the buttons from 390 to
    // 424. The controls inside Frame2 to Frame4 are not listed, since they travel with their
    // frames. A new control below the row must be added here.
    for (QWidget* below : std::initializer_list<QWidget*>{Label2, OyatuDirText, CommandOyatuDirBrouse, Frame2, Frame3,
                                                          Frame4, CommandOK, CommandCancel})
        below->move(below->x(), below->y() + row);
    // Frame1 grows from 132 to 166 and so ends at 174, again 8 above Frame2; the dialog grows from
    // 428 to 462 and is centred anew for that height.
    Frame1->resize(Frame1->width(), Frame1->height() + row);
    setFixedSize(width(), height() + row);
    Centre(this);
}

// Fills the controls from one OptionsFormState, which FormState later builds again from them. It
// must run before the dialog is shown, and it clears both combo boxes first, so a second call does
// not double their entries.
void OyatuOptionForm::Form_Load(const std::vector<PostPetInstall>& found) {
    const OptionsFormState state = LoadOptionsForm(AppSettings, platform::ProgramDirectory(), found);
    OyatuDirText->setText(Text(state.OyatuDirText));
    PostPetDirText->setText(Text(state.PostPetDirText));
    // Long paths show their beginning, as a text box does before it is entered.
    for (QLineEdit* box : {OyatuDirText, PostPetDirText}) box->setCursorPosition(0);
    CheckCopyFromRef->setChecked(state.CheckCopyFromRef);
    CheckCopyFromShelf->setChecked(state.CheckCopyFromShelf);
    CheckAutoExtractOyatu->setChecked(state.CheckAutoExtractOyatu);
    CheckRemindSpoiling->setChecked(state.CheckRemindSpoiling);
    // Kept beside the combo box because the chosen index means something only together with this
    // very list, in this order.
    opfFiles_ = state.OpfFiles;
    OpfFileList->clear();
    for (const OpfFileEntry& entry : opfFiles_) OpfFileList->addItem(Text(entry.Name));
    // Set after the filling, since Qt selects the first entry by itself when one is added to an
    // empty box.
    OpfFileList->setCurrentIndex(state.OpfFileListIndex);

    foundPostPets_ = state.FoundPostPets;
    FoundPostPetCombo->clear();
    // With nothing found the row stays hidden and the dialog keeps its smaller size.
    if (foundPostPets_.empty()) return;
    const std::string home = platform::WineEnvironment::FromProcess().home;
    int widest = 0;
    for (const PostPetInstall& install : foundPostPets_) {
        const QString place = Text(PostPetInstallPlace(install, home));
        FoundPostPetCombo->addItem(place);
        // The entry shows the place as PostPetInstallPlace words it, while its tip gives the
        // folder itself, which is what a choice puts into PostPetDirText.
        FoundPostPetCombo->setItemData(FoundPostPetCombo->count() - 1, Text(install.Dir), Qt::ToolTipRole);
        widest = std::max(widest, FoundPostPetCombo->fontMetrics().horizontalAdvance(place));
    }
    // The list shows each place whole, wider than the box when it must.
    FoundPostPetCombo->view()->setMinimumWidth(widest + 32);
    // This does not emit activated, so PostPetDirText keeps the text set above.
    FoundPostPetCombo->setCurrentIndex(state.FoundPostPetIndex);
    ShowFoundPostPetRow();
}

// The found PostPets are not passed back: a chosen one is already in PostPetDirText as text, and
// that is what counts.
OptionsFormState OyatuOptionForm::FormState() const {
    OptionsFormState state;
    state.PostPetDirText = PostPetDirText->text().toStdString();
    state.OyatuDirText = OyatuDirText->text().toStdString();
    state.CheckCopyFromRef = CheckCopyFromRef->isChecked();
    state.CheckCopyFromShelf = CheckCopyFromShelf->isChecked();
    state.CheckAutoExtractOyatu = CheckAutoExtractOyatu->isChecked();
    state.CheckRemindSpoiling = CheckRemindSpoiling->isChecked();
    state.OpfFiles = opfFiles_;
    state.OpfFileListIndex = OpfFileList->currentIndex();
    return state;
}

// The entries are applied first and written to disk only when ApplyOptions took them. The settings
// and the reminder choices are saved by separate calls, so both are needed before the dialog
// closes.
void OyatuOptionForm::CommandOK_Click() {
    if (!ApplyOptions(FormState(), AppSettings)) return;  // the dialog stays open with the user's entries
    SaveSettings();
    SaveReminderChoices();  // a check without a window reads it from the file
    accept();
}

// Entries made in the dialog are dropped, because only CommandOK_Click hands them to ApplyOptions.
void OyatuOptionForm::CommandCancel_Click() { reject(); }

// The index is checked against foundPostPets_, whose order is that of the box; -1, Qt's value for
// no entry, is turned away too.
void OyatuOptionForm::FoundPostPetCombo_Activated(int index) {
    if (index < 0 || index >= static_cast<int>(foundPostPets_.size())) return;
    PostPetDirText->setText(Text(foundPostPets_[static_cast<std::size_t>(index)].Dir));
    PostPetDirText->setCursorPosition(0);
}

// A folder typed by hand is no longer the chosen find, unless it names one.
void OyatuOptionForm::PostPetDirText_Edited() {
    FoundPostPetCombo->setCurrentIndex(FindPostPetInstall(foundPostPets_, PostPetDirText->text().toStdString()));
}

// The browsers open on the folder of the settings, not on what may have been typed since.
void OyatuOptionForm::CommandPostPetDirBrouse_Click() {
    // An empty answer leaves the text box as it was. A chosen folder goes into the box alone and
    // reaches the settings with OK.
    const std::string chosen =
        proFolderDlg_Open(kPostPetDirBrowseTitle, static_cast<QWidget*>(this), 0, kBrowseFileSystemFolders,
                          AppSettings.PostPetDir);
    if (!chosen.empty()) PostPetDirText->setText(Text(chosen));
}

void OyatuOptionForm::CommandOyatuDirBrouse_Click() {
    const std::string chosen =
        proFolderDlg_Open(kOyatuDirBrowseTitle, static_cast<QWidget*>(this), 0, kBrowseFileSystemFolders,
                          AppSettings.OyatuDir);
    if (!chosen.empty()) OyatuDirText->setText(Text(chosen));
}

// Form_Load comes before exec so that the window opens at its final size. Hiding the cancel button
// does not take away the title bar's close button or Escape: both end as Rejected, and the caller
// gets false.
bool ShowOptionsDialog(QWidget* owner, bool hideCancel, const std::vector<PostPetInstall>& found) {
    OyatuOptionForm form(owner);
    form.Form_Load(found);
    if (hideCancel) form.CommandCancel->hide();
    return form.exec() == QDialog::Accepted;
}

bool OptionsDialogAvailable() { return true; }
