// Durable copies and writes: the order of their steps, every failing step, and files that are no files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include "platform/SafeFile.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using namespace platform;

namespace {

// Reads the whole file in binary mode. A file that can't be opened gives an empty string and no
// error, so a check against known bytes also fails when the file has gone.
std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Each test gets its own folder with a source and a target that differ in content, so reading the
// target tells whether it was replaced. Tests steer the steps inside the functions under test
// through hooks that get the name of the step and a path.
class SafeFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Both texts are 9 bytes long. The size limits of 8 and 9 in the reading test depend on
        // that length, so change them together.
        std::ofstream(dir / "source", std::ios::binary) << "new bytes";
        std::ofstream(dir / "target", std::ios::binary) << "old bytes";
    }
    // Runs even when a failed ASSERT ends the test body early. Some hooks hold references to
    // locals of that body, which no longer exist by now, so an empty function takes their place
    // before the next test.
    void TearDown() override {
        SetFileFaultForTesting({});
        SetNameFoldForTesting({});
    }
    // Only the two files of the fixture are left: no temporary copy stays behind.
    bool NoLeftovers() const { return std::distance(fs::directory_iterator(dir), {}) == 2; }
    // Must stay the first member: the ones below are initialized from it in order of declaration,
    // and it is destroyed after them.
    TempDir temp{"safefile"};
    fs::path dir = temp.path();
    std::string source = (dir / "source").string();
    std::string target = (dir / "target").string();
};

}  // namespace

TEST_F(SafeFileTest, TheCopyIsSyncedBeforeItIsRenamedAndTheFolderAfter) {
    std::vector<std::string> steps;
    // Returning false lets the step go on and true makes it fail. The path handed over is the
    // target's at each step, even while the bytes still go to the temporary copy.
    SetFileFaultForTesting([&](const std::string& operation, const std::string& path) {
        EXPECT_EQ(path, target);
        steps.push_back(operation);
        return false;
    });
    ASSERT_EQ(CopyFileSafely(source, target), "");
    // The order is what makes it durable. Renamed before its data is synced, a file could have its
    // new name but not its bytes after a power cut; the folder sync then makes the rename itself
    // last.
    EXPECT_EQ(steps, (std::vector<std::string>{"write", "close", "sync", "rename", "syncdir"}));
    EXPECT_EQ(Read(target), "new bytes");
    // Without this the second run would append to the first and the list would hold ten steps
    // instead of five.
    steps.clear();
    ASSERT_EQ(WriteFileSafely(target, "written"), "");
    EXPECT_EQ(steps, (std::vector<std::string>{"write", "close", "sync", "rename", "syncdir"}));
    EXPECT_EQ(Read(target), "written");
    EXPECT_TRUE(NoLeftovers());
}

TEST_F(SafeFileTest, EveryFailingStepIsReportedAndLeavesTheTargetAlone) {
    // The folder sync is left out here because it comes after the rename, when the target has
    // already changed; it is checked on its own below.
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
    // Opening a pipe for reading normally waits for a writer, so code that opens it before looking
    // at its type could hang here. /dev/zero, linked below, has no end and would fill memory if
    // read to the end.
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir / "zero");
    fs::create_symlink(dir / "source", dir / "link");
    fs::create_directory(dir / "folder");
    for (const char* odd : {"pipe", "zero", "folder", "missing"}) {
        const std::string path = (dir / odd).string();
        EXPECT_FALSE(ReadRegularFile(path, kAnyFileSize)) << odd;
        EXPECT_FALSE(ReadRegularFileStart(path, 16)) << odd;
        EXPECT_NE(CopyFileSafely(path, (dir / "copy").string()), "") << odd;
        // Checked on each pass, as a copy left by one odd source would hide what the next one
        // does.
        EXPECT_FALSE(fs::exists(dir / "copy")) << odd;
    }
    // The limit is inclusive: the 9 bytes of the source pass with 9 and are refused with 8. A
    // refused file gives no value at all, not its first 8 bytes.
    EXPECT_EQ(ReadRegularFile((dir / "link").string(), 9), "new bytes");  // links are followed
    EXPECT_FALSE(ReadRegularFile(source, 8));                              // one byte over the limit
    EXPECT_EQ(ReadRegularFileStart(source, 3), "new");
    // The empty third argument means no extra step on the copy; the fourth is the size limit, with
    // the same inclusive bound as for reading.
    EXPECT_NE(CopyFileSafely(source, (dir / "copy").string(), {}, 8), "");
    EXPECT_FALSE(fs::exists(dir / "copy"));
    EXPECT_EQ(CopyFileSafely((dir / "link").string(), (dir / "copy").string(), {}, 9), "");
    EXPECT_EQ(Read(dir / "copy"), "new bytes");
}

