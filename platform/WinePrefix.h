// Wine prefixes on this machine: the environment's own, those that Wine front ends keep, the one a file lies in.
#pragma once

#include <string>
#include <vector>

namespace platform {

// What the prefix search reads of the environment; tests point it at a home of their own.
struct WineEnvironment {
    std::string home;        // $HOME
    std::string winePrefix;  // $WINEPREFIX; "" when unset
    std::string dataHome;    // $XDG_DATA_HOME; "" when unset (home + "/.local/share" then)

    static WineEnvironment FromProcess();
};

// The prefix that wine uses in `environment`: $WINEPREFIX, or ~/.wine; "" when neither can be told.
std::string DefaultWinePrefix(const WineEnvironment& environment);
std::string DefaultWinePrefix();

// A prefix and who keeps it: "Wine" for the environment's and ~/.wine, else the front end ("Bottles", ...).
struct WinePrefixPlace {
    std::string path;
    std::string keeper;
    bool operator==(const WinePrefixPlace&) const = default;
};

// The most prefixes taken from one front end's folder: the search stays shallow on any home.
inline constexpr std::size_t kMaxPrefixesPerPlace = 64;

// The prefixes (folders holding drive_c) of the environment, of ~/.wine and of the folders where Wine front
// ends keep theirs (Bottles, also as a Flatpak, Lutris's ~/Games, PlayOnLinux, CrossOver, winetricks), in
// this order and each once. A front end's folder is looked into one level deep, its entries in name order.
std::vector<WinePrefixPlace> ListWinePrefixes(const WineEnvironment& environment);

// The prefix a file lies in: the nearest folder above `path` that holds drive_c and the registry file
// system.reg; "" when there is none.
std::string WinePrefixOf(const std::string& path);

// The program-files folders of a prefix that exist: "drive_c/Program Files" and, in a 64-bit prefix,
// "drive_c/Program Files (x86)", where 32-bit installers put their programs.
std::vector<std::string> ProgramFilesFolders(const std::string& prefix);

}  // namespace platform
