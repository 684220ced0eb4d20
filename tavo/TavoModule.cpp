// The editor's bitmap test and mask maker; every size is checked against the file before it is read.
#include "TavoModule.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <vector>

#include "common/BitmapFile.h"
#include "common/Dialogs.h"
#include "platform/InstanceLock.h"
#include "platform/ProgramInfo.h"
#include "platform/SafeFile.h"

namespace {

constexpr std::int32_t kIconFileSize = 1334;  // headers, 256-entry palette, 16 x 16 pixel bytes
constexpr std::int32_t kIconPixelsAt = 1078;
constexpr std::int64_t kHeadersSize = 54;  // file header and information header
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::int64_t kMaskPixelsAt = 62;
constexpr std::int64_t kMaskPixelBytes = 64;  // 16 rows of 4 bytes

// Exactly `length` bytes at `offset` of a regular file, or false when the file does not hold them.
bool ReadExactly(const std::string& path, std::int64_t offset, std::int64_t length, std::vector<std::uint8_t>& out) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    const auto size = static_cast<std::int64_t>(std::filesystem::file_size(path, ec));
    if (ec || offset < 0 || length < 0 || offset > size || length > size - offset) return false;
    std::ifstream in(path, std::ios::binary);
    out.assign(static_cast<std::size_t>(length), 0);
    in.seekg(offset);
    in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(length));
    return in.gcount() == static_cast<std::streamsize>(length);
}

std::uint32_t U32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

std::string SizeReason(const QSize& size) {
    return "画像の大きさが" + std::to_string(size.width()) + "×" + std::to_string(size.height()) +
           "です。16×16の画像を使ってください。";
}

// False for an uncompressed bitmap whose pixel rows do not all lie inside the file: Qt would fill the
// missing rows in and hand back a picture the file does not hold.
bool UncompressedPixelsFit(const std::string& file) {
    if (file.size() < kHeadersSize || file[0] != 'B' || file[1] != 'M') return true;  // not a bitmap
    const std::vector<std::uint8_t> b(file.begin(), file.begin() + kHeadersSize);
    const std::uint32_t infoSize = U32(b, 14);
    std::int64_t width = 0, height = 0, bits = 0, compression = 0;
    if (infoSize == 12) {  // the OS/2 core header: 16-bit fields
        width = b[18] | b[19] << 8;
        height = b[20] | b[21] << 8;
        bits = b[24] | b[25] << 8;
    } else {
        width = static_cast<std::int32_t>(U32(b, 18));
        height = std::llabs(static_cast<std::int32_t>(U32(b, 22)));
        bits = b[28] | b[29] << 8;
        compression = U32(b, 30);
    }
    if (compression != 0 && compression != 3) return true;  // run-length data ends where it says
    if (width < 0 || width > 0xFFFF || height > 0xFFFF || bits < 1 || bits > 32) return true;  // Qt refuses those
    const std::int64_t stride = (width * bits + 31) / 32 * 4;
    return static_cast<std::int64_t>(U32(b, 10)) + stride * height <= static_cast<std::int64_t>(file.size());
}

// The set's layout of a decoded 16 x 16 picture, or why its colours do not fit.
IconPicture IconFromImage(const QImage& decoded) {
    std::array<std::uint32_t, 256> palette{};
    std::vector<std::uint8_t> pixels(256);  // rows top first
    QImage image = decoded;
    if (image.format() == QImage::Format_Mono || image.format() == QImage::Format_MonoLSB)
        image = image.convertToFormat(QImage::Format_Indexed8);
    if (image.format() == QImage::Format_Indexed8) {
        const QList<QRgb> table = image.colorTable();
        for (qsizetype i = 0; i < table.size() && i < 256; ++i)
            palette[static_cast<std::size_t>(i)] = table[i] & 0xFFFFFFu;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                pixels[static_cast<std::size_t>(y * 16 + x)] = static_cast<std::uint8_t>(image.pixelIndex(x, y));
    } else {
        image = image.convertToFormat(QImage::Format_ARGB32);
        if (image.isNull()) return {{}, "画像として読み込めません。"};
        constexpr std::uint8_t kTransparentIndex = 255;
        palette[kTransparentIndex] = 0xFFFFFF;
        int used = 0;
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                const QRgb colour = image.pixel(x, y);
                std::uint8_t index = kTransparentIndex;
                if (qAlpha(colour) >= 128) {
                    const std::uint32_t rgb = colour & 0xFFFFFFu;
                    const auto end = palette.begin() + used;
                    const auto found = std::find(palette.begin(), end, rgb);
                    if (found == end) {
                        if (used == kTransparentIndex)
                            return {{}, "色数が多すぎます。透明色のほかに255色までの画像を使ってください。"};
                        palette[static_cast<std::size_t>(used++)] = rgb;
                    }
                    index = static_cast<std::uint8_t>(std::find(palette.begin(), palette.begin() + used, rgb) -
                                                      palette.begin());
                }
                pixels[static_cast<std::size_t>(y * 16 + x)] = index;
            }
        }
    }
    return {MakeBitmap8(16, 16, palette, pixels), ""};
}

}  // namespace

