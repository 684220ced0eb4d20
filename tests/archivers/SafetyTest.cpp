// Hostile and damaged archives: nothing lands outside the destination, failures are reported, nothing crashes.
#include "ArcTestSupport.h"
#include "ArchiveCraft.h"
#include "LhaHeaders.h"
#include "LhaWriter.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <random>
#include <tuple>

namespace fs = std::filesystem;
using namespace arctest;

namespace {

// Feeds crafted, cut and randomly damaged archives to the LZH and ZIP libraries and then looks at
// the disk. Archive bytes are built in memory, written directly into tmp and extracted through
// Extract into dest, three folders down. FilesOutsideDest and DestNames then tell what landed
// where, and the tests compare that with the result code and the message text. dest is shared by
// the commands of a test, so it is removed between rounds whose files must not be mixed up; the
// libraries create it again when a member is written.
class SafetyTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(lha.Loaded()) << lha.loadError;
        ASSERT_TRUE(zip.Loaded()) << zip.loadError;
        // The destination sits two folders deep, so "../" and "../../" both stay inside tmp.
        dest = tmp.path / "a" / "b" / "dest";
        fs::create_directories(dest);
    }
    // Every file under tmp other than the archives themselves.
    std::vector<fs::path> FilesOutsideDest() {
        std::vector<fs::path> found;
        // The first pass finds files in folders. Only files directly in dest are accepted, so one
        // in a subfolder of dest counts as outside too, because members have to land flat.
        for (const auto& e : fs::recursive_directory_iterator(tmp.path)) {
            if (!e.is_regular_file()) continue;
            if (e.path().parent_path() == dest || e.path().parent_path() == tmp.path) continue;
            found.push_back(e.path());
        }
        // The second pass covers tmp itself, which the first one left out because the archives lie
        // there: a file with another extension is an escaped member.
        for (const auto& e : fs::directory_iterator(tmp.path))
            if (e.is_regular_file() && e.path().extension() != ".lzh" && e.path().extension() != ".zip")
                found.push_back(e.path());
        return found;
    }
    std::vector<std::string> DestNames() {
        std::vector<std::string> names;
        if (!fs::exists(dest)) return names;  // made only when a member lands
        for (const auto& e : fs::directory_iterator(dest)) names.push_back(e.path().filename().string());
        // A folder is read in no fixed order; sorting lets the tests compare with a fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }
    // Builds the command from the letter, the quoted archive, the quoted dest with its slash and
    // the pattern. The pattern goes in as it is, so a caller who wants quotes or several patterns
    // writes them into it. The result code is returned only through rc, the message text directly.
    std::string Extract(ArcLibrary& lib, const std::string& command, const fs::path& arcPath, const char* pattern,
                        int* rc = nullptr) {
        std::string text;
        int r = lib.Run(command + " \"" + arcPath.string() + "\" \"" + dest.string() + "/\" " + pattern, &text);
        if (rc) *rc = r;
        return text;
    }

    ArcLibrary lha{"libunlha32.so", "Unlha"};
    ArcLibrary zip{"libunzip32.so", "UnZip"};
    TempDir tmp;
    fs::path dest;
};

// Each name climbs, starts at the root or does both, but ends in a usable file name. The six last
// parts are all different, so the tests can expect one file for each.
const std::vector<std::string> kEscapes = {
    "../x.pac", "../../y.pac", "/abs.pac", "sub\\..\\..\\z.pac", "..\\..\\w.pac", "/tmp/../etc/v.pac",
};
// These leave no usable file name after the folders are dropped: only dots remain, or the name has
// a drive letter in front.
const std::vector<std::string> kUnusable = {"..", ".", "C:evil.pac", "dir/.."};

