#pragma once

// The user's project bots: bot accounts on the maker's server that post into one of the
// user's chats from outside programs, and the client of their web API routes.

#include "data/model/chat_error.h"
#include "platform/http/http_client.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>
#include <boost/json/fwd.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

// One project bot; equal by value over all seven fields.
struct ProjectBot {
    QString id;
    QString name;
    QString roomId;     // the chat it writes into
    QDateTime created;  // UTC, to the millisecond
    QString keyTail;    // the visible end of its key; "" when unknown
    std::optional<QDateTime> usedAt;
    std::optional<QString> link;  // the public read link of its chat, https only

    bool operator==(const ProjectBot&) const = default;

    // Nothing when "id", "name", "room_id" or "created_at" breaks its rule.
    [[nodiscard]] static std::optional<ProjectBot> tryParse(const boost::json::value& value);
    // Seconds since the epoch (fractions allowed) as a UTC time to the millisecond.
    static std::optional<QDateTime> time(const boost::json::value* value);
};

// A bot with its full key; only the operations that make a key hand one out.
struct ProjectBotKey {
    ProjectBot bot;
    QString key;

    bool operator==(const ProjectBotKey&) const = default;
};

// The list of the user's bots with the server's limits.
struct ProjectBots {
    QList<ProjectBot> bots;
    int botLimit = 20;
    int nameLimit = 64;

    bool operator==(const ProjectBots&) const = default;
};

class ProjectBotsService {
public:
    virtual ~ProjectBotsService() = default;

    [[nodiscard]] virtual QCoro::Task<ProjectBots> list() = 0;
    [[nodiscard]] virtual QCoro::Task<ProjectBotKey> create(QString name) = 0;
    [[nodiscard]] virtual QCoro::Task<ProjectBot> rename(QString id, QString name) = 0;
    // Nothing removes the picture.
    [[nodiscard]] virtual QCoro::Task<ProjectBot> setPicture(QString id, std::optional<QString> picture) = 0;
    [[nodiscard]] virtual QCoro::Task<ProjectBotKey> newKey(QString id) = 0;
    [[nodiscard]] virtual QCoro::Task<void> deleteBot(QString id) = 0;
    [[nodiscard]] virtual QCoro::Task<ProjectBot> openLink(QString id) = 0;
    [[nodiscard]] virtual QCoro::Task<ProjectBot> closeLink(QString id) = 0;
};

namespace project_bots_client {

// The web API base with the path /api/bots/v1.
QUrl defaultProjectBotsUri();

}  // namespace project_bots_client

// Every failure is a ChatException with a message beginning "project bots: ";
// without a token, signInRejected and no message. Nothing is cached.
class HttpProjectBotsService : public ProjectBotsService {
public:
    // Lets go of the connection; later calls fail as closed (in-flight ones finish).
    void close();
    using TokenRead = std::function<std::optional<QString>()>;

    struct Options {
        QUrl base = project_bots_client::defaultProjectBotsUri();
        std::chrono::milliseconds timeout{20000};
        std::shared_ptr<http::Client> client;  // one of its own when empty
    };

    explicit HttpProjectBotsService(TokenRead token);
    HttpProjectBotsService(TokenRead token, Options options);

    [[nodiscard]] QCoro::Task<ProjectBots> list() override;
    [[nodiscard]] QCoro::Task<ProjectBotKey> create(QString name) override;
    [[nodiscard]] QCoro::Task<ProjectBot> rename(QString id, QString name) override;
    [[nodiscard]] QCoro::Task<ProjectBot> setPicture(QString id, std::optional<QString> picture) override;
    [[nodiscard]] QCoro::Task<ProjectBotKey> newKey(QString id) override;
    [[nodiscard]] QCoro::Task<void> deleteBot(QString id) override;
    [[nodiscard]] QCoro::Task<ProjectBot> openLink(QString id) override;
    [[nodiscard]] QCoro::Task<ProjectBot> closeLink(QString id) override;

    // The failure for a status outside 2xx, given the answer's object body when it had one.
    static ChatException refused(int status, const boost::json::object* body);

    struct State;

private:
    std::shared_ptr<State> state_;
};
