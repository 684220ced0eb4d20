// The crash-point sweep: the forked runs, the counting libc wrappers and the power-loss order check.
#include "CrashSweep.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>

#include "platform/SafeFile.h"

namespace fs = std::filesystem;

namespace {

// The child's exit status when it ended itself at its cut.
constexpr int kCutStatus = 86;
// The child's exit status when the command ran to its end.
constexpr int kCompletedStatus = 0;

// Set only in the forked child around the command. While it is false the wrappers pass calls
// straight on, so the parent's own file work is not counted.
std::atomic<bool> g_armed{false};
// Guards the count, the steps and both descriptor tables. It is not recursive, so a path must be
// looked up before Count takes the lock, as happens when PathOfFd is called in Count's argument
// list.
std::mutex g_mutex;
long g_cutAt = 0;  // 0: record only
long g_count = 0;
std::vector<crash::Step> g_steps;
// Descriptors from before arming, such as stdout, are missing here, so writes to them are no
// steps.
std::map<int, std::string> g_fds;  // descriptors opened while armed, by path
std::set<int> g_writeFds;          // those opened for writing
// Keeps Count from entering itself on the same thread, where it would wait forever for the lock it
// already holds.
thread_local bool t_inStep = false;

// Works on the text alone, so the file need not exist and links are not followed: "/a/./b/../c/"
// becomes "/a/c". The closing slash goes so that a synced folder compares equal to the parent path
// PowerLossProblems takes from a file; the root "/" stays.
std::string Absolute(const char* path) {
    if (path == nullptr) return "";
    std::error_code ec;
    std::string p = fs::absolute(path, ec).lexically_normal().string();
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

// Returns a copy, with the lock released before the caller goes on to Count. An unknown descriptor
// 7 reads "fd:7".
std::string PathOfFd(int fd) {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto found = g_fds.find(fd);
    return found == g_fds.end() ? "fd:" + std::to_string(fd) : found->second;
}

// An absolute path ignores dirfd, as in the system calls themselves. Other names are joined to the
// folder's path, which is known because Track also records descriptors opened for reading.
std::string AtPath(int dirfd, const char* path) {
    if (path == nullptr) return "";
    if (path[0] == '/' || dirfd == AT_FDCWD) return Absolute(path);
    return Absolute((PathOfFd(dirfd) + "/" + path).c_str());
}

bool IsWriteFd(int fd) {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_writeFds.count(fd) != 0;
}

// Counts one step; ends the child just before its cut.
void Count(const char* kind, const std::string& path, const std::string& to = "") {
    // The step is counted before the real call is made, so a cut at 3 leaves steps 1 and 2 done
    // and the third not begun.
    if (t_inStep) return;
    t_inStep = true;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        ++g_count;
        // _exit runs no destructors or exit handlers and flushes no streams, so buffered bytes are
        // lost as in a crash. The lock is still held, so no other thread gets past a step of its
        // own meanwhile.
        if (g_cutAt > 0 && g_count >= g_cutAt) ::_exit(kCutStatus);
        g_steps.push_back({kind, path, to});
    }
    t_inStep = false;
}

// A failed open has no descriptor to record. The kernel reuses numbers, so opening one for reading
// must also clear a writing mark left by its former owner.
void Track(int fd, const std::string& path, bool writing) {
    if (fd < 0 || !g_armed.load()) return;
    std::lock_guard<std::mutex> lock(g_mutex);
    g_fds[fd] = path;
    if (writing)
        g_writeFds.insert(fd);
    else
        g_writeFds.erase(fd);
}

void Untrack(int fd) {
    if (!g_armed.load()) return;
    std::lock_guard<std::mutex> lock(g_mutex);
    g_fds.erase(fd);
    g_writeFds.erase(fd);
}

// O_CREAT and O_TRUNC change the disk even with O_RDONLY, so they count as writing too.
bool OpensForWriting(int flags) {
    return (flags & O_ACCMODE) != O_RDONLY || (flags & (O_CREAT | O_TRUNC)) != 0;
}

// A '+' anywhere makes the stream writable, so "r+" and "rb+" count while "r" and "rb" do not.
bool OpensForWriting(const char* mode) {
    return mode != nullptr && (std::strchr(mode, 'w') || std::strchr(mode, 'a') || std::strchr(mode, '+'));
}

// RTLD_NEXT finds the next definition after this one. Calling the function by its name would only
// come back to the wrapper. Each wrapper keeps the result in a static, so the lookup is done once.
template <typename F>
F Real(const char* name) {
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

// Callers pass a mode only with these flags, and reading an argument that was not passed is
// undefined. O_TMPFILE is made of several bits, one shared with O_DIRECTORY, hence the comparison
// with the full mask.
int ModeArgument(int flags, va_list args) {
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(args, int) : 0;
}

// All the open and creat variants end here, since openat with AT_FDCWD behaves like open. Opening
// for reading is no step but is still tracked, for later calls relative to that descriptor. An
// open that then fails has been counted all the same.
int CountedOpen(int dirfd, const char* path, int flags, int mode) {
    static auto real = Real<int (*)(int, const char*, int, ...)>("openat");
    if (!g_armed.load()) return real(dirfd, path, flags, mode);
    const std::string abs = AtPath(dirfd, path);
    const bool writing = OpensForWriting(flags);
    if (writing) Count("open", abs);
    int fd = real(dirfd, path, flags, mode);
    Track(fd, abs, writing);
    return fd;
}

// Syncing a folder makes its entries last, not the bytes of its files, so it gets a kind of its
// own that PowerLossProblems handles apart.
void CountSync(const char* kind, int fd) {
    if (!g_armed.load()) return;
    struct stat st {};
    bool folder = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
    if (g_armed.load()) Count(folder ? "fsyncdir" : kind, PathOfFd(fd));
}

// Pipes, terminals and other descriptors not opened for writing under the wrappers are left out,
// so the count covers files the command itself opened.
void CountWrite(int fd) {
    if (g_armed.load() && IsWriteFd(fd)) Count("write", PathOfFd(fd));
}

}  // namespace

// The wrappers: every library of the test program binds to these ahead of libc.
extern "C" {

int open(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    int mode = ModeArgument(flags, args);
    va_end(args);
    return CountedOpen(AT_FDCWD, path, flags, mode);
}
int open64(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    int mode = ModeArgument(flags, args);
    va_end(args);
    return CountedOpen(AT_FDCWD, path, flags, mode);
}
int openat(int dirfd, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    int mode = ModeArgument(flags, args);
    va_end(args);
    return CountedOpen(dirfd, path, flags, mode);
}
int openat64(int dirfd, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    int mode = ModeArgument(flags, args);
    va_end(args);
    return CountedOpen(dirfd, path, flags, mode);
}
// With _FORTIFY_SOURCE glibc turns opens without a mode into these calls; they create nothing, so
// mode 0 is never used.
int __open_2(const char* path, int flags) { return CountedOpen(AT_FDCWD, path, flags, 0); }
int __open64_2(const char* path, int flags) { return CountedOpen(AT_FDCWD, path, flags, 0); }
int __openat_2(int dirfd, const char* path, int flags) { return CountedOpen(dirfd, path, flags, 0); }
int __openat64_2(int dirfd, const char* path, int flags) { return CountedOpen(dirfd, path, flags, 0); }
int creat(const char* path, mode_t mode) {
    return CountedOpen(AT_FDCWD, path, O_CREAT | O_WRONLY | O_TRUNC, static_cast<int>(mode));
}
int creat64(const char* path, mode_t mode) {
    return CountedOpen(AT_FDCWD, path, O_CREAT | O_WRONLY | O_TRUNC, static_cast<int>(mode));
}

// libc opens the file by an internal call that does not reach the open wrapper, so the step and
// the descriptor must be recorded here.
FILE* fopen(const char* path, const char* mode) {
    static auto real = Real<FILE* (*)(const char*, const char*)>("fopen");
    const bool writing = OpensForWriting(mode);
    if (!g_armed.load()) return real(path, mode);
    if (writing) Count("open", Absolute(path));
    FILE* f = real(path, mode);
    if (f != nullptr) Track(::fileno(f), Absolute(path), writing);
    return f;
}
FILE* fopen64(const char* path, const char* mode) { return fopen(path, mode); }

// Both calls need the descriptor, which can no longer be asked for once the stream is closed, so
// they come before the real fclose.
int fclose(FILE* f) {
    static auto real = Real<int (*)(FILE*)>("fclose");
    if (f != nullptr) {
        // Buffered bytes reach the file here.
        CountWrite(::fileno(f));
        Untrack(::fileno(f));
    }
    return real(f);
}

int fflush(FILE* f) {
    static auto real = Real<int (*)(FILE*)>("fflush");
    if (f != nullptr) CountWrite(::fileno(f));
    return real(f);
}

int close(int fd) {
    static auto real = Real<int (*)(int)>("close");
    // Forgotten before the real close: afterwards another thread could be given the same number,
    // and its fresh entry would be erased.
    Untrack(fd);
    return real(fd);
}

ssize_t write(int fd, const void* data, size_t size) {
    static auto real = Real<ssize_t (*)(int, const void*, size_t)>("write");
    // One call is one step whatever its size, so a cut falls between writes and not inside one.
    CountWrite(fd);
    return real(fd, data, size);
}
ssize_t pwrite(int fd, const void* data, size_t size, off_t offset) {
    static auto real = Real<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
    CountWrite(fd);
    return real(fd, data, size, offset);
}
ssize_t pwrite64(int fd, const void* data, size_t size, off_t offset) {
    static auto real = Real<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite64");
    CountWrite(fd);
    return real(fd, data, size, offset);
}
ssize_t writev(int fd, const struct iovec* iov, int count) {
    static auto real = Real<ssize_t (*)(int, const struct iovec*, int)>("writev");
    CountWrite(fd);
    return real(fd, iov, count);
}
ssize_t sendfile(int out, int in, off_t* offset, size_t count) noexcept {
    static auto real = Real<ssize_t (*)(int, int, off_t*, size_t)>("sendfile");
    // Only the receiving side changes, so the source descriptor is not looked at.
    CountWrite(out);
    return real(out, in, offset, count);
}
ssize_t sendfile64(int out, int in, off_t* offset, size_t count) noexcept {
    static auto real = Real<ssize_t (*)(int, int, off_t*, size_t)>("sendfile64");
    CountWrite(out);
    return real(out, in, offset, count);
}
ssize_t copy_file_range(int in, off_t* inOffset, int out, off_t* outOffset, size_t count, unsigned flags) {
    static auto real = Real<ssize_t (*)(int, off_t*, int, off_t*, size_t, unsigned)>("copy_file_range");
    CountWrite(out);
    return real(in, inOffset, out, outOffset, count, flags);
}
int ftruncate(int fd, off_t length) noexcept {
    static auto real = Real<int (*)(int, off_t)>("ftruncate");
    // Counted without asking whether the descriptor is tracked; an unknown one shows up as "fd:N".
    if (g_armed.load()) Count("truncate", PathOfFd(fd));
    return real(fd, length);
}
int ftruncate64(int fd, off_t length) noexcept {
    static auto real = Real<int (*)(int, off_t)>("ftruncate64");
    if (g_armed.load()) Count("truncate", PathOfFd(fd));
    return real(fd, length);
}
int truncate(const char* path, off_t length) noexcept {
    static auto real = Real<int (*)(const char*, off_t)>("truncate");
    if (g_armed.load()) Count("truncate", Absolute(path));
    return real(path, length);
}

int fsync(int fd) {
    static auto real = Real<int (*)(int)>("fsync");
    CountSync("fsync", fd);
    return real(fd);
}
int fdatasync(int fd) {
    static auto real = Real<int (*)(int)>("fdatasync");
    // Recorded as "fsync" as well, because both calls make the file's bytes last and the order
    // check treats them alike.
    CountSync("fsync", fd);
    return real(fd);
}
int syncfs(int fd) noexcept {
    static auto real = Real<int (*)(int)>("syncfs");
    if (g_armed.load()) Count("syncfs", PathOfFd(fd));
    return real(fd);
}
void sync() noexcept {
    static auto real = Real<void (*)()>("sync");
    // Shares the kind of syncfs, which clears everything pending in PowerLossProblems.
    if (g_armed.load()) Count("syncfs", "/");
    real();
}

int rename(const char* from, const char* to) noexcept {
    static auto real = Real<int (*)(const char*, const char*)>("rename");
    // The source goes into path and the target into to; the order check relies on this to carry
    // unsynced bytes over to the new name.
    if (g_armed.load()) Count("rename", Absolute(from), Absolute(to));
    return real(from, to);
}
int renameat(int fromDir, const char* from, int toDir, const char* to) noexcept {
    static auto real = Real<int (*)(int, const char*, int, const char*)>("renameat");
    if (g_armed.load()) Count("rename", AtPath(fromDir, from), AtPath(toDir, to));
    return real(fromDir, from, toDir, to);
}
int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) noexcept {
    static auto real = Real<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
    if (g_armed.load()) Count("rename", AtPath(fromDir, from), AtPath(toDir, to));
    return real(fromDir, from, toDir, to, flags);
}
int unlink(const char* path) noexcept {
    static auto real = Real<int (*)(const char*)>("unlink");
    if (g_armed.load()) Count("unlink", Absolute(path));
    return real(path);
}
int unlinkat(int dirfd, const char* path, int flags) noexcept {
    static auto real = Real<int (*)(int, const char*, int)>("unlinkat");
    // One call serves both removals, and the flag decides: only "unlink" is judged by the order
    // check.
    if (g_armed.load()) Count((flags & AT_REMOVEDIR) != 0 ? "rmdir" : "unlink", AtPath(dirfd, path));
    return real(dirfd, path, flags);
}
int remove(const char* path) noexcept {
    static auto real = Real<int (*)(const char*)>("remove");
    if (g_armed.load()) {
        struct stat st {};
        // lstat does not follow links, so a link to a folder is an unlink, which is also what
        // remove does with it.
        bool folder = ::lstat(path, &st) == 0 && S_ISDIR(st.st_mode);
        Count(folder ? "rmdir" : "unlink", Absolute(path));
    }
    return real(path);
}
int rmdir(const char* path) noexcept {
    static auto real = Real<int (*)(const char*)>("rmdir");
    if (g_armed.load()) Count("rmdir", Absolute(path));
    return real(path);
}
int mkdir(const char* path, mode_t mode) noexcept {
    static auto real = Real<int (*)(const char*, mode_t)>("mkdir");
    struct stat st {};
    // Making a folder that is already there changes nothing (as a path's every level is asked for).
    if (g_armed.load() && ::lstat(path, &st) != 0) Count("mkdir", Absolute(path));
    return real(path, mode);
}
int mkdirat(int dirfd, const char* path, mode_t mode) noexcept {
    static auto real = Real<int (*)(int, const char*, mode_t)>("mkdirat");
    struct stat st {};
    // The same test as in mkdir, relative to dirfd. A dangling link counts as present, since
    // mkdirat would fail on it.
    if (g_armed.load() && ::fstatat(dirfd, path, &st, AT_SYMLINK_NOFOLLOW) != 0) Count("mkdir", AtPath(dirfd, path));
    return real(dirfd, path, mode);
}
char* mkdtemp(char* pattern) noexcept {
    static auto real = Real<char* (*)(char*)>("mkdtemp");
    // The step shows the pattern with its XXXXXX, as the real call fills in the name only later.
    if (g_armed.load()) Count("mkdir", Absolute(pattern));
    return real(pattern);
}
int mkstemp(char* pattern) {
    static auto real = Real<int (*)(char*)>("mkstemp");
    if (g_armed.load()) Count("open", Absolute(pattern));
    int fd = real(pattern);
    // By now the call has written the chosen name into pattern, so the descriptor is tracked under
    // the real path.
    Track(fd, Absolute(pattern), true);
    return fd;
}
int mkostemp(char* pattern, int flags) {
    static auto real = Real<int (*)(char*, int)>("mkostemp");
    if (g_armed.load()) Count("open", Absolute(pattern));
    int fd = real(pattern, flags);
    Track(fd, Absolute(pattern), true);
    return fd;
}
int link(const char* from, const char* to) noexcept {
    static auto real = Real<int (*)(const char*, const char*)>("link");
    if (g_armed.load()) Count("link", Absolute(from), Absolute(to));
    return real(from, to);
}
int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) noexcept {
    static auto real = Real<int (*)(int, const char*, int, const char*, int)>("linkat");
    if (g_armed.load()) Count("link", AtPath(fromDir, from), AtPath(toDir, to));
    return real(fromDir, from, toDir, to, flags);
}
int symlink(const char* target, const char* path) noexcept {
    static auto real = Real<int (*)(const char*, const char*)>("symlink");
    // The target is kept as given, because a link stores its text unresolved. The new entry is in
    // to, where the order check looks for it.
    if (g_armed.load()) Count("symlink", target, Absolute(path));
    return real(target, path);
}
int symlinkat(const char* target, int dirfd, const char* path) noexcept {
    static auto real = Real<int (*)(const char*, int, const char*)>("symlinkat");
    if (g_armed.load()) Count("symlink", target, AtPath(dirfd, path));
    return real(target, dirfd, path);
}

}  // extern "C"

