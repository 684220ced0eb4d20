// Image-set files (.opf): reading the 516-byte header and the set's data name.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr std::size_t kOpfDataNameSize = 256;
inline constexpr std::size_t kOpfHeaderSize = 516;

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
