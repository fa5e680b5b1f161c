#pragma once

// The chat service of one user of the test homeserver on a store of its own, and a raw caller
// of the client-server API for the other side of a test: other users and the bridges'
// application services (acting as their bot or ghosts with ?user_id=).

#include "data/model/deployment.h"
#include "data/matrix/matrix_chat_service.h"
#include "platform/http/http_client.h"
#include "platform/json/json.h"
#include "platform/matrix/client.h"
#include "tests/support/homeserver.h"
#include "tests/support/run_task.h"

#include <QTemporaryDir>
#include <QUrlQuery>
#include <QUuid>
#include <gtest/gtest.h>

#include <memory>

namespace servicetest {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
namespace bj = boost::json;

// Points the deployment at the test server (its server name is the deployment's domain).
inline void useTestServer(const testsupport::Homeserver& server) {
    Deployment values = deployment::current();
    values.homeserver = server.url().toString();
    values.serverDomain = server.serverName();
    deployment::install(values);
}

// One caller of the server: a user's token, or a bridge's token acting as `asUser`.
struct Caller {
    QUrl base;
    QString token;
    QString asUser;  // empty: the token's own user

    bj::object call(const QByteArray& method, const QString& path, std::optional<bj::object> body = std::nullopt,
                    int expected = 200) const {
        http::Request request;
        request.method = method;
        request.url = base;
        QUrlQuery query(path.section(u'?', 1));
        request.url.setPath(u"/_matrix/client/v3"_s + path.section(u'?', 0, 0));
        if (!asUser.isEmpty()) query.addQueryItem(u"user_id"_s, asUser);
        request.url.setQuery(query);
        request.headers = {{"Authorization", "Bearer " + token.toUtf8()}, {"Content-Type", "application/json"}};
        if (body) request.body = json::writeBytes(*body);
        const auto answer = testsupport::runTask(http::Client().send(request), 20s);
        EXPECT_EQ(answer.status, expected)
            << method.constData() << ' ' << path.toStdString() << ' ' << answer.body.toStdString();
        return json::parseObject(answer.body).value_or(bj::object{});
    }
    QString createRoom(bj::object request) const {
        return json::readString(call("POST", u"/createRoom"_s, request), "room_id").valueOr({});
    }
    void send(const QString& roomId, const QString& type, bj::object content) const {
        call("PUT", u"/rooms/%1/send/%2/%3"_s.arg(roomId, type, QUuid::createUuid().toString(QUuid::Id128)), content);
    }
    void join(const QString& roomId) const { call("POST", u"/join/"_s + roomId, bj::object{}); }
    QStringList messageBodies(const QString& roomId, const QString& type = QStringLiteral("m.room.message")) const {
        const auto answer = call("GET", u"/rooms/%1/messages?dir=f&limit=100"_s.arg(roomId));
        QStringList bodies;
        if (const auto* chunk = json::readArray(answer, "chunk"))
            for (const auto& e : *chunk)
                if (json::readString(e.as_object(), "type").value == type)
                    bodies.append(json::readString(*json::readObject(e.as_object(), "content"), "body").valueOr({}));
        return bodies;
    }
};

inline Caller userCaller(const testsupport::Homeserver& server, const testsupport::TestUser& user) {
    return Caller{server.url(), user.accessToken, {}};
}

// The bridge's bot, or one of its ghosts (registered on first use).
inline Caller bridgeCaller(const testsupport::Homeserver& server, const QString& bridge, const QString& localpart) {
    Caller caller{server.url(), server.bridgeToken(bridge), server.userId(localpart)};
    if (localpart != bridge + u"=bot"_s) {
        Caller registrar{server.url(), caller.token, {}};
        http::Request request;
        request.method = "POST";
        request.url = server.url();
        request.url.setPath(u"/_matrix/client/v3/register"_s);
        request.headers = {{"Authorization", "Bearer " + caller.token.toUtf8()}, {"Content-Type", "application/json"}};
        request.body = json::writeBytes(
            bj::object{{"type", "m.login.application_service"}, {"username", json::toValue(localpart)}});
        testsupport::runTask(http::Client().send(request), 20s);  // an existing ghost answers 400: fine
    }
    return caller;
}

// A MatrixChatService on its own store, signed in (by JWT) as a fresh user.
struct ServiceAccount {
    QTemporaryDir dir;
    testsupport::TestUser user;
    std::shared_ptr<matrix::Client> client;
    std::unique_ptr<MatrixChatService> service;

    QString localpart() const { return user.userId.mid(1).section(u':', 0, 0); }

    void open(const testsupport::Homeserver& server) {
        matrix::ClientSettings settings;
        settings.storePath = dir.filePath(u"matrix.sqlite"_s);
        settings.outboxFolder = dir.filePath(u"cache/outbox"_s);
        settings.homeserver = server.url();
        settings.sync.pollTimeout = 2000ms;
        client = testsupport::runTask(matrix::Client::open(MatrixChatService::clientSettings(settings)));
        service = std::make_unique<MatrixChatService>(MatrixChatService::Setup{
            client, dir.filePath(u"cache"_s), ClientInfo::current(), dir.filePath(u"cache/media"_s), nullptr, {}});
        testsupport::runTask(service->init());
    }
    void close() {
        if (!service) return;
        testsupport::runTask(service->dispose(), 20s);
        service.reset();
        client.reset();
    }
    ~ServiceAccount() { close(); }

    matrix::RoomPtr waitForRoom(const QString& roomId, matrix::Membership membership,
                                std::chrono::milliseconds limit = 20s) {
        testsupport::spinUntil(
            [&] {
                const auto room = client->room(roomId);
                return room && room->membership == membership;
            },
            limit);
        return client->room(roomId);
    }
};

inline std::unique_ptr<ServiceAccount> signedInService(const testsupport::Homeserver& server, const QString& prefix) {
    auto account = std::make_unique<ServiceAccount>();
    account->user = testsupport::runTask(server.registerUser(prefix));
    account->open(server);
    testsupport::runTask(account->service->loginWithToken(server.jwtFor(account->localpart())), 20s);
    return account;
}

}  // namespace servicetest
