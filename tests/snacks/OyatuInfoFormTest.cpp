// The information window: control places, filled texts, the drawn icon, and the modal show.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include "common/DateSerial.h"
#include "data/SampleSnacks.h"
#include "hiyabo/snacks/OyatuInfoForm.h"
#include "hiyabo/store/OyatuInfo.h"
#include "hiyabo/store/StoredDate.h"
#include "hiyabo/ui/HiyaboQtDialogs.h"
#include "tests/snacks/SnackTestFiles.h"

namespace {

// Qt allows one QApplication per process, so the first call creates it and later calls return the
// same one. QApplication keeps references to argc and argv, which is why they are static too.
QApplication& App() {
    static int argc = 1;
    static char name[] = "snack_tests";
    static char* argv[] = {name, nullptr};
    // The platform must be chosen before the application is constructed. A value already set in
    // the environment wins, so the tests can also run on a real screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    return app;
}

}  // namespace

TEST(OyatuInfoFormWindow, ControlsAtTheirPlacesAndFilled) {
    App();
    TempFolder dir("info_form");
    const int today = DateSerial(2026, 12, 16);
    // The texts count days from "today", so it is pinned before the request is built. The snack
    // below was opened 10 days earlier with a period of 30, which gives the 20 days left expected
    // further down.
    SetTodayForTesting(today);
    const std::string path = dir.File("onigiri.pac");
    ASSERT_EQ(WriteSnackFile(path, "おにぎり（うめ）\r\nのりたっぷり", OpenedDaysAgo(today, 10, 30), 0), "");

    OyatuInfoForm form;
    // At 15 twips per pixel, 4770 / 15 = 318 and 5010 / 15 = 334.
    EXPECT_EQ(form.size(), QSize(318, 334));  // 4770 x 5010 twips
    struct Place { QWidget* control; QRect rect; };
    const Place places[] = {
        {form.OyatuFileLabel, {64, 8, 249, 25}},     {form.OyatuNameText, {64, 40, 249, 129}},
        {form.Label3, {8, 176, 57, 17}},             {form.StatusInfoLabel, {64, 176, 249, 33}},
        {form.StoreDateCaptionLabel, {8, 216, 57, 17}}, {form.StoreDateLabel, {64, 216, 249, 17}},
        {form.NumbersLeftCaptionLabel, {8, 240, 49, 17}}, {form.NumbersLeftLabel, {64, 240, 249, 17}},
        {form.InfoTextLabel, {64, 264, 249, 33}},    {form.CommandOK, {216, 304, 97, 25}},
    };
    for (const Place& p : places) EXPECT_EQ(p.control->geometry(), p.rect) << p.control->objectName().toStdString();

    OyatuInfoRequest request = BuildOyatuInfo(path, "このおやつを冷蔵庫から出しました", false);
    form.Fill(request);
    EXPECT_EQ(form.windowTitle(), "おやつ情報 - onigiri.pac");
    EXPECT_EQ(form.OyatuFileLabel->text(), "onigiri.pac");
    EXPECT_EQ(form.OyatuNameText->toPlainText(), "おにぎり（うめ）\nのりたっぷり");
    // The first line holds the opening date, the second the period. value(1) yields an empty
    // string if there is no second line, so the test fails instead of reading out of range.
    EXPECT_EQ(form.StatusInfoLabel->text().split('\n').value(1), "賞味期間30日(あと20日)");
    EXPECT_EQ(form.NumbersLeftLabel->text(), "3個");
    // The form has not been shown, so isVisible() would be false for every control. isHidden()
    // tells whether this one was hidden on purpose.
    EXPECT_TRUE(form.StoreDateLabel->isHidden());
    EXPECT_TRUE(form.StoreDateCaptionLabel->isHidden());
    EXPECT_EQ(form.OyatuPicture->geometry(), QRect(8, 8, 51, 51));  // sized to its picture

    // The icon as the user sees it: the top-left magnified pixel of the rice ball's first drawn row.
    QImage shot = form.grab().toImage();
    // The 0 must match the picture number given to WriteSnackFile above.
    std::vector<std::uint8_t> pixels = SampleIconPixels(0);
    // Each icon pixel is drawn as a 3 x 3 block starting at 8, and the + 1 samples its centre: x =
    // 2 covers 14 to 16 and is read at 15. The mask drops the alpha byte before comparing.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(shot.pixel(8 + 3 * x + 1, 8 + 3 * y + 1) & 0xFFFFFF,
                      SamplePaletteColour(pixels[static_cast<std::size_t>(y * 16 + x)]))
                << x << "," << y;

    // Pictures are saved only when the variable names a folder; otherwise this block is skipped.
    if (QByteArray out = qgetenv("HIYABO_SCREENSHOT_DIR"); !out.isEmpty()) {
        form.grab().save(QString::fromUtf8(out) + "/oyatu_info_shelf.png");
        SetTodayForTesting(today - 7);  // stored a week ago, three days after opening
        WriteStoredDate(path);
        // WriteStoredDate took the earlier day, so today is set back before the fridge window is
        // built.
        SetTodayForTesting(today);
        OyatuInfoForm fridge;
        fridge.Fill(BuildOyatuInfo(path, "", true));
        fridge.grab().save(QString::fromUtf8(out) + "/oyatu_info_fridge.png");
    }
    ClearTodayForTesting();
}

