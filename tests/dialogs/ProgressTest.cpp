// The progress window of long work: what the scripted seam records, and the Qt window's cancel.
#include <gtest/gtest.h>

#include <cstdlib>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include "common/Dialogs.h"
#include "common/QtDialogs.h"
#include "tests/support/QtApp.h"

namespace {

// Cancelling at step 2 of 3 makes that step and the following one return false, as a real cancel
// stays in force. Steps after the cancel are recorded too, so three entries are expected, and
// entry 1 is the second step.
TEST(ProgressSeam, ScriptedStepsAreRecordedAndCancelHoldsFromTheChosenStep) {
    ScriptedDialogs scripted;
    scripted.cancelProgressAtStep = 2;
    std::unique_ptr<Progress> progress = scripted.BeginProgress({"ヒヤボ", "しまっています", 3, true, nullptr});
    EXPECT_TRUE(progress->Step(1, "a.pac"));
    EXPECT_FALSE(progress->Step(2, "b.pac"));
    EXPECT_FALSE(progress->Step(3));
    ASSERT_EQ(scripted.progressRequests.size(), 1u);
    EXPECT_EQ(scripted.progressRequests[0].Text, "しまっています");
    ASSERT_EQ(scripted.progressSteps.size(), 3u);
    EXPECT_EQ(scripted.progressSteps[1].done, 2);
    EXPECT_EQ(scripted.progressSteps[1].total, 3);
    EXPECT_EQ(scripted.progressSteps[1].text, "b.pac");
}

// CurrentDialogs still gives a usable object when none is installed, so long work can report its
// steps without checking first.
TEST(ProgressSeam, WithoutAProgramsSeamNothingIsShownAndNothingCancels) {
    SetCurrentDialogs(nullptr);
    std::unique_ptr<Progress> progress = CurrentDialogs().BeginProgress({"ヒヤボ", "x", 2, true, nullptr});
    EXPECT_TRUE(progress->Step(1));
    EXPECT_TRUE(progress->Step(2));
}

// The Qt progress window of the running program, once it shows.
QDialog* ShownProgressWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "OyatuProgress" && w->isVisible()) return qobject_cast<QDialog*>(w);
    return nullptr;
}

// Starts long work and steps it until its window shows (after half a second).
QDialog* StepUntilShown(Progress& progress, int& done) {
    for (int i = 0; i < 100 && !ShownProgressWindow(); ++i) {
        QThread::msleep(10);
        EXPECT_TRUE(progress.Step(++done, "x.pac"));
    }
    return ShownProgressWindow();
}


TEST(ProgressSeam, TheQtWindowAppearsForLongWorkAndItsCancelButtonStopsIt) {
    TestApplication();
    QtDialogs qt;
    std::unique_ptr<Progress> progress = qt.BeginProgress({"ヒヤボ", "展開しています", 100, true, nullptr});
    int done = 0;
    QDialog* shown = StepUntilShown(*progress, done);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->windowTitle(), "ヒヤボ");
    QLabel* text = shown->findChild<QLabel*>("ProgressText");
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->text().startsWith("展開しています"));
    QProgressBar* bar = shown->findChild<QProgressBar*>("ProgressBar");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->text(), QString("%1 / 100").arg(done));
    QPushButton* cancel = shown->findChild<QPushButton*>("ProgressCancel");
    ASSERT_NE(cancel, nullptr);
    cancel->click();
    EXPECT_FALSE(progress->Step(++done));
    // A cancelled window stays hidden while the work winds down.
    for (int i = 0; i < 5; ++i) {
        QThread::msleep(120);
        EXPECT_FALSE(progress->Step(++done));
        EXPECT_EQ(ShownProgressWindow(), nullptr);
    }
}

// Enter and Space are what a user presses to close a window that waits; they never mean Cancel.
TEST(ProgressSeam, KeysNeverPressCancelAndNothingCancelsPastTheLastSafePoint) {
    TestApplication();
    QtDialogs qt;
    std::unique_ptr<Progress> progress = qt.BeginProgress({"ヒヤボ", "しまっています", 50, true, nullptr});
    int done = 0;
    QDialog* shown = StepUntilShown(*progress, done);
    ASSERT_NE(shown, nullptr);
    QPushButton* cancel = shown->findChild<QPushButton*>("ProgressCancel");
    ASSERT_NE(cancel, nullptr);
    // Enter presses a dialog's default or focused auto-default button, Space its focused button: キャンセル
    // is none of them and never takes the focus.
    EXPECT_EQ(cancel->focusPolicy(), Qt::NoFocus);
    EXPECT_FALSE(cancel->isDefault());
    EXPECT_FALSE(cancel->autoDefault());
    EXPECT_FALSE(cancel->hasFocus());
    EXPECT_TRUE(progress->Step(++done));
    EXPECT_TRUE(shown->isVisible());
    // Past the last safe point neither Escape nor the close box stops the work or hides its window.
    progress->EndCancel();
    EXPECT_FALSE(cancel->isEnabled());
    if (const char* shots = std::getenv("HIYABO_SHOTS"); shots != nullptr && *shots != '\0')
        shown->grab().save(QString(shots) + "/progress-finishing.png");
    shown->reject();  // what Escape does
    shown->close();   // the close box
    EXPECT_TRUE(progress->Step(++done));
    EXPECT_TRUE(shown->isVisible());
    // The work is done: the window goes before the final message, and later steps do not bring it back.
    progress->Close();
    EXPECT_FALSE(shown->isVisible());
    EXPECT_TRUE(progress->Step(++done));
    EXPECT_EQ(ShownProgressWindow(), nullptr);
}

TEST(ProgressSeam, EscapeBeforeTheLastSafePointCancels) {
    TestApplication();
    QtDialogs qt;
    std::unique_ptr<Progress> progress = qt.BeginProgress({"ヒヤボ", "捨てています", 50, true, nullptr});
    int done = 0;
    QDialog* shown = StepUntilShown(*progress, done);
    ASSERT_NE(shown, nullptr);
    shown->reject();  // what Escape does
    EXPECT_FALSE(progress->Step(++done));
    EXPECT_EQ(ShownProgressWindow(), nullptr);
}

// A window that waits for the user (an information window, a question) keeps the top while the work waits
// on it: the progress window does not come up over it, and messages shown during the work are owned by the
// progress window, so that they stack above it.
TEST(ProgressSeam, TheWindowNeverComesUpOverAWindowThatWaitsAndOwnsTheMessagesOfTheWork) {
    TestApplication();
    QtDialogs qt;
    std::unique_ptr<Progress> progress = qt.BeginProgress({"ヒヤボ", "しまっています", 10, true, nullptr});
    EXPECT_TRUE(progress->Step(1));
    bool progressShownUnderBox = true;
    QWidget* boxOwner = reinterpret_cast<QWidget*>(1);
    QTimer::singleShot(800, [&] {
        progressShownUnderBox = ShownProgressWindow() != nullptr;
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) box->accept();
    });
    qt.MessageBox({"「a.pac」をしまいました", "ヒヤボ", MsgIcon::Information, MsgButtons::Ok});
    EXPECT_FALSE(progressShownUnderBox);

    int done = 1;
    QDialog* shown = StepUntilShown(*progress, done);
    ASSERT_NE(shown, nullptr);
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        boxOwner = box ? box->parentWidget() : nullptr;
        if (box) box->accept();
    });
    qt.MessageBox({"コピーできませんでした", "ヒヤボ", MsgIcon::Exclamation, MsgButtons::Ok});
    EXPECT_EQ(boxOwner, shown);
}

}  // namespace