TEST_F(SafetyTest, LhaMemberNamesNeverLeaveTheDestination) {
    std::vector<std::uint8_t> archive;
    for (const std::string& n : kEscapes) {
        // Level0Member puts the name into the header as given, so these names reach the reader
        // unchanged.
        auto m = Level0Member(n, {'e', 's', 'c'});
        archive.insert(archive.end(), m.begin(), m.end());
    }
    for (const std::string& n : kUnusable) {
        auto m = Level0Member(n, {'u'});
        archive.insert(archive.end(), m.begin(), m.end());
    }
    archive.push_back(0);
    fs::path arcPath = tmp.path / "escape.lzh";
    WriteBytes(arcPath, archive);
    int rc = 0;
    std::string text = Extract(lha, "e", arcPath, "\"*.*\"", &rc);
    EXPECT_NE(rc, 0) << text;  // the unusable names are a failure worth telling
    EXPECT_TRUE(FilesOutsideDest().empty()) << text;
    // The escaping members are not refused: they are written under their last name part, so
    // "/tmp/../etc/v.pac" becomes v.pac in dest.
    EXPECT_EQ(DestNames(), (std::vector<std::string>{"abs.pac", "v.pac", "w.pac", "x.pac", "y.pac", "z.pac"})) << text;
    // A refused member is named in the text, so the user can tell which one is missing.
    EXPECT_NE(text.find("C:evil.pac"), std::string::npos) << text;

    // Level-2 headers carry folders in their own field: same outcome.
    fs::remove_all(dest);
    archive.clear();
    for (const std::string& n : kEscapes) {
        auto m = arc::EncodeLhaMember({n, {'e'}, 0});
        archive.insert(archive.end(), m.begin(), m.end());
    }
    archive.push_back(0);
    WriteBytes(arcPath, archive);
    text = Extract(lha, "e", arcPath, "\"*.pac\"", &rc);
    EXPECT_TRUE(FilesOutsideDest().empty()) << text;
    EXPECT_EQ(DestNames().size(), 6u) << text;
}

TEST_F(SafetyTest, ZipMemberNamesNeverLeaveTheDestination) {
    std::vector<ZipItem> items;
    for (const std::string& n : kEscapes) items.push_back({n, {'e', 's', 'c'}, false});
    for (const std::string& n : kUnusable) items.push_back({n, {'u'}, false});
    fs::path zipPath = tmp.path / "escape.zip";
    WriteBytes(zipPath, MakeZip(items));
    int rc = 0;
    std::string text = Extract(zip, "-e", zipPath, "*.*", &rc);
    EXPECT_TRUE(FilesOutsideDest().empty()) << text;
    // The unusable names ".", ".." and "dir/.." have no ".pac", so a file made from one of them
    // would show here.
    for (const std::string& n : DestNames()) EXPECT_NE(n.find(".pac"), std::string::npos) << n;
    EXPECT_FALSE(fs::exists(dest / "..") && fs::is_regular_file(dest / ".."));

    // The listing names only usable members and mentions the others below the list.
    ASSERT_NE(zip.Run("-l \"" + zipPath.string() + "\" *.*", &text), 0);
    EXPECT_NE(text.find("C:evil.pac"), std::string::npos);
}

// A valid archive of three snacks packed by us.
std::vector<std::uint8_t> ThreeSnacks() {
    std::vector<std::uint8_t> archive;
    // The digit in the name is also the number given to MakeSnack, so a test can work out the
    // right contents from the file name alone.
    for (unsigned i = 1; i <= 3; ++i) {
        auto m = arc::EncodeLhaMember({"s" + std::to_string(i) + ".pac", MakeSnack(i), 0});
        archive.insert(archive.end(), m.begin(), m.end());
    }
    archive.push_back(0);
    return archive;
}

