/*
 * Runs an HTTP CONNECT proxy on localhost, guarded by a random Basic secret. Each accepted socket
 * becomes a Connection: onData collects the request head up to the blank line. openConnection then
 * checks the head's form, the credentials, the method and the port. It dials the tunnel for port
 * 443 to hosts passing routeTest and connects directly otherwise, answers 200, and relays. Tunnel
 * traffic flows from the browser into pending, then to sendLoop in chunks. pump carries it back
 * one receive at a time, waiting for each write to flush. While too many bytes wait for the
 * tunnel, reading from the browser pauses, and it resumes once sendLoop has drained them. end()
 * tears a connection down exactly once, and closing ends every connection and then the tunnel
 * client.
 */
#include "data/bridges/local_proxy.h"

#include "data/text/random_id.h"
#include "platform/async/detach.h"
#include "platform/async/promise.h"

#include <QHostAddress>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <set>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// The value is "Basic " plus the base64 of "user:secret", the form authorized() decodes.
QByteArray ProxyCredentials::authorization() const {
    return "Basic " + (user + u':' + secret).toUtf8().toBase64();
}

namespace {

// What the browser may hold in a socket's buffer while its reading is paused.
constexpr qint64 socketBuffer = 65536;
constexpr auto directConnectLimit = 20s;

// Callbacks hold only weak pointers, so a Connection lives while Core's set or a running coroutine
// holds it. ended guards every path after teardown.
struct Connection {
    std::weak_ptr<LocalTunnelProxy::Core> proxy;
    QTcpSocket* client = nullptr;
    QObject* context = nullptr;  // receives this connection's signals; gone once it ends
    QByteArray header;
    bool handled = false;
    bool ended = false;
    bool readingStopped = false;  // the browser's side is not read
    std::shared_ptr<TunnelLink> link;
    QTcpSocket* upstream = nullptr;
    bool upstreamDone = false;  // the direct connection ended; the browser is being flushed
    QByteArray pending;
    bool sending = false;
    bool paused = false;  // stopped because too much waits for the tunnel
};

using ConnectionRef = std::shared_ptr<Connection>;

}  // namespace

// The connections set is what keeps idle connections alive. end() erases from it, and the
// connection goes once coroutines holding it finish.
struct LocalTunnelProxy::Core {
    QTcpServer server;
    InstagramTunnelClient tunnel;
    Options options;
    ProxyCredentials credentials;
    std::set<ConnectionRef> connections;
    bool closed = false;

    explicit Core(InstagramTunnelClient t) : tunnel(std::move(t)) {}
};

