// Opening an address, a document or a program as the shell's "open" verb does, behind a seam that
// tests replace to record what would have been opened.
#pragma once

#include <functional>
#include <string>

namespace ranvet {

enum class ShellKind {
    Desktop,     // handed to the desktop's handler (addresses, documents)
    Program,     // a Windows program (".exe", ".com", ".bat", ".cmd", ".msi"), started through wine
    Executable,  // a Linux program or script with its execute bit, started directly
};

struct ShellRequest {
    ShellKind Kind = ShellKind::Desktop;
    std::string Target;            // an address, or an absolute path
    std::string WorkingDirectory;  // programs run in the checker's current directory; "" for the desktop
};

// True for an address: "scheme:" with a scheme of two or more letters, digits, "+", "-" or "."
// ("C:\x" is a drive, not a scheme), or a name starting with "www.".
bool IsAddress(const std::string& target);

// The local path of `target`: an absolute path as it is, a Windows drive path ("C:\setup.exe") through
// the Wine prefix's drive folders, anything else from the current directory.
std::string LocalPath(const std::string& target);

// What ShellOpen would do with `target`: addresses ("www." ones as "http://www.") and documents go to
// the desktop, a Windows program is started through wine, an executable file (a program or a "#!"
// script with its execute bit) is started directly; programs run in the current directory.
ShellRequest MakeShellRequest(const std::string& target);

// Opens `target`; false when nothing could be opened (an empty target opens nothing).
bool ShellOpen(const std::string& target);

// Opens a download page with the desktop's handler only: an address from the INI file is never started
// as a program.
bool OpenDownloadPage(const std::string& address);

// Tests install a recorder here; an empty function restores the real desktop and program start.
void SetShellForTesting(std::function<bool(const ShellRequest&)> shell);

}  // namespace ranvet