TEST_F(SafetyTest, TruncatedArchiveKeepsOnlyCompleteMembers) {
    std::vector<std::uint8_t> archive = ThreeSnacks();
    fs::path arcPath = tmp.path / "cut.lzh";
    // Half the size and 20 bytes less than all cut through later parts of the archive. 30 bytes
    // end inside the first header, before its name is complete, and 3 bytes end before the method
    // field is.
    for (std::size_t keep : {archive.size() / 2, archive.size() - 20, std::size_t{30}, std::size_t{3}}) {
        SCOPED_TRACE(keep);
        fs::remove_all(dest);
        WriteBytes(arcPath, std::vector<std::uint8_t>(archive.begin(), archive.begin() + static_cast<long>(keep)));
        int rc = 0;
        std::string text = Extract(lha, "e", arcPath, "\"*.pac\"", &rc);
        EXPECT_NE(rc, 0) << text;
        // A cut archive fails the check even if its first members are whole and can be extracted.
        EXPECT_EQ(lha.check(arcPath.c_str(), 1), 0);
        for (const std::string& n : DestNames()) {  // whatever was written is whole and right
            // "s1.pac" has six characters; a leftover working file would be expected to have a
            // longer name.
            ASSERT_EQ(n.size(), 6u) << n;  // no temporary files left behind
            // For "s2.pac", n[1] - '0' is 2, so the file is compared with MakeSnack(2).
            EXPECT_EQ(ReadBytes(dest / n), MakeSnack(static_cast<unsigned>(n[1] - '0'))) << n;
        }
        std::string listing;
        // Neither result nor text is tested: a listing of the cut file just has to return.
        lha.Run("v \"" + arcPath.string() + "\" *.pac", &listing);
    }
}

TEST_F(SafetyTest, WrongCrcIsAFailureAndLeavesNoFile) {
    std::vector<std::uint8_t> archive = ThreeSnacks();
    archive[21] ^= 0x55;  // first member's data CRC in its level-2 header; the header's own CRC is renewed
    // A level-2 header starts with its total size as two bytes, low byte first: 0x28 0x00 means
    // 40.
    std::size_t headerSize = archive[0] | (archive[1] << 8);
    // The header CRC is calculated with its own two bytes set to zero, so they have to be cleared
    // before Crc16 runs over the header.
    archive[27] = archive[28] = 0;
    std::uint16_t headerCrc = arc::Crc16(std::span(archive.data(), headerSize));
    // The new CRC goes back low byte first. Without it the header itself would be rejected, and
    // the test would never reach the comparison of the data CRC.
    archive[27] = static_cast<std::uint8_t>(headerCrc);
    archive[28] = static_cast<std::uint8_t>(headerCrc >> 8);
    fs::path arcPath = tmp.path / "crc.lzh";
    WriteBytes(arcPath, archive);
    int rc = 0;
    std::string text = Extract(lha, "e", arcPath, "\"*.pac\"", &rc);
    EXPECT_NE(rc, 0) << text;
    // The damaged member costs only itself: its file is not left in dest, and the two after it are
    // extracted.
    EXPECT_EQ(DestNames(), (std::vector<std::string>{"s2.pac", "s3.pac"})) << text;
    EXPECT_NE(text.find("s1.pac"), std::string::npos) << text;
    // The check is called with 2 here and finds the wrong data CRC, although the headers are all
    // in order.
    EXPECT_EQ(lha.check(arcPath.c_str(), 2), 0);

    // The same for a stored ZIP member whose data was changed.
    std::vector<std::uint8_t> z = MakeZip({{"a.pac", MakeSnack(1), false}, {"b.pac", {1, 2}, false}});
    // A ZIP local header has 30 fixed bytes and then the name. With the five of "a.pac" and no
    // extra field the data starts at 35, so 40 is its sixth byte.
    z[40] ^= 0xFF;  // inside a.pac's data
    fs::path zipPath = tmp.path / "crc.zip";
    WriteBytes(zipPath, z);
    fs::remove_all(dest);
    text = Extract(zip, "-e", zipPath, "*.pac", &rc);
    EXPECT_NE(rc, 0) << text;
    EXPECT_EQ(DestNames(), std::vector<std::string>{"b.pac"}) << text;
}

