// The search for PostPet in the program-files folders of the Wine prefixes, shallow and bounded.
#include "PostPetSearch.h"

#include <algorithm>
#include <filesystem>

#include "Options.h"

namespace fs = std::filesystem;

namespace {

// The folders directly in `folder`, links followed, in name order.
std::vector<fs::path> Subfolders(const fs::path& folder) {
    std::vector<fs::path> folders;
    std::error_code ec;
    // A folder that is missing or cannot be read sets ec and gives an empty list; an error midway
    // ends the walk and keeps the folders found so far.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        // A separate code, so that one entry whose type cannot be read is skipped instead of
        // ending the loop through ec.
        std::error_code typeError;
        if (it->is_directory(typeError)) folders.push_back(it->path());
    }
    // Directory iteration has no set order; sorting also fixes which folders the budget reaches.
    std::sort(folders.begin(), folders.end());
    return folders;
}

// PostPet in the folders one and two levels below `programFiles`, looking at no more than the budget allows.
void SearchProgramFiles(const platform::WinePrefixPlace& prefix, const fs::path& programFiles,
                        std::vector<PostPetInstall>& found) {
    std::size_t budget = kMaxFoldersPerProgramFiles;
    auto look = [&](const fs::path& folder) {
        // False means only that the budget is used up, not that the folder held nothing.
        if (budget == 0) return false;
        --budget;
        if (std::string program = FindPostPetProgram(folder.string()); !program.empty())
            found.push_back({prefix.path, prefix.keeper, folder.string(), program});
        return true;
    };
    // Both levels draw on one budget: a first vendor with 600 products uses 1 + 511 looks, and
    // later vendors are not reached.
    for (const fs::path& vendor : Subfolders(programFiles)) {
        if (!look(vendor)) return;
        for (const fs::path& product : Subfolders(vendor))
            if (!look(product)) return;
    }
}

std::string WithHomeAsTilde(const std::string& path, const std::string& home) {
    // For "/" the base below would be empty, and every absolute path would gain a "~".
    if (home.empty() || home == "/") return path;
    std::string base = home.back() == '/' ? home.substr(0, home.size() - 1) : home;
    if (path == base) return "~";
    // The added slash keeps neighbours apart: with home "/home/a", "/home/a/.wine" becomes
    // "~/.wine" but "/home/ab" stays.
    if (path.starts_with(base + "/")) return "~" + path.substr(base.size());
    return path;
}

}  // namespace

std::vector<PostPetInstall> FindPostPetInstalls(const platform::WineEnvironment& environment) {
    std::vector<PostPetInstall> found;
    for (const platform::WinePrefixPlace& prefix : platform::ListWinePrefixes(environment))
        for (const std::string& programFiles : platform::ProgramFilesFolders(prefix.path))
            SearchProgramFiles(prefix, programFiles, found);
    return found;
}

std::string PostPetInstallPlace(const PostPetInstall& install, const std::string& home) {
    std::string place = install.Keeper + ": " + WithHomeAsTilde(install.Prefix, home);
    // Purely textual, without touching the disk. A folder outside drive_c comes out empty or
    // starting with "..", and then only keeper and prefix are named.
    const fs::path inDriveC = fs::path(install.Dir).lexically_relative(fs::path(install.Prefix) / "drive_c");
    if (!inDriveC.empty() && *inDriveC.begin() != "..") {
        std::string windows = "C:\\" + inDriveC.string();
        std::replace(windows.begin(), windows.end(), '/', '\\');
        place += "  " + windows;
    }
    return place;
}
