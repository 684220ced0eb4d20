// The two windows driven offscreen as a user would: the start with one runtime missing and with all
// present, selecting rows, 詳細情報, ダウンロード, 継続/終了 and the close box. Screenshots go to
// $RANVET_SHOTS_DIR when it is set.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <cstdlib>
#include <functional>

#include "RanvetTestSupport.h"
#include "common/Dialogs.h"
#include "common/QtDialogs.h"
#include "ranvet/DllVersionDialog.h"
#include "ranvet/RuntimeCheckDialog.h"

using namespace ranvet_test;

namespace {

// QApplication keeps references to argc and argv, so they are static and live as long as it does.
// The application is made on the first call, shared by the later tests and not deleted.
QApplication& App() {
    static int argc = 1;
    static char name[] = "ranvet_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

void Shot(QWidget& window, const char* name) {
    const char* dir = std::getenv("RANVET_SHOTS_DIR");
    if (!dir) return;
    window.grab().save(QString::fromUtf8(dir) + "/" + name + ".png");
}

// Runs `whileOpen` on the modal window as soon as it is open.
void WhenModalOpens(std::function<void(QWidget*)> whileOpen) {
    // A modal window blocks its caller in a nested event loop, so the test cannot act on it in the
    // next statement. This timer fires inside that loop, every 10 ms, until a modal window is
    // active. Call this before the step that opens the window.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, whileOpen]() {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            // Stopped before the callback runs, because the callback may enter another event loop
            // in which a running timer would fire again. deleteLater is needed because the timer
            // is still emitting its signal here.
            timer->stop();
            timer->deleteLater();
            whileOpen(modal);
        }
    });
    timer->start();
}

class RanvetWindow : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        SetCurrentDialogs(&dialogs);
        // Runtime 1 is complete; runtime 2 lacks its second file, so the table is not all-present.
        if (!PeDir().empty()) {
            ws.Write("Msvbvm60.dll", ReadBytes(PeFile("several_32.dll")));
            ws.Write("Vb6jp.dll", ReadBytes(PeFile("japanese_32.dll")));
        } else {
            // One byte is enough for a file to count as present; the version checks are skipped in
            // this case.
            ws.Write("Msvbvm60.dll", "x");
            ws.Write("Vb6jp.dll", "x");
        }
        ws.Write("Mfc42.dll", "x");
    }
    // Runs before the fixture's members are destroyed, so the global pointer never outlives
    // `dialogs` between tests.
    void TearDown() override { SetCurrentDialogs(nullptr); }

    // Writes the INI file and reads it back as a CheckerApp. NumbersOfDlls counts runtimes, not
    // files: it stays 2 whether the [Dlls] lists name three files or, with allPresent false, four.
    // Tests that go through RunCheckerApp call this only for the file it leaves in the workspace.
    ranvet::CheckerApp Load(bool allPresent) {
        ws.Write("ranvet.INI",
                 std::string("[Ranvet]\nNumbersOfDlls=2\nAppName=テストアプリ\nExecuteLink=next.exe\n"
                             "[Runtimes]\n1=Visual Basic 6.0J ランタイム\n2=MFC 4.2 (Visual C++ 5.0 & 6.0) ランタイム\n"
                             "[Dlls]\n1=Msvbvm60.dll, Vb6jp.dll\n2=Mfc42.dll") +
                     (allPresent ? "" : ", Msvcrt-missing.dll") +
                     "\n[Urls]\n1=https://example.org/vb6\n2=https://example.org/mfc42\n");
        ranvet::CheckerApp app;
        app.IniPath = ranvet::FindIniPath(ws.Dir(), "ranvet");
        ranvet::LoadRuntimeTable(app);
        return app;
    }

    // Declared first and so destroyed last: the folder and the environment outlast the two
    // recorders below.
    Workspace ws;
    ScriptedDialogs dialogs;
    ShellRecorder shell;
};

}  // namespace

