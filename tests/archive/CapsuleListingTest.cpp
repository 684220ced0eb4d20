// The capsules' listing walks over saved listing texts, served by the stand-in libraries.
#include <fstream>
#include <iterator>
#include <limits>

#include "FakeArchivers.h"
#include "hiyabo/archive/UnLhaCapsule.h"
#include "hiyabo/archive/UnzipCapsule.h"

namespace {

struct Expected {
    std::string Dir;
    std::string Name;
    std::int32_t Size;
    std::int32_t Column2;
    std::string Column3;
    std::string Column8;
};

// One saved text and the entries it must yield, in order. An empty list means a count of 0 and an
// array left empty.
struct Case {
    const char* file;
    std::vector<Expected> entries;
};

// Binary mode keeps the line ends of the saved text as they are. A file that cannot be opened is
// reported but does not stop the test: the text is then empty and the comparison still runs.
std::string ReadListing(const std::string& file) {
    std::ifstream in(std::string(HIYABO_LISTINGS) + "/" + file, std::ios::binary);
    EXPECT_TRUE(in.good()) << file;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Expected as Column2 of fine.pac beside a Size of -5, so a negative number and the top of the
// 32-bit range both have to come through.
constexpr std::int32_t kMaxSize = std::numeric_limits<std::int32_t>::max();

// Rows are filled by position: Dir, Name, Size, Column2, Column3, Column8. Dir keeps its closing
// backslash and is empty for a member at the top, so Dir + Name is the full member path.
const Case kLhaCases[] = {
    {"lha_no_file.txt", {}},
    {"lha_one_file.txt", {{"", "snack1.pac", 3584, 1203, "52.1%", "1A2B"}}},
    {"lha_subdirectory.txt",
     {{"room1\\sub dir\\", "apple.pac", 3000, 900, "52.1%", "1A2B"}, {"", "top.pac", 3100, 950, "52.1%", "1A2B"}}},
    // Without a closing "-----" the entries end with the text; the last column line still counts.
    {"lha_no_closing.txt", {{"", "a.pac", 100, 50, "52.1%", "1A2B"}, {"", "b.pac", 200, 80, "52.1%", "1A2B"}}},
    {"lha_no_closing_final_line_end.txt",
     {{"", "a.pac", 100, 50, "52.1%", "1A2B"}, {"", "b.pac", 200, 80, "52.1%", "1A2B"}}},
    {"lha_fewer_than_six_lines.txt", {}},
    {"lha_line_six_last.txt", {}},
    // Words that are not numbers give 0; past the last word GetWord repeats the last one.
    {"lha_columns_not_numbers.txt",
     {{"", "odd.pac", 0, 0, "ratio", "ratio"}, {"", "fine.pac", -5, kMaxSize, "52.1%", "1A2B"}}},
    {"lha_blanks_in_name.txt", {{"", "  おやつ two.pac ", 4096, 2000, "52.1%", "1A2B"}}},
    {"lha_blank_lines.txt", {}},
    {"real_lha_three_files.txt",
     {{"", "a.pac", 1200, 329, "27.4%", "a---"},
      {"", "big.pac", 5000, 351, "7.0%", "a---"},
      {"", "おやつ.pac", 3000, 345, "11.5%", "a---"}}},
    {"real_lha_no_file.txt", {}},
};

// Blanks that pad the name column stay in Name. In real_zip_subdirectory.txt "snacks\" and "c.pac"
// take 7 + 5 characters and 12 blanks follow; "big.pac" takes 7 and 17 follow, 24 both times.
const Case kZipCases[] = {
    {"zip_no_file.txt", {}},
    {"zip_one_file.txt", {{"", "snack1.pac", 3584, 1203, "66%", "1a2b3c4d"}}},
    {"zip_subdirectory.txt",
     {{"room1\\sub dir\\", "apple.pac  ", 3000, 900, "66%", "1a2b3c4d"}, {"", "top.pac", 3100, 950, "66%", "1a2b3c4d"}}},
    {"zip_warning.txt", {{"", "w1.pac", 1000, 500, "66%", "1a2b3c4d"}, {"", "w2.pac", 2000, 700, "66%", "1a2b3c4d"}}},
    {"zip_warning_no_file.txt", {}},
    // "0 files" right below the first entry line ends the listing whatever that line holds.
    {"zip_zero_files_below_a_rule.txt", {}},
    // The last line of the text is never taken as an entry line.
    {"zip_no_closing.txt", {{"", "a.pac", 100, 50, "66%", "1a2b3c4d"}}},
    {"zip_no_closing_final_line_end.txt",
     {{"", "a.pac", 100, 50, "66%", "1a2b3c4d"}, {"", "b.pac", 200, 80, "66%", "1a2b3c4d"}}},
    {"zip_two_lines.txt", {}},
    {"zip_three_lines.txt", {}},
    {"zip_columns_not_numbers.txt", {{"", "odd.pac", 0, 0, "12x", "12x"}, {"", "fine.pac", 77, 3, "66%", "1a2b3c4d"}}},
    // A line too short for the columns is passed over.
    {"zip_short_entry_line.txt", {{"", "kept.pac", 1234, 600, "66%", "1a2b3c4d"}}},
    {"zip_japanese_name.txt", {{"おやつ\\", "ケーキ.pac   ", 4095, 2100, "66%", "1a2b3c4d"}}},
    // Our library writes the date as word 2, which is no number.
    {"real_zip_subdirectory.txt",
     {{"snacks\\", "c.pac" + std::string(12, ' '), 2222, 0, "07:40:00", "0644"},
      {"", "big.pac" + std::string(17, ' '), 5000, 0, "07:40:00", "0644"}}},
    {"real_zip_no_file.txt", {}},
};

void ExpectEntries(const std::vector<ArchiveEntry>& got, std::int32_t count, const std::vector<Expected>& want) {
    EXPECT_EQ(count, static_cast<std::int32_t>(want.size()));
    // The ASSERT leaves this function before the loop could index past the end of got. It does not
    // end the calling test, which goes on with its next case.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].Dir, want[i].Dir);
        EXPECT_EQ(got[i].Name, want[i].Name);
        EXPECT_EQ(got[i].Size, want[i].Size);
        EXPECT_EQ(got[i].Column2, want[i].Column2);
        EXPECT_EQ(got[i].Column3, want[i].Column3);
        EXPECT_EQ(got[i].Column8, want[i].Column8);
    }
}

}  // namespace

