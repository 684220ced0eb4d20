// Times one tick of the PostPet monitor (IsPostPetRunning over the X11 window list) with 200 top-level
// windows, one of them PostPet's, on a private display: Xvfb managed by openbox (a client list), weston's
// XWayland (frames, no client list) or Xvfb without a window manager; against the same reads made one round
// trip per window; then measures the CPU an idle fridge uses per minute on that display.
// Usage: bench_monitor_tick [windows=200] [idle seconds=60, 0 skips the idle fridge] [openbox|weston|none]
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchTiming.h"
#include "hiyabo/store/PostPetMonitor.h"
#include "platform/WindowList.h"
#include "tests/monitor/WestonServer.h"
#include "tests/monitor/XvfbServer.h"

namespace fs = std::filesystem;

namespace {

pid_t Spawn(const std::vector<std::string>& argv) {
    pid_t pid = ::fork();
    if (pid != 0) return pid;
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
}

void Stop(pid_t pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
}

double ProcessCpuMs() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

// User + system CPU of another process in milliseconds, from /proc.
double ChildCpuMs(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::vector<std::string> fields;
    std::string field;
    for (std::size_t i = close + 2; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == ' ') {
            fields.push_back(field);
            field.clear();
        } else {
            field += text[i];
        }
    }
    // Fields from the state on: utime and stime are the 12th and 13th.
    if (fields.size() < 13) return -1;
    return (std::stod(fields[11]) + std::stod(fields[12])) * 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    xcb_atom_t atom = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(r);
    return atom;
}

std::vector<xcb_window_t> ClientList(xcb_connection_t* c, xcb_window_t root, xcb_atom_t list) {
    std::vector<xcb_window_t> windows;
    xcb_get_property_reply_t* r =
        xcb_get_property_reply(c, xcb_get_property(c, 0, root, list, XCB_ATOM_WINDOW, 0, 100000), nullptr);
    if (!r) return windows;
    if (r->format == 32) {
        auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(r));
        windows.assign(ids, ids + xcb_get_property_value_length(r) / 4);
    }
    std::free(r);
    return windows;
}

// How many of `windows` a window manager has taken in (they carry WM_STATE).
std::size_t ManagedCount(xcb_connection_t* c, const std::vector<xcb_window_t>& windows, xcb_atom_t wmState) {
    std::vector<xcb_get_property_cookie_t> cookies;
    for (xcb_window_t w : windows)
        cookies.push_back(xcb_get_property(c, 0, w, wmState, XCB_GET_PROPERTY_TYPE_ANY, 0, 0));
    std::size_t managed = 0;
    for (auto cookie : cookies) {
        xcb_get_property_reply_t* r = xcb_get_property_reply(c, cookie, nullptr);
        managed += r && r->type != XCB_ATOM_NONE ? 1 : 0;
        std::free(r);
    }
    return managed;
}

