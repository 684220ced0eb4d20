// The picker, the confirmation and the maker window driven as a user would (offscreen, seam scripted),
// from the main window's menu entry to the new snack in the current room.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

#include "common/BitmapFile.h"
#include "common/OpfImageSet.h"
#include "hiyabo/snacks/OyatuFile.h"
#include "hiyabo/maker/OyatuMakeConfirmForm.h"
#include "hiyabo/maker/OyatuMakeModule.h"
#include "hiyabo/store/StoredDate.h"
#include "hiyabo/ui/OyatuloadForm.h"
#include "tests/maker/MakerSupport.h"

namespace {

bool Shows(const QLabel* label) { return !label->pixmap().isNull(); }

// The seam with the real confirmation window: filled, placed, looked at, answered by a click.
class RealConfirmDialogs : public ScriptedDialogs {
public:
    // Chooses the button that answers the confirmation: Yes unless a test sets it to false.
    bool answerYes = true;
    // What the window showed is copied into these fields because the form is gone when the call
    // returns. Each confirmation overwrites the values of the one before.
    QRect confirmGeometry;
    QRect ownerGeometry;
    QString shownTitle, shownDate, shownNumber;
    bool shownPicture = false;

    // The scripted version runs first for its bookkeeping and its answer is dropped; the answer
    // returned is the one the real form holds after the click.
    int ShowOyatuMakeConfirm(const OyatuMakeConfirmRequest& request) override {
        ScriptedDialogs::ShowOyatuMakeConfirm(request);
        // `Owner` may be null: `ownerGeometry` then keeps its earlier value.
        auto* owner = static_cast<QWidget*>(request.Owner);
        OyatuMakeConfirmForm form(owner);
        EXPECT_EQ(form.RetVal, IDNO);  // the close box answers No
        form.Fill(request);
        form.Place(owner);
        form.show();
        // Read while the window is shown, since the click below closes it.
        confirmGeometry = form.frameGeometry();
        if (owner) ownerGeometry = owner->frameGeometry();
        shownTitle = form.OyatuTitle->toPlainText();
        shownDate = form.LimitDateText->text();
        shownNumber = form.LimitNumberText->text();
        shownPicture = Shows(form.OyatuPicture);
        SaveShot(form, "confirm.png");
        (answerYes ? form.CommandYes : form.CommandNo)->click();
        EXPECT_FALSE(form.isVisible());
        return form.RetVal;
    }
};

class MakerWindowsTest : public MakerFixture {
protected:
    void SetUp() override {
        MakerFixture::SetUp();
        // Set after the base class's setup, so that `real` is the seam in force when the test body
        // starts.
        SetCurrentDialogs(&real);
    }
    RealConfirmDialogs real;
};

}  // namespace

TEST_F(MakerWindowsTest, PickerShowsTheTwelveBearsInFileOrder) {
    OyatuMakeImageForm picker(nullptr, AppSettings.OyatuPictureFile);
    EXPECT_EQ(picker.windowTitle(), "おやつ画像の選択");
    EXPECT_EQ(picker.Label1->text(), "おやつに使う画像を選んでください");
    EXPECT_EQ(picker.CommandCancel->text(), "ｷｬﾝｾﾙ");
    for (int i = 0; i < 12; ++i) {
        QImage expected;
        // Buttons count from 0 and pictures in the set from 1, so button `i` is compared with
        // picture `i + 1`.
        ASSERT_TRUE(DrawBitmapFromFile(AppSettings.OyatuPictureFile,
                                       GetOpfImageOffset(AppSettings.OyatuPictureFile, static_cast<std::int16_t>(i + 1)),
                                       2, expected));
        EXPECT_EQ(picker.ButtonPicture(i), expected) << i;
        EXPECT_EQ(picker.ButtonPicture(i).size(), QSize(34, 34));
        EXPECT_FALSE(picker.ImageSelectCommand[static_cast<std::size_t>(i)]->icon().isNull()) << i;
        // Row by row from the top left.
        const QPoint at = picker.ImageSelectCommand[static_cast<std::size_t>(i)]->pos();
        // Four columns 39 pixels apart and three rows 40 apart. Button 5 has column 5 % 4 = 1 and
        // row 5 / 4 = 1 and so lies at (47, 56).
        EXPECT_EQ(at, QPoint(std::array{8, 47, 86, 125}[static_cast<std::size_t>(i % 4)],
                             std::array{16, 56, 96}[static_cast<std::size_t>(i / 4)]))
            << i;
    }
    picker.show();
    picker.ImageSelectCommand[0]->click();
    SaveShot(picker, "picker.png");
}

