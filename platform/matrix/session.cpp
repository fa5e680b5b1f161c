#include "platform/matrix/session.h"

#include "platform/matrix/api/auth.h"
#include "platform/matrix/client.h"
#include "platform/matrix/client_impl.h"
#include "platform/matrix/matrix_error.h"

#include <QDateTime>

using namespace Qt::StringLiterals;

namespace matrix {

QString Session::describe() const {
    return userId + u" on "_s + homeserver.toString() + u" (device "_s + deviceId + u')';
}

namespace {

QString jwtType() {
    return u"org.matrix.login.jwt"_s;
}
QString passwordType() {
    return u"m.login.password"_s;
}

bool isLoopbackHost(const QString& host) {
    if (host.compare(u"localhost"_s, Qt::CaseInsensitive) == 0 || host == u"::1") return true;
    const QStringList parts = host.split(u'.');
    if (parts.size() != 4) return false;
    for (const auto& part : parts) {
        bool ok = false;
        const int n = part.toInt(&ok);
        if (!ok || n < 0 || n > 255) return false;
    }
    return parts[0] == u"127";
}

// The server a login answer points to: every later request carries the token there. Plain http
// would show the token on the network, so it is taken only to this machine's loopback and only
// when the login itself went over http (a local server); never a step down from https.
bool trustedHomeserver(const QUrl& url, const QUrl& loginServer) {
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty()) return false;
    if (url.scheme() == u"https") return true;
    return url.scheme() == u"http" && loginServer.scheme() == u"http" && isLoopbackHost(url.host());
}

Session sessionOf(const api::LoginAnswer& answer, const QUrl& server) {
    Session s;
    s.userId = answer.userId;
    s.deviceId = answer.deviceId;
    s.accessToken = answer.accessToken;
    const auto named = answer.wellKnownHomeserver;
    s.homeserver = named && trustedHomeserver(*named, server) ? *named : server;
    if (answer.expiresInMs) s.expiresAtMs = QDateTime::currentMSecsSinceEpoch() + *answer.expiresInMs;
    return s;
}

QCoro::Task<void> loginWith(std::shared_ptr<Client> client, api::LoginRequest request) {
    auto& d = client->impl();
    const QUrl server = d.transport.homeserver();
    auto answer = co_await api::login(d.transport, request);
    const Session session = sessionOf(answer, server);
    // A new account's data never mixes with the old one's, also after a soft logout.
    if (!d.accountUserId.isEmpty() && d.accountUserId != session.userId) co_await client->clearSession();
    co_await d.store->saveSession(session);
    d.setSession(session, LoginState::signedIn);
}

QCoro::Task<void> endSession(std::shared_ptr<Client> client, bool everywhere) {
    auto& d = client->impl();
    d.syncLoop->stop();
    if (d.session) {
        try {
            if (everywhere) co_await api::logoutAll(d.transport);
            else co_await api::logout(d.transport);
        } catch (const std::exception&) {
            // The local session ends anyway; the server forgets the token on its own.
        }
    }
    co_await client->clearSession();
}

}  // namespace

QCoro::Task<HomeserverInfo> Client::checkHomeserver(QUrl server) {
    auto self = shared_from_this();
    auto& d = self->impl();
    HomeserverInfo info;
    info.homeserver = server;
    auto known = co_await api::wellKnown(*d.http, server);
    if (known) info.homeserver = known->homeserver;
    d.transport.setHomeserver(info.homeserver);
    auto versions = co_await api::versions(d.transport);
    info.versions = versions.versions;
    info.loginFlows = co_await api::loginFlows(d.transport);
    co_return info;
}

QCoro::Task<void> Client::loginWithJwt(QString token, QString deviceDisplayName, QString deviceId) {
    api::LoginRequest request;
    request.type = jwtType();
    request.token = std::move(token);
    request.initialDeviceDisplayName = std::move(deviceDisplayName);
    request.deviceId = deviceId.isEmpty() ? this->deviceId() : deviceId;
    request.refreshToken = false;
    return loginWith(shared_from_this(), std::move(request));
}

QCoro::Task<void> Client::loginWithPassword(QString user, QString password, QString deviceDisplayName) {
    api::LoginRequest request;
    request.type = passwordType();
    request.user = std::move(user);
    request.password = std::move(password);
    request.initialDeviceDisplayName = std::move(deviceDisplayName);
    return loginWith(shared_from_this(), std::move(request));
}

QCoro::Task<void> Client::logout() {
    return endSession(shared_from_this(), false);
}
QCoro::Task<void> Client::logoutEverywhere() {
    return endSession(shared_from_this(), true);
}

QCoro::Task<void> Client::clearSession() {
    auto self = shared_from_this();
    auto& d = self->impl();
    d.syncLoop->stop();
    d.endSessionWork();
    // Queued before anything else may ask for a write: what the ended session had queued
    // already runs before it, and its later work is refused by the generation.
    auto clearing = d.store->clear();
    d.accountUserId.clear();
    const QStringList gone = d.rooms.keys();
    d.rooms.clear();
    d.roomOrder.clear();
    d.forgetListed();
    d.accountData.clear();
    d.sendQueues.clear();
    d.syncedOnce = false;
    for (const auto& t : self->openTimelines()) t->close();
    d.setSession(std::nullopt, LoginState::signedOut);
    if (!gone.isEmpty()) d.roomsChanged.add(gone);
    co_await std::move(clearing);
}

}  // namespace matrix
