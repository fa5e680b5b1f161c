/*
 * Builds the live message list of one chat from the Matrix client's open timeline and pushes a
 * fresh list to each listener whenever the chat changes. Each listener gets its own Watch, which
 * holds the room, opens the shared timeline and calls messages() with a Pass that carries its own
 * quoted-event cache and KeptMessages. KeptMessages lets an unchanged message be reused instead of
 * rebuilt: each event gets an identity-plus-facts fingerprint, and the message is reused when it
 * matches the one from the last pass. Local echoes of texts being sent sit in localTexts and go in
 * front of the list. A per-chat echoHolds timer skips pushes for a short while after an echo is
 * shown. The watch must run start() before its first push, and cancel() undoes start() and open()
 * in reverse order.
 */
#include "data/matrix/timeline.h"

#include "data/matrix/classification.h"
#include "data/providers/spans.h"
#include "platform/async/sleep.h"
#include "platform/json/json.h"
#include "platform/matrix/timeline.h"

using namespace Qt::StringLiterals;
namespace bj = boost::json;
using namespace matrix_chat_service;

namespace {

// The send status as a number, then "r" if the event is redacted or "-" if not; status 2 and not
// redacted gives "2-". It goes into a message's facts, so a change of send status or a redaction
// makes the fingerprint differ and forces a rebuild.
QString statusFact(const matrix::Event& e) {
    return QString::number(int(e.sendStatus)) + (e.redacted ? u"r"_s : u"-"_s);
}

// Echoes and file records stand in front until the timeline holds an event of their id.
QSet<QString> idsOf(const QList<matrix::EventPtr>& events) {
    QSet<QString> ids;
    for (const auto& e : events) {
        // Both ids are collected, so an echo whose eventId is its transaction id is matched
        // whether the timeline's event carries it as event id or as transaction id.
        if (!e->eventId.isEmpty()) ids.insert(e->eventId);
        if (!e->transactionId.isEmpty()) ids.insert(e->transactionId);
    }
    return ids;
}

}  // namespace