using CapsuleListing = FakeArchiverTest;

TEST_F(CapsuleListing, LhaListings) {
    Install(kFakeLha);
    std::string archive = MakeFile("pack.lzh");
    for (const Case& c : kLhaCases) {
        SCOPED_TRACE(c.file);
        SetOutput("Unlha", ReadListing(c.file));
        std::vector<ArchiveEntry> entries(3);  // a listing replaces what the array held
        std::int32_t count = LhaList(nullptr, archive, "*.pac", entries);
        ExpectEntries(entries, count, c.entries);
    }
}

TEST_F(CapsuleListing, ZipListings) {
    Install(kFakeZip);
    std::string archive = MakeFile("snacks.zip");
    for (const Case& c : kZipCases) {
        SCOPED_TRACE(c.file);
        SetOutput("UnZip", ReadListing(c.file));
        // Starts with three blank entries, so rows left over from before the call would show as a
        // wrong size.
        std::vector<ArchiveEntry> entries(3);
        std::int32_t count = ZipList(nullptr, archive, "*.pac", entries);
        ExpectEntries(entries, count, c.entries);
    }
}

TEST_F(CapsuleListing, EmptyAndLineEndOnlyOutputsGiveNoEntries) {
    Install(kFakeLha | kFakeZip);
    std::string archive = MakeFile("a.lzh");
    for (const std::string& output : {std::string(), std::string(10, '\n'), std::string(10, '\r')}) {
        SetOutput("Unlha", output);
        SetOutput("UnZip", output);
        std::vector<ArchiveEntry> entries;
        EXPECT_EQ(LhaList(nullptr, archive, "*.pac", entries), 0);
        EXPECT_EQ(ZipList(nullptr, archive, "*.pac", entries), 0);
        EXPECT_TRUE(entries.empty());
    }
}

// A listing of more members than a 16-bit count can hold is counted whole, in both layouts.
TEST(CapsuleListingText, CountsBeyond32767Members) {
    // Cut to a signed 16-bit number, 40000 would turn into 40000 - 65536 = -25536.
    constexpr std::int32_t kMembers = 40000;
    // Five lines, the last one the rule, stand before the first LHA name, which puts it on line
    // six. The zip text has two such lines.
    std::string lha = "Listing of archive : big.lzh\r\n\r\n  Name\r\n  Original Packed Ratio Date Time\r\n-----\r\n";
    std::string zip = "Name                            Length  Date       Time      Mode\r\n=====\r\n";
    std::string columns = "         100  2026-12-16 07:40:12  0644";
    // Pads the 39 characters to 66, so the block after the name has the same width on each line
    // while the names differ in length. It also keeps the lines from being passed over as too
    // short.
    columns.resize(66, ' ');
    for (std::int32_t i = 0; i < kMembers; ++i) {
        const std::string name = "s" + std::to_string(i) + ".pac";
        lha += name + "\r\n         100         50  50.0% 2026-12-16 07:40:12 -lh5- 1A2B a---\r\n";
        zip += name + columns + "\r\n";
    }
    lha += "------------ ---------- ------\r\n";
    zip += "------------------------ -----\r\n";
    std::vector<ArchiveEntry> entries;
    EXPECT_EQ(LhaListFromText(lha, entries), kMembers);
    EXPECT_EQ(entries.size(), static_cast<std::size_t>(kMembers));
    // The array still holds the LHA entries here, so the size check below also shows that they
    // were replaced and not added to.
    EXPECT_EQ(ZipListFromText(zip, entries), kMembers);
    // An ASSERT, because back() must not be called on an empty array. Names count from 0, so the
    // last of 40000 is s39999.
    ASSERT_EQ(entries.size(), static_cast<std::size_t>(kMembers));
    EXPECT_EQ(entries.back().Name, "s39999.pac");
}
