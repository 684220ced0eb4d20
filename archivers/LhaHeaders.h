// A light walk over LHA member headers for the listing's packed size, method and CRC.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace arc {

struct LhaHeaderInfo {
    std::string method;        // "-lh5-" and the like
    std::uint64_t packed = 0;  // packed data bytes
    std::uint16_t crc = 0;     // CRC-16 of the original data
};

// Headers of the archive in order, starting at the first plausible header (so a
// self-extractor's program part is stepped over). Stops quietly at anything malformed.
std::vector<LhaHeaderInfo> ScanLhaHeaders(const std::string& path);

}  // namespace arc
