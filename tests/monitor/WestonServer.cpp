// weston with its headless back end and XWayland, in a private runtime folder; the display it announces in its log.
#include "WestonServer.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "XvfbServer.h"

namespace {

constexpr int kStartWaitMs = 30000;  // only a cap against a broken server
constexpr const char* kAnnounce = "xserver listening on display ";

}  // namespace

WestonServer::WestonServer() {
    const std::string weston = FindOnPath("weston");
    if (weston.empty()) {
        whyNot_ = "weston is not installed";
        return;
    }
    if (FindOnPath("Xwayland").empty()) {
        whyNot_ = "Xwayland is not installed";
        return;
    }
    std::string folder = (std::filesystem::temp_directory_path() / "hiyabo_weston_XXXXXX").string();
    if (!::mkdtemp(folder.data())) {
        whyNot_ = "no runtime folder for weston";
        return;
    }
    runtimeDir_ = folder;
    // weston puts the X display's socket there; X servers make this folder themselves, weston does not.
    if (::mkdir("/tmp/.X11-unix", 01777) == 0) ::chmod("/tmp/.X11-unix", 01777);
    const std::string log = runtimeDir_ + "/weston.log";
    pid_ = ::fork();
    if (pid_ == 0) {
        const int quiet = ::open("/dev/null", O_RDWR);
        for (int fd : {0, 1, 2}) ::dup2(quiet, fd);
        for (int fd = 3; fd < 256; ++fd) ::close(fd);
        ::setenv("XDG_RUNTIME_DIR", runtimeDir_.c_str(), 1);
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET"}) ::unsetenv(name);
        const std::string logArg = "--log=" + log;
        std::vector<const char*> argv = {weston.c_str(), "--backend=headless-backend.so", "--xwayland",
                                         "--socket=wayland-hiyabo", "--idle-time=0", logArg.c_str(), nullptr};
        ::execv(argv[0], const_cast<char* const*>(argv.data()));
        ::_exit(127);
    }
    if (pid_ < 0) {
        whyNot_ = "weston could not be started";
        return;
    }
    for (int waited = 0; waited < kStartWaitMs && display_.empty(); waited += 50) {
        if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;
            whyNot_ = "weston ended at its start (see its log)";
            return;
        }
        std::ifstream in(log);
        std::string line;
        while (std::getline(in, line)) {
            const std::size_t at = line.find(kAnnounce);
            if (at != std::string::npos) display_ = line.substr(at + std::string(kAnnounce).size());
        }
        if (display_.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (display_.empty()) whyNot_ = "weston announced no X display";
}

WestonServer::~WestonServer() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    std::error_code ec;
    if (!runtimeDir_.empty()) std::filesystem::remove_all(runtimeDir_, ec);
}
