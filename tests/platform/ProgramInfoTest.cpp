// The program's directory and name stay those it was started as, also after its file is replaced.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/ProgramInfo.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

// Run in a copy of this test program: replaces its own program file, as an upgrade does, then reports.
TEST(ProgramInfo, ReportAfterReplacingTheProgramFile) {
    const char* report = std::getenv("HIYABO_PROGRAM_INFO_REPORT");
    if (!report) GTEST_SKIP() << "runs only as the child of KeepsTheNameItWasStartedWith";
    const fs::path self = fs::read_symlink("/proc/self/exe");
    fs::remove(self);
    std::ofstream(self) << "the new version";
    std::ofstream(report) << platform::ProgramDirectory() << "\n" << platform::ProgramName() << "\n";
}

TEST(ProgramInfo, KeepsTheNameItWasStartedWith) {
    TempDir temp("programinfo");
    const fs::path copy = temp / "hiyabo";
    fs::copy_file("/proc/self/exe", copy);
    fs::permissions(copy, fs::perms::owner_all);
    const std::string report = (temp / "report.txt").string();
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::setenv("HIYABO_PROGRAM_INFO_REPORT", report.c_str(), 1);
        ::execl(copy.c_str(), copy.c_str(), "--gtest_filter=ProgramInfo.ReportAfterReplacingTheProgramFile",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::ifstream in(report);
    std::string directory, name;
    std::getline(in, directory);
    std::getline(in, name);
    EXPECT_EQ(directory, temp.path().string());
    EXPECT_EQ(name, "hiyabo");  // not "hiyabo (deleted)"
}

// Portable or installed, and the user's folders that follow from it.
TEST(ProgramInfo, InstalledWhenMarkedOrNotWritable) {
    TempDir temp("programinfo_installed");
    const fs::path home = temp / "home";
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", "relative/data", 1);  // not absolute: the default under HOME applies
    const fs::path portable = temp / "portable", marked = temp / "marked";
    fs::create_directories(portable);
    fs::create_directories(marked);
    std::ofstream(marked / platform::kInstalledMarkName) << "installed\n";
    const struct {
        fs::path directory;
        bool installed;
        std::string settings;
        std::string files;
    } cases[] = {
        {portable, false, portable.string(), portable.string()},
        {marked, true, (home / "config/hiyabo").string(), (home / ".local/share/hiyabo").string()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.directory.string());
        platform::SetProgramInfoForTesting(c.directory.string(), "hiyabo");
        EXPECT_EQ(platform::RunsInstalled(), c.installed);
        EXPECT_EQ(platform::UserSettingsDirectory(), c.settings);
        EXPECT_EQ(platform::UserFilesDirectory(), c.files);
    }
    platform::SetProgramInfoForTesting("", "");
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("XDG_DATA_HOME");
}

// A program directory the user cannot write is installed; root writes anywhere, so this is checked as an
// ordinary user (nobody) in a child process when the test runs as root.
TEST(ProgramInfo, InstalledWhenTheUserCannotWriteIt) {
    TempDir temp("programinfo_readonly");
    const fs::path readOnly = temp / "lib";
    fs::create_directories(readOnly);
    fs::permissions(temp.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    fs::permissions(readOnly, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                  fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
        platform::SetProgramInfoForTesting(readOnly.string(), "hiyabo");
        ::_exit(platform::RunsInstalled() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    fs::permissions(readOnly, fs::perms::owner_all);
}
