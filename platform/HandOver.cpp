// The hand-over socket: a Unix socket of the user's, one request per connection. A request is its length
// (4 bytes, little-endian) and its words, each ended by a NUL; the instance answers "ok" once it has it all.
#include "HandOver.h"

#include <QDir>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace platform {

namespace {

constexpr int kWaitMs = 5000;
// A request names a handful of snacks; anything longer is not one of ours.
constexpr std::uint32_t kMostBytes = 1 << 20;

std::string SocketPath(const std::string& programName, const std::string& directory) {
    QString dir = directory.empty() ? QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)
                                    : QString::fromStdString(directory);
    if (dir.isEmpty()) dir = QDir::tempPath();
    return (dir + "/" + QString::fromStdString(programName) + ".handover").toStdString();
}

// The socket's address, or false when the path does not fit into one.
bool Address(const std::string& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Waits up to `ms` for `fd` to be ready for `events`.
bool WaitFor(int fd, short events, int ms) {
    pollfd one{fd, events, 0};
    int ready;
    do ready = ::poll(&one, 1, ms);
    while (ready < 0 && errno == EINTR);
    return ready > 0;
}

bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN && WaitFor(fd, POLLOUT, kWaitMs)) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

std::vector<std::string> Words(const std::string& payload) {
    std::vector<std::string> words;
    for (std::size_t at = 0; at < payload.size();) {
        const std::size_t end = payload.find('\0', at);
        if (end == std::string::npos) break;
        words.push_back(payload.substr(at, end - at));
        at = end + 1;
    }
    return words;
}

// One connection: its bytes are gathered as they come, without holding up the event loop.
class Connection : public QObject {
public:
    Connection(int fd, QObject* parent, std::function<void(std::vector<std::string>)> onRequest)
        : QObject(parent), fd_(fd), notifier_(fd, QSocketNotifier::Read, this), onRequest_(std::move(onRequest)) {
        connect(&notifier_, &QSocketNotifier::activated, this, [this] { Read(); });
    }
    ~Connection() override { ::close(fd_); }

private:
    void Read() {
        char chunk[4096];
        const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
        if (n <= 0) return End();
        bytes_.append(chunk, static_cast<std::size_t>(n));
        if (bytes_.size() < 4) return;
        std::uint32_t length = 0;
        for (int i = 0; i < 4; ++i) length |= std::uint32_t{static_cast<unsigned char>(bytes_[i])} << (8 * i);
        if (length > kMostBytes) return End();
        if (bytes_.size() < 4 + std::size_t{length}) return;
        WriteAll(fd_, "ok", 2);
        std::vector<std::string> request = Words(bytes_.substr(4, length));
        // From the event loop, so that a request that opens windows does not run inside this notifier.
        QMetaObject::invokeMethod(
            parent(), [onRequest = onRequest_, request = std::move(request)] { onRequest(request); },
            Qt::QueuedConnection);
        End();
    }
    void End() {
        notifier_.setEnabled(false);
        deleteLater();
    }

    int fd_;
    QSocketNotifier notifier_;
    std::function<void(std::vector<std::string>)> onRequest_;
    std::string bytes_;
};

}  // namespace

HandOverServer::HandOverServer(const std::string& programName,
                               std::function<void(const std::vector<std::string>&)> onRequest,
                               const std::string& directory)
    : onRequest_(std::move(onRequest)) {
    const std::string path = SocketPath(programName, directory);
    sockaddr_un address;
    if (!Address(path, address)) return;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return;
    // The caller holds the instance lock: a socket left there belongs to an instance that is gone. The
    // socket is made readable and writable by the user alone before anyone can connect.
    ::unlink(path.c_str());
    const mode_t mask = ::umask(0077);
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::umask(mask);
    if (!bound || ::listen(fd, 8) != 0) {
        ::close(fd);
        return;
    }
    fd_ = fd;
    path_ = path;
    notifier_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] {
        for (int connection; (connection = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK)) >= 0;) {
            // Only this user's own programs hand anything over.
            ucred peer{};
            socklen_t size = sizeof peer;
            if (::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::getuid()) {
                ::close(connection);
                continue;
            }
            new Connection(connection, notifier_.get(), [this](const std::vector<std::string>& words) {
                if (onRequest_) onRequest_(words);
            });
        }
    });
}

HandOverServer::~HandOverServer() {
    notifier_.reset();  // its connections with it
    if (fd_ >= 0) {
        ::close(fd_);
        ::unlink(path_.c_str());
    }
}

bool HandOverServer::Listening() const { return fd_ >= 0; }

bool HandOverToRunning(const std::string& programName, const std::vector<std::string>& words,
                       const std::string& directory) {
    sockaddr_un address;
    if (!Address(SocketPath(programName, directory), address)) return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    std::string payload;
    for (const std::string& w : words) payload += w + '\0';
    std::string message(4, '\0');
    for (int i = 0; i < 4; ++i) message[static_cast<std::size_t>(i)] = static_cast<char>(payload.size() >> (8 * i));
    message += payload;
    bool handed = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                  payload.size() <= kMostBytes && WriteAll(fd, message.data(), message.size());
    // The answer says the instance has read the whole request.
    char answer[2] = {};
    std::size_t got = 0;
    while (handed && got < 2) {
        if (!WaitFor(fd, POLLIN, kWaitMs)) handed = false;
        const ssize_t n = handed ? ::recv(fd, answer + got, 2 - got, 0) : -1;
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) handed = false;
        else got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return handed && std::memcmp(answer, "ok", 2) == 0;
}

}  // namespace platform