TEST_F(MakerWindowsTest, PickerFirstOpenOkCancelAndReopen) {
    OyatuMakeImageForm picker(nullptr, AppSettings.OyatuPictureFile);
    picker.show();
    EXPECT_FALSE(Shows(picker.ImageSelected));  // first opening: nothing chosen
    // OK without a choice must say so and leave the picker open.
    picker.CommandOK->click();
    ASSERT_EQ(real.messages.size(), 1u);
    EXPECT_EQ(real.messages[0].text, "画像を選択してください");
    EXPECT_EQ(real.messages[0].icon, MsgIcon::Exclamation);
    EXPECT_TRUE(picker.isVisible());

    picker.ImageSelectCommand[6]->click();
    // Button 6 is picture 7; 0 is kept for "nothing chosen". The number is static, so it outlives
    // the closing of the picker and even the picker itself.
    EXPECT_EQ(OyatuMakeImageForm::SelectedPicture, 7);
    // QImage's comparison also looks at the pixel format, and the way through a pixmap may change
    // it, so both sides are brought to one format first.
    EXPECT_EQ(picker.ImageSelected->pixmap().toImage().convertToFormat(QImage::Format_ARGB32),
              picker.ButtonPicture(6).convertToFormat(QImage::Format_ARGB32));
    picker.CommandOK->click();
    EXPECT_FALSE(picker.isVisible());
    EXPECT_EQ(OyatuMakeImageForm::SelectedPicture, 7);

    picker.show();  // opened again: picture 7 at once
    EXPECT_TRUE(Shows(picker.ImageSelected));
    picker.ImageSelectCommand[2]->click();
    // Cancel does not go back to the accepted 7: neither that nor the 3 just clicked survives, and
    // the number becomes 0.
    picker.CommandCancel->click();
    EXPECT_FALSE(picker.isVisible());
    EXPECT_EQ(OyatuMakeImageForm::SelectedPicture, 0);

    picker.show();
    EXPECT_FALSE(Shows(picker.ImageSelected));
    picker.ImageSelectCommand[3]->click();
    picker.close();  // the close box: no check, the choice stays
    EXPECT_EQ(OyatuMakeImageForm::SelectedPicture, 4);
}

