// Reading, drawing and copying bitmap files embedded in larger files; every size is checked
// against the file before it is used.
#include "BitmapFile.h"

#include <QImage>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>

namespace {

// The sizes are 64-bit so that sums with 32-bit offsets and size fields cannot overflow.
constexpr std::int64_t kFileHeaderSize = 14;
constexpr std::int64_t kInfoHeaderSize = 40;
constexpr std::int64_t kHeadersSize = kFileHeaderSize + kInfoHeaderSize;
constexpr std::int64_t kPaletteSize = 256 * 4;
constexpr std::int64_t kPixelsAt = kHeadersSize + kPaletteSize;  // 1078
// The system's pictures are 16 x 16 icons; no window shows them larger than a few times magnified.
constexpr std::int64_t kIconSide = 16;
// Bounds the memory a drawing can take: at 64 the picture is (16 + 1) * 64 = 1088 pixels on each
// side.
constexpr std::int64_t kMaxMagnification = 64;

// Returns -1 for a missing path, anything but a regular file, or a failed size query; the callers'
// range checks then refuse it.
std::int64_t FileLength(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return -1;
    auto n = std::filesystem::file_size(path, ec);
    return ec ? -1 : static_cast<std::int64_t>(n);
}

// Exactly `length` bytes at `offset`, or nothing when the file does not hold them all.
std::optional<std::vector<std::uint8_t>> ReadRange(const std::string& path, std::int64_t offset, std::int64_t length) {
    std::int64_t size = FileLength(path);
    // Comparing length with size - offset avoids a sum that could overflow, and the earlier tests
    // guarantee the difference is not negative. It also keeps the allocation below from exceeding
    // the file's length.
    if (offset < 0 || length < 0 || size < 0 || offset > size || length > size - offset) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
    in.seekg(offset);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(length));
    // A short count means the file changed after its length was taken, or the read failed; partial
    // data is not returned.
    if (in.gcount() != static_cast<std::streamsize>(length)) return std::nullopt;
    return bytes;
}

// Reads little-endian, so 36 04 00 00 gives 0x436 = 1078. The top byte is widened to unsigned
// before the shift because it would otherwise be shifted as a signed int. The caller must ensure
// that at + 3 is inside the vector.
std::uint32_t U32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
std::int32_t I32(const std::vector<std::uint8_t>& b, std::size_t at) { return static_cast<std::int32_t>(U32(b, at)); }

std::uint32_t U32At(const std::uint8_t* b) {
    return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}
// The cast reinterprets the 16 bits as signed, so 0xFFFF comes back as -1.
std::int16_t I16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::int16_t>(b[at] | (b[at + 1] << 8));
}

void Put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
// Writes the low half first, matching the byte order U32 reads.
void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    Put16(b, at, v & 0xFFFF);
    Put16(b, at + 2, v >> 16);
}

// The two headers at offset, or nothing when the file is too short for them.
std::optional<std::vector<std::uint8_t>> ReadHeaders(const std::string& path, std::int32_t offset) {
    return ReadRange(path, offset, kHeadersSize);
}

// The size field when the announced bitmap lies wholly inside the file and holds its headers.
std::optional<std::int64_t> CheckedFileSize(const std::string& path, std::int32_t offset,
                                            const std::vector<std::uint8_t>& headers) {
    // The field is read as unsigned into 64 bits, so a huge value stays positive and the sums
    // below are exact. The 32-bit limit lets GetBitmapFileSize and GetBitmapEnd return their
    // results without loss. A file length of -1 fails the comparison too, since ReadHeaders has
    // already refused negative offsets.
    std::int64_t n = U32(headers, 2);
    std::int64_t fileLength = FileLength(path);
    if (n < kHeadersSize || offset + n > fileLength || offset + n > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    return n;
}

// Bitmap rows are padded to whole groups of 4 bytes. A width of 17 at 8 bits gives (136 + 31) / 32
// * 4 = 20 bytes, and a width of 16 at 1 bit gives 47 / 32 * 4 = 4.
std::int64_t RowStride(std::int64_t width, int bitCount) { return (width * bitCount + 31) / 32 * 4; }

// Returns a buffer for the whole file, with both headers filled in and the rest zero. The caller
// writes the palette and pixels into it; header fields not set here, such as the compression, keep
// the value 0.
std::vector<std::uint8_t> MakeHeaders(std::int32_t width, std::int32_t height, int bitCount, int colours,
                                      std::int64_t pixelBytes) {
    // The pixels follow the palette directly: 54 + 256 * 4 = 1078 for 256 colours, 54 + 2 * 4 = 62
    // for two.
    std::int64_t pixelsAt = kHeadersSize + colours * 4;
    std::vector<std::uint8_t> b(static_cast<std::size_t>(pixelsAt + pixelBytes), 0);
    b[0] = 'B';
    b[1] = 'M';
    Put32(b, 2, static_cast<std::uint32_t>(b.size()));
    Put32(b, 10, static_cast<std::uint32_t>(pixelsAt));
    Put32(b, 14, kInfoHeaderSize);
    Put32(b, 18, static_cast<std::uint32_t>(width));
    Put32(b, 22, static_cast<std::uint32_t>(height));
    // The plane count, which the bitmap format fixes at 1.
    Put16(b, 26, 1);
    Put16(b, 28, static_cast<std::uint32_t>(bitCount));
    Put32(b, 34, static_cast<std::uint32_t>(pixelBytes));
    Put32(b, 46, static_cast<std::uint32_t>(colours));
    return b;
}

}  // namespace

