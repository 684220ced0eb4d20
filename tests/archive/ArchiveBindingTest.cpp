// Loading the archiver libraries, availability flags, kind detection, hand-over and the command runner.
#include <atomic>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <thread>

#include "FakeArchivers.h"
#include "common/FileRelatedLibrary.h"
#include "hiyabo/archive/ArchiveCapsules.h"
#include "hiyabo/archive/ArchiveCommon.h"
#include "hiyabo/archive/UnLhaCapsule.h"
#include "hiyabo/archive/UnzipCapsule.h"

namespace fs = std::filesystem;

namespace {

void* const kWindow = reinterpret_cast<void*>(0x1234);

// Keeps the logged order and repeats, so one comparison covers which calls were made and their
// sequence.
std::vector<std::string> Texts(const std::vector<FakeCall>& calls) {
    std::vector<std::string> texts;
    for (const auto& call : calls) texts.push_back(call.text);
    return texts;
}

}  // namespace

using ArchiveBinding = FakeArchiverTest;

// A library counts as available when it loads, has its version function and reports a version
// other than 0. A failing library must not take the other one's flag with it.
TEST_F(ArchiveBinding, FlagsFollowTheLibrariesPresentAndTheirVersions) {
    struct Case {
        const char* name;
        unsigned installed;
        int lhaVersion;
        int zipVersion;
        ArchiverFlags flags;
    };
    // In "LHA version 0" both libraries are installed, but Unlha reports 0 and UnZip 7, so just
    // kArchiverZip remains. The size of a nonzero version does not matter.
    const Case cases[] = {
        {"both", kFakeLha | kFakeZip, 1, 1, kArchiverLha + kArchiverZip},
        {"none", kFakeNone, 1, 1, 0},
        {"LHA only", kFakeLha, 1, 1, kArchiverLha},
        {"ZIP only", kFakeZip, 1, 1, kArchiverZip},
        {"LHA version 0", kFakeLha | kFakeZip, 0, 7, kArchiverZip},
        {"ZIP version 0", kFakeLha | kFakeZip, 0x0300, 0, kArchiverLha},
        {"LHA without its version function", kFakeLhaWithoutVersion | kFakeZip, 1, 1, kArchiverZip},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // GoogleTest has already run SetUp once for this test and will run TearDown after it.
        // Tearing down first and setting up again keeps the pairs balanced while each row starts
        // afresh.
        TearDown();
        SetUp();
        Install(c.installed);
        SetVersion("Unlha", c.lhaVersion);
        SetVersion("UnZip", c.zipVersion);
        EXPECT_EQ(GetArchiverFlags(), c.flags);
    }
}

// Neither a failed load nor an earlier version may be remembered: the same process sees the flags
// go from 0 to kArchiverLha and back to 0 as the folder and the version file change.
TEST_F(ArchiveBinding, VersionsAreAskedOnEveryCallAndALateLibraryIsFound) {
    EXPECT_EQ(GetArchiverFlags(), 0);
    Install(kFakeLha);
    EXPECT_EQ(GetArchiverFlags(), kArchiverLha);
    SetVersion("Unlha", 0);
    EXPECT_EQ(GetArchiverFlags(), 0);
    SetVersion("Unlha", 0x1234);
    EXPECT_EQ(LhaVersion(), 0x1234);
    EXPECT_EQ(ZipVersion(), 0);
}

