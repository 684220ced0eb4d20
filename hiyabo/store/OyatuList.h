// The snack lists: a directory scanned into entries, their display lines, and the selection rule.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct OyatuEntry {
    std::string FileName;  // the file's name without directory
    std::string Title;     // ReadOyatuTitle of the file; may hold CR LF
};

struct OyatuList {
    std::int32_t Count = 0;
    std::vector<OyatuEntry> Entries;  // entries 0 .. Count - 1
};

// Display modes of ShowOyatuList.
inline constexpr int kOyatuListNameAndTitle = 0;
inline constexpr int kOyatuListTitle = 1;
inline constexpr int kOyatuListFileName = 2;

// The file-name column width in CP932 bytes (mode 0), followed by two blanks and the title.
inline constexpr std::size_t kOyatuNameColumnBytes = 17;

// Rebuilds `list` from the files of `directory` whose names end in ".pac" (any letter case) and that
// are shorter than 4096 bytes, in the order the directory yields them. A missing directory gives an
// empty list.
void ScanOyatuDir(OyatuList& list, const std::string& directory);

// The line that shows `entry` in `mode` (0 name column and title, 1 title, 2 file name).
std::string OyatuListLine(const OyatuEntry& entry, int mode);
// One line per entry, line i for entry i (the list boxes are never sorted).
std::vector<std::string> OyatuListLines(const OyatuList& list, int mode);

// The selected line numbers in ascending order, each once, keeping only lines below `lineCount`.
std::vector<int> GetSelectedItems(std::vector<int> selectedLines, int lineCount);

// The message shown when a command finds no snack selected.
inline constexpr const char* kNoSelectionMessage = "おやつを選んでください";

// The paths (directory + "/" + file name) of the entries on the selected lines, in ascending order.
// With nothing selected, shows kNoSelectionMessage (OK, no icon, caption `caption`) and returns nothing.
std::vector<std::string> SelectedOyatuPaths(const OyatuList& list, const std::string& directory,
                                            const std::vector<int>& selectedLines, const std::string& caption);

// directory + "/" + name, without doubling a separator the directory already ends with.
std::string JoinOyatuPath(const std::string& directory, const std::string& name);