namespace {

// The icon's width, signed height and the bytes from the palette on, when `headers` announce a
// 16 x 16 8-bit picture; `block` then reads that many bytes.
std::optional<std::int64_t> IconBlockLength(const std::vector<std::uint8_t>& headers) {
    const std::int64_t w = I32(headers, 18);
    // Widening to 64 bits comes before the absolute value because the smallest 32-bit number has
    // no positive 32-bit counterpart.
    const std::int64_t rows = std::llabs(static_cast<std::int64_t>(I32(headers, 22)));
    // Only the icon size is drawn: a header may announce any size, and the picture would follow it.
    if (w != kIconSide || rows != kIconSide || I16(headers, 28) != 8) return std::nullopt;
    // For the one accepted size this is 1024 + 16 * 16 = 1280 bytes.
    return kPaletteSize + RowStride(w, 8) * rows;
}

// Draws the checked icon: `block` holds the 256-entry palette and the pixels right behind it.
bool DrawIcon(const std::vector<std::uint8_t>& headers, const std::uint8_t* block, std::int64_t m, QImage& picture) {
    // The headers must have passed IconBlockLength and the block must hold the length it returned;
    // nothing is checked again here.
    const std::int64_t w = I32(headers, 18);
    const std::int64_t h = I32(headers, 22);
    const std::int64_t rows = std::llabs(h);  // a negative height stores the rows top first
    const std::int64_t stride = RowStride(w, 8);
    // The extra column and row of magnified pixels form the margin: at m = 2 the image is 34 x 34
    // and the drawing fills 32 x 32 of it.
    QImage image(static_cast<int>((w + 1) * m), static_cast<int>((rows + 1) * m), QImage::Format_ARGB32);
    if (image.isNull()) return false;  // out of memory: nothing to draw into
    image.fill(Qt::transparent);
    for (std::int64_t y = 0; y < rows * m; ++y) {
        std::int64_t sourceRow = h > 0 ? rows - 1 - y / m : y / m;
        const std::uint8_t* row = block + kPaletteSize + sourceRow * stride;
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(static_cast<int>(y)));
        for (std::int64_t x = 0; x < w * m; ++x) {
            // An index byte is at most 255, so the entry lies inside the 1024-byte palette
            // whatever the pixel data holds.
            const std::uint8_t* entry = block + row[x / m] * 4;  // blue, green, red, reserved
            line[x] = qRgb(entry[2], entry[1], entry[0]);
        }
    }
    // The caller's picture is replaced only after the drawing is complete.
    picture = std::move(image);
    return true;
}

}  // namespace

bool DrawBitmapFromFile(const std::string& path, std::int32_t offset, std::int32_t magnification, QImage& picture) {
    if (magnification < 1 || magnification > kMaxMagnification) return false;
    auto headers = ReadHeaders(path, offset);
    if (!headers) return false;
    // Only the verdict is used. The size field may be as small as the two headers, so the palette
    // and pixels get their own range check in ReadRange.
    if (!CheckedFileSize(path, offset, *headers)) return false;
    const auto length = IconBlockLength(*headers);
    if (!length) return false;
    // The palette is always read as 256 entries and the pixels as one byte each, right behind it.
    auto block = ReadRange(path, static_cast<std::int64_t>(offset) + kHeadersSize, *length);
    if (!block) return false;
    return DrawIcon(*headers, block->data(), magnification, picture);
}

