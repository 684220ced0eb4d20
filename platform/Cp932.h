// Conversion between UTF-8 text and the Shift-JIS (code page 932) bytes of shared file formats.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// UTF-8 -> CP932. Characters without a CP932 form become "?"; *lossy (if given) tells whether that happened.
std::string ToCp932(std::string_view utf8, bool* lossy = nullptr);

// CP932 -> UTF-8. Bytes that do not form a CP932 character become U+FFFD.
std::string FromCp932(std::string_view cp932);

// True when the bytes are well-formed UTF-8.
bool IsValidUtf8(std::string_view bytes);

// UTF-8 when the bytes are valid UTF-8, otherwise read as CP932 (files carried over from Windows).
std::string DecodeUtf8OrCp932(std::string_view bytes);

// Length in bytes of the CP932 character starting with lead byte b (1 or 2).
inline std::size_t Cp932CharLength(unsigned char b) {
    return ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) ? 2 : 1;
}

struct Cp932Cut {
    std::string bytes;       // the kept bytes, never ending in half a double-byte character
    std::size_t cut = 0;     // number of bytes kept
    bool splitChar = false;  // true when a double-byte character stood across the limit and was left out
};

// Keeps at most `limit` bytes of CP932 text without splitting a double-byte character.
Cp932Cut CutCp932(std::string_view cp932, std::size_t limit);

}  // namespace platform