// The same three properties per window as a tick reads, each waited for before the next is asked.
std::size_t ReadOneRoundTripPerRequest(const std::string& display) {
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_atom_t netName = Atom(c, "_NET_WM_NAME"), utf8 = Atom(c, "UTF8_STRING");
    std::size_t bytes = 0;
    // Each request is answered before the next one is made.
    auto answer = [&](xcb_get_property_cookie_t cookie) {
        xcb_get_property_reply_t* r = xcb_get_property_reply(c, cookie, nullptr);
        if (r) bytes += static_cast<std::size_t>(xcb_get_property_value_length(r));
        std::free(r);
    };
    for (xcb_window_t w : ClientList(c, root, Atom(c, "_NET_CLIENT_LIST"))) {
        answer(xcb_get_property(c, 0, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64));
        answer(xcb_get_property(c, 0, w, netName, utf8, 0, 1024));
        answer(xcb_get_property(c, 0, w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024));
    }
    xcb_disconnect(c);
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    const int windowCount = argc > 1 ? std::atoi(argv[1]) : 200;
    const int idleSeconds = argc > 2 ? std::atoi(argv[2]) : 60;
    const std::string manager = argc > 3 ? argv[3] : "openbox";
    if (manager != "openbox" && manager != "weston" && manager != "none") {
        std::fprintf(stderr, "window manager: openbox, weston or none\n");
        return 2;
    }
    std::unique_ptr<XvfbServer> xvfb;
    std::unique_ptr<WestonServer> weston;
    std::string display;
    if (manager == "weston") {
        weston = std::make_unique<WestonServer>();
        if (!weston->Running()) {
            std::fprintf(stderr, "no weston: %s\n", weston->WhyNot().c_str());
            return 1;
        }
        display = weston->Display();
    } else {
        xvfb = std::make_unique<XvfbServer>();
        if (!xvfb->Running()) {
            std::fprintf(stderr, "no Xvfb: %s\n", xvfb->WhyNot().c_str());
            return 1;
        }
        display = xvfb->Display();
    }
    ::setenv("DISPLAY", display.c_str(), 1);
    ::unsetenv("QT_QPA_PLATFORM");
    pid_t windowManager = -1;
    if (manager == "openbox") {
        const std::string openbox = FindOnPath("openbox");
        if (openbox.empty()) {
            std::fprintf(stderr, "openbox is not installed (scripts/setup installs it)\n");
            return 1;
        }
        windowManager = Spawn({openbox});
    }

    // The windows of other programs and PostPet's: one client maps them all, with a class and a title each.
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_atom_t clientList = Atom(c, "_NET_CLIENT_LIST"), wmState = Atom(c, "WM_STATE");
    const xcb_atom_t netName = Atom(c, "_NET_WM_NAME"), utf8 = Atom(c, "UTF8_STRING");
    std::vector<xcb_window_t> windows;
    for (int i = 0; i < windowCount; ++i) {
        xcb_window_t w = xcb_generate_id(c);
        windows.push_back(w);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, static_cast<std::int16_t>(i % 400),
                          static_cast<std::int16_t>(i % 300), 120, 40, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, 0, nullptr);
        const bool postPet = i == windowCount / 2;
        const std::string title = postPet ? "PostPet（ベンチ）" : "Window " + std::to_string(i) + " of another program";
        const std::string wmClass = postPet ? std::string("TMainWnd\0TMainWnd", 18) : std::string("other\0Other", 12);
        const xcb_atom_t nameProperty = postPet ? netName : xcb_atom_t{XCB_ATOM_WM_NAME};
        const xcb_atom_t nameType = postPet ? utf8 : xcb_atom_t{XCB_ATOM_STRING};
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, nameProperty, nameType, 8,
                            static_cast<std::uint32_t>(title.size()), title.data());
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            static_cast<std::uint32_t>(wmClass.size()), wmClass.data());
        xcb_map_window(c, w);
    }
    xcb_flush(c);
    const auto cap = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (manager != "none" && ManagedCount(c, windows, wmState) < windows.size() &&
           std::chrono::steady_clock::now() < cap)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::size_t managed = manager == "none" ? 0 : ManagedCount(c, windows, wmState);
    const bool listed = !ClientList(c, screen->root, clientList).empty();

    std::vector<double> tickMs, tickCpuMs, roundTripMs, freshMs;
    bool anyPostPet = false;
    for (int run = 0; run < 31; ++run) {
        auto start = std::chrono::steady_clock::now();
        const double cpu = ProcessCpuMs();
        anyPostPet = IsPostPetRunning() || anyPostPet;
        tickCpuMs.push_back(ProcessCpuMs() - cpu);
        tickMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        start = std::chrono::steady_clock::now();
        if (listed) ReadOneRoundTripPerRequest(display);
        roundTripMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    // Ticks on the shared connection against ticks on a new connection each (as every check made before
    // they shared one), taken in turn so that both see the same load.
    std::vector<double> sharedMs;
    for (int run = 0; run < 61; ++run) {
        sharedMs.push_back(TimeMs([&] { anyPostPet = IsPostPetRunning() || anyPostPet; }));
        platform::CloseX11Connection();
        freshMs.push_back(TimeMs([&] { anyPostPet = IsPostPetRunning() || anyPostPet; }));
    }
    std::printf("%d windows, %zu taken in by %s, client list: %s (PostPet seen: %s)\n", windowCount, managed,
                manager.c_str(), listed ? "yes" : "no", anyPostPet ? "yes" : "no");
    std::printf("one tick, requests pipelined: %.3f ms (CPU of the fridge's process %.3f ms)\n", Median(tickMs),
                Median(tickCpuMs));
    std::printf("ticks in turn: shared connection %.3f ms, new connection each (as before) %.3f ms, ratio %.2f\n",
                Median(sharedMs), Median(freshMs), Median(sharedMs) / Median(freshMs));
    if (listed) {
        std::printf("the same reads, one round trip per request: %.3f ms\n", Median(roundTripMs));
        std::printf("ratio round trip per request / pipelined: %.2f\n", Median(roundTripMs) / Median(tickMs));
    }

    if (idleSeconds > 0) {
        // The real fridge, idle on this display: its own program folder with settings, so that it starts
        // straight into its main window with the monitor running.
        const fs::path folder = fs::temp_directory_path() / ("hiyabo_tick_bench_" + std::to_string(::getpid()));
        fs::create_directories(folder / "shelf");
        fs::create_directories(folder / "fridge" / "Room0");
        fs::copy_file(HIYABO_PROGRAM, folder / "hiyabo", fs::copy_options::overwrite_existing);
        std::ofstream(folder / "hiyabo.ini") << "[hiyabo]\nPostPetDir=" << folder.string() << "\nPostPetOyatuDir="
                                             << (folder / "shelf").string() << "\nOyatuDir=" << (folder / "fridge").string()
                                             << "\nCurrentRoomDir=" << (folder / "fridge" / "Room0").string()
                                             << "\nCurrentRoomNumber=0\nHiyaboPath=" << folder.string() << "\n";
        ::setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
        pid_t fridge = Spawn({(folder / "hiyabo").string()});
        std::this_thread::sleep_for(std::chrono::seconds(5));  // past its start-up
        const double before = ChildCpuMs(fridge);
        std::this_thread::sleep_for(std::chrono::seconds(idleSeconds));
        const double used = ChildCpuMs(fridge) - before;
        Stop(fridge);
        fs::remove_all(folder);
        std::printf("idle fridge with %zu windows: %.0f ms CPU in %d s = %.0f ms CPU per minute (%.3f %% of one core)\n",
                    managed, used, idleSeconds, used * 60.0 / idleSeconds, used / (idleSeconds * 10.0));
    }
    xcb_disconnect(c);
    Stop(windowManager);
    return 0;
}
