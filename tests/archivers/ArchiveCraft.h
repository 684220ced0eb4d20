// Hand-made archives for tests: LHA level-0 members with raw names, small stored ZIP files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace arctest {

// One stored (-lh0-) member with a level-0 header whose name bytes are taken as given
// (so "..\x.pac" or "C:\x.pac" reach the reader untouched). `claimedSize` overrides the
// original-size field when not negative.
std::vector<std::uint8_t> Level0Member(const std::string& rawName, const std::vector<std::uint8_t>& data,
                                       long long claimedSize = -1);

struct ZipItem {
    std::string rawName;   // bytes as stored
    std::vector<std::uint8_t> data;
    bool utf8Flag = false; // general-purpose bit 11
};

// A ZIP archive of stored members with local headers, central directory and end record.
std::vector<std::uint8_t> MakeZip(const std::vector<ZipItem>& items);

// Lines of a library's output text, line ends (CR LF or LF) removed.
std::vector<std::string> Lines(const std::string& text);

// Blank-separated word n (1-based) of a line, "" when there are fewer words.
std::string Word(const std::string& line, int n);

}  // namespace arctest