TEST_F(RanvetWindow, OneRuntimeMissingWarnsAndOffersOnlyToQuit) {
    ranvet::CheckerApp app = Load(false);
    ranvet::RuntimeCheckDialog dialog(app);
    dialog.OnInitDialog();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text,
              "テストアプリの実行に必要なランタイムがインストールされていません\r\nインストールを中止します");
    EXPECT_EQ(dialogs.messages[0].caption, "ranvet");
    EXPECT_EQ(dialogs.messages[0].icon, MsgIcon::None);
    EXPECT_EQ(dialog.windowTitle(), "ランタイムのチェック");
    EXPECT_EQ(dialog.CommandOK()->text(), "終了");
    EXPECT_TRUE(dialog.CommandHelp()->isHidden());
    QTreeWidget* list = dialog.ListRuntime();
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->headerItem()->text(0), "ランタイム名");
    EXPECT_EQ(list->headerItem()->text(1), "状態");
    EXPECT_EQ(list->topLevelItem(0)->text(1), "インストール済み");
    EXPECT_EQ(list->topLevelItem(1)->text(1), "未インストール");
    // The first column takes 65 percent of both, rounded down by the integer division: a total of
    // 401 gives 26065 / 100 = 260.
    EXPECT_EQ(list->columnWidth(0), (list->columnWidth(0) + list->columnWidth(1)) * 65 / 100);
    dialog.show();
    Shot(dialog, "main_missing");

    // Without a selection both buttons ask for one.
    dialog.CommandDownload()->click();
    dialog.CommandDetails()->click();
    // The warning from OnInitDialog is message 0; the two clicks add messages 1 and 2.
    ASSERT_EQ(dialogs.messages.size(), 3u);
    EXPECT_EQ(dialogs.messages[1].text, "ダウンロードするランタイムを選択してください");
    EXPECT_EQ(dialogs.messages[2].text, "情報を見るランタイムを選択してください");
    EXPECT_EQ(dialogs.messages[2].caption, "ranvet");
    EXPECT_TRUE(shell.requests.empty());

    // Select the second runtime and look at its files.
    list->setCurrentItem(list->topLevelItem(1));
    Shot(dialog, "main_missing_selected");
    // An ASSERT inside the callback leaves only the callback, and a window that never opened would
    // not run it at all. The flag, checked after the click, catches both.
    bool detailsSeen = false;
    WhenModalOpens([&](QWidget* modal) {
        auto* details = qobject_cast<ranvet::DllVersionDialog*>(modal);
        ASSERT_NE(details, nullptr);
        detailsSeen = true;
        EXPECT_EQ(details->windowTitle(), "DLLバージョン情報");
        QTreeWidget* files = details->ListDll();
        EXPECT_EQ(files->headerItem()->text(2), "バージョン情報");
        ASSERT_EQ(files->topLevelItemCount(), 2);
        EXPECT_EQ(files->topLevelItem(0)->text(0), "Mfc42.dll");
        // The full path lies in the workspace because the fixture made that folder the current
        // directory.
        EXPECT_EQ(files->topLevelItem(0)->text(1), QString::fromStdString(ws.Path("Mfc42.dll")));
        EXPECT_EQ(files->topLevelItem(1)->text(0), "Msvcrt-missing.dll");
        // For a missing file the path column carries the state text and the version stays empty.
        EXPECT_EQ(files->topLevelItem(1)->text(1), "未インストール");
        EXPECT_EQ(files->topLevelItem(1)->text(2), "");
        // The shares are a quarter and a half of the sum, rounded down: a sum of 402 gives 100 and
        // 201, which leaves 101 for the version column.
        const int w = files->columnWidth(0) + files->columnWidth(1) + files->columnWidth(2);
        EXPECT_EQ(files->columnWidth(0), w / 4);
        EXPECT_EQ(files->columnWidth(1), w / 2);
        Shot(*details, "details_missing");
        // Ends the modal loop, without which the click on CommandDetails below would not return.
        details->CommandClose()->click();
    });
    dialog.CommandDetails()->click();
    EXPECT_TRUE(detailsSeen);

    // The download page of the selected runtime opens in the browser; the window stays.
    dialog.CommandDownload()->click();
    ASSERT_EQ(shell.requests.size(), 1u);
    EXPECT_EQ(shell.requests[0].Kind, ranvet::ShellKind::Desktop);
    // The second address, matching the selected second row, shows that the selection picks the
    // URL.
    EXPECT_EQ(shell.requests[0].Target, "https://example.org/mfc42");
    EXPECT_TRUE(dialog.isVisible());
}

TEST_F(RanvetWindow, AllPresentContinuesAndShowsVersions) {
    ranvet::CheckerApp app = Load(true);
    ranvet::RuntimeCheckDialog dialog(app);
    dialog.OnInitDialog();
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(dialog.CommandOK()->text(), "継続");
    EXPECT_EQ(dialog.windowTitle(), "ランタイムのチェック");
    dialog.show();
    Shot(dialog, "main_all_present");
    dialog.ListRuntime()->setCurrentItem(dialog.ListRuntime()->topLevelItem(0));
    bool detailsSeen = false;
    WhenModalOpens([&](QWidget* modal) {
        auto* details = qobject_cast<ranvet::DllVersionDialog*>(modal);
        ASSERT_NE(details, nullptr);
        detailsSeen = true;
        // The "x" placeholders have no version resource to compare.
        if (!PeDir().empty()) {
            EXPECT_EQ(details->ListDll()->topLevelItem(0)->text(2), "2.0.0.2");
            EXPECT_EQ(details->ListDll()->topLevelItem(1)->text(2), "1.2.3.4");
        }
        Shot(*details, "details_versions");
        details->close();  // the close box
    });
    dialog.CommandDetails()->click();
    EXPECT_TRUE(detailsSeen);
}

