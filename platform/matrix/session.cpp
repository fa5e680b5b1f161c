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

QString jwtType() { return u"org.matrix.login.jwt"_s; }
QString passwordType() { return u"m.login.password"_s; }

Session sessionOf(const api::LoginAnswer& answer, const QUrl& server) {
    Session s;
    s.userId = answer.userId;
    s.deviceId = answer.deviceId;
    s.accessToken = answer.accessToken;
    s.homeserver = answer.wellKnownHomeserver.value_or(server);
    if (answer.expiresInMs) s.expiresAtMs = QDateTime::currentMSecsSinceEpoch() + *answer.expiresInMs;
    return s;
}

QCoro::Task<void> loginWith(std::shared_ptr<Client> client, api::LoginRequest request) {
    auto& d = client->impl();
    const QUrl server = d.transport.homeserver();
    auto answer = co_await api::login(d.transport, request);
    const Session session = sessionOf(answer, server);
    // A new account's data never mixes with the old one's.
    if (d.session && d.session->userId != session.userId) co_await client->clearSession();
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

QCoro::Task<void> Client::logout() { return endSession(shared_from_this(), false); }
QCoro::Task<void> Client::logoutEverywhere() { return endSession(shared_from_this(), true); }

QCoro::Task<void> Client::clearSession() {
    auto self = shared_from_this();
    auto& d = self->impl();
    d.syncLoop->stop();
    const QStringList gone = d.rooms.keys();
    d.rooms.clear();
    d.roomOrder.clear();
    d.accountData.clear();
    d.sendQueues.clear();
    d.syncedOnce = false;
    for (const auto& t : self->openTimelines()) t->close();
    d.setSession(std::nullopt, LoginState::signedOut);
    if (!gone.isEmpty()) d.roomsChanged.add(gone);
    co_await d.store->clear();
}

}  // namespace matrix
