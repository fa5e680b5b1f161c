#include "data/matrix/chat_list.h"

#include "data/content/message_content.h"
#include "data/content/telegram_facts.h"
#include "data/matrix/classification.h"
#include "data/providers/spans.h"
#include "data/text/spoiler_text.h"
#include "platform/async/detach.h"
#include "platform/json/json.h"
#include "platform/matrix/store.h"
#include "platform/matrix/timeline.h"

#include <QScopeGuard>
#include <QTimer>

#include <algorithm>

using namespace Qt::StringLiterals;
namespace bj = boost::json;
using namespace matrix_chat_service;

namespace {

// holds compares the account-data objects of these types between looks; marksOf's array size must
// match this one.
const std::array<QString, 5> markTypes = {u"m.tag"_s, u"m.marked_unread"_s, u"com.ravlen.mute"_s,
                                          u"com.ravlen.cleared"_s, u"com.ravlen.hidden_messages"_s};

// Compares by pointer, so a rebuilt summary with the same content counts as different.
bool sameObjects(const QList<std::shared_ptr<const ChatSummary>>& a,
                 const QList<std::shared_ptr<const ChatSummary>>& b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return false;
    return true;
}

// What the list can show as a last message. State, redactions, reactions and the like never
// are: the newest of those stands for nothing the user would call a message.
bool previewable(const matrix::Event& event) {
    // State events are ruled out before their type is checked.
    if (event.isState()) return false;
    return event.type == u"m.room.message"_s || event.type == u"m.room.encrypted"_s ||
           event.type == u"m.sticker"_s || isCallInvite(event);
}

// Events with no send status count as having reached the server.
bool reachedServer(const matrix::Event& e) {
    return e.sendStatus == matrix::SendStatus::none || e.sendStatus == matrix::SendStatus::sent ||
           e.sendStatus == matrix::SendStatus::synced;
}

// If the fetch fails, the key stays in askedMembers_, so this member is not asked for again.
QCoro::Task<void> fetchMember(std::weak_ptr<const ChatList> weak, std::shared_ptr<matrix::Client> client,
                              QString roomId, QString userId) {
    try {
        co_await client->loadMember(roomId, userId);
    } catch (...) {
        co_return;  // the member stays unknown until the room's state brings it
    }
    // The change is signalled on a later turn, and only if the list still exists.
    if (const auto self = weak.lock()) self->changedLater(roomId);
}

}  // namespace

QList<ChatSummary> ChatListPass::values() const {
    QList<ChatSummary> out;
    out.reserve(chats.size());
    // Copies each shared summary into a plain value list.
    for (const auto& c : chats) out.append(*c);
    return out;
}

ChatList::ChatList(std::shared_ptr<Core> core) : core_(std::move(core)), reader_(*core_) {}

// ---- the stream ---------------------------------------------------------------------

namespace {

// Wraps the feed stream: each listen first sends the current pass when chats are known, then
// counts the listener, so ChatList subscribes to its sources only while someone listens.
class ChatsStream final : public async::detail::StreamImpl<QList<ChatSummary>> {
public:
    explicit ChatsStream(std::shared_ptr<ChatList> list, std::shared_ptr<Core> core,
                         async::Stream<QList<ChatSummary>> feed, std::function<void(int)> counted)
        : list_(std::move(list)), core_(std::move(core)), feed_(std::move(feed)), counted_(std::move(counted)) {}
    async::Subscription listen(std::function<void(const QList<ChatSummary>&)> onValue,
                               std::function<void(std::exception_ptr)> onError, std::function<void()> onDone) override {
        // This first value is delivered synchronously, before the listener is attached to the
        // feed.
        if (core_->chatsKnown && onValue) onValue(list_->chatsNow()->values());
        auto counted = counted_;
        counted(+1);
        struct Node final : async::detail::SubscriptionNode {
            async::Subscription inner;
            std::function<void(int)> counted;
            bool live = true;
            void cancel() noexcept override {
                // live makes cancel idempotent, so each subscription gives back its count exactly
                // once.
                if (!live) return;
                live = false;
                inner.cancel();
                counted(-1);
            }
            bool active() const noexcept override { return live; }
        };
        auto node = std::make_shared<Node>();
        node->counted = counted;
        node->inner = feed_.listen(std::move(onValue), std::move(onError), std::move(onDone));
        return async::Subscription(node);
    }
    bool isClosed() const override { return feed_.isClosed(); }
    // No cached value is kept: listen computes a fresh one instead.
    std::optional<QList<ChatSummary>> current() const override { return std::nullopt; }

private:
    std::shared_ptr<ChatList> list_;
    std::shared_ptr<Core> core_;
    async::Stream<QList<ChatSummary>> feed_;
    std::function<void(int)> counted_;
};

}  // namespace

