/*
 * Keeps one running instance per user. A start takes an exclusive flock on a file in a per-user
 * folder; failing that, it sends its arguments over a Unix socket to the holder, which checks the
 * peer's uid, answers "OK\n" and emits them. The message is a header, a big-endian count, then
 * length-prefixed UTF-8 arguments; decodeHandOver tells data that is still incomplete (nullopt
 * alone) from data that can never be valid (invalid set), so the server either waits for more
 * bytes or drops the peer. claimInstance retries within handOverLimit and tries the lock again
 * between tries.
 */
#include "runner/single_instance.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QTimer>
#include <QtEndian>
#include <cstring>
#include <cerrno>
#include <memory>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const QByteArray header = "RAVLEN-ARGS 1\n"_ba;
constexpr int connectionLimitMs = 2000;

bool waitFor(int fd, short events, int timeoutMs) {
    pollfd p{fd, events, 0};
    int r;
    // Interrupted polls restart with the whole timeout; the result is true only when a wanted
    // event is set.
    while ((r = ::poll(&p, 1, timeoutMs)) < 0 && errno == EINTR) {}
    return r == 1 && (p.revents & events);
}

}  // namespace

std::optional<QString> instanceFolder(QString* whyNot) {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray path = !runtime.isEmpty() ? QByteArray(runtime + "/RavlenChat")
                                               : QByteArray("/tmp/RavlenChat-" + QByteArray::number(::getuid()));
    ::mkdir(path.constData(), 0700);
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        *whyNot = u"%1 is not a folder"_s.arg(QString::fromLocal8Bit(path));
        return std::nullopt;
    }
    // The folder must belong to this user with no group or other bits: mode 0755 gives 055 and is
    // refused, 0700 gives 0.
    if (st.st_uid != ::getuid() || (st.st_mode & 077) != 0) {
        *whyNot = u"%1 is open to other users"_s.arg(QString::fromLocal8Bit(path));
        return std::nullopt;
    }
    return QFile::decodeName(path);
}

QString instanceSocketPath(const QString& folder) {
    return folder + u"/instance.sock"_s;
}

std::optional<InstanceLock> InstanceLock::tryTake(const QString& folder) {
    const QByteArray path = QFile::encodeName(folder + u"/instance.lock"_s);
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return std::nullopt;
    // Non-blocking, so a lock held by another process fails at once; the lock lasts while fd stays
    // open.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    return InstanceLock(fd);
}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
    if (this != &other) {
        // The lock held by this object is released before it takes the other's descriptor.
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

InstanceLock::~InstanceLock() {
    if (fd_ >= 0) ::close(fd_);
}

QByteArray encodeHandOver(const QStringList& arguments) {
    QByteArray bytes = header;
    auto append32 = [&](quint32 v) {
        const quint32 big = qToBigEndian(v);
        bytes.append(reinterpret_cast<const char*>(&big), 4);
    };
    // ["a", "bc"] becomes the header, 00 00 00 02, 00 00 00 01 "a", 00 00 00 02 "bc".
    append32(quint32(arguments.size()));
    for (const auto& a : arguments) {
        const QByteArray utf8 = a.toUtf8();
        append32(quint32(utf8.size()));
        bytes.append(utf8);
    }
    return bytes;
}

std::optional<QStringList> decodeHandOver(const QByteArray& bytes, bool* invalid) {
    *invalid = false;
    if (bytes.size() > maxHandOverBytes) return *invalid = true, std::nullopt;
    // Bytes that are so far a prefix of the header are not invalid, so a message split anywhere
    // can still be waited for.
    if (!header.startsWith(bytes.left(header.size()))) return *invalid = true, std::nullopt;
    qsizetype at = header.size();
    auto read32 = [&](quint32* v) {
        if (bytes.size() - at < 4) return false;
        *v = qFromBigEndian<quint32>(bytes.constData() + at);
        at += 4;
        return true;
    };
    quint32 count = 0;
    // Input shorter than the header, or without a full count, means more bytes are needed.
    if (bytes.size() < at || !read32(&count)) return std::nullopt;
    if (count > quint32(maxHandOverArguments)) return *invalid = true, std::nullopt;
    QStringList arguments;
    for (quint32 i = 0; i < count; ++i) {
        quint32 length = 0;
        if (!read32(&length)) return std::nullopt;
        if (length > quint32(maxHandOverArgumentBytes)) return *invalid = true, std::nullopt;
        // An allowed length whose bytes have not all arrived is incomplete, not invalid.
        if (bytes.size() - at < qsizetype(length)) return std::nullopt;
        arguments.append(QString::fromUtf8(bytes.constData() + at, qsizetype(length)));
        at += length;
    }
    // Bytes after the last argument make the message invalid.
    if (at != bytes.size()) return *invalid = true, std::nullopt;
    return arguments;
}

bool handOverOnce(const QString& folder, const QStringList& arguments, int timeoutMs) {
    const QByteArray path = QFile::encodeName(instanceSocketPath(folder));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path needs room for the path and its terminating zero, hence the greater-or-equal test.
    if (size_t(path.size()) >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    bool ok = false;
    const QByteArray message = encodeHandOver(arguments);
    do {
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            // A non-blocking connect may still be in progress; writability then marks it done.
            if (errno != EINPROGRESS && errno != EAGAIN) break;
            if (!waitFor(fd, POLLOUT, timeoutMs)) break;
        }
        qsizetype sent = 0;
        while (sent < message.size()) {
            // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE.
            const ssize_t n = ::send(fd, message.constData() + sent, size_t(message.size() - sent), MSG_NOSIGNAL);
            if (n > 0) sent += n;
            else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                if (!waitFor(fd, POLLOUT, timeoutMs)) break;
            } else break;
        }
        if (sent < message.size() || !waitFor(fd, POLLIN, timeoutMs)) break;
        char answer[3] = {};
        // Success needs exactly "OK\n" in a single receive; each wait above may use the full
        // timeoutMs.
        ok = ::recv(fd, answer, sizeof answer, 0) == 3 && std::memcmp(answer, "OK\n", 3) == 0;
    } while (false);
    ::close(fd);
    return ok;
}