std::string NullPicturePath() { return platform::ProgramDirectory() + "/null.bin"; }
std::string NullMaskPath() { return platform::ProgramDirectory() + "/nullmask.bin"; }

bool IsIcon16x256(const std::string& path, std::int32_t offset) {
    // GetBitmapFileSize is 0 when the announced bitmap does not lie inside the file.
    if (GetBitmapHeight(path, offset) != 16 || GetBitmapWidth(path, offset) != 16 ||
        GetBitmapBitCount(path, offset) != 8 || GetBitmapFileSize(path, offset) < kIconFileSize)
        return false;
    std::vector<std::uint8_t> headers;
    if (!ReadExactly(path, offset, kHeadersSize, headers)) return false;
    return headers[0] == 'B' && headers[1] == 'M' && U32(headers, 10) == static_cast<std::uint32_t>(kIconPixelsAt) &&
           U32(headers, 14) == kInfoHeaderSize && U32(headers, 30) == 0 /* uncompressed */ &&
           (U32(headers, 46) == 0 || U32(headers, 46) == 256);
}

IconPicture ReadIconPicture(const std::string& path) {
    const auto file = platform::ReadRegularFile(path, kMaxPictureFileBytes);
    if (!file) return {{}, "画像ファイルを読み込めません。"};
    if (IsIcon16x256(path, 0) && GetBitmapFileSize(path, 0) == kIconFileSize)
        return {std::vector<std::uint8_t>(file->begin(), file->begin() + kIconFileSize), ""};

    QByteArray data(file->data(), static_cast<qsizetype>(file->size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    // Only the two kinds the editor takes, told by their content, reach a decoder.
    const QByteArray format = QImageReader::imageFormat(&buffer);
    if (format != "bmp" && format != "png") return {{}, "画像として読み込めません。"};
    QImageReader reader(&buffer, format);
    // The size is known from the header: a picture of another size is refused before it is decoded.
    const QSize announced = reader.size();
    if (announced.isValid() && announced != QSize(16, 16)) return {{}, SizeReason(announced)};
    if (!UncompressedPixelsFit(*file)) return {{}, "画像ファイルが途中で切れています。"};
    const QImage image = reader.read();
    if (image.isNull()) return {{}, "画像として読み込めません。"};
    if (image.size() != QSize(16, 16)) return {{}, SizeReason(image.size())};
    return IconFromImage(image);
}

std::string MakeMaskFile(const std::string& picturePath, const std::string& maskPath, std::int32_t pictureOffset) {
    std::vector<std::uint8_t> picture;
    if (!IsIcon16x256(picturePath, pictureOffset) || !ReadExactly(picturePath, pictureOffset, kIconFileSize, picture))
        return "16×16 256色のビットマップではありません: " + picturePath;
    const std::string templatePath = NullMaskPath();
    std::vector<std::uint8_t> mask;
    std::error_code ec;
    const auto templateSize = static_cast<std::int64_t>(std::filesystem::file_size(templatePath, ec));
    if (ec || templateSize < kMaskPixelsAt + kMaskPixelBytes || templateSize > 4096 ||
        !ReadExactly(templatePath, 0, templateSize, mask))
        return "読み込めません: " + templatePath;

    for (int p = 0; p < 256; ++p) {
        if (picture[static_cast<std::size_t>(kIconPixelsAt + p)] != 255) continue;
        const auto byte = static_cast<std::size_t>(kMaskPixelsAt + (p / 16) * 4 + (p / 8) % 2);
        mask[byte] = static_cast<std::uint8_t>(mask[byte] | (1u << (7 - p % 8)));
    }

    std::ofstream out(maskPath, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(mask.data()), static_cast<std::streamsize>(mask.size()));
    out.close();
    if (!out) return "書き込めません: " + maskPath;
    return "";
}

bool ClaimSingleInstance(platform::InstanceLock& lock) {
    if (lock.TryLock()) return true;
    ShowMessage(kSecondInstanceMessage, kTavoTitle, MsgIcon::Exclamation);
    return false;
}
