// The two libraries through their C functions, loaded from the program directory as the programs load them.
#include "ArcTestSupport.h"
#include "ArchiveCraft.h"
#include "LhaWriter.h"
#include "platform/Cp932.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace fs = std::filesystem;
using namespace arctest;

namespace {

// Sends command lines to an LZH library and a ZIP library and compares the result code, the
// listing text and the files on disk with what callers rely on. Both libraries are loaded while
// the fixture is built, and SetUp ends a test early if one did not load. A typical test fills src
// or builds archive bytes by hand, runs a command, splits the text with Lines, picks columns with
// Word and reads back what landed in out. The commands share the folders under tmp, so out is
// removed wherever an earlier command's file could pass for a new one.
class LibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes the test framework skip the test body, so the bodies can
        // call through lha and zip without testing for a failed load again.
        ASSERT_TRUE(lha.Loaded()) << lha.loadError;
        ASSERT_TRUE(zip.Loaded()) << zip.loadError;
        src = tmp.path / "src dir";  // a blank in the path, as user folders have
        out = tmp.path / "out";
        fs::create_directories(src);
        fs::create_directories(out);
    }
    // The quotes keep a path with a blank as one word of the command; src would otherwise arrive
    // as two.
    std::string Q(const fs::path& p) { return "\"" + p.string() + "\""; }
    // The folder word of a command ends in a slash, and the slash has to stand inside the quotes
    // to stay part of that word.
    std::string QDir(const fs::path& p) { return "\"" + p.string() + "/\""; }

    ArcLibrary lha{"libunlha32.so", "Unlha"};
    ArcLibrary zip{"libunzip32.so", "UnZip"};
    TempDir tmp;
    fs::path src, out;
};

TEST_F(LibraryTest, VersionsAreNonzero) {
    EXPECT_NE(lha.version(), 0);
    EXPECT_NE(zip.version(), 0);
}

TEST_F(LibraryTest, AddThenListInTheLayoutTheCapsuleReads) {
    // b.pac is written before a.pac, yet the listing below must show a.pac first, so the order
    // comes from neither the writing nor the folder's own order.
    WriteBytes(src / "b.pac", MakeSnack(2));
    WriteBytes(src / "a.pac", MakeSnack(1));
    WriteBytes(src / "note.txt", {'x'});
    WriteBytes(src / "c.osd", {1, 2, 3, 4});
    fs::path arcPath = tmp.path / "pack one.paz";
    std::string text;
    // Two patterns in one command: a file is packed if it matches either, which leaves note.txt
    // out.
    ASSERT_EQ(lha.Run("a " + Q(arcPath) + " " + QDir(src) + " *.pac *.osd", &text), 0) << text;

    ASSERT_EQ(lha.Run("v " + Q(arcPath) + " *.pac", &text), 0) << text;
    std::vector<std::string> lines = Lines(text);
    // Eleven lines are the least that cover the heading (indexes 0 to 4), two lines for each of
    // the two members (5 to 8), the dash line (9) and a line after it. ASSERT is needed because
    // the checks below index into lines.
    ASSERT_GE(lines.size(), 11u) << text;
    EXPECT_EQ(lines[5], "a.pac");
    EXPECT_EQ(Word(lines[6], 1), std::to_string(MakeSnack(1).size()));
    // The packed size must be below the original size; a member merely stored would have two equal
    // numbers here.
    EXPECT_LT(std::stoll(Word(lines[6], 2)), std::stoll(Word(lines[6], 1)));
    EXPECT_EQ(Word(lines[6], 6), "-lh5-");
    EXPECT_EQ(lines[7], "b.pac");
    // With n members the dash line stands at index 5 + 2n, here 9. No earlier line from index 5 on
    // may hold five dashes, or a reader that stops at them would lose members; "-lh5-" does not
    // contain such a run.
    EXPECT_NE(lines[9].find("-----"), std::string::npos);
    for (int i = 5; i < 9; ++i) EXPECT_EQ(lines[static_cast<std::size_t>(i)].find("-----"), std::string::npos);

    // A pattern without a match is still a successful listing: the result stays 0 and a message
    // takes the place of the first name.
    ASSERT_EQ(lha.Run("v " + Q(arcPath) + " *.txt", &text), 0);
    lines = Lines(text);
    ASSERT_GE(lines.size(), 6u);
    EXPECT_NE(lines[5].find("no file"), std::string::npos);

    ASSERT_EQ(lha.Run("v " + Q(arcPath) + " *.*", &text), 0);
    EXPECT_NE(text.find("c.osd"), std::string::npos);
    EXPECT_EQ(text.find("note.txt"), std::string::npos);  // never packed
    // The check function answers the other way round from a command: nonzero means a good archive,
    // 0 means it is not one.
    EXPECT_NE(lha.check(arcPath.c_str(), 1), 0);
}

