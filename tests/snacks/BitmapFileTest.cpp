// Bitmaps inside files: magnified drawing, byte-exact copies, header fields, malformed input.
#include <gtest/gtest.h>

#include <QImage>

#include "common/BitmapFile.h"
#include "data/SampleSnacks.h"
#include "tests/snacks/SnackTestFiles.h"

namespace {

constexpr std::int32_t kIconAt = 904;

// A file with `lead` filler bytes, then the icon pair of sample icon n, then `tail` more bytes.
std::vector<std::uint8_t> FileWithPair(int n, std::size_t lead = kIconAt, std::size_t tail = 0) {
    std::vector<std::uint8_t> b(lead, 0xEE);
    std::vector<std::uint8_t> pair = MakeSampleIconPair(n);
    b.insert(b.end(), pair.begin(), pair.end());
    b.insert(b.end(), tail, 0xDD);
    return b;
}

// The sample pixels are stored row by row from the top, 16 to a row, so x 3, y 2 is index 35. The
// alpha byte is set here because the drawn picture is opaque.
QRgb Expected(int icon, int x, int y) {
    std::uint8_t index = SampleIconPixels(icon)[static_cast<std::size_t>(y * 16 + x)];
    return 0xFF000000u | SamplePaletteColour(index);
}

}  // namespace

TEST(DrawBitmap, SixteenSquareAtThreeAndTwo) {
    TempFolder dir("bmp_draw");
    const std::string path = dir.File("s.pac");
    WriteBytes(path, FileWithPair(0));
    for (int m : {3, 2}) {
        QImage box;
        ASSERT_TRUE(DrawBitmapFromFile(path, kIconAt, m, box));
        // The box is one magnified pixel wider and higher than the icon. At magnification 3 it is
        // 51 square, the icon fills 0 to 47, and 48 to 50 stay transparent.
        EXPECT_EQ(box.width(), 17 * m);
        EXPECT_EQ(box.height(), 17 * m);
        for (int y = 0; y < box.height(); ++y) {
            for (int x = 0; x < box.width(); ++x) {
                // Each source pixel becomes an m by m block: at magnification 3, x 45 to 47 all
                // show source column 15. Outside the icon the value is 0, alpha included.
                QRgb want = (x < 16 * m && y < 16 * m) ? Expected(0, x / m, y / m) : 0u;
                ASSERT_EQ(box.pixel(x, y), want) << "m " << m << " at " << x << "," << y;
            }
        }
    }
}

TEST(DrawBitmap, TopDownRows) {
    TempFolder dir("bmp_topdown");
    std::array<std::uint32_t, 256> palette{};
    palette[1] = 0x112233;
    palette[2] = 0x445566;
    std::vector<std::uint8_t> pixels(16 * 16, 1);
    // A single odd pixel in one corner makes a flipped or mirrored picture show up.
    pixels[0] = 2;  // top left
    std::vector<std::uint8_t> bmp = MakeBitmap8(16, 16, palette, pixels);
    WriteBytes(dir.File("b.bmp"), bmp);
    QImage box;
    ASSERT_TRUE(DrawBitmapFromFile(dir.File("b.bmp"), 0, 1, box));
    EXPECT_EQ(box.size(), QSize(17, 17));
    EXPECT_EQ(box.pixel(0, 0), 0xFF445566u);
    EXPECT_EQ(box.pixel(15, 15), 0xFF112233u);

    // The same picture stored top first (negative height).
    std::vector<std::uint8_t> topDown = bmp;
    // Byte 22 is the height: 14 bytes of file header, then 8 into the info header. A negative
    // height means that the top row is stored first.
    Put32(topDown, 22, static_cast<std::uint32_t>(-16));
    // The pixels begin at 1078 = 14 + 40 + 256 * 4, after both headers and the palette. Row 0 is
    // copied from 1078 + 240, the last row of the bottom-first file. Sixteen one-byte pixels need
    // no row padding.
    for (int row = 0; row < 16; ++row)  // reverse the 16-byte rows
        std::copy(bmp.begin() + 1078 + (15 - row) * 16, bmp.begin() + 1078 + (16 - row) * 16,
                  topDown.begin() + 1078 + row * 16);
    WriteBytes(dir.File("t.bmp"), topDown);
    QImage same;
    ASSERT_TRUE(DrawBitmapFromFile(dir.File("t.bmp"), 0, 1, same));
    EXPECT_EQ(same, box);
}

