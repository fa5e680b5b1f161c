#pragma once

#include "data/model/bridges.h"
#include "data/model/chat_error.h"
#include "platform/http/http_client.h"

#include <QStringList>
#include <QUrl>
#include <boost/json/value.hpp>
#include <chrono>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

// Every answer of a bridge whose status is not 200. Clients map it with their own table;
// it never reaches a screen.
class BridgeRefused : public std::exception {
public:
    BridgeRefused(int status, QString errcode, QString error, boost::json::object body);
    int status() const { return status_; }
    const QString& errcode() const { return errcode_; }
    const QString& error() const { return error_; }
    const boost::json::object& body() const { return body_; }
    QString toString() const;  // "BridgeRefused(status, errcode, error)"
    const char* what() const noexcept override { return what_.constData(); }

private:
    int status_;
    QString errcode_;
    QString error_;
    boost::json::object body_;
    QByteArray what_;
};

// The bridge needs the user's device login for double puppeting first.
class BridgeDeviceRequired : public std::exception {
public:
    const char* what() const noexcept override { return "bridge: double puppet required"; }
};

// The bridge refused the login token offered for double puppeting.
class BridgeBadLoginToken : public std::exception {
public:
    const char* what() const noexcept override { return "bridge: bad login token"; }
};

// The one authenticated JSON caller of a bridge's provisioning API.
class BridgeHttp {
public:
    using Read = std::function<std::optional<QString>()>;
    using QueryItems = QList<std::pair<QString, QString>>;

    struct Config {
        QString name;           // "whatsapp", "instagram", "telegram": the prefix of every failure message
        QUrl base;              // the bridge API's base address
        Read token;             // the current access token
        Read userId;            // the signed-in user id
        ChatError unavailable;  // the kind of a time-out
        std::chrono::milliseconds timeout;
    };

    BridgeHttp(Config config, std::shared_ptr<http::Client> client = nullptr);

    const QString& name() const { return config_.name; }

    // The decoded JSON of a 200 answer. Throws ChatException, or BridgeRefused for any other status.
    [[nodiscard]] QCoro::Task<boost::json::value> send(QByteArray method, QStringList segments,
                                                       std::optional<boost::json::value> body = std::nullopt,
                                                       http::Headers headers = {}, QueryItems query = {}) const;
    // The value as an object, or ChatException unknown "<name>: not an object".
    const boost::json::object& object(const boost::json::value& value) const;
    static std::optional<BridgeLogin> login(const boost::json::object& entry);

    // The account status from "whoami"; refusals other than "unknown user" go through mapRefusal.
    [[nodiscard]] QCoro::Task<BridgeStatus> whoami(ChatNetwork network,
                                                   std::function<ChatException(const BridgeRefused&)> mapRefusal) const;

    // No request may be sent afterwards.
    void close();

    // The address of one call: base segments, then the given ones; "user_id" first in the query.
    QUrl address(const QStringList& segments, const QString& userId, const QueryItems& query) const;

private:
    Config config_;
    std::shared_ptr<http::Client> client_;
    bool closed_ = false;
};
