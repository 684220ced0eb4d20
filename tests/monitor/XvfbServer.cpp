// Xvfb and child programs through fork and exec, with pipes for the handshakes.
#include "XvfbServer.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Waits at most this long for a child's line, so that a broken child fails the test instead of hanging it.
constexpr int kLineWaitMs = 30000;

// Runs Xvfb and test programs as child processes and talks to them through pipes. Spawn forks and
// execs; the parent then closes its copies of the child's pipe ends, so that a child's death shows
// up as end of file in ReadLineFrom. That function reads one byte at a time, which leaves whatever
// follows the newline in the pipe for the next call. XvfbServer counts as running once it has read
// a display number, and ChildProgram ends its child by closing the child's stdin.
std::string ReadLineFrom(int fd) {
    std::string line;
    char c = 0;
    while (true) {
        pollfd p{fd, POLLIN, 0};
        int ready = ::poll(&p, 1, kLineWaitMs);
        if (ready < 0 && errno == EINTR) continue;
        // A timeout and a poll error both end the line, and the caller gets what has arrived so
        // far, perhaps "".
        if (ready <= 0) return line;
        ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || c == '\n') return line;
        line += c;
    }
}

pid_t Spawn(const std::vector<std::string>& argv, const std::string& display, int stdinFd, int stdoutFd,
            int stderrFd, int keepFd) {
    pid_t pid = ::fork();
    // The parent leaves here, also with -1 when fork failed; the rest runs only in the child.
    if (pid != 0) return pid;
    if (stdinFd >= 0) ::dup2(stdinFd, 0);
    if (stdoutFd >= 0) ::dup2(stdoutFd, 1);
    if (stderrFd >= 0) ::dup2(stderrFd, 2);
    // Without this a child would inherit the write ends of other children's stdin pipes, and
    // closing one of those in the parent would no longer bring end of file.
    for (int fd = 3; fd < 256; ++fd)
        if (fd != keepFd) ::close(fd);
    if (!display.empty()) ::setenv("DISPLAY", display.c_str(), 1);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
}

}  // namespace

std::string FindOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        std::filesystem::path candidate = std::filesystem::path(dir) / name;
        if (!dir.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    return "";
}

XvfbServer::XvfbServer() : XvfbServer(std::string()) {}

XvfbServer::XvfbServer(const std::string& display) {
    std::string xvfb = FindOnPath("Xvfb");
    if (xvfb.empty()) {
        whyNot_ = "Xvfb is not installed";
        return;
    }
    int fds[2];
    if (::pipe(fds) != 0) {
        whyNot_ = "no pipe for Xvfb";
        return;
    }
    // -displayfd: Xvfb picks a free display number and writes it here once it accepts clients.
    int quiet = ::open("/dev/null", O_WRONLY);
    std::vector<std::string> argv = {xvfb, "-displayfd", std::to_string(fds[1]), "-nolisten", "tcp", "-noreset",
                                     "-screen", "0", "640x480x24"};
    // The display goes right after the program name, as in {xvfb, ":5", "-displayfd", ...}. The
    // number is still read back below, as the sign that the server is up.
    if (!display.empty()) argv.insert(argv.begin() + 1, display);
    pid_ = Spawn(argv, "", -1, quiet, quiet, fds[1]);
    if (quiet >= 0) ::close(quiet);
    ::close(fds[1]);
    std::string number = ReadLineFrom(fds[0]);
    ::close(fds[0]);
    // Also reached when fork or exec failed: no process holds the write end then, so the read ends
    // at once with "".
    if (number.empty()) {
        whyNot_ = "Xvfb did not start";
        return;
    }
    display_ = ":" + number;
}

XvfbServer::~XvfbServer() {
    // The check matters because kill with -1 would signal every process it may. Waiting for the
    // end frees the display for a server started next.
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
}

ChildProgram::ChildProgram(const std::vector<std::string>& argv, const std::string& display) {
    int in[2];
    int out[2];
    if (::pipe(in) != 0) return;
    if (::pipe(out) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        return;
    }
    pid_ = Spawn(argv, display, in[0], out[1], -1, -1);
    ::close(in[0]);
    ::close(out[1]);
    in_ = in[1];
    out_ = out[0];
}

ChildProgram::~ChildProgram() { Close(); }

std::string ChildProgram::ReadLine() { return out_ >= 0 ? ReadLineFrom(out_) : ""; }

// May be called again, as the destructor does after an explicit call: the fields are reset to -1
// and the second call returns -1. The result is the raw wait status, so exit code 0 gives 0 but
// exit code 1 gives 256.
int ChildProgram::Close() {
    if (in_ >= 0) ::close(in_);
    in_ = -1;
    int status = -1;
    if (pid_ > 0) ::waitpid(pid_, &status, 0);
    pid_ = -1;
    if (out_ >= 0) ::close(out_);
    out_ = -1;
    return status;
}