TEST_F(RanvetWindow, ContinueLaunchesAndTheCloseBoxDoesNot) {
    // Called for the INI file only: the returned app is dropped, and RunCheckerApp passes its own
    // to the callback.
    Load(true);
    ws.Write("next.exe", "installer");
    for (bool pressContinue : {true, false}) {
        SCOPED_TRACE(pressContinue ? "継続" : "close box");
        // The recorder lives through both rounds. Without this the request from the first round
        // would still be counted in the second, which expects none.
        shell.requests.clear();
        WhenModalOpens([pressContinue](QWidget* modal) {
            auto* main = qobject_cast<ranvet::RuntimeCheckDialog*>(modal);
            ASSERT_NE(main, nullptr);
            if (pressContinue) main->CommandOK()->click();
            else main->close();
        });
        ranvet::RunCheckerApp([](ranvet::CheckerApp& app) { return ranvet::ShowRuntimeCheckDialog(app); });
        ASSERT_EQ(shell.requests.size(), pressContinue ? 1u : 0u);
        if (pressContinue) {
            EXPECT_EQ(shell.requests[0].Target, ws.Path("next.exe"));
        }
    }
}

TEST_F(RanvetWindow, QuitWithAMissingRuntimeLaunchesNothing) {
    Load(false);
    // The missing-runtime warning goes to ScriptedDialogs and opens no window, so the first modal
    // window met here is the main one.
    WhenModalOpens([](QWidget* modal) {
        auto* main = qobject_cast<ranvet::RuntimeCheckDialog*>(modal);
        ASSERT_NE(main, nullptr);
        EXPECT_EQ(main->CommandOK()->text(), "終了");
        main->CommandOK()->click();
    });
    ranvet::RunCheckerApp([](ranvet::CheckerApp& app) { return ranvet::ShowRuntimeCheckDialog(app); });
    EXPECT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(shell.requests.empty());
}

TEST_F(RanvetWindow, EmptyTableKeepsTheResourceTextsAndHelpOpensTheHelpPage) {
    ranvet::CheckerApp app;
    app.IniPath = ws.Path("ranvet.INI");  // no such file
    ranvet::RuntimeCheckDialog dialog(app);
    // With no table loaded no runtime can be missing, so there is no warning, and the title and
    // button keep the texts that the loaded cases replace.
    dialog.OnInitDialog();
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(dialog.windowTitle(), "Rantora 1.40");
    EXPECT_EQ(dialog.CommandOK()->text(), "OK");
    EXPECT_FALSE(dialog.CommandHelp()->isHidden());
    dialog.show();
    Shot(dialog, "main_empty");
    dialog.CommandHelp()->click();
    ASSERT_EQ(shell.requests.size(), 1u);
    EXPECT_EQ(shell.requests[0].Kind, ranvet::ShellKind::Desktop);
    // The help page is sought beside the program, not in the current directory: Workspace set the
    // program folder to "program" and the name to "ranvet".
    EXPECT_EQ(shell.requests[0].Target, ws.Path("program/ranvet.html"));
}

TEST_F(RanvetWindow, MissingRuntimeMessageAppearsBeforeTheWindowInQt) {
    Load(false);
    QtDialogs qtDialogs;
    // Replaces the scripted dialogs of SetUp, so that the warning opens a real message box.
    SetCurrentDialogs(&qtDialogs);
    std::vector<std::string> seen;
    // The message box comes first; once answered, the main window follows.
    std::function<void(QWidget*)> onMain = [&](QWidget* modal) {
        auto* main = qobject_cast<ranvet::RuntimeCheckDialog*>(modal);
        ASSERT_NE(main, nullptr);
        seen.push_back("window");
        main->close();
    };
    WhenModalOpens([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        seen.push_back("message");
        EXPECT_EQ(box->windowTitle(), "ranvet");
        // The scripted dialogs receive this text with "\r\n"; the Qt box shows a plain "\n".
        EXPECT_EQ(box->text(), "テストアプリの実行に必要なランタイムがインストールされていません\nインストールを中止します");
        EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
        Shot(*box, "message_missing");
        // Armed only now, since an earlier second watcher could meet the message box and fail its
        // cast. It cannot fire before the click below, as no event loop runs in between.
        WhenModalOpens(onMain);
        box->button(QMessageBox::Ok)->click();
    });
    ranvet::RunCheckerApp([](ranvet::CheckerApp& app) { return ranvet::ShowRuntimeCheckDialog(app); });
    // Checks the order as well as the count: each window is seen once, the message first.
    EXPECT_EQ(seen, (std::vector<std::string>{"message", "window"}));
    EXPECT_TRUE(shell.requests.empty());
}
