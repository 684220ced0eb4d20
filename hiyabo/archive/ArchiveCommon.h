// Which archiver libraries are usable, what kind of archive a file is, and the command runner.
#pragma once

#include <cstdint>

// Sum of kArchiverLha and kArchiverZip for the usable libraries.
using ArchiverFlags = std::int16_t;
constexpr ArchiverFlags kArchiverLha = 1;
constexpr ArchiverFlags kArchiverZip = 2;

ArchiverFlags GetArchiverFlags();
