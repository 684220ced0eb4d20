// The main window's controls, menus and start marks.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include "hiyabo/store/Oyatuload.h"
#include "hiyabo/ui/OyatuloadForm.h"

namespace {

QApplication& App() {
    static int argc = 1;
    static char name[] = "startup_tests";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

}  // namespace

TEST(MainWindow, ControlsAndCaptions) {
    App();
    OyatuloadForm form;
    EXPECT_EQ(form.windowTitle(), "ヒヤボ");
    EXPECT_EQ(form.Frame2->title(), "冷蔵庫のおやつ");
    EXPECT_EQ(form.Frame1->title(), "戸棚のおやつ");
    EXPECT_EQ(form.Label2->text(), "ファイル名          おやつタイトル");
    EXPECT_EQ(form.Label3->text(), form.Label2->text());
    EXPECT_TRUE(form.OyatuListBoxRef->font().fixedPitch());
    EXPECT_EQ(form.OyatuListBoxRef->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(form.OyatuListBoxShelf->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_FALSE(form.OyatuListBoxRef->isSortingEnabled());
    EXPECT_EQ(form.CommandOutShelf->text(), "冷蔵庫にしまう");
    EXPECT_EQ(form.CommandOutRef->text(), "冷蔵庫から出す");
    EXPECT_EQ(form.CommandDiscardRef->text(), "捨てる");
    EXPECT_EQ(form.mnuRefRoom[3]->text(), "冷凍庫");
    EXPECT_TRUE(form.mnuRefRoom[0]->isChecked());
    EXPECT_EQ(form.minimumSize(), form.maximumSize());  // fixed border
    EXPECT_FALSE(form.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_EQ(form.TimerForCheckExecutionOfPostPet->interval(), 1000);
    EXPECT_FALSE(form.TimerForCheckExecutionOfPostPet->isActive());
}

TEST(MainWindow, LoadMarksTheCurrentRoomAndStartsTheMonitor) {
    App();
    AppSettings = HiyaboSettings{};
    AppSettings.CurrentRoomNumber = 2;
    OyatuloadForm form;
    form.Form_Load();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(form.mnuRefRoom[i]->isChecked(), i == 2) << i;
    EXPECT_TRUE(form.TimerForCheckExecutionOfPostPet->isActive());
}

TEST(MainWindow, QuitClosesTheWindow) {
    App();
    OyatuloadForm form;
    form.show();
    form.mnuQuit->trigger();
    EXPECT_FALSE(form.isVisible());
}
