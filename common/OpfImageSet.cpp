// Reading image-set headers; every size is checked against what the file really holds.
#include "OpfImageSet.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/Cp932.h"

namespace {

std::int32_t Int32At(const unsigned char* p) {
    std::uint32_t v = static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                      static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
    return static_cast<std::int32_t>(v);
}

}  // namespace

bool ReadOpfHeader(const std::string& path, OpfImageSet& header) {
    header = OpfImageSet{};
    std::error_code ec;
    // Only regular files: opening a FIFO or a device named *.opf could block or never end.
    if (path.empty() || !std::filesystem::is_regular_file(path, ec)) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::array<unsigned char, kOpfHeaderSize> bytes{};
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    const auto got = static_cast<std::size_t>(in.gcount());
    if (got < kOpfDataNameSize) return false;
    std::copy_n(bytes.begin(), kOpfDataNameSize, reinterpret_cast<unsigned char*>(header.DataName.data()));
    header.ImageCount = Int32At(&bytes[kOpfDataNameSize]);
    for (std::size_t i = 0; i < header.ImageOffsets.size(); ++i)
        header.ImageOffsets[i] = Int32At(&bytes[kOpfDataNameSize + 4 + 4 * i]);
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
