// Starting other programs without a shell.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace platform {

// Starts `program` with `arguments` in its own folder (unless `workingDirectory` is given) and does not
// wait. A ".exe" is started through wine when wine is installed; `minimized` asks wine to show its
// window minimised. Returns false when the program could not be started (missing, not executable).
bool StartProgram(const std::string& program, const std::vector<std::string>& arguments,
                  const std::string& workingDirectory = "", bool minimized = false);

// Opens a document or address with the desktop's handler, without waiting for it. A local path is
// handed over as a file:// address.
bool OpenDocument(const std::string& pathOrUrl);

// Tests record the addresses instead of starting the desktop's handler; an empty function restores it.
void SetDocumentOpenerForTesting(std::function<bool(const std::string& url)> opener);

}  // namespace platform
