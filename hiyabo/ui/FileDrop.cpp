// The file drop on a list box: an event filter on its viewport, where Qt delivers drag and drop events.
#include "FileDrop.h"

#include <QAbstractItemView>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>

#include "platform/UriList.h"

namespace {

class FileDropFilter : public QObject {
public:
    FileDropFilter(QObject* parent, std::function<void(const std::vector<std::string>&)> dropped,
                   std::function<bool()> accepting)
        : QObject(parent), dropped_(std::move(dropped)), accepting_(std::move(accepting)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (!Accepting() || DroppedFilePaths(drag->mimeData()).empty()) {
                drag->ignore();
            } else {
                drag->setDropAction(Qt::CopyAction);
                drag->accept();
            }
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            const std::vector<std::string> paths = DroppedFilePaths(drop->mimeData());
            if (!Accepting() || paths.empty()) {
                drop->ignore();
                return true;
            }
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
            dropped_(paths);
            return true;
        }
        default:
            return QObject::eventFilter(watched, event);
        }
    }

private:
    bool Accepting() const { return !accepting_ || accepting_(); }

    std::function<void(const std::vector<std::string>&)> dropped_;
    std::function<bool()> accepting_;
};

}  // namespace

std::vector<std::string> DroppedFilePaths(const QMimeData* data) {
    if (data == nullptr || !data->hasUrls()) return {};
    // The list's own bytes, not QUrl's reading of them: a name that is not UTF-8 stays as it was, and a path
    // with a NUL or another host is left out instead of being cut or taken as local.
    const QByteArray list = data->data(QStringLiteral("text/uri-list"));
    return platform::LocalPathsOfUriList(std::string_view(list.constData(), static_cast<std::size_t>(list.size())));
}

void AcceptFileDrops(QAbstractItemView* view, std::function<void(const std::vector<std::string>&)> dropped,
                     std::function<bool()> accepting) {
    view->setAcceptDrops(true);
    view->viewport()->setAcceptDrops(true);
    view->setDragDropMode(QAbstractItemView::DropOnly);
    view->viewport()->installEventFilter(new FileDropFilter(view, std::move(dropped), std::move(accepting)));
}
