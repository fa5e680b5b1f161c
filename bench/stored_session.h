/*
 * Builds, as JSON bytes, one sync response whose "join" map holds one entry per room index r, with
 * state (create, name, two memberships) and a limited timeline of text messages. Room ids, peer
 * ids, room names and event ids all carry r, and message ids also carry e, so no two rooms or
 * events share an id. The result is meant to be applied to a store before the composition root
 * starts.
 */
#pragma once

// A stored session's first sync for the benchmarks that start the real composition root:
// `rooms` joined one-to-one rooms of `events` text messages each, half of them the own user's.

#include "platform/json/json.h"

#include <QByteArray>
#include <QString>

namespace bench {

// An inline variable, so every translation unit that includes this header shares one object
// instead of getting its own copy.
inline const QString ownUser = QStringLiteral("@me:bench.test");

// Inline because it is defined in a header: several benchmark sources may include it without
// breaking the one-definition rule.
inline QByteArray storedRooms(int rooms, int events) {
    using namespace Qt::StringLiterals;
    boost::json::object join;
    for (int r = 0; r < rooms; ++r) {
        const QString other = u"@user%1:bench.test"_s.arg(r);
        // The member's id is both sender and state_key, and the event id is built from it, so the
        // two membership events of a room never collide.
        const auto member = [](const QString& id) {
            return boost::json::object{{"type", "m.room.member"},           {"state_key", json::toValue(id)},
                              {"sender", json::toValue(id)},       {"event_id", json::toValue(u"$m"_s + id)},
                              {"origin_server_ts", 1700000000000}, {"content", {{"membership", "join"}}}};
        };
        boost::json::array state{boost::json::object{{"type", "m.room.create"},
                                   {"state_key", ""},
                                   {"sender", json::toValue(other)},
                                   {"event_id", json::toValue(u"$c%1"_s.arg(r))},
                                   {"origin_server_ts", 1700000000000},
                                   {"content", {{"room_version", "11"}}}},
                        boost::json::object{{"type", "m.room.name"},
                                   {"state_key", ""},
                                   {"sender", json::toValue(other)},
                                   {"event_id", json::toValue(u"$n%1"_s.arg(r))},
                                   {"origin_server_ts", 1700000000000},
                                   {"content", {{"name", json::toValue(u"Room %1"_s.arg(r))}}}},
                        member(other), member(ownUser)};
        boost::json::array timeline;
        // Even e is the own user's message and odd e the peer's; with events = 10 each side sends
        // five, stamped 1700000000000 + 0 … 9000 ms. With an odd count the own user gets one more.
        for (int e = 0; e < events; ++e)
            timeline.push_back(
                boost::json::object{{"type", "m.room.message"},
                           {"sender", json::toValue(e % 2 ? other : ownUser)},
                           {"event_id", json::toValue(u"$e%1_%2"_s.arg(r).arg(e))},
                           {"origin_server_ts", 1700000000000 + e * 1000},
                           {"content", {{"msgtype", "m.text"}, {"body", "a line of an ordinary chat"}}}});
        // "limited" with a "prev_batch" tells the reader that older history exists beyond these
        // events.
        join[json::fromQString(u"!room%1:bench.test"_s.arg(r))] =
            boost::json::object{{"state", {{"events", std::move(state)}}},
                       {"timeline", {{"events", std::move(timeline)}, {"limited", true}, {"prev_batch", "p1"}}}};
    }
    // "s1" is the sync token the store keeps for the next sync.
    return json::writeBytes(boost::json::object{{"next_batch", "s1"}, {"rooms", {{"join", std::move(join)}}}});
}

}  // namespace bench

