// The runtime table: the runtimes of the INI file, each with its library files and their presence.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace ranvet {

inline constexpr std::size_t kMaxRuntimes = 32;
inline constexpr std::size_t kMaxFilesPerRuntime = 32;

// One file of a runtime.
struct DllEntry {
    std::string FileName;     // as listed, blanks and tabs trimmed at both ends
    bool Present = false;     // result of the presence test
    std::string FullPath;     // what the file search found; "" when not present or not found
    std::string VersionText;  // the FileVersion text; "" when not present or when the file has none
};

struct RuntimeEntry {
    std::string DisplayName;
    std::vector<DllEntry> Files;  // at most kMaxFilesPerRuntime, in list order
    bool AllPresent = false;      // every entry of Files is present
};

struct RuntimeTable {
    std::vector<RuntimeEntry> Entries;  // at most kMaxRuntimes, in row order
    bool AllPresent = false;            // every runtime is all-present; false while the table is empty
};

// `s` without blanks and tabs at both ends, as names in the INI file are read.
std::string TrimBlanks(const std::string& s);

// Runs the presence test for one file name and, for a present file, finds its path and version text.
DllEntry TestDllFile(const std::string& fileName);

// Splits a comma-separated file list into names with blanks and tabs trimmed; every item counts, even
// an empty one (an empty list gives one empty name, a trailing comma one more), up to kMaxFilesPerRuntime.
std::vector<std::string> SplitDllList(const std::string& list);

// Builds a runtime from its display name and file list, testing every file.
RuntimeEntry MakeRuntimeEntry(const std::string& displayName, const std::string& fileList);

// Adds a runtime unless the table already holds kMaxRuntimes; recomputes the table's AllPresent flag.
// Returns false when the runtime was refused.
bool AddRuntime(RuntimeTable& table, RuntimeEntry runtime);

}  // namespace ranvet
