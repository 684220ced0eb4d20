// The editor's bitmap test, mask maker and second-instance refusal.
#include <gtest/gtest.h>

#include "TavoTestFiles.h"
#include "platform/InstanceLock.h"
#include "tavo/TavoModule.h"

namespace {

// Checks the editor's file-level functions without opening a window: pictures are written to the
// fixture's temporary directory, the function under test gets their paths and a byte offset, and
// its return value and the mask file it leaves are compared with bytes built in the test.
// MakeMaskFile reports success as an empty string, and the instance check reports refusal through
// the scripted dialogs.
class TavoModuleTest : public TavoFixture {};

// Overwrites `width` bytes in little-endian order on a copy, so the caller's picture stays good
// for the next case. Height -16 becomes F0 FF FF FF.
Bytes WithField(Bytes bitmap, std::size_t at, std::int32_t value, int width = 4) {
    for (int i = 0; i < width; ++i)
        bitmap[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * i));
    return bitmap;
}

TEST_F(TavoModuleTest, IsIcon16x256AcceptsOnlyWholeSixteenBySixteenEightBitPictures) {
    const Bytes good = Picture(3);
    Bytes inSnack = Snack(4);
    // 200 bytes hold the complete 54-byte headers but end inside the palette, so the header alone
    // looks right.
    const Bytes truncated = Slice(good, 0, 200);
    // The altered fields are the bitmap's file size at 2, height at 22 and bit depth at 28. The
    // whole picture is 1334 bytes, so sizes 5000 and 1000 miss it on either side.
    struct Case {
        const char* name;
        Bytes bytes;
        std::int32_t offset;
        bool expected;
    } cases[] = {
        {"good", good, 0, true},
        {"snack icon", inSnack, 904, true},
        {"32x32", MakeBitmap8(32, 32, TestPalette(), std::vector<std::uint8_t>(1024, 1)), 0, false},
        {"24 bits", WithField(good, 28, 24, 2), 0, false},
        {"top-down", WithField(good, 22, -16), 0, false},
        {"16x16 header over 200 bytes", truncated, 0, false},
        {"size field past the end", WithField(good, 2, 5000), 0, false},
        {"size field short of the pixels", WithField(good, 2, 1000), 0, false},
        {"offset past the end", good, 2000, false},
    };
    for (const Case& c : cases) {
        const std::string path = Write("case.bmp", c.bytes);
        EXPECT_EQ(IsIcon16x256(path, c.offset), c.expected) << c.name;
    }
    EXPECT_FALSE(IsIcon16x256(File("missing.bmp"), 0));
}

TEST_F(TavoModuleTest, MaskHasABitExactlyWhereThePictureHoldsIndex255) {
    // Top-first index 0 is file-order pixel 240; top-first 16 * 15 + 9 is file-order pixel 9.
    const std::string picture = Write("p.bmp", Picture(1, {{0, 255}, {15 * 16 + 9, 255}}));
    ASSERT_EQ(MakeMaskFile(picture, File("mask.dat"), 0), "");
    const Bytes mask = ReadFileBytes(File("mask.dat"));
    ASSERT_EQ(mask.size(), nullMask.size());
    // Starting from the blank mask also requires the headers and all other bits to be unchanged.
    // Pixels begin at byte 62 and each 2-byte row is padded to 4, so row 15 starts at 62 + 60 =
    // 122.
    Bytes expected = nullMask;
    expected[122] = 0x80;  // pixel 240: byte 60 of the pixels, bit 7
    expected[63] = 0x40;   // pixel 9: byte 1 of the pixels, bit 6
    EXPECT_EQ(mask, expected);
}

TEST_F(TavoModuleTest, PictureWithoutIndex255GivesTheBlankMaskAndReplacesAnOldFile) {
    const std::string snack = Write("s.pac", Snack(9));
    // The old file is longer than a 126-byte mask, so leftover bytes would show.
    WriteFileBytes(File("mask.dat"), Bytes(500, 0xEE));
    ASSERT_EQ(MakeMaskFile(snack, File("mask.dat"), 904), "");
    EXPECT_EQ(ReadFileBytes(File("mask.dat")), nullMask);
}

TEST_F(TavoModuleTest, MaskOfAShortOrMissingPictureIsRefusedAndNothingWritten) {
    const std::string shortPicture = Write("short.bmp", Slice(Picture(255), 0, 200));
    EXPECT_NE(MakeMaskFile(shortPicture, File("mask.dat"), 0), "");
    EXPECT_NE(MakeMaskFile(File("missing.bmp"), File("mask.dat"), 0), "");
    EXPECT_FALSE(std::filesystem::exists(File("mask.dat")));

    // Even a good picture is refused without the blank mask.
    std::filesystem::remove(Bin("nullmask.bin"));
    EXPECT_NE(MakeMaskFile(Write("p.bmp", Picture(1)), File("mask.dat"), 0), "");
    EXPECT_FALSE(std::filesystem::exists(File("mask.dat")));
}

TEST_F(TavoModuleTest, SecondInstanceIsRefusedWithTheMessage) {
    const std::string locks = File("locks");
    platform::InstanceLock first("tavo", locks);
    ASSERT_TRUE(ClaimSingleInstance(first));
    EXPECT_TRUE(dialogs.messages.empty());

    // Same name and folder while the first lock is still held.
    platform::InstanceLock second("tavo", locks);
    EXPECT_FALSE(ClaimSingleInstance(second));
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, "二重起動はできません");
    EXPECT_EQ(dialogs.messages[0].caption, "Tavo");
    EXPECT_EQ(dialogs.messages[0].icon, MsgIcon::Exclamation);
}

}  // namespace