TEST_F(LibraryTest, AddKeepsOldMembersAndReplacesSameNames) {
    fs::path arcPath = tmp.path / "p.lzh";
    WriteBytes(src / "one.pac", {1, 1, 1});
    ASSERT_EQ(lha.Run("a " + Q(arcPath) + " " + QDir(src) + " one.pac"), 0);
    // Removing one.pac first leaves ONE.PAC as the only file of that name in any case, so the
    // second add brings exactly one replacement.
    fs::remove(src / "one.pac");
    WriteBytes(src / "two.pac", {2, 2});
    // The name differs from the packed one only in case. It has to match *.pac and also replace
    // the member one.pac, so both comparisons ignore case.
    WriteBytes(src / "ONE.PAC", {9});
    std::string text;
    ASSERT_EQ(lha.Run("a " + Q(arcPath) + " " + QDir(src) + " *.pac", &text), 0) << text;
    ASSERT_EQ(lha.Run("e " + Q(arcPath) + " " + QDir(out) + " \"*.*\"", &text), 0) << text;
    EXPECT_EQ(ReadBytes(out / "ONE.PAC"), std::vector<std::uint8_t>{9});
    // If the old member had been kept beside the new one, extraction would have written one.pac as
    // well.
    EXPECT_FALSE(fs::exists(out / "one.pac"));
    // two.pac shows that the new file was added next to the replaced one.
    EXPECT_EQ(ReadBytes(out / "two.pac"), (std::vector<std::uint8_t>{2, 2}));
}

TEST_F(LibraryTest, AddWithNothingMatchingWritesNoArchive) {
    fs::path arcPath = tmp.path / "none.lzh";
    std::string text;
    // An add that finds no file is a failure, unlike a listing that finds none, and it must not
    // leave an empty archive behind.
    EXPECT_NE(lha.Run("a " + Q(arcPath) + " " + QDir(src) + " *.pac", &text), 0);
    EXPECT_FALSE(fs::exists(arcPath));
}

TEST_F(LibraryTest, ExtractsFlatWithJapaneseNames) {
    fs::path arcPath = tmp.path / "j.lzh";
    std::string sjName = platform::ToCp932("おやつ.pac");
    std::vector<std::uint8_t> archive;
    // The archive is put together from encoded members rather than packed from disk, which allows
    // folder names with both kinds of separator and a name in Shift-JIS bytes.
    for (const auto& [name, data] : std::vector<std::pair<std::string, std::vector<std::uint8_t>>>{
             {"sub\\" + sjName, MakeSnack(3)}, {"deep/er/plain.pac", {5, 6}}, {"skip.osd", {7}}}) {
        auto m = arc::EncodeLhaMember({name, data, 1700000000});
        archive.insert(archive.end(), m.begin(), m.end());
    }
    // A zero byte where the next header size would stand marks the end of an LZH archive.
    archive.push_back(0);
    WriteBytes(arcPath, archive);
    std::string text;
    ASSERT_EQ(lha.Run("v " + Q(arcPath) + " *.pac", &text), 0);
    std::vector<std::string> lines = Lines(text);
    // Two matching members give 5 + 2 * 2 = 9 lines before the dash line, so ten lines are the
    // least.
    ASSERT_GE(lines.size(), 10u);
    // The listing turns the stored "\" into "/" and the Shift-JIS bytes into UTF-8, and it keeps
    // the folder that extraction drops.
    EXPECT_EQ(lines[5], "sub/おやつ.pac");
    EXPECT_EQ(lines[7], "deep/er/plain.pac");

    ASSERT_EQ(lha.Run("e " + Q(arcPath) + " " + QDir(out) + " \"*.pac\"", &text), 0) << text;
    // The pattern *.pac has no folder, yet it matches members in sub and deep/er; they land
    // directly in out.
    EXPECT_EQ(ReadBytes(out / "おやつ.pac"), MakeSnack(3));
    EXPECT_EQ(ReadBytes(out / "plain.pac"), (std::vector<std::uint8_t>{5, 6}));
    EXPECT_FALSE(fs::exists(out / "skip.osd"));
    EXPECT_FALSE(fs::exists(out / "sub"));

    // One plain file name, as the intake asks for single members.
    fs::remove_all(out);
    // The folder was just removed, so this command also has to create its destination.
    ASSERT_EQ(lha.Run("e " + Q(arcPath) + " " + QDir(out) + " \"plain.pac\"", &text), 0) << text;
    EXPECT_TRUE(fs::exists(out / "plain.pac"));
    EXPECT_FALSE(fs::exists(out / "おやつ.pac"));
}

