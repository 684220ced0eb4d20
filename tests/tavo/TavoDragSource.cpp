// A stand-in for a file manager in the editor's X11 test: a small window at the position given that
// drags its file (the first argument) as a file URL, as a desktop file manager does.
#include <QApplication>
#include <QDrag>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

namespace {

class FileSource : public QLabel {
public:
    FileSource(const QString& file) : QLabel(file), file_(file) {}

protected:
    void mousePressEvent(QMouseEvent*) override { pressed_ = true; }
    void mouseMoveEvent(QMouseEvent*) override {
        if (!pressed_) return;
        pressed_ = false;
        auto* mime = new QMimeData;
        mime->setUrls({QUrl::fromLocalFile(file_)});
        auto* drag = new QDrag(this);
        drag->setMimeData(mime);
        drag->exec(Qt::CopyAction);
    }

private:
    QString file_;
    bool pressed_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 4) return 2;
    FileSource source(QString::fromLocal8Bit(argv[1]));
    source.setWindowTitle("file-source");
    source.setGeometry(QString(argv[2]).toInt(), QString(argv[3]).toInt(), 120, 60);
    source.show();
    return app.exec();
}