namespace crash {

// Gives "write /d/a" for one path and "rename /d/.a -> /d/a" for two.
std::string Describe(const Step& step) {
    return step.kind + " " + step.path + (step.to.empty() ? "" : " -> " + step.to);
}

// Looks at the name and its direct folder only: "/d/.tmp" and "/d/.work/x" are work paths,
// "/d/.work/sub/x" is not.
bool IsWorkPath(const std::string& path) {
    fs::path p(path);
    const std::string name = p.filename().string();
    const std::string folder = p.parent_path().filename().string();
    return (!name.empty() && name[0] == '.') || (!folder.empty() && folder[0] == '.');
}

namespace {

// Must be called before the fork: the name holds the caller's process id, and the child receives
// it ready made.
std::string StepsFile() {
    return (fs::temp_directory_path() / ("crash-steps-" + std::to_string(::getpid()))).string();
}

// Reads back the lines RunChild writes: kind, path and to, parted by tabs. For steps with one path
// the last field is empty.
std::vector<Step> ReadSteps(const std::string& file) {
    std::vector<Step> steps;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        Step s;
        std::getline(fields, s.kind, '\t');
        std::getline(fields, s.path, '\t');
        std::getline(fields, s.to, '\t');
        steps.push_back(s);
    }
    return steps;
}

// Runs the command in a child cut before step `cutAt` (0: never); the child's exit status or -signal.
int RunChild(const std::function<void()>& command, long cutAt, const std::string& stepsFile) {
    // Text still buffered would be copied into the child and printed a second time when the child
    // flushes.
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(120);  // a child that hangs ends, and the parent reports it
        // The child works on its own copy of these globals, so the parent's stay as they were and
        // the steps have to travel back through a file.
        g_cutAt = cutAt;
        g_count = 0;
        g_steps.clear();
        // Each reported SafeFile operation becomes a step too, giving extra cut points between the
        // system calls. The order check has no branch for "safefile:" kinds and passes over them.
        platform::SetFileFaultForTesting([](const std::string& operation, const std::string& path) {
            Count(("safefile:" + operation).c_str(), Absolute(path.c_str()));
            return false;
        });
        g_armed = true;
        command();
        // Disarmed first, so that writing the list adds no steps to the list being written. A
        // child that is cut never gets here and leaves no file.
        g_armed = false;
        if (!stepsFile.empty()) {
            std::ofstream out(stepsFile, std::ios::trunc);
            for (const Step& s : g_steps) out << s.kind << '\t' << s.path << '\t' << s.to << '\n';
        }
        std::fflush(stdout);
        ::_exit(kCompletedStatus);
    }
    int status = 0;
    // A signal can interrupt the wait, which is then simply repeated; any other error ends the
    // loop.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Exit codes are zero or more and signals negative, so they cannot be mixed up: 86 is a cut,
    // and a child stopped by its alarm gives -14 (SIGALRM).
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return WIFSIGNALED(status) ? -WTERMSIG(status) : -1;
}