TEST_F(SafetyTest, ImplausibleSizeIsSkippedAndNamed) {
    // The header claims 3000000000 bytes, which is above the largest signed 32-bit number
    // (2147483647) but fits an unsigned one; only three bytes of data follow.
    std::vector<std::uint8_t> archive = Level0Member("huge.pac", {1, 2, 3}, 3'000'000'000LL);
    auto ok = Level0Member("fine.pac", {4, 5});
    archive.insert(archive.end(), ok.begin(), ok.end());
    archive.push_back(0);
    fs::path arcPath = tmp.path / "huge.lzh";
    WriteBytes(arcPath, archive);
    int rc = 0;
    std::string text = Extract(lha, "e", arcPath, "\"*.pac\"", &rc);
    EXPECT_NE(rc, 0);
    EXPECT_NE(text.find("huge.pac"), std::string::npos) << text;
    EXPECT_FALSE(fs::exists(dest / "huge.pac"));
    std::string listing;
    lha.Run("v \"" + arcPath.string() + "\" *.pac", &listing);
    std::vector<std::string> lines = Lines(listing);
    ASSERT_GE(lines.size(), 6u);
    // The member must not appear as the first entry, where a reader would take over its impossible
    // size.
    EXPECT_NE(lines[5], "huge.pac");
}

TEST_F(SafetyTest, RandomDamageNeverCrashes) {
    std::vector<std::uint8_t> lzh = ThreeSnacks();
    std::vector<std::uint8_t> zipBytes = MakeZip({{"a.pac", MakeSnack(1), false}, {"b/c.pac", {1, 2}, true}});
    // The fixed seed makes the damage the same in every run, so a failing round can be repeated.
    std::mt19937 rng(1234);
    fs::path lzhPath = tmp.path / "f.lzh", zipPath = tmp.path / "f.zip";
    for (int round = 0; round < 150; ++round) {
        std::vector<std::uint8_t> a = lzh, z = zipBytes;
        int flips = 1 + static_cast<int>(rng() % 6);
        for (int k = 0; k < flips; ++k) {
            // The right side of an assignment is evaluated before the left since C++17, so the two
            // rng() calls have a fixed order and the seed gives the same damage with every
            // compiler.
            a[rng() % a.size()] = static_cast<std::uint8_t>(rng());
            z[rng() % z.size()] = static_cast<std::uint8_t>(rng());
        }
        // Every fifth round, starting with the first, also cuts the LZH file. The new length can
        // be 0, so an empty file is a possible input as well.
        if (round % 5 == 0) a.resize(rng() % a.size());
        WriteBytes(lzhPath, a);
        WriteBytes(zipPath, z);
        std::string text;
        lha.Run("v \"" + lzhPath.string() + "\" *.*", &text);
        // No result is compared in this loop: some damage hits bytes that do not matter and the
        // command may succeed. The calls only have to return.
        Extract(lha, "e", lzhPath, "\"*.*\"");
        lha.check(lzhPath.c_str(), 2);
        zip.Run("-l \"" + zipPath.string() + "\" *.*", &text);
        Extract(zip, "-e", zipPath, "*.*");
        zip.check(zipPath.c_str(), 2);
    }
    EXPECT_TRUE(FilesOutsideDest().empty());
    // dest is not emptied between the rounds, so a working file left by an early round can still
    // be found here.
    for (const std::string& n : DestNames()) EXPECT_EQ(n.find(".hiyabo-"), std::string::npos) << n;
}

}  // namespace

namespace {

TEST_F(SafetyTest, LineBreaksInNamesDoNotBreakTheListing) {
    std::vector<std::uint8_t> archive = Level0Member("bad\r\nname\\x.pac", {1});
    auto second = Level0Member("y.pac", {2});
    archive.insert(archive.end(), second.begin(), second.end());
    archive.push_back(0);
    fs::path arcPath = tmp.path / "breaks.lzh";
    WriteBytes(arcPath, archive);
    std::string text;
    ASSERT_EQ(lha.Run("v \"" + arcPath.string() + "\" *.pac", &text), 0) << text;
    std::vector<std::string> lines = Lines(text);
    ASSERT_GE(lines.size(), 10u) << text;
    // CR and LF each become "?" and the "\" becomes "/", so the name stays on one line and y.pac
    // keeps its place at index 7.
    EXPECT_EQ(lines[5], "bad??name/x.pac");
    EXPECT_EQ(Word(lines[6], 1), "1");
    EXPECT_EQ(lines[7], "y.pac");
    EXPECT_NE(lines[9].find("-----"), std::string::npos);
}

}  // namespace

