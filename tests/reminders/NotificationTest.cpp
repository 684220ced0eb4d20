// The reminders as a real notification server (dunst, on a private session bus) receives them: from
// `hiyabo --check` without a window for a shelf in each state, once each, and the actions: 「冷蔵庫にしまう」
// stores exactly the named snacks in the open window or is handed to it, 「ヒヤボを開く」 shows the window.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <set>
#include <csignal>
#include <sys/stat.h>
#include <QThread>

#include "common/DateSerial.h"
#include "common/Dialogs.h"
#include "data/SampleSnacks.h"
#include "hiyabo/store/Oyatuload.h"
#include "hiyabo/store/OyatuListChoices.h"
#include "hiyabo/store/PostPetMonitor.h"
#include "hiyabo/store/Reminders.h"
#include "hiyabo/store/Rooms.h"
#include "hiyabo/ui/OyatuloadForm.h"
#include "platform/DesktopNotification.h"
#include "platform/HandOver.h"
#include "platform/InstanceLock.h"
#include "platform/ProgramInfo.h"
#include "platform/WindowList.h"
#include "tests/monitor/XvfbServer.h"
#include "tests/reminders/DunstSession.h"
#include "tests/support/QtApp.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWaitMs = 20000;

OyatuHeader HeaderOf(int openedDaysAgo, std::int16_t limit) {
    OyatuHeader h;
    h.NumbersLeft = 1;
    h.LimitDays = limit;
    if (openedDaysAgo >= 0) {
        const CalendarDate d = SerialToDate(TodaySerial() - openedDaysAgo);
        h.OpenYear = static_cast<std::int16_t>(d.Year);
        h.OpenMonth = static_cast<std::int16_t>(d.Month);
        h.OpenDay = static_cast<std::int16_t>(d.Day);
    }
    return h;
}

struct ShelfSnack {
    std::string FileName;
    std::string Title;
    int OpenedDaysAgo;  // -1: unopened
    std::int16_t Limit;
};

