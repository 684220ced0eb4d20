// Our stand-in PostPet runs under Wine on a private Xvfb display managed by openbox, and the running fridge
// window notices it within two ticks of its window appearing (counted, not timed): started through the menu
// command, started from outside, already running when the fridge starts; closing its window unlocks the shelf.
// Installed in a prefix other than the environment's, the menu command starts it in its own prefix.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <sstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/Dialogs.h"
#include "hiyabo/store/Oyatuload.h"
#include "hiyabo/store/PostPetMonitor.h"
#include "hiyabo/ui/OyatuloadForm.h"
#include "platform/WindowList.h"
#include "tests/monitor/XvfbServer.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Wine's first start in a fresh prefix, on a loaded machine, can take minutes: the waits for a window
// to come or go are generous. They only keep a broken setup from hanging the run; nothing is timed.
constexpr auto kWindowWait = 300s;

// A program of ours on the test's display, ended by its process id when the test no longer needs it.
class Started {
public:
    Started(const std::vector<std::string>& argv, const std::string& display) {
        pid_ = ::fork();
        if (pid_ != 0) return;
        ::setenv("DISPLAY", display.c_str(), 1);
        int quiet = ::open("/dev/null", O_RDWR);
        ::dup2(quiet, 0);
        ::dup2(quiet, 1);
        ::dup2(quiet, 2);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ~Started() { Stop(); }
    Started(const Started&) = delete;
    Started& operator=(const Started&) = delete;

    // True once the program has ended by itself.
    bool Ended() {
        if (pid_ <= 0) return true;
        if (::waitpid(pid_, nullptr, WNOHANG) != pid_) return false;
        pid_ = -1;
        return true;
    }
    void Stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
};

// Runs a program to its end and returns its exit status (-1 when it could not run).
int RunToEnd(const std::vector<std::string>& argv) {
    pid_t pid = ::fork();
    if (pid == 0) {
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The test's own look at the display, to find the stand-in's window and to close it as a user would.
class Display {
public:
    explicit Display(const std::string& name) : c_(xcb_connect(name.c_str(), nullptr)) {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        clientList_ = Atom("_NET_CLIENT_LIST");
        wmCheck_ = Atom("_NET_SUPPORTING_WM_CHECK");
        protocols_ = Atom("WM_PROTOCOLS");
        deleteWindow_ = Atom("WM_DELETE_WINDOW");
    }
    ~Display() { xcb_disconnect(c_); }
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    // True once an EWMH window manager runs on the display.
    bool WindowManagerRuns() { return !Windows(wmCheck_).empty(); }

    // The managed top-level window whose WM_CLASS names postpet20.exe, as Wine shows our stand-in.
    std::optional<xcb_window_t> StandInWindow() {
        for (xcb_window_t w : Windows(clientList_)) {
            xcb_get_property_reply_t* r =
                xcb_get_property_reply(c_, xcb_get_property(c_, 0, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64), nullptr);
            if (!r) continue;
            std::string value(static_cast<const char*>(xcb_get_property_value(r)),
                              static_cast<std::size_t>(xcb_get_property_value_length(r)));
            std::free(r);
            if (value.starts_with(std::string("postpet20.exe\0", 14))) return w;
        }
        return std::nullopt;
    }

    // Asks the window to close, as its close box does.
    void Close(xcb_window_t window) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = protocols_;
        event.data.data32[0] = deleteWindow_;
        event.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(c_, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
        xcb_flush(c_);
    }

private:
    xcb_atom_t Atom(const char* name) {
        xcb_intern_atom_reply_t* r =
            xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
        xcb_atom_t atom = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(r);
        return atom;
    }
    std::vector<xcb_window_t> Windows(xcb_atom_t property) {
        std::vector<xcb_window_t> windows;
        xcb_get_property_reply_t* r =
            xcb_get_property_reply(c_, xcb_get_property(c_, 0, root_, property, XCB_ATOM_WINDOW, 0, 4096), nullptr);
        if (!r) return windows;
        if (r->format == 32) {
            auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(r));
            windows.assign(ids, ids + xcb_get_property_value_length(r) / 4);
        }
        std::free(r);
        return windows;
    }

    xcb_connection_t* c_;
    xcb_window_t root_ = 0;
    xcb_atom_t clientList_ = 0, wmCheck_ = 0, protocols_ = 0, deleteWindow_ = 0;
};

// The contents of a /proc file (NUL-separated fields kept), "" when it cannot be read.
std::string ProcFile(const std::string& pid, const char* name) {
    std::ifstream in("/proc/" + pid + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The WINEPREFIX of every process running the stand-in, as Wine names it by its Windows path.
std::set<std::string> StandInPrefixes() {
    std::set<std::string> prefixes;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc", ec)) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        if (ProcFile(pid, "cmdline").find("\\postpet20.exe") == std::string::npos) continue;
        std::istringstream fields(ProcFile(pid, "environ"));
        for (std::string field; std::getline(fields, field, '\0');)
            if (field.starts_with("WINEPREFIX=")) prefixes.insert(field.substr(11));
    }
    return prefixes;
}

// A second prefix beside the first, made once: a copy of the first with its Windows files hard-linked (a
// second wineboot would take minutes). Its own registry and other top-level files are real copies, since
// its wineserver rewrites them.
fs::path OtherPrefix() {
    const fs::path other = std::string(WINE_PREFIX) + "-other";
    if (fs::exists(other / "system.reg")) return other;
    const fs::path made = other.string() + ".making" + std::to_string(::getpid());
    fs::copy(WINE_PREFIX, made,
             fs::copy_options::recursive | fs::copy_options::copy_symlinks | fs::copy_options::create_hard_links);
    for (const fs::directory_entry& entry : fs::directory_iterator(made))
        if (entry.is_regular_file()) {
            fs::remove(entry.path());
            fs::copy_file(fs::path(WINE_PREFIX) / entry.path().filename(), entry.path());
        }
    std::error_code ec;
    fs::rename(made, other, ec);
    if (ec) fs::remove_all(made, ec);  // another test made it meanwhile
    return other;
}

bool Pending(const QObject* control) { return control->property("pendingCommand").toBool(); }

bool Enabled(const QObject* control) {
    if (auto* widget = qobject_cast<const QWidget*>(control)) return widget->isEnabled();
    if (auto* action = qobject_cast<const QAction*>(control)) return action->isEnabled();
    return false;
}

class WinePostPet : public ::testing::Test {
protected:
    static inline XvfbServer* server = nullptr;
    static inline Started* windowManager = nullptr;
    static inline QApplication* app = nullptr;
    static inline std::string skipReason;
    static inline fs::path root;

    static void SetUpTestSuite() {
        for (const char* tool : {"wine", "openbox"})
            if (FindOnPath(tool).empty()) skipReason = std::string(tool) + " is not installed (scripts/setup installs it)";
        if (std::string(POSTPET_STANDIN).empty() || !fs::exists(POSTPET_STANDIN))
            skipReason = "the stand-in PostPet was not built (scripts/setup installs the MinGW-w64 compiler)";
        if (!skipReason.empty()) return;
        server = new XvfbServer;
        if (!server->Running()) {
            skipReason = server->WhyNot();
            return;
        }
        windowManager = new Started({FindOnPath("openbox")}, server->Display());
        ::setenv("DISPLAY", server->Display().c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        // Wine's settings for the stand-in: our prefix under build/, never the user's ~/.wine.
        ::setenv("WINEPREFIX", WINE_PREFIX, 1);
        ::setenv("WINEARCH", "win64", 1);
        ::setenv("WINEDEBUG", "-all", 1);
        ::setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 1);
        // Created once (a minute or more the first time), then found ready.
        ASSERT_EQ(RunToEnd({WINE_PREFIX_SCRIPT, WINE_PREFIX}), 0) << "the Wine prefix could not be created";

        root = fs::temp_directory_path() / ("hiyabo_wine_" + std::to_string(::getpid()));
        fs::create_directories(root / "shelf");
        fs::create_directories(root / "fridge" / "Room0");
        ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        static int argc = 1;
        static char name[] = "wine_postpet_tests";
        static char* argv[] = {name, nullptr};
        app = new QApplication(argc, argv);
    }
    static void TearDownTestSuite() {
        delete app;
        app = nullptr;
        delete windowManager;
        windowManager = nullptr;
        delete server;
        server = nullptr;
        std::error_code ec;
        if (!root.empty()) fs::remove_all(root, ec);
    }

    void SetUp() override {
        if (!skipReason.empty()) GTEST_SKIP() << skipReason;
        display = std::make_unique<Display>(server->Display());
        ASSERT_TRUE(RunUntil([&] { return display->WindowManagerRuns(); }, 60s)) << "openbox did not start";
        platform::SetWindowListProvider({});
        PostPetRunning = false;
        AppSettings = HiyaboSettings{};
        AppSettings.PostPetOyatuDir = (root / "shelf").string();
        AppSettings.OyatuDir = (root / "fridge").string();
        AppSettings.CurrentRoomDir = (root / "fridge" / "Room0").string();
        AppSettings.PostPetExe = POSTPET_STANDIN;
        SetCurrentDialogs(&scripted);
    }
    void TearDown() override {
        form.reset();
        SetCurrentDialogs(nullptr);
        PostPetRunning = false;
    }

    // Runs the event loop until `done` holds; false when `limit` passed first.
    static bool RunUntil(const std::function<bool()>& done, std::chrono::seconds limit) {
        const auto cap = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > cap) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 100);
        }
        return true;
    }