TEST_F(LibraryTest, JapaneseFileNamesArePackedAsShiftJis) {
    WriteBytes(src / "チョコ.pac", MakeSnack(4));
    fs::path arcPath = tmp.path / "c.lzh";
    ASSERT_EQ(lha.Run("a " + Q(arcPath) + " " + QDir(src) + " *.pac"), 0);
    // Member names are stored uncompressed in the headers, so a search through the raw archive
    // bytes finds the name. The extraction after it proves the way back to a UTF-8 file name.
    std::vector<std::uint8_t> bytes = ReadBytes(arcPath);
    std::string raw(bytes.begin(), bytes.end());
    EXPECT_NE(raw.find(platform::ToCp932("チョコ.pac")), std::string::npos);
    std::string text;
    ASSERT_EQ(lha.Run("e " + Q(arcPath) + " " + QDir(out) + " \"*.pac\"", &text), 0) << text;
    EXPECT_EQ(ReadBytes(out / "チョコ.pac"), MakeSnack(4));
}

TEST_F(LibraryTest, FailuresAreReportedByTheResult) {
    std::string text;
    EXPECT_NE(lha.Run("v " + Q(tmp.path / "missing.lzh") + " *.pac", &text), 0);
    // The first name would stand at index 5, so fewer than six lines leave nothing that could be
    // taken for an entry.
    EXPECT_LT(Lines(text).size(), 6u);  // the capsule then finds no entries
    EXPECT_NE(lha.Run("e " + Q(tmp.path / "missing.lzh") + " " + QDir(out) + " \"*.pac\""), 0);
    // An unknown command letter and an empty command both have to come back as failures, not as
    // commands that did nothing.
    EXPECT_NE(lha.Run("q nonsense"), 0);
    EXPECT_NE(lha.Run(""), 0);
    EXPECT_NE(zip.Run("-l " + Q(tmp.path / "missing.zip") + " *.pac"), 0);
    EXPECT_EQ(lha.check((tmp.path / "missing.lzh").c_str(), 1), 0);
    // The check function accepts a null path and answers 0, as it does for a missing file.
    EXPECT_EQ(lha.check(nullptr, 1), 0);
    // Five bytes of plain text exist as a file but hold no archive header; the extension .lzh must
    // not be enough for a yes.
    WriteBytes(tmp.path / "text.lzh", {'h', 'e', 'l', 'l', 'o'});
    EXPECT_EQ(lha.check((tmp.path / "text.lzh").c_str(), 1), 0);
    EXPECT_EQ(zip.check((tmp.path / "text.lzh").c_str(), 1), 0);
}

TEST_F(LibraryTest, OutputBufferIsNeverOverrun) {
    fs::path arcPath = tmp.path / "p.lzh";
    WriteBytes(src / "a.pac", MakeSnack(1));
    ASSERT_EQ(lha.Run("a " + Q(arcPath) + " " + QDir(src) + " *.pac"), 0);
    std::string command = "v " + Q(arcPath) + " *.pac";
    // A null buffer with size 0 is a valid call: the command runs and its text is dropped.
    EXPECT_EQ(lha.run(nullptr, command.c_str(), nullptr, 0), 0);
    for (unsigned size : {0u, 1u, 2u, 7u, 64u}) {
        // Eight guard bytes follow the size the library is told. With size 7 the vector has 15
        // bytes, and indexes 7 to 14 must still be 'X' afterwards.
        std::vector<char> buf(size + 8, 'X');
        // Text that does not fit is cut without changing the result; even size 0 gives 0.
        EXPECT_EQ(lha.run(nullptr, command.c_str(), buf.data(), size), 0);
        for (unsigned i = size; i < size + 8; ++i) EXPECT_EQ(buf[i], 'X') << size;
        // With size 0 there is no room for a terminator, and strlen would run off the end of the
        // guard bytes. For the other sizes the terminator must lie inside the buffer, so size 1
        // leaves an empty string.
        if (size > 0) {
            EXPECT_LT(std::strlen(buf.data()), size);
        }
    }
    // A null command is a failure, while the null buffer above is not.
    EXPECT_NE(lha.run(nullptr, nullptr, nullptr, 0), 0);
    EXPECT_NE(zip.run(nullptr, nullptr, nullptr, 0), 0);
}

