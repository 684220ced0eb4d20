// The LHA capsule: command lines for the LHA library and the reading of its "v" listing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ArchiveCommon.h"

// Version of the LHA library; 0 when it cannot be loaded or called.
std::uint16_t LhaVersion();
// Extracts the members matching pattern (one quoted word) into destinationDir (ending in "/").
std::string LhaExtract(void* window, const std::string& archivePath, const std::string& pattern,
                       const std::string& destinationDir);
// Adds the files matching patterns (blank-separated, not quoted) of baseDir (ending in "/");
// switches stand directly before the archive path. An archive name holding a quote runs nothing ("").
std::string LhaAdd(void* window, const std::string& switches, const std::string& archivePath,
                   const std::string& patterns, const std::string& baseDir);
// Extracts exactly the members with these stored names, each at its first occurrence, into destinationDir
// with one "e" command; every name is one quoted word.
std::string LhaExtractNames(void* window, const std::string& archivePath, const std::vector<std::string>& storedNames,
                            const std::string& destinationDir);
// Whether a stored name can be one word of an "e" command (it is quoted there).
bool LhaPassesAsOneWord(const std::string& storedName);
// Output text of the "v" command; `expectedSize` as for RunListingCommand.
std::string LhaListText(void* window, const std::string& archivePath, const std::string& pattern,
                        std::size_t expectedSize = 0);
// Fills entries from the "v" listing and returns their count.
std::int32_t LhaList(void* window, const std::string& archivePath, const std::string& pattern,
                     std::vector<ArchiveEntry>& entries);
// The same walk over a listing text already at hand.
std::int32_t LhaListFromText(const std::string& text, std::vector<ArchiveEntry>& entries);
