/*
 * Keeps facts that last for the process, gathered from sync updates: outcomes of 1:1 calls keyed
 * by room and call id, and a bounded record of bridge delivery states per own event. noteCallsOf
 * and noteDeliveries each walk one sync's joined-room timelines and feed noteCall or
 * Deliveries::note. Readers consult callFacts() or Deliveries::of afterwards. The call table is a
 * function-local static that every caller shares and that is never trimmed.
 */
#include "data/matrix/call_facts.h"

#include "data/matrix/classification.h"
#include "platform/json/json.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace matrix_chat_service {

QHash<QString, CallFacts>& callFacts() {
    static QHash<QString, CallFacts> table;
    return table;
}

QString callKey(const QString& roomId, const QString& callId) {
    // A space separates the two parts: room "!r:s" and call "c1" give "!r:s c1".
    return roomId + u' ' + callId;
}

void noteCall(const QString& roomId, const QString& type, const QString& sender, const boost::json::object& content,
              qint64 time) {
    const auto callId = json::readString(content, "call_id").value;
    // A conf_id marks a group call, which is not tracked.
    if (!callId || content.contains("conf_id")) return;  // group calls are not 1:1 calls
    const bool answer = type == u"m.call.answer"_s;
    const bool end = type == u"m.call.hangup"_s || type == u"m.call.reject"_s;
    if (!answer && !end) return;
    // operator[] creates an empty entry on the first event of a call.
    CallFacts& facts = callFacts()[callKey(roomId, *callId)];
    if (answer) {
        // The earliest answer is kept whatever order events arrive in.
        if (!facts.answeredAt || time < *facts.answeredAt) facts.answeredAt = time;
        return;
    }
    // Only an earlier end replaces the stored one, and an equal time keeps the first seen. Reason,
    // endedBy and rejected are written together, so they always come from the same event.
    if (facts.endedAt && time >= *facts.endedAt) return;
    facts.endedAt = time;
    facts.reason = json::readString(content, "reason").value;
    facts.endedBy = sender;
    facts.rejected = type == u"m.call.reject"_s;
}

void noteCallsOf(const matrix::SyncUpdate& sync) {
    for (const auto& room : sync.join)
        for (const auto& event : room.timeline)
            if (event->type.startsWith(u"m.call."_s))
                noteCall(room.roomId, event->type, event->sender, event->content(), event->originServerTs);
}

void Deliveries::note(const QString& eventId, TelegramDelivery state) {
    // Noting an id again moves it to the newest end of the order.
    if (states_.contains(eventId)) order_.removeOne(eventId);
    states_.insert(eventId, state);
    order_.append(eventId);
    // Once the limit is passed, the oldest id is evicted: the 2001st distinct id drops the first
    // one noted.
    if (order_.size() > limit) states_.remove(order_.takeFirst());
}

std::optional<TelegramDelivery> Deliveries::of(const QString& eventId) const {
    const auto it = states_.constFind(eventId);
    if (it == states_.constEnd()) return std::nullopt;
    return *it;
}

void Deliveries::clear() {
    states_.clear();
    order_.clear();
}

void noteDeliveries(const matrix::SyncUpdate& sync, const std::function<matrix::RoomPtr(const QString&)>& roomOf,
                    Deliveries& deliveries) {
    static const QString reportType = u"com.beeper.message_send_status"_s;
    for (const auto& update : sync.join) {
        // Rooms without a report skip the room lookup and the bridge check.
        const bool hasReport = std::any_of(update.timeline.begin(), update.timeline.end(),
                                           [](const matrix::EventPtr& e) { return e->type == reportType; });
        if (!hasReport) continue;
        const auto room = roomOf(update.roomId);
        if (!room) continue;
        const auto bridge = bridgeRoom(*room);
        if (!bridge) continue;
        const QString bot = bridge->bridge().botUser;
        for (const auto& event : update.timeline) {
            // Only the bridge bot's reports count. A later report for the same target in one
            // timeline overrides an earlier one.
            if (event->type != reportType || event->sender != bot) continue;
            const auto target = telegram::sendStatusTarget(event->content());
            const auto state = telegram::deliveryOf(event->content());
            if (target && state) deliveries.note(*target, *state);
        }
    }
}

}  // namespace matrix_chat_service
