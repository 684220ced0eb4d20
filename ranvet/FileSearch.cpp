// File search over the folders a Linux system loads libraries from, plus Wine's system folders.
#include "FileSearch.h"

#include <QString>

#include <dlfcn.h>
#include <glob.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>

#include "PeVersion.h"
#include "platform/ProgramInfo.h"
#include "platform/SafeFile.h"

namespace fs = std::filesystem;

namespace ranvet {
namespace {

constexpr int kMaxIncludeDepth = 8;

bool EqualNoCase(const std::string& a, const std::string& b) {
    return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}

std::vector<std::string> SplitList(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(separator, start);
        if (end == std::string::npos) end = text.size();
        if (end > start) parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

void ReadLinkerConfig(const std::string& path, int depth, std::vector<std::string>& folders) {
    if (depth > kMaxIncludeDepth) return;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        const auto first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos) continue;
        line = line.substr(first, line.find_last_not_of(" \t\r") + 1 - first);
        if (line.starts_with("include") && line.size() > 7 && (line[7] == ' ' || line[7] == '\t')) {
            std::string pattern = line.substr(line.find_first_not_of(" \t", 7));
            if (!pattern.starts_with('/')) pattern = (fs::path(path).parent_path() / pattern).string();
            glob_t found{};
            if (glob(pattern.c_str(), 0, nullptr, &found) == 0) {
                for (std::size_t i = 0; i < found.gl_pathc; ++i) ReadLinkerConfig(found.gl_pathv[i], depth + 1, folders);
            }
            globfree(&found);
        } else if (line.starts_with('/')) {
            folders.push_back(line);
        }
    }
}

// The folders the dynamic linker looks in for a name without a folder part (besides its cache, which
// names regular files only).
std::vector<std::string> LinkerFolders() {
    std::vector<std::string> folders = SplitList(Environment("LD_LIBRARY_PATH"), ':');
    for (const auto& folder : LinkerConfigFolders()) folders.push_back(folder);
    for (const char* folder : {"/lib", "/usr/lib", "/lib64", "/usr/lib64"}) folders.push_back(folder);
    return folders;
}

bool IsRegularFile(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

// True when the dynamic linker, looking for `name`, could open something that is there but is no
// regular file: opening a pipe waits for a writer forever.
bool LinkerMeetsNonRegularFile(const std::string& name) {
    std::error_code ec;
    if (name.find('/') != std::string::npos) return fs::exists(name, ec) && !IsRegularFile(name);
    for (const auto& folder : LinkerFolders()) {
        const fs::path candidate = fs::path(folder) / name;
        if (fs::exists(candidate, ec) && !IsRegularFile(candidate)) return true;
    }
    return false;
}

// `relative` below `base`, each part in its exact spelling or else the smallest one that differs only in
// letter case; empty when a part is missing.
fs::path ResolveIgnoringCase(const std::string& base, const std::string& relative) {
    std::error_code ec;
    fs::path here(base);
    if (base.empty() || !fs::is_directory(here, ec)) return {};
    for (const auto& part : SplitList(relative, '/')) {
        fs::path exact = here / part;
        if (part == "." || part == ".." || fs::exists(exact, ec)) {
            here = exact;
            continue;
        }
        // The smallest matching name, so that a folder holding two spellings gives the same answer each run.
        std::string match;
        for (fs::directory_iterator it(here, ec), end; !ec && it != end; it.increment(ec)) {
            std::string candidate = it->path().filename().string();
            if (EqualNoCase(candidate, part) && (match.empty() || candidate < match)) match = candidate;
        }
        if (match.empty()) return {};
        here /= match;
    }
    return here;
}

}  // namespace

bool LoadsAsModule(const std::string& name) {
    if (name.empty()) return false;  // an empty name would give the running program itself
    if (LinkerMeetsNonRegularFile(name)) return false;
    void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return false;
    dlclose(handle);
    return true;
}

bool OpensAsDataFile(const std::string& name) {
    // Looked at before it is opened: even a non-blocking open of a pipe counts as a reader.
    return name.find('/') != std::string::npos && IsRegularFile(name) &&
           platform::ReadRegularFileStart(name, 0).has_value();
}

bool IsWindowsName(const std::string& name) {
    static constexpr std::array<std::string_view, 12> kExtensions = {
        ".dll", ".ocx", ".bpl", ".dpl", ".jpn", ".drv", ".cpl", ".exe", ".tlb", ".olb", ".sys", ".acm"};
    for (std::string_view extension : kExtensions) {
        if (name.size() > extension.size() &&
            EqualNoCase(name.substr(name.size() - extension.size()), std::string(extension)))
            return true;
    }
    return false;
}

std::vector<std::string> LinkerConfigFolders(const std::string& configPath) {
    std::vector<std::string> folders;
    ReadLinkerConfig(configPath, 0, folders);
    return folders;
}

std::string WinePrefix() {
    const std::string prefix = Environment("WINEPREFIX");
    if (!prefix.empty()) return prefix;
    const std::string home = Environment("HOME");
    return home.empty() ? "" : home + "/.wine";
}

std::vector<SearchPlace> SearchPlaces(const std::string& name) {
    std::vector<SearchPlace> places;
    std::error_code ec;
    places.push_back({fs::current_path(ec).string(), ""});
    places.push_back({platform::ProgramDirectory(), ""});
    if (const std::string prefix = WinePrefix(); IsWindowsName(name) && !prefix.empty()) {
        // Before PATH, as Windows searches its system folders: a stray copy elsewhere never hides them.
        const bool wow64 = fs::is_directory(ResolveIgnoringCase(prefix, "drive_c/windows/syswow64"), ec);
        places.push_back({prefix, "drive_c/windows/syswow64"});
        places.push_back({prefix, "drive_c/windows/system32", wow64});
        places.push_back({prefix, "drive_c/windows"});
    }
    for (const auto& folder : SplitList(Environment("PATH"), ':')) places.push_back({folder, ""});
    for (const auto& folder : LinkerFolders()) places.push_back({folder, ""});
    return places;
}

std::string FindIgnoringCase(const std::string& base, const std::string& relative) {
    const fs::path found = ResolveIgnoringCase(base, relative);
    if (found.empty() || !IsRegularFile(found)) return "";
    std::error_code ec;
    return fs::absolute(found, ec).lexically_normal().string();
}

std::string SearchFile(const std::string& name) {
    if (name.empty()) return "";
    if (name.starts_with('/')) return FindIgnoringCase("/", name);
    for (const SearchPlace& place : SearchPlaces(name)) {
        std::string found =
            FindIgnoringCase(place.base, place.relative.empty() ? name : place.relative + "/" + name);
        if (!found.empty() && !(place.only32Bit && PeImageBits(found) == 64)) return found;
    }
    return "";
}

}  // namespace ranvet