TEST_F(SafeFileTest, ALinkIsFollowedToTheFileItNamesAndTheReplacementKeepsItsPermissionBits) {
    const fs::path elsewhere = dir / "elsewhere";
    fs::create_directory(elsewhere);
    std::ofstream(elsewhere / "kept", std::ios::binary) << "old bytes";
    ASSERT_EQ(::chmod((elsewhere / "kept").c_str(), 0640), 0);
    // The system resolves a relative link from the folder that holds the link, not from the
    // current directory, so this one leads to dir/elsewhere/kept wherever the test runs.
    fs::create_symlink("elsewhere/kept", dir / "link");     // relative, as users make them
    fs::create_symlink(dir / "link", dir / "link to link");  // and a chain
    struct Case {
        const char* what;
        std::function<std::string(const std::string&)> write;
        std::string expected;
    };
    const Case cases[] = {
        {"copy", [&](const std::string& t) { return CopyFileSafely(source, t); }, "new bytes"},
        {"write", [&](const std::string& t) { return WriteFileSafely(t, "written"); }, "written"},
    };
    for (const Case& c : cases) {
        for (const char* name : {"link", "link to link"}) {
            ASSERT_EQ(c.write((dir / name).string()), "") << c.what << " " << name;
            // Renaming over the name as given would put a plain file in the link's place, so the
            // link has to be resolved before the rename.
            EXPECT_TRUE(fs::is_symlink(dir / name)) << c.what << " " << name;
            EXPECT_EQ(Read(elsewhere / "kept"), c.expected) << c.what << " " << name;
            struct stat st {};
            ASSERT_EQ(::stat((elsewhere / "kept").c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0640u) << c.what << " " << name;
            EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere), {}), 1) << c.what;  // nothing left beside it
            // Puts the old bytes back, so the next pass can't succeed on what this one wrote.
            // Writing into the existing file leaves its mode at 0640.
            std::ofstream(elsewhere / "kept", std::ios::binary) << "old bytes";
        }
    }
    // A plain file keeps its bits too, a read-only one included; a new file gets the usual ones.
    ASSERT_EQ(::chmod(target.c_str(), 0400), 0);
    // Works on a read-only target because the file is replaced by a rename, which needs write
    // permission on the folder and not on the file. The mode is still 0400 afterwards, so the copy
    // below meets a read-only target too.
    ASSERT_EQ(WriteFileSafely(target, "written"), "");
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms::owner_read);
    ASSERT_EQ(CopyFileSafely(source, target), "");
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms::owner_read);
    // A link to nothing yet makes the file it names.
    fs::create_symlink("elsewhere/new", dir / "dangling");
    ASSERT_EQ(WriteFileSafely((dir / "dangling").string(), "fresh"), "");
    EXPECT_EQ(Read(elsewhere / "new"), "fresh");
    EXPECT_TRUE(fs::is_symlink(dir / "dangling"));
}

TEST_F(SafeFileTest, TargetsThatAreNoRegularFilesAreLeftAlone) {
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    fs::create_symlink(dir / "pipe", dir / "link to pipe");
    fs::create_directory(dir / "folder");
    // This link names itself, so following it has no end and the system gives up with an error.
    fs::create_symlink("loop", dir / "loop");
    for (const char* odd : {"pipe", "link to pipe", "folder", "loop"}) {
        const std::string path = (dir / odd).string();
        const std::string why = WriteFileSafely(path, "written");
        EXPECT_NE(why, "") << odd;
        // The text has to hold the path the caller passed, also for the link, where the obstacle
        // is the pipe behind it.
        EXPECT_NE(why.find(path), std::string::npos) << why;
        EXPECT_NE(CopyFileSafely(source, path), "") << odd;
    }
    // A rename would have put a regular file in place of the pipe or the link without any error,
    // so their kinds are checked as well as the returned texts.
    EXPECT_TRUE(fs::is_fifo(dir / "pipe"));
    EXPECT_TRUE(fs::is_symlink(dir / "link to pipe"));
    EXPECT_TRUE(fs::is_directory(dir / "folder"));
}

