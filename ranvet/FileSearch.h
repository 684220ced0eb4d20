// The presence test of a library file as the checker runs it: loading it as a module, opening it as a
// data file, and a file search that ignores letter case as Windows does.
#pragma once

#include <string>
#include <vector>

namespace ranvet {

// Loads `name` with the dynamic linker's normal search order (running its initialisation, as loading a
// module does) and closes it again. An empty name never loads.
bool LoadsAsModule(const std::string& name);

// True when `name` has a folder part and names a regular file that can be opened for reading.
bool OpensAsDataFile(const std::string& name);

// True for names of Windows files that live in Wine's system folders (".dll", ".ocx", ".bpl", ...).
bool IsWindowsName(const std::string& name);

// A place the search looks in: `relative` + "/" + the name is looked up below `base`, letter case ignored
// for every part after `base`.
struct SearchPlace {
    std::string base;
    std::string relative;
};

// Where SearchFile looks for `name`, in order: the current directory, the program directory, the folders
// of PATH, the library folders (LD_LIBRARY_PATH, the linker's configured folders) and, for Windows names,
// the Wine prefix's windows/system32, windows/syswow64 and windows ($WINEPREFIX, or ~/.wine).
std::vector<SearchPlace> SearchPlaces(const std::string& name);

// The library folders named by a linker configuration file and the files it includes.
std::vector<std::string> LinkerConfigFolders(const std::string& configPath = "/etc/ld.so.conf");

// The full path of the first file found for `name` (which may hold a folder part; an absolute name is
// looked up from the root), "" when there is none.
std::string SearchFile(const std::string& name);

// Looks up `relative` below `base`, taking for each part the exact name or else one that differs only
// in letter case; "" unless a file (not a folder) is found.
std::string FindIgnoringCase(const std::string& base, const std::string& relative);

}  // namespace ranvet
