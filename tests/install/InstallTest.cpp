// `cmake --install` into a private DESTDIR under the prefix /usr, made read-only, then the installed
// programs run from there as a user whose home is a private folder: the command line answers without a
// display, and the fridge keeps its settings and snacks in the user's XDG folders, writing nothing into
// the installed tree.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

#include "data/SampleSnacks.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// A file that can't be opened gives an empty string rather than an error, so a missing file shows
// up in the callers as text that was not found.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Polls every 100 ms on the steady clock, which a change of the system time does not move. `done`
// runs many times, so it must bear repeating. The last call after the deadline catches a condition
// that came true during the final sleep.
bool WaitUntil(const std::function<bool()>& done, int seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < until) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return done();
}

// A program started with exactly the environment given, in `directory`, its output in `output`.
class Child {
public:
    // After the fork the parent returns with the child's id, while the child stays in this
    // constructor until execve replaces it or `_exit` ends it. `_exit` skips the destructors and
    // exit handlers of the copied test process. Exit code 126 means the folder or output file
    // could not be used, 127 that the program could not be started.
    Child(const std::vector<std::string>& argv, const std::vector<std::string>& environment, const fs::path& directory,
        const fs::path& output) {
        pid_ = ::fork();
        if (pid_ != 0) return;
        if (::chdir(directory.c_str()) != 0) ::_exit(126);
        if (!std::freopen(output.c_str(), "w", stdout)) ::_exit(126);
        std::vector<char*> args, env;
        // The pointers refer to the strings in `argv` and `environment`, which live on in the
        // child until execve copies them. execve takes non-const pointers but does not change the
        // text, hence the casts. Both lists must end in a null pointer.
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        for (const auto& e : environment) env.push_back(const_cast<char*>(e.c_str()));
        args.push_back(nullptr);
        env.push_back(nullptr);
        ::execve(args[0], args.data(), env.data());
        ::_exit(127);
    }
    // Ends a program that is still running, such as the fridge with its window open, and collects
    // it so that no zombie stays behind. Asking Ended() first matters: once a child has been
    // collected, its id may belong to another process.
    ~Child() {
        if (pid_ > 0 && !Ended()) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    // waitpid reports the end of a child a single time, so the result is kept in `ended_` and the
    // status in `status_`. Later calls answer from these without asking the system again.
    bool Ended() {
        if (pid_ <= 0 || ended_) return true;
        ended_ = ::waitpid(pid_, &status_, WNOHANG) == pid_;
        return ended_;
    }
    // The exit code once ended within `seconds`; -1 otherwise.
    int Wait(int seconds) {
        // Running out of time leaves the program running; the destructor then kills it.
        if (!WaitUntil([&] { return Ended(); }, seconds)) return -1;
        // A program ended by a signal has no exit code and gives -1 as well, so a crash can't pass
        // for a 0.
        return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
    }

private:
    pid_t pid_ = -1;
    int status_ = 0;
    bool ended_ = false;
};

// Every entry of a tree with what a write would change.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
    // The key is the path, the value mode, size and modification time down to the nanosecond.
    // lstat describes a link itself instead of its target. Folders are entries too, so a file
    // created and deleted again inside one still shows in that folder's time. Mere reading changes
    // none of these values.
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        struct stat st {};
        ::lstat(entry.path().c_str(), &st);
        entries[entry.path().string()] = std::to_string(st.st_mode) + " " + std::to_string(st.st_size) + " " +
                                         std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
    }
    return entries;
}

// Removing takes the write bit from everybody, adding gives it back to the owner alone: 0775
// becomes 0555 and then 0755. Symlinks are skipped because fs::permissions follows them and would
// change the target, which may lie outside the tree.
void SetWritable(const fs::path& root, bool writable) {
    const auto change = writable ? fs::perm_options::add : fs::perm_options::remove;
    const auto bits = writable ? fs::perms::owner_write : fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    fs::permissions(root, bits, change);
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (!entry.is_symlink()) fs::permissions(entry.path(), bits, change);
}

