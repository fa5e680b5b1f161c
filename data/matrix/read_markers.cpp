// Read markers, readers and the unread start of the Timeline part (see timeline.h): the user's
// read position moves forward only, and reading never reports a failure.

#include "data/matrix/timeline.h"

#include "data/matrix/classification.h"
#include "platform/async/timeout.h"
#include "platform/json/json.h"
#include "platform/matrix/room_ops.h"
#include "platform/matrix/timeline.h"

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace matrix_chat_service;

namespace {

// An event counts as on the server when it has an id and its send status is none or synced.
// Pending or failed local sends are never used as a marker.
bool onServer(const matrix::Event& e) {
    return !e.eventId.isEmpty() &&
           (e.sendStatus == matrix::SendStatus::none || e.sendStatus == matrix::SendStatus::synced);
}

// Moves both the fully-read marker and the read receipt to the same event.
QCoro::Task<void> setMarker(std::shared_ptr<matrix::Client> client, QString roomId, QString eventId) {
    matrix::api::ReadMarkers markers;
    markers.fullyRead = eventId;
    markers.read = eventId;
    co_await matrix::room_ops::setReadMarkers(std::move(client), std::move(roomId), std::move(markers));
}

}  // namespace

// Prefers the user's own m.read receipt for the unthreaded key, then for the main thread. Failing
// both, it falls back to the m.fully_read account data, whose time is unknown and given as 0.
std::optional<ReadMark> Timelines::readMarkOf(const matrix::RoomSnapshot& room) const {
    const QString me = core_->client->userId();
    const auto own = room.receipts.value(u"m.read"_s).value(me);
    for (const auto* thread : {u"", u"main"})
        for (const auto& receipt : own)
            if (receipt.threadId == QString::fromUtf16(thread) && !receipt.eventId.isEmpty())
                return ReadMark{receipt.eventId, receipt.ts};
    if (const auto fullyRead = room.accountData.value(u"m.fully_read"_s))
        if (const QString id = json::readString(fullyRead->content, "event_id").valueOr({}); !id.isEmpty())
            return ReadMark{id, 0};
    return std::nullopt;
}

// Keeps the highest server timestamp noted per chat, so an earlier event never lowers it.
void Timelines::noteReadUpTo(const QString& chatId, const matrix::Event& event) {
    qint64& upTo = readUpTo[chatId];
    upTo = std::max(upTo, event.originServerTs);
}

// Marks the whole chat read. Without an open timeline it uses the room's last event; otherwise it
// uses the first on-server event in the timeline's list.
QCoro::Task<void> Timelines::markRead(QString chatId) {
    auto self = shared_from_this();
    const auto room = core_->client->room(chatId);
    if (!room) co_return;
    if (unmarkOnRead) co_await unmarkOnRead(room);
    // Nothing is sent when the server reports no notifications and the core sees no new messages.
    if (room->counts.notifications == 0 && !core_->hasNewMessages(*room)) co_return;
    try {
        const auto timeline = core_->openTimelineOf(chatId);
        if (!timeline) {
            if (room->lastEvent && onServer(*room->lastEvent))
                co_await setMarker(core_->client, chatId, room->lastEvent->eventId);
            co_return;
        }
        // Only one marker is set: local echoes are skipped until the first on-server event, which
        // is noted and marked.
        for (const auto& e : timeline->events()) {
            if (!onServer(*e)) continue;
            noteReadUpTo(chatId, *e);
            co_await setMarker(core_->client, chatId, e->eventId);
            break;
        }
    } catch (...) {
        // Reading goes on working on the next call.
    }
}

// Marks read up to one message without ever moving the position back. It returns early when the
// local note or the server's mark is already at or past the message.
QCoro::Task<void> Timelines::markReadUpTo(QString chatId, QString messageId) {
    auto self = shared_from_this();
    const auto room = core_->client->room(chatId);
    if (!room) co_return;
    if (unmarkOnRead) co_await unmarkOnRead(room);
    std::optional<qint64> before;
    qint64 target = 0;
    try {
        const auto timeline = core_->openTimelineOf(chatId);
        if (!timeline) co_return;
        const QList<matrix::EventPtr> events = timeline->events();
        const auto indexOf = [&](const QString& id) -> qsizetype {
            for (qsizetype i = 0; i < events.size(); ++i)
                if (events[i]->eventId == id) return i;
            return -1;
        };
        // A message not in the open timeline is not marked.
        qsizetype n = indexOf(messageId);
        if (n < 0) co_return;
        // The position covers the reactions and state events right after the message.
        while (n > 0 && !isMessage(*events[n - 1]) && !isCallInvite(*events[n - 1])) --n;
        // Lower indexes are later events. For [R2, R1, M], where R1 and R2 are reactions, asking
        // for M steps n from 2 to 0 and marks R2.
        const auto& chosen = *events[n];
        if (!onServer(chosen)) co_return;
        target = chosen.originServerTs;
        // readUpTo holds the timestamps already sent in this session; an equal or later one makes
        // this call do nothing.
        if (readUpTo.value(chatId, 0) >= target) co_return;
        // A server mark in the list at the same or a later position (index not above n) wins. A
        // mark outside the list wins when its time is at or past the target.
        if (const auto mark = readMarkOf(*room)) {
            const qsizetype b = indexOf(mark->eventId);
            if (b < 0 && mark->time >= target) co_return;
            if (b >= 0 && n >= b) co_return;
        }
        // The previous note is saved so that a failed send can restore it.
        if (readUpTo.contains(chatId)) before = readUpTo.value(chatId);
        readUpTo.insert(chatId, target);
        co_await setMarker(core_->client, chatId, chosen.eventId);
    } catch (...) {
        // A failed marker takes back its own entry unless a later one replaced it.
        if (target != 0 && readUpTo.value(chatId, -1) == target) {
            if (before) readUpTo.insert(chatId, *before);
            else readUpTo.remove(chatId);
        }
    }
}