async::Stream<QList<ChatSummary>> ChatList::watchChats() {
    std::weak_ptr<ChatList> weak = weak_from_this();
    auto counted = [weak](int step) {
        const auto self = weak.lock();
        if (!self) return;
        self->listeners_ += step;
        // The first listener subscribes to syncs and chat changes, and both of those call
        // tellChats; nothing is subscribed once the feed is closed.
        if (step > 0 && self->listeners_ == 1 && !self->feedClosed_) {
            self->syncSub_ = self->core_->client->syncs().listen([weak](const matrix::SyncUpdatePtr&) {
                if (const auto s = weak.lock()) s->tellChats();
            });
            self->changesSub_ = self->core_->chatsChanged().stream().listen([weak](const std::optional<QString>&) {
                if (const auto s = weak.lock()) s->tellChats();
            });
        } else if (self->listeners_ == 0) {
            // The last listener leaving cancels both subscriptions; a later first listener makes
            // new ones.
            self->syncSub_.cancel();
            self->changesSub_.cancel();
        }
    };
    return async::Stream<QList<ChatSummary>>(
        std::make_shared<ChatsStream>(shared_from_this(), core_, chatsFeed_.stream(), std::move(counted)));
}

void ChatList::tellChats() {
    // Nothing is sent before chats are known, after the feed is closed, or with no listeners.
    if (!core_->chatsKnown || feedClosed_ || listeners_ == 0) return;
    auto list = chatsNow();
    // passes_ grows only in nextPass, so a chatsNow that returned the previous pass sends nothing:
    // a sync that touches no listed chat emits no value.
    if (toldPass_ == passes_) return;
    toldPass_ = passes_;
    chatsFeed_.add(list->values());
}

void ChatList::closeChatsFeed() {
    syncSub_.cancel();
    changesSub_.cancel();
    // Set before the feed closes, so the counting lambda no longer subscribes.
    feedClosed_ = true;
    chatsFeed_.close();
}

// ---- one pass ------------------------------------------------------------------------

std::shared_ptr<const ChatListPass> ChatList::chatsNow() {
    return spans::spans().run(u"chats"_s, [&]() -> std::shared_ptr<const ChatListPass> {
        // A change of saved chat drops every kept summary and the last look, since isSaved and
        // strayCopy depend on it; this forces a full look.
        const auto saved = savedId ? savedId() : std::nullopt;
        if (saved != keptSavedId_) {
            keptSavedId_ = saved;
            keptChats_.clear();
            seen_.reset();
        }
        const auto rooms = core_->client->roomList();
        // moved is nullopt, which means a full look, when there is no earlier look or pass, or
        // when movedSince decides to start over.
        const auto moved = seen_ && lastChats_ ? movedSince(*seen_, rooms) : std::nullopt;
        // Taken before the pass: what changes while it runs is the next pass's to see.
        const qint64 allVersion = core_->allVersion;
        const qint64 shapeVersion = core_->shapeVersion;
        const QString me = core_->client->userId();
        const qint64 touchMark = core_->touchMark();
        const auto timelines = core_->openTimelines;
        const auto looked = moved ? lookAgain(rooms, *moved, saved) : LookedAgain{{}, false};
        if (!moved) lookAtAll(rooms, saved);
        // Written after the look because lookAtAll replaces seen_ as a whole.
        seen_->allVersion = allVersion;
        seen_->shapeVersion = shapeVersion;
        seen_->me = me;
        seen_->touchMark = touchMark;
        seen_->timelines = timelines;
        // No summary object changed, so the same pass object is returned and tellChats sends
        // nothing.
        if (moved && looked.replaced.isEmpty()) return lastChats_;
        if (moved && looked.inPlace) {
            // The pass before, with the replaced summaries in their places.
            auto chats = lastChats_.use_count() == 1 ? std::move(lastChats_->chats) : lastChats_->chats;
            for (const qsizetype i : looked.replaced) chats[seen_->listedAt[i]] = seen_->chats[i].summary;
            return nextPass(std::move(chats));
        }

        QList<std::shared_ptr<const ChatSummary>> chats;
        chats.reserve(seen_->chats.size());
        seen_->listedAt.fill(-1, seen_->chats.size());
        // Pinned chats come first, then the rest, each group in room-list order. For rooms A
        // (unpinned), B (pinned) and C (no summary) this gives [B, A] with listedAt [1, 0, -1].
        for (const bool pinned : {true, false})
            for (qsizetype i = 0; i < seen_->chats.size(); ++i)
                if (const auto& chat = seen_->chats[i]; chat.summary && chat.pinned == pinned) {
                    seen_->listedAt[i] = chats.size();
                    chats.append(chat.summary);
                }
        // After a full look, an identical list of pointers reuses the last pass.
        if (!moved && lastChats_ && sameObjects(lastChats_->chats, chats)) return lastChats_;
        return nextPass(std::move(chats));
    });
}

