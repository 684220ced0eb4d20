// The picker's controls at their design places (twips / 15 = pixels) and its Load, Activate and clicks.
#include "OyatuMakeImageForm.h"

#include <QFrame>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QShowEvent>

#include <filesystem>

#include "common/BitmapFile.h"
#include "common/Dialogs.h"
#include "common/OpfImageSet.h"
#include "common/Twips.h"
#include "hiyabo/store/Startup.h"

namespace {

// Loads up to twelve pictures from an image set into a grid of buttons and lets the user pick one
// by number. The constructor draws them once into pictures_, and the buttons, HoldsPicture,
// FirstPicture and the preview all work from that array. SelectedPicture is static and carries the
// choice both ways: the caller sets it before showing, showEvent checks it and restores the
// preview, and clicks change it. Picture numbers run from 1 to 12, array indexes from 0 to 11, and
// 0 means no choice.
constexpr int kColumnsX[] = {120, 705, 1290, 1875};
// Rows lie 600 twips apart, exactly a button's height, so they touch; columns step by 585 for a
// width of 580.
constexpr int kRowsY[] = {240, 840, 1440};

}  // namespace

std::string ImageSetShortageMessage(const std::string& imageSet, int pictures) {
    std::error_code ec;
    // A count above 0 proves the file was read, so the disk is asked only at 0, to tell a file
    // without usable pictures from a missing one. The error code overload makes a failed lookup
    // count as missing instead of throwing.
    const std::string what = pictures > 0 || std::filesystem::is_regular_file(imageSet, ec)
                                 ? "画像ファイルに使える画像が12枚のうち" + std::to_string(pictures) + "枚しかありません。"
                                 : std::string("画像ファイルが見つかりません。");
    return what + "\r\n" + imageSet + "\r\n画像のないボタンは選べません。";
}

std::string PictureReplacedMessage(const std::string& imageSet, int chosen, int replacement) {
    const std::string instead = replacement > 0 ? std::to_string(replacement) + "番目の画像" : std::string("標準の画像");
    return "前に選んだ" + std::to_string(chosen) + "番目の画像は、画像ファイルにありません。代わりに" + instead +
           "を使います。\r\n" + imageSet;
}

// Gives the maker the lowest number the set holds when its remembered picture is gone; 0 makes it
// fall back to the template's icon.
std::int16_t OyatuMakeImageForm::FirstPicture() const {
    for (std::int16_t n = 1; n <= 12; ++n)
        if (HoldsPicture(n)) return n;
    return 0;
}