std::set<std::string> Names(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

// True once `p` has ended (also when its end was seen already, by the event loop).
bool Finished(QProcess& p) { return p.state() == QProcess::NotRunning || p.waitForFinished(kWaitMs); }

// Runs the event loop until `done` says true; false when it did not within the wait.
template <class Done>
bool ProcessEventsUntil(Done done) {
    const QDeadlineTimer deadline(kWaitMs);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

class ReminderNotificationTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestApplication();
        session = std::make_unique<DunstSession>(temp / "session");
        if (!session->WhyNot().empty()) GTEST_SKIP() << session->WhyNot();
        fs::create_directories(shelf);
        fs::create_directories(bin);
        fs::create_directories(run);
        fs::permissions(run, fs::perms::owner_all, fs::perm_options::replace);
        for (int room = 0; room < 4; ++room) fs::create_directories(fridge / ("Room" + std::to_string(room)));
    }
    void Shelf(const std::vector<ShelfSnack>& snacks) {
        for (const auto& e : fs::directory_iterator(shelf)) fs::remove(e.path());
        for (const ShelfSnack& s : snacks)
            ASSERT_EQ(WriteSnackFile((shelf / s.FileName).string(), s.Title, HeaderOf(s.OpenedDaysAgo, s.Limit), 0), "");
    }
    // The settings of a portable hiyabo in `bin`: this shelf, this fridge, reminders on or off.
    void Settings(bool remind, const fs::path& shelfDir) {
        std::ofstream(bin / "hiyabo.ini") << "[hiyabo]\nPostPetDir=" << (temp / "PostPet").string()
                                          << "\nPostPetOyatuDir=" << shelfDir.string() << "\nOyatuDir=" << fridge.string()
                                          << "\nCurrentRoomNumber=0\nCurrentRoomDir=" << (fridge / "Room0").string()
                                          << "\nHiyaboPath=" << bin.string() << "\n[Reminders]\nEnabled="
                                          << (remind ? "True" : "False") << "\n";
    }
    // Points this process's notifications at the session's bus. libnotify keeps the first bus it reached for the
    // life of the process; ctest runs each case in a process of its own, and a later case of a run by hand skips.
    bool UseSessionInThisProcess() {
        static bool used = false;
        if (used) return false;
        used = true;
        qputenv("DBUS_SESSION_BUS_ADDRESS", QByteArray::fromStdString(session->BusAddress()));
        return true;
    }
    QProcessEnvironment ChildEnvironment() const {
        QProcessEnvironment env = session->Environment();
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(run.string()));
        env.insert("HOME", QString::fromStdString((temp / "home").string()));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        return env;
    }
    // Starts `hiyabo --check` of a portable copy of the program in `bin`; the programs it starts show their
    // windows on `platform` ("offscreen", or "xcb" on the session's display).
    std::unique_ptr<QProcess> StartCheck(const char* platform = "offscreen") {
        std::error_code ec;
        for (const char* file : {"hiyabo", "hiyabo-48.png"})
            if (!fs::exists(bin / file)) fs::copy_file(fs::path(HIYABO_BIN_DIR_DEFAULT) / file, bin / file, ec);
        auto check = std::make_unique<QProcess>();
        QProcessEnvironment env = ChildEnvironment();
        env.insert("QT_QPA_PLATFORM", platform);
        check->setProcessEnvironment(env);
        check->setProcessChannelMode(QProcess::ForwardedChannels);
        check->start(QString::fromStdString((bin / "hiyabo").string()), {"--check"});
        return check;
    }

    TempDir temp{"reminder_notifications"};
    fs::path shelf = temp / "PostPet" / "おやつ";
    fs::path bin = temp / "bin";
    fs::path run = temp / "run";
    fs::path fridge = temp / "fridge";
    std::unique_ptr<DunstSession> session;
};

}  // namespace

