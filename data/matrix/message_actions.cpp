// Reactions, hiding and deleting (see message_actions.h).

#include "data/matrix/message_actions.h"

#include "data/model/models.h"
#include "data/stores/sent_files.h"
#include "platform/json/json.h"
#include "platform/matrix/room_ops.h"
#include "platform/matrix/send_queue.h"
#include "platform/matrix/timeline.h"

using namespace Qt::StringLiterals;
namespace bj = boost::json;

namespace {

// True for an event that has reached the server or was never a local send (status none, sent or
// synced). deleteMessage uses this to choose between redacting and dropping locally, and to drop
// only the edits that have not gone out.
bool sentOrSynced(const matrix::Event& event) {
    return event.sendStatus == matrix::SendStatus::none || event.sendStatus == matrix::SendStatus::sent ||
           event.sendStatus == matrix::SendStatus::synced;
}

// Reads the "ids" array of the room's hiddenType account data and skips any item that is not a
// string. A missing event or a missing array gives an empty list, so the first hide in a room
// starts from nothing.
QStringList hiddenList(const matrix::RoomSnapshot& room) {
    QStringList ids;
    const auto data = room.accountData.value(MessageActions::hiddenType);
    if (!data) return ids;
    if (const auto* items = json::readArray(data->content, "ids"))
        for (const auto& item : *items)
            if (const auto id = json::readString(&item).value) ids.append(*id);
    return ids;
}

// A local update that puts one room account-data event into the client's rooms at once.
boost::json::object accountDataSync(const QString& roomId, const QString& type, boost::json::object content) {
    // The object is shaped like a sync response,
    // {"rooms":{"join":{roomId:{"account_data":{"events":[{type, content}]}}}}}, so applyLocalSync
    // can merge it the same way it merges a server sync.
    boost::json::array events;
    events.push_back(boost::json::object{{"type", json::toValue(type)}, {"content", std::move(content)}});
    boost::json::object room{{"account_data", boost::json::object{{"events", std::move(events)}}}};
    boost::json::object join;
    join[json::fromQString(roomId)] = std::move(room);
    return boost::json::object{{"rooms", boost::json::object{{"join", std::move(join)}}}};
}

// The event of an id in the chat's open timeline, by event id or transaction id.
matrix::EventPtr inTimeline(const std::shared_ptr<matrix::Timeline>& timeline, const QString& id) {
    // With no open timeline the result is null, and callers then look in the send queue's echo or
    // ask the server.
    if (!timeline) return nullptr;
    // Matching the transaction id as well lets a caller name a message whose server event id is
    // not known yet.
    for (const auto& event : timeline->events())
        if (event->eventId == id || event->transactionId == id) return event;
    return nullptr;
}

// Redacts an own reaction the server has; one still on its way is left alone.
QCoro::Task<void> redactIfSent(std::shared_ptr<matrix::Client> client, QString roomId, matrix::EventPtr reaction) {
    // A failed reaction has no server event to redact; toggleReaction cancels failed ones through
    // the send queue and never passes them here.
    if (reaction->sendStatus == matrix::SendStatus::sending || reaction->sendStatus == matrix::SendStatus::error)
        co_return;
    co_await matrix::room_ops::redact(client, roomId, reaction->eventId);
}

}  // namespace

MessageActions::MessageActions(std::shared_ptr<Core> core, std::shared_ptr<Media> media,
                               std::shared_ptr<Timelines> timelines)
    : core_(std::move(core)), media_(std::move(media)), timelines_(std::move(timelines)) {}

