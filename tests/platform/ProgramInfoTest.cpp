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
