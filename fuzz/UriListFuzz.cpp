// The URI list of a drop: every path taken is whole and absolute, and a path escaped back reads the same.
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "platform/UriList.h"

namespace {

// Percent-encodes every byte except slashes, ASCII letters, digits and dots, so a space becomes
// %20. The bytes are read as unsigned because 0x82 must index the digits 8 and 2; a negative char
// would index outside the table.
std::string Escaped(const std::string& path) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        if (c == '/' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

void CheckPath(const std::string& path) {
    if (path.empty() || path[0] != '/') fuzz::Fail("a path that is not absolute");
    if (path.find('\0') != std::string::npos) fuzz::Fail("a path with a NUL");
    if (platform::LocalPathOfFileUri("file://" + Escaped(path)) != path) fuzz::Fail("an escaped path reads otherwise");
    if (platform::LocalPathOfFileUri("file://localhost" + Escaped(path)) != path)
        fuzz::Fail("a localhost path reads otherwise");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const std::string& path : platform::LocalPathsOfUriList(text)) CheckPath(path);
    // The whole input is also tried as a single URI, line ends included; getting no path is an
    // accepted answer.
    if (auto path = platform::LocalPathOfFileUri(text)) CheckPath(*path);
    return 0;
}