bool DrawBitmapFromMemory(const std::vector<std::uint8_t>& file, std::int32_t magnification, QImage& picture) {
    if (magnification < 1 || magnification > kMaxMagnification) return false;
    if (static_cast<std::int64_t>(file.size()) < kHeadersSize) return false;
    const std::vector<std::uint8_t> headers(file.begin(), file.begin() + kHeadersSize);
    const auto length = IconBlockLength(headers);
    // The buffer needs at least 54 + 1280 = 1334 bytes; further bytes are ignored.
    if (!length || static_cast<std::int64_t>(file.size()) < kHeadersSize + *length) return false;
    return DrawIcon(headers, file.data() + kHeadersSize, magnification, picture);
}

bool DrawIconPair(const std::vector<std::uint8_t>& pair, QImage& picture) {
    const auto size = static_cast<std::int64_t>(pair.size());
    if (size < kHeadersSize || pair[0] != 'B' || pair[1] != 'M') return false;
    // The picture's size field also locates the mask, which starts at that byte of the pair.
    const std::int64_t pictureSize = U32(pair, 2);
    const std::vector<std::uint8_t> headers(pair.begin(), pair.begin() + kHeadersSize);
    const auto length = IconBlockLength(headers);
    // The size must cover the palette and pixels and stay within the pair, which keeps the mask
    // pointer below inside the buffer or just at its end.
    if (!length || pictureSize < kHeadersSize + *length || pictureSize > size) return false;
    QImage drawn;
    if (!DrawIcon(headers, pair.data() + kHeadersSize, 1, drawn)) return false;
    // DrawIcon returns 17 x 17 pixels at magnification 1. The margin is cut off because
    // ApplyBitmapMask demands a picture of exactly the mask's size.
    QImage image = drawn.copy(0, 0, static_cast<int>(kIconSide), static_cast<int>(kIconSide));
    if (image.isNull()) return false;
    const std::uint8_t* mask = pair.data() + pictureSize;
    const std::int64_t maskRoom = size - pictureSize;
    // The room is tested first, so the signature and size field are read only when the mask's
    // headers are present.
    if (maskRoom < kHeadersSize || mask[0] != 'B' || mask[1] != 'M') return false;
    const std::int64_t maskSize = U32At(mask + 2);
    // The mask's own size field limits what ApplyBitmapMask may read; bytes behind the mask are
    // ignored.
    if (maskSize > maskRoom || !ApplyBitmapMask(mask, maskSize, image)) return false;
    picture = std::move(image);
    return true;
}

bool ApplyBitmapMask(const std::uint8_t* mask, std::int64_t size, QImage& picture) {
    if (size < kHeadersSize) return false;
    if (static_cast<std::int16_t>(mask[28] | (mask[29] << 8)) != 1) return false;
    const std::int64_t width = static_cast<std::int32_t>(U32At(mask + 18));
    const std::int64_t height = static_cast<std::int32_t>(U32At(mask + 22));
    const std::int64_t rows = std::llabs(height);
    // The start of the mask's bits comes from its header, not from an assumed palette length.
    const std::int64_t bits = U32At(mask + 10);
    const std::int64_t stride = RowStride(width, 1);
    // Matching the picture's dimensions bounds the width and rows before the last test uses them.
    // That test keeps each row read below inside size: a 16 x 16 mask needs 4 * 16 = 64 bytes from
    // its start.
    if (width != picture.width() || rows != picture.height() || bits < kHeadersSize || bits + stride * rows > size)
        return false;
    // The work is done on a copy with an alpha channel, which the fully transparent value 0 needs.
    QImage masked = picture.convertToFormat(QImage::Format_ARGB32);
    if (masked.isNull()) return false;  // out of memory
    for (std::int64_t y = 0; y < rows; ++y) {
        const std::int64_t row = bits + (height > 0 ? rows - 1 - y : y) * stride;
        // The leftmost pixel is the highest bit of its byte: x = 10 tests byte 1 with 0x80 >> 2 =
        // 0x20.
        for (std::int64_t x = 0; x < width; ++x)
            if (mask[row + x / 8] & (0x80 >> (x % 8))) masked.setPixel(static_cast<int>(x), static_cast<int>(y), 0);
    }
    picture = std::move(masked);
    return true;
}

