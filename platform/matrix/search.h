#pragma once

#include "platform/matrix/api/rooms.h"
#include "platform/matrix/api/search.h"
#include "platform/matrix/event.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace matrix {

class Client;

// One page of a room-events search.
struct SearchResult {
    EventPtr event;  // room id set from the event's own "room_id"
    double rank = 0;
    bj::object context;  // "context" as given, when event_context was asked for
};
struct SearchPage {
    QList<SearchResult> results;  // the server's order; results without a usable event are left out
    std::optional<qint64> count;  // the server's estimate of all matches
    QString nextBatch;            // "" when there is no further page
    QStringList highlights;
};
[[nodiscard]] SearchPage parseRoomEventsSearch(const bj::object& category);

struct DirectoryUser {
    QString userId;
    QString displayName;
    QString avatarUrl;
};
struct DirectoryPage {
    QList<DirectoryUser> users;
    bool limited = false;  // the server cut the results
};
[[nodiscard]] DirectoryPage parseDirectory(const bj::object& body);

struct TurnServer {
    QString username;
    QString password;  // a credential: never log it
    QStringList uris;
    qint64 ttlSeconds = 0;
};
// None when the server gives no URIs (it has no TURN server).
[[nodiscard]] std::optional<TurnServer> parseTurnServer(const bj::object& body);

// Searches and lookups of the signed-in account; ClientError::notSignedIn without a session.
namespace search {

[[nodiscard]] QCoro::Task<SearchPage> roomEvents(std::shared_ptr<Client> client, api::RoomEventsSearch request,
                                                 QString nextBatch = {});
// The event nearest to `ts` (ms since the epoch) in that direction; none on M_NOT_FOUND.
[[nodiscard]] QCoro::Task<std::optional<api::TimestampAnswer>>
timestampToEvent(std::shared_ptr<Client> client, QString roomId, qint64 ts, bool forward = true);
// /messages with a room event filter (senders, types, ...), not stored in the timeline.
[[nodiscard]] QCoro::Task<api::MessagesPage> messages(std::shared_ptr<Client> client, QString roomId, QString from,
                                                      api::Direction dir, int limit, bj::object filter);
[[nodiscard]] QCoro::Task<DirectoryPage> userDirectory(std::shared_ptr<Client> client, QString term, int limit = 10);
// The Open Graph properties of a web page as the server read them. Only http and https
// addresses are asked for; a server without previews answers with a MatrixError.
[[nodiscard]] QCoro::Task<bj::object> urlPreview(std::shared_ptr<Client> client, QString url,
                                                 std::optional<qint64> ts = std::nullopt);
[[nodiscard]] QCoro::Task<std::optional<TurnServer>> turnServer(std::shared_ptr<Client> client);

}  // namespace search
}  // namespace matrix
