// The LHA capsule over the LHA library.
#include "UnLhaCapsule.h"

#include "ListingParts.h"
#include "common/FileRelatedLibrary.h"
#include "common/SplitLine.h"
#include "common/StringRelatedLibrary.h"

namespace {

// The "v" layout: five heading lines, then a name line and a column line per file, then "-----".
constexpr int kFirstNameLine = 6;

// A line the library wrote for a file's columns: original and packed size, ratio, then a date. The line
// that closes the list ("-----") and the line that says "no file" are only taken as such when no column
// line follows them, so a member named "a-----b.pac" or "no file.pac" neither ends nor empties the list.
bool IsColumnLine(const std::string& line) {
    return IsDigitsWord(GetWord(line, 1)) && IsDigitsWord(GetWord(line, 2)) && IsDateWord(GetWord(line, 4));
}

}  // namespace

std::uint16_t LhaVersion() { return CallArchiverGetVersion(ArchiverLibrary::Lha); }

std::string LhaExtract(void* window, const std::string& archivePath, const std::string& pattern,
                       const std::string& destinationDir) {
    CommandPaths paths;
    std::string command = ExtractionCommand("e ", paths, archivePath, destinationDir);
    if (command.empty() || !AppendQuoted(command, pattern)) return "";
    return RunArchiverCommand(ArchiverLibrary::Lha, window, command);
}

bool LhaPassesAsOneWord(const std::string& storedName) {
    return !storedName.empty() && storedName.find('"') == std::string::npos;
}

std::string LhaExtractNames(void* window, const std::string& archivePath, const std::vector<std::string>& storedNames,
                            const std::string& destinationDir) {
    CommandPaths paths;
    // "-exact": each word is one whole stored name, compared case for case, never a wildcard.
    std::string command = ExtractionCommand("e -exact ", paths, archivePath, destinationDir);
    if (command.empty() || !AppendExactNames(command, storedNames, LhaPassesAsOneWord, true)) return "";
    return RunArchiverCommand(ArchiverLibrary::Lha, window, command);
}

std::string LhaAdd(void* window, const std::string& switches, const std::string& archivePath,
                   const std::string& patterns, const std::string& baseDir) {
    CommandPaths paths;
    const std::string archive = paths.PlainForWriting(archivePath);
    if (archive.empty()) return "";
    std::string command = "a " + switches;
    if (!AppendQuoted(command, archive)) return "";
    command += ' ';
    if (!AppendQuotedPath(command, paths, baseDir)) return "";
    command += ' ';
    command += patterns;
    return RunArchiverCommand(ArchiverLibrary::Lha, window, command);
}

std::string LhaListText(void* window, const std::string& archivePath, const std::string& pattern,
                        std::size_t expectedSize) {
    // The canonical path may hold blanks, unlike a Windows short path, so it is quoted.
    CommandPaths paths;
    std::string command = "v ";
    if (!AppendQuotedPath(command, paths, GetShortPath(archivePath))) return "";
    command += ' ';
    command += pattern;
    return RunListingCommand(ArchiverLibrary::Lha, window, command, expectedSize);
}

std::int32_t LhaList(void* window, const std::string& archivePath, const std::string& pattern,
                     std::vector<ArchiveEntry>& entries) {
    return LhaListFromText(LhaListText(window, archivePath, pattern), entries);
}

std::int32_t LhaListFromText(const std::string& text, std::vector<ArchiveEntry>& entries) {
    entries.clear();
    SplitLine listing;
    listing.SetMultilineText(text);
    listing.SetCurrentPosition(kFirstNameLine);
    // A text too short to have a line 6 has no entries (the walk stops at its last line).
    if (listing.CurrentPosition() != kFirstNameLine) return 0;
    if (Contains(listing.Currentline(), "no file")) {
        const bool columnsFollow = IsColumnLine(listing.Nextline());
        if (!columnsFollow) return 0;
        listing.PreviousLine();
    }
    for (;;) {
        std::string nameLine = listing.Currentline();  // sets EOS on the last line
        if (listing.EOS()) break;
        std::string columnLine = listing.Nextline();
        if (Contains(nameLine, "-----") && !IsColumnLine(columnLine)) break;
        ArchiveEntry entry;
        FillStoredName(entry, nameLine);
        FillColumns(entry, columnLine);
        // A blank name line or a directory member ("sub/") names no file that could be extracted by name.
        if (!TrimSpaces(entry.Name).empty()) entries.push_back(std::move(entry));
        // On the last line this stays put, and the check above ends the walk.
        listing.Nextline();
    }
    return static_cast<std::int32_t>(entries.size());
}
