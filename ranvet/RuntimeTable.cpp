// Building the runtime table from file lists and presence tests.
#include "RuntimeTable.h"

#include <algorithm>

#include "FileSearch.h"
#include "PeVersion.h"

namespace ranvet {
namespace {

// Turns a runtime's comma-separated file list into tested entries. MakeRuntimeEntry splits the
// list, runs TestDllFile on each name and folds the results into one flag; AddRuntime folds those
// flags again for the table. Both flags are stored when computed, so a later change to an entry
// does not update them.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::string TrimBlanks(const std::string& s) {
    std::size_t begin = 0, end = s.size();
    while (begin < end && IsBlank(s[begin])) ++begin;
    while (end > begin && IsBlank(s[end - 1])) --end;
    return s.substr(begin, end - begin);
}

DllEntry TestDllFile(const std::string& fileName) {
    DllEntry entry;
    entry.FileName = fileName;
    // An empty name stays absent, so a trailing comma in the list makes the whole runtime
    // incomplete.
    if (fileName.empty()) return entry;
    // One success is enough, so a file that loads but is not found by the search is present with
    // an empty path and version.
    entry.Present = LoadsAsModule(fileName) || OpensAsDataFile(fileName) || !SearchFile(fileName).empty();
    if (!entry.Present) return entry;
    entry.FullPath = SearchFile(fileName);
    if (!entry.FullPath.empty()) entry.VersionText = ReadFileVersionText(entry.FullPath);
    return entry;
}

std::vector<std::string> SplitDllList(const std::string& list) {
    std::vector<std::string> names;
    std::size_t start = 0;
    // Items past the limit are dropped silently. "a.dll, ,b.dll" gives "a.dll", "" and "b.dll".
    while (names.size() < kMaxFilesPerRuntime) {
        std::size_t comma = list.find(',', start);
        names.push_back(TrimBlanks(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return names;
}

RuntimeEntry MakeRuntimeEntry(const std::string& displayName, const std::string& fileList) {
    RuntimeEntry runtime;
    runtime.DisplayName = displayName;
    for (const auto& name : SplitDllList(fileList)) runtime.Files.push_back(TestDllFile(name));
    // SplitDllList yields at least one name, so all_of never sees an empty range, for which it
    // would return true.
    runtime.AllPresent = std::all_of(runtime.Files.begin(), runtime.Files.end(),
                                     [](const DllEntry& file) { return file.Present; });
    return runtime;
}

bool AddRuntime(RuntimeTable& table, RuntimeEntry runtime) {
    if (table.Entries.size() >= kMaxRuntimes) return false;
    table.Entries.push_back(std::move(runtime));
    table.AllPresent = std::all_of(table.Entries.begin(), table.Entries.end(),
                                   [](const RuntimeEntry& r) { return r.AllPresent; });
    return true;
}

}  // namespace ranvet