TEST_F(LibraryTest, ZipListingHasSixtySixColumnsAfterTheName) {
    // The names come in both encodings: one converted to CP932 and passed with false, one left in
    // UTF-8 and passed with true. Both have to be listed and extracted under their readable names.
    std::vector<ZipItem> items = {
        {"a.pac", MakeSnack(1), false},
        {"dir/b.pac", {1, 2, 3}, false},
        {platform::ToCp932("おやつ.pac"), {4}, false},
        {"ケーキ.pac", {5, 5}, true},
        {"c.txt", {6}, false},
    };
    fs::path zipPath = tmp.path / "s.zip";
    WriteBytes(zipPath, MakeZip(items));
    // Each library accepts only its own format: the same file gets a yes from one check and a no
    // from the other.
    EXPECT_NE(zip.check(zipPath.c_str(), 1), 0);
    EXPECT_EQ(lha.check(zipPath.c_str(), 1), 0);
    std::string text;
    // The archive path goes in without quotes here, so it must not contain a blank.
    ASSERT_EQ(zip.Run("-l " + zipPath.string() + " *.pac", &text), 0) << text;
    std::vector<std::string> lines = Lines(text);
    // Two heading lines, four matching members, the dash line and the totals make eight; c.txt
    // does not match.
    ASSERT_EQ(lines.size(), 8u) << text;
    const std::vector<std::pair<std::string, std::size_t>> expect = {
        {"a.pac", MakeSnack(1).size()}, {"dir/b.pac", 3}, {"おやつ.pac", 1}, {"ケーキ.pac", 2}};
    for (std::size_t i = 0; i < expect.size(); ++i) {
        const std::string& line = lines[2 + i];
        // The last 66 characters are the columns and whatever stands before them is the name.
        // Counting from the end is what makes names of any byte length work, so the columns must
        // keep this width. The line has to be longer than 66, or the subtraction below would wrap
        // around.
        ASSERT_GT(line.size(), 66u);
        std::string name = line.substr(0, line.size() - 66);
        while (!name.empty() && name.back() == ' ') name.pop_back();
        EXPECT_EQ(name, expect[i].first);
        EXPECT_EQ(Word(line.substr(line.size() - 66), 1), std::to_string(expect[i].second));
    }
    // Members fill indexes 2 to 5, so the dash line is at 6.
    EXPECT_NE(lines[6].find("-----"), std::string::npos);
    EXPECT_EQ(lines[2].find("warning"), std::string::npos);

    // Without a match the dash line moves up to index 2 and the totals follow at once; the result
    // is still 0.
    ASSERT_EQ(zip.Run("-l " + zipPath.string() + " *.osd", &text), 0);
    lines = Lines(text);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_NE(lines[2].find("-----"), std::string::npos);
    EXPECT_NE(lines[3].find("0 files"), std::string::npos);

    ASSERT_EQ(zip.Run("-e " + Q(zipPath) + " " + QDir(out) + " *.pac", &text), 0) << text;
    EXPECT_EQ(ReadBytes(out / "a.pac"), MakeSnack(1));
    // dir/b.pac matches *.pac and lands flat, without its folder.
    EXPECT_EQ(ReadBytes(out / "b.pac"), (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(ReadBytes(out / "おやつ.pac"), std::vector<std::uint8_t>{4});
    EXPECT_EQ(ReadBytes(out / "ケーキ.pac"), (std::vector<std::uint8_t>{5, 5}));
    EXPECT_FALSE(fs::exists(out / "c.txt"));
}

TEST_F(LibraryTest, SelfExtractingFilesAreRead) {
    // The stub is 6000 bytes starting with "MZ", and the archive is appended to it, so a reader
    // has to look past the front of the file to find the first header.
    std::vector<std::uint8_t> stub(6000, 0);
    stub[0] = 'M';
    stub[1] = 'Z';
    WriteBytes(src / "a.pac", MakeSnack(7));
    ASSERT_EQ(lha.Run("a " + Q(tmp.path / "p.lzh") + " " + QDir(src) + " *.pac"), 0);
    std::vector<std::uint8_t> exe = stub, lzh = ReadBytes(tmp.path / "p.lzh");
    exe.insert(exe.end(), lzh.begin(), lzh.end());
    WriteBytes(tmp.path / "lha.exe", exe);
    EXPECT_NE(lha.check((tmp.path / "lha.exe").c_str(), 1), 0);
    // The program in front must not make the ZIP library claim an LZH archive, or the other way
    // round below.
    EXPECT_EQ(zip.check((tmp.path / "lha.exe").c_str(), 1), 0);
    std::string text;
    ASSERT_EQ(lha.Run("e " + Q(tmp.path / "lha.exe") + " " + QDir(out) + " \"a.pac\"", &text), 0) << text;
    EXPECT_EQ(ReadBytes(out / "a.pac"), MakeSnack(7));

    exe = stub;
    std::vector<std::uint8_t> z = MakeZip({{"z.pac", {8, 8}, false}});
    // MakeZip knows nothing of the stub, so the offsets inside the ZIP are 6000 too small for
    // their place in this file; the reader has to allow for that.
    exe.insert(exe.end(), z.begin(), z.end());
    WriteBytes(tmp.path / "zip.exe", exe);
    EXPECT_NE(zip.check((tmp.path / "zip.exe").c_str(), 1), 0);
    EXPECT_EQ(lha.check((tmp.path / "zip.exe").c_str(), 1), 0);
    ASSERT_EQ(zip.Run("-e " + Q(tmp.path / "zip.exe") + " " + QDir(out) + " z.pac", &text), 0) << text;
    EXPECT_EQ(ReadBytes(out / "z.pac"), (std::vector<std::uint8_t>{8, 8}));
}

}  // namespace

namespace {

// Archives kept in the source tree, grouped by the program that made them.
class FixtureTest : public LibraryTest {
protected:
    fs::path Fixture(const std::string& rel) { return fs::path(HIYABO_ARCHIVE_FIXTURES) / rel; }
};

// The fixtures were packed from the same data that MakeSnack produces, so a change to MakeSnack's
// output breaks these comparisons although the library still works.
TEST_F(FixtureTest, JlhaArchivesOfEveryLevelAndMethod) {
    for (const char* name : {"jlha/lh5-level0.lzh", "jlha/lh6-level1.lzh", "jlha/lh7-level2.lzh", "jlha/lh0-level2.lzh"}) {
        SCOPED_TRACE(name);
        // All four archives hold the same names, so files from the round before would hide a
        // failed extraction.
        fs::remove_all(out);
        EXPECT_NE(lha.check(Fixture(name).c_str(), 1), 0);
        std::string text;
        ASSERT_EQ(lha.Run("v " + Q(Fixture(name)) + " *.pac", &text), 0) << text;
        std::vector<std::string> lines = Lines(text);
        ASSERT_GE(lines.size(), 10u);
        EXPECT_EQ(lines[5], "a.pac");
        // MakeSnack(1) is 4000 bytes long: the file extracted below is compared with it.
        EXPECT_EQ(Word(lines[6], 1), "4000");
        EXPECT_EQ(lines[7], "おやつ.pac");
        ASSERT_EQ(lha.Run("e " + Q(Fixture(name)) + " " + QDir(out) + " \"*.pac\"", &text), 0) << text;
        EXPECT_EQ(ReadBytes(out / "a.pac"), MakeSnack(1));
        EXPECT_EQ(ReadBytes(out / "おやつ.pac"), MakeSnack(3));
    }
}

TEST_F(FixtureTest, ZipWithShiftJisNames) {
    std::string text;
    ASSERT_EQ(zip.Run("-e " + Q(Fixture("zip/cp932-names.zip")) + " " + QDir(out) + " *.pac", &text), 0) << text;
    EXPECT_EQ(ReadBytes(out / "a.pac"), MakeSnack(1));
    EXPECT_EQ(ReadBytes(out / "おやつ.pac"), MakeSnack(3));
}

TEST_F(FixtureTest, EscapingNamesStayInside) {
    // The destination lies two folders below out, so a member that climbs one or two levels still
    // falls under out, where the walk below finds it.
    fs::path dest = out / "a" / "b";
    std::string text;
    // The command reports a failure although three members are written: a partial success does not
    // give 0.
    EXPECT_NE(lha.Run("e " + Q(Fixture("ours/escape.lzh")) + " " + QDir(dest) + " \"*.*\"", &text), 0);
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(out)) {
        if (e.is_regular_file()) {
            // Checking the parent of every file found catches both a climb out of dest and a
            // folder created inside it.
            EXPECT_EQ(e.path().parent_path(), dest) << e.path();
            names.push_back(e.path().filename().string());
        }
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"abs.pac", "x.pac", "y.pac"})) << text;
}

}  // namespace

