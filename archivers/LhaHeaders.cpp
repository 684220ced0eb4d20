// Reads just enough of each LHA header to list method, packed size and CRC; every offset is checked.
#include "LhaHeaders.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace arc {
namespace {

// Loads the file whole, finds the first plausible header, then hops from member to member by
// adding header size and packed size. The level byte at offset 20 picks the layout, and each
// branch must set the CRC and the next offset before the shared bounds check at the bottom.
// Leaving early keeps the entries gathered so far.
constexpr std::size_t kMaxArchive = std::size_t{1} << 28;  // larger archives list without these columns
constexpr std::size_t kSearchLimit = 1 << 20;  // how far into a self-extractor we look for the first header

std::uint32_t Get16(const std::vector<std::uint8_t>& b, std::size_t at) { return b[at] | (b[at + 1] << 8); }
std::uint32_t Get32(const std::vector<std::uint8_t>& b, std::size_t at) {
    // The top byte is widened to unsigned first, since 0x80 or more shifted by 24 would not fit a
    // signed int.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

bool LooksLikeHeader(const std::vector<std::uint8_t>& b, std::size_t at) {
    if (at + 22 > b.size()) return false;
    const std::uint8_t* m = b.data() + at + 2;
    return m[0] == '-' && m[1] == 'l' && (m[2] == 'h' || m[2] == 'z') && m[4] == '-' && b[at + 20] <= 3;
}

}  // namespace

std::vector<LhaHeaderInfo> ScanLhaHeaders(const std::string& path) {
    std::vector<LhaHeaderInfo> list;
    std::ifstream in(path, std::ios::binary);
    if (!in) return list;
    in.seekg(0, std::ios::end);
    // A failed tellg gives -1, which becomes a huge size and is turned away by the limit below.
    auto size = static_cast<std::size_t>(in.tellg());
    if (size > kMaxArchive) return list;
    in.seekg(0);
    std::vector<std::uint8_t> b(size);
    if (!in.read(reinterpret_cast<char*>(b.data()), static_cast<std::streamsize>(size))) return list;

    std::size_t at = 0;
    while (at < std::min(b.size(), kSearchLimit) && !LooksLikeHeader(b, at)) ++at;
    while (LooksLikeHeader(b, at)) {
        LhaHeaderInfo info;
        info.method.assign(reinterpret_cast<const char*>(b.data() + at + 2), 5);
        std::uint64_t packed = Get32(b, at + 7);
        int level = b[at + 20];
        std::uint64_t next = 0;
        if (level == 0 || level == 1) {
            std::size_t base = b[at] + 2u;
            std::size_t nameLen = b[at + 21];
            // The name starts at offset 22 and two CRC bytes follow it, so a 5-byte name needs a
            // base of at least 29.
            if (22 + nameLen + 2 > base || at + base > b.size()) break;
            info.crc = static_cast<std::uint16_t>(Get16(b, at + 22 + nameLen));
            if (level == 0) {
                next = at + base + packed;
            } else {
                // Extended headers follow the base header and count towards the packed size.
                std::uint64_t ext = 0;
                std::size_t pos = at + base;
                std::uint32_t extSize = Get16(b, at + base - 2);
                while (extSize != 0) {
                    // At least 3 bytes keeps pos moving and the next size field, its last two
                    // bytes, inside this header.
                    if (extSize < 3 || pos + extSize > b.size()) return list;
                    ext += extSize;
                    pos += extSize;
                    extSize = Get16(b, pos - 2);
                }
                if (ext > packed) break;
                // Taken before the subtraction: with packed 100 and ext 30, the walk skips 100
                // bytes past the base but reports 70.
                next = at + base + packed;
                packed -= ext;
            }
        } else if (level == 2) {
            std::size_t headerSize = Get16(b, at);
            if (headerSize < 26 || at + headerSize > b.size()) break;
            info.crc = static_cast<std::uint16_t>(Get16(b, at + 21));
            next = at + headerSize + packed;
        } else {
            // LooksLikeHeader vouches for only 22 bytes, and the size field ends at 28.
            if (at + 28 > b.size()) break;
            std::uint64_t headerSize = Get32(b, at + 24);
            if (headerSize < 28) break;
            info.crc = static_cast<std::uint16_t>(Get16(b, at + 21));
            next = at + headerSize + packed;
        }
        if (next > b.size()) break;
        info.packed = packed;
        list.push_back(info);
        at = static_cast<std::size_t>(next);
    }
    return list;
}

}  // namespace arc
