#include "data/matrix/incoming.h"

#include "data/content/message_content.h"
#include "data/content/timed_mute.h"
#include "data/matrix/classification.h"
#include "data/providers/spans.h"
#include "data/text/spoiler_text.h"
#include "platform/async/detach.h"
#include "platform/async/timeout.h"
#include "platform/json/json.h"
#include "platform/matrix/push_rules.h"
#include "platform/matrix/store.h"
#include "platform/matrix/timeline.h"

#include <algorithm>

using namespace Qt::StringLiterals;
namespace bj = boost::json;
using namespace matrix_chat_service;

namespace {

// What the user writes: it ends the follow-up of a chat joined from an invitation.
bool writes(const matrix::Event& e, const QString& me) {
    static const QSet<QString> types{u"m.room.message"_s, u"m.room.encrypted"_s, u"m.sticker"_s, u"m.reaction"_s};
    return e.sender == me && types.contains(e.type);
}

std::optional<QString> membershipOf(const matrix::Event& e, const QString& me) {
    if (e.type != u"m.room.member"_s || e.stateKey != me) return std::nullopt;
    return json::readString(e.content(), "membership").value;
}

std::optional<QString> previousMembership(const matrix::Event& e) {
    const auto* previous = json::readObject(e.unsignedData(), "prev_content");
    if (!previous) return std::nullopt;
    return json::readString(*previous, "membership").value;
}

JoinCount::Unread unread(const matrix::Event& e) {
    return {e.eventId, e.originServerTs};
}

}  // namespace

Incoming::Incoming(std::shared_ptr<Core> core) : core_(std::move(core)), reader_(*core_) {}

void Incoming::watchIncoming() {
    const auto client = core_->client;
    hadSync = client->hasSyncedBefore();
    std::weak_ptr<Incoming> weak = weak_from_this();
    subscriptions_.push_back(core_->pushRules->notifyingEvents().listen([weak](const matrix::NotifyingEvent& n) {
        if (const auto self = weak.lock()) self->picked(n.event);
    }));
    subscriptions_.push_back(client->syncs().listen([weak](const matrix::SyncUpdatePtr& sync) {
        if (const auto self = weak.lock()) spans::spans().run(u"incoming"_s, [&] { self->afterSync(sync); });
    }));
    bool first = true;
    subscriptions_.push_back(client->loginState().listen([weak, first](matrix::LoginState) mutable {
        if (std::exchange(first, false)) return;  // the current state, not a change
        if (const auto self = weak.lock()) self->reset();
    }));
}

void Incoming::closeIncoming() {
    for (auto& subscription : subscriptions_) subscription.cancel();
    subscriptions_.clear();
    incoming_.close();
}

void Incoming::reset() {
    hadSync = core_->client->hasSyncedBefore();
    pickedEvents.clear();
    announcedOrder.clear();
    announcedIds.clear();
    quietInvites.clear();
    joinCounts.clear();
    examinedRooms.clear();
}

void Incoming::picked(matrix::EventPtr event) {
    if (event) pickedEvents.append(std::move(event));
}

void Incoming::changed() {
    if (!core_->chatsChanged().isClosed()) core_->chatsChanged().add(std::nullopt);
}

// ---- the pass after a sync ------------------------------------------------------------------

