// The URI list of a drop: every path taken is whole and absolute, free of control bytes, read from exactly one
// line of the list, and reads the same when escaped back.
#include <unistd.h>

#include <climits>
#include <string>
#include <string_view>
#include <vector>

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

std::string HostName() {
    char name[HOST_NAME_MAX + 1] = {};
    return ::gethostname(name, sizeof name - 1) == 0 ? std::string(name) : std::string();
}

void CheckPath(const std::string& path) {
    if (path.empty() || path[0] != '/') fuzz::Fail("a path that is not absolute");
    for (unsigned char c : path)
        if (c < 0x20 || c == 0x7F) fuzz::Fail("a path with a NUL or another control byte");
    if (platform::LocalPathOfFileUri("file://" + Escaped(path)) != path) fuzz::Fail("an escaped path reads otherwise");
    if (platform::LocalPathOfFileUri("file://localhost" + Escaped(path)) != path)
        fuzz::Fail("a localhost path reads otherwise");
    if (const std::string host = HostName(); !host.empty() && platform::LocalPathOfFileUri("file://" + host + Escaped(path)) != path)
        fuzz::Fail("a path of this machine's host name reads otherwise");
}

// What each line of the list reads as on its own, cut at every CR and LF: the paths of the whole list must
// be exactly these, in order, so that no path spans two lines.
std::vector<std::string> PathsLineByLine(std::string_view text) {
    std::vector<std::string> paths;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != '\r' && text[i] != '\n') continue;
        std::string_view line = text.substr(start, i - start);
        start = i + 1;
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        if (auto path = platform::LocalPathOfFileUri(line)) paths.push_back(*path);
    }
    return paths;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> paths = platform::LocalPathsOfUriList(text);
    for (const std::string& path : paths) CheckPath(path);
    if (paths != PathsLineByLine(text)) fuzz::Fail("a path that is not the reading of exactly one line");
    if (auto path = platform::LocalPathOfFileUri(text)) CheckPath(*path);
    return 0;
}