// Each state of the shelf gives what the server receives; a second check of the same shelf sends nothing, and
// neither does a check with reminders off, without PostPet, or of a shelf with nothing near.
TEST_F(ReminderNotificationTest, CheckWithoutAWindowTellsEachShelfStateOnce) {
    struct Case {
        const char* name;
        std::vector<ShelfSnack> shelf;
        std::string summary;  // "": nothing sent
        std::string body;
    };
    const std::vector<Case> cases = {
        {"soon", {{"a.pac", "いちごケーキ", 8, 10}, {"c.pac", "あめ", 1, 30}},
         "戸棚のおやつ1個が3日以内に期限切れになります", "いちごケーキ（あと2日）"},
        {"spoiled and soon", {{"a.pac", "いちごケーキ", 8, 10}, {"b.pac", "おせんべい <&>", 5, 5}},
         // The server reads markup in bodies: the title's marks arrive escaped, and it draws them as they were.
         "戸棚のおやつ1個が期限切れ、1個が3日以内に期限切れになります",
         "おせんべい &lt;&amp;&gt;（期限切れ）\nいちごケーキ（あと2日）"},
        {"nothing near", {{"u.pac", "未開封", -1, 2}, {"l.pac", "まだまだ", 1, 30}, {"n.pac", "期限なし", 9, -1}}, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Shelf(c.shelf);
        fs::remove(bin / "hiyabo-reminders.txt");
        Settings(true, shelf);
        for (int round = 0; round < 2; ++round) {
            const std::size_t before = session->History().size();
            auto check = StartCheck();
            const bool tells = !c.summary.empty() && round == 0;
            if (tells) {
                ASSERT_TRUE(session->WaitForDisplayed(1));
                session->CloseAll();  // the user closes it: the check then ends
            }
            ASSERT_TRUE(Finished(*check));
            EXPECT_EQ(check->exitCode(), 0);
            const auto history = session->History();
            ASSERT_EQ(history.size(), before + (tells ? 1 : 0)) << "round " << round;
            if (tells) {
                EXPECT_EQ(history.front().Summary, c.summary);
                EXPECT_EQ(history.front().Body, c.body);
                EXPECT_EQ(history.front().AppName, "ヒヤボ");
            }
        }
    }
    // Off, or no PostPet: silent.
    Shelf({{"a.pac", "いちごケーキ", 8, 10}});
    fs::remove(bin / "hiyabo-reminders.txt");
    const std::size_t before = session->History().size();
    for (const auto& [remind, shelfDir] : {std::pair{false, shelf}, std::pair{true, temp / "no PostPet" / "おやつ"}}) {
        Settings(remind, shelfDir);
        auto check = StartCheck();
        ASSERT_TRUE(Finished(*check));
        EXPECT_EQ(session->Displayed(), 0);
    }
    // While hiyabo's window runs (it holds the lock), the window tells, not the check.
    Settings(true, shelf);
    {
        platform::InstanceLock window("hiyabo", run.string());
        ASSERT_TRUE(window.TryLock());
        auto check = StartCheck();
        ASSERT_TRUE(check->waitForFinished(kWaitMs));
        EXPECT_EQ(session->Displayed(), 0);
    }
    EXPECT_EQ(session->History().size(), before);
    EXPECT_FALSE(fs::exists(bin / "hiyabo-reminders.txt"));
}

// 「冷蔵庫にしまう」 of a check without a window, while hiyabo's window is open, is handed to that window.
TEST_F(ReminderNotificationTest, CheckHandsTheStoreActionToTheRunningWindow) {
    Shelf({{"a.pac", "いちごケーキ", 8, 10}, {"b.pac", "おせんべい", 5, 5}, {"c.pac", "あめ", 1, 30}});
    Settings(true, shelf);
    auto check = StartCheck();
    ASSERT_TRUE(session->WaitForDisplayed(1));
    // The window starts while the notification is open: it holds the lock and listens for hand-overs.
    platform::InstanceLock lock("hiyabo", run.string());
    ASSERT_TRUE(lock.TryLock());
    std::vector<std::vector<std::string>> requests;
    platform::HandOverServer server("hiyabo", [&](const std::vector<std::string>& w) { requests.push_back(w); },
                                    run.string());
    ASSERT_TRUE(server.Listening());
    session->Choose(kStoreActionText);
    ASSERT_TRUE(ProcessEventsUntil([&] { return !requests.empty(); })) << session->LastMenu();
    EXPECT_EQ(requests.front(), (std::vector<std::string>{"--store", "b.pac", "a.pac"}));
    ASSERT_TRUE(Finished(*check));
    EXPECT_EQ(Names(shelf), (std::set<std::string>{"a.pac", "b.pac", "c.pac"}));  // the check itself stores nothing
}

// 「冷蔵庫にしまう」 of a check without a window while no window runs starts hiyabo, which stores the named snacks
// with the store button's messages (answered here with Return, as a user would, on the session's display).
TEST_F(ReminderNotificationTest, CheckStartsHiyaboToStoreTheNamedSnacks) {
    if (FindOnPath("xdotool").empty()) GTEST_SKIP() << "xdotool is not installed";
    Shelf({{"a.pac", "いちごケーキ", 8, 10}, {"b.pac", "おせんべい", 5, 5}, {"c.pac", "あめ", 1, 30}});
    Settings(true, shelf);
    auto check = StartCheck("xcb");
    ASSERT_TRUE(session->WaitForDisplayed(1));
    session->Choose(kStoreActionText);
    ASSERT_TRUE(Finished(*check));
    const fs::path room = fridge / "Room0";
    const std::set<std::string> stored = {"a.osd", "a.pac", "b.osd", "b.pac"};
    const QDeadlineTimer deadline(60000);
    while (Names(room) != stored && !deadline.hasExpired()) {
        // Each stored snack's information window waits for OK.
        QProcess::execute("sh", {"-c", QString::fromStdString("DISPLAY=" + session->Display() +
                                                              " timeout 10 xdotool key Return 2>/dev/null")});
        QThread::msleep(300);
    }
    EXPECT_EQ(Names(room), stored);
    EXPECT_EQ(Names(shelf), std::set<std::string>{"c.pac"});
    // The hiyabo it started is ended through the pid in its instance lock.
    std::ifstream lockFile(run / "hiyabo.lock");
    pid_t pid = 0;
    lockFile >> pid;
    ASSERT_GT(pid, 0);
    ::kill(pid, SIGTERM);
    const QDeadlineTimer ended(kWaitMs);
    while (::kill(pid, 0) == 0 && !ended.hasExpired()) QThread::msleep(50);
}

// The open window's own reminder: 「冷蔵庫にしまう」 stores exactly the named snacks through the window's command,
// not while PostPet runs; 「ヒヤボを開く」 shows the window.
TEST_F(ReminderNotificationTest, TheWindowsActionsStoreTheNamedSnacksAndShowIt) {
    if (!UseSessionInThisProcess()) GTEST_SKIP() << "libnotify of this process is on an earlier case's bus";
    platform::SetProgramInfoForTesting(bin.string(), "hiyabo");
    Shelf({{"a.pac", "いちごケーキ", 8, 10}, {"b.pac", "おせんべい", 5, 5}, {"c.pac", "あめ", 1, 30}});
    AppSettings = HiyaboSettings{};
    AppSettings.PostPetOyatuDir = shelf.string();
    AppSettings.OyatuDir = fridge.string();
    AppSettings.CurrentRoomDir = GetRoomDir(0);
    ListChoices = OyatuListChoices{};
    Reminders = {true, 3};
    PostPetRunning = false;
    platform::WindowList windows;
    platform::SetWindowListProvider([&] { return std::optional<platform::WindowList>(windows); });
    ScriptedDialogs dialogs;
    SetCurrentDialogs(&dialogs);
    {
        OyatuloadForm form;
        form.Form_Load();
        form.TimerForCheckExecutionOfPostPet->stop();
        ASSERT_TRUE(session->WaitForDisplayed(1));
        EXPECT_EQ(session->Displayed(), 1);
        form.hide();
        session->Choose(kOpenActionText);
        EXPECT_TRUE(ProcessEventsUntil([&] { return form.isVisible(); })) << session->LastMenu();

        // Checked again, nothing is new; told afresh (the record gone), the store waits for PostPet to end.
        form.RemindOfShelf();
        EXPECT_TRUE(session->WaitForDisplayed(0));
        fs::remove(bin / "hiyabo-reminders.txt");
        form.RemindOfShelf();
        ASSERT_TRUE(session->WaitForDisplayed(1));
        PostPetRunning = true;
        session->Choose(kStoreActionText);
        ASSERT_TRUE(ProcessEventsUntil([&] { return !dialogs.messages.empty(); }));
        EXPECT_EQ(dialogs.messages.back().text, kStoreRefusedForPostPetMessage);
        EXPECT_EQ(Names(shelf), (std::set<std::string>{"a.pac", "b.pac", "c.pac"}));

        PostPetRunning = false;
        fs::remove(bin / "hiyabo-reminders.txt");
        form.RemindOfShelf();
        ASSERT_TRUE(session->WaitForDisplayed(1));
        session->Choose(kStoreActionText);
        ASSERT_TRUE(ProcessEventsUntil([&] { return Names(shelf).size() == 1; }));
        EXPECT_EQ(Names(shelf), std::set<std::string>{"c.pac"});
        EXPECT_EQ(Names(fridge / "Room0"), (std::set<std::string>{"a.osd", "a.pac", "b.osd", "b.pac"}));
        EXPECT_FALSE(form.CommandRunning());
    }
    platform::CloseDesktopNotification();
    SetCurrentDialogs(nullptr);
    platform::SetWindowListProvider({});
    platform::SetProgramInfoForTesting("", "");
    Reminders = {};
}

// The open window checks at its start and again when a tick of its monitor finds that the date has changed.
TEST_F(ReminderNotificationTest, TheWindowChecksAgainWhenTheDateChanges) {
    if (!UseSessionInThisProcess()) GTEST_SKIP() << "libnotify of this process is on an earlier case's bus";
    platform::SetProgramInfoForTesting(bin.string(), "hiyabo");
    const int today = TodaySerial();
    Shelf({{"a.pac", "いちごケーキ", 6, 10}});  // four days left today
    SetTodayForTesting(today);
    AppSettings = HiyaboSettings{};
    AppSettings.PostPetOyatuDir = shelf.string();
    AppSettings.OyatuDir = fridge.string();
    AppSettings.CurrentRoomDir = GetRoomDir(0);
    Reminders = {true, 3};
    PostPetRunning = false;
    platform::SetWindowListProvider([] { return std::optional<platform::WindowList>(platform::WindowList{}); });
    ScriptedDialogs dialogs;
    SetCurrentDialogs(&dialogs);
    {
        OyatuloadForm form;
        form.Form_Load();
        form.TimerForCheckExecutionOfPostPet->stop();
        QMetaObject::invokeMethod(&form, "TimerForCheckExecutionOfPostPet_Timer");
        EXPECT_EQ(session->Displayed(), 0);
        SetTodayForTesting(today + 1);
        QMetaObject::invokeMethod(&form, "TimerForCheckExecutionOfPostPet_Timer");
        ASSERT_TRUE(session->WaitForDisplayed(1));
        session->CloseAll();
        ASSERT_TRUE(session->WaitForDisplayed(0));
        QMetaObject::invokeMethod(&form, "TimerForCheckExecutionOfPostPet_Timer");
        EXPECT_EQ(session->Displayed(), 0);
    }
    ASSERT_FALSE(session->History().empty());
    EXPECT_EQ(session->History().front().Summary, "戸棚のおやつ1個が3日以内に期限切れになります");
    EXPECT_EQ(session->History().front().Body, "いちごケーキ（あと3日）");
    ClearTodayForTesting();
    SetCurrentDialogs(nullptr);
    platform::SetWindowListProvider({});
    platform::SetProgramInfoForTesting("", "");
    Reminders = {};
}

// The notification as dunst draws it for the demo's shelf; HIYABO_SCREENSHOT_DIR keeps the picture for the help
// page (data/help/hiyabo-reminder.png).
TEST_F(ReminderNotificationTest, NotificationAsTheDesktopShowsIt) {
    ASSERT_EQ(WriteSampleSnacks(shelf.string(), TodaySerial(), false), "");
    Shelf({{"a.pac", "いちごのショートケーキ", 8, 10}, {"b.pac", "おせんべい", 11, 12}, {"c.pac", "みかんゼリー", 4, 7},
           {"d.pac", "あめ", 1, 30}});
    Settings(true, shelf);
    auto check = StartCheck();
    ASSERT_TRUE(session->WaitForDisplayed(1));
    const QImage shot = session->Shot();
    ASSERT_FALSE(shot.isNull());
    EXPECT_GT(shot.width(), 200);
    EXPECT_GT(shot.height(), 40);
    if (QByteArray out = qgetenv("HIYABO_SCREENSHOT_DIR"); !out.isEmpty())
        shot.save(QString::fromUtf8(out) + "/hiyabo-reminder.png");
    session->CloseAll();
    ASSERT_TRUE(Finished(*check));
    ASSERT_FALSE(session->History().empty());
    EXPECT_EQ(session->History().front().Summary, "戸棚のおやつ3個が3日以内に期限切れになります");
}
