// The hand-over from an archive kind to its capsule: listing and extraction go to the LHA or the ZIP capsule.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ArchiveCommon.h"

// Fills entries and returns their count; -1 (entries untouched) when no library takes the file.
std::int32_t ListArchive(void* window, const std::string& archivePath, const std::string& pattern,
                         std::vector<ArchiveEntry>& entries);
// The library's output text; "" when the file is neither an LHA nor a ZIP archive.
std::string ExtractFromArchive(void* window, const std::string& archivePath, const std::string& pattern,
                               const std::string& destinationDir);
// Extracts exactly the members with these stored names (Dir + Name of their listing entries), each at its
// first occurrence in the archive, into destinationDir with one command. Names are compared whole and
// case for case, never as wildcards. The library's output text; "" when nothing was run.
std::string ExtractNamesFromArchive(void* window, const std::string& archivePath,
                                    const std::vector<std::string>& storedNames, const std::string& destinationDir);
// Whether the capsule of an archive kind can pass this stored name to ExtractNamesFromArchive as one word.
bool CanExtractByName(std::int16_t archiveKind, const std::string& storedName);