std::shared_ptr<ChatListPass> ChatList::nextPass(QList<std::shared_ptr<const ChatSummary>> chats) {
    // passes_ is incremented only here.
    auto next = std::make_shared<ChatListPass>();
    next->chats = std::move(chats);
    lastChats_ = next;
    ++passes_;
    return next;
}

ChatList::SeenChat ChatList::look(const matrix::RoomPtr& room, const std::optional<QString>& saved,
                                  std::shared_ptr<const Forums>& forums) {
    // Rooms not joined are recorded, to keep positions aligned, but carry no summary and are not
    // listed.
    if (room->membership != matrix::Membership::join) return {room.get(), room};
    // A kept summary of an unchanged room is no space: only state events make one.
    const auto kept = keptChats_.constFind(room->roomId);
    // A kept summary made from this very snapshot skips the space and stray-copy checks.
    const bool known = kept != keptChats_.constEnd() && kept->room == room;
    if (!known) {
        if (isSpace(*room)) {
            // A forum space shows as one summary of its topics; other spaces not at all.
            if (!forums) forums = core_->forums();
            if (!forums->listsSpace(room->roomId)) return {room.get(), room};
            auto summary = keptForum(room, *forums);
            const bool pinned = summary->isPinned;
            return {room.get(), room, std::move(summary), pinned, true};
        }
        if (strayCopy(*room, saved)) return {room.get(), room};
    }
    auto summary = keptSummary(room);
    const bool pinned = summary->isPinned;
    return {room.get(), room, std::move(summary), pinned};
}

// Rebuilds the whole look: an index per room id, one SeenChat per position, and the indexes of
// summaries with mutedUntil, which movedSince checks for expiry.
void ChatList::lookAtAll(const QList<matrix::RoomPtr>& rooms, const std::optional<QString>& saved) {
    SeenPass seen;
    seen.chats.reserve(rooms.size());
    qsizetype listed = 0;
    for (const auto& room : rooms) {
        seen.at.insert(room->roomId, seen.chats.size());
        auto chat = look(room, saved, seen.forums);
        if (chat.summary) {
            // listed counts only plain summaries, not forum ones.
            if (!chat.forum) ++listed;
            if (chat.summary->mutedUntil) seen.muted.insert(seen.chats.size());
        }
        seen.chats.append(std::move(chat));
    }
    // Kept summaries of rooms missing from this list are dropped only when the cache holds more
    // entries than this pass listed.
    if (keptChats_.size() > listed) keptChats_.removeIf([&](const auto& it) { return !seen.at.contains(it.key()); });
    seen_ = std::move(seen);
}

std::optional<QList<qsizetype>> ChatList::movedSince(const SeenPass& seen, const QList<matrix::RoomPtr>& rooms) const {
    // A room twice in the list is looked at by position, not by id: every pass is a whole one.
    // A new shape may make or end a forum or a stray copy: every room is looked at again.
    if (rooms.size() != seen.chats.size() || seen.at.size() != rooms.size() || core_->allVersion != seen.allVersion ||
        core_->shapeVersion != seen.shapeVersion || core_->client->userId() != seen.me)
        return std::nullopt;
    // Without a touched set from the core, the pass starts over.
    const auto touched = core_->touchedSince(seen.touchMark);
    if (!touched) return std::nullopt;
    QSet<qsizetype> moved;
    for (qsizetype i = 0; i < rooms.size(); ++i) {
        // The same snapshot at the same position needs no new look.
        if (seen.chats[i].sameRoom(rooms[i])) continue;
        // A new snapshot is allowed only when the same room id sits at the same index; anything
        // else means the list order changed.
        if (seen.at.value(rooms[i]->roomId, -1) != i) return std::nullopt;  // one went, another came
        moved.insert(i);
    }
    const auto note = [&](const QString& id) {
        if (const auto it = seen.at.constFind(id); it != seen.at.cend()) moved.insert(*it);
    };
    for (const auto& id : *touched) note(id);
    const auto& timelines = core_->openTimelines;
    // Open timelines matter to previews and to holds; any timeline added, replaced or removed
    // marks its room.
    if (!timelines.isSharedWith(seen.timelines)) {
        for (auto it = timelines.cbegin(); it != timelines.cend(); ++it)
            if (seen.timelines.value(it.key()) != it.value()) note(it.key());
        for (auto it = seen.timelines.cbegin(); it != seen.timelines.cend(); ++it)
            if (!timelines.contains(it.key())) note(it.key());
    }
    if (!seen.muted.isEmpty()) {
        const QDateTime now = core_->now();
        // A mute whose end has passed marks its chat, so the summary shows it as unmuted.
        for (const qsizetype i : seen.muted)
            if (*seen.chats[i].summary->mutedUntil <= now) moved.insert(i);
    }
    // A forum's summary is made of its topics': a moved topic moves its space.
    if (seen.forums && !seen.forums->spaceOfTopic.isEmpty())
        for (const qsizetype i : QSet<qsizetype>(moved))
            if (const auto space = seen.forums->forumOf(rooms[i]->roomId)) note(*space);
    QList<qsizetype> out(moved.cbegin(), moved.cend());
    // Sorted so that lookAgain visits indexes in list order.
    std::sort(out.begin(), out.end());
    return out;
}

