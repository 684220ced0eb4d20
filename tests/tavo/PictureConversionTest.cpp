// Pictures dropped on a slot are stored only in the set's own layout: bitmaps of every header kind,
// short palettes, RLE8 and PNG are converted, others refused with what is needed.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include "TavoTestFiles.h"
#include "tavo/ImageSlot.h"
#include "tavo/TavoCommands.h"
#include "tavo/TavoModule.h"

namespace {

// A picture takes 14 + 40 header bytes, 256 palette entries of 4 bytes and 256 pixels, 1334 in
// all. Its mask takes 62 bytes before the pixels and 16 rows of 4 bytes, 126 in all.
constexpr std::size_t kPairLength = 1334 + 126;

// Stores the low byte first, as bitmap headers do. It overwrites in place, so b must already be
// longer than at + 1.
void Put16(Bytes& b, std::size_t at, std::uint32_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// Pixel indexes, rows top first: a full-palette pattern with the transparent index at the top left, and
// a pattern of 16 colours.
std::vector<std::uint8_t> FullPixels() {
    std::vector<std::uint8_t> p(256);
    // The largest sum, 15 * 7 + 15 * 13 = 300, wraps to 44 in a byte. No sum equals 255, so the
    // top left pixel set below is the only one with the transparent index.
    for (int i = 0; i < 256; ++i) p[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((i % 16) * 7 + (i / 16) * 13);
    p[0] = 255;
    return p;
}
std::vector<std::uint8_t> SixteenPixels() {
    std::vector<std::uint8_t> p(256);
    // The values stay within 0 to 15, so the same pixels suit both a 16-entry palette and a 4-bit
    // bitmap.
    for (int i = 0; i < 256; ++i) p[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((i % 16 + i / 16) % 16);
    return p;
}

// The header kinds a bitmap writer may choose: the information header's size (12 = OS/2 core, 40, 108 =
// V4, 124 = V5), the palette's length, the row order, RLE8.
struct Bmp8Kind {
    std::uint32_t infoSize = 40;
    int colours = 256;
    bool topDown = false;
    bool rle8 = false;
};

// Builds the pixel data before the headers, because the header records its length and RLE8 changes
// that length. The core header has no field for compression or palette length and gets no negative
// height here, so infoSize 12 goes only with the other members at their defaults.
Bytes Bmp8(const Bmp8Kind& kind, const std::vector<std::uint8_t>& topFirst) {
    const std::size_t entry = kind.infoSize == 12 ? 3 : 4;
    Bytes data;  // pixel data in file order
    for (int row = 0; row < 16; ++row) {
        // Without topDown the file starts with the bottom row, so file row 0 takes picture row 15.
        const int y = kind.topDown ? row : 15 - row;
        for (int x = 0; x < 16; ++x) {
            if (kind.rle8) data.push_back(1);  // a run of one pixel
            data.push_back(topFirst[static_cast<std::size_t>(y * 16 + x)]);
        }
        if (kind.rle8) data.insert(data.end(), {0, 0});  // end of line
    }
    if (kind.rle8) data.insert(data.end(), {0, 1});  // end of bitmap
    // The pixels start at 1078 for the default kind, at 1162 with a V5 header, at 118 with 16
    // colours, and at 794 with a core header, whose palette entries have 3 bytes instead of 4.
    const std::size_t pixelsAt = 14 + kind.infoSize + static_cast<std::size_t>(kind.colours) * entry;
    Bytes b(pixelsAt, 0);
    b[0] = 'B';
    b[1] = 'M';
    PutInt32(b, 10, static_cast<std::int32_t>(pixelsAt));
    PutInt32(b, 14, static_cast<std::int32_t>(kind.infoSize));
    if (kind.infoSize == 12) {
        Put16(b, 18, 16);
        Put16(b, 20, 16);
        Put16(b, 22, 1);
        Put16(b, 24, 8);
    } else {
        PutInt32(b, 18, 16);
        // A negative height is how a bitmap header says that its rows run top first.
        PutInt32(b, 22, kind.topDown ? -16 : 16);
        Put16(b, 26, 1);
        Put16(b, 28, 8);
        PutInt32(b, 30, kind.rle8 ? 1 : 0);
        PutInt32(b, 34, static_cast<std::int32_t>(data.size()));
        // Zero means the full 256 entries at 8 bits, so only a short palette states its length.
        PutInt32(b, 46, kind.colours == 256 ? 0 : kind.colours);
        if (kind.infoSize >= 108) PutInt32(b, 14 + 56, 0x73524742);  // colour space "sRGB"
    }
    const auto palette = TestPalette();
    for (int i = 0; i < kind.colours; ++i) {
        const std::uint32_t c = palette[static_cast<std::size_t>(i)];
        const std::size_t at = 14 + kind.infoSize + static_cast<std::size_t>(i) * entry;
        // Palette bytes run blue, green, red. In 4-byte entries the last byte keeps the zero it
        // was created with.
        b[at] = static_cast<std::uint8_t>(c);
        b[at + 1] = static_cast<std::uint8_t>(c >> 8);
        b[at + 2] = static_cast<std::uint8_t>(c >> 16);
    }
    b.insert(b.end(), data.begin(), data.end());
    // The file size can be filled in only now, after the pixel data has been appended.
    PutInt32(b, 2, static_cast<std::int32_t>(b.size()));
    return b;
}

// A 4-bit bitmap of 16 colours (two pixels a byte).
Bytes Bmp4(const std::vector<std::uint8_t>& topFirst) {
    Bytes b(54 + 16 * 4, 0);
    b[0] = 'B';
    b[1] = 'M';
    // The buffer holds just headers and palette at this point, so its size, 118, is the offset
    // where the pixels will start.
    PutInt32(b, 10, static_cast<std::int32_t>(b.size()));
    PutInt32(b, 14, 40);
    PutInt32(b, 18, 16);
    PutInt32(b, 22, 16);
    Put16(b, 26, 1);
    Put16(b, 28, 4);
    PutInt32(b, 46, 16);
    const auto palette = TestPalette();
    for (std::size_t i = 0; i < 16; ++i) PutInt32(b, 54 + 4 * i, static_cast<std::int32_t>(palette[i]));
    // The left pixel of each pair goes into the high four bits. A row takes 8 bytes, already a
    // multiple of 4, so no padding is needed.
    for (int y = 15; y >= 0; --y)
        for (int x = 0; x < 16; x += 2)
            b.push_back(static_cast<std::uint8_t>(topFirst[static_cast<std::size_t>(y * 16 + x)] << 4 |
                                                  topFirst[static_cast<std::size_t>(y * 16 + x + 1)]));
    PutInt32(b, 2, static_cast<std::int32_t>(b.size()));
    return b;
}

// A 24-bit bitmap of the given colours (0xRRGGBB, rows top first).
Bytes Bmp24(const std::vector<std::uint32_t>& topFirst) {
    Bytes b(54, 0);
    b[0] = 'B';
    b[1] = 'M';
    PutInt32(b, 10, 54);
    PutInt32(b, 14, 40);
    PutInt32(b, 18, 16);
    PutInt32(b, 22, 16);
    Put16(b, 26, 1);
    Put16(b, 28, 24);
    // A row of 16 pixels takes 48 bytes, a multiple of 4, so here too the rows need no padding.
    for (int y = 15; y >= 0; --y)
        for (int x = 0; x < 16; ++x) {
            const std::uint32_t c = topFirst[static_cast<std::size_t>(y * 16 + x)];
            b.insert(b.end(), {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8), static_cast<std::uint8_t>(c >> 16)});
        }
    PutInt32(b, 2, static_cast<std::int32_t>(b.size()));
    return b;
}

// The image has an alpha channel, so a topLeft of 0x00000000 is written as a fully transparent
// pixel. The format is named in the save call because a memory buffer has no file extension to
// tell it.
Bytes Png(int side, QRgb fill, QRgb topLeft) {
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(fill);
    image.setPixel(0, 0, topLeft);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return Bytes(bytes.begin(), bytes.end());
}

// Entries from `colours` on stay zero, which is how the set's layout is expected to fill up a
// short palette.
std::array<std::uint32_t, 256> PaletteOf(int colours) {
    std::array<std::uint32_t, 256> palette{};
    const auto full = TestPalette();
    std::copy(full.begin(), full.begin() + colours, palette.begin());
    return palette;
}

// The set's layout of a picture of free colours: `first` at the top left, `rest` elsewhere.
Bytes TwoColourIcon(std::uint8_t topLeftIndex, std::uint32_t colour0, std::uint32_t colour1) {
    std::array<std::uint32_t, 256> palette{};
    palette[0] = colour0;
    palette[1] = colour1;
    palette[255] = 0xFFFFFF;
    // Free colours are expected to be numbered from the top left on. An opaque top left pixel
    // takes index 0 and the rest index 1; a transparent one takes 255, so the rest starts at index
    // 0.
    std::vector<std::uint8_t> pixels(256, topLeftIndex == 255 ? 0 : 1);
    pixels[0] = topLeftIndex;
    return MakeBitmap8(16, 16, palette, pixels);
}

class PictureConversionTest : public TavoFixture {};

}  // namespace

TEST_F(PictureConversionTest, EveryHeaderKindBecomesTheSetsOwnLayout) {
    std::vector<std::uint32_t> twoColours(256, 0x336699);
    twoColours[0] = 0xCC0000;
    struct Case {
        const char* name;
        const char* file;
        Bytes bytes;
        Bytes expected;  // the picture as the set stores it
    };
    const Bytes full = MakeBitmap8(16, 16, TestPalette(), FullPixels());
    const Bytes sixteen = MakeBitmap8(16, 16, PaletteOf(16), SixteenPixels());
    const Case cases[] = {
        {"already the set's layout", "plain.bmp", full, full},
        {"V4 header", "v4.bmp", Bmp8({108}, FullPixels()), full},
        {"V5 header", "v5.bmp", Bmp8({124}, FullPixels()), full},
        {"OS/2 core header", "core.bmp", Bmp8({12}, FullPixels()), full},
        {"rows top first", "topdown.bmp", Bmp8({40, 256, true}, FullPixels()), full},
        {"RLE8", "rle.bmp", Bmp8({40, 256, false, true}, FullPixels()), full},
        {"RLE8 under a V5 header", "rle5.BMP", Bmp8({124, 256, false, true}, FullPixels()), full},
        {"short palette", "short.bmp", Bmp8({40, 16}, SixteenPixels()), sixteen},
        {"4 bits", "four.bmp", Bmp4(SixteenPixels()), sixteen},
        {"24 bits", "deep.bmp", Bmp24(twoColours), TwoColourIcon(0, 0xCC0000, 0x336699)},
        {"PNG with a transparent pixel", "icon.png", Png(16, 0xFF336699, 0x00000000), TwoColourIcon(255, 0x336699, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Write(c.file, c.bytes);
        const IconPicture picture = ReadIconPicture(path);
        // An empty Why means that the picture was accepted.
        EXPECT_EQ(picture.Why, "");
        EXPECT_EQ(picture.Bytes, c.expected);

        // Dropped on a slot, drawn as it will be stored, and stored so into a set with its mask.
        ImageSlotTable table{};
        ASSERT_EQ(DropFileOnSlot(table, 3, path), DropOutcome::Accepted);
        QImage shown, expected;
        ASSERT_TRUE(DrawSlotPicture(table[3], 3, shown));
        // Compares drawn images and not bytes: what the slot shows must match the converted
        // picture, even when the dropped file has another layout.
        ASSERT_TRUE(DrawBitmapFromMemory(c.expected, 3, expected));
        EXPECT_EQ(shown, expected);
        const std::string set = File("made.opf");
        ASSERT_EQ(BuildImageSet(table, "x", set), "");
        const Bytes made = ReadFileBytes(set);
        // 516 bytes of header and twelve pairs of 1460 bytes make 18036. All twelve pairs are
        // present although only slot 3 is filled.
        ASSERT_EQ(made.size(), 516 + 12 * kPairLength);
        EXPECT_EQ(Slice(made, 516 + 3 * kPairLength, 1334), c.expected);
        const Bytes mask = Slice(made, 516 + 3 * kPairLength + 1334, 126);
        // Rows are stored bottom first, so the top row is the last one, and its first pixel lies
        // at 1078 + 240 = 1318.
        const bool topLeftTransparent = c.expected[1078 + 15 * 16] == 255;
        // The mask has one bit a pixel and its rows are bottom first too. Byte 122 therefore
        // starts the top row, and its high bit is the top left pixel.
        EXPECT_EQ(mask[62 + 15 * 4] & 0x80, topLeftTransparent ? 0x80 : 0);
        EXPECT_EQ(mask[62 + 15 * 4 + 1], 0);  // an opaque pixel stays opaque
    }
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(PictureConversionTest, PicturesThatCannotBeIconsAreRefusedSayingWhatIsNeeded) {
    std::vector<std::uint32_t> manyColours(256);
    // Greys from 0x000000 to 0xFFFFFF, all different. That is one colour more than the 255 that
    // fit beside the transparent index.
    for (std::size_t i = 0; i < 256; ++i) manyColours[i] = static_cast<std::uint32_t>(i * 0x010101u);
    struct Case {
        const char* name;
        const char* file;
        Bytes bytes;
        const char* reason;
    };
    const Case cases[] = {
        {"32 x 32", "big.bmp", MakeBitmap8(32, 32, TestPalette(), {}), "画像の大きさが32×32です。16×16の画像を使ってください。"},
        {"5460 x 5460 announced", "huge.bmp",
         [] {
             Bytes b = Bmp8({}, FullPixels());
             // Only the announced size changes and the file stays at 1334 bytes. The expected
             // reason is the size, so the dimensions must be judged before the missing pixel data.
             PutInt32(b, 18, 5460);
             PutInt32(b, 22, 5460);
             return b;
         }(),
         "画像の大きさが5460×5460です。16×16の画像を使ってください。"},
        {"PNG of 32 x 32", "big.png", Png(32, 0xFF000000, 0xFF000000), "画像の大きさが32×32です。16×16の画像を使ってください。"},
        {"256 colours without transparency", "many.bmp", Bmp24(manyColours),
         "色数が多すぎます。透明色のほかに255色までの画像を使ってください。"},
        {"not a picture", "text.bmp", Bytes(400, 'x'), "画像として読み込めません。"},
        {"a bitmap cut short", "short.bmp", Slice(Bmp24(manyColours), 0, 300), "画像ファイルが途中で切れています。"},
        {"an 8-bit layout under a 24-bit header", "deep8.bmp",
         [] {
             Bytes b = MakeBitmap8(16, 16, TestPalette(), {});
             // At 24 bits the picture needs 768 bytes of pixels, but only 256 follow the palette.
             b[28] = 24;
             return b;
         }(),
         "画像ファイルが途中で切れています。"},
    };
    std::vector<Case> all(std::begin(cases), std::end(cases));
    // Other kinds of picture never reach a decoder, whatever their name says (where Qt can write one).
    QByteArray ico;
    QBuffer icoBuffer(&ico);
    icoBuffer.open(QIODevice::WriteOnly);
    QImage icon(16, 16, QImage::Format_ARGB32);
    icon.fill(0xFF102030);
    if (icon.save(&icoBuffer, "ICO")) all.push_back({"an icon file named .bmp", "icon.bmp", Bytes(ico.begin(), ico.end()), "画像として読み込めません。"});
    for (const Case& c : all) {
        SCOPED_TRACE(c.name);
        const std::string path = Write(c.file, c.bytes);
        EXPECT_EQ(ReadIconPicture(path).Why, c.reason);
        ImageSlotTable table{};
        // The slot starts out filled, so a refusal that cleared or replaced its source would show.
        table[2] = ImageSlot{kSlotFromSnack, "keep.pac", 0};
        dialogs.messages.clear();
        EXPECT_EQ(DropFileOnSlot(table, 2, path), DropOutcome::Refused);
        EXPECT_EQ(table[2].SourcePath, "keep.pac");
        ASSERT_EQ(dialogs.messages.size(), 1u);
        // The message gives the general rule, then the path, then the same reason that
        // ReadIconPicture returns.
        EXPECT_EQ(dialogs.messages[0].text,
                  std::string("16×16 256色のビットマップ以外は利用できません\r\n\r\n") + path + "\r\n" + c.reason);
    }
}

// A slot whose bitmap file changed after the drop is checked again when the set is made.
TEST_F(PictureConversionTest, ABitmapThatChangedSinceItsDropStopsTheBuild) {
    const std::string path = Write("p.bmp", Bmp8({124}, FullPixels()));
    ImageSlotTable table{};
    ASSERT_EQ(DropFileOnSlot(table, 5, path), DropOutcome::Accepted);
    // The slot still names this path, so the build can notice the new size only by reading the
    // file again.
    WriteFileBytes(path, MakeBitmap8(32, 32, TestPalette(), {}));
    const std::string why = BuildImageSet(table, "x", File("made.opf"));
    // Searching backwards from position 0 makes this a test of how the text begins; what follows
    // the size is left open.
    EXPECT_EQ(why.rfind("画像5を追加できませんでした。\r\nファイル名:" + path + "\r\n画像の大きさが32×32です。", 0), 0u) << why;
    EXPECT_FALSE(std::filesystem::exists(File("made.opf")));
}
