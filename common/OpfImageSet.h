// The module MatomeBmpModule: image-set files (.opf) -- a 516-byte header (data name, pair count,
// offset table) followed by icon pairs, each an 8-bit picture bitmap file directly followed by its
// 1-bit mask bitmap file. Every count, offset and bitmap size read from a file is checked against that
// file before it is used; a set that lies about itself gives no picture and is never appended to.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr std::size_t kOpfDataNameSize = 256;
inline constexpr std::size_t kOpfHeaderSize = 516;
inline constexpr std::int32_t kOpfMaxImages = 63;  // the 64-entry table also holds the end offset
inline constexpr std::size_t kOpfMaxDataNameBytes = 255;
// Where a snack file keeps its icon pair; pairs are copied byte for byte between snacks and sets.
inline constexpr std::int32_t kSnackIconPairOffset = 904;

// The header at the start of an image-set file (little-endian on disk).
struct OpfImageSet {
    std::array<char, kOpfDataNameSize> DataName{};  // CP932 bytes, ended by a 0 byte
    std::int32_t ImageCount = 0;                     // number of icon pairs
    std::array<std::int32_t, 64> ImageOffsets{};     // pair offsets, then the end offset
};

// Reads the header. Bytes missing at the end of a short file read as 0, so a file that holds only its
// data name is a set without pairs. False, with `header` all zeros, when the path is not a readable
// regular file or the file is shorter than the data name area.
bool ReadOpfHeader(const std::string& path, OpfImageSet& header);

// The set's data name as text; "" when the header cannot be read or its name area holds no 0 byte.
std::string ReadOpfDataName(const std::string& path);

// The offset of pair `imageNumber` (1-based) of the set, or -1 when the set has no such pair: the
// number lies outside 1 .. ImageCount, the count is not 0 .. 63, or the picture and its mask do not
// both lie wholly inside the file behind the header.
std::int32_t GetOpfImageOffset(const std::string& path, std::int16_t imageNumber);

// Writes the 256-byte data name area at offset 0 (CP932, cut to 255 bytes at a character boundary,
// then zeros), creating the file when it does not exist; the rest of the file stays as it was.
// Returns "" or what failed.
std::string WriteOpfDataName(const std::string& path, const std::string& name);

// Writes a header of 516 zero bytes at offset 0 (no name, no pairs) without truncating the file.
// Returns "" or what failed.
std::string CreateEmptyOpf(const std::string& path);

// Appends the picture bitmap file at `pictureOffset` of `pictureFile` and the mask bitmap file at
// `maskOffset` of `maskFile` as the next pair of the set at `opfPath` (created when missing).
// Returns the new ImageCount, or -1 with the set unchanged when the table is full (63 pairs), a bitmap
// does not fit its file, the set's header is malformed (bad count, end offset inside the header or
// past the file's end) or the set cannot be written.
std::int16_t AppendOpfImagePair(const std::string& pictureFile, const std::string& maskFile,
                                const std::string& opfPath, std::int32_t pictureOffset, std::int32_t maskOffset);

// Appends a copy of pair `imageIndex` (0-based) of the set `sourceOpf`. Result as above.
std::int16_t AppendOpfImageFromOpf(const std::string& sourceOpf, const std::string& opfPath, std::int16_t imageIndex);

// Appends the icon pair of a snack file (picture at offset 904, its mask right behind). Result as above.
std::int16_t AppendOpfImageFromSnack(const std::string& snackFile, const std::string& opfPath);

// Appends a whole picture bitmap file and a whole mask bitmap file. Result as above.
std::int16_t AppendOpfImageFromFiles(const std::string& pictureFile, const std::string& maskFile,
                                     const std::string& opfPath);