TEST_F(SafeFileTest, FailureTextsNameTheUsersFileWithAJapaneseReasonAndNeverTheTemporaryCopy) {
    const std::string nowhere = (dir / "no such folder" / "x.pac").string();
    struct Case {
        const char* what;
        std::string why;
        std::string named;
        std::string reason;
    };
    // The calls run while this array is being filled, before the loop looks at any text. In the
    // case with a step after the copy, that step receives the temporary path and puts it in its
    // message; the caller must still get the target's name instead.
    const Case cases[] = {
        {"write into a missing folder", WriteFileSafely(nowhere, "x"), nowhere, "見つかりません"},
        {"copy into a missing folder", CopyFileSafely(source, nowhere), nowhere, "見つかりません"},
        {"copy of a missing source", CopyFileSafely((dir / "gone").string(), target), (dir / "gone").string(),
         "見つかりません"},
        {"copy of a folder", CopyFileSafely(dir.string(), target), dir.string(), "通常のファイルではありません"},
        {"a step after the copy that names the copy",
         CopyFileSafely(source, target, [](const std::string& copy) { return "開封日を書き換えられません: " + copy; }),
         target, "開封日を書き換えられません"},
        {"remove of a missing file", RemoveFile((dir / "gone").string()), (dir / "gone").string(), "見つかりません"},
        {"folder below a missing one", CreateDirectoryLevel((dir / "a" / "b").string()), (dir / "a" / "b").string(),
         "見つかりません"},
    };
    for (const Case& c : cases) {
        EXPECT_NE(c.why.find(c.named), std::string::npos) << c.what << ": " << c.why;
        EXPECT_NE(c.why.find(c.reason), std::string::npos) << c.what << ": " << c.why;
        EXPECT_EQ(c.why.find(".part"), std::string::npos) << c.what << ": " << c.why;
        // The system's own English wording must not show through beside the Japanese reason.
        EXPECT_EQ(c.why.find("No such"), std::string::npos) << c.what << ": " << c.why;
    }
    EXPECT_EQ(SystemReasonText(ENOSPC), "ディスクの空き容量が足りません");
    EXPECT_EQ(SystemReasonText(EROFS), "読み取り専用のドライブです");
    // None of the failed calls made or removed anything: the missing folders are still missing,
    // and the fixture's two files are the only entries.
    EXPECT_TRUE(NoLeftovers());
}

// A failing step tells its error number, so that a caller can tell a full or failing drive from one bad file.
TEST_F(SafeFileTest, AFailedStepTellsItsErrorNumber) {
    struct Case {
        const char* operation;
        int error;
        bool wholeDrive;
        const char* reason;
    };
    for (Case c : {Case{"write", ENOSPC, true, "ディスクの空き容量が足りません"},
                   Case{"close", EDQUOT, true, "ディスクの使用量の上限を超えています"},
                   Case{"sync", EIO, true, "ディスクの読み書きに失敗しました"},
                   Case{"rename", EROFS, true, "読み取り専用のドライブです"},
                   Case{"write", EACCES, false, "アクセスが許可されていません"}}) {
        // This hook returns the error number to fail with, or 0 to let the step pass. It holds a
        // copy of the case, so it doesn't refer to a loop variable that has ended.
        SetFileErrorForTesting([c](const std::string& operation, const std::string&) { return operation == c.operation ? c.error : 0; });
        // One file committed on its own, and one made durable with the file system's sync.
        StagedFile alone;
        // The failing step may fall in the copy or in the commit. The first text that isn't empty
        // is kept, and a failed copy is not committed.
        std::string why = alone.Copy(source, target);
        if (why.empty()) why = alone.Commit();
        EXPECT_EQ(alone.Error(), c.error) << c.operation;
        EXPECT_EQ(ConcernsWholeDrive(alone.Error()), c.wholeDrive) << c.operation;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.operation << ": " << why;
        EXPECT_EQ(Read(target), "old bytes") << c.operation;

        {
            FileSystemSync fileSystem(dir.string());
            StagedFile together;
            why = together.Copy(source, target);
            // Sync takes a list of staged files and returns one text for each, in a list of its
            // own; with a single file, index 0 is its result. The rename follows only when that
            // text is empty.
            if (why.empty()) why = fileSystem.Sync({&together})[0];
            if (why.empty()) why = together.RenameSynced();
            EXPECT_EQ(together.Error(), c.error) << c.operation;
            EXPECT_NE(why.find(c.reason), std::string::npos) << c.operation << ": " << why;
            EXPECT_EQ(Read(target), "old bytes") << c.operation;
        }
        // The first staged file still exists here, so a failed one has to remove its temporary
        // copy at once and not wait for its destructor.
        EXPECT_TRUE(NoLeftovers()) << c.operation;
    }
    // The plain hook fails a step without an error number.
    SetFileFaultForTesting([](const std::string& operation, const std::string&) { return operation == "write"; });
    StagedFile staged;
    EXPECT_NE(staged.Copy(source, target), "");
    // An error number of 0 therefore doesn't mean success; the returned text tells that.
    EXPECT_EQ(staged.Error(), 0);
}