namespace {

using Core = LocalTunnelProxy::Core;

// deleteLater rather than delete, because end() can run from inside the socket's own signal
// handlers.
void destroySocket(QTcpSocket* socket) {
    if (!socket) return;
    socket->disconnectFromHost();  // nothing is left to write: this closes at once
    socket->abort();
    socket->deleteLater();
}

// The context's connections are cut before the sockets are aborted, so abort's signals cannot
// reach this connection's handlers again. Erasing from the set may drop Core's reference, but the
// caller's ConnectionRef keeps the object alive through the rest of this function.
void end(const ConnectionRef& c) {
    if (c->ended) return;
    c->ended = true;
    if (auto core = c->proxy.lock()) core->connections.erase(c);
    if (c->context) {
        c->context->deleteLater();
        QObject::disconnect(c->client, nullptr, c->context, nullptr);
        if (c->upstream) QObject::disconnect(c->upstream, nullptr, c->context, nullptr);
        c->context = nullptr;
    }
    destroySocket(std::exchange(c->client, nullptr));
    if (auto link = std::exchange(c->link, nullptr)) link->close();  // not awaited
    destroySocket(std::exchange(c->upstream, nullptr));
}

// True once everything written has gone to the system; false when the socket broke or went.
QCoro::Task<bool> flushed(QPointer<QTcpSocket> socket) {
    if (!socket || socket->state() != QAbstractSocket::ConnectedState) co_return false;
    if (socket->bytesToWrite() == 0) co_return true;
    async::Promise<bool> done;
    auto* watch = new QObject(socket.data());  // goes with the socket
    QObject::connect(socket.data(), &QIODevice::bytesWritten, watch, [socket, done]() mutable {
        if (socket && socket->bytesToWrite() == 0) done.resolve(true);
    });
    QObject::connect(socket.data(), &QAbstractSocket::disconnected, watch, [done]() mutable { done.resolve(false); });
    QObject::connect(socket.data(), &QAbstractSocket::errorOccurred, watch, [done]() mutable { done.resolve(false); });
    QObject::connect(watch, &QObject::destroyed, [done]() mutable { done.resolve(false); });
    const bool ok = co_await done;
    if (socket) watch->deleteLater();
    co_return ok;
}

// Lets a refusal or the far end's last bytes reach the browser before the socket is closed.
QCoro::Task<void> endAfterFlush(ConnectionRef c) {
    if (c->ended) co_return;
    auto flushing = flushed(c->client);
    co_await std::move(flushing);  // flushed or broken: either way it ends
    end(c);
}

void notifyPaused(const ConnectionRef& c, bool paused) {
    if (auto core = c->proxy.lock(); core && core->options.onReadingPaused) core->options.onReadingPaused(paused);
}

void onReadable(const ConnectionRef& c);

// The timer is bound to context, so if the connection ends first and context is deleted, the call
// never runs.
void resumeReading(const ConnectionRef& c) {
    if (c->ended) return;
    c->readingStopped = false;
    // Later, not from inside the caller: what waits in the socket is read as new data.
    std::weak_ptr<Connection> weak = c;
    QTimer::singleShot(0, c->context, [weak] {
        if (auto live = weak.lock()) onReadable(live);
    });
}

// handled is set so later browser data goes to toUpstream, which drops it because there is neither
// a link nor an upstream. A 407, for example, adds the Proxy-Authenticate line before
// Content-Length.
void refuse(const ConnectionRef& c, int status, const char* reason, QByteArray extraHeaders = {}) {
    if (c->ended) return;
    c->handled = true;
    c->client->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n" + extraHeaders +
                     "Content-Length: 0\r\nConnection: close\r\n\r\n");
    endAfterFlush(c);
}

// The sending flag keeps a single loop per connection, since TunnelLink sends must not overlap.
// Bytes arriving during a send are appended to pending and taken on the next pass. A send failure
// ends the connection, and reading resumes only once pending has fallen below resumeBelow.
QCoro::Task<void> sendLoop(ConnectionRef c) {
    c->sending = true;
    const auto link = c->link;
    try {
        while (!c->pending.isEmpty() && !c->ended) {
            const QByteArray block = std::exchange(c->pending, {});
            for (qsizetype at = 0; at < block.size() && !c->ended; at += LocalTunnelProxy::chunkLimit) {
                auto sending = link->send(block.mid(at, LocalTunnelProxy::chunkLimit));
                co_await std::move(sending);
            }
            if (c->paused && c->pending.size() < LocalTunnelProxy::resumeBelow && !c->ended) {
                c->paused = false;
                resumeReading(c);
                notifyPaused(c, false);
            }
        }
    } catch (...) {
        end(c);
    }
    c->sending = false;
}

// A direct connection writes straight through unless its far end is done. For the tunnel, bytes
// queue in pending, and crossing pauseAbove stops reading from the browser until sendLoop drains
// them.
void toUpstream(const ConnectionRef& c, const QByteArray& data) {
    if (c->ended || data.isEmpty()) return;
    if (c->upstream) {
        if (!c->upstreamDone) c->upstream->write(data);
        return;
    }
    if (!c->link) return;  // after a refusal data goes nowhere
    c->pending += data;
    if (c->pending.size() > LocalTunnelProxy::pauseAbove && !c->paused) {
        c->paused = true;
        c->readingStopped = true;
        notifyPaused(c, true);
    }
    if (!c->sending) sendLoop(c);
}