// The kind comes from the last extension in any letter case, and just for a file that exists.
// Missing files, folders, the empty path and other extensions give 0.
TEST_F(ArchiveBinding, KindByExtension) {
    // A folder with an archive's name shows that the extension alone does not decide.
    fs::create_directories(work_ / "dir.lzh");
    struct Case {
        std::string path;
        std::int16_t kind;
    };
    const Case cases[] = {
        {MakeFile("a.lzh"), kExtensionLzh},    {MakeFile("B.LZH"), kExtensionLzh},
        {MakeFile("x.tar.Lzh"), kExtensionLzh}, {MakeFile("c.zip"), kExtensionZip},
        {MakeFile("d.EXE"), kExtensionExe},    {MakeFile("e.paz"), 0},
        {MakeFile("noextension"), 0},          {(work_ / "missing.lzh").string(), 0},
        {(work_ / "dir.lzh").string(), 0},     {"", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(GetKindByExtension(c.path), c.kind) << c.path;
}

// The extension picks the candidates and the library's own check confirms them: lzh goes to Unlha,
// zip to UnZip and exe to both, where the accepted kinds are added up. Any other extension asks
// nobody.
TEST_F(ArchiveBinding, ArchiveKindAsksOnlyTheLibrariesTheExtensionAllows) {
    struct Case {
        const char* name;
        const char* file;  // nullptr: a path where no file exists
        unsigned installed;
        int lhaVersion;
        bool lhaAccepts;
        bool zipAccepts;
        std::int16_t kind;
        bool lhaAsked;
        bool zipAsked;
    };
    // The version matters for exe but not for lzh. With Unlha at version 0, "a.lzh" is still
    // checked and gives kArchiveLha, while "s.exe" skips Unlha and gives kArchiveZip alone,
    // although Unlha would have accepted it.
    const Case cases[] = {
        {"lzh accepted", "a.lzh", kFakeLha | kFakeZip, 1, true, true, kArchiveLha, true, false},
        {"capital LZH", "A.LZH", kFakeLha | kFakeZip, 1, true, true, kArchiveLha, true, false},
        {"lzh rejected by LHA is never offered to ZIP", "a.lzh", kFakeLha | kFakeZip, 1, false, true, 0, true, false},
        {"lzh with the LHA flag clear is still checked", "a.lzh", kFakeLha | kFakeZip, 0, true, true, kArchiveLha, true, false},
        {"zip accepted", "a.zip", kFakeLha | kFakeZip, 1, true, true, kArchiveZip, false, true},
        {"zip rejected", "a.zip", kFakeLha | kFakeZip, 1, true, false, 0, false, true},
        {"exe both", "s.exe", kFakeLha | kFakeZip, 1, true, true, kArchiveLha + kArchiveZip, true, true},
        {"exe LHA only", "s.exe", kFakeLha | kFakeZip, 1, true, false, kArchiveLha, true, true},
        {"exe ZIP only", "s.exe", kFakeLha | kFakeZip, 1, false, true, kArchiveZip, true, true},
        {"exe with the ZIP library missing", "s.exe", kFakeLha, 1, true, true, kArchiveLha, true, false},
        {"exe with the LHA library missing", "s.exe", kFakeZip, 1, true, true, kArchiveZip, false, true},
        {"exe with the LHA flag clear", "s.exe", kFakeLha | kFakeZip, 0, true, true, kArchiveZip, false, true},
        {"other extension", "a.txt", kFakeLha | kFakeZip, 1, true, true, 0, false, false},
        {"no file", nullptr, kFakeLha | kFakeZip, 1, true, true, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        Install(c.installed);
        SetVersion("Unlha", c.lhaVersion);
        SetAccepts("Unlha", c.lhaAccepts);
        SetAccepts("UnZip", c.zipAccepts);
        std::string path = c.file != nullptr ? MakeFile(c.file) : (work_ / "missing.lzh").string();
        EXPECT_EQ(GetArchiveKind(path), c.kind);
        auto lha = Calls("Unlha");
        auto zip = Calls("UnZip");
        EXPECT_EQ(!lha.empty(), c.lhaAsked);
        EXPECT_EQ(!zip.empty(), c.zipAsked);
        // The check gets the canonical path and mode 1.
        for (const auto& call : lha.empty() ? zip : lha) {
            EXPECT_EQ(call.text, GetShortPath(path));
            EXPECT_EQ(call.number, "1");
        }
    }
}

// Each listing or extraction first checks the archive and then runs one command, hence four log
// entries per library. Listing sends the canonical path, extraction the path as given; Unlha gets
// the extracted name in quotes, UnZip gets it bare.
TEST_F(ArchiveBinding, ListAndExtractGoToTheLibraryOfTheKind) {
    Install(kFakeLha | kFakeZip);
    SetOutput("Unlha", "");
    SetOutput("UnZip", "");
    std::string lzh = MakeFile("a.lzh");
    std::string zip = MakeFile("b.zip");
    std::string exe = MakeFile("c.exe");
    std::vector<ArchiveEntry> entries(2);

    // With both libraries accepting everything, the extension alone routes the lzh and zip files,
    // and the exe file becomes ambiguous.
    SetAccepts("Unlha", true);
    SetAccepts("UnZip", true);
    EXPECT_EQ(ListArchive(kWindow, lzh, "*.pac", entries), 0);
    EXPECT_EQ(ListArchive(kWindow, zip, "*.pac", entries), 0);
    ExtractFromArchive(kWindow, lzh, "x.pac", "/dest/");
    ExtractFromArchive(kWindow, zip, "x.pac", "/dest/");
    EXPECT_EQ(Texts(Calls("Unlha")),
              (std::vector<std::string>{GetShortPath(lzh), "v \"" + GetShortPath(lzh) + "\" *.pac", GetShortPath(lzh),
                                        "e \"" + lzh + "\" \"/dest/\" \"x.pac\""}));
    EXPECT_EQ(Texts(Calls("UnZip")),
              (std::vector<std::string>{GetShortPath(zip), "-l \"" + GetShortPath(zip) + "\" *.pac", GetShortPath(zip),
                                        "-e \"" + zip + "\" \"/dest/\" x.pac"}));

    // Without this the commands logged above would trip the loop below, which expects no command
    // at all.
    fs::remove(control_ / "Unlha.log");
    fs::remove(control_ / "UnZip.log");
    // Accepted by both libraries: nothing is listed or extracted and the entries stay as they were.
    entries.assign(2, ArchiveEntry{});
    // A marker that would vanish if the refused listing cleared or refilled the entries.
    entries[0].Name = "kept";
    EXPECT_EQ(ListArchive(kWindow, exe, "*.pac", entries), -1);
    EXPECT_EQ(ExtractFromArchive(kWindow, exe, "x.pac", "/dest/"), "");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].Name, "kept");
    for (const auto& tag : {"Unlha", "UnZip"}) {
        // A command is logged under the bare tag and a check under the tag plus "CheckArchive", so
        // checks may appear here but commands may not.
        for (const auto& call : Calls(tag)) EXPECT_NE(call.function, tag) << call.text;
    }

    // No file at all.
    EXPECT_EQ(ListArchive(kWindow, (work_ / "gone.lzh").string(), "*.pac", entries), -1);
    EXPECT_EQ(ExtractFromArchive(kWindow, (work_ / "gone.lzh").string(), "x.pac", "/dest/"), "");
}

// These functions are called directly, without the kind test, so the .paz extension is no obstacle
// and exactly one call is logged per row.
TEST_F(ArchiveBinding, CommandLinesArePassedExactlyWithWindowAndBufferSize) {
    Install(kFakeLha | kFakeZip);
    // The blanks in folder and file name show that the quotes hold a path together as one
    // argument.
    std::string archive = MakeFile("my packs/room 1.paz");
    std::string canonical = GetShortPath(archive);
    // An empty canonical path would make the expected list commands below meaningless, so the test
    // stops here.
    ASSERT_NE(canonical, "");
    struct Case {
        const char* name;
        std::function<void()> run;
        const char* tag;
        std::string command;
    };
    const Case cases[] = {
        {"extract", [&] { LhaExtract(kWindow, archive, "my snack.pac", "/dest dir/"); }, "Unlha",
         "e \"" + archive + "\" \"/dest dir/\" \"my snack.pac\""},
        {"add", [&] { LhaAdd(kWindow, "", archive, "*.pac *.osd", "/base dir/"); }, "Unlha",
         "a \"" + archive + "\" \"/base dir/\" *.pac *.osd"},
        {"add with switches", [&] { LhaAdd(kWindow, "-x1 ", archive, "*.pac", "/b/"); }, "Unlha",
         "a -x1 \"" + archive + "\" \"/b/\" *.pac"},
        {"list", [&] { LhaListText(kWindow, archive, "*.pac"); }, "Unlha", "v \"" + canonical + "\" *.pac"},
        {"zip extract keeps the pattern unquoted", [&] { ZipExtract(kWindow, archive, "my_snack.pac", "/d/"); },
         "UnZip", "-e \"" + archive + "\" \"/d/\" my_snack.pac"},
        {"zip list", [&] { ZipListText(kWindow, archive, "*.pac"); }, "UnZip", "-l \"" + canonical + "\" *.pac"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(control_ / (std::string(c.tag) + ".log"));
        c.run();
        auto calls = Calls(c.tag);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].function, c.tag);
        EXPECT_EQ(calls[0].text, c.command);
        // The standard buffer size. No output file is set, so the listings stay far below it and
        // are not asked a second time.
        EXPECT_EQ(calls[0].number, "30000");
        EXPECT_EQ(calls[0].window, "0x1234");
    }
}