    void OpenForm() {
        form = std::make_unique<OyatuloadForm>();
        // Connected after the form's own handler: counts ticks that the monitor has already handled.
        QObject::connect(form->TimerForCheckExecutionOfPostPet, &QTimer::timeout, [this] { ++ticks; });
        form->Form_Load();
        form->show();
    }

    // The monitor's ticks from now until PostPetRunning is `running` (at most three are waited for).
    int TicksUntilRunningIs(bool running) {
        const int start = ticks;
        RunUntil([&] { return PostPetRunning == running || ticks - start > 2; }, 60s);
        return ticks - start;
    }

    // Waits for the stand-in's window on the display; its id, or 0 when it never came.
    xcb_window_t WaitForStandIn() {
        std::optional<xcb_window_t> window;
        RunUntil([&] { return (window = display->StandInWindow()).has_value(); }, kWindowWait);
        return window.value_or(0);
    }

    // Closes the stand-in's window and waits until it has left the display.
    bool CloseStandIn(xcb_window_t window) {
        display->Close(window);
        return RunUntil([&] { return !display->StandInWindow(); }, kWindowWait);
    }

    // True when every shelf control is in the state the monitor gives it (built ones enabled without PostPet).
    bool ShelfIs(bool enabled) {
        for (std::string_view name : kShelfControlNames) {
            QObject* control = form->findChild<QObject*>(QString::fromUtf8(name.data(), static_cast<int>(name.size())));
            if (!control || Enabled(control) != (enabled && !Pending(control))) return false;
        }
        return true;
    }

    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const auto& m : scripted.messages) texts.push_back(m.text);
        return texts;
    }

    std::string StandInCommand() const { return FindOnPath("wine"); }

    std::unique_ptr<Display> display;
    ScriptedDialogs scripted;
    std::unique_ptr<OyatuloadForm> form;
    int ticks = 0;
};

}  // namespace

