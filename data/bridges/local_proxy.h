#pragma once

// A small HTTP CONNECT proxy on 127.0.0.1 for the embedded browser of the Instagram
// web sign-in. Connections to port 443 of Instagram's web domains go through the
// maker's tunnel; other destinations on ports 80 and 443 are connected directly. It
// relays opaque byte streams only (CONNECT and nothing else).
//
// It runs under the user's token, so it is no open relay: it listens on the loopback
// address only, serves only the client that holds its per-start credentials (sent as
// Proxy-Authorization Basic), and refuses every port but 80 and 443.

#include "data/bridges/instagram_tunnel.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>
#include <stdexcept>

class QTcpSocket;

// What the browser view passes as its proxy user name and password.
struct ProxyCredentials {
    QString user;
    QString secret;

    bool operator==(const ProxyCredentials&) const = default;
    QByteArray authorization() const;  // the Proxy-Authorization value: "Basic " + base64(user:secret)
};

// The proxy as the chat service hands it out.
class InstagramProxy {
public:
    virtual ~InstagramProxy() = default;
    virtual quint16 port() const = 0;
    virtual ProxyCredentials credentials() const = 0;
    // Only the first call acts.
    [[nodiscard]] virtual QCoro::Task<void> close() = 0;
};

// The platform could not give the proxy its listening socket.
class SocketFailure : public std::runtime_error {
public:
    explicit SocketFailure(const QString& message) : std::runtime_error(message.toStdString()) {}
};

class LocalTunnelProxy : public InstagramProxy {
public:
    static constexpr qsizetype headerLimit = 8192;
    static constexpr qsizetype chunkLimit = 16384;   // one tunnel request each
    static constexpr qsizetype pauseAbove = 262144;  // bytes waiting for the tunnel
    static constexpr qsizetype resumeBelow = 65536;

    using RouteTest = std::function<bool(const QString& host)>;
    // A connected plain TCP socket; throws on failure.
    using DirectConnect = std::function<QCoro::Task<std::unique_ptr<QTcpSocket>>(QString host, quint16 port)>;

    struct Options {
        RouteTest routeTest;          // none: instagram_tunnel::viaInstagramTunnel
        DirectConnect directConnect;  // none: a TCP connection with a 20 s limit
        // Told when reading from a browser connection pauses (true) and resumes (false).
        std::function<void(bool paused)> onReadingPaused;
    };

    // Listens on 127.0.0.1 at a port the system chooses; SocketFailure when it cannot.
    // The proxy owns the tunnel client from here on and closes it with itself.
    static std::unique_ptr<LocalTunnelProxy> start(InstagramTunnelClient tunnel);
    static std::unique_ptr<LocalTunnelProxy> start(InstagramTunnelClient tunnel, Options options);
    ~LocalTunnelProxy() override;

    quint16 port() const override;
    ProxyCredentials credentials() const override;  // fresh for every start
    // Stops listening, ends every connection, then closes the tunnel client.
    [[nodiscard]] QCoro::Task<void> close() override;

    struct Core;

private:
    explicit LocalTunnelProxy(std::shared_ptr<Core> core);
    std::shared_ptr<Core> core_;
};
