// Path helpers over the native "/" separator.
#include "FileRelatedLibrary.h"

#include <filesystem>
#include <system_error>

#include "platform/Cp932.h"

namespace {
constexpr char kSeparator = '/';
}

std::string GetExtension(const std::string& path) {
    // Cutting the folders off first keeps their dots out of the search: "/a.b/c" gives "", not
    // "b/c".
    std::string name = GetFileName(path);
    std::size_t dot = name.rfind('.');
    if (dot == std::string::npos) return "";
    return name.substr(dot + 1);
}

std::string GetFileName(const std::string& path) {
    std::size_t sep = path.rfind(kSeparator);
    return sep == std::string::npos ? path : path.substr(sep + 1);
}

std::string GetDirectory(const std::string& path) {
    std::size_t sep = path.rfind(kSeparator);
    // The separator stays, so this result followed by GetFileName's is the path again.
    return sep == std::string::npos ? "" : path.substr(0, sep + 1);
}

std::string FileNameForDisplay(const std::string& path) {
    if (platform::IsValidUtf8(path)) return path;
    std::string shown;
    std::size_t start = 0;
    while (true) {
        const std::size_t sep = path.find(kSeparator, start);
        shown += platform::DecodeUtf8OrCp932(std::string_view(path).substr(start, sep - start));
        if (sep == std::string::npos) return shown;
        shown += kSeparator;
        start = sep + 1;
    }
}

std::string GetShortPath(const std::string& path) {
    namespace fs = std::filesystem;
    if (path.empty()) return "";
    std::error_code ec;
    // Resolves symbolic links, "." and "..", so different spellings of one path compare equal; a
    // missing path sets ec.
    fs::path canonical = fs::canonical(fs::path(path), ec);
    if (ec) return "";
    std::string result = canonical.string();
    // The root already ends with the separator and must not become "//".
    if (fs::is_directory(canonical, ec) && (result.empty() || result.back() != kSeparator)) result += kSeparator;
    return result;
}