QCoro::Task<void> MessageActions::toggleReaction(QString chatId, QString messageId, QString key) {
    auto self = shared_from_this();
    // The lambda captures self, so MessageActions lives across every suspension. The whole toggle
    // runs inside core_->guard for this chat.
    auto work = [self, chatId, messageId, key]() -> QCoro::Task<void> {
        Core& core = *self->core_;
        const auto room = core.client->room(chatId);
        if (!room) co_return;
        auto finding = core.findEvent(room, messageId);
        // target may be null when the message is not found; own then stays empty and the toggle
        // always adds the reaction.
        const auto target = co_await std::move(finding);
        const QString me = core.client->userId();
        QList<matrix::EventPtr> own;
        // Only the user's own, unredacted annotations on the target in the open timeline count.
        // Without an open timeline nothing is found to remove.
        if (const auto timeline = core.openTimelineOf(chatId); timeline && target) {
            for (const auto& reaction : timeline->relations(target->eventId, u"m.annotation"_s))
                if (reaction->sender == me && !reaction->redacted && reaction->relation) own.append(reaction);
            // A stable sort by server timestamp keeps the timeline order for equal stamps, so
            // later redactions go oldest first.
            std::stable_sort(own.begin(), own.end(), [](const matrix::EventPtr& a, const matrix::EventPtr& b) {
                return a->originServerTs < b->originServerTs;
            });
        }
        const auto queue = core.client->sendQueue(chatId);
        bool sameKeyLeft = false;
        // For this key, failed sends are cancelled from the queue. Any other own reaction with the
        // key means the toggle turns the key off.
        for (const auto& reaction : own) {
            if (reaction->relation->key != key) continue;
            if (reaction->sendStatus == matrix::SendStatus::error) co_await queue->cancel(reaction->txnOrEventId());
            else sameKeyLeft = true;
        }
        // Toggling off redacts every non-failed own reaction with this key; redactIfSent skips
        // those still sending. No new reaction is sent.
        if (sameKeyLeft) {
            for (const auto& reaction : own)
                if (reaction->relation->key == key && reaction->sendStatus != matrix::SendStatus::error)
                    co_await redactIfSent(core.client, chatId, reaction);
            co_return;
        }
        // The keys are collected without duplicates and without failed sends. The own reactions on
        // each key that models::reactionsGivingWay returns are redacted before the new key is
        // sent.
        QStringList keys;
        for (const auto& reaction : own)
            if (reaction->sendStatus != matrix::SendStatus::error && !keys.contains(reaction->relation->key))
                keys.append(reaction->relation->key);
        for (const auto& giving : models::reactionsGivingWay(keys))
            for (const auto& reaction : own)
                if (reaction->relation->key == giving && reaction->sendStatus != matrix::SendStatus::error)
                    co_await redactIfSent(core.client, chatId, reaction);
        // The transaction id is made here so that a failed send can name its local echo to
        // dropEcho.
        const QString txid = matrix::SendQueue::newTransactionId();
        boost::json::object content{{"m.relates_to", boost::json::object{{"rel_type", "m.annotation"},
                                                                         {"event_id", json::toValue(messageId)},
                                                                         {"key", json::toValue(key)}}}};
        // co_await is not allowed inside a catch handler, so the exception is stored. The echo is
        // then dropped after the try, and only then is the exception rethrown.
        std::optional<QString> eventId;
        std::exception_ptr failure;
        try {
            eventId = co_await queue->send(u"m.reaction"_s, std::move(content), txid);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure || !eventId) co_await core.dropEcho(chatId, txid);
        if (failure) std::rethrow_exception(failure);
        // A send that returns no event id and throws nothing is reported as a network error.
        if (!eventId) throw ChatException(ChatError::network);
    };
    auto guarded = core_->guard(std::move(work), chat_guard::Options{chatId, false});
    co_await std::move(guarded);
}

QCoro::Task<void> MessageActions::hideMessage(QString chatId, QString messageId) {
    auto self = shared_from_this();
    // write is a separate callable so hides_.run can start it only after every earlier hide has
    // finished.
    auto write = [self, chatId, messageId] { return self->writeHidden(chatId, messageId); };
    auto work = [self, write] { return self->hides_.run(write); };
    auto guarded = core_->guard(std::move(work), chat_guard::Options{chatId, false});
    co_await std::move(guarded);
}

