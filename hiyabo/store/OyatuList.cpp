// Scanning snack directories and turning list lines back into snacks.
#include "OyatuList.h"

#include <dirent.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <system_error>
#include <thread>
#include <unordered_set>

#include "common/Dialogs.h"
#include "hiyabo/snacks/OyatuFile.h"
#include "hiyabo/store/OyatuInfo.h"
#include "hiyabo/store/StoredDate.h"
#include "platform/Cp932.h"

// Reads a snack folder into a list of entries, sorts and renders them, and turns selected line
// numbers back into file paths. ScanOyatuDir fills the list in the folder's order and only marks
// the entries that have a stored-date file; the day itself is read later through
// ReadPendingStoredDay, which a days-left sort in the fridge calls on its own. Line i stands for
// entry i, so line numbers taken before a sort or a new scan no longer fit afterwards;
// LinesOfFileNames finds the same snacks again by name.
bool HasPacExtension(const std::string& name) {
    if (name.size() < 4) return false;
    std::string ext = name.substr(name.size() - 4);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == ".pac";
}

namespace {

// Lower case only, unlike the ".pac" test.
bool HasOsdExtension(const std::string& name) { return name.size() >= 4 && name.ends_with(".osd"); }

// The key by which names sort: ASCII letters folded to lower case, so that "B.pac" sorts beside "b.pac";
// names equal under folding then sort by their bytes.
std::string FoldedName(const std::string& name) {
    std::string folded = name;
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return folded;
}

void SortByFileName(std::vector<OyatuEntry>& entries) {
    // Each key is folded once, not at every comparison: a room of thousands sorts in a few milliseconds.
    std::vector<std::pair<std::string, std::size_t>> keys;
    keys.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) keys.emplace_back(FoldedName(entries[i].FileName), i);
    // Folded keys decide first and the bytes break ties: "b.pac", "B.pac", "a.pac" come out as
    // "a.pac", "B.pac", "b.pac", since 'B' is the smaller byte.
    std::sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
        if (const int c = a.first.compare(b.first); c != 0) return c < 0;
        return entries[a.second].FileName < entries[b.second].FileName;
    });
    std::vector<OyatuEntry> sorted;
    sorted.reserve(entries.size());
    // The numbers in the keys are positions in the old order, so the entries are moved out into a
    // second vector; moving them within `entries` would make the remaining numbers point at the
    // wrong snacks.
    for (const auto& key : keys) sorted.push_back(std::move(entries[key.second]));
    entries = std::move(sorted);
}

// The list fields of the snacks `names` of the folder `folderFd`. Each read waits on its own system calls, so
// a large folder is read by a few threads side by side, chunk by chunk: a room of 10,000 snacks is listed
// in a fraction of the time one thread takes.
std::vector<OyatuListFields> ReadListFields(int folderFd, const std::vector<std::string>& names) {
    std::vector<OyatuListFields> fields(names.size());
    constexpr std::size_t kChunk = 256;
    constexpr unsigned kMostThreads = 4;
    std::atomic<std::size_t> next{0};
    auto read = [&] {
        for (std::size_t first; (first = next.fetch_add(kChunk)) < names.size();)
            for (std::size_t i = first; i < std::min(first + kChunk, names.size()); ++i)
                fields[i] = ReadOyatuListFieldsAt(folderFd, names[i]);
    };
    const unsigned helpers = std::min({kMostThreads, std::max(1u, std::thread::hardware_concurrency()),
                                       static_cast<unsigned>(names.size() / (4 * kChunk) + 1)}) - 1;
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < helpers; ++t) {
        try {
            workers.emplace_back(read);
        } catch (const std::system_error&) {
            break;  // fewer threads: the ones there take the rest
        }
    }
    read();
    for (std::thread& worker : workers) worker.join();
    return fields;
}

}  // namespace

std::string JoinOyatuPath(const std::string& directory, const std::string& name) {
    if (directory.empty() || directory.back() == '/') return directory + name;
    return directory + "/" + name;
}

void ScanOyatuDir(OyatuList& list, const std::string& directory) {
    list.Directory = directory;
    list.Count = 0;
    list.Entries.clear();
    // The folder is opened once and each snack read relative to it: one open and one read per snack.
    DIR* folder = ::opendir(directory.empty() ? "." : directory.c_str());
    if (!folder) return;
    const int folderFd = ::dirfd(folder);
    std::unordered_set<std::string> storedDateFiles;
    std::vector<std::string> names;
    while (const dirent* item = ::readdir(folder)) {
        std::string name = item->d_name;
        if (HasOsdExtension(name)) storedDateFiles.insert(std::move(name));
        else if (HasPacExtension(name)) names.push_back(std::move(name));
    }
    std::vector<OyatuListFields> fields = ReadListFields(folderFd, names);
    ::closedir(folder);
    list.Entries.reserve(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (fields[i].Size < 0 || fields[i].Size >= kOyatuMaxFileSize) continue;
        list.Entries.push_back(OyatuEntry{std::move(names[i]), std::move(fields[i].Title), fields[i].Header});
        list.Entries.back().FolderOrder = list.Count++;
    }
    if (storedDateFiles.empty()) return;  // the shelf: no stored days
    for (OyatuEntry& entry : list.Entries) entry.StoredDayPending = storedDateFiles.contains(StoredDatePath(entry.FileName));
}

