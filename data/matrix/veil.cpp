/*
 * Decides, per event, whether a chat's message lists leave it out. veilOf builds the rule from the
 * room's account data, the ids deleted on this device, and the chat's bridge. hides then combines
 * the id checks with before and isAd.
 */
#include "data/matrix/veil.h"

#include "data/model/chat_extras.h"
#include "data/matrix/classification.h"
#include "data/content/telegram_facts.h"
#include "platform/json/json.h"

using namespace Qt::StringLiterals;

bool Veil::before(const matrix::Event& event) const {
    // A clearedTs of 0 hides nothing; otherwise an event stamped exactly at the clearing time is
    // hidden too.
    return clearedTs > 0 && event.originServerTs <= clearedTs;
}

bool Veil::isAd(const matrix::Event& event) const {
    return sponsoredSender && event.sender == *sponsoredSender && event.type == u"m.room.message"_s &&
           telegram_sponsored::isTelegramSponsored(event.content());
}

bool Veil::hides(const matrix::Event& event) const {
    if (!event.eventId.isEmpty() && hiddenIds.contains(event.eventId)) return true;
    // A message hidden while it was still local is matched by its transaction id after it gets a
    // server event id.
    const auto txn = json::readString(event.unsignedData(), "transaction_id").value;
    if (txn && hiddenIds.contains(*txn)) return true;
    return before(event) || isAd(event);
}

namespace matrix_chat_service {

QSet<QString> hiddenIn(const matrix::RoomSnapshot& room) {
    QSet<QString> ids;
    const auto data = room.accountData.value(u"com.ravlen.hidden_messages"_s);
    // A missing entry or missing ids list yields an empty set; non-string entries are skipped.
    if (!data) return ids;
    const auto* list = json::readArray(data->content, "ids");
    if (!list) return ids;
    for (const auto& id : *list)
        if (id.is_string()) ids.insert(json::toQString(id.get_string()));
    return ids;
}

Veil veilOf(const matrix::RoomSnapshot& room, const QSet<QString>& deletedHere) {
    Veil veil;
    veil.hiddenIds = hiddenIn(room);
    if (!deletedHere.isEmpty()) veil.hiddenIds.unite(deletedHere);
    const auto cleared = room.accountData.value(u"com.ravlen.cleared"_s);
    // No cleared entry passes null.
    veil.clearedTs = cleared_history::clearedTsOf(cleared ? &cleared->content : nullptr);
    const auto bridge = bridgeRoom(room);
    // Only a Telegram bridge sets the sender, so isAd is false in every other chat.
    if (bridge && bridge->network == ChatNetwork::telegram) veil.sponsoredSender = bridge->bridge().botUser;
    return veil;
}

}  // namespace matrix_chat_service