ChatList::LookedAgain ChatList::lookAgain(const QList<matrix::RoomPtr>& rooms, const QList<qsizetype>& moved,
                                          const std::optional<QString>& saved) {
    LookedAgain looked;
    for (const qsizetype i : moved) {
        auto chat = look(rooms[i], saved, seen_->forums);
        auto& was = seen_->chats[i];
        // An unchanged summary object only refreshes the snapshot held for the next comparison.
        if (chat.summary == was.summary) {
            was.room = chat.room;
            was.held = std::move(chat.held);
            continue;
        }
        looked.replaced.append(i);
        // A chat that appears, disappears or changes its pin group changes positions, so the list
        // must be rebuilt in order rather than patched in place.
        if (!chat.summary || !was.summary || chat.pinned != was.pinned) looked.inPlace = false;
        // The muted index set follows the new summary's mutedUntil.
        seen_->muted.remove(i);
        if (chat.summary && chat.summary->mutedUntil) seen_->muted.insert(i);
        was = std::move(chat);
    }
    return looked;
}

std::array<matrix::AccountDataPtr, 5> ChatList::marksOf(const matrix::RoomSnapshot& room) {
    std::array<matrix::AccountDataPtr, 5> out;
    // Rooms lacking a type get an empty pointer in that slot.
    for (size_t i = 0; i < markTypes.size(); ++i) out[i] = room.accountData.value(markTypes[i]);
    return out;
}

bool ChatList::holds(const KeptChat& kept, const matrix::RoomSnapshot& room) const {
    // Reasons are checked in order: an expired mute or a different open timeline invalidates the
    // summary even for the same snapshot.
    if (kept.summary->mutedUntil && *kept.summary->mutedUntil <= core_->now()) return false;
    if (kept.timeline != core_->openTimelines.value(room.roomId)) return false;
    if (kept.room.get() == &room) return true;
    // For a new snapshot, the same last-event pointer still needs its send status and redaction
    // checked, because those are compared separately from the pointer.
    if (kept.lastEvent != room.lastEvent) return false;
    if (room.lastEvent &&
        (kept.lastStatus != room.lastEvent->sendStatus || kept.lastRedacted != room.lastEvent->redacted))
        return false;
    if (!(kept.counts == room.counts) || kept.typing != room.typing) return false;
    // Compares the account-data pointers one by one.
    if (kept.marks != marksOf(room)) return false;
    return true;
}

std::shared_ptr<const ChatSummary> ChatList::keptSummary(const matrix::RoomPtr& roomPtr) {
    const matrix::RoomSnapshot& room = *roomPtr;
    const qint64 version = core_->versionOf(room.roomId);
    const auto it = keptChats_.constFind(room.roomId);
    // A kept summary is reused only when the core's version for the room is unchanged and holds
    // accepts it.
    if (it != keptChats_.constEnd() && it->version == version && holds(*it, room)) return it->summary;
    spans::spans().count(u"chats.mapped"_s);
    KeptChat kept;
    kept.summary = std::make_shared<const ChatSummary>(summary(room));
    kept.version = version;
    kept.room = roomPtr;
    kept.lastEvent = room.lastEvent;
    if (room.lastEvent) {
        kept.lastStatus = room.lastEvent->sendStatus;
        kept.lastRedacted = room.lastEvent->redacted;
    }
    kept.counts = room.counts;
    kept.typing = room.typing;
    kept.timeline = core_->openTimelines.value(room.roomId);
    kept.marks = marksOf(room);
    auto out = kept.summary;
    keptChats_.insert(room.roomId, std::move(kept));
    return out;
}