namespace {

TEST_F(LibraryTest, ArchiveInsideTheBaseFolderIsNotPackedIntoItself) {
    WriteBytes(src / "a.pac", {1});
    // The archive lies in the folder being packed, and *.* matches its own name.
    fs::path arcPath = src / "pack.lzh";
    std::string text;
    ASSERT_EQ(lha.Run("a " + Q(arcPath) + " " + QDir(src) + " *.*", &text), 0) << text;
    // The second add is the one that counts: only now does pack.lzh exist when the folder is
    // searched.
    ASSERT_EQ(lha.Run("a " + Q(arcPath) + " " + QDir(src) + " *.*", &text), 0) << text;
    ASSERT_EQ(lha.Run("v " + Q(arcPath) + " *.*", &text), 0);
    std::vector<std::string> lines = Lines(text);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "pack.lzh"), 0) << text;
    EXPECT_NE(text.find("a.pac"), std::string::npos);
}

}  // namespace

namespace {

// "ソ" is 0x83 0x5C in Shift-JIS: its second byte is the "\" code and must not split the name.
TEST_F(LibraryTest, ShiftJisSecondByteBackslashIsNoSeparator) {
    // "表" is another such character (0x95 0x5C). It stands right before the extension, so a split
    // there would leave just ".pac" as the last part, while a split at "ソ" would cut off the
    // front.
    const std::string name = "ソース表.pac";
    // A level-0 header keeps folder and name together in one field, where "\" is the separator, so
    // the reader has to tell the two uses of the byte apart by itself.
    std::vector<std::uint8_t> lzh = Level0Member(platform::ToCp932(name), {3, 1, 4});
    lzh.push_back(0);
    WriteBytes(tmp.path / "so.lzh", lzh);
    WriteBytes(tmp.path / "so.zip", MakeZip({{platform::ToCp932(name), {2, 7}, false}}));
    std::string text;
    ASSERT_EQ(lha.Run("v " + Q(tmp.path / "so.lzh") + " *.pac", &text), 0) << text;
    ASSERT_GE(Lines(text).size(), 6u);
    EXPECT_EQ(Lines(text)[5], name);
    ASSERT_EQ(lha.Run("e " + Q(tmp.path / "so.lzh") + " " + QDir(out) + " \"*.pac\"", &text), 0) << text;
    EXPECT_EQ(ReadBytes(out / name), (std::vector<std::uint8_t>{3, 1, 4}));
    // Both archives hold the same name, so the LZH result is removed before the ZIP library is
    // asked.
    fs::remove_all(out);
    ASSERT_EQ(zip.Run("-e " + Q(tmp.path / "so.zip") + " " + QDir(out) + " *.pac", &text), 0) << text;
    EXPECT_EQ(ReadBytes(out / name), (std::vector<std::uint8_t>{2, 7}));
}

}  // namespace

