// The presence test of a library file as the checker runs it: loading it as a module, opening it as a
// data file, and a file search that ignores letter case as Windows does.
#pragma once

#include <string>
#include <vector>

namespace ranvet {

// Loads `name` with the dynamic linker's normal search order (running its initialisation, as loading a
// module does) and closes it again. An empty name never loads, and neither does a name that the linker
// could find as something other than a regular file (a pipe would stop the checker for good).
bool LoadsAsModule(const std::string& name);

// True when `name` has a folder part and names a regular file that can be opened for reading (opened
// without blocking).
bool OpensAsDataFile(const std::string& name);

// True for names of Windows files that live in Wine's system folders (".dll", ".ocx", ".bpl", ...).
bool IsWindowsName(const std::string& name);

// The Wine prefix: $WINEPREFIX, or ~/.wine; "" when neither can be told.
std::string WinePrefix();

// A place the search looks in: `relative` + "/" + the name is looked up below `base`, letter case ignored
// for every part after `base`. With `only32Bit`, 64-bit PE files found there do not count.
struct SearchPlace {
    std::string base;
    std::string relative;
    bool only32Bit = false;
};

// Where SearchFile looks for `name`, in order: the current directory, the program directory, for Windows
// names the Wine prefix's system folders as Windows searches them (windows/syswow64, windows/system32,
// windows), then the folders of PATH and the library folders (LD_LIBRARY_PATH, the linker's configured
// folders). Installers are 32-bit programs: in a prefix with a syswow64 folder (a 64-bit prefix) that is
// their system folder, and the 64-bit files of system32 do not count for them.
std::vector<SearchPlace> SearchPlaces(const std::string& name);

// The library folders named by a linker configuration file and the files it includes.
std::vector<std::string> LinkerConfigFolders(const std::string& configPath = "/etc/ld.so.conf");

// The full path of the first regular file found for `name` (which may hold a folder part; an absolute
// name is looked up from the root), "" when there is none.
std::string SearchFile(const std::string& name);

// Looks up `relative` below `base`, taking for each part the exact name or else one that differs only
// in letter case; "" unless a regular file (links followed; not a folder, pipe or device) is found.
std::string FindIgnoringCase(const std::string& base, const std::string& relative);

}  // namespace ranvet