InstanceStart claimInstance(const QString& folder, const QStringList& arguments, std::optional<InstanceLock>* lock) {
    *lock = InstanceLock::tryTake(folder);
    if (*lock) return InstanceStart::first;
    // An instance that takes connections but never answers would make each try last its
    // whole wait; the tries share one limit instead.
    const auto deadline = std::chrono::steady_clock::now() + handOverLimit;
    // At most 50 tries, each given up to 500 ms or the time left, with 100 ms between them.
    for (int attempt = 0; attempt < 50; ++attempt) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        if (handOverOnce(folder, arguments, int(std::min<long long>(500, left.count()))))
            return InstanceStart::handedOver;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // The running instance may have ended meanwhile; then this start is the instance.
        *lock = InstanceLock::tryTake(folder);
        if (*lock) return InstanceStart::first;
    }
    return InstanceStart::refused;
}

InstanceServer::InstanceServer(QObject* parent) : QObject(parent) {
    // Limits the socket file to the user; the peer uid check in accept() also applies.
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, &InstanceServer::accept);
}

bool InstanceServer::listen(const QString& folder) {
    // Only the lock holder gets here, so a socket file left behind is stale.
    const QString path = instanceSocketPath(folder);
    QLocalServer::removeServer(path);
    return server_.listen(path);
}

void InstanceServer::accept() {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        ucred peer{};
        socklen_t size = sizeof peer;
        // SO_PEERCRED gives the connecting process's uid; another user's connection is dropped.
        if (::getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 ||
            peer.uid != ::getuid()) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // The buffer lives as long as the socket's connections; a peer that never finishes,
        // or that left before it was accepted, goes at the deadline.
        auto buffer = std::make_shared<QByteArray>();
        // The timer is a child of the socket, so it goes when the socket is deleted.
        auto* deadline = new QTimer(socket);
        deadline->setSingleShot(true);
        connect(deadline, &QTimer::timeout, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        deadline->start(connectionLimitMs);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, socket, [this, socket, buffer] {
            // Data collects until it decodes; invalid data aborts at once, complete data is
            // answered with "OK\n" before the command line is emitted.
            buffer->append(socket->readAll());
            bool invalid = false;
            const auto arguments = decodeHandOver(*buffer, &invalid);
            if (invalid) {
                socket->abort();
                return;
            }
            if (!arguments) return;
            socket->write("OK\n");
            socket->disconnectFromServer();
            Q_EMIT commandLineReceived(*arguments);
        });
    }
}