TEST_F(ArchiveBinding, AQuoteInsideAQuotedPathRunsNothing) {
    // Otherwise the rest of the name would reach the library as further arguments, another destination.
    // Paths holding a quote are reached through plain links (below); a pattern holding one, or the name of
    // an archive to be written, cannot be, and runs nothing.
    Install(kFakeLha | kFakeZip);
    SetOutput("Unlha", "output");
    SetOutput("UnZip", "output");
    std::string odd = MakeFile("a\" \"b.lzh");
    EXPECT_EQ(LhaExtract(kWindow, "/a.lzh", "x\".pac", "/d/"), "");
    // Here the quote is in the archive's own name, which is refused. A quote just in the folder of
    // a new archive is worked around, as the next test shows.
    EXPECT_EQ(LhaAdd(kWindow, "", odd, "*.pac", "/d/"), "");
    // A listed ZIP name reaches the library unquoted: one that the library would split or widen into
    // other patterns ("libunzip32.so x.pac", "* x.pac") runs nothing.
    for (const char* name : {"libunzip32.so x.pac", "a\tb.pac", "* x.pac", "*.pac", "x?.pac", "a\"b.pac"})
        EXPECT_EQ(ZipExtract(kWindow, "/a.zip", name, "/d/"), "") << name;
    EXPECT_TRUE(Calls("Unlha").empty());
    EXPECT_TRUE(Calls("UnZip").empty());
}

