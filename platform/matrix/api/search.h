#pragma once

#include "platform/matrix/api/transport.h"

#include <optional>

namespace matrix::api {

// POST /v3/search with one "room_events" category; `nextBatch` pages on.
struct RoomEventsSearch {
    QString searchTerm;
    QStringList keys;                  // "content.body", "content.name", "content.topic"; empty = server default
    QString orderBy;                   // "recent" or "rank"; "" = server default
    std::optional<bj::object> filter;  // a room event filter: limit, rooms, senders, types, ...
    std::optional<int> contextBefore;  // event_context, when either is given
    std::optional<int> contextAfter;
    bool includeState = false;
};
// The "room_events" category of the answer ({} when the server left it out).
[[nodiscard]] QCoro::Task<bj::object> searchRoomEvents(const Transport& t, RoomEventsSearch request,
                                                       QString nextBatch = {});

// GET /v1/rooms/{roomId}/timestamp_to_event?ts=&dir=f|b.
struct TimestampAnswer {
    QString eventId;
    qint64 originServerTs = 0;
};
[[nodiscard]] QCoro::Task<TimestampAnswer> timestampToEvent(const Transport& t, QString roomId, qint64 ts,
                                                            bool forward);

// POST /v3/user_directory/search: {"limited", "results": [{user_id, display_name, avatar_url}]}.
[[nodiscard]] QCoro::Task<bj::object> searchUserDirectory(const Transport& t, QString term, int limit);

// GET /v1/media/preview_url?url=[&ts=]: the Open Graph properties the server read.
[[nodiscard]] QCoro::Task<bj::object> previewUrl(const Transport& t, QString url, std::optional<qint64> ts);

// GET /v3/voip/turnServer: {"username", "password", "uris", "ttl"}.
[[nodiscard]] QCoro::Task<bj::object> turnServer(const Transport& t);

// GET /v3/capabilities: the "capabilities" object.
[[nodiscard]] QCoro::Task<bj::object> capabilities(const Transport& t);

}  // namespace matrix::api
