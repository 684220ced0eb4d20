// Reading and building image-set files; every size is checked against what the file really holds.
#include "OpfImageSet.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <vector>

#include "common/BitmapFile.h"
#include "platform/Cp932.h"

namespace {

std::int32_t Int32At(const unsigned char* p) {
    std::uint32_t v = static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                      static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
    return static_cast<std::int32_t>(v);
}

void PutInt32(unsigned char* p, std::int32_t value) {
    const auto v = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// Length of a regular file, or -1 (missing, a folder, a FIFO, a device).
std::int64_t RegularFileLength(const std::string& path) {
    std::error_code ec;
    if (path.empty() || !std::filesystem::is_regular_file(path, ec)) return -1;
    const auto n = std::filesystem::file_size(path, ec);
    return ec ? -1 : static_cast<std::int64_t>(n);
}

// Up to kOpfHeaderSize bytes from the start of the file, zero-filled; nothing when it cannot be read.
std::optional<std::array<unsigned char, kOpfHeaderSize>> ReadHeaderBytes(const std::string& path, std::size_t& got) {
    got = 0;
    if (RegularFileLength(path) < 0) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::array<unsigned char, kOpfHeaderSize> bytes{};
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    got = static_cast<std::size_t>(in.gcount());
    return bytes;
}

OpfImageSet Decode(const std::array<unsigned char, kOpfHeaderSize>& bytes) {
    OpfImageSet header;
    std::copy_n(bytes.begin(), kOpfDataNameSize, reinterpret_cast<unsigned char*>(header.DataName.data()));
    header.ImageCount = Int32At(&bytes[kOpfDataNameSize]);
    for (std::size_t i = 0; i < header.ImageOffsets.size(); ++i)
        header.ImageOffsets[i] = Int32At(&bytes[kOpfDataNameSize + 4 + 4 * i]);
    return header;
}

// Exactly `length` bytes at `offset` of a regular file, or nothing when the file does not hold them.
std::optional<std::vector<char>> ReadRange(const std::string& path, std::int64_t offset, std::int64_t length) {
    const std::int64_t size = RegularFileLength(path);
    if (size < 0 || offset < 0 || length < 0 || offset > size || length > size - offset) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<char> bytes(static_cast<std::size_t>(length));
    in.seekg(offset);
    in.read(bytes.data(), static_cast<std::streamsize>(length));
    if (in.gcount() != static_cast<std::streamsize>(length)) return std::nullopt;
    return bytes;
}

// Writes `bytes` at `offset` without truncating; a missing file is created. "" or what failed.
std::string WriteAt(const std::string& path, std::int64_t offset, const char* bytes, std::size_t length) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        std::ofstream create(path, std::ios::binary);
        if (!create) return "作成できません: " + path;
    } else if (!std::filesystem::is_regular_file(path, ec)) {
        return "通常のファイルではありません: " + path;
    }
    std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
    if (!out) return "開けません: " + path;
    out.seekp(offset);
    out.write(bytes, static_cast<std::streamsize>(length));
    out.close();
    if (out.fail()) return "書き込めません: " + path;
    return "";
}

// The whole bitmap file at `offset` of `path` when its size field fits the file, else nothing.
std::optional<std::vector<char>> ReadBitmapFile(const std::string& path, std::int32_t offset) {
    const std::int32_t size = GetBitmapFileSize(path, offset);  // 0 unless it lies wholly inside the file
    if (size <= 0) return std::nullopt;
    return ReadRange(path, offset, size);
}

// True when every pair of the table lies inside the file and each entry is the one before it plus that
// pair's length (picture and mask size fields), so that the last entry is truly where the pairs end.
bool PairsLieBackToBack(const std::string& path, const OpfImageSet& header) {
    for (std::int32_t i = 0; i < header.ImageCount; ++i) {
        const std::int64_t at = header.ImageOffsets[static_cast<std::size_t>(i)];
        if (at < static_cast<std::int64_t>(kOpfHeaderSize)) return false;
        const std::int32_t picture = GetBitmapFileSize(path, static_cast<std::int32_t>(at));
        if (picture <= 0) return false;
        const std::int32_t mask = GetBitmapFileSize(path, static_cast<std::int32_t>(at + picture));
        if (mask <= 0) return false;
        if (header.ImageOffsets[static_cast<std::size_t>(i + 1)] != at + picture + mask) return false;
    }
    return true;
}

}  // namespace

bool ReadOpfHeader(const std::string& path, OpfImageSet& header) {
    header = OpfImageSet{};
    std::size_t got = 0;
    const auto bytes = ReadHeaderBytes(path, got);
    if (!bytes || got < kOpfDataNameSize) return false;
    header = Decode(*bytes);
    return true;
}

std::string ReadOpfDataName(const std::string& path) {
    OpfImageSet header;
    if (!ReadOpfHeader(path, header)) return "";
    const auto end = std::find(header.DataName.begin(), header.DataName.end(), '\0');
    if (end == header.DataName.end()) return "";  // a name area without its 0 byte is malformed
    return platform::FromCp932(std::string_view(header.DataName.data(),
                                                static_cast<std::size_t>(end - header.DataName.begin())));
}