// After its rename, a file knows whether its target still leads to it: another file renamed over it (as a
// drive that ignores letter case does with A.pac and a.pac) or its removal is seen.
TEST_F(SafeFileTest, ACommittedFileKnowsWhetherItsTargetStillLeadsToIt) {
    StagedFile staged;
    ASSERT_EQ(staged.Copy(source, target), "");
    EXPECT_FALSE(staged.StillInPlace());  // not renamed in yet
    ASSERT_EQ(staged.Commit(), "");
    EXPECT_TRUE(staged.StillInPlace());
    // The name still exists after this, but it leads to a different file, so checking that the
    // target exists would not be enough.
    ASSERT_EQ(WriteFileSafely(target, "another file"), "");
    EXPECT_FALSE(staged.StillInPlace());

    // The same object can be staged again after a commit, and its answer is then about the new
    // file.
    ASSERT_EQ(staged.Copy(source, target), "");
    ASSERT_EQ(staged.Commit(), "");
    fs::remove(target);
    EXPECT_FALSE(staged.StillInPlace());

    std::optional<FileIdentity> renamedIn;
    ASSERT_EQ(CopyFileSafely(source, target, {}, kAnyFileSize, FolderSync::Now, &renamedIn), "");
    EXPECT_EQ(renamedIn, IdentifyFile(target));

    // Two names that one drive folds into one file: the later rename takes the earlier one's place.
    SetNameFoldForTesting([this](const std::string& path) { return path == (dir / "Upper").string() ? (dir / "upper").string() : path; });
    // Both copies are staged before either is committed, so they wait side by side for what the
    // hook makes one name.
    StagedFile upper, lower;
    ASSERT_EQ(upper.Copy(source, (dir / "Upper").string()), "");
    ASSERT_EQ(lower.Copy(source, (dir / "upper").string()), "");
    ASSERT_EQ(upper.Commit(), "");
    EXPECT_TRUE(upper.StillInPlace());
    ASSERT_EQ(lower.Commit(), "");
    EXPECT_FALSE(upper.StillInPlace());
    EXPECT_TRUE(lower.StillInPlace());
    // The test looks at the disk without the folding hook: the first commit already went to the
    // lower-case name, and no file was made under this one.
    EXPECT_FALSE(fs::exists(dir / "Upper"));
}

// Whether a name, its links followed, stays in its folder.
TEST_F(SafeFileTest, ALinkLeadingOutOfItsFolderIsToldApart) {
    const fs::path room = dir / "room";
    fs::create_directories(room);
    fs::create_directories(dir / "elsewhere");
    std::ofstream(room / "plain") << "x";
    struct Case {
        const char* name;
        const char* link;  // where the link leads, or "" for no link
        bool stays;
    };
    for (Case c : {Case{"plain", "", true}, Case{"new", "", true}, Case{"sibling", "plain", true},
                   Case{"to a new sibling", "missing", true}, Case{"up", "../source", false},
                   Case{"elsewhere", "../elsewhere/new", false}, Case{"chain", "up", false},
                   Case{"circle", "circle", true}}) {
        if (*c.link) fs::create_symlink(c.link, room / c.name);
        // For example, "up" leads to ../source, which is in dir and not in room, so it doesn't
        // stay. "chain" gets there through "up". "circle" leads only to itself and so never
        // leaves. Whether the file at the end exists makes no difference.
        EXPECT_EQ(StaysInItsFolder((room / c.name).string()), c.stays) << c.name;
    }
    fs::create_symlink(source, room / "absolute");
    EXPECT_FALSE(StaysInItsFolder((room / "absolute").string()));
}