namespace {

TEST_F(LibraryTest, ExtractingNothingIsAFailure) {
    WriteBytes(src / "a.pac", {1});
    ASSERT_EQ(lha.Run("a " + Q(tmp.path / "p.lzh") + " " + QDir(src) + " *.pac"), 0);
    // The patterns become "my" and "a.pac". The second equals the tail of the stored name, so this
    // also shows that a pattern must match the whole name part.
    WriteBytes(tmp.path / "p.zip", MakeZip({{"my a.pac", {1}, false}}));
    std::string text;
    EXPECT_NE(lha.Run("e " + Q(tmp.path / "p.lzh") + " " + QDir(out) + " \"b.pac\"", &text), 0) << text;
    // A name with a blank reaches the ZIP library as two patterns, neither of which matches.
    EXPECT_NE(zip.Run("-e " + Q(tmp.path / "p.zip") + " " + QDir(out) + " my a.pac", &text), 0) << text;
    // An empty quoted word where the folder stands is taken as a pattern, not read as a folder.
    EXPECT_NE(lha.Run("e " + Q(tmp.path / "p.lzh") + " \"\" \"b.pac\"", &text), 0) << text;
    EXPECT_NE(zip.Run("-e " + Q(tmp.path / "p.zip") + " \"\" b.pac", &text), 0) << text;
    // out was created by SetUp and must still exist here, since is_empty throws for a missing
    // folder.
    EXPECT_TRUE(fs::is_empty(out));
}

}  // namespace

