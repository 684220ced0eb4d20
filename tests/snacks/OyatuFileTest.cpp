// The snack file: title block, header record, maker values.
#include <gtest/gtest.h>

#include <numeric>

#include "hiyabo/snacks/OyatuFile.h"
#include "platform/Cp932.h"
#include "tests/snacks/SnackTestFiles.h"

namespace {

// The length byte and the text are set independently, so a case can make the length shorter than
// the text. Bytes past the text stay 0. The text must fit in the 2367 bytes after offset 33, as
// the copy has no bound of its own.
std::vector<std::uint8_t> TitleFile(std::uint8_t length, const std::string& textBytes) {
    std::vector<std::uint8_t> b(2400, 0);
    b[32] = length;
    std::copy(textBytes.begin(), textBytes.end(), b.begin() + 33);
    return b;
}

}  // namespace

TEST(OyatuTitle, CutAtLengthAndNul) {
    TempFolder dir("oyatu_title");
    const std::string all255(255, 'x');
    struct Case { std::uint8_t length; std::string bytes; std::string expected; };
    // In CP932 each of these Japanese characters takes two bytes. おやつ is 6 bytes, so length 4
    // gives おや, and length 5 would split つ. The NUL case passes its size of 5 explicitly, because
    // a plain literal would end at the NUL and never put "cd" in the file.
    const Case cases[] = {
        {5, "abcdefg", "abcde"},
        {0, "abcdefg", ""},
        {255, all255, all255},
        {255, std::string("ab\0cd", 5), "ab"},
        {4, platform::ToCp932("おやつ"), "おや"},
        // A length that ends inside a double-byte character leaves that character out.
        {5, platform::ToCp932("おやつ"), "おや"},
        {6, platform::ToCp932("一行目\r\n二"), "一行目"},
        {10, platform::ToCp932("一行\r\n二行"), "一行\r\n二行"},
    };
    for (const Case& c : cases) {
        WriteBytes(dir.File("t.pac"), TitleFile(c.length, c.bytes));
        // The length is cast to int because a uint8_t would be printed as a character.
        EXPECT_EQ(ReadOyatuTitle(dir.File("t.pac")), c.expected) << int(c.length) << " " << c.bytes;
    }
}

TEST(OyatuTitle, WriterKeepsTheRestOfTheBlockAndCutsAt255Bytes) {
    TempFolder dir("oyatu_title_write");
    const std::string path = dir.File("t.pac");
    std::vector<std::uint8_t> original(2400);
    // Byte i holds (i + 7) mod 256, so byte 32 starts as 39 and cannot pass for the new length 2.
    // A block moved by a few bytes would also show up in the comparison below.
    std::iota(original.begin(), original.end(), std::uint8_t{7});
    WriteBytes(path, original);

    ASSERT_EQ(WriteOyatuTitle(path, "ab"), "");
    std::vector<std::uint8_t> after = ReadBytes(path);
    ASSERT_EQ(after.size(), original.size());
    EXPECT_EQ(after[32], 2);
    EXPECT_EQ(after[33], 'a');
    EXPECT_EQ(after[34], 'b');
    // Bytes 32 to 34 are the length and the two letters. Byte 35 must keep its old value 42, so no
    // NUL is added and only the length ends the title.
    for (std::size_t i = 0; i < after.size(); ++i)
        if (i < 32 || i > 34) {
            ASSERT_EQ(after[i], original[i]) << "byte " << i;  // the old title stays behind
        }
    EXPECT_EQ(ReadOyatuTitle(path), "ab");

    // 300 bytes of double-byte characters: the 255th byte is the lead byte of the 128th.
    std::string title;
    // The loop gives 150 characters: 450 bytes in UTF-8, but 300 in CP932. The limit of 255
    // applies to the CP932 bytes.
    for (int i = 0; i < 150; ++i) title += "あ";
    ASSERT_EQ(WriteOyatuTitle(path, title), "");
    after = ReadBytes(path);
    EXPECT_EQ(after[32], 255);
    std::string stored(after.begin() + 33, after.begin() + 33 + 255);
    EXPECT_EQ(stored, platform::ToCp932(title).substr(0, 255));
    EXPECT_EQ(static_cast<unsigned char>(stored.back()), 0x82);  // the lead byte of あ
    // 127 whole characters fill 254 stored bytes. The expected text is UTF-8 with three bytes per
    // character, hence 127 * 3 = 381.
    EXPECT_EQ(ReadOyatuTitle(path), title.substr(0, 127 * 3));  // read without the half character

    // The writer only changes existing files: a missing one gives an error text and is not
    // created.
    EXPECT_NE(WriteOyatuTitle(dir.File("missing.pac"), "x"), "");
    EXPECT_FALSE(std::filesystem::exists(dir.File("missing.pac")));
}