void ReadPendingStoredDay(OyatuEntry& entry, const std::string& directory) {
    if (!entry.StoredDayPending) return;
    entry.StoredDay = ReadStoredDate(JoinOyatuPath(directory, entry.FileName));
    // Cleared whatever the read returned, so the file is read at most once for each scan.
    entry.StoredDayPending = false;
}

void SortOyatuList(OyatuList& list, OyatuSortOrder order, bool inFridge, int today) {
    list.Entries.resize(static_cast<std::size_t>(std::max(list.Count, 0)));
    if (order.Key == OyatuSortKey::None) {
        std::stable_sort(list.Entries.begin(), list.Entries.end(),
                         [](const OyatuEntry& a, const OyatuEntry& b) { return a.FolderOrder < b.FolderOrder; });
        return;
    }
    SortByFileName(list.Entries);
    if (order.Key == OyatuSortKey::Title) {
        std::stable_sort(list.Entries.begin(), list.Entries.end(),
                         [](const OyatuEntry& a, const OyatuEntry& b) { return a.Title < b.Title; });
    } else if (order.Key == OyatuSortKey::DaysLeft) {
        std::vector<std::pair<long long, OyatuEntry>> keyed;
        keyed.reserve(list.Entries.size());
        for (OyatuEntry& entry : list.Entries) {
            if (inFridge) ReadPendingStoredDay(entry, list.Directory);
            keyed.emplace_back(DaysLeftSortKey(ReckonDaysLeft(entry.Header, inFridge, entry.StoredDay, today)),
                               std::move(entry));
        }
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (std::size_t i = 0; i < keyed.size(); ++i) list.Entries[i] = std::move(keyed[i].second);
    }
    if (order.Descending) std::reverse(list.Entries.begin(), list.Entries.end());
}

// Walks the list and not the names, which makes the result ascending whatever the order of
// `fileNames`. Names must match exactly, including letter case.
std::vector<int> LinesOfFileNames(const OyatuList& list, const std::vector<std::string>& fileNames) {
    const std::unordered_set<std::string> wanted(fileNames.begin(), fileNames.end());
    std::vector<int> lines;
    for (std::int32_t i = 0; i < list.Count && i < static_cast<std::int32_t>(list.Entries.size()); ++i)
        if (wanted.contains(list.Entries[static_cast<std::size_t>(i)].FileName)) lines.push_back(i);
    return lines;
}

std::string OyatuListLine(const OyatuEntry& entry, int mode) {
    // The two single-column modes return here; any other mode value gets the name column and
    // title.
    if (mode == kOyatuListTitle) return entry.Title;
    if (mode == kOyatuListFileName) return entry.FileName;
    // A fixed-width column of 17 CP932 bytes; a double-byte character across the edge becomes a blank.
    // An ASCII name is its own CP932 form: most names, and a room of thousands, need no conversion.
    if (std::all_of(entry.FileName.begin(), entry.FileName.end(), [](unsigned char c) { return c >= 0x20 && c < 0x7F; })) {
        std::string column = entry.FileName.substr(0, kOyatuNameColumnBytes);
        // Fills short names with blanks: "kuma.pac" has 8 bytes and gets 9 more, so with the two
        // blanks below each title starts after 19 bytes.
        column.resize(kOyatuNameColumnBytes, ' ');
        return column + "  " + entry.Title;
    }
    // The 32 blanks make sure that even a short name reaches the column width, so the cut has
    // enough bytes to fill it.
    std::string padded = platform::ToCp932(entry.FileName + std::string(32, ' '));
    platform::Cp932Cut cut = platform::CutCp932(padded, kOyatuNameColumnBytes);
    std::string column = cut.bytes;
    // Keeps the width when a character straddles the edge: of nine double-byte characters eight
    // fill 16 bytes, the ninth would need bytes 17 and 18, and one blank takes its place.
    if (cut.splitChar) column += ' ';
    return platform::FromCp932(column) + "  " + entry.Title;
}

std::vector<std::string> OyatuListLines(const OyatuList& list, int mode) {
    std::vector<std::string> lines;
    for (std::int32_t i = 0; i < list.Count && i < static_cast<std::int32_t>(list.Entries.size()); ++i) {
        lines.push_back(OyatuListLine(list.Entries[static_cast<std::size_t>(i)], mode));
    }
    return lines;
}

std::vector<int> GetSelectedItems(std::vector<int> selectedLines, int lineCount) {
    std::erase_if(selectedLines, [lineCount](int line) { return line < 0 || line >= lineCount; });
    // unique removes only neighbouring duplicates, so the sort must come first. With 5 lines, {4,
    // 1, 4, -1, 7} becomes {1, 4}.
    std::sort(selectedLines.begin(), selectedLines.end());
    selectedLines.erase(std::unique(selectedLines.begin(), selectedLines.end()), selectedLines.end());
    return selectedLines;
}

std::vector<std::string> SelectedOyatuPaths(const OyatuList& list, const std::string& directory,
                                            const std::vector<int>& selectedLines, const std::string& caption) {
    std::vector<std::string> paths;
    // The smaller of Count and the vector's size is the limit, so each line that passes the filter
    // is a valid index into Entries.
    for (int line : GetSelectedItems(selectedLines, std::min<int>(list.Count, static_cast<int>(list.Entries.size())))) {
        paths.push_back(JoinOyatuPath(directory, list.Entries[static_cast<std::size_t>(line)].FileName));
    }
    if (paths.empty()) ShowMessage(kNoSelectionMessage, caption, MsgIcon::None, MsgButtons::Ok);
    return paths;
}
