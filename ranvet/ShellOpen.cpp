// The shell's "open" verb on this platform: QDesktopServices for documents and addresses, wine for ".exe".
#include "ShellOpen.h"

#include <QFileInfo>
#include <QString>

#include "platform/Process.h"

namespace ranvet {
namespace {

std::function<bool(const ShellRequest&)> g_shell;

bool RunRequest(const ShellRequest& request) {
    if (request.Kind == ShellKind::Program) return platform::StartProgram(request.Target, {});
    return platform::OpenDocument(request.Target);
}

}  // namespace

ShellRequest MakeShellRequest(const std::string& target) {
    const QString text = QString::fromStdString(target);
    if (text.contains("://")) return {ShellKind::Desktop, target};
    const std::string path = QFileInfo(text).absoluteFilePath().toStdString();
    const bool program = text.endsWith(".exe", Qt::CaseInsensitive);
    return {program ? ShellKind::Program : ShellKind::Desktop, path};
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
    return g_shell ? g_shell(request) : RunRequest(request);
}

void SetShellForTesting(std::function<bool(const ShellRequest&)> shell) { g_shell = std::move(shell); }

}  // namespace ranvet