std::optional<QString> ChatList::directPartner(const matrix::RoomSnapshot& room,
                                               const std::optional<BridgeRoom>& bridge,
                                               const QSet<QString>& functional) const {
    // Order: the core's direct partner; nothing for rooms that are not bridged DMs; the bridge's
    // ghost; the first hero who is neither this user nor functional; the first joined member who
    // is neither, in the members' iteration order.
    auto direct = core_->directOf(room);
    if (direct || !bridge || !bridge->isDm) return direct;
    if (auto ghost = bridge->dmPartner()) return ghost;
    const QString me = core_->client->userId();
    for (const auto& hero : room.summary.heroes)
        if (hero != me && !functional.contains(hero)) return hero;
    for (auto it = room.members.constBegin(); it != room.members.constEnd(); ++it)
        if (it.key() != me && !functional.contains(it.key()) &&
            json::readString(it.value()->content(), "membership").value == u"join"_s)
            return it.key();
    return std::nullopt;
}

ChatSummary ChatList::summary(const matrix::RoomSnapshot& room) const {
    const QString me = core_->client->userId();
    const auto bridge = bridgeRoom(room);
    const QSet<QString> functional = functionalMembers(room, bridge);
    const auto partner = directPartner(room, bridge, functional);
    const auto forum = core_->forumOfTopic(room);

    ChatSummary s;
    s.id = room.roomId;
    s.title = core_->titleOf(room, partner);
    s.isDirect = partner.has_value() || (bridge && bridge->isDm);
    s.lastMessage = lastMessage(room);
    s.lastActivity = lastActivity(room);
    s.unreadCount = unreadCount(room);
    s.mentionCount = int(room.counts.highlights);
    // A favourite tag pins the chat, and a numeric "order" sets its place among pins.
    if (const auto fav = room.tags.constFind(u"m.favourite"_s); fav != room.tags.constEnd()) {
        s.isPinned = true;
        if (const auto it = fav->find("order"); it != fav->end() && it->value().is_number())
            s.pinOrder = it->value().to_number<double>();
    }
    s.isLowPriority = room.tags.contains(u"m.lowpriority"_s);
    const auto saved = savedId ? savedId() : std::nullopt;
    s.isSaved = saved == room.roomId;
    for (const auto& id : room.typing) {
        // Typing users who are this user, functional, or not yet known as members are left out;
        // memberKnown starts a fetch for those not known.
        if (id == me || functional.contains(id) || !memberKnown(room, id)) continue;
        s.typing.append(core_->nameOf(room, id));
    }
    const qint64 joined = room.summary.joinedMembers.value_or(0);
    // Functional members are subtracted and the result floored at zero: 5 joined with 2 functional
    // gives 3, and 1 joined with 2 functional gives 0.
    s.memberCount = joined > functional.size() ? int(joined - functional.size()) : 0;
    s.partnerId = partner;
    // The saved chat gets no room avatar.
    if (!s.isSaved) s.avatar = avatarRef(avatarOf(room, core_->accountData(u"m.direct"_s)));
    s.isMuted = core_->isMuted(room, forum.get());
    s.mutedUntil = core_->mutedUntil(room, forum.get());
    s.canSend = mayDo(room, me, u"m.room.message"_s);
    s.canReact = mayDo(room, me, u"m.reaction"_s);
    s.canRedact = mayDo(room, me, {}, true);
    if (bridge) {
        s.network = bridge->network;
        s.bridgeReceiver = bridge->receiver;
        if (bridge->network == ChatNetwork::telegram) s.telegramChatId = telegram::telegramChatIdOf(bridge->portalId);
        s.isTelegramSaved = bridge->isSaved();
    }
    if (forum) {
        s.forumId = forum->roomId;
        s.forumTitle = core_->titleOf(*forum);
        // A topic whose id is absent or 0 counts as the general topic.
        s.isGeneralTopic = bridge && bridge->topicId().value_or(0) == 0;
    }
    s.isBroadcast = isBroadcast(room, bridge, forum.get());
    if (const auto marked = room.accountData.value(u"m.marked_unread"_s))
        s.markedUnread = json::readBool(marked->content, "unread").value == true;
    return s;
}

