// Where the running program lives: its directory and file name (tests may pin both).
#pragma once

#include <string>

namespace platform {

// Directory of the running program, without a trailing separator.
std::string ProgramDirectory();
// File name of the running program, without directory.
std::string ProgramName();

// Pins directory and name (tests, and the demo start). Empty texts restore the real values.
void SetProgramInfoForTesting(const std::string& directory, const std::string& name);

}  // namespace platform
