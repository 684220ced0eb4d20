// Opening an address, a document or a program as the shell's "open" verb does, behind a seam that
// tests replace to record what would have been opened.
#pragma once

#include <functional>
#include <string>

namespace ranvet {

enum class ShellKind {
    Desktop,  // handed to the desktop's handler (addresses, documents)
    Program,  // a ".exe", started through wine
};

struct ShellRequest {
    ShellKind Kind = ShellKind::Desktop;
    std::string Target;  // an address, or an absolute path
};

// What ShellOpen would do with `target`: addresses and documents go to the desktop, a ".exe" is
// started through wine. Relative paths are taken from the current directory.
ShellRequest MakeShellRequest(const std::string& target);

// Opens `target`; false when nothing could be opened (an empty target opens nothing).
bool ShellOpen(const std::string& target);

// Opens a download page with the desktop's handler only: an address from the INI file is never started
// as a program.
bool OpenDownloadPage(const std::string& address);

// Tests install a recorder here; an empty function restores the real desktop and program start.
void SetShellForTesting(std::function<bool(const ShellRequest&)> shell);

}  // namespace ranvet