namespace {

// Archives of every header level and method, cut at every length and damaged in their headers:
// the header walk behind the listing columns and the readers stay inside the file.
TEST_F(SafetyTest, CutAndDamagedHeadersOfEveryLevelStayInside) {
    std::vector<std::vector<std::uint8_t>> sources = {ThreeSnacks()};
    for (const char* name : {"jlha/lh5-level0.lzh", "jlha/lh6-level1.lzh", "jlha/lh7-level2.lzh", "jlha/lh0-level2.lzh"})
        sources.push_back(ReadBytes(fs::path(HIYABO_ARCHIVE_FIXTURES) / name));
    fs::path arcPath = tmp.path / "cut.lzh";
    std::mt19937 rng(5150);
    for (const std::vector<std::uint8_t>& source : sources) {
        // An unreadable fixture would otherwise give an empty source, for which the loops below
        // test nothing and the remainder by a.size() divides by zero.
        ASSERT_FALSE(source.empty());
        // Cuts inside every header and its first bytes of data, and at the end.
        std::vector<std::size_t> starts;
        // The method field "-lh?-" stands two bytes into a header, so p is the header's start. The
        // bound p + 7 keeps the read of p + 6 inside the data. A chance match in packed data only
        // adds more cuts.
        for (std::size_t p = 0; p + 7 <= source.size(); ++p)
            if (source[p + 2] == '-' && source[p + 3] == 'l' && source[p + 4] == 'h' && source[p + 6] == '-') starts.push_back(p);
        for (std::size_t keep = 0; keep <= source.size(); ++keep) {
            // Trying every length would write far too many files. Only the last 40 bytes and the
            // first 100 after each header start are cut one by one: with a header at 0, the
            // lengths 0 to 99.
            bool near = keep + 40 >= source.size();
            for (std::size_t s : starts) near = near || (keep >= s && keep < s + 100);
            if (!near) continue;
            WriteBytes(arcPath, std::vector<std::uint8_t>(source.begin(), source.begin() + static_cast<long>(keep)));
            // No header may report more packed data than the cut file has bytes, even if its size
            // field says so.
            for (const arc::LhaHeaderInfo& h : arc::ScanLhaHeaders(arcPath.string())) EXPECT_LE(h.packed, keep);
            lha.Run("v \"" + arcPath.string() + "\" *.*");
        }
        for (int round = 0; round < 40; ++round) {
            std::vector<std::uint8_t> a = source;
            int flips = 1 + static_cast<int>(rng() % 4);
            // Only the first 64 bytes are damaged, so the changes hit the first header rather than
            // packed data; the minimum keeps the index valid for a shorter file.
            for (int k = 0; k < flips; ++k) a[rng() % std::min<std::size_t>(a.size(), 64)] = static_cast<std::uint8_t>(rng());
            WriteBytes(arcPath, a);
            arc::ScanLhaHeaders(arcPath.string());
            lha.Run("v \"" + arcPath.string() + "\" *.*");
            Extract(lha, "e", arcPath, "\"*.*\"");
            lha.check(arcPath.c_str(), 2);
        }
    }
    EXPECT_TRUE(FilesOutsideDest().empty());
    for (const std::string& n : DestNames()) EXPECT_EQ(n.find(".hiyabo-"), std::string::npos) << n;
}

}  // namespace

