// The real editor on a private Xvfb, driven with xdotool as a user would: open a set, drop a snack from a
// file-manager stand-in, drag one slot onto another, make a set, export the pictures, quit. The files on
// disk are then checked. Skips when Xvfb or xdotool is missing.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

#include "TavoTestFiles.h"
#include "tests/monitor/XvfbServer.h"

namespace {

// Starts the editor and a drag source as separate processes on a virtual display and steers them
// only through xdotool, so the test learns their state from window titles, process exit and files.
// Started owns a process, Xdo sends input and counts windows, and WaitUntil joins the two by
// polling until a step has taken effect. Order matters: each dialog must be seen before its path
// is typed, and the files are compared after the editor has been asked to quit.
const std::string kBinDir = HIYABO_BIN_DIR_DEFAULT;

// A program started on the display with its own runtime folder; killed at the end if still running.
class Started {
public:
    Started(const std::vector<std::string>& argv, const std::string& display, const std::string& home) {
        pid_ = ::fork();
        // The parent leaves here, also when fork failed with -1. The child goes on and ends in
        // execv or _exit, so it never returns into the test.
        if (pid_ != 0) return;
        ::setenv("DISPLAY", display.c_str(), 1);
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", home.c_str(), 1);
        ::unsetenv("QT_QPA_PLATFORM");
        // Status 126 means the folder could not be entered, 127 that the program could not be run.
        if (::chdir(home.c_str()) != 0) ::_exit(126);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        // execv finds the end of the arguments by this null pointer.
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ~Started() {
        // Ended() is asked first so that a process already reaped is not signalled; after the
        // kill, waitpid collects it so no zombie stays.
        if (pid_ > 0 && !Ended()) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    bool Ended() {
        if (pid_ <= 0 || ended_) return true;
        // A process can be reaped only once, so the result is remembered; a later waitpid for it
        // would fail and look like "still running". Crashes count as ended too.
        ended_ = ::waitpid(pid_, nullptr, WNOHANG) == pid_;
        return ended_;
    }

private:
    pid_t pid_ = -1;
    bool ended_ = false;
};

bool WaitUntil(const std::function<bool()>& done, int seconds = 30) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < until) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // One last look, in case the condition came true during the final sleep.
    return done();
}

class Xdo {
public:
    explicit Xdo(std::string display) : display_(std::move(display)) {}
    // The arguments pass through a shell, so callers quote names and paths themselves. A failed or
    // timed-out command just yields what it printed, often nothing.
    std::string operator()(const std::string& arguments) const {
        std::string out;
        const std::string command = "DISPLAY=" + display_ + " timeout 20 xdotool " + arguments + " 2>/dev/null";
        if (FILE* pipe = ::popen(command.c_str(), "r")) {
            char buffer[256];
            while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
            ::pclose(pipe);
        }
        return out;
    }
    int Windows(const std::string& name) const {
        // The search prints one window id a line, so newlines are counted; no match gives 0. The
        // name is a pattern, hence the ^ and $ in some calls.
        const std::string list = (*this)("search --onlyvisible --name '" + name + "'");
        return static_cast<int>(std::count(list.begin(), list.end(), '\n'));
    }
    // Presses the mouse at one point and releases it at another, moving in small steps between.
    void Drag(int x0, int y0, int x1, int y1) const {
        (*this)("mousemove " + std::to_string(x0) + " " + std::to_string(y0));
        Pause();
        (*this)("mousedown 1");
        // Eight equal steps, the last exactly on the target: from 60 to 140 the pointer visits 70,
        // 80 and so on. The pauses let both programs handle the motion before the button is
        // released.
        for (int step = 1; step <= 8; ++step) {
            (*this)("mousemove " + std::to_string(x0 + (x1 - x0) * step / 8) + " " +
                    std::to_string(y0 + (y1 - y0) * step / 8));
            Pause();
        }
        Pause();
        (*this)("mouseup 1");
        Pause();
    }
    static void Pause() { std::this_thread::sleep_for(std::chrono::milliseconds(250)); }

private:
    std::string display_;
};

// Types `path` into the file dialog titled `title` and accepts it with Return. A busy machine may still show
// the name field's completion list when Return comes, which then takes it: Return is pressed again while
// the dialog is up.
bool AcceptTypedPath(const Xdo& xdo, const std::string& title, const std::string& path) {
    xdo("type --delay 10 '" + path + "'");
    for (int i = 0; i < 3; ++i) {
        xdo("key Return");
        if (WaitUntil([&] { return xdo.Windows(title) == 0; }, 10)) return true;
    }
    return false;
}

TEST(TavoOnXvfb, OpenDropDragMakeAndExportAsAUserWould) {
    if (FindOnPath("xdotool").empty()) GTEST_SKIP() << "xdotool is not installed";
    XvfbServer xvfb;
    if (!xvfb.Running()) GTEST_SKIP() << xvfb.WhyNot();
    TempDir dir("tavo_xvfb");
    const std::string home = (dir / "home").string();
    std::filesystem::create_directories(home);
    std::filesystem::permissions(home, std::filesystem::perms::owner_all);
    const std::string set = (dir / "kuma.opf").string();
    std::filesystem::copy_file(kBinDir + "/kuma.opf", set);
    const std::string snackPath = (dir / "snack.pac").string();
    const Bytes snack = Snack(77);
    WriteFileBytes(snackPath, snack);
    std::filesystem::create_directories(dir / "bitmaps");
    const Xdo xdo(xvfb.Display());

    Started tavo({kBinDir + "/tavo"}, xvfb.Display(), home);
    Started source({TAVO_DRAG_SOURCE, snackPath, "20", "400"}, xvfb.Display(), home);
    ASSERT_TRUE(WaitUntil([&] { return xdo.Windows("^Tavo$") == 1 && xdo.Windows("^file-source$") == 1; }));
    int x = 0, y = 0;
    {
        const std::string shell = xdo("search --onlyvisible --name '^Tavo$' getwindowgeometry --shell");
        std::sscanf(shell.substr(shell.find("X=")).c_str(), "X=%d\nY=%d", &x, &y);
        const int height = std::atoi(shell.substr(shell.find("HEIGHT=") + 7).c_str());
        y += height - 246;  // the client area lies below the menu bar
    }
    auto slot = [&](int i) { return std::pair{x + 8 + 56 * (i % 4) + 26, y + 40 + 56 * (i / 4) + 26}; };
    auto focusTavo = [&] { xdo("search --onlyvisible --name '^Tavo$' windowfocus"); };

    // File > Open: the set's twelve bears.
    focusTavo();
    xdo("key alt+f");
    Xdo::Pause();
    xdo("key o");
    ASSERT_TRUE(WaitUntil([&] { return xdo.Windows("OPFファイルの選択") == 1; }));
    ASSERT_TRUE(AcceptTypedPath(xdo, "OPFファイルの選択", set));
    Xdo::Pause();

    // The snack from the file manager onto slot 0; slot 3 dragged onto slot 7.
    auto [s0x, s0y] = slot(0);
    xdo.Drag(60, 430, s0x, s0y);
    auto [s3x, s3y] = slot(3);
    auto [s7x, s7y] = slot(7);
    xdo.Drag(s3x, s3y, s7x, s7y);

    // Make the set.
    const std::string made = (dir / "made").string();
    xdo("mousemove " + std::to_string(x + 176) + " " + std::to_string(y + 228) + " click 1");
    ASSERT_TRUE(WaitUntil([&] { return xdo.Windows("作製するOPFファイルの選択") == 1; }));
    ASSERT_TRUE(AcceptTypedPath(xdo, "作製するOPFファイルの選択", made));
    ASSERT_TRUE(WaitUntil([&] { return xdo.Windows("^Tavo$") == 2; }));  // "OPFファイルの作製が完了しました。"
    xdo("key Return");
    ASSERT_TRUE(WaitUntil([&] { return xdo.Windows("^Tavo$") == 1; }));

    // File > Save as bitmaps.
    focusTavo();
    xdo("key alt+f");
    Xdo::Pause();
    xdo("key s");
    ASSERT_TRUE(WaitUntil([&] { return xdo.Windows("ビットマップ保存先を指定してください") == 1; }));
    ASSERT_TRUE(AcceptTypedPath(xdo, "ビットマップ保存先を指定してください", (dir / "bitmaps").string()));
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(dir / "bitmaps" / "opfbmp12.bmp"); }));

    // File > Quit ends the program.
    focusTavo();
    xdo("key alt+f");
    Xdo::Pause();
    xdo("key q");
    EXPECT_TRUE(WaitUntil([&] { return tavo.Ended(); }));

    const Bytes kuma = ReadFileBytes(set);
    const Bytes result = ReadFileBytes(made + ".opf");
    ASSERT_EQ(result.size(), 516u + 12 * 1460);
    auto pairOf = [](const Bytes& b, int i) {
        return Slice(b, static_cast<std::size_t>(Int32At(b, 260 + 4 * static_cast<std::size_t>(i))), 1460);
    };
    EXPECT_EQ(Slice(result, 0, 256), Slice(kuma, 0, 256));  // the set's data name came along
    for (int i = 0; i < 12; ++i) {
        const Bytes expected = i == 0 ? Slice(snack, 904, 1460) : pairOf(kuma, i == 3 ? 7 : i == 7 ? 3 : i);
        EXPECT_EQ(pairOf(result, i), expected) << "pair " << i;
        char name[20];
        std::snprintf(name, sizeof name, "opfbmp%02d.bmp", i + 1);
        EXPECT_EQ(ReadFileBytes((dir / "bitmaps" / name).string()), Slice(expected, 0, 1334)) << name;
    }
}

}  // namespace
