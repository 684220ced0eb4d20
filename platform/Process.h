// Starting other programs without a shell.
#pragma once

#include <string>
#include <vector>

namespace platform {

// Starts `program` with `arguments` in its own folder (unless `workingDirectory` is given) and does not
// wait. A ".exe" is started through wine when wine is installed; `minimized` asks wine to show its
// window minimised. Returns false when the program could not be started (missing, not executable).
bool StartProgram(const std::string& program, const std::vector<std::string>& arguments,
                  const std::string& workingDirectory = "", bool minimized = false);

// Opens a document or address with the desktop's handler.
bool OpenDocument(const std::string& pathOrUrl);

}  // namespace platform
