// The running fridge window on a private Xvfb display: our fake PostPet window appears and disappears, and the
// monitor switches the shelf controls within two ticks, also while other modal windows are open.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>

#include "XvfbServer.h"
#include "common/QtDialogs.h"
#include "hiyabo/store/Oyatuload.h"
#include "hiyabo/store/PostPetMonitor.h"
#include "hiyabo/ui/OyatuloadForm.h"
#include "platform/WindowList.h"

namespace {

namespace fs = std::filesystem;

// Controls that are not built yet carry this mark and stay disabled whatever the monitor does.
bool Pending(const QObject* control) { return control->property("pendingCommand").toBool(); }

bool Enabled(const QObject* control) {
    if (auto* widget = qobject_cast<const QWidget*>(control)) return widget->isEnabled();
    if (auto* action = qobject_cast<const QAction*>(control)) return action->isEnabled();
    return false;
}

std::vector<QMessageBox*> OpenMessageBoxes() {
    std::vector<QMessageBox*> boxes;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) boxes.push_back(box);
    return boxes;
}

QString Shown(const char* text) { return QString::fromUtf8(text).replace("\r\n", "\n"); }

class MonitorWindow : public ::testing::Test {
protected:
    static inline XvfbServer* server = nullptr;
    static inline QApplication* app = nullptr;
    static inline fs::path root;

    static void SetUpTestSuite() {
        server = new XvfbServer;
        if (!server->Running() || std::string(FAKE_POSTPET).empty()) return;
        root = fs::temp_directory_path() / ("hiyabo_monitor_" + std::to_string(::getpid()));
        fs::create_directories(root / "shelf");
        fs::create_directories(root / "fridge" / "Room0");
        ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        ::setenv("DISPLAY", server->Display().c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        static int argc = 1;
        static char name[] = "monitor_window_tests";
        static char* argv[] = {name, nullptr};
        app = new QApplication(argc, argv);
    }
    static void TearDownTestSuite() {
        delete app;
        app = nullptr;
        delete server;
        server = nullptr;
        std::error_code ec;
        if (!root.empty()) fs::remove_all(root, ec);
    }

    ScriptedDialogs scripted;
    std::unique_ptr<OyatuloadForm> form;
    int ticks = 0;

    void SetUp() override {
        if (std::string(FAKE_POSTPET).empty()) GTEST_SKIP() << "skipped: built without xcb";
        if (!server->Running()) GTEST_SKIP() << "skipped: " << server->WhyNot();
        platform::SetWindowListProvider({});
        PostPetRunning = false;
        AppSettings = HiyaboSettings{};
        AppSettings.PostPetOyatuDir = (root / "shelf").string();
        AppSettings.OyatuDir = (root / "fridge").string();
        AppSettings.CurrentRoomDir = (root / "fridge" / "Room0").string();
        AppSettings.PostPetExe = (root / "no_postpet" / "postpet20.exe").string();
        SetCurrentDialogs(&scripted);
    }
    void TearDown() override {
        form.reset();
        SetCurrentDialogs(nullptr);
        PostPetRunning = false;
    }

    void OpenForm() {
        form = std::make_unique<OyatuloadForm>();
        // Connected after the form's own handler: counts ticks that the monitor has already handled.
        QObject::connect(form->TimerForCheckExecutionOfPostPet, &QTimer::timeout, [this] { ++ticks; });
        form->Form_Load();
        form->show();
    }

    std::vector<QObject*> ShelfControls() {
        std::vector<QObject*> controls;
        for (std::string_view name : kShelfControlNames) {
            QObject* control = form->findChild<QObject*>(QString::fromUtf8(name.data(), name.size()));
            EXPECT_NE(control, nullptr) << name;
            if (control) controls.push_back(control);
        }
        return controls;
    }

    // True when every shelf control is in the state the monitor gives it (built ones enabled without PostPet).
    bool ShelfIs(bool enabled) {
        for (QObject* control : ShelfControls())
            if (Enabled(control) != (enabled && !Pending(control))) return false;
        return true;
    }

    void ExpectOtherControlsUntouched() {
        for (QObject* control : std::initializer_list<QObject*>{form->OyatuListBoxShelf, form->OyatuListBoxRef,
                                                                form->CommandInfoRef, form->CommandDiscardRef,
                                                                form->mnuDeleteAllRef, form->mnuOyatuMove})
            EXPECT_EQ(Enabled(control), !Pending(control)) << control->objectName().toStdString();
    }

    // Runs the event loop until `done` holds or two more ticks have passed; returns the ticks it took.
    // A wall-clock cap only keeps a broken build from hanging the test run.
    int TicksUntil(const std::function<bool()>& done) {
        const int start = ticks;
        const auto cap = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done() && ticks - start <= 2 && std::chrono::steady_clock::now() < cap)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 200);
        return ticks - start;
    }

    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const auto& m : scripted.messages) texts.push_back(m.text);
        return texts;
    }

    ChildProgram StartFakePostPet() { return ChildProgram({FAKE_POSTPET}, server->Display()); }
};

