// Level-2 LHA headers and member encoding.
#include "LhaWriter.h"

#include "Lh5Encoder.h"
#include "platform/Cp932.h"

#include <array>

namespace arc {
namespace {

constexpr std::uint8_t kOsId = 'M';  // names are in the code page of Windows systems

const std::array<std::uint16_t, 256>& CrcTable() {
    static const std::array<std::uint16_t, 256> table = [] {
        std::array<std::uint16_t, 256> t{};
        for (unsigned i = 0; i < 256; ++i) {
            unsigned c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xA001u : c >> 1;
            t[i] = static_cast<std::uint16_t>(c);
        }
        return t;
    }();
    return table;
}

void Put16(std::vector<std::uint8_t>& out, unsigned v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Extended header: type byte, data, then the size of the next one (patched later).
void PutExtended(std::vector<std::uint8_t>& out, std::uint8_t type, std::span<const std::uint8_t> data) {
    out.push_back(type);
    out.insert(out.end(), data.begin(), data.end());
    Put16(out, 0);
}

}  // namespace

std::uint16_t Crc16(std::span<const std::uint8_t> data, std::uint16_t crc) {
    const auto& table = CrcTable();
    for (std::uint8_t b : data) crc = static_cast<std::uint16_t>((crc >> 8) ^ table[(crc ^ b) & 0xFF]);
    return crc;
}

std::vector<std::uint8_t> BuildLhaMember(const std::string& storedName, const char* method,
                                         std::span<const std::uint8_t> packed, std::uint32_t originalSize,
                                         std::uint16_t crc, std::int64_t mtime) {
    // Split at the last separator, stepping over double-byte characters whose second byte is 0x5C.
    std::size_t nameStart = 0;
    std::string dir;
    for (std::size_t i = 0; i < storedName.size();) {
        auto b = static_cast<unsigned char>(storedName[i]);
        std::size_t w = platform::Cp932CharLength(b);
        if (w == 1 && (b == '\\' || b == '/')) {
            dir.append(storedName, nameStart, i - nameStart);
            dir.push_back('\xFF');
            nameStart = i + 1;
        }
        i += w;
    }
    std::string name = storedName.substr(nameStart);
    if (packed.size() > 0xFFFFFFFFu || name.size() > 1000 || dir.size() > 1000) return {};

    std::vector<std::uint8_t> h;
    Put16(h, 0);  // header size, patched below
    h.insert(h.end(), method, method + 5);
    Put32(h, static_cast<std::uint32_t>(packed.size()));
    Put32(h, originalSize);
    Put32(h, static_cast<std::uint32_t>(mtime < 0 ? 0 : mtime));
    h.push_back(0x20);  // attribute byte; readers identify level 1-3 headers by it
    h.push_back(2);     // header level
    Put16(h, crc);
    h.push_back(kOsId);
    Put16(h, 0);  // size of the first extended header, patched below
    std::vector<std::size_t> sizeFields{h.size() - 2};
    std::size_t crcField = h.size() + 1;
    std::array<std::uint8_t, 2> zero{};
    PutExtended(h, 0x00, zero);
    sizeFields.push_back(h.size() - 2);
    PutExtended(h, 0x01, std::span(reinterpret_cast<const std::uint8_t*>(name.data()), name.size()));
    sizeFields.push_back(h.size() - 2);
    if (!dir.empty()) {
        PutExtended(h, 0x02, std::span(reinterpret_cast<const std::uint8_t*>(dir.data()), dir.size()));
        sizeFields.push_back(h.size() - 2);
    }
    // Each size field holds the length of the extended header that follows it.
    for (std::size_t k = 0; k + 1 < sizeFields.size(); ++k) {
        std::size_t len = sizeFields[k + 1] + 2 - (sizeFields[k] + 2);
        h[sizeFields[k]] = static_cast<std::uint8_t>(len);
        h[sizeFields[k] + 1] = static_cast<std::uint8_t>(len >> 8);
    }
    // A header size with a zero low byte would read as the end-of-archive mark: pad one byte.
    if ((h.size() & 0xFF) == 0) h.push_back(0);
    if (h.size() > 0xFFFF) return {};
    h[0] = static_cast<std::uint8_t>(h.size());
    h[1] = static_cast<std::uint8_t>(h.size() >> 8);
    std::uint16_t headerCrc = Crc16(h);
    h[crcField] = static_cast<std::uint8_t>(headerCrc);
    h[crcField + 1] = static_cast<std::uint8_t>(headerCrc >> 8);
    h.insert(h.end(), packed.begin(), packed.end());
    return h;
}

std::vector<std::uint8_t> EncodeLhaMember(const LhaMember& member) {
    if (member.content.size() > 0xFFFFFFFFu) return {};
    std::uint16_t crc = Crc16(member.content);
    auto size = static_cast<std::uint32_t>(member.content.size());
    std::vector<std::uint8_t> packed = Lh5Encode(member.content);
    if (!member.content.empty() && packed.size() < member.content.size())
        return BuildLhaMember(member.storedName, "-lh5-", packed, size, crc, member.mtime);
    return BuildLhaMember(member.storedName, "-lh0-", member.content, size, crc, member.mtime);
}

}  // namespace arc