std::string CopyBitmapFile(const std::string& source, std::int32_t sourceOffset, const std::string& target,
                           std::int32_t targetOffset) {
    if (targetOffset < 0) return "書き込む位置が正しくありません: " + target;
    auto headers = ReadHeaders(source, sourceOffset);
    if (!headers) return "ビットマップがありません: " + source;
    auto n = CheckedFileSize(source, sourceOffset, *headers);
    if (!n) return "ビットマップが壊れています: " + source;
    // The whole bitmap is in memory before the target is opened, so a bad source leaves the target
    // untouched and both paths may name the same file.
    auto bytes = ReadRange(source, sourceOffset, *n);
    if (!bytes) return "読み込めません: " + source;

    // Open for update without truncating; only a missing file is created.
    std::error_code ec;
    if (!std::filesystem::exists(target, ec)) {
        std::ofstream create(target, std::ios::binary);
        if (!create) return "作成できません: " + target;
    }
    // Opening for both reading and writing keeps the existing contents but fails on a missing
    // file, hence the creation above.
    std::fstream out(target, std::ios::binary | std::ios::in | std::ios::out);
    if (!out) return "開けません: " + target;
    out.seekp(targetOffset);
    out.write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
    // Closing flushes buffered bytes, so a write error may show only now; the state is tested
    // afterwards.
    out.close();
    if (out.fail()) return "書き込めません: " + target;
    return "";
}

std::int32_t GetBitmapFileSize(const std::string& path, std::int32_t offset) {
    auto headers = ReadHeaders(path, offset);
    if (!headers) return 0;
    auto n = CheckedFileSize(path, offset, *headers);
    // The cast cannot lose anything, as CheckedFileSize limits the end to 32 bits.
    return n ? static_cast<std::int32_t>(*n) : 0;
}

// The sign is kept: a negative height means the rows are stored top first.
std::int32_t GetBitmapHeight(const std::string& path, std::int32_t offset) {
    auto headers = ReadHeaders(path, offset);
    return headers ? I32(*headers, 22) : 0;
}

std::int32_t GetBitmapWidth(const std::string& path, std::int32_t offset) {
    auto headers = ReadHeaders(path, offset);
    return headers ? I32(*headers, 18) : 0;
}

std::int16_t GetBitmapBitCount(const std::string& path, std::int32_t offset) {
    auto headers = ReadHeaders(path, offset);
    return headers ? I16(*headers, 28) : std::int16_t{0};
}

std::int32_t GetBitmapEnd(const std::string& path, std::int32_t offset) {
    // When the size comes back as 0, the result is the given offset itself.
    return offset + GetBitmapFileSize(path, offset);
}

std::vector<std::uint8_t> MakeBitmap8(std::int32_t width, std::int32_t height,
                                      const std::array<std::uint32_t, 256>& palette,
                                      const std::vector<std::uint8_t>& pixels) {
    const std::int64_t stride = RowStride(width, 8);
    std::vector<std::uint8_t> b = MakeHeaders(width, height, 8, 256, stride * height);
    // Little-endian order puts blue first: 0xFF8040 is stored as 40 80 FF 00. The mask clears the
    // reserved byte.
    for (std::size_t i = 0; i < 256; ++i) Put32(b, kHeadersSize + i * 4, palette[i] & 0xFFFFFF);
    for (std::int64_t y = 0; y < height; ++y) {
        for (std::int64_t x = 0; x < width; ++x) {
            std::size_t from = static_cast<std::size_t>(y * width + x);
            // Rows are turned over and padded. For a 3 x 2 picture the stride is 4, so the pixel
            // at x = 1, y = 0 goes to 1078 + 4 + 1 = 1083.
            std::size_t to = static_cast<std::size_t>(kPixelsAt + (height - 1 - y) * stride + x);
            // Pixels missing from a short input become palette index 0.
            b[to] = from < pixels.size() ? pixels[from] : 0;
        }
    }
    return b;
}

std::vector<std::uint8_t> MakeBitmap1(std::int32_t width, std::int32_t height, const std::vector<std::uint8_t>& bits) {
    const std::int64_t stride = RowStride(width, 1);
    std::vector<std::uint8_t> b = MakeHeaders(width, height, 1, 2, stride * height);
    // Only the second entry is written, since the first is already black in the zeroed buffer.
    Put32(b, kHeadersSize + 4, 0xFFFFFF);
    const std::int64_t pixelsAt = kHeadersSize + 8;
    for (std::int64_t y = 0; y < height; ++y) {
        for (std::int64_t x = 0; x < width; ++x) {
            std::size_t from = static_cast<std::size_t>(y * width + x);
            if (from < bits.size() && bits[from]) {
                // Eight pixels share a byte, so each bit is added with OR to the zeroed buffer.
                // For x = 10 this sets 0x20 in byte 1 of the row.
                b[static_cast<std::size_t>(pixelsAt + (height - 1 - y) * stride + x / 8)] |=
                    static_cast<std::uint8_t>(0x80 >> (x % 8));
            }
        }
    }
    return b;
}