void Incoming::afterSync(const matrix::SyncUpdatePtr& sync) {
    if (sync->isLocal()) return;
    const bool first = !hadSync;
    hadSync = true;
    for (const auto& section : sync->leave) {
        joinCounts.remove(section.roomId);
        examinedRooms.remove(section.roomId);
    }
    const QString me = core_->client->userId();
    QSet<QString> covered;
    QList<Queued> queue;
    if (!me.isEmpty()) {
        for (const auto& section : sync->join) {
            if (joinCounts.contains(section.roomId)) {
                auto found = followJoin(section.roomId, section, me);
                if (!first && !found.isEmpty()) queue.append(Queued{std::move(found), nullptr});
            }
            const bool invited = quietInvites.remove(section.roomId);
            if (auto caught = catchUp(section, me, invited || first)) {
                covered += caught->covered;
                queue.append(std::move(caught->queued));
            }
        }
        if (first)
            for (const auto& invite : sync->invite) quietInvites.insert(invite.roomId);
    }
    QList<matrix::EventPtr> picks;
    for (const auto& e : std::exchange(pickedEvents, {}))
        if (!covered.contains(e->eventId)) picks.append(e);
    const bool plain = std::all_of(queue.begin(), queue.end(), [](const Queued& q) { return !q.later; });
    if (pendingAnnouncements == 0 && plain) {
        for (const auto& q : queue)
            for (const auto& e : q.events) announce(*e);
        for (const auto& e : picks) announce(*e, true);
        return;
    }
    // Kept past this update: out of the sync's arena.
    for (auto& q : queue)
        for (auto& e : q.events) e = matrix::withOwnStorage(e);
    ++pendingAnnouncements;
    auto self = shared_from_this();
    auto chained = [self, queue, picks, me] { return self->announceInOrder(queue, picks, me); };
    async::detach(announcements_.run(std::move(chained)));
}

QCoro::Task<void> Incoming::announceInOrder(QList<Queued> queue, QList<matrix::EventPtr> picks, QString me) {
    auto self = shared_from_this();
    bool sameUser = true;
    for (auto& q : queue) {
        QList<matrix::EventPtr> events = q.events;
        if (q.later) events = co_await std::move(*q.later);
        // A user switch in the meantime drops what still waits.
        if (core_->client->userId() != me) {
            sameUser = false;
            break;
        }
        for (const auto& e : events) announce(*e);
    }
    if (sameUser && core_->client->userId() == me)
        for (const auto& e : picks) announce(*e, true);
    --pendingAnnouncements;
}

std::optional<Incoming::CatchUp> Incoming::catchUp(const matrix::JoinedRoomUpdate& section, const QString& me,
                                                   bool quiet) {
    const bool ownMembership =
        std::any_of(section.timeline.begin(), section.timeline.end(),
                    [&](const matrix::EventPtr& e) { return e->type == u"m.room.member"_s && e->stateKey == me; });
    const auto room = core_->client->room(section.roomId);
    if (!ownMembership || !room) return std::nullopt;
    const QList<matrix::EventPtr>& events = section.timeline;
    const auto finding = sinceInvite(*room, events, me);
    if (!finding) return std::nullopt;
    examinedRooms.insert(section.roomId);
    const qint64 homeserverCount = section.counts ? section.counts->notifications : room->counts.notifications;
    const auto count = setJoinCount(*room, events, *finding, homeserverCount, me);
    const QList<matrix::EventPtr> left =
        count ? leftOut(*count, finding->afterJoin, homeserverCount) : QList<matrix::EventPtr>{};
    CatchUp out;
    for (qsizetype i = 0; i <= finding->joinIndex && i < events.size(); ++i) out.covered.insert(events[i]->eventId);
    if (!finding->inviteTs && section.limited) {
        auto back = std::make_shared<QCoro::Task<std::optional<QList<matrix::EventPtr>>>>(readBack(section.roomId, me));
        if (quiet) {
            // The read back still corrects the count.
            async::detach(std::move(*back));
            return out;
        }
        QList<matrix::EventPtr> batch;
        for (const auto& e : finding->beforeJoin) batch.append(matrix::withOwnStorage(e));
        QList<matrix::EventPtr> kept;
        for (const auto& e : left) kept.append(matrix::withOwnStorage(e));
        out.queued.later = std::make_shared<QCoro::Task<QList<matrix::EventPtr>>>(announceLater(back, batch, kept));
        return out;
    }
    if (!quiet) out.queued.events = newest(finding->beforeJoin) + left;
    return out;
}