// Each test gets its own fixture object and with it a fresh installation and an empty home, so no
// test sees what another one left.
class InstalledSuite : public ::testing::Test {
protected:
    void SetUp() override {
        // DESTDIR is put before every absolute install path: /usr lands in stage/usr and /etc in
        // stage/etc. The build must be complete, since `--install` does not build anything.
        Child install({HIYABO_CMAKE_COMMAND, "--install", HIYABO_BUILD_DIR, "--prefix", "/usr"},
                          {"DESTDIR=" + stage_.string(), "PATH=/usr/bin:/bin"}, dir_.path(), dir_ / "install.log");
        ASSERT_EQ(install.Wait(300), 0) << ReadAll(dir_ / "install.log");
        // The snapshot holds the mode bits, so the tree has to be read-only before it is taken;
        // the other way round, entries would differ at the end without any write.
        SetWritable(stage_, false);
        before_ = Snapshot(stage_);
        fs::create_directories(home_);
        for (const char* folder : {"config", "data", "cache", "runtime"}) fs::create_directories(home_ / folder);
        // The XDG rules want the runtime folder open to its owner alone, so the mode is replaced
        // by 0700 whatever the umask made of it.
        fs::permissions(home_ / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    }
    void TearDown() override {
        // Compared before the write bits come back, as these would count as changes. This also
        // catches writes by a test run as root, whom read-only modes don't stop.
        EXPECT_EQ(Snapshot(stage_), before_) << "the installed tree was written";
        // Entries can't be removed from a folder without write permission, so the tree must be
        // writable again before it can be deleted.
        SetWritable(stage_, true);
    }

    // The environment of a user with a private home; no display.
    std::vector<std::string> UserEnvironment(bool offscreen) const {
        // This is the whole environment of the program: nothing is inherited from the test, so a
        // DISPLAY or WAYLAND_DISPLAY of the desktop it runs on does not get through.
        std::vector<std::string> env = {"HOME=" + home_.string(),
                                        "XDG_CONFIG_HOME=" + (home_ / "config").string(),
                                        "XDG_DATA_HOME=" + (home_ / "data").string(),
                                        "XDG_CACHE_HOME=" + (home_ / "cache").string(),
                                        "XDG_RUNTIME_DIR=" + (home_ / "runtime").string(),
                                        "WINEPREFIX=" + (home_ / "wine").string(),
                                        "PATH=/usr/bin:/bin",
                                        "LANG=C.UTF-8"};
        // Qt's offscreen platform lets windows open without a display server.
        if (offscreen) env.push_back("QT_QPA_PLATFORM=offscreen");
        return env;
    }
    fs::path Usr() const { return stage_ / "usr"; }

    // Declared before `stage_` and `home_`, which are built from it; members are initialised in
    // the order of their declaration.
    TempDir dir_{"installed"};
    fs::path stage_ = dir_ / "stage";
    fs::path home_ = dir_ / "home";
    std::map<std::string, std::string> before_;
};

TEST_F(InstalledSuite, PutsEveryFileInItsPlace) {
    const fs::path programs = Usr() / "lib/hiyabo";
    for (const char* name : {"hiyabo", "tavo", "ranvet"}) {
        SCOPED_TRACE(name);
        const fs::path command = Usr() / "bin" / name;
        EXPECT_TRUE(fs::is_symlink(command));
        // canonical follows the link to its end. An absolute link to /usr/lib/hiyabo would lead
        // out of the staging folder and fail here, so the link has to be relative.
        EXPECT_EQ(fs::canonical(command), fs::canonical(programs / name));
        EXPECT_TRUE(fs::exists(Usr() / "share/man/man1" / (std::string(name) + ".1.gz")));
    }
    for (const char* file : {"hiyabo-thumbnailer", "libunlha32.so", "libunzip32.so", "ctempl.bin", "null.bin",
                             "nullmask.bin", "kuma.opf", "hiyabo.html", "tavo.html", "ranvet.html", "help/help.css",
                             "help/hiyabo-main.png", "help/hiyabo-reminder.png", "help/tavo-main.png", "hiyabo-48.png", "installed"})
        EXPECT_TRUE(fs::is_regular_file(programs / file)) << file;
    for (const char* file :
         {"applications/hiyabo.desktop", "applications/tavo.desktop", "mime/packages/hiyabo.xml",
          "thumbnailers/hiyabo.thumbnailer", "metainfo/org.example.hiyabo.metainfo.xml",
          "metainfo/org.example.tavo.metainfo.xml", "icons/hicolor/scalable/apps/hiyabo.svg",
          "icons/hicolor/16x16/apps/hiyabo.png", "icons/hicolor/256x256/apps/tavo.png", "doc/hiyabo/copyright"})
        EXPECT_TRUE(fs::is_regular_file(Usr() / "share" / file)) << file;
    EXPECT_FALSE(fs::exists(Usr() / "share/applications/ranvet.desktop"));  // run from an installer's folder
    // The entries name the programs where the package puts them, not the staging folder.
    EXPECT_NE(ReadAll(Usr() / "share/applications/hiyabo.desktop").find("Exec=/usr/lib/hiyabo/hiyabo %f"),
              std::string::npos);
    EXPECT_NE(ReadAll(Usr() / "share/thumbnailers/hiyabo.thumbnailer").find("Exec=/usr/lib/hiyabo/hiyabo-thumbnailer"),
              std::string::npos);
}

// The reminders' check without a window: an autostart entry and a user timer, enabled for every user, that
// pass desktop-file-validate and systemd-analyze verify.
TEST_F(InstalledSuite, InstallsTheRemindersAutostartEntryAndTimer) {
    const fs::path autostart = stage_ / "etc/xdg/autostart/hiyabo-check.desktop";
    const fs::path units = Usr() / "lib/systemd/user";
    ASSERT_TRUE(fs::is_regular_file(autostart));
    // The line breaks on both sides demand a whole line: another key ending in `Exec=`, or a
    // further argument after `--check`, does not match.
    EXPECT_NE(ReadAll(autostart).find("\nExec=/usr/bin/hiyabo --check\n"), std::string::npos);
    const std::string service = ReadAll(units / "hiyabo-check.service");
    EXPECT_NE(service.find("\nExecStart=/usr/bin/hiyabo --check\n"), std::string::npos) << service;
    ASSERT_TRUE(fs::is_regular_file(units / "hiyabo-check.timer"));
    // read_symlink gives the text of the link, which must be relative to hold outside the staging
    // folder too. A link in `timers.target.wants` is what enables the timer.
    EXPECT_EQ(fs::read_symlink(units / "timers.target.wants/hiyabo-check.timer"), "../hiyabo-check.timer");

    if (fs::exists("/usr/bin/desktop-file-validate")) {
        Child validate({"/usr/bin/desktop-file-validate", autostart.string()}, {"PATH=/usr/bin:/bin"}, dir_.path(),
                       dir_ / "validate.log");
        EXPECT_EQ(validate.Wait(60), 0) << ReadAll(dir_ / "validate.log");
    } else {
        ADD_FAILURE() << "desktop-file-validate is not installed (desktop-file-utils)";
    }
    if (!fs::exists("/usr/bin/systemd-analyze")) GTEST_SKIP() << "systemd-analyze is not installed";
    // verify wants the program the service starts: the copy checked names the staged one.
    const fs::path copies = dir_ / "units";
    fs::create_directories(copies);
    std::string staged = service;
    // 25 is the length of `ExecStart=/usr/bin/hiyabo`, 10 for the key with its equals sign and 15
    // for the path, so ` --check` stays behind the staged path.
    staged.replace(staged.find("ExecStart=/usr/bin/hiyabo"), 25, "ExecStart=" + (Usr() / "bin/hiyabo").string());
    // The unnamed stream closes at the end of the statement, so the text is on disk before
    // systemd-analyze reads it.
    std::ofstream(copies / "hiyabo-check.service") << staged;
    fs::copy_file(units / "hiyabo-check.timer", copies / "hiyabo-check.timer");
    Child verify({"/usr/bin/systemd-analyze", "verify", "--user", "--man=no", (copies / "hiyabo-check.timer").string(),
                  (copies / "hiyabo-check.service").string()},
                 UserEnvironment(false), dir_.path(), dir_ / "verify.log");
    EXPECT_EQ(verify.Wait(60), 0) << ReadAll(dir_ / "verify.log");
}

TEST_F(InstalledSuite, AnswersVersionAndHelpWithoutADisplay) {
    const struct {
        const char* program;
        const char* versionLine;
    } cases[] = {
        {"hiyabo", "hiyabo Version 1.11 (hiyabo "},
        {"tavo", "tavo Version 1.01 (hiyabo "},
        {"ranvet", "ranvet (hiyabo "},
    };
    for (const auto& c : cases) {
        for (const char* option : {"--version", "--help"}) {
            SCOPED_TRACE(std::string(c.program) + " " + option);
            const fs::path out = dir_ / "out.txt";
            // All runs share out.txt; opening it with "w" empties it, so the text read below comes
            // from this run.
            Child run({(Usr() / "bin" / c.program).string(), option}, UserEnvironment(false), home_, out);
            ASSERT_EQ(run.Wait(60), 0);
            const std::string text = ReadAll(out);
            // rfind with position 0 tries the start of the text alone, which makes this a "starts
            // with" test. The help must open with the version line as well.
            EXPECT_EQ(text.rfind(c.versionLine, 0), 0u) << text;
            if (std::string(option) == "--help") {
                EXPECT_NE(text.find(std::string("Usage: ") + c.program), std::string::npos) << text;
            }
        }
    }
}

TEST_F(InstalledSuite, FridgeKeepsSettingsAndSnacksInTheUsersFolders) {
    // The settings of a user who has started the fridge before: only the program's own folder, as the
    // start-up's moved-installation check finds it; the fridge folder is the default.
    const fs::path programs = fs::canonical(Usr() / "lib/hiyabo");
    const fs::path settings = home_ / "config/hiyabo/hiyabo.ini";
    fs::create_directories(settings.parent_path());
    std::ofstream(settings) << "[hiyabo]\nHiyaboPath=" << programs.string() << "\n";
    const std::string settingsText = ReadAll(settings);
    const fs::path fridge = home_ / "data/hiyabo/oyatuload";
    fs::create_directories(fridge);

    // An empty result counts as success; otherwise it is shown as the reason of the failure.
    ASSERT_EQ(WriteSampleSnacks((dir_ / "shelf").string(), 40000, false), "");
    const fs::path snack = dir_ / "shelf" / SampleSnacks().front().FileName;
    ASSERT_TRUE(fs::is_regular_file(snack));

    Child hiyabo({(Usr() / "bin/hiyabo").string(), snack.string()}, UserEnvironment(true), home_, dir_ / "out.txt");
    // Stored, the snack's information window stays open for the user; the lock shows the running fridge.
    const fs::path stored = fridge / "Room0" / snack.filename();
    // The wait also stops when hiyabo ends early, which the check below then reports. Asking for
    // both the stored copy and the vanished original waits for the whole move, not for a half-done
    // one.
    ASSERT_TRUE(WaitUntil([&] { return hiyabo.Ended() || (fs::exists(stored) && !fs::exists(snack)); }, 60))
        << "the snack did not reach the fridge in the user's data folder";
    EXPECT_FALSE(hiyabo.Ended()) << "hiyabo ended instead of showing the stored snack";
    EXPECT_TRUE(fs::exists(home_ / "runtime/hiyabo.lock"));
    EXPECT_EQ(ReadAll(settings), settingsText);  // a command-line intake leaves the settings as they are
    EXPECT_FALSE(fs::exists(programs / "hiyabo.ini"));
    EXPECT_FALSE(fs::exists(programs / "oyatuload"));
}

}  // namespace