std::int32_t GetOpfImageOffset(const std::string& path, std::int16_t imageNumber) {
    OpfImageSet header;
    if (!ReadOpfHeader(path, header)) return -1;
    if (header.ImageCount < 0 || header.ImageCount > kOpfMaxImages) return -1;
    if (imageNumber < 1 || imageNumber > header.ImageCount) return -1;
    const std::int32_t offset = header.ImageOffsets[static_cast<std::size_t>(imageNumber - 1)];
    if (offset < static_cast<std::int32_t>(kOpfHeaderSize)) return -1;  // pairs never overlap the header
    const std::int32_t picture = GetBitmapFileSize(path, offset);
    if (picture <= 0) return -1;
    if (GetBitmapFileSize(path, offset + picture) <= 0) return -1;  // the mask must fit as well
    return offset;
}

std::string WriteOpfDataName(const std::string& path, const std::string& name) {
    const platform::Cp932Cut cut = platform::CutCp932(platform::ToCp932(name), kOpfMaxDataNameBytes);
    std::array<char, kOpfDataNameSize> area{};
    std::copy(cut.bytes.begin(), cut.bytes.end(), area.begin());
    return WriteAt(path, 0, area.data(), area.size());
}

std::string CreateEmptyOpf(const std::string& path) {
    const std::array<char, kOpfHeaderSize> zeros{};
    return WriteAt(path, 0, zeros.data(), zeros.size());
}

std::int16_t AppendOpfImagePair(const std::string& pictureFile, const std::string& maskFile,
                                const std::string& opfPath, std::int32_t pictureOffset, std::int32_t maskOffset) {
    // Both bitmaps are read whole before the set is looked at, so a bad source never touches it.
    const auto picture = ReadBitmapFile(pictureFile, pictureOffset);
    if (!picture) return -1;
    const auto mask = ReadBitmapFile(maskFile, maskOffset);
    if (!mask) return -1;

    std::error_code ec;
    const bool exists = std::filesystem::exists(opfPath, ec);
    std::array<unsigned char, kOpfHeaderSize> bytes{};
    std::int64_t fileLength = 0;
    if (exists) {
        fileLength = RegularFileLength(opfPath);
        std::size_t got = 0;
        const auto read = ReadHeaderBytes(opfPath, got);
        if (fileLength < 0 || !read) return -1;
        bytes = *read;
    }
    OpfImageSet header = Decode(bytes);
    const std::int32_t count = header.ImageCount;
    if (count < 0 || count >= kOpfMaxImages) return -1;
    if (count == 0) header.ImageOffsets[0] = static_cast<std::int32_t>(kOpfHeaderSize);
    const std::int64_t start = header.ImageOffsets[static_cast<std::size_t>(count)];
    // The new pair goes where the table says the set ends; an end inside the header, inside the set's
    // own pairs or past the file's end is a damaged table, and writing there would overwrite a pair or
    // the header or leave a hole.
    if (start < static_cast<std::int64_t>(kOpfHeaderSize) || (count > 0 && start > fileLength)) return -1;
    if (!PairsLieBackToBack(opfPath, header)) return -1;
    const std::int64_t end = start + static_cast<std::int64_t>(picture->size()) + static_cast<std::int64_t>(mask->size());
    if (end > std::numeric_limits<std::int32_t>::max()) return -1;

    const std::int32_t n = count + 1;
    header.ImageCount = n;
    header.ImageOffsets[static_cast<std::size_t>(n)] = static_cast<std::int32_t>(end);
    PutInt32(&bytes[kOpfDataNameSize], header.ImageCount);
    for (std::size_t i = 0; i < header.ImageOffsets.size(); ++i)
        PutInt32(&bytes[kOpfDataNameSize + 4 + 4 * i], header.ImageOffsets[i]);

    // The pair first, the header last: until the header is written the set still reads as before.
    if (!exists && !CreateEmptyOpf(opfPath).empty()) return -1;
    if (!WriteAt(opfPath, start, picture->data(), picture->size()).empty()) return -1;
    if (!WriteAt(opfPath, start + static_cast<std::int64_t>(picture->size()), mask->data(), mask->size()).empty())
        return -1;
    if (!WriteAt(opfPath, 0, reinterpret_cast<const char*>(bytes.data()), bytes.size()).empty()) return -1;
    return static_cast<std::int16_t>(n);
}

std::int16_t AppendOpfImageFromOpf(const std::string& sourceOpf, const std::string& opfPath, std::int16_t imageIndex) {
    if (imageIndex < 0 || imageIndex >= kOpfMaxImages) return -1;
    const std::int32_t offset = GetOpfImageOffset(sourceOpf, static_cast<std::int16_t>(imageIndex + 1));
    if (offset < 0) return -1;
    return AppendOpfImagePair(sourceOpf, sourceOpf, opfPath, offset, offset + GetBitmapFileSize(sourceOpf, offset));
}

std::int16_t AppendOpfImageFromSnack(const std::string& snackFile, const std::string& opfPath) {
    const std::int32_t picture = GetBitmapFileSize(snackFile, kSnackIconPairOffset);
    if (picture <= 0) return -1;
    return AppendOpfImagePair(snackFile, snackFile, opfPath, kSnackIconPairOffset, kSnackIconPairOffset + picture);
}

std::int16_t AppendOpfImageFromFiles(const std::string& pictureFile, const std::string& maskFile,
                                     const std::string& opfPath) {
    return AppendOpfImagePair(pictureFile, maskFile, opfPath, 0, 0);
}
