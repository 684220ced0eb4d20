// The ZIP capsule: command lines for the ZIP library and the reading of its "-l" listing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ArchiveCommon.h"

// Version of the ZIP library; 0 when it cannot be loaded or called.
std::uint16_t ZipVersion();
// Extracts the member named pattern (appended unquoted) into destinationDir (ending in "/"); a name
// with a blank, tab, quote, "*" or "?" would become other patterns and runs nothing ("").
std::string ZipExtract(void* window, const std::string& archivePath, const std::string& pattern,
                       const std::string& destinationDir);
// Extracts exactly the members with these stored names, each at its first occurrence, into destinationDir
// with one "-e" command. Names go unquoted, so one that would not stay one word is left out.
std::string ZipExtractNames(void* window, const std::string& archivePath, const std::vector<std::string>& storedNames,
                            const std::string& destinationDir);
// Whether a stored name stays one word unquoted: no blank, tab, line break or quote.
bool ZipPassesAsOneWord(const std::string& storedName);
// Output text of the "-l" command.
std::string ZipListText(void* window, const std::string& archivePath, const std::string& pattern);
// Fills entries from the "-l" listing and returns their count.
std::int32_t ZipList(void* window, const std::string& archivePath, const std::string& pattern,
                     std::vector<ArchiveEntry>& entries);
// The same walk over a listing text already at hand.
std::int32_t ZipListFromText(const std::string& text, std::vector<ArchiveEntry>& entries);
