// Reading the URI list of a drop: each line a URI, and only whole local file paths taken from them.
#include "UriList.h"

#include <unistd.h>

#include <climits>

namespace platform {
namespace {

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A control byte (or DEL) has no place in a URI, and no snack's name holds one.
bool IsControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

// The host part of a file URI names this machine: empty, "localhost" or this machine's own name, which the
// drag convention of X11 desktops sends.
bool IsLocalHost(std::string_view host) {
    if (host.empty() || EqualsNoCase(host, "localhost")) return true;
    char name[HOST_NAME_MAX + 1] = {};
    return ::gethostname(name, sizeof name - 1) == 0 && name[0] != '\0' && EqualsNoCase(host, name);
}

std::string_view Trimmed(std::string_view s) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

}  // namespace

std::optional<std::string> LocalPathOfFileUri(std::string_view uri) {
    constexpr std::string_view kScheme = "file:";
    if (uri.size() < kScheme.size() || !EqualsNoCase(uri.substr(0, kScheme.size()), kScheme)) return std::nullopt;
    std::string_view rest = uri.substr(kScheme.size());
    if (rest.starts_with("//")) {
        const std::size_t slash = rest.find('/', 2);
        if (slash == std::string_view::npos) return std::nullopt;  // a host and no path
        const std::string_view host = rest.substr(2, slash - 2);
        if (!IsLocalHost(host)) return std::nullopt;
        rest = rest.substr(slash);
    }
    if (!rest.starts_with("/")) return std::nullopt;  // "file:name", "file:": no absolute path
    std::string path;
    path.reserve(rest.size());
    for (std::size_t i = 0; i < rest.size(); ++i) {
        const char c = rest[i];
        // A query or fragment is no part of a file's name (a "?" or "#" of a name arrives escaped).
        if (IsControl(c) || c == '?' || c == '#') return std::nullopt;
        if (c != '%') {
            path += c;
            continue;
        }
        const int high = i + 2 < rest.size() ? HexDigit(rest[i + 1]) : -1;
        const int low = i + 2 < rest.size() ? HexDigit(rest[i + 2]) : -1;
        if (high < 0 || low < 0) return std::nullopt;
        const char byte = static_cast<char>(high * 16 + low);
        // A NUL would cut the path at every file call; an escaped "/" would split one name into folders.
        if (IsControl(byte) || byte == '/') return std::nullopt;
        path += byte;
        i += 2;
    }
    return path;
}

std::vector<std::string> LocalPathsOfUriList(std::string_view list) {
    std::vector<std::string> paths;
    while (!list.empty()) {
        // LF, CR LF and a lone CR each end a line (the empty line between CR and LF is skipped).
        const std::size_t nl = list.find_first_of("\r\n");
        const std::string_view line = Trimmed(list.substr(0, nl));
        list = nl == std::string_view::npos ? std::string_view() : list.substr(nl + 1);
        if (line.empty() || line.front() == '#') continue;
        if (std::optional<std::string> path = LocalPathOfFileUri(line)) paths.push_back(std::move(*path));
    }
    return paths;
}

}  // namespace platform
