// The maker's input window: controls at their places (twips / 15 = pixels), handlers calling the module.
#include "OyatuMakeForm.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "common/Dialogs.h"
#include "common/Twips.h"
#include "hiyabo/maker/OyatuMakeImageForm.h"
#include "hiyabo/maker/OyatuMakeModule.h"
#include "hiyabo/store/Oyatuload.h"
#include "hiyabo/store/Startup.h"

namespace {

QLabel* AddLabel(QWidget* parent, const char* name, const QString& text, QRect place) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setGeometry(place);
    return label;
}

// Hands the widget back with its own type, so that creating, naming and placing it fit into one
// assignment to a typed member.
template <typename T>
T* Named(T* widget, const char* name, QRect place) {
    widget->setObjectName(name);
    widget->setGeometry(place);
    return widget;
}

}  // namespace

OyatuMakeForm::OyatuMakeForm(QWidget* owner) : QDialog(owner) {
    setObjectName("OyatuMakeForm");
    setWindowTitle(kOyatuMakeCaption);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(4680 / kTwipsPerPixel, 4065 / kTwipsPerPixel);

    Label2 = AddLabel(this, "Label2", "おやつタイトル(255 byteを越えた部分は切り捨てられます)", Twips(120, 120, 4455, 255));
    // The heading is one line at its design width; a wider system font is stepped down until it fits.
    for (QFont font = Label2->font(); Label2->fontMetrics().horizontalAdvance(Label2->text()) > Label2->width() &&
                                      font.pointSizeF() > 6;) {
        font.setPointSizeF(font.pointSizeF() - 0.5);
        Label2->setFont(font);
    }
    OyatuText = Named(new QPlainTextEdit(this), "OyatuText", Twips(120, 420, 4455, 2175));
    OyatuText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    OyatuText->setTabChangesFocus(true);

    Label1 = AddLabel(this, "Label1", "おやつの賞味期限", Twips(120, 2760, 1500, 255));
    LimitDateText = Named(new QLineEdit("30", this), "LimitDateText", Twips(1680, 2700, 855, 330));
    Label3 = AddLabel(this, "Label3", "日", Twips(2600, 2760, 300, 255));
    UnlimitDateCheck = Named(new QCheckBox("無期限", this), "UnlimitDateCheck", Twips(3000, 2730, 1500, 300));

    Label4 = AddLabel(this, "Label4", "おやつの個数", Twips(120, 3180, 1500, 255));
    LimitNumberText = Named(new QLineEdit("10", this), "LimitNumberText", Twips(1680, 3120, 855, 330));
    Label5 = AddLabel(this, "Label5", "個", Twips(2600, 3180, 300, 255));
    UnlimitNumberCheck = Named(new QCheckBox("無制限", this), "UnlimitNumberCheck", Twips(3000, 3150, 1500, 300));

    CommandSelectImage = Named(new QPushButton("画像の選択", this), "CommandSelectImage", Twips(120, 3570, 1335, 375));
    CommandMakeOyatu = Named(new QPushButton("おやつ作製", this), "CommandMakeOyatu", Twips(1680, 3570, 1335, 375));
    CommandCancel = Named(new QPushButton("ｷｬﾝｾﾙ", this), "CommandCancel", Twips(3240, 3570, 1335, 375));

    connect(UnlimitDateCheck, &QCheckBox::clicked, this, &OyatuMakeForm::UnlimitDateCheck_Click);
    connect(UnlimitNumberCheck, &QCheckBox::clicked, this, &OyatuMakeForm::UnlimitNumberCheck_Click);
    connect(CommandSelectImage, &QPushButton::clicked, this, &OyatuMakeForm::CommandSelectImage_Click);
    connect(CommandMakeOyatu, &QPushButton::clicked, this, &OyatuMakeForm::CommandMakeOyatu_Click);
    connect(CommandCancel, &QPushButton::clicked, this, &OyatuMakeForm::CommandCancel_Click);

    ImageForm = new OyatuMakeImageForm(this, AppSettings.OyatuPictureFile);
    // A picture chosen in an earlier opening may be gone since (the image set swapped for a shorter one):
    // every making would fail on it, so a picture the set holds takes its place, said this once.
    if (PictureNumber != 0 && !ImageForm->HoldsPicture(PictureNumber)) {
        const std::int16_t replacement = ImageForm->FirstPicture();
        ShowMessage(PictureReplacedMessage(AppSettings.OyatuPictureFile, PictureNumber, replacement), kAppTitle,
                    MsgIcon::Exclamation);
        PictureNumber = replacement;
    }
}

// Disabling keeps the typed number, so unticking the box brings it back. While the box is ticked,
// MakeOyatuFromInput ignores the text.
void OyatuMakeForm::UnlimitDateCheck_Click() { LimitDateText->setEnabled(!UnlimitDateCheck->isChecked()); }

void OyatuMakeForm::UnlimitNumberCheck_Click() { LimitNumberText->setEnabled(!UnlimitNumberCheck->isChecked()); }

// The picker's static SelectedPicture carries the number both ways: the present choice goes in, so
// that the picker can show it, and the new one comes out.
void OyatuMakeForm::CommandSelectImage_Click() {
    OyatuMakeImageForm::SelectedPicture = PictureNumber;
    CurrentDialogs().ShowModalWindow(ImageForm);
    // 0 means cancelled or nothing chosen and keeps the earlier number. With picture 5 chosen,
    // clicking 7 and then OK gives 7, while clicking 7 and then Cancel leaves 5.
    if (OyatuMakeImageForm::SelectedPicture != 0) PictureNumber = OyatuMakeImageForm::SelectedPicture;
}

// Collects the raw inputs and leaves checking them to MakeOyatuFromInput, which also reports
// errors to the user. The form itself is passed as the window over which the confirmation is
// centred.
void OyatuMakeForm::CommandMakeOyatu_Click() {
    OyatuMakeInput input;
    // The title keeps the line breaks of a Windows text box.
    input.Text = OyatuText->toPlainText().replace("\n", "\r\n").toStdString();
    input.LimitDateText = LimitDateText->text().toStdString();
    input.UnlimitDate = UnlimitDateCheck->isChecked();
    input.LimitNumberText = LimitNumberText->text().toStdString();
    input.UnlimitNumber = UnlimitNumberCheck->isChecked();
    input.PictureNumber = PictureNumber;
    const std::optional<std::int16_t> made = MakeOyatuFromInput(input, this);
    // No value means an input was refused: an empty title, or a number outside 1 .. 65534. RetVal
    // then keeps its former result and the window stays open for correction.
    if (!made) return;
    RetVal = *made;
    if (RetVal == IDYES) hide();  // ends the modal show; otherwise the inputs stay for another snack
}

// Leaves RetVal alone, so a cancelled window reports the result of the last making, or 0 if there
// was none.
void OyatuMakeForm::CommandCancel_Click() { reject(); }

// The form and its picker child are built anew for each call, so a changed image set is drawn at
// the next opening. RetVal is static and is read after the modal show has ended.
std::int16_t RunOyatuMakeForm(QWidget* owner) {
    OyatuMakeForm form(owner);  // unloaded when this returns; RetVal and the picture number stay
    CurrentDialogs().ShowModalWindow(&form);
    return OyatuMakeForm::RetVal;
}