QCoro::Task<void> MessageActions::writeHidden(QString chatId, QString messageId) {
    auto self = shared_from_this();
    Core& core = *core_;
    const auto room = core.client->room(chatId);
    // With no such room or no signed-in user, nothing is written and nothing is raised.
    if (!room || core.client->userId().isEmpty()) co_return;
    QStringList ids = hiddenList(*room);
    // Removing the id and then appending it moves an already hidden id to the end. This keeps the
    // list free of duplicates, with the newest id last.
    ids.removeAll(messageId);
    ids.append(messageId);
    // Only the newest hiddenLimit ids are kept. With 2001 ids, mid(1) drops the oldest one and
    // leaves 2000.
    if (ids.size() > hiddenLimit) ids = ids.mid(ids.size() - hiddenLimit);
    boost::json::array items;
    for (const auto& id : ids) items.push_back(json::toValue(id));
    const boost::json::object content{{"ids", std::move(items)}};
    // The server write comes first. If it throws, the local sync below never runs, so the message
    // is not shown hidden without the write.
    co_await matrix::room_ops::setRoomAccountData(core.client, chatId, hiddenType, content);
    // Shown at once, before the server's echo of the account data.
    co_await core.client->applyLocalSync(accountDataSync(chatId, hiddenType, content));
    // The open timeline and the chat list are refreshed so they read the new list from the locally
    // applied account data.
    if (const auto timeline = core.openTimelineOf(chatId)) timeline->update();
    core.chatsChanged().add(std::nullopt);
}

QCoro::Task<void> MessageActions::deleteMessage(QString chatId, QString messageId) {
    auto self = shared_from_this();
    auto work = [self, chatId, messageId]() -> QCoro::Task<void> {
        Core& core = *self->core_;
        // A file still being prepared is marked cancelled, removed from uploads and from the
        // preparing records, and its upload is stopped. A failed one also loses its prepared copy.
        // Nothing reaches the server.
        if (const auto record = core.preparingOf(chatId, messageId)) {
            record->cancelled = true;
            core.uploads.remove(messageId);
            core.dropPreparing(chatId, messageId);
            self->media_->stopUpload(messageId);
            if (record->failed) self->media_->dropPreparedCopy(*record);
            co_return;
        }
        // A text shown before its send began goes at once; its send finds it taken back.
        if (self->timelines_->dropLocalText(chatId, messageId) && !core.inFlight.contains(messageId)) {
            core.takenBack.insert(messageId);
            co_return;
        }
        const auto room = core.client->room(chatId);
        if (!room) co_return;
        const auto timeline = core.openTimelineOf(chatId);
        const auto queue = core.client->sendQueue(chatId);
        // The lookup goes to the open timeline first, then the send queue's local echo, and then,
        // below, the server.
        matrix::EventPtr event = inTimeline(timeline, messageId);
        if (!event) event = queue->localEcho(messageId);
        if (!event && core.inFlight.contains(messageId)) {
            // Sent but not shown yet: hidden now, and redacted by the ordered send whenever it
            // lands, however late (a look for a while would miss a slow server).
            core.deletedHere.insert(messageId);
            core.takenBack.insert(messageId);
            if (timeline) timeline->update();
            co_return;
        }
        if (!event) {
            auto finding = core.findEvent(room, messageId);
            event = co_await std::move(finding);
        }
        // A message found nowhere is reported as an unknown error rather than ignored.
        if (!event) throw ChatException(ChatError::unknown);
        // Unsent edits are dropped first, so none of them goes out after the original is deleted.
        if (timeline)
            for (const auto& edit : timeline->edits(event->eventId))
                if (!sentOrSynced(*edit)) co_await core.drop(edit);
        // A message on the server is redacted. Its file url, if it has one, is forgotten in
        // sentFiles first.
        if (sentOrSynced(*event) && !event->eventId.isEmpty()) {
            if (const auto url = json::readString(event->content(), "url").value) {
                auto forgetting = core.sentFiles()->forgetUrl(*url);
                co_await std::move(forgetting);
            }
            co_await matrix::room_ops::redact(core.client, chatId, event->eventId);
            co_return;
        }
        // Otherwise the message is still local: its echo is dropped and its local media copies are
        // discarded.
        co_await core.drop(event);
        self->media_->discardLocalCopies(*event);
    };
    auto guarded = core_->guard(std::move(work), chat_guard::Options{chatId, false});
    co_await std::move(guarded);
}

