#pragma once

// The maker's byte tunnel for the Instagram web sign-in: the browser's TLS connections
// to Instagram's web domains leave from the maker's side. Each open connection is a
// TunnelLink that sends upstream in numbered chunks and receives downstream by long
// polling, over plain HTTPS requests. The tunnel only ever sees encrypted bytes.

#include "platform/http/http_client.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace instagram_tunnel {

// The unit of the waits between attempts: 1, 2, then 3 of it.
inline constexpr std::chrono::milliseconds retryStep{300};

inline constexpr std::chrono::milliseconds openLimit{20000};
inline constexpr std::chrono::milliseconds sendLimit{30000};
inline constexpr std::chrono::milliseconds receiveLimit{35000};  // the server holds a poll for up to 20 s
inline constexpr std::chrono::milliseconds closeLimit{10000};

// True when the host, lower-cased, is one of Instagram's web domains or a subdomain of one.
bool viaInstagramTunnel(const QString& host);

}  // namespace instagram_tunnel

// The tunnel would not open a connection. Status 0 when no answer came.
class TunnelRefused : public std::exception {
public:
    TunnelRefused(int status, QString error);
    int status() const { return status_; }
    const QString& error() const { return error_; }
    QString toString() const;  // "TunnelRefused(status, error)"
    const char* what() const noexcept override { return what_.constData(); }

private:
    int status_;
    QString error_;
    QByteArray what_;
};

// The link is closed, or the server gave up on it.
class TunnelClosed : public std::exception {
public:
    const char* what() const noexcept override { return "TunnelClosed"; }
};

// One open tunnel connection. send calls must not overlap, nor receive calls; one
// send and one receive may run at the same time.
class TunnelLink {
public:
    virtual ~TunnelLink() = default;
    // Completes once the server accepted the chunk; TunnelClosed otherwise.
    [[nodiscard]] virtual QCoro::Task<void> send(QByteArray bytes) = 0;
    // The next bytes from the far end; none once the stream ended or failed.
    [[nodiscard]] virtual QCoro::Task<std::optional<QByteArray>> receive() = 0;
    // Tells the server to drop the connection, once. Never fails.
    [[nodiscard]] virtual QCoro::Task<void> close() = 0;
};

// Opens tunnel links. A cheap handle: copies share one client, and links keep it alive.
class InstagramTunnelClient {
public:
    using Read = std::function<std::optional<QString>()>;

    struct Setup {
        std::optional<QUrl> webApiBase;  // none: the deployment's web API base
        std::chrono::milliseconds retryStep = instagram_tunnel::retryStep;
        std::shared_ptr<http::Client> client;  // none: its own client
    };

    InstagramTunnelClient(Read token, Read userId);
    InstagramTunnelClient(Read token, Read userId, Setup setup);

    // A link to port 443 of the host: the tunnel reaches that port only, whatever port says.
    // TunnelRefused on every failure of the tunnel.
    [[nodiscard]] QCoro::Task<std::shared_ptr<TunnelLink>> dial(QString host, int port = 443) const;
    // No request is sent afterwards; running sends and polls end. Waits for the close
    // requests of links still under way, so the server learns of them.
    [[nodiscard]] QCoro::Task<void> close() const;

    const QUrl& base() const;  // the web API base followed by /api/instagram/tunnel/v1

    struct State;

private:
    std::shared_ptr<State> state_;
};
