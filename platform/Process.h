// Starting other programs without a shell.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace platform {

// True for the names Windows starts as programs: ".exe", ".com", ".bat", ".cmd" and ".msi" (any letter case).
bool IsWindowsProgramName(const std::string& name);

// Starts `program` with `arguments` in its own folder (unless `workingDirectory` is given) and does not
// wait. A Windows program (IsWindowsProgramName) is handed to "wine start /unix" when wine is installed,
// which starts it as Windows Explorer would: batch files through cmd, installer packages through
// msiexec; `minimized` asks wine to show its window minimised. A program inside a Wine prefix
// (WinePrefixOf) runs in that prefix, whatever $WINEPREFIX names. Returns false when the program could not
// be started (missing, not executable).
bool StartProgram(const std::string& program, const std::vector<std::string>& arguments,
                  const std::string& workingDirectory = "", bool minimized = false);

// Opens a document or address with the desktop's handler, without waiting for it. A local path (one
// starting with "/") is handed over as a file:// address; anything else is taken as an address.
bool OpenDocument(const std::string& pathOrUrl);

// Tests record the addresses instead of starting the desktop's handler; an empty function restores it.
void SetDocumentOpenerForTesting(std::function<bool(const std::string& url)> opener);

}  // namespace platform
