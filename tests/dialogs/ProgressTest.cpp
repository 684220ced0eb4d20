// The progress window of long work: what the scripted seam records, and the Qt window's cancel.
#include <gtest/gtest.h>

#include <QApplication>
#include <QProgressDialog>
#include <QPushButton>
#include <QThread>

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

TEST(ProgressSeam, TheQtWindowAppearsForLongWorkAndItsCancelButtonStopsIt) {
    TestApplication();
    QtDialogs qt;
    std::unique_ptr<Progress> progress = qt.BeginProgress({"ヒヤボ", "展開しています", 100, true, nullptr});
    QProgressDialog* shown = nullptr;
    bool going = true;
    // A hundred steps of 20 ms last about two seconds, while the window is due near step 25. The
    // loop ends early once a step returns false.
    for (int i = 1; i <= 100 && going; ++i) {
        QThread::msleep(20);  // longer than the half second after which the window shows
        going = progress->Step(i, "x.pac");
        if (!shown) {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QProgressDialog*>(w); d && d->isVisible()) shown = d;
            if (shown) {
                EXPECT_EQ(shown->windowTitle(), "ヒヤボ");
                // Only the beginning is compared, as the label may go on with the text of the
                // step.
                EXPECT_TRUE(shown->labelText().startsWith("展開しています"));
                QPushButton* cancel = shown->findChild<QPushButton*>();
                ASSERT_NE(cancel, nullptr);
                // The click comes after this round's Step, so it is the next Step that returns
                // false.
                cancel->click();
            }
        }
    }
    EXPECT_NE(shown, nullptr);
    EXPECT_FALSE(going);
}

}  // namespace
