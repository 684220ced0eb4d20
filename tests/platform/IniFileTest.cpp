// Profile-file semantics of the INI module.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <sys/stat.h>

#include "platform/Cp932.h"
#include "platform/IniFile.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using namespace platform;

namespace {

// Checks the INI module against real files on disk. Write and Read go round the module with plain
// streams, so a test can plant exact bytes, let the module read or change them, and compare what
// is left byte for byte. GoogleTest builds a new fixture for each test, so path names no file
// until a test or the module creates one. Lookups pass "d" or "" as the default, which shows
// whether a value was found.
class IniFileTest : public ::testing::Test {
protected:
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // the next call; binary mode keeps CRLF as given.
    void Write(const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }
    std::string Read() {
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // The order of these three matters: members are initialised as declared, and dir needs temp,
    // path needs dir.
    TempDir temp{"ini"};
    fs::path dir = temp.path();
    std::string path = (dir / "hiyabo.ini").string();
};

}  // namespace

TEST_F(IniFileTest, LooksUpSectionsAndKeysWithoutLetterCase) {
    Write("; comment\n[Other]\nKey=other\n[HIYABO]\n  PostPetDir = /a b/c  \nQuoted=\"x y\"\n");
    EXPECT_EQ(ReadProfileString(path, "hiyabo", "postpetdir", "d"), "/a b/c");
    EXPECT_EQ(ReadProfileString(path, "hiyabo", "Quoted", "d"), "x y");
    // Key exists only under [Other], so a search that ran past its own section would return
    // "other".
    EXPECT_EQ(ReadProfileString(path, "hiyabo", "Key", "d"), "d");
    EXPECT_EQ(ReadProfileString(path, "missing", "Key", "d"), "d");
    EXPECT_EQ(ReadProfileString((dir / "none.ini").string(), "hiyabo", "Key", "d"), "d");
}

TEST_F(IniFileTest, WritingKeepsForeignLinesAndReplacesInPlace) {
    Write("; keep me\n[Other]\nKey=1\n\n[hiyabo]\nA=1\nB=2\n\n[Last]\nZ=9\n");
    ASSERT_TRUE(WriteProfileString(path, "hiyabo", "b", "two"));
    ASSERT_TRUE(WriteProfileString(path, "hiyabo", "C", "3"));
    ASSERT_TRUE(WriteProfileString(path, "New", "K", "v"));
    // "b" matches B but the file's spelling stays; C goes after the section's last entry, before
    // the blank line; an unknown section is appended at the end.
    EXPECT_EQ(Read(), "; keep me\n[Other]\nKey=1\n\n[hiyabo]\nA=1\nB=two\nC=3\n\n[Last]\nZ=9\n[New]\nK=v\n");
    EXPECT_FALSE(fs::exists(path + ".tmp"));
}

TEST_F(IniFileTest, ReadsACp932FileAndWritesUtf8) {
    Write("[hiyabo]\r\nOyatuDir=" + ToCp932("C:\\ヒヤボ\\おやつ") + "\r\n");
    EXPECT_EQ(ReadProfileString(path, "hiyabo", "OyatuDir", ""), "C:\\ヒヤボ\\おやつ");
    ASSERT_TRUE(WriteProfileString(path, "hiyabo", "X", "冷蔵室"));
    std::string bytes = Read();
    // The write converts the untouched OyatuDir line too; new UTF-8 text beside old CP932 bytes
    // would fail here.
    EXPECT_TRUE(IsValidUtf8(bytes));
    EXPECT_NE(bytes.find("OyatuDir=C:\\ヒヤボ\\おやつ"), std::string::npos);
}

TEST_F(IniFileTest, ValuesAreCutTo1023Bytes) {
    std::string longAscii(2000, 'x');
    ASSERT_TRUE(WriteProfileString(path, "s", "k", longAscii));
    EXPECT_EQ(ReadProfileString(path, "s", "k", "").size(), 1023u);
    // 600 two-byte characters: 511 of them fit into 1023 bytes.
    std::string kana;
    for (int i = 0; i < 600; ++i) kana += "あ";
    ASSERT_TRUE(WriteProfileString(path, "s", "k", kana));
    // The limit counts CP932 bytes and never splits a character: 511 * 2 = 1022, and a 512th would
    // need 1024. In UTF-8 the same value is 511 * 3 = 1533 bytes, hence the conversion before
    // measuring.
    EXPECT_EQ(ToCp932(ReadProfileString(path, "s", "k", "")).size(), 1022u);
}

TEST_F(IniFileTest, WriteFailureLeavesTheFileAlone) {
    std::string missing = (dir / "no" / "such" / "x.ini").string();
    EXPECT_FALSE(WriteProfileString(missing, "s", "k", "v"));
}

TEST_F(IniFileTest, ModuleSelectsDefaultFileAndSection) {
    // Must come first, as the calls below name neither file nor section. The file does not exist
    // yet; the first write creates it.
    IniSetFile(path, "hiyabo");
    EXPECT_TRUE(IniWriteString("Key", "Value"));
    EXPECT_EQ(IniReadString("KEY", "d"), "Value");
    EXPECT_EQ(IniReadString("Other", "d"), "d");
    EXPECT_EQ(IniCurrentFile(), path);
}

// The reader trims blanks and strips one pair of quotes; the writer quotes what would be lost.
TEST_F(IniFileTest, ValuesComeBackExactlyAsWritten) {
    for (const std::string value : {"/home/u/fridge ", " lead", "\ttab\t", "\"quoted\"", "'single'", "\"",
                                    "a \"middle\" b", "plain", ""}) {
        ASSERT_TRUE(WriteProfileString(path, "hiyabo", "OyatuDir", value));
        // The default "d" tells a stored empty value from a missing key.
        EXPECT_EQ(ReadProfileString(path, "hiyabo", "OyatuDir", "d"), value) << '[' << value << ']';
    }
    // Values without anything at their ends stay unquoted, as other tools write them.
    ASSERT_TRUE(WriteProfileString(path, "hiyabo", "OyatuDir", "a \"middle\" b"));
    EXPECT_EQ(Read(), "[hiyabo]\nOyatuDir=a \"middle\" b\n");
}

TEST_F(IniFileTest, APipeInPlaceOfTheFileIsNeitherReadNorReplaced) {
    // Opening a pipe for reading normally blocks until a writer appears, so a reader that did not
    // check the file type would hang here.
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    EXPECT_EQ(ReadProfileString(path, "hiyabo", "Key", "d"), "d");
    EXPECT_FALSE(WriteProfileString(path, "hiyabo", "Key", "v"));
    EXPECT_TRUE(fs::is_fifo(path));
}

TEST_F(IniFileTest, ASettingsFileBehindALinkIsWrittenWhereTheLinkPointsWithItsPermissionBits) {
    const fs::path kept = dir / "dotfiles" / "hiyabo.ini";
    fs::create_directories(kept.parent_path());
    std::ofstream(kept, std::ios::binary) << "[hiyabo]\nOyatuDir=/old\n";
    ASSERT_EQ(::chmod(kept.c_str(), 0600), 0);
    // The target is relative to the link's directory, not to the working directory.
    fs::create_symlink("dotfiles/hiyabo.ini", path);
    ASSERT_TRUE(WriteProfileString(path, "hiyabo", "OyatuDir", "/new"));
    // Renaming a new file over path would replace the link and leave "/old" in the target.
    EXPECT_TRUE(fs::is_symlink(path));
    EXPECT_EQ(ReadProfileString(kept.string(), "hiyabo", "OyatuDir", ""), "/new");
    struct stat st {};
    ASSERT_EQ(::stat(kept.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Within a read scope the file is read once: a change from outside is seen only after the scope ends, and a
// write through the module is seen at once. Other threads read the file themselves.
TEST_F(IniFileTest, AReadScopeReadsTheFileOnceAndSeesItsOwnWrites) {
    Write("[hiyabo]\nA=1\nB=2\n");
    {
        ProfileReadScope outer;
        EXPECT_EQ(ReadProfileString(path, "hiyabo", "A", "d"), "1");
        // This bypasses the module, so the scope's reading stays as it was.
        Write("[hiyabo]\nA=changed\nB=2\n");
        {
            ProfileReadScope inner;
            EXPECT_EQ(ReadProfileString(path, "hiyabo", "A", "d"), "1");
        }
        EXPECT_EQ(ReadProfileString(path, "hiyabo", "A", "d"), "1");  // the inner scope's end keeps the outer's reading
        std::string elsewhere;
        std::thread([&] { elsewhere = ReadProfileString(path, "hiyabo", "A", "d"); }).join();
        EXPECT_EQ(elsewhere, "changed");
        ASSERT_TRUE(WriteProfileString(path, "hiyabo", "B", "written"));
        EXPECT_EQ(ReadProfileString(path, "hiyabo", "B", "d"), "written");
        // The write also picked up the outside change to A: it worked from the file on disk, not
        // from the scope's older reading, which would have put A=1 back.
        EXPECT_EQ(ReadProfileString(path, "hiyabo", "A", "d"), "changed");
        Write("[hiyabo]\nA=again\n");
    }
    EXPECT_EQ(ReadProfileString(path, "hiyabo", "A", "d"), "again");
}
