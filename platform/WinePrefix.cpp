// Wine prefixes: the environment's, the front ends' folders of prefixes, and the prefix above a file.
#include "WinePrefix.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>

namespace platform {

namespace fs = std::filesystem;

namespace {

std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string WithoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

bool IsDirectory(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

bool HoldsDriveC(const fs::path& folder) { return IsDirectory(folder / "drive_c"); }

// A folder where a Wine front end keeps its prefixes, one per entry.
struct FrontEndFolder {
    const char* keeper;
    enum class Base { Home, DataHome } base;
    const char* relative;
};

constexpr FrontEndFolder kFrontEndFolders[] = {
    {"Bottles", FrontEndFolder::Base::DataHome, "bottles/bottles"},
    {"Bottles", FrontEndFolder::Base::Home, ".var/app/com.usebottles.bottles/data/bottles/bottles"},
    {"Lutris", FrontEndFolder::Base::Home, "Games"},
    {"PlayOnLinux", FrontEndFolder::Base::Home, ".PlayOnLinux/wineprefix"},
    {"CrossOver", FrontEndFolder::Base::Home, ".cxoffice"},
    {"winetricks", FrontEndFolder::Base::DataHome, "wineprefixes"},
};

// The entries of `folder` that hold drive_c, in name order, at most kMaxPrefixesPerPlace of them.
std::vector<fs::path> PrefixesIn(const fs::path& folder) {
    std::vector<fs::path> entries;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(it->path());
    std::sort(entries.begin(), entries.end());
    std::vector<fs::path> prefixes;
    for (const fs::path& entry : entries) {
        if (prefixes.size() == kMaxPrefixesPerPlace) break;
        if (HoldsDriveC(entry)) prefixes.push_back(entry);
    }
    return prefixes;
}

}  // namespace

WineEnvironment WineEnvironment::FromProcess() {
    return {Variable("HOME"), Variable("WINEPREFIX"), Variable("XDG_DATA_HOME")};
}

std::string DefaultWinePrefix(const WineEnvironment& environment) {
    if (!environment.winePrefix.empty()) return WithoutTrailingSlash(environment.winePrefix);
    return environment.home.empty() ? "" : WithoutTrailingSlash(environment.home) + "/.wine";
}

std::string DefaultWinePrefix() { return DefaultWinePrefix(WineEnvironment::FromProcess()); }

std::vector<WinePrefixPlace> ListWinePrefixes(const WineEnvironment& environment) {
    std::vector<WinePrefixPlace> places;
    std::set<fs::path> seen;  // by canonical path: $WINEPREFIX may name ~/.wine, a link may name another
    auto add = [&](const fs::path& path, const char* keeper) {
        if (path.empty() || !path.is_absolute() || !HoldsDriveC(path)) return;
        std::error_code ec;
        fs::path key = fs::weakly_canonical(path, ec);
        if (!seen.insert(ec ? path : key).second) return;
        places.push_back({WithoutTrailingSlash(path.string()), keeper});
    };

    add(DefaultWinePrefix(environment), "Wine");
    const std::string home = WithoutTrailingSlash(environment.home);
    if (!home.empty()) add(home + "/.wine", "Wine");
    const std::string dataHome = !environment.dataHome.empty() ? WithoutTrailingSlash(environment.dataHome)
                                 : home.empty()                ? ""
                                                               : home + "/.local/share";
    for (const FrontEndFolder& folder : kFrontEndFolders) {
        const std::string& base = folder.base == FrontEndFolder::Base::Home ? home : dataHome;
        if (base.empty()) continue;
        for (const fs::path& prefix : PrefixesIn(fs::path(base) / folder.relative)) add(prefix, folder.keeper);
    }
    return places;
}

std::string WinePrefixOf(const std::string& path) {
    if (path.empty()) return "";
    std::error_code ec;
    fs::path folder = fs::absolute(path, ec).lexically_normal().parent_path();
    if (ec) return "";
    for (; !folder.empty(); folder = folder.parent_path()) {
        if (HoldsDriveC(folder) && fs::is_regular_file(folder / "system.reg", ec)) return folder.string();
        if (folder == folder.root_path()) break;
    }
    return "";
}

std::vector<std::string> ProgramFilesFolders(const std::string& prefix) {
    std::vector<std::string> folders;
    for (const char* name : {"drive_c/Program Files", "drive_c/Program Files (x86)"})
        if (const fs::path folder = fs::path(prefix) / name; IsDirectory(folder)) folders.push_back(folder.string());
    return folders;
}

}  // namespace platform
