// The shipped data files read back through our own readers: blank pair, template snack, bear set.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "common/BitmapFile.h"
#include "common/OpfImageSet.h"
#include "data/DataFiles.h"
#include "hiyabo/snacks/OyatuFile.h"
#include "tests/support/TempDir.h"

namespace {

std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // The braces choose the iterator-pair constructor; the result is empty if the file can't be
    // opened.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Bytes(const std::vector<std::uint8_t>& v) { return {v.begin(), v.end()}; }

// Checks the four files of a program directory.
void CheckDataFolder(const std::filesystem::path& dir) {
    const std::string null = (dir / kNullPictureFile).string();
    const std::string nullMask = (dir / kNullMaskFile).string();
    // A 16x16 picture with 8 bits a pixel: 14 + 40 bytes of headers, 256 palette entries of 4
    // bytes and 256 pixels make 1334. The next check compares this with the size reported from the
    // bitmap itself.
    EXPECT_EQ(std::filesystem::file_size(null), 1334u);
    EXPECT_EQ(GetBitmapFileSize(null, 0), 1334);
    EXPECT_EQ(GetBitmapWidth(null, 0), 16);
    EXPECT_EQ(GetBitmapHeight(null, 0), 16);
    EXPECT_EQ(GetBitmapBitCount(null, 0), 8);
    const std::string mask = ReadAll(nullMask);
    // One bit a pixel: 54 bytes of headers, 2 palette entries of 4 bytes, then from byte 62 on 16
    // rows of 2 bytes padded to 4, so 62 + 64 = 126.
    ASSERT_EQ(mask.size(), 126u);
    EXPECT_EQ(GetBitmapBitCount(nullMask, 0), 1);
    EXPECT_EQ(mask.substr(62), std::string(64, '\0'));  // fully opaque

    const std::string templ = (dir / kTemplateSnackFile).string();
    EXPECT_EQ(ReadOyatuTitle(templ), kTemplateTitle);
    const OyatuHeader header = ReadOyatuHeader(templ);
    EXPECT_EQ(header.NumbersLeft, 10);
    EXPECT_EQ(header.LimitDays, 30);
    EXPECT_FALSE(header.IsOpened());
    // Taking everything from 904 to the end also proves that nothing follows the pair: the
    // template is 904 + 1334 + 126 = 2364 bytes long.
    EXPECT_EQ(ReadAll(templ).substr(904), Bytes(MakeBearPicture(0)) + Bytes(MakeBearMask(0)));
    EXPECT_LT(OyatuFileSize(templ), kOyatuMaxFileSize);

    const std::string kuma = (dir / kDefaultImageSetFile).string();
    EXPECT_EQ(ReadOpfDataName(kuma), kDefaultImageSetName);
    // 516 bytes in front of the pictures and 12 pairs of 1460: 516 + 17520 = 18036.
    EXPECT_EQ(std::filesystem::file_size(kuma), 18036u);
    const std::string set = ReadAll(kuma);
    for (std::int16_t n = 1; n <= 12; ++n) {
        const std::int32_t at = GetOpfImageOffset(kuma, n);
        // Image numbers start at 1 but bears at 0: image 2 is bear 1 and lies at 516 + 1460 =
        // 1976.
        ASSERT_EQ(at, 516 + (n - 1) * 1460);
        EXPECT_EQ(set.substr(static_cast<std::size_t>(at), 1460), Bytes(MakeBearPicture(n - 1)) + Bytes(MakeBearMask(n - 1)));
    }
    // A number past the last image gives -1, not an offset.
    EXPECT_EQ(GetOpfImageOffset(kuma, 13), -1);
}

}  // namespace

TEST(DataFiles, BearsAreTwelveDifferentPicturesWithMatchingMasks) {
    ASSERT_EQ(BearCount(), 12);
    std::set<std::vector<std::uint8_t>> seen;
    for (int n = 0; n < 12; ++n) {
        const std::vector<std::uint8_t> pixels = BearPixels(n);
        ASSERT_EQ(pixels.size(), 256u);
        EXPECT_TRUE(seen.insert(pixels).second) << "bear " << n << " repeats another";
        std::size_t drawn = 0;
        // Index 255 stands for an undrawn pixel, so more than 100 of the 256 must be something
        // else; a nearly blank bear fails.
        for (std::uint8_t p : pixels) drawn += p != 255;
        EXPECT_GT(drawn, 100u) << n;
        // Mask bit 1 exactly where the picture holds index 255 (rows bottom first, 4 bytes a row).
        const std::vector<std::uint8_t> mask = MakeBearMask(n);
        ASSERT_EQ(mask.size(), 126u);
        for (std::size_t y = 0; y < 16; ++y)
            for (std::size_t x = 0; x < 16; ++x) {
                // Example: x = 9, y = 0 is the top row, stored last, so the byte is 62 + 60 + 1 =
                // 123 and the bit is found by shifting right by 6.
                const bool bit = (mask[62 + (15 - y) * 4 + x / 8] >> (7 - x % 8)) & 1;
                EXPECT_EQ(bit, pixels[y * 16 + x] == 255) << n << " " << x << "," << y;
            }
        EXPECT_EQ(MakeBearPicture(n).size(), 1334u);
    }
}

TEST(DataFiles, GeneratedFilesReadBack) {
    TempDir temp{"datafiles"};
    ASSERT_EQ(WriteDataFiles(temp.path().string()), "");
    CheckDataFolder(temp.path());
    ASSERT_EQ(WriteDataFiles(temp.path().string()), "");  // a second run replaces, never appends
    CheckDataFolder(temp.path());
    for (const auto& entry : std::filesystem::directory_iterator(temp.path()))
        EXPECT_NE(entry.path().filename().string()[0], '.') << "left over: " << entry.path();
}

// Runs the same checks on the build's own output folder, so the data files must have been
// generated before this test starts.
TEST(DataFiles, TheBuildPutsThemIntoTheProgramDirectory) { CheckDataFolder(HIYABO_BIN_DIR_DEFAULT); }
