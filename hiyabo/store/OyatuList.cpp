// Scanning snack directories and turning list lines back into snacks.
#include "OyatuList.h"

#include <dirent.h>

#include <algorithm>
#include <filesystem>

#include "common/Dialogs.h"
#include "hiyabo/snacks/OyatuFile.h"
#include "platform/Cp932.h"

namespace {

bool HasPacExtension(const std::string& name) {
    if (name.size() < 4) return false;
    std::string ext = name.substr(name.size() - 4);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == ".pac";
}

}  // namespace

std::string JoinOyatuPath(const std::string& directory, const std::string& name) {
    if (directory.empty() || directory.back() == '/') return directory + name;
    return directory + "/" + name;
}

void ScanOyatuDir(OyatuList& list, const std::string& directory) {
    list.Count = 0;
    list.Entries.clear();
    // The folder is opened once and each snack read relative to it: one open and one read per snack.
    DIR* folder = ::opendir(directory.empty() ? "." : directory.c_str());
    if (!folder) return;
    const int folderFd = ::dirfd(folder);
    while (const dirent* item = ::readdir(folder)) {
        std::string name = item->d_name;
        if (!HasPacExtension(name)) continue;
        std::int64_t size = -1;
        std::string title = ReadOyatuTitleAndSizeAt(folderFd, name, size);
        if (size < 0 || size >= kOyatuMaxFileSize) continue;
        list.Entries.push_back(OyatuEntry{std::move(name), std::move(title)});
        ++list.Count;
    }
    ::closedir(folder);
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