int ChatList::unreadCount(const matrix::RoomSnapshot& room) const {
    // A last event that the veil comes before counts as nothing unread.
    if (room.lastEvent && core_->veilOf(room).before(*room.lastEvent)) return 0;
    const qint64 server = std::max<qint64>(0, room.counts.notifications);
    if (!ruleMuted(room.roomId, core_->accountData(u"m.push_rules"_s))) {
        // Unmuted chats show the server count plus any correction, floored at zero: 3
        // notifications with a correction of -5 give 0.
        const qint64 sum = room.counts.notifications + (joinCountCorrection ? joinCountCorrection(room.roomId) : 0);
        return int(std::max<qint64>(0, sum));
    }
    // The server does not count the ordinary messages of a muted chat: they are recounted here.
    if (server == 0 && !core_->hasNewMessages(room)) return 0;
    const auto it = mutedRecounts_.constFind(room.roomId);
    // The first time a muted chat is seen, a recount is started and the server count shown until
    // it arrives.
    if (it == mutedRecounts_.constEnd()) {
        recountMuted(room.roomId);
        return int(server);
    }
    // The larger of the server count and the recount is shown.
    return int(std::max<qint64>(server, *it));
}

void ChatList::recountMutedAfter(const matrix::SyncUpdate& sync) {
    const auto rules = core_->accountData(u"m.push_rules"_s);
    for (const auto& joined : sync.join) {
        const auto room = core_->client->room(joined.roomId);
        // Rooms gone or no longer muted lose their cached recount; each muted room in the sync is
        // counted again.
        if (!room || !ruleMuted(joined.roomId, rules)) mutedRecounts_.remove(joined.roomId);
        else recountMuted(joined.roomId);
    }
}

void ChatList::forgetSessionLooks() {
    mutedRecounts_.clear();
    substituteEvents_.clear();
}

void ChatList::recountMuted(const QString& roomId) const {
    // recounting_ lets only one recount per room be pending; recountNow's guard clears it, whether
    // it finishes or throws.
    if (recounting_.contains(roomId)) return;
    recounting_.insert(roomId);
    // Not inside the pass that asked: the recount reports back through a change signal.
    std::weak_ptr<const ChatList> weak = weak_from_this();
    QTimer::singleShot(0, [weak, roomId] {
        if (const auto self = weak.lock()) self->recountNow(roomId);
    });
}

void ChatList::recountNow(const QString& roomId) const {
    const auto done = qScopeGuard([&] { recounting_.remove(roomId); });
    try {
        const auto room = core_->client->room(roomId);
        const auto store = core_->client->store();
        const QString me = core_->client->userId();
        if (!room || !store || me.isEmpty()) return;
        int count = 0;
        if (core_->hasNewMessages(*room)) {
            QList<matrix::EventPtr> events;
            // Reads the newest 100 stored events and sorts them newest first; the sort is stable,
            // so equal timestamps keep store order.
            for (const auto& stored : store->timeline(roomId, 100).events) events.append(stored.event);
            std::stable_sort(events.begin(), events.end(),
                             [](const auto& a, const auto& b) { return a->originServerTs > b->originServerTs; });
            const auto receipt = room->receiptOf(me);
            const auto bridge = bridgeRoom(*room);
            const bool telegram = bridge && bridge->network == ChatNetwork::telegram;
            const Veil veil = core_->veilOf(*room);
            bool skipped = false;
            for (const auto& e : events) {
                // Counting stops at this user's own message or at the read receipt, found by id or
                // by timestamp.
                if (e->sender == me) break;
                if (receipt && (e->eventId == receipt->eventId || e->originServerTs <= receipt->ts)) break;
                if (telegram && e->type == u"m.room.message"_s &&
                    (telegram::telegramQuietLine(e->content()) || veil.isAd(*e))) {
                    skipped = true;
                    continue;
                }
                if (isMessage(*e)) ++count;
            }
            // The library says there is something new that the stored window does not show.
            if (count == 0 && !skipped) count = 1;
        }
        const auto it = mutedRecounts_.constFind(roomId);
        // An unchanged count sends no signal, so the pass this signal starts cannot trigger
        // another recount.
        if (it != mutedRecounts_.constEnd() && *it == count) return;
        mutedRecounts_.insert(roomId, count);
        changed(roomId);
    } catch (...) {}
}

bool ChatList::memberKnown(const matrix::RoomSnapshot& room, const QString& userId) const {
    if (room.member(userId)) return true;
    // Each room and user pair is fetched at most once in the list's lifetime, and reads as unknown
    // until the room's state holds the member.
    const QString key = room.roomId + u' ' + userId;
    if (askedMembers_.contains(key)) return false;
    askedMembers_.insert(key);
    async::detach(fetchMember(weak_from_this(), core_->client, room.roomId, userId));
    return false;
}