namespace {

// A listing longer than the 30000-byte buffer is cut after a whole line: a column line cut inside
// its size word would give the capsule a wrong size ("409" for 40960).
TEST_F(LibraryTest, ACutListingEndsWithAWholeLine) {
    std::vector<std::uint8_t> archive;
    char name[16];
    for (int i = 0; i < 400; ++i) {
        // Four digits with leading zeros make every name nine characters long, which the length
        // check on the name lines relies on.
        std::snprintf(name, sizeof name, "m%04d.pac", i);
        // 40960 zero bytes pack very small, so 400 members stay cheap to write 90 times; the
        // listing shows the original size.
        auto m = arc::EncodeLhaMember({name, std::vector<std::uint8_t>(40960, 0), 0});
        archive.insert(archive.end(), m.begin(), m.end());
    }
    archive.push_back(0);
    // The archive's name stands in line 1, so its length moves the cut through a whole column line.
    for (std::size_t pad = 1; pad <= 90; ++pad) {
        fs::path arcPath = tmp.path / (std::string(pad, 'p') + ".lzh");
        WriteBytes(arcPath, archive);
        std::string text;
        // The result is not looked at; only the text that fitted matters.
        lha.Run("v " + Q(arcPath) + " *.pac", &text);
        fs::remove(arcPath);
        std::vector<std::string> lines = Lines(text);
        ASSERT_GT(lines.size(), 100u) << pad;
        // From index 5 on, even distances are name lines and odd ones column lines. The 400
        // members have to overflow the buffer: if the listing ended normally, its dash line would
        // be tested as a name or a column line and fail.
        for (std::size_t i = 5; i < lines.size(); ++i) {
            if ((i - 5) % 2 == 0) {
                ASSERT_EQ(lines[i].size(), 9u) << pad << " line " << i + 1 << ": " << lines[i];
            } else {
                ASSERT_EQ(Word(lines[i], 1), "40960") << pad << " line " << i + 1 << ": " << lines[i];
                // "a---" ends a complete column line, so a line cut behind its size is caught too.
                // The check before it ensures that the line has at least the five characters of
                // "40960", so the subtraction cannot wrap around.
                ASSERT_EQ(lines[i].substr(lines[i].size() - 4), "a---") << pad << " line " << i + 1;
            }
        }
    }
}

}  // namespace

namespace {

// Running out of memory while packing is a failed command, never the end of the calling program
// (an exception leaving an encoder thread would end it).
TEST_F(LibraryTest, PackingWithoutMemoryFailsInsteadOfEndingTheProgram) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reserves more address space than the limit allows";
#else
    for (const char* name : {"big1.pac", "big2.pac"}) {
        std::ofstream(src / name).close();
        // resize_file extends the empty file with zeros, so each input is 48 MiB long without
        // writing those bytes from here.
        fs::resize_file(src / name, 48u << 20);
    }
    fs::path arcPath = tmp.path / "big.lzh";
    std::string command = "a " + Q(arcPath) + " " + QDir(src) + " *.pac";
    // The limit set here cannot be raised again by an ordinary process, so the lambda must run
    // only in the child process that EXPECT_EXIT starts.
    auto packWithLittleMemory = [&] {
        long pages = 0;
        // The first number in statm is the process's whole address space in pages.
        std::ifstream("/proc/self/statm") >> pages;
        rlimit rl{};
        // The limit is the current size plus 250 MiB. With 20000 pages of 4096 bytes that is
        // 81920000 + 262144000 = 344064000 bytes. A fixed limit could already be below what the
        // test program uses.
        rl.rlim_cur = rl.rlim_max = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (250u << 20);
        setrlimit(RLIMIT_AS, &rl);
        int rc = lha.Run(command);
        // Exit code 0 means that the command returned a failure and left no archive; 3 means that
        // it did something else. An exception that ends the process gives neither code, so it
        // fails the test as well.
        std::_Exit(rc != 0 && !fs::exists(arcPath) ? 0 : 3);
    };
    EXPECT_EXIT(packWithLittleMemory(), ::testing::ExitedWithCode(0), "");
#endif
}

}  // namespace