TEST_F(WinePostPet, StartedByMenuOrFromOutsideOrBeforeTheFridgeItLocksTheShelfUntilItsWindowCloses) {
    OpenForm();
    ASSERT_TRUE(ShelfIs(true));

    // Through the menu command "ポストペットの起動": wine starts the stand-in, minimised.
    {
        SCOPED_TRACE("started through the menu");
        ASSERT_TRUE(form->mnuLaunchiPostPet->isEnabled());
        form->mnuLaunchiPostPet->trigger();
        xcb_window_t window = WaitForStandIn();
        ASSERT_NE(window, 0u) << "the stand-in's window did not appear";
        EXPECT_LE(TicksUntilRunningIs(true), 2);
        EXPECT_TRUE(PostPetRunning);
        EXPECT_TRUE(ShelfIs(false));
        EXPECT_EQ(Texts(), std::vector<std::string>{kPostPetStartedMessage});

        ASSERT_TRUE(CloseStandIn(window)) << "the stand-in's window did not close";
        EXPECT_LE(TicksUntilRunningIs(false), 2);
        EXPECT_FALSE(PostPetRunning);
        EXPECT_TRUE(ShelfIs(true));
        EXPECT_EQ(Texts(), (std::vector<std::string>{kPostPetStartedMessage, kPostPetEndedMessage}));
    }

    // Started from outside the fridge, as the user starts PostPet from the desktop.
    {
        SCOPED_TRACE("started from outside");
        scripted.messages.clear();
        Started outside({StandInCommand(), POSTPET_STANDIN}, server->Display());
        xcb_window_t window = WaitForStandIn();
        ASSERT_NE(window, 0u) << "the stand-in's window did not appear";
        EXPECT_LE(TicksUntilRunningIs(true), 2);
        EXPECT_TRUE(ShelfIs(false));
        ASSERT_TRUE(CloseStandIn(window));
        EXPECT_LE(TicksUntilRunningIs(false), 2);
        EXPECT_TRUE(ShelfIs(true));
        EXPECT_EQ(Texts(), (std::vector<std::string>{kPostPetStartedMessage, kPostPetEndedMessage}));
        EXPECT_TRUE(RunUntil([&] { return outside.Ended(); }, kWindowWait)) << "the stand-in did not end";
    }

    // Already running when the fridge starts: told once at start-up, no second message at the next ticks.
    {
        SCOPED_TRACE("running before the fridge starts");
        form.reset();
        PostPetRunning = false;
        scripted.messages.clear();
        Started before({StandInCommand(), POSTPET_STANDIN}, server->Display());
        xcb_window_t window = WaitForStandIn();
        ASSERT_NE(window, 0u) << "the stand-in's window did not appear";
        OpenForm();
        EXPECT_TRUE(PostPetRunning);
        EXPECT_TRUE(ShelfIs(false));
        const int start = ticks;
        RunUntil([&] { return ticks - start >= 2; }, 60s);
        EXPECT_EQ(Texts(), std::vector<std::string>{kPostPetAtStartupMessage});
        ASSERT_TRUE(CloseStandIn(window));
        EXPECT_LE(TicksUntilRunningIs(false), 2);
        EXPECT_TRUE(ShelfIs(true));
        EXPECT_EQ(Texts(), (std::vector<std::string>{kPostPetAtStartupMessage, kPostPetEndedMessage}));
        EXPECT_TRUE(RunUntil([&] { return before.Ended(); }, kWindowWait)) << "the stand-in did not end";
    }
}

