// Scanning snack directories and turning list lines back into snacks.
#include "OyatuList.h"

#include <dirent.h>

#include <algorithm>
#include <filesystem>
#include <unordered_set>

#include "common/Dialogs.h"
#include "hiyabo/snacks/OyatuFile.h"
#include "hiyabo/store/OyatuInfo.h"
#include "hiyabo/store/StoredDate.h"
#include "platform/Cp932.h"

namespace {

bool HasPacExtension(const std::string& name) {
    if (name.size() < 4) return false;
    std::string ext = name.substr(name.size() - 4);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == ".pac";
}

bool HasOsdExtension(const std::string& name) { return name.size() >= 4 && name.ends_with(".osd"); }

// Names compare without regard to ASCII letter case first, so that "B.pac" sorts beside "b.pac".
bool FileNameLess(const std::string& a, const std::string& b) {
    const auto lower = [](unsigned char c) { return std::tolower(c); };
    const bool less = std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                                   [&](unsigned char x, unsigned char y) { return lower(x) < lower(y); });
    const bool greater = std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(),
                                                      [&](unsigned char x, unsigned char y) { return lower(x) < lower(y); });
    return less || (!greater && a < b);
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
    while (const dirent* item = ::readdir(folder)) {
        std::string name = item->d_name;
        if (HasOsdExtension(name)) {
            storedDateFiles.insert(std::move(name));
            continue;
        }
        if (!HasPacExtension(name)) continue;
        OyatuListFields fields = ReadOyatuListFieldsAt(folderFd, name);
        if (fields.Size < 0 || fields.Size >= kOyatuMaxFileSize) continue;
        list.Entries.push_back(OyatuEntry{std::move(name), std::move(fields.Title), fields.Header});
        ++list.Count;
    }
    ::closedir(folder);
    if (storedDateFiles.empty()) return;  // the shelf: no stored days
    for (OyatuEntry& entry : list.Entries) entry.StoredDayPending = storedDateFiles.contains(StoredDatePath(entry.FileName));
}

void ReadPendingStoredDay(OyatuEntry& entry, const std::string& directory) {
    if (!entry.StoredDayPending) return;
    entry.StoredDay = ReadStoredDate(JoinOyatuPath(directory, entry.FileName));
    entry.StoredDayPending = false;
}

void SortOyatuList(OyatuList& list, OyatuSortOrder order, bool inFridge, int today) {
    if (order.Key == OyatuSortKey::None) return;
    list.Entries.resize(static_cast<std::size_t>(std::max(list.Count, 0)));
    const auto byName = [](const OyatuEntry& a, const OyatuEntry& b) { return FileNameLess(a.FileName, b.FileName); };
    std::sort(list.Entries.begin(), list.Entries.end(), byName);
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

std::vector<int> LinesOfFileNames(const OyatuList& list, const std::vector<std::string>& fileNames) {
    const std::unordered_set<std::string> wanted(fileNames.begin(), fileNames.end());
    std::vector<int> lines;
    for (std::int32_t i = 0; i < list.Count && i < static_cast<std::int32_t>(list.Entries.size()); ++i)
        if (wanted.contains(list.Entries[static_cast<std::size_t>(i)].FileName)) lines.push_back(i);
    return lines;
}

std::string OyatuListLine(const OyatuEntry& entry, int mode) {
    if (mode == kOyatuListTitle) return entry.Title;
    if (mode == kOyatuListFileName) return entry.FileName;
    // A fixed-width column of 17 CP932 bytes; a double-byte character across the edge becomes a blank.
    std::string padded = platform::ToCp932(entry.FileName + std::string(32, ' '));
    platform::Cp932Cut cut = platform::CutCp932(padded, kOyatuNameColumnBytes);
    std::string column = cut.bytes;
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
    std::sort(selectedLines.begin(), selectedLines.end());
    selectedLines.erase(std::unique(selectedLines.begin(), selectedLines.end()), selectedLines.end());
    return selectedLines;
}

std::vector<std::string> SelectedOyatuPaths(const OyatuList& list, const std::string& directory,
                                            const std::vector<int>& selectedLines, const std::string& caption) {
    std::vector<std::string> paths;
    for (int line : GetSelectedItems(selectedLines, std::min<int>(list.Count, static_cast<int>(list.Entries.size())))) {
        paths.push_back(JoinOyatuPath(directory, list.Entries[static_cast<std::size_t>(line)].FileName));
    }
    if (paths.empty()) ShowMessage(kNoSelectionMessage, caption, MsgIcon::None, MsgButtons::Ok);
    return paths;
}
