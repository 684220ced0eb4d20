// The confirmation window at its design size (twips / 15 = pixels), and hiyabo's seam entry for it.
#include "OyatuMakeConfirmForm.h"

#include "common/QtDialogs.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>

#include "common/BitmapFile.h"
#include "common/Twips.h"
#include "hiyabo/snacks/OyatuInfoForm.h"
#include "hiyabo/maker/OyatuMakeModule.h"

namespace {

// Builds a fixed-size yes/no window, fills it from a request and turns the pressed button into a
// return code. RunOyatuMakeConfirmForm drives the order: construct, Fill, Place, exec, then read
// RetVal. The click handlers store their answer before they hide the window, and hiding ends exec.
// Placing happens twice, because the frame's size counts in the centring and is settled only by
// the showing.
QLabel* AddLabel(QWidget* parent, const char* name, const QString& text, QRect place) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setGeometry(place);
    // Without this Qt guesses the format, and a text that looks like markup would be rendered
    // instead of shown as written.
    label->setTextFormat(Qt::PlainText);
    return label;
}

}  // namespace

OyatuMakeConfirmForm::OyatuMakeConfirmForm(QWidget* owner) : QDialog(owner) {
    setObjectName("OyatuMakeConfirmForm");
    setWindowTitle(kOyatuMakeCaption);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    // In pixels 4905 / 15 = 327 wide and 3450 / 15 = 230 high.
    setFixedSize(4905 / kTwipsPerPixel, 3450 / kTwipsPerPixel);

    Label1 = AddLabel(this, "Label1", "作製するおやつの内容", Twips(120, 120, 4000, 255));
    Label2 = AddLabel(this, "Label2", "タイトル", Twips(120, 480, 700, 255));
    OyatuTitle = new QPlainTextEdit(this);
    OyatuTitle->setObjectName("OyatuTitle");
    OyatuTitle->setGeometry(Twips(900, 480, 3855, 1215));
    OyatuTitle->setReadOnly(true);
    OyatuTitle->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QPalette buttonFace = OyatuTitle->palette();
    // The read-only title box takes the button colour as its background, so it doesn't look like a
    // field to type in.
    buttonFace.setColor(QPalette::Base, buttonFace.color(QPalette::Button));
    OyatuTitle->setPalette(buttonFace);

    Label6 = AddLabel(this, "Label6", "画像", Twips(120, 1800, 700, 255));
    OyatuPicture = AddLabel(this, "OyatuPicture", "", Twips(900, 1800, 765, 765));
    Label3 = AddLabel(this, "Label3", "賞味期限", Twips(2040, 1800, 900, 255));
    LimitDateText = AddLabel(this, "LimitDateText", "期限の数値", Twips(3000, 1800, 1500, 255));
    Label4 = AddLabel(this, "Label4", "個数", Twips(2040, 2160, 900, 255));
    LimitNumberText = AddLabel(this, "LimitNumberText", "おやつの個数", Twips(3000, 2160, 1500, 255));
    Label5 = AddLabel(this, "Label5", "この内容でおやつを作製してよろしいですか", Twips(120, 2640, 4635, 255));
    Label5->setAlignment(Qt::AlignCenter);

    CommandYes = new QPushButton("はい (&Y)", this);
    CommandYes->setObjectName("CommandYes");
    CommandYes->setGeometry(Twips(1140, 2940, 1215, 375));
    CommandYes->setDefault(true);
    connect(CommandYes, &QPushButton::clicked, this, &OyatuMakeConfirmForm::CommandYes_Click);
    CommandNo = new QPushButton("いいえ (&N)", this);
    CommandNo->setObjectName("CommandNo");
    CommandNo->setGeometry(Twips(2520, 2940, 1215, 375));
    connect(CommandNo, &QPushButton::clicked, this, &OyatuMakeConfirmForm::CommandNo_Click);
}

void OyatuMakeConfirmForm::Fill(const OyatuMakeConfirmRequest& request) {
    // The request's title carries Windows line breaks; the text box needs a single "\n" for each
    // line.
    OyatuTitle->setPlainText(QString::fromStdString(request.Title).replace("\r\n", "\n"));
    LimitDateText->setText(QString::fromStdString(request.LimitDate));
    LimitNumberText->setText(QString::fromStdString(request.LimitNumber));
    QImage icon;
    // When the bitmap can't be drawn the picture label stays empty and the question is still
    // asked. A drawn icon sets the label's size, replacing the 51 pixel square of the design.
    if (DrawBitmapFromFile(request.PicturePath, request.PictureOffset, 3, icon)) {
        OyatuPicture->setPixmap(QPixmap::fromImage(icon));
        OyatuPicture->resize(icon.size());
    }
}

void OyatuMakeConfirmForm::Place(QWidget* owner) {
    owner_ = owner;
    QRect area;
    if (owner) area = owner->frameGeometry();
    else if (QScreen* screen = QApplication::primaryScreen()) area = screen->geometry();
    if (!area.isValid()) return;
    // Outer sizes on both sides; the frame is known only once the window is shown, so showEvent places again.
    const QSize outer = frameGeometry().size();
    // With an owner at left 100, 600 wide, and an outer width of 327, the left edge is 100 + 273 /
    // 2 = 236, the half pixel being dropped.
    move(area.left() + (area.width() - outer.width()) / 2, area.top() + (area.height() - outer.height()) / 2);
}

void OyatuMakeConfirmForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous shows come from the window system, such as a restore after minimising; centring
    // then would undo a move by the user.
    if (!event->spontaneous()) Place(owner_);
}

void OyatuMakeConfirmForm::CommandYes_Click() {
    RetVal = IDYES;
    hide();
}

void OyatuMakeConfirmForm::CommandNo_Click() {
    RetVal = IDNO;
    hide();
}

int RunOyatuMakeConfirmForm(const OyatuMakeConfirmRequest& request) {
    auto* owner = static_cast<QWidget*>(request.Owner);
    // The parent is the topmost window, while the centring uses the request's own owner, or the
    // screen when that is null.
    OyatuMakeConfirmForm form(TopmostWindow(owner));  // loaded, shown and unloaded within one making
    form.Fill(request);
    form.Place(owner);
    form.exec();
    return form.RetVal;
}