// Each write is flushed before the next receive, so a slow browser holds data back in the tunnel
// instead of in memory. The stream ending, a failure or a broken browser socket all end the
// connection.
QCoro::Task<void> pump(ConnectionRef c) {
    const auto link = c->link;
    try {
        while (!c->ended) {
            auto receiving = link->receive();
            const auto bytes = co_await std::move(receiving);
            if (!bytes || c->ended) break;
            c->client->write(*bytes);
            auto flushing = flushed(c->client);
            if (!co_await std::move(flushing)) break;
        }
    } catch (...) {}
    end(c);
}

// Constant time over the expected text, so the answer tells nothing of how much matched.
bool sameSecret(QByteArrayView given, QByteArrayView expected) {
    size_t diff = size_t(given.size()) ^ size_t(expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) diff |= uchar(i < given.size() ? given[i] : 0) ^ uchar(expected[i]);
    return diff == 0;
}

bool authorized(const QStringList& headerLines, const ProxyCredentials& credentials) {
    for (qsizetype i = 1; i < headerLines.size(); ++i) {
        const QString& line = headerLines[i];
        const qsizetype colon = line.indexOf(u':');
        if (colon <= 0 || line.left(colon).trimmed().compare(u"proxy-authorization", Qt::CaseInsensitive) != 0)
            continue;
        const QByteArray value = line.mid(colon + 1).trimmed().toLatin1();
        const qsizetype blank = value.indexOf(' ');
        if (blank < 0 || value.left(blank).compare("basic", Qt::CaseInsensitive) != 0) return false;
        const auto decoded =
            QByteArray::fromBase64Encoding(value.mid(blank + 1).trimmed(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded) return false;
        return sameSecret(*decoded, (credentials.user + u':' + credentials.secret).toUtf8());
    }
    return false;
}

struct Target {
    QString host;
    int port = 0;  // 0: none
};

// Splits at the last colon, so "[::1]:443" gives host "::1" and port 443. A port that is not 1 to
// 5 digits gives 0, and text without a colon gives an empty host. "99999" parses to 99999 and is
// rejected later by the range check.
Target targetOf(const QString& text) {
    Target target;
    const qsizetype colon = text.lastIndexOf(u':');
    if (colon <= 0) return target;
    target.host = text.left(colon);
    const QString digits = text.mid(colon + 1);
    bool ok = digits.size() >= 1 && digits.size() <= 5;
    for (const QChar ch : digits) ok = ok && ch >= u'0' && ch <= u'9';
    target.port = ok ? digits.toInt() : 0;
    if (target.host.size() >= 2 && target.host.startsWith(u'[') && target.host.endsWith(u']'))
        target.host = target.host.mid(1, target.host.size() - 2);
    return target;
}

// scope lives in the coroutine frame, so its signal connections and the 20 s timer end with the
// coroutine. A timeout and a socket error both throw SocketFailure.
QCoro::Task<std::unique_ptr<QTcpSocket>> connectDirect(QString host, quint16 port) {
    auto socket = std::make_unique<QTcpSocket>();
    async::Promise<bool> done;
    QObject scope;
    QObject::connect(socket.get(), &QAbstractSocket::connected, &scope, [done]() mutable { done.resolve(true); });
    QObject::connect(socket.get(), &QAbstractSocket::errorOccurred, &scope, [done]() mutable { done.resolve(false); });
    QTimer::singleShot(directConnectLimit, &scope, [done]() mutable { done.resolve(false); });
    socket->connectToHost(host, port);
    const bool ok = co_await done;
    if (!ok)
        throw SocketFailure(u"proxy: cannot connect to %1:%2: %3"_s.arg(host).arg(port).arg(socket->errorString()));
    co_return socket;
}

// finish forwards any last bytes and then ends the connection once the browser socket has flushed.
// Both handlers are bound to context, so they stop firing after end().
void listenUpstream(const ConnectionRef& c) {
    std::weak_ptr<Connection> weak = c;
    const auto forward = [weak] {
        auto live = weak.lock();
        if (!live || live->ended || !live->upstream) return;
        live->client->write(live->upstream->readAll());
    };
    // The far end's last bytes still reach the browser before its socket closes.
    const auto finish = [weak] {
        auto live = weak.lock();
        if (!live || live->ended || live->upstreamDone) return;
        live->upstreamDone = true;
        if (live->upstream->bytesAvailable() > 0) live->client->write(live->upstream->readAll());
        endAfterFlush(live);
    };
    QObject::connect(c->upstream, &QIODevice::readyRead, c->context, forward);
    QObject::connect(c->upstream, &QAbstractSocket::disconnected, c->context, finish);
    QObject::connect(c->upstream, &QAbstractSocket::errorOccurred, c->context, finish);
    forward();  // what came before anyone listened
}

QCoro::Task<void> openConnection(ConnectionRef c, QString head, QByteArray early) {
    const auto core = c->proxy.lock();
    if (!core) co_return;
    const QStringList lines = head.split(u"\r\n"_s);
    const QStringList parts = lines.value(0).split(u' ');
    if (parts.size() != 3 || !parts[2].startsWith(u"HTTP/"_s)) co_return refuse(c, 400, "Bad Request");
    if (!authorized(lines, core->credentials))
        co_return refuse(c, 407, "Proxy Authentication Required", "Proxy-Authenticate: Basic realm=\"ravlen\"\r\n");
    if (parts[0] != u"CONNECT") co_return refuse(c, 405, "Method Not Allowed");
    const Target target = targetOf(parts[1]);
    if (target.host.isEmpty() || target.port < 1 || target.port > 65535) co_return refuse(c, 400, "Bad Request");
    if (target.port != 80 && target.port != 443) co_return refuse(c, 403, "Forbidden");

    const auto routeTest = core->options.routeTest ? core->options.routeTest : instagram_tunnel::viaInstagramTunnel;
    const auto direct = core->options.directConnect ? core->options.directConnect : connectDirect;
    const bool tunnelled = target.port == 443 && routeTest(target.host);
    std::shared_ptr<TunnelLink> link;
    std::unique_ptr<QTcpSocket> upstream;
    bool failed = false;
    try {
        if (tunnelled) {
            auto dialing = core->tunnel.dial(target.host, target.port);
            link = co_await std::move(dialing);
        } else {
            auto connecting = direct(target.host, quint16(target.port));
            upstream = co_await std::move(connecting);
        }
    } catch (...) {
        failed = true;
    }
    if (failed || (!link && !upstream)) co_return refuse(c, 502, "Bad Gateway");
    // The browser may leave while dialing. The link is then closed here, and the unique_ptr
    // deletes the direct socket.
    if (c->ended) {
        if (link) link->close();
        co_return;  // the socket goes with upstream
    }

    c->client->write("HTTP/1.1 200 Connection Established\r\n\r\n");
    if (link) {
        c->link = std::move(link);
        pump(c);
    } else {
        // Ownership passes to the Connection, and destroySocket deletes it.
        upstream->setParent(nullptr);
        c->upstream = upstream.release();
        listenUpstream(c);
    }
    // Bytes the browser sent after the header, before the reply, go first. Reading then resumes,
    // unless those bytes already paused it.
    toUpstream(c, early);
    if (!c->paused) resumeReading(c);
}

// Once the blank line arrives, reading stops until openConnection has decided, and whatever
// follows the blank line is kept as early data. A head longer than headerLimit without a blank
// line is refused with 400.
void onData(const ConnectionRef& c, QByteArray data) {
    if (c->ended) return;
    if (c->handled) return toUpstream(c, data);
    c->header += data;
    const qsizetype blank = c->header.indexOf("\r\n\r\n");
    if (blank >= 0) {
        c->handled = true;
        c->readingStopped = true;
        const QString head = QString::fromLatin1(c->header.left(blank));
        const QByteArray early = c->header.mid(blank + 4);
        c->header.clear();
        openConnection(c, head, early);
        return;
    }
    if (c->header.size() > LocalTunnelProxy::headerLimit) refuse(c, 400, "Bad Request");
}

// Reads in socketBuffer-sized pieces until the connection ends, reading stops or the socket is
// empty.
void onReadable(const ConnectionRef& c) {
    while (!c->ended && !c->readingStopped && c->client->bytesAvailable() > 0) onData(c, c->client->read(socketBuffer));
}

// The server no longer owns the socket, and the Connection takes charge of it. A socket arriving
// after close is deleted at once. The final onReadable picks up data that came before the handlers
// were connected.
void accept(const std::shared_ptr<Core>& core, QTcpSocket* socket) {
    socket->setParent(nullptr);
    if (core->closed) {
        delete socket;
        return;
    }
    auto c = std::make_shared<Connection>();
    c->proxy = core;
    c->client = socket;
    c->context = new QObject();
    socket->setReadBufferSize(socketBuffer);  // so a paused connection stops taking from the system
    core->connections.insert(c);
    std::weak_ptr<Connection> weak = c;
    const auto finish = [weak] {
        if (auto live = weak.lock()) end(live);
    };
    QObject::connect(socket, &QIODevice::readyRead, c->context, [weak] {
        if (auto live = weak.lock()) onReadable(live);
    });
    QObject::connect(socket, &QAbstractSocket::disconnected, c->context, finish);
    QObject::connect(socket, &QAbstractSocket::errorOccurred, c->context, finish);
    onReadable(c);
}

void endAll(const std::shared_ptr<Core>& core) {
    core->closed = true;
    core->server.close();
    // Iterates over a copy because end() erases from the set.
    const auto open = core->connections;  // ending removes members
    for (const auto& c : open) end(c);
}

// Only the first call does the work; a later call returns at once without waiting for the tunnel
// to close.
QCoro::Task<void> closeProxy(std::shared_ptr<Core> core) {
    if (core->closed) co_return;
    endAll(core);
    auto closing = core->tunnel.close();
    co_await std::move(closing);
}

}  // namespace