// One listener of one chat's messages: holds the room and its open timeline while it lives.
class Timelines::Watch final : public async::detail::SubscriptionNode,
                               public std::enable_shared_from_this<Timelines::Watch> {
public:
    // The watch holds Timelines strongly, so core_, echoHolds and timelineRefreshes stay valid for
    // as long as it lives.
    Watch(std::shared_ptr<Timelines> part, QString chatId, std::function<void(const QList<ChatMessage>&)> onValue)
        : part_(std::move(part)), chatId_(std::move(chatId)), onValue_(std::move(onValue)) {}

    // The room is held before anything else and always let go in cancel(). When the room is not
    // yet known, an empty list is emitted first, so the listener has a value while the wait runs.
    void start() {
        auto& core = *part_->core_;
        core.holdRoom(chatId_);
        if (core.client->room(chatId_)) {
            open();
            return;
        }
        emit({});
        // The weak pointer, core and chat id are taken as coroutine parameters rather than lambda
        // captures, because parameters are copied into the coroutine frame while captures would
        // dangle once the temporary lambda is gone. The weak pointer keeps a pending wait from
        // keeping the watch alive.
        auto wait = [](std::weak_ptr<Watch> weak, std::shared_ptr<Core> core, QString chatId) -> QCoro::Task<void> {
            auto stop = [weak] {
                const auto self = weak.lock();
                return !self || self->cancelled_;
            };
            auto found = co_await core->roomOnceKnown(chatId, stop);
            if (!found) co_return;
            // The watch is checked again after the wait, because cancel() may have run while it
            // was suspended.
            if (const auto self = weak.lock(); self && !self->cancelled_) self->open();
        };
        wait(weak_from_this(), part_->core_, chatId_);
    }

    // A second call returns at once. The subscriptions are cancelled before the timeline is
    // released, so no push can run on a released timeline. unwatchTimeline is called only when
    // open() got a timeline, to pair with watchTimeline. The echo hold removed here belongs to the
    // chat, not to this watch, so other watches of the same chat lose it too.
    void cancel() noexcept override {
        if (cancelled_) return;
        cancelled_ = true;
        auto& core = *part_->core_;
        part_->echoHolds.remove(chatId_);
        syncSub_.cancel();
        refreshSub_.cancel();
        if (timeline_) {
            timeline_.reset();
            core.unwatchTimeline(chatId_);
        }
        core.letRoomGo(chatId_);
    }
    bool active() const noexcept override { return !cancelled_; }

    // Pushes are skipped while the chat has a running echo hold. When the hold times out it
    // updates the timeline, and that update leads back here through timelineRefreshes. The Pass
    // hands over this watch's own quoted cache and KeptMessages, so reuse only ever compares
    // against this watch's last list.
    void push() {
        if (cancelled_ || part_->echoHolds.contains(chatId_) || !timeline_) return;
        const Pass pass{timeline_, quoted_, pushOperation(), &kept_};
        auto list = spans::spans().run(u"messages"_s, [&] { return part_->messages(pass); });
        emit(list);
    }

private:
    // The callback holds the watch weakly; it is given to the event reader as onQuoted, so a
    // quoted event that loads later pushes again without keeping a cancelled watch alive.
    std::function<void()> pushOperation() {
        std::weak_ptr<Watch> weak = weak_from_this();
        return [weak] {
            if (const auto self = weak.lock()) self->push();
        };
    }

    // This is reached either from start() or after the room becomes known, so cancelled_ is
    // checked again.
    void open() {
        if (cancelled_) return;
        auto& core = *part_->core_;
        const QString chatId = chatId_;
        // The timeline is the chat's, shared with its other views: an update refreshes each of them.
        std::weak_ptr<Timelines> part = part_;
        timeline_ = core.watchTimeline(chatId, [part, chatId] {
            if (const auto p = part.lock()) p->timelineRefreshes.add(chatId);
        });
        std::weak_ptr<Watch> weak = weak_from_this();
        // Typing, receipts and account data change what is shown (read state, names) without
        // adding a timeline event, so a sync holding any of them for this room pushes directly.
        syncSub_ = core.client->syncs().listen([weak, chatId](const matrix::SyncUpdatePtr& sync) {
            for (const auto& room : sync->join) {
                if (room.roomId != chatId) continue;
                if (room.typing || !room.receipts.isEmpty() || !room.accountData.isEmpty())
                    if (const auto self = weak.lock()) self->push();
            }
        });
        refreshSub_ = part_->timelineRefreshes.stream().listen([weak, chatId](const QString& id) {
            if (id != chatId) return;
            if (const auto self = weak.lock()) self->push();
        });
        // The first list once the timeline is open; later lists come only from the two
        // subscriptions and from onQuoted.
        push();
    }

    // Values produced after cancel(), for example by a push already under way, are dropped.
    void emit(const QList<ChatMessage>& list) {
        if (!cancelled_ && onValue_) onValue_(list);
    }

    std::shared_ptr<Timelines> part_;
    QString chatId_;
    std::function<void(const QList<ChatMessage>&)> onValue_;
    bool cancelled_ = false;
    // Quoted events fetched for replies, by event id, kept for the life of this watch and shared
    // with the event reader through each Pass.
    QuotedEvents quoted_ = std::make_shared<QHash<QString, matrix::EventPtr>>();
    KeptMessages kept_;
    std::shared_ptr<matrix::Timeline> timeline_;
    async::Subscription syncSub_, refreshSub_;
};

namespace {

// Each listener starts its own watch.
class MessagesStream final : public async::detail::StreamImpl<QList<ChatMessage>> {
public:
    MessagesStream(
        std::function<std::shared_ptr<async::detail::SubscriptionNode>(std::function<void(const QList<ChatMessage>&)>)>
            start)
        : start_(std::move(start)) {}
    async::Subscription listen(std::function<void(const QList<ChatMessage>&)> onValue,
                               std::function<void(std::exception_ptr)>, std::function<void()>) override {
        return async::Subscription(start_(std::move(onValue)));
    }
    bool isClosed() const override { return false; }
    std::optional<QList<ChatMessage>> current() const override { return std::nullopt; }

private:
    std::function<std::shared_ptr<async::detail::SubscriptionNode>(std::function<void(const QList<ChatMessage>&)>)>
        start_;
};

}  // namespace

Timelines::Timelines(std::shared_ptr<Core> core) : core_(std::move(core)), reader_(*core_) {}

// Nothing starts until someone listens; each listen builds and starts a new Watch. Timelines is
// held weakly, so a stream kept by a view does not keep it alive; once it is gone, a listen yields
// a subscription over a null node.
async::Stream<QList<ChatMessage>> Timelines::watchMessages(const QString& chatId) {
    std::weak_ptr<Timelines> weak = weak_from_this();
    auto start = [weak, chatId](std::function<void(const QList<ChatMessage>&)> onValue)
        -> std::shared_ptr<async::detail::SubscriptionNode> {
        const auto self = weak.lock();
        if (!self) return nullptr;
        auto watch = std::make_shared<Watch>(self, chatId, std::move(onValue));
        watch->start();
        return watch;
    };
    return async::Stream<QList<ChatMessage>>(std::make_shared<MessagesStream>(std::move(start)));
}