TEST_F(MonitorWindow, PostPetAppearsAndDisappears) {
    OpenForm();
    EXPECT_TRUE(ShelfIs(true));
    EXPECT_TRUE(scripted.messages.empty());
    {
        ChildProgram fake = StartFakePostPet();
        ASSERT_EQ(fake.ReadLine(), "ready");
        EXPECT_LE(TicksUntil([&] { return ShelfIs(false); }), 2);
        EXPECT_TRUE(ShelfIs(false));
        EXPECT_TRUE(PostPetRunning);
        ExpectOtherControlsUntouched();
        EXPECT_EQ(Texts(), std::vector<std::string>{kPostPetStartedMessage});
        EXPECT_EQ(fake.Close(), 0);
    }
    EXPECT_LE(TicksUntil([&] { return ShelfIs(true); }), 2);
    EXPECT_TRUE(ShelfIs(true));
    EXPECT_FALSE(PostPetRunning);
    EXPECT_EQ(Texts(), (std::vector<std::string>{kPostPetStartedMessage, kPostPetEndedMessage}));
}

TEST_F(MonitorWindow, PostPetAlreadyRunningAtStart) {
    ChildProgram fake = StartFakePostPet();
    ASSERT_EQ(fake.ReadLine(), "ready");
    OpenForm();
    EXPECT_TRUE(ShelfIs(false));
    EXPECT_EQ(Texts(), std::vector<std::string>{kPostPetAtStartupMessage});
    // The first ticks find PostPet as it was: nothing more is said.
    TicksUntil([] { return false; });
    EXPECT_EQ(Texts(), std::vector<std::string>{kPostPetAtStartupMessage});
    EXPECT_TRUE(ShelfIs(false));

    EXPECT_EQ(fake.Close(), 0);
    EXPECT_LE(TicksUntil([&] { return ShelfIs(true); }), 2);
    EXPECT_EQ(Texts(), (std::vector<std::string>{kPostPetAtStartupMessage, kPostPetEndedMessage}));
}

TEST_F(MonitorWindow, MissingPostPetProgramIsReported) {
    OpenForm();
    ASSERT_TRUE(form->mnuLaunchiPostPet->isEnabled());
    form->mnuLaunchiPostPet->trigger();
    EXPECT_EQ(Texts(), std::vector<std::string>{"ポストペットを起動できませんでした\r\n" + AppSettings.PostPetExe});
}

// With real message boxes: a box of another command is open when PostPet appears. The monitor still ticks,
// shows its own box on top with the shelf already disabled, and never a second one of its own.
TEST_F(MonitorWindow, RealMessageBoxesWhilePostPetComesAndGoes) {
    QtDialogs real;
    SetCurrentDialogs(&real);
    OpenForm();

    std::unique_ptr<ChildProgram> fake;
    std::vector<QString> seenTexts;  // texts of the monitor's boxes, in order
    int mostBoxes = 0;
    bool shelfDisabledUnderStartBox = false;
    bool shelfEnabledUnderEndBox = false;
    int step = 0;
    QEventLoop outer;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        std::vector<QMessageBox*> boxes = OpenMessageBoxes();
        mostBoxes = std::max(mostBoxes, static_cast<int>(boxes.size()));
        switch (step) {
            case 0:  // the other command's box is open: PostPet starts
                if (boxes.size() == 1 && boxes[0]->text() == "おやつを選んでください") {
                    fake = std::make_unique<ChildProgram>(std::vector<std::string>{FAKE_POSTPET}, server->Display());
                    if (fake->ReadLine() == "ready") step = 1;
                }
                break;
            case 1:  // the monitor's start box stands on top
                if (boxes.size() == 2) {
                    QMessageBox* top = boxes[0]->text() == "おやつを選んでください" ? boxes[1] : boxes[0];
                    seenTexts.push_back(top->text());
                    shelfDisabledUnderStartBox = ShelfIs(false);
                    top->done(QMessageBox::Ok);
                    fake->Close();  // PostPet ends while the other box is still open
                    step = 2;
                }
                break;
            case 2:
                if (boxes.size() == 2) {
                    QMessageBox* top = boxes[0]->text() == "おやつを選んでください" ? boxes[1] : boxes[0];
                    seenTexts.push_back(top->text());
                    shelfEnabledUnderEndBox = ShelfIs(true);
                    top->done(QMessageBox::Ok);
                    step = 3;
                }
                break;
            case 3:
                for (QMessageBox* box : boxes) box->done(QMessageBox::Ok);
                if (boxes.empty()) outer.quit();
                break;
        }
    });
    poll.start();
    QTimer::singleShot(0, [] { ShowMessage("おやつを選んでください", "ヒヤボ"); });
    QTimer::singleShot(60000, &outer, &QEventLoop::quit);  // only against a broken build
    outer.exec();
    poll.stop();

    EXPECT_EQ(step, 3);
    EXPECT_EQ(seenTexts, (std::vector<QString>{Shown(kPostPetStartedMessage), Shown(kPostPetEndedMessage)}));
    EXPECT_EQ(mostBoxes, 2);
    EXPECT_TRUE(shelfDisabledUnderStartBox);
    EXPECT_TRUE(shelfEnabledUnderEndBox);
    EXPECT_FALSE(PostPetRunning);
}

}  // namespace