TEST(OyatuHeaderRecord, SignedFieldsAndOpenedFlag) {
    TempFolder dir("oyatu_header");
    const std::string path = dir.File("h.pac");
    std::vector<std::uint8_t> b(2400, 0);
    // Offsets 881, 883 and 889 hold the servings, the period and the opening year as
    // low-byte-first 16-bit values. 0xFFFF must come back as -1, so the fields are signed.
    Put16(b, 881, 0xFFFF);
    Put16(b, 883, 0xFFFF);
    Put16(b, 889, 2000);
    WriteBytes(path, b);
    OyatuHeader h = ReadOyatuHeader(path);
    EXPECT_EQ(h.NumbersLeft, -1);
    EXPECT_EQ(h.LimitDays, -1);
    EXPECT_TRUE(h.IsOpened());  // year alone counts as opened
    EXPECT_FALSE(OyatuHeader{}.IsOpened());

    EXPECT_EQ(EncodeMakerValue(1), 1);
    EXPECT_EQ(EncodeMakerValue(32767), 32767);
    // Values above 32767 wrap into the negative half of 16 bits: 32768 - 65536 = -32768, and 65534
    // - 65536 = -2.
    EXPECT_EQ(EncodeMakerValue(32768), -32768);
    EXPECT_EQ(EncodeMakerValue(65534), -2);
    EXPECT_EQ(EncodeMakerValue(65535), -1);
}

TEST(OyatuHeaderRecord, RoundTripChangesOnlyTheDateFields) {
    TempFolder dir("oyatu_header_rt");
    const std::string path = dir.File("h.pac");
    // The file is longer than the 2400-byte block, so the loop below also proves that the bytes
    // behind it survive a write.
    std::vector<std::uint8_t> original(3000);
    std::iota(original.begin(), original.end(), std::uint8_t{1});
    WriteBytes(path, original);

    OyatuHeader h = ReadOyatuHeader(path);
    h.OpenYear = 2024;
    h.OpenMonth = 2;
    h.OpenDay = 29;
    ASSERT_EQ(WriteOyatuHeader(path, h), "");
    std::vector<std::uint8_t> after = ReadBytes(path);
    ASSERT_EQ(after.size(), original.size());
    // Bytes 889 to 894 are the three 16-bit date fields. The other header fields are written back
    // as they were read, so their bytes must not change either.
    for (std::size_t i = 0; i < after.size(); ++i)
        if (i < 889 || i >= 895) {
            ASSERT_EQ(after[i], original[i]) << "byte " << i;
        }
    EXPECT_EQ(ReadOyatuHeader(path), h);
    EXPECT_EQ(after[889] | (after[890] << 8), 2024);
}

TEST(OyatuHeaderRecord, ShortAndMissingFiles) {
    TempFolder dir("oyatu_short");
    // The sizes end before the length byte, inside the title, between title and record, right
    // after the period field (883 and 884), and behind the date fields.
    for (std::size_t size : {0u, 31u, 40u, 800u, 885u, 900u}) {
        const std::string path = dir.File("s.pac");
        std::vector<std::uint8_t> b(size, 0x41);
        if (size > 32) b[32] = 200;  // a length byte pointing past the end of the file
        WriteBytes(path, b);
        OyatuHeader h = ReadOyatuHeader(path);
        const std::string title = ReadOyatuTitle(path);
        EXPECT_EQ(std::filesystem::file_size(path), size) << "a read never grows the file";
        if (size <= 881) {
            EXPECT_EQ(h, OyatuHeader{}) << size;
        }
        if (size == 885) {  // the bytes present are read, the missing ones are 0
            EXPECT_EQ(h.NumbersLeft, 0x4141);
            EXPECT_EQ(h.LimitDays, 0x4141);
            EXPECT_EQ(h.OpenYear, 0);
        }
        // The title is cut at the end of the file: size 40 leaves 7 bytes behind offset 33, while
        // size 800 has room for all 200.
        const std::size_t titleBytes = size > 33 ? std::min<std::size_t>(size - 33, 200) : 0;
        EXPECT_EQ(title, std::string(titleBytes, 'A')) << size;
    }
    EXPECT_EQ(ReadOyatuHeader(dir.File("none.pac")), OyatuHeader{});
    EXPECT_EQ(ReadOyatuTitle(dir.File("none.pac")), "");
    EXPECT_NE(WriteOyatuHeader(dir.File("none.pac"), OyatuHeader{}), "");
    EXPECT_FALSE(std::filesystem::exists(dir.File("none.pac")));
}