// Polls every 20 ms for up to 250 rounds (250 × 20 ms = 5 s) and then looks once more, so the
// result is null if no view opened the timeline in that time. keep holds Timelines alive across
// the sleeps.
QCoro::Task<std::shared_ptr<matrix::Timeline>> Timelines::timelineOnceOpen(QString chatId) {
    auto keep = shared_from_this();
    for (int i = 0; i < 250; ++i) {
        if (auto open = core_->openTimelines.value(chatId)) co_return open;
        co_await async::sleep(std::chrono::milliseconds(20));
    }
    co_return core_->openTimelines.value(chatId);
}

// The recent-events cache is used only when its event belongs to this room. The open timeline's
// answer is used only when its id matches exactly. Otherwise the result is null.
matrix::EventPtr Timelines::loadedEvent(const matrix::RoomSnapshot& room, const QString& eventId) const {
    if (auto recent = core_->recentEvents.value(eventId); recent && recent->roomId == room.roomId) return recent;
    if (auto open = core_->openTimelines.value(room.roomId))
        if (auto found = open->loadedEvent(eventId); found && found->eventId == eventId) return found;
    return nullptr;
}

int Timelines::firstReadIndex(const QList<matrix::EventPtr>& events, const matrix::RoomSnapshot& room,
                              const std::optional<BridgeRoom>& bridge) const {
    // Events from the user, from the room's functional members and from the bridge's ghost of the
    // user do not count as the other side's activity.
    QSet<QString> own = functionalMembers(room, bridge);
    own.insert(core_->client->userId());
    if (bridge)
        if (auto ghost = bridge->ownGhost()) own.insert(*ghost);
    QSet<QString> readIds;
    const auto byUser = room.receipts.value(u"m.read"_s);
    for (auto it = byUser.constBegin(); it != byUser.constEnd(); ++it) {
        if (own.contains(it.key())) continue;
        // Only receipts in the main thread (no thread id or "main") count, so a read in a thread
        // does not mark main-timeline events read.
        for (const auto& receipt : it.value())
            if (receipt.threadId.isEmpty() || receipt.threadId == u"main"_s) readIds.insert(receipt.eventId);
    }
    static const QSet<QString> counted{u"m.room.message"_s, u"m.room.encrypted"_s, u"m.sticker"_s, u"m.reaction"_s};
    // The scan goes from index 0 and stops at the first event the other side has a read receipt
    // on, or the first counted event they sent themselves. For example, with [mine, mine, their
    // message] and no receipts, the result is 2. messages() treats every index at or after the
    // result as read, and with no such event nothing is read.
    for (int i = 0; i < events.size(); ++i) {
        const auto& e = *events[i];
        if (readIds.contains(e.eventId)) return i;
        if (!own.contains(e.sender) && counted.contains(e.type)) return i;
    }
    return int(events.size());
}

QHash<QString, TelegramDelivery> Timelines::deliveriesIn(const QList<matrix::EventPtr>& events,
                                                         const QString& bridgeBot) {
    QHash<QString, TelegramDelivery> out;
    for (const auto& e : events) {
        // Only send-status events posted by the bridge bot are used. For a given target, the first
        // status in list order wins, and any later one is ignored.
        if (e->type != u"com.beeper.message_send_status"_s || e->sender != bridgeBot) continue;
        const auto target = telegram::sendStatusTarget(e->content());
        const auto state = telegram::deliveryOf(e->content());
        if (target && state && !out.contains(*target)) out.insert(*target, *state);
    }
    return out;
}