QCoro::Task<QList<matrix::EventPtr>>
Incoming::announceLater(std::shared_ptr<QCoro::Task<std::optional<QList<matrix::EventPtr>>>> back,
                        QList<matrix::EventPtr> batch, QList<matrix::EventPtr> left) {
    auto self = shared_from_this();
    std::optional<QList<matrix::EventPtr>> found;
    try {
        // A slow read back does not hold the announcement; it still corrects the count.
        found = co_await async::withTimeout(std::move(*back), std::chrono::seconds(10));
    } catch (...) {}
    co_return newest(found ? *found : batch) + left;
}

QList<matrix::EventPtr> Incoming::newest(const QList<matrix::EventPtr>& events) {
    return events.size() <= catchUpLimit ? events : events.mid(events.size() - catchUpLimit);
}

std::optional<InviteJoin> Incoming::sinceInvite(const matrix::RoomSnapshot& room, const QList<matrix::EventPtr>& events,
                                                const QString& me) const {
    std::optional<qsizetype> join, invite;
    for (qsizetype i = events.size() - 1; i >= 0; --i) {
        const auto membership = membershipOf(*events[i], me);
        if (!membership) continue;
        if (*membership == u"join"_s) {
            join = i;
            continue;
        }
        if (*membership != u"invite"_s || !join) return std::nullopt;
        invite = i;
        break;
    }
    if (!join) return std::nullopt;
    InviteJoin out;
    out.joinIndex = *join;
    const auto& joinEvent = *events[*join];
    if (!invite) {
        if (previousMembership(joinEvent) != u"invite"_s) return std::nullopt;
    } else {
        const auto& invitation = *events[*invite];
        out.inviteTs = invitation.originServerTs;
        out.hadMembershipBefore = previousMembership(invitation).has_value();
        for (qsizetype i = 0; i < *invite && !out.hadMembershipBefore; ++i)
            out.hadMembershipBefore = membershipOf(*events[i], me).has_value();
    }
    bool wrote = false;
    for (qsizetype i = *join + 1; i < events.size() && !wrote; ++i) wrote = writes(*events[i], me);
    out.seenSinceJoin = wrote || readSince(room, joinEvent.eventId, joinEvent.originServerTs);
    if (!core_->hasNewMessages(room) || wrote) return out;
    const QSet<QString> gone = deleted(events);
    const auto counted = [&](const matrix::Event& e) {
        return !gone.contains(e.eventId) && e.sender != me && notifies(room, e);
    };
    for (qsizetype i = invite ? *invite + 1 : 0; i < *join; ++i)
        if (counted(*events[i])) out.beforeJoin.append(events[i]);
    for (qsizetype i = *join + 1; i < events.size(); ++i)
        if (counted(*events[i])) out.afterJoin.append(events[i]);
    return out;
}

std::optional<JoinCount> Incoming::setJoinCount(const matrix::RoomSnapshot& room, const QList<matrix::EventPtr>& events,
                                                const InviteJoin& finding, qint64 homeserverCount, const QString& me) {
    qint64 others = 0;
    for (qsizetype i = finding.joinIndex + 1; i < events.size(); ++i)
        if (events[i]->sender != me) ++others;
    // A re-invited user: the server counts the invitation too.
    const std::optional<qint64> marker =
        finding.hadMembershipBefore && others < homeserverCount ? finding.inviteTs : std::nullopt;
    const bool existed = joinCounts.remove(room.roomId) > 0;
    if (finding.beforeJoin.isEmpty() && finding.afterJoin.isEmpty() && !marker && finding.seenSinceJoin) {
        if (existed) changed();
        return std::nullopt;
    }
    JoinCount count;
    const auto& join = *events[finding.joinIndex];
    count.joinEventId = join.eventId;
    count.joinTs = join.originServerTs;
    for (const auto& e : finding.beforeJoin) count.beforeJoin.append(unread(*e));
    for (const auto& e : finding.afterJoin) count.afterJoin.append(unread(*e));
    count.inviteTs = marker;
    count.invitedAt = finding.inviteTs;
    count.settled = finding.seenSinceJoin;
    joinCounts.insert(room.roomId, count);
    changed();
    return count;
}