OyatuMakeImageForm::OyatuMakeImageForm(QWidget* owner, const std::string& imageSet)
    : QDialog(owner), imageSet_(imageSet) {
    setObjectName("OyatuMakeImageForm");
    setWindowTitle("おやつ画像の選択");
    // Fixed single border with a close box, no minimise or maximise box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(3615 / kTwipsPerPixel, 3240 / kTwipsPerPixel);

    Label1 = new QLabel("おやつに使う画像を選んでください", this);
    Label1->setObjectName("Label1");
    Label1->move(120 / kTwipsPerPixel, 120 / kTwipsPerPixel);
    Label1->adjustSize();

    ImageSelected = new QLabel(this);
    ImageSelected->setObjectName("ImageSelected");
    ImageSelected->setGeometry(Twips(120, 600, 580, 580));
    ImageSelected->setFrameStyle(QFrame::Box | QFrame::Plain);
    ImageSelected->setAlignment(Qt::AlignCenter);

    FrameIcons = new QFrame(this);
    FrameIcons->setObjectName("FrameIcons");
    FrameIcons->setGeometry(Twips(960, 480, 2580, 2175));
    FrameIcons->setFrameStyle(QFrame::Box | QFrame::Sunken);

    for (int i = 0; i < 12; ++i) {
        auto* button = new QPushButton(FrameIcons);
        button->setObjectName(QString("ImageSelectCommand(%1)").arg(i));
        // Buttons fill the grid row by row: i = 6 gives column 2 and row 1, so x = 1290 and y =
        // 840.
        button->setGeometry(Twips(kColumnsX[i % 4], kRowsY[i / 4], 580, 600));
        ImageSelectCommand[static_cast<std::size_t>(i)] = button;
        // The index is captured by value, since the loop variable is gone by the time a click
        // arrives.
        connect(button, &QPushButton::clicked, this, [this, i] { ImageSelectCommand_Click(i); });
    }

    CommandOK = new QPushButton("OK", this);
    CommandOK->setObjectName("CommandOK");
    CommandOK->setGeometry(Twips(1200, 2760, 1095, 375));
    connect(CommandOK, &QPushButton::clicked, this, &OyatuMakeImageForm::CommandOK_Click);
    CommandCancel = new QPushButton("ｷｬﾝｾﾙ", this);
    CommandCancel->setObjectName("CommandCancel");
    CommandCancel->setGeometry(Twips(2400, 2760, 1095, 375));
    connect(CommandCancel, &QPushButton::clicked, this, &OyatuMakeImageForm::CommandCancel_Click);

    // The drawing surface lies below the visible client area, as in the designer.
    DummyPicture = new QLabel(this);
    DummyPicture->setObjectName("DummyPicture");
    // 3360 twips is below the window's height of 3240, so this label is never in view.
    DummyPicture->move(120 / kTwipsPerPixel, 3360 / kTwipsPerPixel);

    // Load. A picture the set lacks is left out rather than taking the previous button's drawing.
    for (int i = 0; i < 12; ++i) {
        QImage picture;
        const std::int32_t offset = GetOpfImageOffset(imageSet, static_cast<std::int16_t>(i + 1));
        // A missing entry and a failed drawing end alike, as a null image, which HoldsPicture and
        // showEvent read as "not in the set".
        if (offset < 0 || !DrawBitmapFromFile(imageSet, offset, 2, picture)) picture = QImage();
        DummyPicture->setPixmap(QPixmap::fromImage(picture));
        DummyPicture->adjustSize();
        pictures_[static_cast<std::size_t>(i)] = picture;
        QPushButton* button = ImageSelectCommand[static_cast<std::size_t>(i)];
        if (!picture.isNull()) {
            button->setIcon(QIcon(QPixmap::fromImage(picture)));
            button->setIconSize(picture.size());
            ++pictureCount_;
        }
        button->setEnabled(!picture.isNull());  // a blank button would choose a picture the set lacks
    }
}

void OyatuMakeImageForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (event->spontaneous()) return;  // a window coming back from being minimised is no new showing
    // The range test comes first, because it guards the array index.
    if (SelectedPicture >= 1 && SelectedPicture <= 12 && pictures_[static_cast<std::size_t>(SelectedPicture - 1)].isNull())
        SelectedPicture = 0;  // a number the set does not hold is no choice
    if (SelectedPicture >= 1 && SelectedPicture <= 12) {
        ShowSelected(pictures_[static_cast<std::size_t>(SelectedPicture - 1)]);
    } else {
        DummyPicture->clear();
        ShowSelected(QImage());
    }
    if (pictureCount_ < 12 && !shortageShown_) {
        // Set before the message opens, so a further showing while it is up can't bring a second
        // one.
        shortageShown_ = true;
        ShowMessage(ImageSetShortageMessage(imageSet_, pictureCount_), kAppTitle, MsgIcon::Exclamation);
    }
}

void OyatuMakeImageForm::ShowSelected(const QImage& picture) {
    if (picture.isNull()) ImageSelected->clear();
    else ImageSelected->setPixmap(QPixmap::fromImage(picture));
}

void OyatuMakeImageForm::ImageSelectCommand_Click(int index) {
    ShowSelected(pictures_[static_cast<std::size_t>(index)]);
    // The choice is stored at the click, not at OK.
    SelectedPicture = static_cast<std::int16_t>(index + 1);
}

void OyatuMakeImageForm::CommandOK_Click() {
    // Without a choice the window stays open after the message, so the user can still pick or
    // cancel.
    if (SelectedPicture != 0) hide();
    else ShowMessage(kSelectPictureMessage, kAppTitle, MsgIcon::Exclamation);
}

void OyatuMakeImageForm::CommandCancel_Click() {
    // The maker ignores 0 and keeps its earlier picture number, so cancelling drops what was
    // clicked here.
    SelectedPicture = 0;
    hide();
}