// Appends "name: N cut points" to the folder the build names, for scripts/test to show.
void RecordCount(const std::string& name, int cutPoints) {
#ifdef CRASH_SWEEP_COUNTS_DIR
    // Every sweep name has its own file, replaced on each run, so it holds the latest count alone.
    // Errors are ignored, as the count is only for show.
    std::error_code ec;
    fs::create_directories(CRASH_SWEEP_COUNTS_DIR, ec);
    std::ofstream(fs::path(CRASH_SWEEP_COUNTS_DIR) / (name + ".txt"), std::ios::trunc)
        << name << ": " << cutPoints << " cut points\n";
#else
    (void)name;
    (void)cutPoints;
#endif
}

}  // namespace

// First records a whole run, then repeats the command with the cut one step later each time until
// a child gets through uncut. A command of 5 steps is cut at k = 1 to 5 and completes at k = 6,
// giving 5 cut points.
SweepResult RunSweep(const Sweep& sweep) {
    SweepResult result;
    const std::string stepsFile = StepsFile();
    sweep.prepare();
    int status = RunChild(sweep.command, 0, stepsFile);
    if (status != kCompletedStatus) {
        ADD_FAILURE() << sweep.name << ": the whole command did not complete (status " << status << ")";
        return result;
    }
    result.steps = ReadSteps(stepsFile);
    std::error_code ec;
    fs::remove(stepsFile, ec);

    // The limit ends the sweep when no run completes, which is then reported below the loop.
    for (int k = 1; k <= sweep.maxSteps; ++k) {
        // Each run changes the disk, so the starting state is built anew before every cut.
        sweep.prepare();
        status = RunChild(sweep.command, k, "");
        // Any other status, such as -11 for a segmentation fault, means the command failed by
        // itself, so the state it left is not checked as a cut.
        if (status != kCutStatus && status != kCompletedStatus) {
            ADD_FAILURE() << sweep.name << ": the child cut at step " << k << " ended with status " << status;
            return result;
        }
        Cut cut;
        cut.k = k;
        cut.completed = status == kCompletedStatus;
        // Steps count from 1 and the list from 0, hence k - 1. A run may take more steps than the
        // recorded one, so the index is checked first.
        cut.step = cut.completed ? "(none: completed)"
                   : static_cast<std::size_t>(k) <= result.steps.size() ? Describe(result.steps[k - 1])
                                                                        : "(beyond the recorded run)";
        SCOPED_TRACE(sweep.name + ": cut " + std::to_string(k) + " before " + cut.step);
        // HasFailure speaks for the whole test, so a failure from before this cut is noted and not
        // taken for a new one.
        const bool failedBefore = ::testing::Test::HasFailure();
        // The order matters: afterCut sees the disk as the cut left it, restart may then repair
        // it, and afterRestart judges the outcome. The completed run goes through the same checks.
        if (sweep.afterCut) sweep.afterCut(cut);
        if (sweep.restart) sweep.restart();
        if (sweep.afterRestart) sweep.afterRestart(cut);
        if (cut.completed) {
            result.completed = true;
            break;
        }
        ++result.cutPoints;
        if (!failedBefore && ::testing::Test::HasFailure()) break;  // one failing cut is enough to read
    }
    if (!result.completed) ADD_FAILURE() << sweep.name << ": the command never completed";
    std::printf("[ crash sweep ] %s: %d cut points\n", sweep.name.c_str(), result.cutPoints);
    std::fflush(stdout);
    RecordCount(sweep.name, result.cutPoints);
    return result;
}

