// Writing LHA archives: level-2 headers around -lh5- (or stored -lh0-) members.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace arc {

// CRC-16 (polynomial 0xA001, reflected) as used by LHA for member data and headers.
std::uint16_t Crc16(std::span<const std::uint8_t> data, std::uint16_t crc = 0);

struct LhaMember {
    std::string storedName;            // CP932 bytes; "\" or "/" separate stored directories
    std::vector<std::uint8_t> content;
    std::int64_t mtime = 0;            // seconds since 1970
};

// One member as it stands in the archive: level-2 header followed by the packed data.
// -lh5- unless that does not shrink the data, then -lh0-. Empty when the member cannot
// be written (too large or a name too long for the header).
std::vector<std::uint8_t> EncodeLhaMember(const LhaMember& member);

// The same with the packed bytes and method given; lets tests craft unusual archives.
std::vector<std::uint8_t> BuildLhaMember(const std::string& storedName, const char* method,
                                         std::span<const std::uint8_t> packed, std::uint32_t originalSize,
                                         std::uint16_t crc, std::int64_t mtime);

}  // namespace arc
