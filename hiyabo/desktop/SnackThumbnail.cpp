// Snack and image-set thumbnails drawn with our bitmap reader.
#include "SnackThumbnail.h"

#include <QBuffer>
#include <QFile>
#include <QImage>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <vector>

#include "common/BitmapFile.h"
#include "common/FileRelatedLibrary.h"
#include "common/OpfImageSet.h"

namespace {

constexpr std::int32_t kSnackIconOffset = 904;
constexpr std::uintmax_t kMaxInputBytes = 1 << 20;  // far above any snack or image set

std::vector<std::uint8_t> ReadBytes(const std::string& path, std::int64_t offset, std::int64_t length) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
    in.seekg(offset);
    in.read(reinterpret_cast<char*>(bytes.data()), length);
    if (!in || in.gcount() != length) return {};
    return bytes;
}

// A bitmap file begins with "BM"; the reader itself does not ask, but a thumbnail of anything else would
// be a picture of noise.
bool HasSignature(const std::string& path, std::int32_t offset) {
    const std::vector<std::uint8_t> magic = offset < 0 ? std::vector<std::uint8_t>{} : ReadBytes(path, offset, 2);
    return magic.size() == 2 && magic[0] == 'B' && magic[1] == 'M';
}

// Clears the pixels whose mask bit is 1. The mask must be a 1-bit bitmap of the picture's size lying wholly
// inside the file (its size field is checked against the file by GetBitmapFileSize).
bool ApplyMask(const std::string& path, std::int32_t maskOffset, QImage& picture) {
    const std::int32_t size = GetBitmapFileSize(path, maskOffset);
    if (!HasSignature(path, maskOffset) || size <= 0) return false;
    const std::vector<std::uint8_t> mask = ReadBytes(path, maskOffset, size);
    return !mask.empty() && ApplyBitmapMask(mask.data(), static_cast<std::int64_t>(mask.size()), picture);
}

bool IsImageSet(const std::string& path) {
    std::string ext = GetExtension(path);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == "opf";
}

}  // namespace

bool MakeOyatuThumbnail(const std::string& path, int size, QImage& thumbnail) {
    if (size < 1 || size > kThumbnailMaxSize) return false;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec) || std::filesystem::file_size(path, ec) > kMaxInputBytes || ec)
        return false;
    std::int32_t offset = kSnackIconOffset;
    if (IsImageSet(path)) {
        OpfImageSet header;
        if (!ReadOpfHeader(path, header) || header.ImageCount < 1) return false;
        offset = header.ImageOffsets[0];
        if (offset < 0) return false;
    }
    if (!HasSignature(path, offset) || GetBitmapBitCount(path, offset) != 8) return false;
    QImage drawn;
    if (!DrawBitmapFromFile(path, offset, 1, drawn)) return false;
    // The drawing carries a one-pixel transparent margin on the right and at the bottom.
    QImage picture = drawn.copy(0, 0, drawn.width() - 1, drawn.height() - 1);
    if (picture.isNull() || !ApplyMask(path, GetBitmapEnd(path, offset), picture)) return false;
    QImage scaled = picture.scaled(size, size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    if (scaled.isNull()) return false;  // out of memory
    thumbnail = std::move(scaled);
    return true;
}

int RunThumbnailer(int argc, char** argv) {
    if (argc != 5 || std::string_view(argv[1]) != "-s") return 2;
    char* end = nullptr;
    const long size = std::strtol(argv[2], &end, 10);
    if (end == argv[2] || *end != '\0' || size < 1 || size > kThumbnailMaxSize) return 2;
    QImage thumbnail;
    if (!MakeOyatuThumbnail(argv[3], static_cast<int>(size), thumbnail)) return 1;
    // The whole PNG first, so that nothing is written when it cannot be made.
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !thumbnail.save(&buffer, "PNG")) return 1;
    // The output file belongs to the caller, who may have made it and read it back through the descriptor
    // it keeps: written in place (created only when it is missing), never replaced by another file.
    QFile out(QString::fromLocal8Bit(argv[4]));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 1;
    if (out.write(png) != png.size() || !out.flush()) {
        out.resize(0);  // no half picture
        return 1;
    }
    out.close();
    return out.error() == QFileDevice::NoError ? 0 : 1;
}
