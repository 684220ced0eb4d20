// The snack lists: a directory scanned into entries, their display lines, and the selection rule.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hiyabo/snacks/OyatuFile.h"

struct OyatuEntry {
    std::string FileName;  // the file's name without directory
    std::string Title;     // ReadOyatuTitle of the file; may hold CR LF
    OyatuHeader Header{};            // the snack's record, for its days left
    int StoredDay = 0;               // the day in its stored-date file; 0 without one
    bool StoredDayPending = false;   // the folder holds its stored-date file, not read yet (ReadPendingStoredDay)
    std::int32_t FolderOrder = 0;    // its place in the order the folder yielded it (ScanOyatuDir)
};

struct OyatuList {
    std::int32_t Count = 0;
    std::vector<OyatuEntry> Entries;  // entries 0 .. Count - 1
    std::string Directory{};          // the folder scanned, where the icons are read when shown
};

// Display modes of ShowOyatuList.
inline constexpr int kOyatuListNameAndTitle = 0;
inline constexpr int kOyatuListTitle = 1;
inline constexpr int kOyatuListFileName = 2;

// The file-name column width in CP932 bytes (mode 0), followed by two blanks and the title.
inline constexpr std::size_t kOyatuNameColumnBytes = 17;

// True for a snack's file name: it ends in ".pac", in any letter case.
bool HasPacExtension(const std::string& name);

// Rebuilds `list` from the files of `directory` whose names end in ".pac" (any letter case) and that
// are shorter than 4096 bytes, in the order the directory yields them. A missing directory gives an
// empty list. Each snack is read once (title and record); its icon and its stored day are read when they are
// first needed (ReadPendingStoredDay), so that the scan stays one short read per snack.
void ScanOyatuDir(OyatuList& list, const std::string& directory);

// Reads the stored day of `entry` of the list scanned from `directory` if it is still pending.
void ReadPendingStoredDay(OyatuEntry& entry, const std::string& directory);

// How a list is sorted: by nothing (the folder's order), file name, title or days left; Descending reverses.
enum class OyatuSortKey { None, FileName, Title, DaysLeft };
struct OyatuSortOrder {
    OyatuSortKey Key = OyatuSortKey::None;
    bool Descending = false;
    bool operator==(const OyatuSortOrder&) const = default;
};

// Sorts the entries themselves, so that line i still shows entry i. Days left are reckoned as the lists show
// them (in the fridge frozen at the stored day, read now where pending) on `today`; ties keep the file names'
// order. By nothing, the entries go back to the folder's order (FolderOrder).
void SortOyatuList(OyatuList& list, OyatuSortOrder order, bool inFridge, int today);

// The lines (entry numbers) that show the snacks named `fileNames`, ascending; names no longer listed are left out.
std::vector<int> LinesOfFileNames(const OyatuList& list, const std::vector<std::string>& fileNames);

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
