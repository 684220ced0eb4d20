// bench_startup: time from starting a program to its window being mapped on a private Xvfb, for the real
// hiyabo on a generated shelf and room of N snacks and for the bare Qt baseline with two lists of N lines,
// and for the bare window that also shows the fridge's controls, and the resident memory of each once its
// window is up and has settled. Prints the medians and the ratios hiyabo / bare for each N, then one
// "ratio ..." line per figure.
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "bench/BenchTiming.h"
#include "common/DateSerial.h"
#include "data/SampleSnacks.h"
#include "tests/monitor/XvfbServer.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

const fs::path kBin = HIYABO_BIN_DIR;

// A shelf and a room of n snacks under root.
void PrepareSnacks(const fs::path& root, int n) {
    const fs::path shelf = root / "PostPet" / "おやつ";
    const fs::path fridge = root / "oyatuload";
    fs::create_directories(shelf);
    for (int room = 0; room < 4; ++room) fs::create_directories(fridge / ("Room" + std::to_string(room)));
    std::ofstream(root / "PostPet" / "postpet20.exe") << "stand-in";
    OyatuHeader header{};
    header.NumbersLeft = 3;
    header.LimitDays = 14;
    for (int i = 0; i < n; ++i) {
        const std::string name = "snack" + std::to_string(i) + ".pac";
        const std::string title = "おやつ " + std::to_string(i);
        for (const fs::path& folder : {shelf, fridge / "Room0"})
            if (!WriteSnackFile((folder / name).string(), title, header, i % SampleIconCount()).empty()) {
                std::fprintf(stderr, "bench_startup: cannot write %s\n", (folder / name).c_str());
                std::exit(1);
            }
        // A snack in a room has its stored-date file, which the days-left column reads.
        std::ofstream(fridge / "Room0" / ("snack" + std::to_string(i) + ".osd")) << (TodaySerial() - i % 30) << "\r\n\r\n";
    }
}

// A program directory of its own (root/folder) with a copy of the hiyabo found in binDir, its libraries and
// settings for the snacks under root, so that the build's own settings file is never touched.
fs::path PrepareInstallation(const fs::path& root, const std::string& folder, const fs::path& binDir) {
    const fs::path program = root / folder;
    fs::create_directories(program);
    // The window icons too: a real installation has them beside the program, and loading them is part of the start.
    for (const char* file : {"hiyabo", "libunlha32.so", "libunzip32.so", "hiyabo-16.png", "hiyabo-32.png",
                             "hiyabo-48.png", "hiyabo-64.png", "hiyabo-128.png", "hiyabo-256.png"})
        if (fs::exists(binDir / file)) fs::copy_file(binDir / file, program / file, fs::copy_options::overwrite_existing);
    const fs::path shelf = root / "PostPet" / "おやつ";
    const fs::path fridge = root / "oyatuload";
    std::ofstream ini(program / "hiyabo.ini");
    ini << "[hiyabo]\nPostPetDir=" << (root / "PostPet").string() << "\nPostPetOyatuDir=" << shelf.string()
        << "\nPostPetExe=" << (root / "PostPet" / "postpet20.exe").string() << "\nOyatuDir=" << fridge.string()
        << "\nCurrentRoomDir=" << (fridge / "Room0").string() << "\nCurrentRoomNumber=0\nHiyaboPath="
        << program.string() << "\n";
    return program;
}

// The resident memory of a process in MB (VmRSS); -1 when it cannot be read.
double ResidentMb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
    return -1;
}

// How long a started program is left to settle after its window is mapped before its memory is read:
// the lists paint their first lines (and a list with icons draws them) after the map.
constexpr auto kSettle = std::chrono::milliseconds(1500);