QList<matrix::EventPtr> Incoming::leftOut(const JoinCount& count, const QList<matrix::EventPtr>& events,
                                          qint64 homeserverCount) {
    const qint64 k = std::max<qint64>(0, count.afterJoin.size() + (count.inviteTs ? 1 : 0) - homeserverCount);
    QSet<QString> ids;
    for (qsizetype i = 0; i < count.afterJoin.size() && i < k; ++i) ids.insert(count.afterJoin[i].id);
    QList<matrix::EventPtr> out;
    for (const auto& e : events)
        if (ids.contains(e->eventId)) out.append(e);
    return out;
}

QList<matrix::EventPtr> Incoming::followJoin(const QString& roomId, const matrix::JoinedRoomUpdate& section,
                                             const QString& me) {
    JoinCount count = joinCounts.value(roomId);
    const qsizetype before = count.beforeJoin.size() + count.afterJoin.size();
    const auto room = core_->client->room(roomId);
    QList<matrix::EventPtr> collected;
    const bool wrote = std::any_of(section.timeline.begin(), section.timeline.end(),
                                   [&](const matrix::EventPtr& e) { return writes(*e, me); });
    if (section.limited) count.followed = false;
    if (wrote) {
        count.beforeJoin.clear();
        count.afterJoin.clear();
        count.settled = true;
    } else {
        const QSet<QString> gone = deleted(section.timeline);
        const auto isGone = [&](const JoinCount::Unread& u) { return gone.contains(u.id); };
        count.beforeJoin.removeIf(isGone);
        count.afterJoin.removeIf(isGone);
        if (!count.settled && room)
            for (const auto& e : section.timeline) {
                if (e->sender == me || gone.contains(e->eventId)) continue;
                const bool known = std::any_of(count.afterJoin.begin(), count.afterJoin.end(),
                                               [&](const JoinCount::Unread& u) { return u.id == e->eventId; });
                if (known || !notifies(*room, *e)) continue;
                count.afterJoin.append(unread(*e));
                collected.append(e);
            }
    }
    joinCounts.insert(roomId, count);
    QList<matrix::EventPtr> out;
    if (!collected.isEmpty() && room)
        out = leftOut(count, collected, section.counts ? section.counts->notifications : room->counts.notifications);
    // Last: a listener of the change may read (and settle) the count.
    if (count.beforeJoin.size() + count.afterJoin.size() != before) changed();
    return out;
}

QCoro::Task<std::optional<QList<matrix::EventPtr>>> Incoming::readBack(QString roomId, QString me) {
    auto self = shared_from_this();
    std::shared_ptr<matrix::Timeline> timeline;
    std::optional<QList<matrix::EventPtr>> out;
    try {
        timeline = core_->client->openTimeline(roomId);
        QList<matrix::EventPtr> events;
        std::optional<InviteJoin> finding;
        for (int i = 0; i < 4; ++i) {
            if (!timeline->reachedStart()) co_await timeline->paginateBack(50);
            const auto room = core_->client->room(roomId);
            if (!room) break;
            events = stored(roomId);
            finding = sinceInvite(*room, events, me);
            if (!finding || finding->inviteTs || timeline->reachedStart()) break;
        }
        if (const auto room = core_->client->room(roomId); room && finding) {
            setJoinCount(*room, events, *finding, room->counts.notifications, me);
            out = finding->beforeJoin;
        }
    } catch (...) {
        out.reset();
    }
    if (timeline) timeline->close();
    co_return out;
}

QList<matrix::EventPtr> Incoming::stored(const QString& roomId, std::optional<int> limit) const {
    const auto store = core_->client->store();
    if (!store) return {};
    // Up to the nearest gap: older events past it would leave a hole in the history read.
    const auto chunk = store->timeline(roomId, limit.value_or(readBackLimit));
    QList<matrix::EventPtr> out;
    for (auto it = chunk.events.crbegin(); it != chunk.events.crend(); ++it) {
        const auto& e = it->event;
        if (e->sendStatus == matrix::SendStatus::none || e->sendStatus == matrix::SendStatus::sent ||
            e->sendStatus == matrix::SendStatus::synced)
            out.append(e);
    }
    return out;
}

