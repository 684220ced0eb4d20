// Pieces both capsules share: quoting command-line arguments and filling entries from listing lines.
#pragma once

#include <cstdint>
#include <string>

#include "ArchiveCommon.h"

// Appends a quote, the argument and a quote. A path here may hold a quote character, which would end
// the argument early and let the rest of the path pose as further arguments (a different destination),
// so such an argument is refused: false, and the command must not be run.
bool AppendQuoted(std::string& commandLine, const std::string& argument);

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
