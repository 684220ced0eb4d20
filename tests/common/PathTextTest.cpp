// Path parts, short paths, text cleaning and words.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/FileRelatedLibrary.h"
#include "common/StringRelatedLibrary.h"

// The extension is what follows the last dot of the file name alone: the dot in "/a.b/c" belongs
// to a folder and gives "", and "x.tar.LZH" gives "LZH" with its case kept. The directory keeps
// its closing slash, so directory plus name gives the path back.
TEST(PathParts, ExtensionFileNameDirectory) {
    struct Case { const char* path; const char* ext; const char* name; const char* dir; };
    for (Case c : {Case{"/a.b/c", "", "c", "/a.b/"}, Case{"/x/x.tar.LZH", "LZH", "x.tar.LZH", "/x/"},
                   Case{"/x/name.", "", "name.", "/x/"}, Case{"/dir/", "", "", "/dir/"},
                   Case{"bare.pac", "pac", "bare.pac", ""}, Case{"", "", "", ""}}) {
        EXPECT_EQ(GetExtension(c.path), c.ext) << c.path;
        EXPECT_EQ(GetFileName(c.path), c.name) << c.path;
        EXPECT_EQ(GetDirectory(c.path), c.dir) << c.path;
    }
}

// Names carried over from Windows are CP932 bytes: shown decoded, each part of a path on its own.
TEST(PathParts, FileNamesForDisplay) {
    // The third path mixes a UTF-8 folder with a CP932 file name, so decoding it as one string
    // could not get both right.
    struct Case { const char* path; const char* shown; };
    for (Case c : {Case{"/home/user/りんご.pac", "/home/user/りんご.pac"},
                   Case{"\x82\xE8\x82\xF1\x82\xB2.pac", "りんご.pac"},
                   Case{"/home/ユーザー/\x82\xE8\x82\xF1\x82\xB2.pac", "/home/ユーザー/りんご.pac"},
                   Case{"\x82\xA0/\x82\xA2/", "あ/い/"}, Case{"", ""}}) {
        EXPECT_EQ(FileNameForDisplay(c.path), c.shown) << c.path;
    }
}

TEST(PathParts, ShortPathIsCanonicalAndEmptyWhenMissing) {
    namespace fs = std::filesystem;
    // The process id keeps test programs running at once out of each other's folders.
    fs::path dir = fs::temp_directory_path() / ("short_path_" + std::to_string(::getpid())) / "おやつ dir";
    fs::create_directories(dir);
    std::ofstream(dir / "a.pac") << "x";
    std::string viaDots = (dir / ".." / "おやつ dir" / "a.pac").string();
    EXPECT_EQ(GetShortPath(viaDots), fs::canonical(dir / "a.pac").string());
    // A folder comes back with exactly one closing slash, whether or not it was asked for with
    // one.
    EXPECT_EQ(GetShortPath(dir.string()), fs::canonical(dir).string() + "/");
    EXPECT_EQ(GetShortPath(dir.string() + "/"), GetShortPath(dir.string()));
    EXPECT_EQ(GetShortPath((dir / "missing.pac").string()), "");
    EXPECT_EQ(GetShortPath(""), "");
    fs::remove_all(dir.parent_path());
}

TEST(Text, CleanTextCutsAtLineEndAndTrimsBlanks) {
    EXPECT_EQ(CleanText("  x y  \r\nz"), "x y");
    // Only the pair CR LF ends a line here.
    EXPECT_EQ(CutAtLineEnd("a\rb\nc"), "a\rb\nc");  // a lone CR or LF does not end the line
    EXPECT_EQ(TrimSpaces("   "), "");
    EXPECT_EQ(TrimSpaces("\t a\xE3\x80\x80 "), "\t a\xE3\x80\x80");  // tabs and full-width blanks stay
}

TEST(Text, GetWordPicksBlankSeparatedWords) {
    const std::string text = "  12  34 abc ";
    EXPECT_EQ(GetWord(text, 1), "12");
    EXPECT_EQ(GetWord(text, 2), "34");
    EXPECT_EQ(GetWord(text, 3), "abc");
    // A number past the last word yields the last word again, so 4 and 1000000 both give "abc";
    // numbers below 1 give "".
    EXPECT_EQ(GetWord(text, 4), "abc");
    EXPECT_EQ(GetWord(text, 1000000), "abc");
    EXPECT_EQ(GetWord(text, 0), "");
    EXPECT_EQ(GetWord(text, -1), "");
    EXPECT_EQ(GetWord("", 2), "");
}