// Lists who read the message: other users with a receipt on it, or timestamped at or after it. It
// excludes the user, the room's functional members and the user's bridge ghost. The newest readers
// come first, with ties ordered by user id.
QCoro::Task<QList<Person>> Timelines::readers(QString chatId, QString messageId) {
    auto self = shared_from_this();
    auto work = [self, chatId, messageId]() -> QCoro::Task<QList<Person>> {
        auto& core = *self->core_;
        const auto room = core.room(chatId);
        const auto event = co_await core.findEvent(room, messageId);
        if (!event) co_return QList<Person>{};
        const auto bridge = bridgeRoom(*room);
        QSet<QString> own = functionalMembers(*room, bridge);
        own.insert(core.client->userId());
        if (bridge)
            if (auto ghost = bridge->ownGhost()) own.insert(*ghost);
        const qint64 t = event->originServerTs;
        QHash<QString, qint64> readAt;
        const auto byUser = room->receipts.value(u"m.read"_s);
        for (const auto* thread : {u"", u"main"}) {
            for (auto it = byUser.constBegin(); it != byUser.constEnd(); ++it) {
                if (own.contains(it.key())) continue;
                for (const auto& receipt : it.value()) {
                    if (receipt.threadId != QString::fromUtf16(thread)) continue;
                    // A receipt counts when it points at this message or is at least as late as
                    // it. The latest such time per user is kept across both thread keys.
                    if (receipt.eventId != messageId && receipt.ts < t) continue;
                    readAt[it.key()] = std::max(readAt.value(it.key(), 0), receipt.ts);
                }
            }
        }
        QList<QString> users = readAt.keys();
        std::sort(users.begin(), users.end(), [&](const QString& a, const QString& b) {
            return readAt[a] != readAt[b] ? readAt[a] > readAt[b] : a < b;
        });
        QList<Person> out;
        for (const auto& id : users) {
            Person person;
            // An empty user id is shown under unknownUserId.
            person.userId = id.isEmpty() ? unknownUserId : id;
            person.displayName = core.nameOf(*room, person.userId);
            if (const auto member = room->member(id))
                if (auto url = json::readString(member->content(), "avatar_url").value)
                    person.avatar = avatarRef(QUrl(*url));
            out.append(person);
        }
        co_return out;
    };
    return core_->guard(std::move(work));
}

// Finds where the unread part starts. Each round rebuilds the history entries from the open
// timeline and asks lookForUnread. If that is undecided, it loads 100 older events and tries
// again.
QCoro::Task<std::optional<UnreadStart>> Timelines::unreadStart(QString chatId) {
    auto self = shared_from_this();
    try {
        const auto room = core_->client->room(chatId);
        if (!room) co_return std::nullopt;
        // unreadCountOf, when set, replaces the server's notification count.
        const int count = unreadCountOf ? unreadCountOf(*room) : int(room->counts.notifications);
        if (count == 0 && !core_->hasNewMessages(*room)) co_return std::nullopt;
        const auto mark = readMarkOf(*room);
        if (!mark && count == 0) co_return std::nullopt;
        const auto timeline = co_await timelineOnceOpen(chatId);
        if (!timeline) co_return std::nullopt;
        const auto bridge = bridgeRoom(*room);
        QSet<QString> own{core_->client->userId()};
        if (bridge)
            if (auto ghost = bridge->ownGhost()) own.insert(*ghost);
        bool failed = false;
        for (int i = 0;; ++i) {
            const auto now = core_->client->room(chatId);
            const Veil veil = core_->veilOf(now ? *now : *room);
            QList<HistoryEntry> entries;
            for (const auto& e : timeline->events()) {
                HistoryEntry entry;
                entry.id = e->eventId;
                entry.time = e->originServerTs;
                entry.isOwn = own.contains(e->sender);
                // An entry counts only if it is a message or call invite that was not taken back,
                // is not hidden by the veil and is not a quiet line for the bridge.
                entry.counts = (isMessage(*e) || isCallInvite(*e)) && !core_->takenBack.contains(e->txnOrEventId()) &&
                               !veil.hides(*e) && !quietLine(*e, bridge);
                entries.append(entry);
            }
            // The search is told it has reached the end after a failed load, after ten loads, or
            // once the timeline reached the room start, so no further loads are tried.
            const bool end = failed || i >= 10 || timeline->reachedStart();
            const auto answer = unread_start::lookForUnread(entries, veil.clearedTs, mark, count, end);
            if (answer.decided) co_return answer.start;
            try {
                // A load the history view started is joined, not repeated.
                co_await async::withTimeout(timeline->paginateBack(100), std::chrono::seconds(10));
            } catch (...) {
                failed = true;
            }
        }
    } catch (...) {
        // Any error yields no unread start rather than a failure.
        co_return std::nullopt;
    }
}
