#pragma once

// What the syncs tell about 1:1 calls (when a call was answered and how it ended) and about
// the bridges' delivery of own messages, kept so that lists show them without asking the server.

#include "data/content/telegram_facts.h"
#include "platform/matrix/sync_update.h"

#include <QHash>
#include <QList>
#include <QString>

#include <boost/json.hpp>

#include <functional>
#include <optional>

// One call, from its m.call.answer, m.call.hangup and m.call.reject events; the earliest of
// each kind wins whatever order they arrive in.
struct CallFacts {
    std::optional<qint64> answeredAt;  // ms since the epoch
    std::optional<qint64> endedAt;
    std::optional<QString> reason;
    std::optional<QString> endedBy;
    bool rejected = false;

    bool operator==(const CallFacts&) const = default;
};

namespace matrix_chat_service {

// The process's table of calls, keyed by callKey; entries stay for the life of the process.
QHash<QString, CallFacts>& callFacts();
QString callKey(const QString& roomId, const QString& callId);

// Notes an answer, hang-up or rejection of a 1:1 call; anything else is ignored.
void noteCall(const QString& roomId, const QString& type, const QString& sender, const boost::json::object& content,
              qint64 time);
// Every m.call.* event of the joined rooms of a sync.
void noteCallsOf(const matrix::SyncUpdate& sync);

// Delivery states by event id, the latest update last, at most `limit` of them.
class Deliveries {
public:
    static constexpr int limit = 2000;

    void note(const QString& eventId, TelegramDelivery state);
    std::optional<TelegramDelivery> of(const QString& eventId) const;
    int size() const { return int(order_.size()); }
    void clear();

private:
    QHash<QString, TelegramDelivery> states_;
    QList<QString> order_;  // oldest update first
};

// The bridge bots' send-status reports of a sync's joined rooms that the client knows as
// bridged rooms; reports from anyone else are ignored.
void noteDeliveries(const matrix::SyncUpdate& sync, const std::function<matrix::RoomPtr(const QString&)>& roomOf,
                    Deliveries& deliveries);

}  // namespace matrix_chat_service