// ---- the unread correction ---------------------------------------------------------------

int Incoming::joinCountCorrection(const QString& chatId) {
    const auto room = core_->client->room(chatId);
    if (!room) return 0;
    const auto it = joinCounts.find(chatId);
    if (it == joinCounts.end()) {
        if (!examinedRooms.contains(chatId)) {
            examinedRooms.insert(chatId);
            if (core_->hasNewMessages(*room)) {
                auto self = shared_from_this();
                auto look = [self, chatId] { return self->lookThroughStored(chatId); };
                async::detach(lookThroughs_.run(std::move(look)));
            }
        }
        return 0;
    }
    JoinCount& count = *it;
    if (core_->hasNewMessages(*room)) {
        const auto read = [&](const JoinCount::Unread& u) { return readSince(*room, u.id, u.ts); };
        count.beforeJoin.removeIf(read);
        count.afterJoin.removeIf(read);
    } else {
        count.beforeJoin.clear();
        count.afterJoin.clear();
    }
    const qint64 n = room->counts.notifications;
    if (count.inviteTs && (n == 0 || readSince(*room, std::nullopt, *count.inviteTs))) count.inviteTs.reset();
    // The server may take the invitation into its count later, when it sums up its notifications:
    // one more than every unread message since the join, all of them seen, is the invitation.
    if (!count.inviteTs && count.invitedAt && count.followed && !count.settled && n == count.afterJoin.size() + 1 &&
        !readSince(*room, std::nullopt, *count.invitedAt))
        count.inviteTs = count.invitedAt;
    const qint64 m = count.inviteTs ? 1 : 0;
    const qint64 correction = count.beforeJoin.size() - m + std::max<qint64>(0, count.afterJoin.size() + m - n);
    if (count.beforeJoin.isEmpty() && count.afterJoin.isEmpty() && !count.inviteTs &&
        (count.settled || readSince(*room, count.joinEventId, count.joinTs)))
        joinCounts.erase(it);
    return int(correction);
}

QCoro::Task<void> Incoming::lookThroughStored(QString roomId) {
    auto self = shared_from_this();
    try {
        const QString me = core_->client->userId();
        const auto room = core_->client->room(roomId);
        if (me.isEmpty() || !room) co_return;
        auto events = stored(roomId, 30);
        auto finding = sinceInvite(*room, events, me);
        if (finding && !finding->inviteTs && events.size() >= 30) {
            events = stored(roomId, 230);
            finding = sinceInvite(*room, events, me);
        }
        // Join counts live in memory only: this rebuilds them after a restart.
        if (finding && !joinCounts.contains(roomId))
            setJoinCount(*room, events, *finding, room->counts.notifications, me);
    } catch (...) {}
}

// ---- smaller readers ----------------------------------------------------------------------

bool Incoming::notifies(const matrix::RoomSnapshot& room, const matrix::Event& event) const {
    if (!isMessage(event) || quietLine(event, bridgeRoom(room)) || core_->veilOf(room).isAd(event) ||
        backfilled(room, event) || readSince(room, event.eventId, event.originServerTs))
        return false;
    const auto match = core_->pushRules->evaluate(event, room.roomId);
    return match && match->actions.notify;
}

bool Incoming::backfilled(const matrix::RoomSnapshot& room, const matrix::Event& event) const {
    if (!bridgeRoom(room)) return false;
    const auto create = room.stateEvent(u"m.room.create"_s);
    return create && event.originServerTs < create->originServerTs;
}