std::unique_ptr<LocalTunnelProxy> LocalTunnelProxy::start(InstagramTunnelClient tunnel) {
    return start(std::move(tunnel), Options());
}

// Listens on localhost only, on a port the system picks. The user name is fixed and the secret is
// a fresh hex id for each proxy. A listen failure throws SocketFailure.
std::unique_ptr<LocalTunnelProxy> LocalTunnelProxy::start(InstagramTunnelClient tunnel, Options options) {
    auto core = std::make_shared<Core>(std::move(tunnel));
    core->options = std::move(options);
    core->credentials = ProxyCredentials{u"ravlen"_s, random_id::newHexId()};
    if (!core->server.listen(QHostAddress::LocalHost, 0)) throw SocketFailure(core->server.errorString());
    std::weak_ptr<Core> weak = core;
    QObject::connect(&core->server, &QTcpServer::newConnection, &core->server, [weak] {
        auto live = weak.lock();
        if (!live) return;
        while (live->server.hasPendingConnections()) accept(live, live->server.nextPendingConnection());
    });
    return std::unique_ptr<LocalTunnelProxy>(new LocalTunnelProxy(std::move(core)));
}

LocalTunnelProxy::LocalTunnelProxy(std::shared_ptr<Core> core) : core_(std::move(core)) {}

// The tunnel close is detached because a destructor cannot await it.
LocalTunnelProxy::~LocalTunnelProxy() {
    if (core_->closed) return;
    endAll(core_);
    async::detach(core_->tunnel.close());  // runs on by itself
}

quint16 LocalTunnelProxy::port() const {
    return core_->server.serverPort();
}

ProxyCredentials LocalTunnelProxy::credentials() const {
    return core_->credentials;
}

QCoro::Task<void> LocalTunnelProxy::close() {
    return closeProxy(core_);
}