TEST(OyatuInfoFormWindow, TextsAreShownAsWrittenNotAsMarkup) {
    App();
    TempFolder dir("info_plain");
    const std::string path = dir.File("<i>x.pac");  // a legal file name here, and a tag to a rich-text label
    ASSERT_EQ(WriteSnackFile(path, "<b>bold</b>", OyatuHeader{}, 0), "");
    OyatuInfoForm form;
    form.Fill(BuildOyatuInfo(path, "<u>message</u>", true));
    EXPECT_EQ(form.OyatuFileLabel->text(), "<i>x.pac");
    // text() returns the raw string even from a rich-text label, so the format has to be checked
    // as well. The search covers every label in the form.
    for (QLabel* label : form.findChildren<QLabel*>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
}

TEST(OyatuInfoFormWindow, ModalShowEndsWithOkAndIsCentredOnTheOwner) {
    App();
    TempFolder dir("info_modal");
    const std::string path = dir.File("a.pac");
    ASSERT_EQ(WriteSnackFile(path, "a", OyatuHeader{}, 1), "");
    QWidget owner;
    owner.setGeometry(100, 100, 700, 400);
    owner.show();

    QRect seen;
    QString title;
    // The timer can only fire once an event loop runs, which happens inside the blocking show
    // below. It must therefore be queued first, and its click on OK is what lets the show return.
    QTimer::singleShot(0, [&] {
        auto* form = qobject_cast<OyatuInfoForm*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        seen = form->frameGeometry();
        title = form->windowTitle();
        form->CommandOK->click();
    });
    HiyaboQtDialogs dialogs;
    SetCurrentDialogs(&dialogs);
    EXPECT_TRUE(ShowOyatuInfo(path, "", true, &owner, false));
    // The dialogs object is local to this test, so the global pointer is cleared before it goes
    // out of scope.
    SetCurrentDialogs(nullptr);
    EXPECT_EQ(title, "おやつ情報 - a.pac");
    // Centres are whole pixels, so odd and even sizes may differ slightly; 2 pixels are allowed.
    EXPECT_LE(std::abs(seen.center().x() - owner.frameGeometry().center().x()), 2);
    EXPECT_LE(std::abs(seen.center().y() - owner.frameGeometry().center().y()), 2);
}

// While more snacks of an intake follow, the window offers 「以降は表示しない」 beside OK and hands the
// user's tick back through the request; otherwise the box is hidden and nothing is written.
TEST(OyatuInfoFormWindow, SkipTheRestIsOfferedOnlyWhenMoreFollow) {
    App();
    TempFolder dir("info_skip");
    const std::string path = dir.File("a.pac");
    ASSERT_EQ(WriteSnackFile(path, "a", OyatuHeader{}, 1), "");
    HiyaboQtDialogs dialogs;
    struct Case {
        bool offered;
        bool tick;
    } cases[] = {{true, true}, {true, false}, {false, false}};
    for (const Case& c : cases) {
        // Both start as the opposite of what is expected, so the test fails if the timer never
        // runs or the answer is not written. With {true, false}, answer starts true and must
        // become false although the box was never touched.
        bool visible = !c.offered, answer = !c.tick;
        QTimer::singleShot(0, [&] {
            auto* form = qobject_cast<OyatuInfoForm*>(QApplication::activeModalWidget());
            ASSERT_NE(form, nullptr);
            // isVisible() is meaningful here because the window is open at this moment.
            visible = form->CheckSkipRest->isVisible();
            if (visible) {
                EXPECT_EQ(form->CheckSkipRest->text(), "以降は表示しない");
                EXPECT_EQ(form->CheckSkipRest->geometry(), QRect(8, 304, 201, 25));
                if (c.tick) form->CheckSkipRest->click();
                if (QByteArray out = qgetenv("HIYABO_SCREENSHOT_DIR"); !out.isEmpty() && c.tick)
                    form->grab().save(QString::fromUtf8(out) + "/oyatu_info_skip_rest.png");
            }
            form->CommandOK->click();
        });
        OyatuInfoRequest request = BuildOyatuInfo(path, "このおやつを冷蔵庫にしまいました", true);
        // The request carries only a pointer to answer, which must live until the window closes. A
        // null pointer means no more snacks follow.
        request.SkipRest = c.offered ? &answer : nullptr;
        dialogs.ShowOyatuInfoWindow(request);
        EXPECT_EQ(visible, c.offered);
        if (c.offered) {
            EXPECT_EQ(answer, c.tick);
        }
    }
}