QList<ChatMessage> Timelines::messages(const Pass& pass) {
    const auto& timeline = pass.timeline;
    // The timeline's events are copied once, so the loop, the index and idsOf all see the same
    // list even if the timeline changes during the pass.
    const QList<matrix::EventPtr> events = timeline->events();
    const auto room = core_->client->room(timeline->roomId());
    if (!room) return {};
    QHash<QString, matrix::EventPtr> index;
    for (const auto& e : events)
        if (!e->eventId.isEmpty()) index.insert(e->eventId, e);
    // begin() and end() bracket the pass: the messages kept in this pass become the ones compared
    // against in the next pass, and a message that no longer appears drops out.
    pass.kept->begin();
    const auto bridge = bridgeRoom(*room);
    const int readFrom = firstReadIndex(events, *room, bridge);
    const auto deliveries =
        bridge ? deliveriesIn(events, bridge->bridge().botUser) : QHash<QString, TelegramDelivery>{};
    // Every call event seen on each pass is handed to noteCall, whether or not it becomes a
    // message.
    for (const auto& e : events)
        if (e->type.startsWith(u"m.call."_s) && !e->roomId.isEmpty())
            noteCall(e->roomId, e->type, e->sender, e->content(), e->originServerTs);
    const Veil veil = core_->veilOf(*room);
    const QString me = core_->client->userId();
    // contacts and book are compared by address only, so replacing the contacts account data or
    // the book object changes every fingerprint and rebuilds every message.
    const void* contacts = core_->accountData(u"com.ravlen.contacts"_s).get();
    const void* book = &core_->telegramBook();

    QList<ChatMessage> out;
    out.reserve(events.size());
    bool newerDelivered = false;
    for (int i = 0; i < events.size(); ++i) {
        const auto& e = events[i];
        if (!isMessage(*e) && !isCallInvite(*e)) continue;
        if (core_->takenBack.contains(e->txnOrEventId()) || veil.hides(*e)) continue;

        std::optional<TelegramDelivery> delivery;
        // The delivery of a message the bridge has not yet confirmed is decided in this order: the
        // bot's status in this timeline, then a remembered delivery, then delivered if a message
        // earlier in the list was delivered or the event predates the session, else pending. Once
        // one message is delivered, every later one in the list that has neither a status nor a
        // remembered delivery is delivered too.
        if (bridge && core_->awaitsBridge(*e)) {
            if (auto noted = deliveries.constFind(e->eventId); noted != deliveries.constEnd()) delivery = *noted;
            else if (auto remembered = core_->deliveries.of(e->eventId)) delivery = remembered;
            else if (newerDelivered || core_->beforeSession(*e)) delivery = TelegramDelivery::delivered;
            else delivery = TelegramDelivery::pending;
            if (delivery == TelegramDelivery::delivered) newerDelivered = true;
        }
        const bool read = i >= readFrom;

        // What the message is made from; sends under way and calls are always made afresh.
        std::optional<MessageInputs> inputs;
        // Events still being sent, and call events, get no inputs, so they are rebuilt on every
        // pass and never kept.
        if (e->sendStatus != matrix::SendStatus::sending && !e->type.startsWith(u"m.call."_s)) {
            MessageInputs in;
            in.objects = {e.get(), contacts, book};
            QString& facts = in.facts;
            // For example, status 0, not redacted, read and with no delivery gives "0-R-1". The
            // bridge's network, portal and receiver, the sender's display name and each relation
            // are appended after "|" separators.
            facts = statusFact(*e) + (read ? u"R"_s : u"u"_s) + QString::number(delivery ? int(*delivery) : -1);
            if (bridge)
                facts += u'|' + QString::number(int(bridge->network)) + bridge->portalId +
                         bridge->receiver.value_or(QString());
            facts += u'|' + core_->nameOf(*room, e->sender);
            if (auto member = room->member(e->sender)) in.objects.append(member.get());
            // For edits and then reactions, the fact string gets the count, each relation's status
            // and taken-back flag, and for reactions the reactor's name. The relation objects are
            // added by identity, so a new or changed edit or reaction forces a rebuild.
            for (const auto* relType : {u"m.replace", u"m.annotation"}) {
                const auto related = timeline->relations(e->eventId, QString::fromUtf16(relType));
                facts += u'|' + QString::number(related.size());
                for (const auto& r : related) {
                    in.objects.append(r.get());
                    facts += statusFact(*r) + (core_->takenBack.contains(r->txnOrEventId()) ? u"t"_s : u""_s);
                    if (r->relation && r->relation->relType == u"m.annotation"_s)
                        facts += core_->nameOf(*room, r->sender);
                }
            }
            if (e->relation && !e->relation->inReplyTo.isEmpty()) {
                // The replied-to event is looked up first in this timeline and then in the watch's
                // quoted cache. The pointer is appended even when null, so the event arriving
                // later changes the objects and rebuilds the reply.
                auto quotedEvent = index.value(e->relation->inReplyTo);
                if (!quotedEvent && pass.quoted) quotedEvent = pass.quoted->value(e->relation->inReplyTo);
                in.objects.append(quotedEvent.get());
                if (quotedEvent) {
                    facts += u'|' + statusFact(*quotedEvent) + core_->nameOf(*room, quotedEvent->sender);
                    for (const auto& r : timeline->relations(quotedEvent->eventId, u"m.replace"_s)) {
                        in.objects.append(r.get());
                        facts += statusFact(*r);
                    }
                }
            }
            inputs = std::move(in);
        }
        if (inputs)
            if (const ChatMessage* same = pass.kept->same(e->eventId, *inputs)) {
                out.append(*same);
                continue;
            }
        EventReader::Inputs in;
        in.timeline = timeline;
        in.quoted = pass.quoted;
        in.onQuoted = pass.push;
        in.read = read;
        in.bridge = bridge;
        in.delivery = delivery;
        ChatMessage m = reader_.message(e, *room, in);
        // Only messages with inputs are kept, matching the skip above for events still being sent
        // and for calls.
        if (inputs) pass.kept->keep(e->eventId, std::move(*inputs), m);
        out.append(std::move(m));
    }
    pass.kept->end();

    // Texts being sent stand in front until the client's own event of their id is there.
    if (const auto echoes = localTexts.value(room->roomId); !echoes.isEmpty()) {
        const QSet<QString> ids = idsOf(events);
        QList<ChatMessage> front;
        // The echoes are walked from the newest, so the text appended last ends up first. An echo
        // is skipped once the timeline holds an event carrying its id. Echoes are built without
        // read or delivery state.
        for (auto it = echoes.crbegin(); it != echoes.crend(); ++it) {
            if (ids.contains((*it)->eventId)) continue;
            EventReader::Inputs in;
            in.timeline = timeline;
            in.quoted = pass.quoted;
            in.onQuoted = pass.push;
            in.bridge = bridge;
            front.append(reader_.message(*it, *room, in));
        }
        out = front + out;
    }
    Q_UNUSED(me);
    return out;
}