// A path holding a quote goes to the library as a link with a plain name in a private temporary folder,
// so the command keeps its words, and the link is gone once the command has run.
TEST_F(ArchiveBinding, PathsHoldingAQuoteAreReachedThroughPlainLinks) {
    Install(kFakeLha | kFakeZip);
    SetOutput("Unlha", "output");
    SetOutput("UnZip", "output");
    const std::string odd = MakeFile("a\" \"b.lzh");
    const std::string dir = (work_ / "d\" \"etc").string() + "/";
    std::filesystem::create_directories(dir);
    const std::string links = (std::filesystem::temp_directory_path() / "hiyabo-paths-").string();
    // The quoted words of a command line, and whether the line holds nothing else but blanks and bare words.
    auto quotedWords = [](const std::string& line) {
        std::vector<std::string> words;
        // Jumps from an opening quote to its closing one, then searches on behind it: e "A" "B"
        // "x.pac" gives A, B and x.pac. A quote leaking in from a path would change the number of
        // words.
        for (std::size_t at = line.find('"'); at != std::string::npos; at = line.find('"', at + 1)) {
            const std::size_t end = line.find('"', at + 1);
            if (end == std::string::npos) break;
            words.push_back(line.substr(at + 1, end - at - 1));
            at = end;
        }
        return words;
    };
    EXPECT_EQ(LhaExtract(kWindow, odd, "x.pac", dir), "output");
    EXPECT_EQ(LhaListText(kWindow, odd, "*.pac"), "output");
    EXPECT_EQ(LhaAdd(kWindow, "", dir + "new.lzh", "*.pac", dir), "output");
    EXPECT_EQ(ZipExtract(kWindow, odd, "x.pac", dir), "output");
    EXPECT_EQ(ZipListText(kWindow, odd, "*.pac"), "output");
    const std::vector<FakeCall> lha = Calls("Unlha"), zip = Calls("UnZip");
    // The short output keeps each listing to a single run, so three and two calls are exact, and
    // the indexes below rely on that.
    ASSERT_EQ(lha.size(), 3u);
    ASSERT_EQ(zip.size(), 2u);
    const std::vector<std::vector<std::string>> words = {quotedWords(lha[0].text), quotedWords(lha[1].text),
                                                         quotedWords(lha[2].text), quotedWords(zip[0].text),
                                                         quotedWords(zip[1].text)};
    EXPECT_EQ(words[0].size(), 3u);  // archive, folder, pattern
    EXPECT_EQ(words[0][2], "x.pac");
    EXPECT_EQ(words[1].size(), 1u);
    // The archive and the base folder; the pattern of an add command is not quoted.
    EXPECT_EQ(words[2].size(), 2u);
    EXPECT_EQ(GetFileName(words[2][0]), "new.lzh");
    EXPECT_EQ(words[3].size(), 2u);
    // The ZIP pattern is bare, so it is not among the quoted words and is checked as the last six
    // characters, blank included.
    EXPECT_EQ(zip[0].text.substr(zip[0].text.size() - 6), " x.pac");
    EXPECT_EQ(words[4].size(), 1u);
    for (const auto& line : words)
        for (const std::string& word : line) {
            if (word == "x.pac") continue;
            // Finding the prefix at position 0 means the word starts with it, so the library was
            // given the link and not the odd path.
            EXPECT_EQ(word.rfind(links, 0), 0u) << word;
            // symlink_status looks at the link itself, so even a link whose target had gone would
            // count as left behind.
            EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(word))) << word;
        }
}

