// Program start through QProcess::startDetached with an argument list.
#include "Process.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QStringList>
#include <QUrl>
#include <utility>

#include "WinePrefix.h"

namespace platform {

bool IsWindowsProgramName(const std::string& name) {
    const QString suffix = QFileInfo(QString::fromStdString(name)).suffix().toLower();
    return suffix == "exe" || suffix == "com" || suffix == "bat" || suffix == "cmd" || suffix == "msi";
}

bool StartProgram(const std::string& program, const std::vector<std::string>& arguments,
                  const std::string& workingDirectory, bool minimized) {
    QString exe = QString::fromStdString(program);
    QStringList args;
    for (const auto& a : arguments) args << QString::fromStdString(a);
    const QString dir =
        workingDirectory.empty() ? QFileInfo(exe).absolutePath() : QString::fromStdString(workingDirectory);
    QProcess process;
    if (IsWindowsProgramName(program)) {
        if (!QFileInfo(exe).isFile()) return false;
        QString wine = QStandardPaths::findExecutable("wine");
        if (!wine.isEmpty()) {
            // "wine start /unix" takes a Linux path and can show the window minimised. It would run the
            // program in the program's folder, so a chosen folder is passed on as "/d ." (the folder wine
            // itself is started in).
            QStringList wineArgs{"start"};
            if (!workingDirectory.empty()) wineArgs << "/d" << ".";
            if (minimized) wineArgs << "/min";
            wineArgs << "/unix" << exe;
            args = wineArgs + args;
            exe = wine;
            // A program installed in a prefix runs there, with its own registry and settings. WINEARCH only
            // matters for making a prefix; one meant for another prefix would make wine refuse this one.
            if (const std::string prefix = WinePrefixOf(program); !prefix.empty()) {
                QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
                environment.insert("WINEPREFIX", QString::fromStdString(prefix));
                environment.remove("WINEARCH");
                process.setProcessEnvironment(environment);
            }
        }
    }
    process.setProgram(exe);
    process.setArguments(args);
    process.setWorkingDirectory(dir);
    return process.startDetached();
}

namespace {
std::function<bool(const std::string&)> g_documentOpener;
}

bool OpenDocument(const std::string& pathOrUrl) {
    QString s = QString::fromStdString(pathOrUrl);
    QUrl url = s.startsWith('/') ? QUrl::fromLocalFile(s) : QUrl(s);
    if (g_documentOpener) return g_documentOpener(url.toString(QUrl::FullyEncoded).toStdString());
    return QDesktopServices::openUrl(url);
}

void SetDocumentOpenerForTesting(std::function<bool(const std::string& url)> opener) {
    g_documentOpener = std::move(opener);
}

}  // namespace platform