TEST_F(WinePostPet, InstalledInAnotherPrefixItStartsInThatPrefix) {
    // The environment names the tests' prefix; PostPet lies in the other one, where a 32-bit installer
    // puts it in a 64-bit prefix.
    const fs::path other = OtherPrefix();
    ASSERT_TRUE(fs::exists(other / "system.reg"));
    const fs::path postPetDir = other / "drive_c/Program Files (x86)/So-net/PostPet for Windows ver. 2.0";
    fs::create_directories(postPetDir);
    fs::copy_file(POSTPET_STANDIN, postPetDir / "postpet20.exe", fs::copy_options::overwrite_existing);
    AppSettings.PostPetExe = (postPetDir / "postpet20.exe").string();
    ASSERT_STREQ(std::getenv("WINEPREFIX"), WINE_PREFIX);

    OpenForm();
    form->mnuLaunchiPostPet->trigger();
    xcb_window_t window = WaitForStandIn();
    ASSERT_NE(window, 0u) << "the stand-in's window did not appear";
    EXPECT_EQ(StandInPrefixes(), std::set<std::string>{other.string()});
    EXPECT_LE(TicksUntilRunningIs(true), 2);
    EXPECT_TRUE(ShelfIs(false));
    ASSERT_TRUE(CloseStandIn(window));
    EXPECT_LE(TicksUntilRunningIs(false), 2);
    EXPECT_TRUE(ShelfIs(true));
    EXPECT_EQ(Texts(), (std::vector<std::string>{kPostPetStartedMessage, kPostPetEndedMessage}));
}