TEST_F(ArchiveBinding, RunnerNormalisesLineEndsAndStopsAtTheFirstNul) {
    Install(kFakeLha);
    struct Case {
        const char* name;
        std::string output;
        std::string text;
    };
    const Case cases[] = {
        {"bare LF", "a\nb\n", "a\r\nb\r\n"},
        {"CR LF unchanged", "a\r\nb", "a\r\nb"},
        {"CR CR LF", "a\r\r\nb", "a\r\nb"},
        {"run of CRs", "a\r\r\rb\r", "a\rb\r"},
        {"empty lines", "\n\n", "\r\n\r\n"},
        {"text after a NUL is dropped", std::string("abc\0de\nf", 8), "abc"},
        {"nothing written", "", ""},
        {"a library filling the whole buffer", std::string(40000, 'x'), std::string(30000, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetOutput("Unlha", c.output);
        EXPECT_EQ(RunArchiverCommand(ArchiverLibrary::Lha, kWindow, "v x"), c.text);
    }
}

// A listing that fills the buffer is asked again with room enough; one whose size the caller foretells is
// asked once, with room for it.
TEST_F(ArchiveBinding, ALongListingRunsTwiceUnlessItsSizeIsForetold) {
    Install(kFakeLha);
    const std::string archive = MakeFile("long.lzh");
    const std::string listing(100000, 'x');
    SetOutput("Unlha", listing);
    // The first run returns a full 30000-byte buffer, which cannot be told from a cut listing, so
    // a second run follows with more than 100000 bytes.
    EXPECT_EQ(LhaListText(kWindow, archive, "*.*"), listing);
    std::vector<FakeCall> calls = Calls("Unlha");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].number, "30000");
    EXPECT_GT(std::stoul(calls[1].number), listing.size());

    EXPECT_EQ(LhaListText(kWindow, archive, "*.*", listing.size()), listing);
    calls = Calls("Unlha");
    // The log was not cleared: two calls from before plus a single one now, because the foretold
    // size made the first buffer large enough.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_GT(std::stoul(calls[2].number), listing.size());
}

// With no library installed nothing fails loudly. The direct listing reports 0 entries, whereas
// ListArchive returns -1 because no library confirmed the kind.
TEST_F(ArchiveBinding, MissingLibraryGivesEmptyResults) {
    std::string lzh = MakeFile("a.lzh");
    std::vector<ArchiveEntry> entries;
    EXPECT_EQ(RunArchiverCommand(ArchiverLibrary::Zip, kWindow, "-l x"), "");
    EXPECT_EQ(LhaList(kWindow, lzh, "*.pac", entries), 0);
    EXPECT_EQ(GetArchiveKind(lzh), 0);
    EXPECT_EQ(ListArchive(kWindow, lzh, "*.pac", entries), -1);
    EXPECT_EQ(ExtractFromArchive(kWindow, lzh, "x.pac", "/d/"), "");
}

// Existing backslashes stay single; they are not doubled as an escape would be.
TEST(ArchiveText, ToBackslashes) {
    EXPECT_EQ(ToBackslashes("a/b/c.pac"), "a\\b\\c.pac");
    EXPECT_EQ(ToBackslashes("a\\b"), "a\\b");
    EXPECT_EQ(ToBackslashes(""), "");
}

// Library work runs on a worker while the calling thread turns the windows; a turn that says Cancel tells the
// library to stop, and what the work throws comes back to the caller.
TEST(RunBesideWindows, TurnsUntilTheWorkEndsAndPassesACancelOn) {
    ArchiverProgress counter;
    std::atomic<int> turns{0};
    const std::thread::id caller = std::this_thread::get_id();
    std::thread::id worker;
    // The first turn yields 1 < 2 and goes on; the second yields 2 < 2, which is false and means
    // Cancel.
    const bool cancelled = RunLibraryBesideWindows(counter, [&] { return ++turns < 2; }, [&] {
        worker = std::this_thread::get_id();
        while (!counter.stop) std::this_thread::yield();  // ends only once the second turn cancelled it
    });
    EXPECT_TRUE(cancelled);
    // Not an exact count, since more turns may pass between the cancel and the moment the work
    // notices it.
    EXPECT_GE(turns, 2);
    // The worker's id is a plain variable, so reading it here relies on the call returning only
    // after the work has ended.
    EXPECT_NE(worker, caller);

    ArchiverProgress quiet;
    // Work that ends by itself is no cancel: the result is false and the stop flag stays clear,
    // which lets the same counter serve the next call.
    EXPECT_FALSE(RunLibraryBesideWindows(quiet, [] { return true; }, [] {}));
    EXPECT_FALSE(quiet.stop);
    // An exception leaving a thread's function would end the whole program, so it has to be caught
    // on the worker and thrown again on the calling thread.
    EXPECT_THROW(RunLibraryBesideWindows(quiet, [] { return true; }, [] { throw std::runtime_error("no"); }),
                 std::runtime_error);
}
