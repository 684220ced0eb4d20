// Program icons from the PNG files beside the program.
#include "ProgramIcon.h"

#include <QFileInfo>
#include <QString>

#include "platform/ProgramInfo.h"

// Collects whichever per-size PNG files exist into one QIcon, registering each under its nominal
// size. A missing size is skipped, so the icon may stay null.
QIcon ProgramIcon(const std::string& name) {
    QIcon icon;
    const QString base = QString::fromStdString(platform::ProgramDirectory() + "/" + name);
    for (int size : kProgramIconSizes) {
        const QString file = base + "-" + QString::number(size) + ".png";
        if (QFileInfo(file).isFile()) icon.addFile(file, QSize(size, size));
    }
    return icon;
}
