// Pieces both capsules share: quoting command-line arguments and filling entries from listing lines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ArchiveCommon.h"

// Appends a quote, the argument and a quote. A path here may hold a quote character, which would end
// the argument early and let the rest of the path pose as further arguments (a different destination),
// so such an argument is refused: false, and the command must not be run.
bool AppendQuoted(std::string& commandLine, const std::string& argument);

// The paths of one command line. A path holding a quote can stand neither between quotes nor bare, so it
// is reached through a symbolic link with a plain name in a private folder of the temporary folder; the
// links go when this object does (never what they point at).
class CommandPaths {
public:
    CommandPaths() = default;
    CommandPaths(const CommandPaths&) = delete;
    CommandPaths& operator=(const CommandPaths&) = delete;
    ~CommandPaths();
    // An existing file or folder (a final "/" is kept): the path itself when it holds no quote, otherwise a
    // plain path to the same place; "" when no link can be made.
    std::string Plain(const std::string& path);
    // A file the command may create: its folder as Plain gives it, then its name; "" when the name itself
    // holds a quote (the library writes beside the name it is given, so a link to the file would not do).
    std::string PlainForWriting(const std::string& path);

private:
    std::string folder_;
    int links_ = 0;
};

// Appends the path as Plain gives it, between quotes; false (the command must not run) when no plain
// path can be had.
bool AppendQuotedPath(std::string& commandLine, CommandPaths& paths, const std::string& path);

// The start of an extraction command: `command` (its word and switches, ending in a blank), the archive
// and the destination folder as AppendQuotedPath writes them, and a blank; "" when a path cannot be had.
std::string ExtractionCommand(const std::string& command, CommandPaths& paths, const std::string& archivePath,
                              const std::string& destinationDir);

// Appends, blank-separated, each stored name that `passes` as one word, between quotes or bare; false
// when none passes, for without a name the command would extract every member.
bool AppendExactNames(std::string& commandLine, const std::vector<std::string>& storedNames,
                      bool (*passes)(const std::string&), bool quoted);

// Dir and Name from a stored name, split at its last "\" after "/" became "\"; blanks stay.
void FillStoredName(ArchiveEntry& entry, const std::string& storedName);

// Size and Column2 from words 1 and 2 (as numbers), Column3 to Column8 from words 3 to 8.
void FillColumns(ArchiveEntry& entry, const std::string& columns);

// A word of decimal digits (optional sign) as a number; anything else gives 0. Values beyond the
// 32-bit range stop at its ends, so an enormous file never looks small.
std::int32_t WordToInt32(const std::string& word);

// Whether text holds part, compared exactly.
inline bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// Whether a word is a date as the listings write it: digits with "-" or "/" between them.
bool IsDateWord(const std::string& word);
// Whether a word is made of decimal digits only.
bool IsDigitsWord(const std::string& word);