// Pictures are 16 x 16 icons: a bitmap announcing any other size or bit count, however truthfully, draws
// nothing, and no magnification makes a picture larger than a window shows.
TEST(DrawBitmap, OnlyIconsAreDrawn) {
    TempFolder dir("bmp_icons_only");
    std::array<std::uint32_t, 256> palette{};
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::int32_t magnification;
    };
    // Magnification 65 is the first value refused; 64 is accepted at the end of this test. Change
    // the two together if the limit moves.
    const Case cases[] = {
        {"5 x 3", MakeBitmap8(5, 3, palette, {}), 1},
        {"17 x 17", MakeBitmap8(17, 17, palette, {}), 1},
        {"16 x 32", MakeBitmap8(16, 32, palette, {}), 1},
        {"1000 x 1000 with all its pixels", MakeBitmap8(1000, 1000, palette, {}), 3},
        {"16 x 16 one-bit mask", MakeBitmap1(16, 16, {}), 1},
        {"icon at magnification 65", MakeBitmap8(16, 16, palette, {}), 65},
        {"icon at magnification 963", MakeBitmap8(16, 16, palette, {}), 963},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(dir.File("big.bmp"), c.bytes);
        // A box with a size and colour of its own shows that a refused drawing leaves the caller's
        // image as it was.
        QImage box(7, 7, QImage::Format_ARGB32);
        box.fill(Qt::red);
        const QImage untouched = box;
        EXPECT_FALSE(DrawBitmapFromFile(dir.File("big.bmp"), 0, c.magnification, box));
        EXPECT_EQ(box, untouched);
    }
    QImage box;
    WriteBytes(dir.File("icon.bmp"), MakeBitmap8(16, 16, palette, {}));
    ASSERT_TRUE(DrawBitmapFromFile(dir.File("icon.bmp"), 0, 64, box));
    // The largest picture that is drawn: 17 * 64 = 1088 pixels each way.
    EXPECT_EQ(box.size(), QSize(17 * 64, 17 * 64));
}

TEST(CopyBitmap, CopiesExactlyTheSizeField) {
    TempFolder dir("bmp_copy");
    const std::string source = dir.File("s.pac");
    // The mask and 40 more bytes follow the icon, so a copy that ran to the end of the file
    // instead of obeying the size field would be noticed.
    WriteBytes(source, FileWithPair(1, kIconAt, 40));
    const std::vector<std::uint8_t> src = ReadBytes(source);

    // 1334 = 14 + 40 + 1024 + 256: file header, info header, palette and one byte per pixel.
    EXPECT_EQ(GetBitmapFileSize(source, kIconAt), 1334);
    EXPECT_EQ(GetBitmapEnd(source, kIconAt), kIconAt + 1334);  // where the mask starts
    EXPECT_EQ(GetBitmapBitCount(source, kIconAt), 8);
    EXPECT_EQ(GetBitmapBitCount(source, kIconAt + 1334), 1);
    EXPECT_EQ(GetBitmapWidth(source, kIconAt), 16);
    EXPECT_EQ(GetBitmapHeight(source, kIconAt), 16);
    // The end of one bitmap is the start of the next, so the calls chain: 904 + 1334 = 2238, then
    // 2364. The mask has 126 = 14 + 40 + 8 + 64 bytes, because a row of 16 one-bit pixels is
    // padded from 2 bytes to 4.
    EXPECT_EQ(GetBitmapEnd(source, GetBitmapEnd(source, kIconAt)), kIconAt + 1334 + 126);

    // Into a longer file: only the copied area changes.
    const std::string target = dir.File("t.bin");
    const std::vector<std::uint8_t> before(5000, 0x55);
    WriteBytes(target, before);
    // An empty string means success; a failure returns a non-empty one.
    ASSERT_EQ(CopyBitmapFile(source, kIconAt, target, 100), "");
    std::vector<std::uint8_t> after = ReadBytes(target);
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
        // Target byte 100 comes from source byte 904 and byte 1433 from 2237; from 1434 on the old
        // 0x55 must remain.
        std::uint8_t want = (i >= 100 && i < 100 + 1334) ? src[kIconAt + i - 100] : 0x55;
        ASSERT_EQ(after[i], want) << "byte " << i;
    }

    // Into a missing and into a short file: the target grows to offset + size.
    ASSERT_EQ(CopyBitmapFile(source, kIconAt + 1334, dir.File("new.bin"), 10), "");
    EXPECT_EQ(std::filesystem::file_size(dir.File("new.bin")), 10u + 126u);
    WriteBytes(dir.File("short.bin"), std::vector<std::uint8_t>(20, 1));
    // The target has 20 bytes and the copy starts at 904, so the file must grow across a gap; only
    // the final size, 2238, is checked.
    ASSERT_EQ(CopyBitmapFile(source, kIconAt, dir.File("short.bin"), 904), "");
    EXPECT_EQ(std::filesystem::file_size(dir.File("short.bin")), 904u + 1334u);
}

