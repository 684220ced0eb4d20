// make_icons: renders each program's SVG icon into the PNG sizes the desktop and the windows use.
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>

#include "common/ProgramIcon.h"

// Renders each SVG named on the command line once per size in kProgramIconSizes and saves the
// results as PNG files in the output folder. The first unreadable SVG or failed save ends the run
// with 1, leaving the pictures already written in place; too few arguments give 2.
int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: make_icons <output folder> <icon.svg>...\n", stderr);
        return 2;
    }
    // Must be set before QGuiApplication is constructed, which picks its platform then; offscreen
    // needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString out = QString::fromLocal8Bit(argv[1]);
    for (int i = 2; i < argc; ++i) {
        const QString svg = QString::fromLocal8Bit(argv[i]);
        QSvgRenderer renderer(svg);
        if (!renderer.isValid()) {
            std::fprintf(stderr, "make_icons: cannot read %s\n", argv[i]);
            return 1;
        }
        const QString name = QFileInfo(svg).completeBaseName();
        for (int size : kProgramIconSizes) {
            QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            renderer.render(&painter);
            // Painting has to be finished before the image is saved below.
            painter.end();
            QStringList files{out + "/" + name + "-" + QString::number(size) + ".png"};
            // The 256 picture is saved twice: hiyabo.svg gives both hiyabo-256.png and hiyabo.png.
            if (size == 256) files << out + "/" + name + ".png";
            for (const QString& file : files)
                if (!image.save(file)) {
                    std::fprintf(stderr, "make_icons: cannot write %s\n", qPrintable(file));
                    return 1;
                }
        }
    }
    return 0;
}
