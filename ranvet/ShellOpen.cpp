// The shell's "open" verb on this platform: QDesktopServices for documents and addresses, wine for
// Windows programs, a direct start for Linux programs.
#include "ShellOpen.h"

#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QString>

#include <cctype>

#include "FileSearch.h"
#include "platform/Process.h"
#include "platform/SafeFile.h"

namespace ranvet {
namespace {

std::function<bool(const ShellRequest&)> g_shell;

bool RunRequest(const ShellRequest& request) {
    if (request.Kind == ShellKind::Desktop) return platform::OpenDocument(request.Target);
    return platform::StartProgram(request.Target, {}, request.WorkingDirectory);
}

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A regular file with an execute bit that the kernel can run: an ELF program or a "#!" script (read
// without blocking, so that a pipe never stops the checker).
bool IsExecutableFile(const std::string& path) {
    if (::access(path.c_str(), X_OK) != 0) return false;
    const auto head = platform::ReadRegularFileStart(path, 4);
    return head && (head->starts_with("#!") || *head == "\x7f" "ELF");
}

}  // namespace

bool IsAddress(const std::string& target) {
    if (QString::fromStdString(target).startsWith("www.", Qt::CaseInsensitive)) return true;
    const std::size_t colon = target.find(':');
    if (colon == std::string::npos || colon < 2 || !IsAsciiLetter(target[0])) return false;
    for (std::size_t i = 1; i < colon; ++i) {
        const char c = target[i];
        if (!IsAsciiLetter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

std::string LocalPath(const std::string& target) {
    if (target.size() >= 2 && IsAsciiLetter(target[0]) && target[1] == ':') {
        // A drive path names a file of the Wine prefix: its drive folder "dosdevices/c:", letter case ignored below.
        const std::string prefix = WinePrefix();
        std::string rest = target.substr(2);
        for (char& c : rest) {
            if (c == '\\') c = '/';
        }
        const std::string drive = prefix + "/dosdevices/" + static_cast<char>(std::tolower(target[0])) + ":";
        const std::string found = prefix.empty() ? "" : FindIgnoringCase(drive, rest);
        return found.empty() ? QDir::cleanPath(QString::fromStdString(drive + "/" + rest)).toStdString() : found;
    }
    return QFileInfo(QString::fromStdString(target)).absoluteFilePath().toStdString();
}

ShellRequest MakeShellRequest(const std::string& target) {
    if (IsAddress(target)) {
        const bool web = QString::fromStdString(target).startsWith("www.", Qt::CaseInsensitive);
        return {ShellKind::Desktop, web ? "http://" + target : target, ""};
    }
    const std::string path = LocalPath(target);
    const std::string here = QDir::currentPath().toStdString();
    if (platform::IsWindowsProgramName(path)) return {ShellKind::Program, path, here};
    if (IsExecutableFile(path)) return {ShellKind::Executable, path, here};
    return {ShellKind::Desktop, path, ""};
}

bool ShellOpen(const std::string& target) {
    if (target.empty()) return false;
    const ShellRequest request = MakeShellRequest(target);
    return g_shell ? g_shell(request) : RunRequest(request);
}

bool OpenDownloadPage(const std::string& address) {
    if (address.empty()) return false;
    ShellRequest request = MakeShellRequest(address);
    request.Kind = ShellKind::Desktop;
    request.WorkingDirectory.clear();
    return g_shell ? g_shell(request) : RunRequest(request);
}

void SetShellForTesting(std::function<bool(const ShellRequest&)> shell) { g_shell = std::move(shell); }

}  // namespace ranvet
