// The ZIP capsule over the ZIP library.
#include "UnzipCapsule.h"

#include "ListingParts.h"
#include "common/FileRelatedLibrary.h"
#include "common/SplitLine.h"
#include "common/StringRelatedLibrary.h"

namespace {

// The "-l" layout: two heading lines, then per file the stored name followed by 66 characters of
// columns, then "-----". A warning before the list takes lines 3 and 4.
constexpr int kFirstEntryLine = 3;
constexpr int kFirstEntryLineAfterWarning = 5;
constexpr std::size_t kColumnWidth = 66;

// Byte offset where the last `count` characters of a UTF-8 text begin; npos when it has fewer.
std::size_t StartOfLastCharacters(const std::string& text, std::size_t count) {
    std::size_t position = text.size();
    for (std::size_t found = 0; found < count; ++found) {
        if (position == 0) return std::string::npos;
        --position;
        // Continuation bytes belong to the character that starts before them.
        while (position > 0 && (static_cast<unsigned char>(text[position]) & 0xC0) == 0x80) --position;
    }
    return position;
}

// A line the library wrote for a file: its last 66 characters start with the size, followed by the packed
// size or the date. "warning", "0 files" and "-----" mark the layout only on lines that are not such file
// lines, so a member named "warning.pac" or "a-----b.pac" neither shifts nor ends the list.
bool IsEntryLine(const std::string& line) {
    std::size_t columns = StartOfLastCharacters(line, kColumnWidth);
    if (columns == std::string::npos) return false;
    const std::string part = line.substr(columns);
    const std::string second = GetWord(part, 2);
    return IsDigitsWord(GetWord(part, 1)) && (IsDigitsWord(second) || IsDateWord(second));
}

}  // namespace

std::uint16_t ZipVersion() { return CallArchiverGetVersion(ArchiverLibrary::Zip); }

std::string ZipExtract(void* window, const std::string& archivePath, const std::string& pattern,
                       const std::string& destinationDir) {
    // The pattern goes to the library unquoted, where blanks split it into several patterns and "*"/"?"
    // widen it: a listed name holding any of them would extract other members, so nothing is run.
    if (pattern.find_first_of(" \t\"*?") != std::string::npos) return "";
    CommandPaths paths;
    std::string command = ExtractionCommand("-e ", paths, archivePath, destinationDir);
    if (command.empty()) return "";
    return RunArchiverCommand(ArchiverLibrary::Zip, window, command + pattern);
}

bool ZipPassesAsOneWord(const std::string& storedName) {
    return !storedName.empty() && storedName.find_first_of(" \t\r\n\"") == std::string::npos;
}

std::string ZipExtractNames(void* window, const std::string& archivePath, const std::vector<std::string>& storedNames,
                            const std::string& destinationDir) {
    CommandPaths paths;
    // "-exact": each word is one whole stored name, compared case for case, never a wildcard.
    std::string command = ExtractionCommand("-e -exact ", paths, archivePath, destinationDir);
    if (command.empty() || !AppendExactNames(command, storedNames, ZipPassesAsOneWord, false)) return "";
    return RunArchiverCommand(ArchiverLibrary::Zip, window, command);
}

std::string ZipListText(void* window, const std::string& archivePath, const std::string& pattern) {
    // The canonical path may hold blanks, unlike a Windows short path, so it is quoted.
    CommandPaths paths;
    std::string command = "-l ";
    if (!AppendQuotedPath(command, paths, GetShortPath(archivePath))) return "";
    command += ' ';
    command += pattern;
    return RunListingCommand(ArchiverLibrary::Zip, window, command);
}

std::int32_t ZipList(void* window, const std::string& archivePath, const std::string& pattern,
                     std::vector<ArchiveEntry>& entries) {
    return ZipListFromText(ZipListText(window, archivePath, pattern), entries);
}

std::int32_t ZipListFromText(const std::string& text, std::vector<ArchiveEntry>& entries) {
    entries.clear();
    SplitLine listing;
    listing.SetMultilineText(text);
    // Texts too short for the lines read here have no entries (the walk stops at the last line).
    listing.SetCurrentPosition(kFirstEntryLine);
    if (listing.CurrentPosition() != kFirstEntryLine) return 0;
    const std::string third = listing.Currentline();
    int first = Contains(third, "warning") && !IsEntryLine(third) ? kFirstEntryLineAfterWarning : kFirstEntryLine;
    listing.SetCurrentPosition(first + 1);
    if (listing.CurrentPosition() != first + 1) return 0;
    const std::string belowFirst = listing.Currentline();
    if (Contains(belowFirst, "0 files") && !IsEntryLine(belowFirst)) return 0;
    listing.SetCurrentPosition(first);
    for (;;) {
        std::string line = listing.Currentline();  // sets EOS on the last line
        if ((Contains(line, "-----") && !IsEntryLine(line)) || listing.EOS()) break;
        // A line too short to hold the columns, or one whose name is blank or a directory member ("sub/"),
        // names no file that could be extracted by name, and is passed over.
        std::size_t columns = StartOfLastCharacters(line, kColumnWidth);
        if (columns != std::string::npos) {
            ArchiveEntry entry;
            FillStoredName(entry, line.substr(0, columns));
            FillColumns(entry, line.substr(columns));
            if (!TrimSpaces(entry.Name).empty()) entries.push_back(std::move(entry));
        }
        // On the last line this stays put, and the check above ends the walk.
        listing.Nextline();
    }
    return static_cast<std::int32_t>(entries.size());
}
