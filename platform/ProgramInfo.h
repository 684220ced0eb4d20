// Where the running program lives (its directory and file name; tests may pin both), and whether it runs
// portable or installed, which decides where each user's files go.
#pragma once

#include <string>

namespace platform {

// Directory of the running program, without a trailing separator.
std::string ProgramDirectory();
// File name of the running program, without directory.
std::string ProgramName();

// The user's folders of the XDG base directories: $XDG_DATA_HOME and $XDG_CONFIG_HOME when they are absolute
// paths, otherwise ~/.local/share and ~/.config.
std::string UserDataHome();
std::string UserConfigHome();

// The file an install puts into the program directory. Its presence marks the directory as installed even
// for a user who could write it (root): a system's program directory never takes a user's files.
inline constexpr const char* kInstalledMarkName = "installed";

// True when the program directory is installed: it holds the install mark, or this user cannot write it.
// Otherwise the program is portable and keeps its settings and default fridge beside itself.
bool RunsInstalled(const std::string& programDir = ProgramDirectory());
// The folder of the user's settings file: the program directory when portable, else $XDG_CONFIG_HOME/hiyabo.
std::string UserSettingsDirectory(const std::string& programDir = ProgramDirectory());
// The folder of the user's own files (the default fridge, image sets): the program directory when portable,
// else $XDG_DATA_HOME/hiyabo.
std::string UserFilesDirectory(const std::string& programDir = ProgramDirectory());

// Pins directory and name (tests, and the demo start). Empty texts restore the real values.
void SetProgramInfoForTesting(const std::string& directory, const std::string& name);

}  // namespace platform