QCoro::Task<void> MessageActions::retrySend(QString chatId, QString messageId) {
    auto self = shared_from_this();
    auto work = [self, chatId, messageId]() -> QCoro::Task<void> {
        Core& core = *self->core_;
        const auto room = core.client->room(chatId);
        if (!room) co_return;
        // A file still being prepared is left alone; only a failed one goes again.
        if (const auto record = core.preparingOf(chatId, messageId)) {
            if (!record->failed) co_return;
            auto sending = self->media_->sendPreparingAgain(chatId, record);
            co_await std::move(sending);
            co_return;
        }
        const auto timeline = core.openTimelineOf(chatId);
        // The lookup follows the same order as in deleteMessage: timeline, queue echo, then the
        // server. A message found nowhere is silently left.
        matrix::EventPtr event = inTimeline(timeline, messageId);
        if (!event) event = core.client->sendQueue(chatId)->localEcho(messageId);
        if (!event) {
            auto finding = core.findEvent(room, messageId);
            event = co_await std::move(finding);
        }
        if (!event) co_return;

        const auto bridge = matrix_chat_service::bridgeRoom(*room);
        std::optional<TelegramDelivery> delivery;
        // Delivery state is looked up only for a bridged room and an event with a server id. It is
        // read from the bridge bot's notes in the open timeline first, then from core.deliveries.
        if (bridge && !event->eventId.isEmpty()) {
            if (timeline)
                if (const auto noted = Timelines::deliveriesIn(timeline->events(), bridge->bridge().botUser);
                    noted.contains(event->eventId))
                    delivery = noted.value(event->eventId);
            if (!delivery) delivery = core.deliveries.of(event->eventId);
        }
        const bool reached = event->sendStatus == matrix::SendStatus::sent ||
                             event->sendStatus == matrix::SendStatus::synced ||
                             event->sendStatus == matrix::SendStatus::none;
        if (reached && bridge && delivery == TelegramDelivery::failed) {
            // The server has it but the bridge could not pass it on: a fresh copy replaces it.
            bj::object content = event->content();
            // The double_puppet_source key is removed from the copied content before it is sent
            // again.
            content.erase("fi.mau.double_puppet_source");
            const QString txid = matrix::SendQueue::newTransactionId();
            auto queue = core.client->sendQueue(chatId);
            Core::SendOperation operation = [queue, type = event->type, content, txid] {
                return queue->send(type, content, txid);
            };
            // The fresh copy is sent before the old event is redacted. If the send throws, the
            // redaction never runs and the original stays.
            auto sending = core.send(room, txid, std::move(operation));
            co_await std::move(sending);
            co_await matrix::room_ops::redact(core.client, chatId, event->eventId);
            co_return;
        }
        matrix::EventPtr again;
        // What gets resent is either the failed message itself or, for a message that went out,
        // the last failed edit in the timeline's edit list.
        if (event->sendStatus == matrix::SendStatus::error) {
            again = event;
        } else if (timeline && !event->eventId.isEmpty()) {
            const auto edits = timeline->edits(event->eventId);
            for (auto it = edits.crbegin(); it != edits.crend(); ++it)
                if ((*it)->sendStatus == matrix::SendStatus::error) {
                    again = *it;
                    break;
                }
        }
        // With no failed message or edit, a retry does nothing.
        if (!again) co_return;
        auto sending = self->media_->sendAgain(room, again);
        co_await std::move(sending);
    };
    auto guarded = core_->guard(std::move(work), chat_guard::Options{chatId, false});
    co_await std::move(guarded);
}