// Starts argv on the display and returns the milliseconds until a top-level window is mapped; -1 on failure.
// With `residentMb`, the program is left to settle and its resident memory is read before it is killed.
double TimeToMapped(const std::string& display, const std::vector<std::string>& argv, const fs::path& runtimeDir,
                    double* residentMb = nullptr) {
    xcb_connection_t* x = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(x)) return -1;
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(x, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(x);
    free(xcb_get_input_focus_reply(x, xcb_get_input_focus(x), nullptr));  // the mask is in place

    const auto start = Clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        setenv("DISPLAY", display.c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        setenv("XDG_RUNTIME_DIR", runtimeDir.c_str(), 1);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    double ms = -1;
    const auto deadline = start + std::chrono::seconds(30);
    while (ms < 0 && Clock::now() < deadline) {
        pollfd p{xcb_get_file_descriptor(x), POLLIN, 0};
        if (poll(&p, 1, 1000) <= 0) continue;
        while (xcb_generic_event_t* event = xcb_poll_for_event(x)) {
            if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY && ms < 0)
                ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            free(event);
        }
        if (xcb_connection_has_error(x)) break;
    }
    if (residentMb) {
        // The events keep coming (exposures, the icon): they are read so that the program never waits on the server.
        const auto until = Clock::now() + kSettle;
        while (Clock::now() < until) {
            pollfd p{xcb_get_file_descriptor(x), POLLIN, 0};
            if (poll(&p, 1, 50) > 0)
                while (xcb_generic_event_t* event = xcb_poll_for_event(x)) free(event);
        }
        *residentMb = ms < 0 ? -1 : ResidentMb(pid);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    // A user's next start finds no lock of a killed instance to take over.
    std::error_code ec;
    fs::remove(runtimeDir / "hiyabo.lock", ec);
    xcb_disconnect(x);
    return ms;
}

// A ratio with two decimals.
std::string Fixed(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 7;
    std::vector<int> counts = {0, 1000, 10000};
    if (argc > 1) runs = std::max(1, std::atoi(argv[1]));
    if (argc > 2) {
        counts.clear();
        for (int i = 2; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
    }
    XvfbServer xvfb;
    if (!xvfb.Running()) {
        std::fprintf(stderr, "bench_startup: no Xvfb: %s\n", xvfb.WhyNot().c_str());
        return 1;
    }
    const fs::path root = fs::temp_directory_path() / ("hiyabo_startup_" + std::to_string(getpid()));
    // BENCH_STARTUP_OTHER names the build folder of a second hiyabo (another version), timed in the same turns.
    const char* otherDir = std::getenv("BENCH_STARTUP_OTHER");
    const bool withOther = otherDir && *otherDir;
    std::printf("start-up to window mapped, median of %d (ms); \"with controls\": the bare window with the fridge's\n"
                "menus, frames, buttons and headers in its font\n%8s %10s %10s %7s %10s %7s",
                runs, "snacks", "hiyabo", "bare Qt", "ratio", "+controls", "ratio");
    std::vector<std::string> memoryLines, ratioLines;
    if (withOther) std::printf(" %10s %7s", "other", "ratio");
    std::printf("\n");
    for (int n : counts) {
        fs::remove_all(root);
        PrepareSnacks(root, n);
        const fs::path program = PrepareInstallation(root, "bin", kBin);
        const fs::path otherProgram = withOther ? PrepareInstallation(root, "other", otherDir) : fs::path();
        // A desktop session's runtime folder is a memory file system (/run/user/UID): the instance lock's own
        // sync costs nothing there, while on a disk it waits for the disk. /dev/shm stands in for it.
        const fs::path runtime = (fs::is_directory("/dev/shm") && ::access("/dev/shm", W_OK) == 0
                                      ? fs::path("/dev/shm")
                                      : root) /
                                 ("hiyabo_startup_runtime_" + std::to_string(getpid()));
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
        std::vector<double> hiyabo, bare, bareControls, other;
        const std::string count = std::to_string(n);
        // One warm-up of each, then the programs in turn, so that all see the same machine.
        TimeToMapped(xvfb.Display(), {(program / "hiyabo").string()}, runtime);
        TimeToMapped(xvfb.Display(), {(kBin.parent_path() / "bench" / "bench_bare_window").string(), count}, runtime);
        TimeToMapped(xvfb.Display(), {(kBin.parent_path() / "bench" / "bench_bare_window").string(), count, "controls"},
                     runtime);
        if (withOther) TimeToMapped(xvfb.Display(), {(otherProgram / "hiyabo").string()}, runtime);
        for (int r = 0; r < runs; ++r) {
            hiyabo.push_back(TimeToMapped(xvfb.Display(), {(program / "hiyabo").string()}, runtime));
            if (withOther) other.push_back(TimeToMapped(xvfb.Display(), {(otherProgram / "hiyabo").string()}, runtime));
            bare.push_back(TimeToMapped(xvfb.Display(),
                                        {(kBin.parent_path() / "bench" / "bench_bare_window").string(), count},
                                        runtime));
            bareControls.push_back(TimeToMapped(
                xvfb.Display(), {(kBin.parent_path() / "bench" / "bench_bare_window").string(), count, "controls"},
                runtime));
        }
        const double h = Median(hiyabo), b = Median(bare), bc = Median(bareControls);
        std::printf("%8d %10.1f %10.1f %7.2f %10.1f %7.2f", n, h, b, b > 0 ? h / b : 0.0, bc, bc > 0 ? h / bc : 0.0);
        if (withOther) std::printf(" %10.1f %7.2f", Median(other), b > 0 ? Median(other) / b : 0.0);
        std::printf("\n");
        std::fflush(stdout);
        ratioLines.push_back("ratio start-up, " + count + " snacks in each list: " + Fixed(b > 0 ? h / b : 0.0) + " (goal " +
                             (n == 0 ? "1.20" : "-") + ")");
        ratioLines.push_back("ratio start-up, " + count + " snacks in each list, against the bare window with the fridge's controls: " +
                             Fixed(bc > 0 ? h / bc : 0.0) + " (goal -)");
        // The resident memory once the window is up: the median of three starts of each.
        std::vector<double> hiyaboMb, bareMb, otherMb;
        for (int r = 0; r < 3; ++r) {
            double mb = -1;
            TimeToMapped(xvfb.Display(), {(program / "hiyabo").string()}, runtime, &mb);
            hiyaboMb.push_back(mb);
            if (withOther) {
                TimeToMapped(xvfb.Display(), {(otherProgram / "hiyabo").string()}, runtime, &mb);
                otherMb.push_back(mb);
            }
            TimeToMapped(xvfb.Display(), {(kBin.parent_path() / "bench" / "bench_bare_window").string(), count}, runtime, &mb);
            bareMb.push_back(mb);
        }
        const double hm = Median(hiyaboMb), bm = Median(bareMb);
        char line[160];
        std::snprintf(line, sizeof line, "%8d %10.1f %10.1f %7.2f", n, hm, bm, bm > 0 ? hm / bm : 0.0);
        std::string memory = line;
        if (withOther) {
            std::snprintf(line, sizeof line, " %10.1f %7.2f", Median(otherMb), bm > 0 ? Median(otherMb) / bm : 0.0);
            memory += line;
        }
        memoryLines.push_back(memory);
        ratioLines.push_back("ratio resident memory, " + count + " snacks in each list: " + Fixed(bm > 0 ? hm / bm : 0.0) +
                             " (goal " + (n == 10000 ? "1.30" : "-") + ")");
        fs::remove_all(runtime);
    }
    std::printf("\nresident memory once the window is up, median of 3 (MB)\n%8s %10s %10s %7s%s\n", "snacks", "hiyabo",
                "bare Qt", "ratio", withOther ? "      other   ratio" : "");
    for (const std::string& line : memoryLines) std::printf("%s\n", line.c_str());
    std::printf("\n");
    for (const std::string& line : ratioLines) std::printf("%s\n", line.c_str());
    // BENCH_STARTUP_KEEP leaves the last tree (snacks, program folder, settings) for profiling one start by hand.
    if (const char* keep = std::getenv("BENCH_STARTUP_KEEP"); keep && *keep)
        std::printf("kept: %s\n", root.c_str());
    else
        fs::remove_all(root);
    return 0;
}