namespace {

// One LZH (level-0 and level-2 headers) and one ZIP holding the same members.
struct CraftedPair {
    std::vector<std::uint8_t> lzh, zip;
};

// Header levels take turns, beginning with level 0: the first and third member get level-0
// headers, the second a level-2 one. A test's order of members therefore decides which level its
// special name is stored in.
CraftedPair Craft(const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& members) {
    CraftedPair pair;
    std::vector<ZipItem> items;
    bool level2 = false;
    for (const auto& [name, data] : members) {
        auto m = level2 ? arc::EncodeLhaMember({name, data, 0}) : Level0Member(name, data);
        level2 = !level2;
        pair.lzh.insert(pair.lzh.end(), m.begin(), m.end());
        items.push_back({name, data, false});
    }
    pair.lzh.push_back(0);
    pair.zip = MakeZip(items);
    return pair;
}

// Members land flat under their last name part: a later member of the same last part never replaces
// the file the same command already wrote (the one that was listed and asked for).
TEST_F(SafetyTest, OneExtractionNeverWritesTheSameNameTwice) {
    // The two x.pac members differ in length and contents, so the file on disk shows which of them
    // was written.
    std::vector<std::uint8_t> small(100, 's'), large(3000, 'L');
    CraftedPair pair = Craft({{"a\\x.pac", small}, {"b\\x.pac", large}, {"c\\y.pac", {'y'}}});
    // The two libraries differ only in the command word and the archive bytes, so one loop puts
    // both through the same steps.
    for (auto [lib, command, bytes, file] : {std::tuple{&lha, "e", &pair.lzh, "two.lzh"},
                                             std::tuple{&zip, "-e", &pair.zip, "two.zip"}}) {
        SCOPED_TRACE(file);
        fs::remove_all(dest);
        fs::path arcPath = tmp.path / file;
        WriteBytes(arcPath, *bytes);
        int rc = 0;
        // The patterns name no folder, so x.pac matches both a\x.pac and b\x.pac.
        std::string text = Extract(*lib, command, arcPath, "x.pac y.pac", &rc);
        EXPECT_NE(rc, 0) << text;
        EXPECT_EQ(ReadBytes(dest / "x.pac"), small) << text;
        EXPECT_EQ(ReadBytes(dest / "y.pac"), std::vector<std::uint8_t>{'y'}) << text;
        // The text names the later member with its folder, which tells the two x.pac apart.
        EXPECT_NE(text.find("Skipped b"), std::string::npos) << text;
        EXPECT_EQ(DestNames(), (std::vector<std::string>{"x.pac", "y.pac"})) << text;
    }
}

// A member name that is not Shift-JIS (a lone lead byte) skips that member only: the members after it
// are still listed and extracted.
TEST_F(SafetyTest, AnUnreadableNameSkipsOnlyItsMember) {
    // 0x81 starts a double-byte character, but the "." after it cannot be a second byte. As the
    // second member it gets a level-2 header in the LZH archive.
    CraftedPair pair = Craft({{"one.pac", {'1'}}, {"odd\x81.pac", {'?'}}, {"two.pac", {'2'}}, {"three.pac", {'3'}}});
    for (auto [lib, list, extract, bytes, file] :
         {std::tuple{&lha, "v", "e", &pair.lzh, "odd.lzh"}, std::tuple{&zip, "-l", "-e", &pair.zip, "odd.zip"}}) {
        SCOPED_TRACE(file);
        fs::remove_all(dest);
        fs::path arcPath = tmp.path / file;
        WriteBytes(arcPath, *bytes);
        std::string text;
        lib->Run(std::string(list) + " \"" + arcPath.string() + "\" *.pac", &text);
        for (const char* name : {"one.pac", "two.pac", "three.pac"}) EXPECT_NE(text.find(name), std::string::npos) << text;
        // The reader must treat this as one bad name, not as a damaged archive that it stops
        // reading.
        EXPECT_EQ(text.find("damaged"), std::string::npos) << text;
        int rc = 0;
        text = Extract(*lib, extract, arcPath, "*.pac", &rc);
        EXPECT_NE(rc, 0) << text;
        // The byte that cannot be converted is shown as "?".
        EXPECT_NE(text.find("Skipped odd?"), std::string::npos) << text;
        EXPECT_EQ(DestNames(), (std::vector<std::string>{"one.pac", "three.pac", "two.pac"})) << text;
    }
    // Adding to such an archive would store the name as "?": the archive is left as it is.
    fs::path src = tmp.path / "src";
    fs::create_directories(src);
    WriteBytes(src / "new.pac", {'n'});
    std::string text;
    // Adding rewrites the archive with its old members, so the command has to fail before it
    // touches the file; the next check compares every byte.
    EXPECT_NE(lha.Run("a \"" + (tmp.path / "odd.lzh").string() + "\" \"" + src.string() + "/\" *.pac", &text), 0) << text;
    EXPECT_EQ(ReadBytes(tmp.path / "odd.lzh"), pair.lzh);
}

// An archive that cannot be read leaves no new destination folder behind.
TEST_F(SafetyTest, AFailedExtractionCreatesNoFolder) {
    fs::path junk = tmp.path / "junk.lzh";
    // 300 equal letters contain no header of either format, so both libraries get a file that
    // exists but cannot be read.
    WriteBytes(junk, std::vector<std::uint8_t>(300, 'j'));
    fs::path missing = tmp.path / "new" / "deeper";
    for (auto [lib, command] : {std::pair{&lha, "e"}, std::pair{&zip, "-e"}}) {
        SCOPED_TRACE(command);
        std::string text;
        EXPECT_NE(lib->Run(std::string(command) + " \"" + junk.string() + "\" \"" + missing.string() + "/\" *.pac", &text), 0);
        // Two folder levels would have to be created; testing the upper one catches a command that
        // made only the first.
        EXPECT_FALSE(fs::exists(tmp.path / "new")) << text;
    }
}

// "¥" has no separate CP932 byte: the converter gives "\", a folder separator to every reader. Such a
// local name is not packed (nothing is written, the file is named); a "\" inside a double-byte
// character ("ソ" is 83 5C) is a plain character and packs.
TEST_F(SafetyTest, YenSignsInLocalNamesAreNotPackedAsSeparators) {
    fs::path src = tmp.path / "src";
    fs::create_directories(src);
    fs::path arcPath = tmp.path / "yen.lzh";
    WriteBytes(src / "ソ.pac", {'s', 'o'});
    std::string text;
    // This first add has to succeed, as the archive it writes is the one the refused adds below
    // must leave unchanged.
    ASSERT_EQ(lha.Run("a \"" + arcPath.string() + "\" \"" + src.string() + "/\" *.pac", &text), 0) << text;
    text.clear();
    ASSERT_EQ(lha.Run("e \"" + arcPath.string() + "\" \"" + dest.string() + "/\" \"*.*\"", &text), 0) << text;
    EXPECT_EQ(ReadBytes(dest / "ソ.pac"), (std::vector<std::uint8_t>{'s', 'o'})) << text;

    std::vector<std::uint8_t> before = ReadBytes(arcPath);
    // Converted, the second name would be stored as "..\..\evil.pac", a path that climbs two
    // folders.
    for (const char* name : {"a¥b.pac", "..¥..¥evil.pac"}) {
        SCOPED_TRACE(name);
        WriteBytes(src / name, {'y'});
        // ソ.pac is still in src and could be packed, yet one refused name makes the whole command
        // fail and write nothing.
        int rc = lha.Run("a \"" + arcPath.string() + "\" \"" + src.string() + "/\" *.pac", &text);
        EXPECT_NE(rc, 0) << text;
        EXPECT_NE(text.find(name), std::string::npos) << text;
        EXPECT_EQ(ReadBytes(arcPath), before);
        // Removed so that the next round fails because of its own name, not this one.
        fs::remove(src / name);
    }
}

}  // namespace
