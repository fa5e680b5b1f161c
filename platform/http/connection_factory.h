#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>

namespace http {

// Where one connection goes and how its TLS is made.
struct Route {
    // Connect here instead of the request's host and port (a relay); none: direct.
    std::optional<QString> connectHost;
    std::optional<int> connectPort;
    // The TLS server name to send and verify instead of the request's host (none or empty:
    // the request's host).
    std::optional<QString> serverName;
    // SHA-256 of a certificate's DER bytes (64 lower-case hex digits). A certificate
    // that fails normal validation is accepted when its digest equals this.
    std::optional<QByteArray> pinnedDigest;

    bool operator==(const Route&) const = default;
};

// Decides the route of each request; asked for every new request.
class ConnectionFactory {
public:
    virtual ~ConnectionFactory() = default;
    virtual Route route(const QUrl& url) const = 0;
};

// The factory every client uses unless it was given its own; installed once at start-up.
void installProcessConnectionFactory(std::shared_ptr<const ConnectionFactory> factory);
std::shared_ptr<const ConnectionFactory> processConnectionFactory();

// SHA-256 of DER bytes as 64 lower-case hex digits.
QByteArray certificateDigest(const QByteArray& der);

}  // namespace http
