// The information window: controls at their design places (twips / 15 = pixels), filled from a request.
#include "OyatuInfoForm.h"

#include "common/QtDialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>

#include "common/BitmapFile.h"
#include "common/Twips.h"

namespace {

// Qt labels break lines at LF; the composed texts use CR LF.
QString Lines(const std::string& text) {
    // Only the CR LF pair is replaced, so "A\r\nB" becomes "A\nB"; a lone LF passes through and
    // breaks the line as well.
    return QString::fromStdString(text).replace("\r\n", "\n");
}

// `place` is already in pixels, as the callers convert with Twips. The label belongs to `parent`,
// which deletes it; `twoLines` lets a long text wrap inside its box instead of being cut at the
// right edge.
QLabel* AddLabel(QWidget* parent, const char* name, const QString& text, QRect place, bool twoLines = false) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setGeometry(place);
    label->setTextFormat(Qt::PlainText);  // a file name such as "<i>x.pac" is shown as it is, not as markup
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setWordWrap(twoLines);
    return label;
}

}  // namespace

// The texts given to the controls here are placeholders that Fill replaces before RunOyatuInfoForm
// shows the window; only the captions 状態, 保存日 and 残り数 stay.
OyatuInfoForm::OyatuInfoForm(QWidget* owner) : QDialog(owner) {
    setObjectName("OyatuInfoForm");
    setWindowTitle("おやつ情報");
    // Fixed dialog border without minimise, maximise or close box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint);
    // 4770 / 15 = 318 and 5010 / 15 = 334 pixels. Place relies on this fixed size, as it centres
    // the window before it is shown.
    setFixedSize(4770 / kTwipsPerPixel, 5010 / kTwipsPerPixel);

    OyatuPicture = AddLabel(this, "OyatuPicture", "", Twips(120, 120, 735, 735));
    OyatuFileLabel = AddLabel(this, "OyatuFileLabel", "Label1", Twips(960, 120, 3735, 375));
    OyatuFileLabel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // Replaces the top alignment from AddLabel, so that the single line sits in the middle of its
    // sunken frame.
    OyatuFileLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    OyatuNameText = new QPlainTextEdit("Text1", this);
    OyatuNameText->setObjectName("OyatuNameText");
    OyatuNameText->setGeometry(Twips(960, 600, 3735, 1935));
    OyatuNameText->setReadOnly(true);
    OyatuNameText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // palette() gives a read-only reference, so a copy is changed and set back. With the button
    // colour as its base the box looks like a display and not like an input field.
    QPalette buttonFace = OyatuNameText->palette();
    buttonFace.setColor(QPalette::Base, buttonFace.color(QPalette::Button));
    OyatuNameText->setPalette(buttonFace);

    Label3 = AddLabel(this, "Label3", "状態", Twips(120, 2640, 855, 255));
    StatusInfoLabel = AddLabel(this, "StatusInfoLabel", "開封情報", Twips(960, 2640, 3735, 495), true);
    StoreDateCaptionLabel = AddLabel(this, "StoreDateCaptionLabel", "保存日", Twips(120, 3240, 855, 255));
    StoreDateLabel = AddLabel(this, "StoreDateLabel", "保存日情報", Twips(960, 3240, 3735, 255));
    NumbersLeftCaptionLabel = AddLabel(this, "NumbersLeftCaptionLabel", "残り数", Twips(120, 3600, 735, 255));
    NumbersLeftLabel = AddLabel(this, "NumbersLeftLabel", "残り数情報", Twips(960, 3600, 3735, 255));
    InfoTextLabel = AddLabel(this, "InfoTextLabel", "その他のインフォメーション", Twips(960, 3960, 3735, 495), true);

    CommandOK = new QPushButton("OK", this);
    CommandOK->setObjectName("CommandOK");
    CommandOK->setGeometry(Twips(3240, 4560, 1455, 375));
    // Enter presses this button. Escape closes the dialog too, through QDialog's own reject.
    CommandOK->setDefault(true);
    connect(CommandOK, &QPushButton::clicked, this, &OyatuInfoForm::CommandOK_Click);

    CheckSkipRest = new QCheckBox("以降は表示しない", this);
    CheckSkipRest->setObjectName("CheckSkipRest");
    CheckSkipRest->setGeometry(Twips(120, 4560, 3015, 375));
    CheckSkipRest->setVisible(false);
}

void OyatuInfoForm::Fill(const OyatuInfoRequest& request) {
    setWindowTitle(QString::fromStdString(request.Caption));
    OyatuFileLabel->setText(QString::fromStdString(request.FileName));
    OyatuNameText->setPlainText(Lines(request.Title));
    InfoTextLabel->setText(Lines(request.InfoText));
    StoreDateLabel->setText(QString::fromStdString(request.StoreDate));
    // The date and its caption are switched together, so that no caption is left standing beside
    // an empty place.
    StoreDateLabel->setVisible(request.StoreDateVisible);
    StoreDateCaptionLabel->setVisible(request.StoreDateVisible);
    QImage icon;
    // When nothing could be drawn, the picture label keeps its empty text and its design size of
    // 735 / 15 = 49 pixels square.
    if (DrawBitmapFromFile(request.PicturePath, request.PictureOffset, request.Magnification, icon)) {
        OyatuPicture->setPixmap(QPixmap::fromImage(icon));
        OyatuPicture->resize(icon.size());  // the box sizes to its picture
    }
    StatusInfoLabel->setText(Lines(request.StatusInfo));
    NumbersLeftLabel->setText(QString::fromStdString(request.NumbersLeft));
    // The SkipRest pointer is both the switch for showing the box and the place its tick is
    // written to.
    CheckSkipRest->setVisible(request.SkipRest != nullptr);
}

void OyatuInfoForm::Place(QWidget* owner) {
    QRect area;
    if (owner) area = owner->frameGeometry();
    else if (QScreen* screen = QApplication::primaryScreen()) area = screen->geometry();
    // Without an owner and without a screen `area` is still the invalid default rectangle, and the
    // window stays where the system puts it.
    if (!area.isValid()) return;
    // An owner frame 800 pixels wide at left 100 gives 100 + (800 - 318) / 2 = 341.
    move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);
}

void OyatuInfoForm::CommandOK_Click() { accept(); }

void RunOyatuInfoForm(const OyatuInfoRequest& request) {
    // The cast checks nothing: Owner must really point to a QWidget. A null owner makes Place use
    // the screen.
    QWidget* owner = request.CentreOnOwner ? static_cast<QWidget*>(request.Owner) : nullptr;
    // Owned by whatever waits on top (the progress window of a batch, say), so that it stacks above it.
    OyatuInfoForm form(TopmostWindow(owner));  // a fresh window per call, gone when this returns
    form.Fill(request);
    form.Place(owner);
    form.exec();
    // Read after exec has returned and while the form still exists. The tick is handed back
    // however the window was closed, since the result of exec is not looked at.
    if (request.SkipRest != nullptr) *request.SkipRest = form.CheckSkipRest->isChecked();
}