void ChatList::changed(const QString& roomId) const {
    // A closed change stream is left alone.
    if (!core_->chatsChanged().isClosed()) core_->chatsChanged().add(roomId);
}

void ChatList::changedLater(const QString& roomId) const {
    std::weak_ptr<const ChatList> weak = weak_from_this();
    QTimer::singleShot(0, [weak, roomId] {
        // Deferred to a later turn, so the signal does not fire inside the pass that asked for it.
        if (const auto self = weak.lock()) self->changed(roomId);
    });
}

// ---- the last message ------------------------------------------------------------------

bool ChatList::offServer(const matrix::Event& event) {
    // An edit not yet on the server, or an event redacted by a redaction whose id ends in
    // "_cancel_send", is not shown as the last message.
    const bool onServer = event.sendStatus == matrix::SendStatus::none ||
                          event.sendStatus == matrix::SendStatus::sent ||
                          event.sendStatus == matrix::SendStatus::synced;
    if (event.relation && event.relation->relType == u"m.replace"_s && !onServer) return true;
    const auto& because = event.unsignedData();
    if (const auto* redaction = json::readObject(because, "redacted_because"))
        if (json::readString(*redaction, "event_id").valueOr({}).endsWith(u"_cancel_send"_s)) return true;
    return false;
}

matrix::EventPtr ChatList::newestOnServer(const QList<matrix::EventPtr>& events,
                                          const matrix::RoomSnapshot& room) const {
    // Takes the first event in the list's order that is on the server, a message, not an ad, and
    // not taken back; an on-server, unredacted edit of it by the same sender is returned in its
    // place.
    const Veil veil = core_->veilOf(room);
    const auto onServer = reachedServer;
    matrix::EventPtr candidate;
    for (const auto& e : events)
        if (onServer(*e) && isMessage(*e) && !veil.isAd(*e) && !core_->takenBack.contains(e->txnOrEventId())) {
            candidate = e;
            break;
        }
    if (!candidate) return nullptr;
    for (const auto& e : events)
        if (onServer(*e) && !e->redacted && e->relation && e->relation->relType == u"m.replace"_s &&
            e->relation->eventId == candidate->eventId && e->sender == candidate->sender)
            return e;
    return candidate;
}

matrix::EventPtr ChatList::standIn(const matrix::RoomSnapshot& room) const {
    if (const auto timeline = core_->openTimelines.value(room.roomId)) return newestOnServer(timeline->events(), room);
    const QString lastId = room.lastEvent ? room.lastEvent->txnOrEventId() : QString();
    if (const auto it = substituteEvents_.constFind(room.roomId); it != substituteEvents_.constEnd() && it->first == lastId)
        return it->second;
    // A miss stores null for this event and starts a lookup on a later turn; the preview stays
    // without this event until changed fires and another pass runs.
    substituteEvents_.insert(room.roomId, {lastId, nullptr});
    lookUpStandIn(room.roomId, lastId);
    return nullptr;
}

void ChatList::lookUpStandIn(const QString& roomId, const QString& eventId) const {
    std::weak_ptr<const ChatList> weak = weak_from_this();
    QTimer::singleShot(0, [weak, roomId, eventId] {
        const auto self = weak.lock();
        if (!self) return;
        try {
            const auto room = self->core_->client->room(roomId);
            const auto store = self->core_->client->store();
            if (!room || !store) return;
            QList<matrix::EventPtr> events;
            for (const auto& stored : store->timeline(roomId, 50).events) events.append(stored.event);
            const auto found = self->newestOnServer(events, *room);
            const auto it = self->substituteEvents_.find(roomId);
            // A result is dropped if nothing was found or the room's last event changed meanwhile.
            if (!found || it == self->substituteEvents_.end() || it->first != eventId) return;
            it->second = found;
            self->changed(roomId);
        } catch (...) {}
    });
}

matrix::EventPtr ChatList::newestEcho(const QString& roomId) const {
    // Only queues that exist: looking must not make one for every room listed.
    for (const auto& queue : core_->client->sendQueues()) {
        if (queue->roomId() != roomId) continue;
        const auto echoes = queue->localEchoes();
        // Looks from the newest echo backward, skipping non-messages, edits and anything taken
        // back.
        for (auto it = echoes.crbegin(); it != echoes.crend(); ++it) {
            const auto& e = *it;
            if (!isMessage(*e) || (e->relation && e->relation->relType == u"m.replace"_s)) continue;
            if (core_->takenBack.contains(e->txnOrEventId())) continue;
            return e;
        }
    }
    return nullptr;
}

