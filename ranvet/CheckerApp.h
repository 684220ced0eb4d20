// The checker's application object: it reads the INI file, tests every runtime before any window shows,
// shows the main window unless a silent run may skip it, and on confirmation starts the next program.
#pragma once

#include <functional>
#include <string>

#include "RuntimeTable.h"

namespace ranvet {

struct CheckerApp {
    std::string IniPath;    // current directory + "/" + program name + ".INI"
    int RuntimeCount = 0;   // the value of "NumbersOfDlls"
    RuntimeTable Table;
};

inline constexpr const char* kIniSection = "Ranvet";
inline constexpr std::size_t kMaxIniBytes = 255;  // a 256-byte buffer with its NUL

// The INI file of the program named `programName` (without extension) in `directory`: "<name>.INI", or an existing file whose
// name differs from it only in letter case.
std::string FindIniPath(const std::string& directory, const std::string& programName);

// INI values as the Windows profile functions give them to a 256-byte buffer: text cut to 255
// bytes of CP932; integers from the value's leading digits (0 when there are none), `def` when missing.
std::string ReadIniText(const std::string& iniPath, const std::string& section, const std::string& key,
                        const std::string& def);
int ReadIniInt(const std::string& iniPath, const std::string& section, const std::string& key, int def);

// Fills the table from the INI file: rows 1 ... "NumbersOfDlls", at most kMaxRuntimes of them.
void LoadRuntimeTable(CheckerApp& app);

// The program's file name without extension: the caption of the checker's message boxes.
std::string MessageCaption();

// The "Urls" address of the runtime in row `row` (0-based).
std::string DownloadAddress(const CheckerApp& app, int row);

// Shows message 2 or 3 (no selection) through the dialog seam.
void ShowSelectMessage(int stringId);

// The two parts of an "ExecuteLink" value: without a comma the whole value is the target and there is
// nothing to copy; otherwise the source before the first comma and the target after it, each without
// blanks and tabs at its ends.
struct ExecuteLinkParts {
    std::string Source;
    std::string Target;
};
ExecuteLinkParts SplitExecuteLink(const std::string& value);

// The launch after a confirmed run: copies "ExecuteLink"'s source over its target (when it names one;
// both trimmed of blanks and tabs) and opens the target. An empty value opens nothing. A copy that fails
// (a missing source included) opens nothing and says so, as does a target that cannot be opened.
// True when the target was opened.
bool LaunchExecuteLink(const CheckerApp& app);

// The whole run: builds the app from the current directory, then either skips the window (silent and
// all present) or asks `showMainWindow` (true when the user confirmed with the OK button), and
// launches when the run is confirmed and everything is present. The exit status is always 0.
int RunCheckerApp(const std::function<bool(CheckerApp&)>& showMainWindow);

}  // namespace ranvet