// Does nothing without an open timeline or a known user id. The echo's event_id is the transaction
// id, so idsOf finds it once the server's event arrives carrying that transaction id.
void Timelines::showLocalText(const matrix::RoomSnapshot& room, const QString& transactionId,
                              const bj::object& content) {
    const auto timeline = core_->openTimelines.value(room.roomId);
    const QString me = core_->client->userId();
    if (!timeline || me.isEmpty()) return;
    bj::object json{{"type", "m.room.message"},
                    {"event_id", json::toValue(transactionId)},
                    {"sender", json::toValue(me)},
                    {"origin_server_ts", core_->now().toMSecsSinceEpoch()},
                    {"content", content},
                    {"unsigned", bj::object{{"transaction_id", json::toValue(transactionId)},
                                            {matrix::sendStatusKey, int(matrix::SendStatus::sending)}}}};
    auto echo = matrix::Event::fromJson(std::move(json), room.roomId);
    if (!echo) return;
    auto copy = std::make_shared<matrix::Event>(*echo);
    // The copy's send status is set directly, so it does not depend on how fromJson reads the
    // unsigned field.
    copy->sendStatus = matrix::SendStatus::sending;
    const QString chatId = room.roomId;
    localTexts[chatId].append(copy);
    // The chat's hold is removed before update(), so the push from that update shows the echo at
    // once. The new hold then skips pushes for echoHoldMs and updates the timeline once when it
    // ends. Replacing an earlier hold drops its timer, so only the newest timeout fires.
    echoHolds.remove(chatId);
    timeline->update();
    auto hold = std::make_shared<QTimer>();
    hold->setSingleShot(true);
    std::weak_ptr<Timelines> weak = weak_from_this();
    QObject::connect(hold.get(), &QTimer::timeout, [weak, chatId] {
        const auto self = weak.lock();
        if (!self) return;
        self->echoHolds.remove(chatId);
        if (auto open = self->core_->openTimelines.value(chatId)) open->update();
    });
    hold->start(echoHoldMs);
    echoHolds.insert(chatId, hold);
}

// Removes every echo with that id and erases the chat's entry once it is empty. The timeline is
// updated only when it does not already hold an event of that id. The result says whether any echo
// was removed.
bool Timelines::dropLocalText(const QString& chatId, const QString& localId) {
    bool dropped = false;
    auto it = localTexts.find(chatId);
    if (it != localTexts.end()) {
        dropped = it->removeIf([&](const matrix::EventPtr& e) { return e->eventId == localId; }) > 0;
        if (it->isEmpty()) localTexts.erase(it);
    }
    const auto timeline = core_->openTimelines.value(chatId);
    if (timeline && !idsOf(timeline->events()).contains(localId)) timeline->update();
    return dropped;
}
