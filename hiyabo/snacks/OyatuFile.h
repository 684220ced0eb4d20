// The snack file (.pac): its header record, its title block and the encoding of the maker's values.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Byte layout of a snack file.
inline constexpr std::int32_t kOyatuTitleOffset = 32;      // title block: length byte, 255 text bytes, 512 more
inline constexpr std::int32_t kOyatuTitleBlockSize = 768;
inline constexpr std::int32_t kOyatuTitleMaxBytes = 255;
inline constexpr std::int32_t kOyatuHeaderOffset = 881;    // OyatuHeader
inline constexpr std::int32_t kOyatuHeaderSize = 20;
inline constexpr std::int32_t kOyatuIconOffset = 904;      // icon pair: picture bitmap, then mask bitmap
inline constexpr std::int64_t kOyatuMaxFileSize = 4096;    // longer files are not snacks

// The 20-byte record at offset 881. The bytes the system does not interpret travel along unchanged.
struct OyatuHeader {
    std::int16_t NumbersLeft = 0;          // servings left: < 0 unlimited, 0 none
    std::int16_t LimitDays = 0;            // best-before period in days, -1 none
    std::array<std::uint8_t, 4> Unknown1{};
    std::int16_t OpenYear = 0;             // opening date; all three 0 = unopened
    std::int16_t OpenMonth = 0;
    std::int16_t OpenDay = 0;
    std::array<std::uint8_t, 6> Unknown2{};

    bool IsOpened() const { return OpenYear != 0 || OpenMonth != 0 || OpenDay != 0; }
    bool operator==(const OyatuHeader&) const = default;
};

// The record of the snack at `path`. Bytes the file does not hold read as 0; the file is not changed.
OyatuHeader ReadOyatuHeader(const std::string& path);

// Writes the record's 20 bytes at offset 881 of the existing file at `path`, leaving every other byte
// as it was (a file shorter than the record grows; nothing is ever cut off). Returns "" on success,
// otherwise a short description of what failed, for the caller to report.
std::string WriteOyatuHeader(const std::string& path, const OyatuHeader& header);

// The snack's title (it may hold CR LF): the first TitleLength bytes of the title block, up to a NUL,
// from CP932. A double-byte character cut off by the length is left out. "" when unreadable.
std::string ReadOyatuTitle(const std::string& path);

// ReadOyatuTitle and the file's size in one opening of the file, for scanning many snacks; size is -1
// (and the title "") when `path` is not a readable regular file.
std::string ReadOyatuTitleAndSize(const std::string& path, std::int64_t& size);
// The same for the file `name` of an open folder (a directory descriptor), so that a scan of many snacks
// does not look the folder's path up again for each of them.
std::string ReadOyatuTitleAndSizeAt(int directoryFd, const std::string& name, std::int64_t& size);

// What a snack list reads of one snack, all taken from one short read of the file.
struct OyatuListFields {
    std::int64_t Size = -1;  // -1: not a readable regular file
    std::string Title;       // as ReadOyatuTitle
    OyatuHeader Header;      // as ReadOyatuHeader
};
// The fields of the file `name` of an open folder (a directory descriptor; AT_FDCWD for a path): one open and
// one read of the bytes 32 to 900, so that a scan of many snacks stays as cheap as reading their titles. A file
// of 4096 bytes or more gives only its size.
OyatuListFields ReadOyatuListFieldsAt(int directoryFd, const std::string& name);

// The icon pair's bytes of the snack at `path` (from offset 904 to the end of the file: the picture, then its
// mask), for drawing; empty when the file is not a readable regular file shorter than 4096 bytes.
std::vector<std::uint8_t> ReadOyatuIconPair(const std::string& path);

// Puts `title` into the title block of the existing file at `path`: its CP932 bytes, at most 255
// (a longer title is cut at byte 255, even inside a double-byte character), and their count as the
// length byte; the rest of the block stays as the file held it. Returns "" or what failed.
std::string WriteOyatuTitle(const std::string& path, const std::string& title);

// A maker value 1..65535 (65535 = unlimited / no period) as the signed 16-bit field holding its pattern.
std::int16_t EncodeMakerValue(int value);

// The size of the file at `path`, or -1 when it is not a readable regular file.
std::int64_t OyatuFileSize(const std::string& path);
