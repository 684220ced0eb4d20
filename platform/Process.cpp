// Program start through QProcess::startDetached with an argument list.
#include "Process.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QUrl>

namespace platform {

bool StartProgram(const std::string& program, const std::vector<std::string>& arguments,
                  const std::string& workingDirectory) {
    QString exe = QString::fromStdString(program);
    QStringList args;
    for (const auto& a : arguments) args << QString::fromStdString(a);
    if (exe.endsWith(".exe", Qt::CaseInsensitive)) {
        if (!QFileInfo::exists(exe)) return false;
        QString wine = QStandardPaths::findExecutable("wine");
        if (!wine.isEmpty()) {
            args.prepend(exe);
            exe = wine;
        }
    }
    QString dir = workingDirectory.empty() ? QFileInfo(exe).absolutePath() : QString::fromStdString(workingDirectory);
    return QProcess::startDetached(exe, args, dir);
}

bool OpenDocument(const std::string& pathOrUrl) {
    QString s = QString::fromStdString(pathOrUrl);
    QUrl url = s.contains("://") ? QUrl(s) : QUrl::fromLocalFile(s);
    return QDesktopServices::openUrl(url);
}

}  // namespace platform