// Malformed bitmaps draw nothing, copy nothing and report no size that reaches past the file.
TEST(MalformedBitmap, NeverReadPastTheFile) {
    TempFolder dir("bmp_bad");
    const std::vector<std::uint8_t> good = FileWithPair(2);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::int32_t offset;
        bool sizeFieldFits = false;  // only the drawing is refused: the size field itself lies inside the file
    };
    // Each damaged file is a fresh copy of the good one, so a case differs from it only in the
    // fields it names.
    auto with = [&](auto change) {
        std::vector<std::uint8_t> b = good;
        change(b);
        return b;
    };
    // Offsets inside the bitmap: 2 is the size field, 18 the width, 22 the height. Several values
    // aim at 32-bit arithmetic: 65536 * 65536 wraps to 0, 0x80000000 has no positive counterpart,
    // and INT32_MAX plus any header offset overflows.
    const Case cases[] = {
        {"truncated in the pixels", std::vector<std::uint8_t>(good.begin(), good.begin() + kIconAt + 1200), kIconAt},
        {"truncated in the header", std::vector<std::uint8_t>(good.begin(), good.begin() + kIconAt + 30), kIconAt},
        {"empty file", {}, kIconAt},
        {"huge size field", with([](auto& b) { Put32(b, kIconAt + 2, 0x7FFFFFFF); }), kIconAt},
        {"size field 0xFFFFFFFF", with([](auto& b) { Put32(b, kIconAt + 2, 0xFFFFFFFF); }), kIconAt},
        {"size field below the headers", with([](auto& b) { Put32(b, kIconAt + 2, 10); }), kIconAt},
        {"huge width", with([](auto& b) { Put32(b, kIconAt + 18, 100000); }), kIconAt, true},
        {"huge height", with([](auto& b) { Put32(b, kIconAt + 22, 0x7FFFFFFF); }), kIconAt, true},
        {"most negative height", with([](auto& b) { Put32(b, kIconAt + 22, 0x80000000); }), kIconAt, true},
        {"width and height 65536", with([](auto& b) { Put32(b, kIconAt + 18, 65536); Put32(b, kIconAt + 22, 65536); }), kIconAt, true},
        {"negative width", with([](auto& b) { Put32(b, kIconAt + 18, static_cast<std::uint32_t>(-16)); }), kIconAt, true},
        {"zero height", with([](auto& b) { Put32(b, kIconAt + 22, 0); }), kIconAt, true},
        {"offset past the end", good, static_cast<std::int32_t>(good.size() + 10)},
        {"offset at the very end", good, static_cast<std::int32_t>(good.size())},
        {"negative offset", good, -5},
        {"most negative offset", good, INT32_MIN},
        {"largest offset", good, INT32_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File("bad.pac");
        WriteBytes(path, c.bytes);
        QImage box(7, 7, QImage::Format_ARGB32);
        box.fill(Qt::red);
        const QImage untouched = box;
        bool drawn = DrawBitmapFromFile(path, c.offset, 3, box);
        std::int32_t size = GetBitmapFileSize(path, c.offset);
        if (c.sizeFieldFits) {
            // A bad width or height leaves the size field alone, so the size is still reported
            // although the drawing is refused.
            EXPECT_EQ(size, 1334);
        } else {
            EXPECT_EQ(size, 0);
            // With a size of 0 the end equals the offset passed in, even when that is negative.
            EXPECT_EQ(GetBitmapEnd(path, c.offset), c.offset);
            const std::string target = dir.File("target.bin");
            WriteBytes(target, std::vector<std::uint8_t>(50, 9));
            EXPECT_NE(CopyBitmapFile(path, c.offset, target, 0), "");
            // A refused copy must leave an existing target byte for byte as it was.
            EXPECT_EQ(ReadBytes(target), std::vector<std::uint8_t>(50, 9));
        }
        EXPECT_FALSE(drawn);
        EXPECT_EQ(box, untouched);
        (void)GetBitmapWidth(path, c.offset);
        (void)GetBitmapHeight(path, c.offset);
        (void)GetBitmapBitCount(path, c.offset);
    }
    QImage box;
    EXPECT_FALSE(DrawBitmapFromFile(dir.File("missing.pac"), kIconAt, 3, box));
    EXPECT_FALSE(DrawBitmapFromFile(dir.File("bad.pac"), 0, 0, box));  // magnification 0
    EXPECT_EQ(GetBitmapFileSize(dir.File("missing.pac"), kIconAt), 0);
    EXPECT_NE(CopyBitmapFile(dir.File("missing.pac"), kIconAt, dir.File("t2.bin"), 0), "");
    // The failed copy must not leave a new, empty target behind either.
    EXPECT_FALSE(std::filesystem::exists(dir.File("t2.bin")));
}