// Does a single run without preparing anything or keeping steps; the caller sets up the state.
// With cutAt 0 the command is never cut.
CutResult RunCut(const std::function<void()>& command, long cutAt) {
    const int status = RunChild(command, cutAt, "");
    return status == kCutStatus ? CutResult::Cut : status == kCompletedStatus ? CutResult::Completed : CutResult::Failed;
}

// Replays the steps while keeping what a power loss could still take away. Two things are
// reported: a file renamed to its visible name with unsynced bytes, and a file removed while
// visible data is pending. Thus open, write and rename of "/d/.a" to "/d/a" is a problem; an fsync
// of "/d/.a" before the rename settles it.
std::vector<std::string> PowerLossProblems(const std::vector<Step>& steps) {
    std::vector<std::string> problems;
    std::set<std::string> dirtyFiles;    // written, not yet synced
    std::set<std::string> dirtyFolders;  // gained an entry the user sees, not yet synced
    auto folderOf = [](const std::string& p) { return fs::path(p).parent_path().string(); };
    // Entries for work files are not held against a folder, since losing one costs the user
    // nothing.
    auto gains = [&](const std::string& p) {
        if (!IsWorkPath(p)) dirtyFolders.insert(folderOf(p));
    };
    for (const Step& s : steps) {
        if (s.path.rfind("/dev/", 0) == 0) continue;  // a device (a child's /dev/null) holds nothing to lose
        if (s.kind == "open") {
            // Opening for writing may create or empty the file, so it is unsynced even if no write
            // follows.
            dirtyFiles.insert(s.path);
            gains(s.path);
        } else if (s.kind == "write" || s.kind == "truncate") {
            dirtyFiles.insert(s.path);
        } else if (s.kind == "fsync") {
            dirtyFiles.erase(s.path);
        } else if (s.kind == "fsyncdir") {
            dirtyFolders.erase(s.path);
        } else if (s.kind == "syncfs") {
            dirtyFiles.clear();
            dirtyFolders.clear();
        } else if (s.kind == "rename") {
            if (!IsWorkPath(s.to) && dirtyFiles.count(s.path))
                problems.push_back("renamed to " + s.to + " before its bytes were synced: " + Describe(s));
            // Unsynced bytes follow the file to its new name, so a later fsync there clears them.
            // This must come after the test above, which asks for the old name.
            if (dirtyFiles.erase(s.path)) dirtyFiles.insert(s.to);
            gains(s.to);
        } else if (s.kind == "mkdir" || s.kind == "link" || s.kind == "symlink") {
            gains(s.kind == "mkdir" ? s.path : s.to);
        } else if (s.kind == "unlink") {
            // Only the file's own name is tested, unlike IsWorkPath: removing "/d/.work/x" is
            // still checked.
            if (fs::path(s.path).filename().string().rfind('.', 0) == 0) continue;  // a work file of ours
            // The removed file may be the last good copy of what is being replaced. If "/d/.a" was
            // synced and renamed to "/d/a" but "/d" was not synced, removing "/d/old" is reported
            // with "/d" pending, as a power loss could cost both.
            std::vector<std::string> pending;
            for (const std::string& f : dirtyFiles)
                if (!IsWorkPath(f)) pending.push_back(f);
            pending.insert(pending.end(), dirtyFolders.begin(), dirtyFolders.end());
            if (!pending.empty())
                problems.push_back("removed " + s.path + " while " + pending.front() + " was not synced");
        }
    }
    return problems;
}

}  // namespace crash
