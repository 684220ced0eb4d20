// Durable copies and writes: the order of their steps, every failing step, and files that are no files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/SafeFile.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using namespace platform;

namespace {

std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class SafeFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::ofstream(dir / "source", std::ios::binary) << "new bytes";
        std::ofstream(dir / "target", std::ios::binary) << "old bytes";
    }
    void TearDown() override { SetFileFaultForTesting({}); }
    // Only the two files of the fixture are left: no temporary copy stays behind.
    bool NoLeftovers() const { return std::distance(fs::directory_iterator(dir), {}) == 2; }
    TempDir temp{"safefile"};
    fs::path dir = temp.path();
    std::string source = (dir / "source").string();
    std::string target = (dir / "target").string();
};

}  // namespace

TEST_F(SafeFileTest, TheCopyIsSyncedBeforeItIsRenamedAndTheFolderAfter) {
    std::vector<std::string> steps;
    SetFileFaultForTesting([&](const std::string& operation, const std::string& path) {
        EXPECT_EQ(path, target);
        steps.push_back(operation);
        return false;
    });
    ASSERT_EQ(CopyFileSafely(source, target), "");
    EXPECT_EQ(steps, (std::vector<std::string>{"write", "close", "sync", "rename", "syncdir"}));
    EXPECT_EQ(Read(target), "new bytes");
    steps.clear();
    ASSERT_EQ(WriteFileSafely(target, "written"), "");
    EXPECT_EQ(steps, (std::vector<std::string>{"write", "close", "sync", "rename", "syncdir"}));
    EXPECT_EQ(Read(target), "written");
    EXPECT_TRUE(NoLeftovers());
}

TEST_F(SafeFileTest, EveryFailingStepIsReportedAndLeavesTheTargetAlone) {
    for (const std::string failing : {"write", "close", "sync", "rename"}) {
        SetFileFaultForTesting([&](const std::string& operation, const std::string&) { return operation == failing; });
        EXPECT_NE(CopyFileSafely(source, target), "") << failing;
        EXPECT_EQ(Read(target), "old bytes") << failing;
        EXPECT_NE(WriteFileSafely(target, "written"), "") << failing;
        EXPECT_EQ(Read(target), "old bytes") << failing;
        EXPECT_TRUE(NoLeftovers()) << failing;
    }
    // The folder sync fails after the rename: the new copy is in place, but the caller must not treat it
    // as durable (and so keeps the source).
    SetFileFaultForTesting([](const std::string& operation, const std::string&) { return operation == "syncdir"; });
    EXPECT_NE(CopyFileSafely(source, target), "");
    EXPECT_EQ(Read(source), "new bytes");
}

TEST_F(SafeFileTest, OnlyRegularFilesWithinTheLimitAreRead) {
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir / "zero");
    fs::create_symlink(dir / "source", dir / "link");
    fs::create_directory(dir / "folder");
    for (const char* odd : {"pipe", "zero", "folder", "missing"}) {
        const std::string path = (dir / odd).string();
        EXPECT_FALSE(ReadRegularFile(path, kAnyFileSize)) << odd;
        EXPECT_FALSE(ReadRegularFileStart(path, 16)) << odd;
        EXPECT_NE(CopyFileSafely(path, (dir / "copy").string()), "") << odd;
        EXPECT_FALSE(fs::exists(dir / "copy")) << odd;
    }
    EXPECT_EQ(ReadRegularFile((dir / "link").string(), 9), "new bytes");  // links are followed
    EXPECT_FALSE(ReadRegularFile(source, 8));                              // one byte over the limit
    EXPECT_EQ(ReadRegularFileStart(source, 3), "new");
    EXPECT_NE(CopyFileSafely(source, (dir / "copy").string(), {}, 8), "");
    EXPECT_FALSE(fs::exists(dir / "copy"));
    EXPECT_EQ(CopyFileSafely((dir / "link").string(), (dir / "copy").string(), {}, 9), "");
    EXPECT_EQ(Read(dir / "copy"), "new bytes");
}