// Pictures the set lacks (a missing or short set, entries that are no 16 x 16 icon) are blank buttons that
// cannot be chosen, and the first showing says which file lacks them.
TEST_F(MakerWindowsTest, PickerOfAMissingOrShortSetDisablesBlankButtonsAndSaysSo) {
    const std::string shortSet = (root / "three.opf").string();
    // The index of the picture to copy counts from 0, while the result is one more than it: 1, 2
    // and 3 for the three calls.
    for (std::int16_t i = 0; i < 3; ++i)
        ASSERT_EQ(AppendOpfImageFromOpf(AppSettings.OyatuPictureFile, shortSet, i), i + 1);
    // Twelve entries pointing at one 1000 x 1000 picture: nothing to draw, and drawn quickly.
    const std::string hugeSet = (root / "huge.opf").string();
    {
        // Builds the set by hand: 516 bytes of header, then the bitmap and its mask. The header
        // holds the number of pictures at 256 and the table of their offsets from 260 on.
        std::string set(516, '\0');
        const std::vector<std::uint8_t> big = MakeBitmap8(1000, 1000, {}, {});
        const std::vector<std::uint8_t> mask = MakeBitmap1(16, 16, {});
        // Writes a 32-bit number with its lowest byte first, whatever the byte order of the
        // machine: 516 is 0x204 and becomes 04 02 00 00.
        auto put = [&](std::size_t at, std::uint32_t v) {
            for (int k = 0; k < 4; ++k) set[at + static_cast<std::size_t>(k)] = static_cast<char>(v >> (8 * k));
        };
        put(256, 12);
        // All twelve offsets name the same place, the first byte after the header.
        for (std::size_t i = 0; i < 12; ++i) put(260 + 4 * i, 516);
        // One entry more than there are pictures, at 260 + 48 = 308, holds the end of the data,
        // which is also the length of the file.
        put(260 + 4 * 12, static_cast<std::uint32_t>(516 + big.size() + mask.size()));
        set.append(big.begin(), big.end());
        set.append(mask.begin(), mask.end());
        std::ofstream(hugeSet, std::ios::binary).write(set.data(), static_cast<std::streamsize>(set.size()));
    }
    const std::string missing = (root / "none.opf").string();
    struct Case {
        std::string set;
        int pictures;
        std::string message;
    };
    // A set that exists but falls short is reported with its number of usable pictures, one that
    // can't be found with a message of its own. Both name the file on a separate line.
    const Case cases[] = {
        {shortSet, 3, "画像ファイルに使える画像が12枚のうち3枚しかありません。\r\n" + shortSet + "\r\n画像のないボタンは選べません。"},
        {hugeSet, 0, "画像ファイルに使える画像が12枚のうち0枚しかありません。\r\n" + hugeSet + "\r\n画像のないボタンは選べません。"},
        {missing, 0, "画像ファイルが見つかりません。\r\n" + missing + "\r\n画像のないボタンは選べません。"},
        {"", 0, "画像ファイルが見つかりません。\r\n\r\n画像のないボタンは選べません。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        OyatuMakeImageForm picker(nullptr, c.set);
        for (int i = 0; i < 12; ++i) {
            QPushButton* button = picker.ImageSelectCommand[static_cast<std::size_t>(i)];
            // The usable pictures come first: with three of them, buttons 0 to 2 are filled and
            // enabled and button 3 is the first blank one.
            EXPECT_EQ(picker.ButtonPicture(i).isNull(), i >= c.pictures) << i;
            EXPECT_EQ(button->icon().isNull(), i >= c.pictures) << i;
            EXPECT_EQ(button->isEnabled(), i < c.pictures) << i;
        }
        // `real` serves all the cases, so the messages of the one before must go, or the count
        // below would be wrong.
        real.messages.clear();
        OyatuMakeImageForm::SelectedPicture = 9;  // a number the set does not hold is no choice
        picker.show();
        ASSERT_EQ(real.messages.size(), 1u);
        EXPECT_EQ(real.messages[0].text, c.message);
        EXPECT_EQ(real.messages[0].icon, MsgIcon::Exclamation);
        EXPECT_FALSE(Shows(picker.ImageSelected));
        // Qt ignores click() on a disabled button, so the 0 found next comes from the showing,
        // which dropped the 9.
        picker.ImageSelectCommand[11]->click();  // blank: nothing happens
        EXPECT_EQ(OyatuMakeImageForm::SelectedPicture, 0);
        picker.CommandOK->click();
        EXPECT_TRUE(picker.isVisible());
        EXPECT_EQ(real.messages.back().text, "画像を選択してください");
        // A set without any usable picture offers nothing to choose, so its picker can't be closed
        // with OK.
        if (c.pictures > 0) {
            picker.ImageSelectCommand[2]->click();
            picker.CommandOK->click();
            EXPECT_FALSE(picker.isVisible());
            EXPECT_EQ(OyatuMakeImageForm::SelectedPicture, 3);
            picker.show();  // said once per loading
            // The two are the message about the set and the one about the missing choice; showing
            // the picker again adds none.
            EXPECT_EQ(real.messages.size(), 2u);
        }
        if (c.set == shortSet) SaveShot(picker, "picker-short.png");
        picker.hide();
    }
}

TEST_F(MakerWindowsTest, MakerWindowControls) {
    OyatuMakeForm form;
    EXPECT_EQ(form.windowTitle(), "長文おやつつく～る");
    EXPECT_EQ(form.Label2->text(), "おやつタイトル(255 byteを越えた部分は切り捨てられます)");
    EXPECT_EQ(form.LimitDateText->text(), "30");
    EXPECT_EQ(form.LimitNumberText->text(), "10");
    EXPECT_EQ(form.UnlimitDateCheck->text(), "無期限");
    EXPECT_EQ(form.UnlimitNumberCheck->text(), "無制限");
    EXPECT_EQ(form.CommandSelectImage->text(), "画像の選択");
    EXPECT_EQ(form.CommandMakeOyatu->text(), "おやつ作製");
    EXPECT_EQ(form.CommandCancel->text(), "ｷｬﾝｾﾙ");
    // Ticking "no limit" locks the field beside it and a second click frees it again. The number
    // of days and the number of snacks each have their own box and field.
    form.UnlimitDateCheck->click();
    EXPECT_FALSE(form.LimitDateText->isEnabled());
    form.UnlimitDateCheck->click();
    EXPECT_TRUE(form.LimitDateText->isEnabled());
    form.UnlimitNumberCheck->click();
    EXPECT_FALSE(form.LimitNumberText->isEnabled());
    form.show();
    SaveShot(form, "maker.png");
}

TEST_F(MakerWindowsTest, MenuEntryMakesASnackIntoTheCurrentRoom) {
    OyatuloadForm main;
    main.show();
    // Moved away from the screen's corner, so that a confirmation left at some default place would
    // fail the centring check below.
    main.move(200, 150);
    ASSERT_TRUE(main.mnuCreateOyatuMessage->isEnabled());
    // The name is given without an extension; the snack is looked for as kuma.pac further down.
    real.fileAnswers = {Made("kuma").string()};
    real.answers = {IDYES};  // move it into the fridge
    int shown = 0;
    // Called for each modal window, and nested: the maker's click on the image button opens the
    // picker, which enters this function again before that click returns. That makes `shown` 2.
    real.whileModalWindowOpen = [&](void* window) {
        ++shown;
        if (auto* picker = qobject_cast<OyatuMakeImageForm*>(static_cast<QDialog*>(window))) {
            picker->show();
            picker->ImageSelectCommand[3]->click();
            picker->CommandOK->click();
            return;
        }
        // ASSERT leaves just this lambda, not the test, which is why the lambda must return
        // nothing.
        auto* maker = qobject_cast<OyatuMakeForm*>(static_cast<QDialog*>(window));
        ASSERT_NE(maker, nullptr);
        maker->show();
        maker->OyatuText->setPlainText("くまのおやつ\nはちみつ味");
        maker->LimitDateText->setText("14");
        maker->UnlimitNumberCheck->click();
        maker->CommandSelectImage->click();
        // The confirmation, the file name and the move question are all answered inside this
        // click, so the result can be checked right after it.
        maker->CommandMakeOyatu->click();
        EXPECT_FALSE(maker->isVisible());  // made and moved: the maker closes
    };
    main.mnuCreateOyatuMessage->trigger();
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(OyatuMakeForm::RetVal, IDYES);
    // Button 3 of the picker is picture 4, and the maker has taken it over.
    EXPECT_EQ(OyatuMakeForm::PictureNumber, 4);

    // The confirmation showed what is stored, centred on the main window.
    EXPECT_EQ(real.shownTitle, "くまのおやつ\nはちみつ味");
    EXPECT_EQ(real.shownDate, "14日");
    EXPECT_EQ(real.shownNumber, "無制限");
    EXPECT_TRUE(real.shownPicture);
    // One pixel of play, because halving an odd difference between the sizes rounds.
    EXPECT_LE(std::abs(real.confirmGeometry.center().x() - real.ownerGeometry.center().x()), 1)
        << real.confirmGeometry.x() << "," << real.confirmGeometry.width() << " " << real.ownerGeometry.x() << ","
        << real.ownerGeometry.width();
    EXPECT_LE(std::abs(real.confirmGeometry.center().y() - real.ownerGeometry.center().y()), 1);

    // The snack lies in the current room with its stored-date file, and the fridge list shows it.
    const auto snack = Room0("kuma.pac");
    ASSERT_TRUE(std::filesystem::exists(snack));
    EXPECT_FALSE(std::filesystem::exists(Made("kuma.pac")));
    EXPECT_TRUE(std::filesystem::exists(StoredDatePath(snack.string())));
    // The line break typed as \n is stored as \r\n.
    EXPECT_EQ(ReadOyatuTitle(snack.string()), "くまのおやつ\r\nはちみつ味");
    const OyatuHeader h = ReadOyatuHeader(snack.string());
    EXPECT_EQ(h.LimitDays, 14);
    // -1 stands for a snack without a limit on its number.
    EXPECT_EQ(h.NumbersLeft, -1);
    const std::int32_t o = GetOpfImageOffset(AppSettings.OyatuPictureFile, 4);
    // The picture's 1460 bytes are copied unchanged to position 904. As substr(904) runs to the
    // end of the file, this also shows that nothing follows them: the snack is 904 + 1460 = 2364
    // bytes long.
    EXPECT_EQ(ReadAll(snack).substr(904), ReadAll(AppSettings.OyatuPictureFile).substr(static_cast<std::size_t>(o), 1460));
    ASSERT_EQ(main.OyatuListBoxRef->count(), 1);
    EXPECT_NE(main.OyatuListBoxRef->item(0)->text().indexOf("kuma.pac"), -1);
}

TEST_F(MakerWindowsTest, MakingWithoutMovingKeepsTheMakerOpenAndThePictureForLater) {
    // The number is static, so setting it here has the effect of an earlier choice and the picker
    // need not be opened.
    OyatuMakeForm::PictureNumber = 5;  // chosen in an earlier opening
    real.fileAnswers = {Made("one.pac").string()};
    // The answers are used up in the order of the questions, so both must be listed, the plain OK
    // included.
    real.answers = {IDOK, IDNO};  // the empty-text message, then the move question
    real.whileModalWindowOpen = [&](void* window) {
        auto* maker = qobject_cast<OyatuMakeForm*>(static_cast<QDialog*>(window));
        ASSERT_NE(maker, nullptr);
        maker->show();
        maker->CommandMakeOyatu->click();  // empty text
        EXPECT_EQ(real.messages.back().text, "おやつのタイトルを入力してください");
        maker->OyatuText->setPlainText("five");
        maker->CommandMakeOyatu->click();
        EXPECT_TRUE(maker->isVisible());  // not moved: the inputs stay
        EXPECT_EQ(maker->OyatuText->toPlainText(), "five");
        // The maker is still open after a snack that was not moved, so the test has to close it
        // itself.
        maker->CommandCancel->click();
    };
    OyatuloadForm main;
    main.mnuCreateOyatuMessage->trigger();
    EXPECT_EQ(OyatuMakeForm::RetVal, IDNO);
    EXPECT_EQ(main.OyatuListBoxRef->count(), 0);
    const std::int32_t o = GetOpfImageOffset(AppSettings.OyatuPictureFile, 5);
    // Picture 5 must be in the snack although no picker was opened in this test.
    EXPECT_EQ(ReadAll(Made("one.pac")).substr(904),
              ReadAll(AppSettings.OyatuPictureFile).substr(static_cast<std::size_t>(o), 1460));
}

// A picture chosen in an earlier opening that the image set, swapped for a shorter one, no longer holds: the
// maker takes the set's first picture instead and says so once; every making then succeeds with it.
TEST_F(MakerWindowsTest, APictureTheSetNoLongerHoldsIsReplacedOnce) {
    const std::string shortSet = (root / "three.opf").string();
    for (std::int16_t i = 0; i < 3; ++i)
        ASSERT_EQ(AppendOpfImageFromOpf(AppSettings.OyatuPictureFile, shortSet, i), i + 1);
    // Swapped before the maker opens, so its remembered number 10 meets a set of three.
    AppSettings.OyatuPictureFile = shortSet;
    OyatuMakeForm::PictureNumber = 10;  // chosen from the set of twelve
    real.fileAnswers = {Made("one.pac").string(), Made("two.pac").string()};
    real.whileModalWindowOpen = [&](void* window) {
        auto* maker = qobject_cast<OyatuMakeForm*>(static_cast<QDialog*>(window));
        ASSERT_NE(maker, nullptr);
        maker->show();
        maker->OyatuText->setPlainText("kuma");
        for (int making = 0; making < 2; ++making) {
            // Filled anew for each making, as the move question uses the answer up.
            real.answers = {IDNO};  // not moved into the fridge
            maker->CommandMakeOyatu->click();
        }
        maker->CommandCancel->click();
    };
    RunOyatuMakeForm(nullptr);
    // The second opening needs a hook that does nothing: the first one would make two more snacks
    // and ask for file names that are used up.
    real.whileModalWindowOpen = [](void*) {};
    RunOyatuMakeForm(nullptr);  // a second opening says nothing more

    const std::string replaced =
        "前に選んだ10番目の画像は、画像ファイルにありません。代わりに1番目の画像を使います。\r\n" + shortSet;
    std::vector<std::string> texts;
    for (const auto& m : real.messages) texts.push_back(m.text);
    // Counted over two makings and two openings, so a repeat in either would show.
    EXPECT_EQ(std::count(texts.begin(), texts.end(), replaced), 1) << ::testing::PrintToString(texts);
    for (const std::string& t : texts) EXPECT_EQ(t.find(kPictureMissingMessage), std::string::npos) << t;
    // The replacement is remembered as the new choice, which is why the later making and opening
    // find a picture the set holds.
    EXPECT_EQ(OyatuMakeForm::PictureNumber, 1);
    const std::int32_t o = GetOpfImageOffset(shortSet, 1);
    // Both snacks must carry picture 1 of the short set, the second one as well, for which no
    // message appeared.
    for (const char* made : {"one.pac", "two.pac"})
        EXPECT_EQ(ReadAll(Made(made)).substr(904), ReadAll(shortSet).substr(static_cast<std::size_t>(o), 1460)) << made;
}
