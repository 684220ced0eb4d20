// Quoting and listing-line helpers shared by the LHA and ZIP capsules.
#include "ListingParts.h"

#include <unistd.h>

#include <charconv>
#include <filesystem>
#include <limits>
#include <system_error>

#include "PrivateFolder.h"
#include "common/FileRelatedLibrary.h"
#include "common/StringRelatedLibrary.h"

// Builds the command lines for the archiver libraries and turns their listing lines into
// ArchiveEntry fields. On the way out, ExtractionCommand sends both paths through
// CommandPaths::Plain and AppendQuoted, and AppendExactNames can add names after its trailing
// blank. On the way back, FillStoredName and FillColumns split the text, with WordToInt32 limiting
// the numbers. A CommandPaths object must live until its command has run, since its destructor
// removes the links that the line refers to.
bool AppendQuoted(std::string& commandLine, const std::string& argument) {
    if (argument.find('"') != std::string::npos) return false;
    commandLine += '"';
    commandLine += argument;
    commandLine += '"';
    return true;
}

CommandPaths::~CommandPaths() { RemovePrivateFolder(folder_); }

std::string CommandPaths::Plain(const std::string& path) {
    if (path.find('"') == std::string::npos) return path;
    std::string target = path;
    // The final "/" is noted before it is stripped and goes back onto the link, because
    // PlainForWriting joins the file name straight onto the result.
    const bool folder = !target.empty() && target.back() == '/';
    while (target.size() > 1 && target.back() == '/') target.pop_back();
    std::error_code ec;
    // A relative target would be resolved from the link's own folder, not from the current
    // directory.
    target = std::filesystem::absolute(target, ec).string();
    if (ec) return "";
    if (folder_.empty()) {
        folder_ = MakePrivateFolder(std::filesystem::temp_directory_path(ec).string(), "hiyabo-paths-");
        // A temporary folder whose own name holds a quote cannot help.
        if (folder_.empty() || folder_.find('"') != std::string::npos) return "";
    }
    // All links of one object share the folder, and the counter keeps them apart: the first ends
    // in "0", the second in "1".
    const std::string link = folder_ + std::to_string(links_++);
    if (::symlink(target.c_str(), link.c_str()) != 0) return "";
    return folder ? link + "/" : link;
}

std::string CommandPaths::PlainForWriting(const std::string& path) {
    const std::string name = GetFileName(path);
    if (name.find('"') != std::string::npos) return "";
    if (path.find('"') == std::string::npos) return path;
    // The name holds no quote at this point, so the quote is in the folder part and linking that
    // is enough.
    const std::string folder = Plain(GetDirectory(path));
    return folder.empty() ? "" : folder + name;
}

bool AppendQuotedPath(std::string& commandLine, CommandPaths& paths, const std::string& path) {
    const std::string plain = paths.Plain(path);
    return !plain.empty() && AppendQuoted(commandLine, plain);
}

std::string ExtractionCommand(const std::string& command, CommandPaths& paths, const std::string& archivePath,
                              const std::string& destinationDir) {
    std::string line = command;
    if (!AppendQuotedPath(line, paths, archivePath)) return "";
    line += ' ';
    if (!AppendQuotedPath(line, paths, destinationDir)) return "";
    line += ' ';
    return line;
}

bool AppendExactNames(std::string& commandLine, const std::vector<std::string>& storedNames,
                      bool (*passes)(const std::string&), bool quoted) {
    bool any = false;
    for (const std::string& name : storedNames) {
        if (!passes(name)) continue;
        // The blank depends on a name already written, not on the position, so refused names leave
        // no stray blanks.
        if (any) commandLine += ' ';
        if (quoted) AppendQuoted(commandLine, name);
        else commandLine += name;
        any = true;
    }
    return any;
}

void FillStoredName(ArchiveEntry& entry, const std::string& storedName) {
    // Member names keep the archive's "\" convention, so the split is at "\" and not at the path separator.
    std::string name = ToBackslashes(storedName);
    // For "a/b/c.pac" the last "\" is at 3, giving Dir "a\b\" and Name "c.pac".
    std::size_t last = name.rfind('\\');
    if (last == std::string::npos) {
        entry.Dir.clear();
        entry.Name = name;
    } else {
        entry.Dir = name.substr(0, last + 1);
        entry.Name = name.substr(last + 1);
    }
}

void FillColumns(ArchiveEntry& entry, const std::string& columns) {
    entry.Size = WordToInt32(GetWord(columns, 1));
    entry.Column2 = WordToInt32(GetWord(columns, 2));
    // The order here ties each word to its column, as n rises from 3 by one per element.
    std::string* texts[] = {&entry.Column3, &entry.Column4, &entry.Column5,
                            &entry.Column6, &entry.Column7, &entry.Column8};
    int n = 3;
    for (std::string* text : texts) *text = GetWord(columns, n++);
}

std::int32_t WordToInt32(const std::string& word) {
    const char* begin = word.data();
    const char* end = begin + word.size();
    bool negative = false;
    if (begin != end && (*begin == '+' || *begin == '-')) {
        negative = *begin == '-';
        ++begin;
    }
    if (begin == end || *begin < '0' || *begin > '9') return 0;
    unsigned long long magnitude = 0;
    auto [stop, ec] = std::from_chars(begin, end, magnitude);
    // This comes before the range check because from_chars moves past all the digits even on
    // overflow: an overlong number with a trailing letter gives 0, one of digits alone gets the
    // limit.
    if (stop != end) return 0;
    constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
    constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
    if (ec == std::errc::result_out_of_range) return negative ? kMin : kMax;
    // Negated as long long, since 2147483648 does not fit in 32 bits although its negative does.
    if (negative) return magnitude > 2147483648ULL ? kMin : static_cast<std::int32_t>(-static_cast<long long>(magnitude));
    return magnitude > static_cast<unsigned long long>(kMax) ? kMax : static_cast<std::int32_t>(magnitude);
}

bool IsDigitsWord(const std::string& word) {
    // Without this an empty word would pass the loop and count as digits.
    if (word.empty()) return false;
    for (char c : word)
        if (c < '0' || c > '9') return false;
    return true;
}

bool IsDateWord(const std::string& word) {
    bool digit = false, separator = false;
    for (char c : word) {
        if (c >= '0' && c <= '9') digit = true;
        else if (c == '-' || c == '/') separator = true;
        else return false;
    }
    // Order and values are not checked: "1-2" passes, "2024" lacks a separator, and "12:30"
    // already failed at the colon.
    return digit && separator;
}
