// Reading image-set headers and data names, also from short, cut and odd files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "common/OpfImageSet.h"
#include "platform/Cp932.h"
#include "tests/support/TempDir.h"

namespace {

// Writes small image-set files byte by byte and checks what ReadOpfDataName and ReadOpfHeader make
// of them. The whole header used here is 516 bytes: a 256-byte name area, a 4-byte image count and
// 64 offsets of 4 bytes. The tests cut it at different lengths, leave out the 0 that ends the
// name, or give paths that are no regular file.
std::string Padded(std::string bytes, std::size_t size) {
    bytes.resize(size, '\0');
    return bytes;
}

// Writes by size, so 0 bytes get through. The temporary stream closes at the end of the statement,
// so the file is complete before it is read.
void Write(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void PutInt32(std::string& bytes, std::size_t at, std::uint32_t v) {
    // Lowest byte first: 18036 is 0x4674 and is stored as 74 46 00 00. The string must already
    // reach at + 4 bytes.
    for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
}

}  // namespace

TEST(OpfImageSet, DataNameFromFilesOfEveryLength) {
    TempDir temp{"opfname"};
    struct Case {
        const char* label;
        std::string bytes;
        std::string expected;
    };
    // With its 0 byte this fills the 256-byte area exactly, the longest name that can still be
    // ended.
    const std::string name255(255, 'A');
    const Case cases[] = {
        {"Shift-JIS name in a whole header", Padded(platform::ToCp932("くまのおやつ"), 516), "くまのおやつ"},
        {"empty name", std::string(516, '\0'), ""},
        {"255-byte name ends at the last byte of the area", name255 + '\0', name255},
        {"only the name area", Padded("abc", 256), "abc"},
        {"cut inside the name area", Padded("abc", 255), ""},
        {"a few bytes", std::string("ab\0", 3), ""},
        {"empty file", "", ""},
        {"no 0 byte in the name area", std::string(300, 'B'), ""},
        {"lead byte just before the 0", Padded("x\x82", 516), "x\xEF\xBF\xBD"},
    };
    // The name needs the whole 256-byte area and a 0 within it: "abc" padded to 256 bytes is read,
    // padded to 255 it gives "". A lone lead byte turns into U+FFFD.
    for (const Case& c : cases) {
        const auto path = temp / "set.opf";
        Write(path, c.bytes);
        EXPECT_EQ(ReadOpfDataName(path.string()), c.expected) << c.label;
    }
}

TEST(OpfImageSet, PathsThatAreNoReadableFileGiveNoName) {
    TempDir temp{"opfodd"};
    std::filesystem::create_directory(temp / "dir.opf");
    ASSERT_EQ(mkfifo((temp / "pipe.opf").c_str(), 0600), 0);  // opening it would wait for a writer forever
    for (const char* name : {"missing.opf", "dir.opf", "pipe.opf"})
        EXPECT_EQ(ReadOpfDataName((temp / name).string()), "") << name;
    EXPECT_EQ(ReadOpfDataName(""), "");
}

TEST(OpfImageSet, HeaderFieldsAreLittleEndianAndMissingBytesReadAsZero) {
    TempDir temp{"opfheader"};
    std::string bytes = Padded("name", 516);
    PutInt32(bytes, 256, 12);
    PutInt32(bytes, 260, 516);
    PutInt32(bytes, 260 + 4 * 12, 18036);
    // The last offset, at bytes 512 to 515. It must come back as -1, since the offsets are signed.
    PutInt32(bytes, 260 + 4 * 63, 0xFFFFFFFFu);
    Write(temp / "full.opf", bytes);
    OpfImageSet header;
    ASSERT_TRUE(ReadOpfHeader((temp / "full.opf").string(), header));
    EXPECT_EQ(header.ImageCount, 12);
    EXPECT_EQ(header.ImageOffsets[0], 516);
    EXPECT_EQ(header.ImageOffsets[12], 18036);
    EXPECT_EQ(header.ImageOffsets[63], -1);

    Write(temp / "cut.opf", bytes.substr(0, 268));  // name, count and the first offset only
    ASSERT_TRUE(ReadOpfHeader((temp / "cut.opf").string(), header));
    EXPECT_EQ(header.ImageCount, 12);
    EXPECT_EQ(header.ImageOffsets[0], 516);
    EXPECT_EQ(header.ImageOffsets[1], 0);
    // Offset 12 sits at byte 308, past the 268 bytes kept. The same header object still held 18036
    // from the full file, so the read must clear old values.
    EXPECT_EQ(header.ImageOffsets[12], 0);

    Write(temp / "short.opf", bytes.substr(0, 100));
    // 100 bytes do not cover the name area, so the read fails, and it must also wipe the count and
    // name left by the read before.
    EXPECT_FALSE(ReadOpfHeader((temp / "short.opf").string(), header));
    EXPECT_EQ(header.ImageCount, 0);
    EXPECT_EQ(header.DataName[0], '\0');
}
