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
// Output text of the "-l" command.
std::string ZipListText(void* window, const std::string& archivePath, const std::string& pattern);
// Fills entries from the "-l" listing and returns their count.
std::int16_t ZipList(void* window, const std::string& archivePath, const std::string& pattern,
                     std::vector<ArchiveEntry>& entries);
// The same walk over a listing text already at hand.
std::int16_t ZipListFromText(const std::string& text, std::vector<ArchiveEntry>& entries);