QSet<QString> Incoming::deleted(const QList<matrix::EventPtr>& events) {
    QSet<QString> ids;
    for (const auto& e : events) {
        if (e->type != u"m.room.redaction"_s) continue;
        QString target = e->redacts;
        if (target.isEmpty()) target = json::readString(e->content(), "redacts").valueOr({});
        if (!target.isEmpty()) ids.insert(target);
    }
    return ids;
}

bool Incoming::readSince(const matrix::RoomSnapshot& room, const std::optional<QString>& eventId, qint64 ts) const {
    const auto own = room.receipts.value(u"m.read"_s).value(core_->client->userId());
    for (const auto* thread : {u"", u"main"})
        for (const auto& receipt : own) {
            if (receipt.threadId != QString::fromUtf16(thread)) continue;
            if ((eventId && receipt.eventId == *eventId) || receipt.ts >= ts) return true;
        }
    return false;
}

// ---- the announcement ---------------------------------------------------------------------

void Incoming::announce(const matrix::Event& event, bool expectsPush) {
    if (incoming_.stream().isClosed()) return;
    if (event.type != u"m.room.encrypted"_s && event.type != u"m.room.message"_s && event.type != u"m.sticker"_s)
        return;
    if (event.redacted || (event.relation && event.relation->relType == u"m.replace"_s)) return;
    const auto room = core_->client->room(event.roomId);
    if (!room || backfilled(*room, event)) return;
    const auto bridge = bridgeRoom(*room);
    if (quietLine(event, bridge)) return;
    const QString me = core_->client->userId();
    const auto forum = core_->forumOfTopic(*room);
    const QDateTime now = core_->now();
    if (timed_mute::timedMuteSilences(event.content(), now, core_->mutedUntil(*room, forum.get()), me)) return;
    if (bridge && bridge->ownGhost() == event.sender) return;
    if (announcedIds.contains(event.eventId)) return;
    announcedIds.insert(event.eventId);
    announcedOrder.append(event.eventId);
    if (announcedOrder.size() > announcedLimit) announcedIds.remove(announcedOrder.takeFirst());

    IncomingMessage m;
    m.chatId = room->roomId;
    m.chatTitle = core_->titleOf(*room);
    const bj::object& content = event.content();
    m.silent = message_content::sentSilently(content);
    m.canReply = mayDo(*room, me, u"m.room.message"_s);
    if (bridge && forum) {
        m.forumTitle = core_->titleOf(*forum);
        const auto key = bridge->forumKey();
        m.isGeneralTopic = !key || key->second == 0;
    }
    m.isDirect = core_->directOf(*room).has_value() || (bridge && bridge->isDm);
    m.isBroadcast = isBroadcast(*room, bridge, forum.get());
    m.eventId = event.eventId;
    m.expectsPush = expectsPush;
    if (bridge) m.network = bridge->network;
    m.kind = kind(event, bridge);
    if (m.kind == MessageKind::telegramService) m.telegramService = reader_.service(event, *room, bridge);
    m.senderId = event.sender;
    m.senderName = core_->nameOf(*room, event.sender);
    if (const auto member = room->member(event.sender))
        if (auto url = json::readString(member->content(), "avatar_url").value) m.senderAvatar = avatarRef(QUrl(*url));
    const bool savedChat = savedId && savedId() == room->roomId;
    m.isSaved = savedChat || (bridge && bridge->isSaved());
    if (!savedChat) m.chatAvatar = avatarRef(avatarOf(*room, core_->accountData(u"m.direct"_s)));
    m.time = QDateTime::fromMSecsSinceEpoch(event.originServerTs, Qt::UTC);
    switch (m.kind) {
    case MessageKind::text:
        m.text = spoiler_text::maskSpoilers(text(event), message_content::formattedHtmlOf(content));
        break;
    case MessageKind::encrypted:
    case MessageKind::telegramService:
    case MessageKind::location: break;
    case MessageKind::other:
    case MessageKind::sticker: m.text = json::readString(content, "body").valueOr({}); break;
    default: m.text = message_content::captionOf(content); break;
    }
    incoming_.add(std::move(m));
}