namespace {

// The archive's path is echoed in the heading; line breaks in it must not move the first name off line 6.
TEST_F(LibraryTest, LineBreaksInTheArchivePathKeepTheListingLayout) {
    std::vector<std::uint8_t> archive = arc::EncodeLhaMember({"a.pac", {1, 2, 3}, 0});
    archive.push_back(0);
    // Echoed as they are, the two line breaks would move a.pac from index 5 to index 7.
    fs::path arcPath = tmp.path / "two\n\nbreaks.lzh";
    WriteBytes(arcPath, archive);
    std::string text;
    ASSERT_EQ(lha.Run("v " + Q(arcPath) + " *.pac", &text), 0) << text;
    std::vector<std::string> lines = Lines(text);
    ASSERT_GE(lines.size(), 8u) << text;
    EXPECT_EQ(lines[5], "a.pac") << text;
    EXPECT_EQ(Word(lines[6], 1), "3") << text;
}

}  // namespace

namespace {

// Counts the members a command reports and stops it once `stopAt` are done (0: never).
struct Counted {
    // Both counters are atomic, so a report from another thread would still be counted correctly.
    std::atomic<int> calls{0};
    std::atomic<int> last{0};
    int stopAt = 0;
};

// Returning 1 lets the command go on and 0 stops it. With stopAt = 2, done = 1 gives 1 and done =
// 2 gives 0, so two members are finished. The context must outlive its registration.
int CountAndStop(void* context, int done, int) {
    auto* counted = static_cast<Counted*>(context);
    ++counted->calls;
    counted->last = done;
    return counted->stopAt > 0 && done >= counted->stopAt ? 0 : 1;
}

using SetProgressFunc = void (*)(int (*)(void*, int, int), void*);

}  // namespace

// The LHA library reports each member it packs or extracts on the calling thread's callback, and a
// callback that says stop makes "a" write nothing and "e" extract no further member.
TEST_F(LibraryTest, CommandsReportTheirMembersAndStopWhenAsked) {
    // The function is looked up by name in the library already loaded, so the callback it sets is
    // the one that lha.Run will use.
    auto setProgress = reinterpret_cast<SetProgressFunc>(dlsym(lha.handle, "UnlhaSetProgress"));
    ASSERT_NE(setProgress, nullptr);
    for (int i = 0; i < 6; ++i) WriteBytes(src / ("s" + std::to_string(i) + ".pac"), MakeSnack(i));
    const fs::path arcPath = tmp.path / "p.lzh";

    Counted whole;
    setProgress(CountAndStop, &whole);
    ASSERT_EQ(lha.Run("a " + Q(arcPath) + " " + QDir(src) + " *.pac"), 0);
    // One call for each member, and the last one reports the full number.
    EXPECT_EQ(whole.calls, 6);
    EXPECT_EQ(whole.last, 6);
    Counted extracted;
    // A new registration replaces the earlier one, so whole gets no further reports.
    setProgress(CountAndStop, &extracted);
    ASSERT_EQ(lha.Run("e " + Q(arcPath) + " " + QDir(out) + " *.*"), 0);
    EXPECT_EQ(extracted.last, 6);

    Counted stopped;
    stopped.stopAt = 2;
    setProgress(CountAndStop, &stopped);
    fs::remove_all(out);
    std::string text;
    EXPECT_NE(lha.Run("e " + Q(arcPath) + " " + QDir(out) + " *.*", &text), 0);
    // The two members finished before the stop stay on disk; stopping does not undo them.
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 2) << text;
    const fs::path second = tmp.path / "q.lzh";
    // The same callback is still registered. The count of finished members starts again with each
    // command, so this add is also stopped at its second member, and here nothing may remain.
    EXPECT_NE(lha.Run("a " + Q(second) + " " + QDir(src) + " *.pac", &text), 0);
    EXPECT_FALSE(fs::exists(second)) << text;
    // Apart from folders, which have no extension, only .lzh files may be in tmp: a stopped add
    // must not leave a half-written file under another name.
    for (const auto& e : fs::directory_iterator(tmp.path)) EXPECT_EQ(e.path().extension(), e.is_directory() ? "" : ".lzh");

    // Without a callback nothing is reported and nothing stops.
    setProgress(nullptr, nullptr);
    EXPECT_EQ(lha.Run("a " + Q(second) + " " + QDir(src) + " *.pac"), 0);
}
