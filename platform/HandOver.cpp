// The hand-over socket: one request per connection, a QStringList in a QDataStream.
#include "HandOver.h"

#include <QDataStream>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QStringList>

namespace platform {

namespace {

constexpr int kWaitMs = 5000;

QString SocketPath(const std::string& programName, const std::string& directory) {
    QString dir = directory.empty() ? QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)
                                    : QString::fromStdString(directory);
    if (dir.isEmpty()) dir = QDir::tempPath();
    return dir + "/" + QString::fromStdString(programName) + ".handover";
}

}  // namespace

HandOverServer::HandOverServer(const std::string& programName,
                               std::function<void(const std::vector<std::string>&)> onRequest,
                               const std::string& directory)
    : server_(std::make_unique<QLocalServer>()), onRequest_(std::move(onRequest)) {
    const QString path = SocketPath(programName, directory);
    // The caller holds the instance lock: a socket left there belongs to an instance that is gone.
    QLocalServer::removeServer(path);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(path)) return;
    QObject::connect(server_.get(), &QLocalServer::newConnection, server_.get(), [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
                QDataStream in(socket);
                in.startTransaction();
                QStringList words;
                in >> words;
                if (!in.commitTransaction()) return;  // the rest is still on its way
                socket->write("ok", 2);
                socket->flush();
                std::vector<std::string> request;
                for (const QString& w : words) request.push_back(w.toStdString());
                // From the event loop, so that a request that opens windows does not run inside this signal.
                QMetaObject::invokeMethod(
                    server_.get(), [this, request] { if (onRequest_) onRequest_(request); }, Qt::QueuedConnection);
            });
        }
    });
}

HandOverServer::~HandOverServer() {
    if (server_) server_->close();
}

bool HandOverServer::Listening() const { return server_ && server_->isListening(); }

bool HandOverToRunning(const std::string& programName, const std::vector<std::string>& words,
                       const std::string& directory) {
    QLocalSocket socket;
    socket.connectToServer(SocketPath(programName, directory));
    if (!socket.waitForConnected(kWaitMs)) return false;
    QStringList list;
    for (const std::string& w : words) list << QString::fromStdString(w);
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << list;
    socket.write(bytes);
    if (!socket.waitForBytesWritten(kWaitMs)) return false;
    // The answer says the instance has read the whole request.
    while (socket.bytesAvailable() < 2)
        if (!socket.waitForReadyRead(kWaitMs)) return false;
    return socket.read(2) == "ok";
}

}  // namespace platform
