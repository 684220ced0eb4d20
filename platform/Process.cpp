// Program start through QProcess::startDetached with an argument list.
#include "Process.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QUrl>
#include <utility>

namespace platform {

bool StartProgram(const std::string& program, const std::vector<std::string>& arguments,
                  const std::string& workingDirectory, bool minimized) {
    QString exe = QString::fromStdString(program);
    QStringList args;
    for (const auto& a : arguments) args << QString::fromStdString(a);
    const QString dir =
        workingDirectory.empty() ? QFileInfo(exe).absolutePath() : QString::fromStdString(workingDirectory);
    if (exe.endsWith(".exe", Qt::CaseInsensitive)) {
        if (!QFileInfo::exists(exe)) return false;
        QString wine = QStandardPaths::findExecutable("wine");
        if (!wine.isEmpty()) {
            // "wine start /unix" takes a Linux path and can show the window minimised.
            QStringList wineArgs{"start"};
            if (minimized) wineArgs << "/min";
            wineArgs << "/unix" << exe;
            args = wineArgs + args;
            exe = wine;
        }
    }
    return QProcess::startDetached(exe, args, dir);
}

namespace {
std::function<bool(const std::string&)> g_documentOpener;
}

bool OpenDocument(const std::string& pathOrUrl) {
    QString s = QString::fromStdString(pathOrUrl);
    QUrl url = s.contains("://") ? QUrl(s) : QUrl::fromLocalFile(s);
    if (g_documentOpener) return g_documentOpener(url.toString(QUrl::FullyEncoded).toStdString());
    return QDesktopServices::openUrl(url);
}

void SetDocumentOpenerForTesting(std::function<bool(const std::string& url)> opener) {
    g_documentOpener = std::move(opener);
}

}  // namespace platform