std::optional<LastMessage> ChatList::lastMessage(const matrix::RoomSnapshot& room) const {
    matrix::EventPtr event = room.lastEvent;
    const Veil veil = core_->veilOf(room);
    if (event && (!previewable(*event) || offServer(*event) || veil.isAd(*event))) event = standIn(room);
    if (const auto echo = newestEcho(room.roomId)) event = echo;
    // If the veil hides the chosen event, the first shown, unhidden event of an open timeline is
    // used; without one there is no preview.
    if (event && veil.hides(*event)) {
        event = nullptr;
        if (const auto timeline = core_->openTimelines.value(room.roomId))
            for (const auto& e : timeline->events())
                if (isShown(*e) && !veil.hides(*e)) {
                    event = e;
                    break;
                }
    }
    if (!event || event->redacted) return std::nullopt;
    const auto bridge = bridgeRoom(room);
    const QString me = core_->client->userId();
    const auto ghost = bridge ? bridge->ownGhost() : std::nullopt;
    LastMessage line;
    line.kind = kind(*event, bridge);
    // Messages sent by this user or by this user's own bridge ghost count as mine.
    line.isMine = (!me.isEmpty() && event->sender == me) || (ghost && event->sender == *ghost);
    line.senderName = core_->nameOf(room, event->sender);
    const bj::object& shown = shownContent(*event);
    switch (line.kind) {
    case MessageKind::text:
        // Spoilers are masked using the formatted HTML of the content being shown.
        line.text = spoiler_text::maskSpoilers(plainText(*event, true, true), message_content::formattedHtmlOf(shown));
        break;
    case MessageKind::encrypted:
    case MessageKind::telegramService:
    case MessageKind::location: break;
    case MessageKind::other:
        // For other kinds, only m.room.message events get their body as text.
        if (event->type == u"m.room.message"_s) line.text = json::readString(shown, "body").valueOr({});
        break;
    case MessageKind::sticker: line.text = json::readString(shown, "body").valueOr({}); break;
    default: line.text = message_content::captionOf(shown); break;
    }
    line.status = lastStatus(room, *event, bridge);
    if (line.kind == MessageKind::telegramService) line.telegramService = reader_.service(*event, room, bridge);
    return line;
}

std::optional<QDateTime> ChatList::lastActivity(const matrix::RoomSnapshot& room) const {
    if (!room.lastEvent) return std::nullopt;
    matrix::EventPtr event = room.lastEvent;
    if (core_->veilOf(room).isAd(*event))
        if (auto substitute = standIn(room)) event = substitute;
    return QDateTime::fromMSecsSinceEpoch(event->originServerTs, Qt::UTC);
}

MessageStatus ChatList::lastStatus(const matrix::RoomSnapshot& room, const matrix::Event& event,
                                   const std::optional<BridgeRoom>& bridge) const {
    // Local send failures and sends still in progress are checked before anything else.
    if (event.sendStatus == matrix::SendStatus::error) return MessageStatus::error;
    if (event.sendStatus == matrix::SendStatus::sending) return MessageStatus::sending;
    const QString me = core_->client->userId();
    const auto ghost = bridge ? bridge->ownGhost() : std::nullopt;
    // Messages from others are reported as sent.
    if (event.sender != me && !(ghost && event.sender == *ghost)) return MessageStatus::sent;
    if (bridge && core_->awaitsBridge(event)) {
        auto state = core_->deliveries.of(event.eventId);
        // An event with no recorded delivery counts as delivered if it came before this session,
        // and as pending otherwise.
        if (!state) state = core_->beforeSession(event) ? TelegramDelivery::delivered : TelegramDelivery::pending;
        if (state == TelegramDelivery::failed) return MessageStatus::failed;
        if (state == TelegramDelivery::pending) return MessageStatus::sending;
    }
    // Receipts from functional members, this user and this user's ghost are ignored.
    QSet<QString> ignored = functionalMembers(room, bridge);
    ignored.insert(me);
    if (ghost) ignored.insert(*ghost);
    const auto byUser = room.receipts.value(u"m.read"_s);
    for (auto it = byUser.constBegin(); it != byUser.constEnd(); ++it) {
        if (ignored.contains(it.key())) continue;
        for (const auto& receipt : it.value()) {
            // Only unthreaded or main-thread receipts count. A receipt on this event, or one with
            // a timestamp at or after it, marks the message as read.
            if (!receipt.threadId.isEmpty() && receipt.threadId != u"main"_s) continue;
            if (receipt.eventId == event.eventId || receipt.ts >= event.originServerTs) return MessageStatus::read;
        }
    }
    return MessageStatus::sent;
}
