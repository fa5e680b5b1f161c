#pragma once

// New messages of other users announced for notifications, once per event: the events the
// client's push rules make notify, the newest messages that came while the user was only
// invited to a chat (caught up when the join shows in a sync), and messages after such a join.
// Also the correction of the unread count of chats joined from an invitation, whose homeserver
// count leaves out what came before the join. Everything here is in memory.

#include "data/matrix/core.h"
#include "data/matrix/event_reading.h"
#include "data/model/models.h"
#include "platform/async/serial_chain.h"
#include "platform/async/stream.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The unread messages of a chat joined from an invitation that the homeserver does not count.
struct JoinCount {
    struct Unread {
        QString id;
        qint64 ts = 0;
        bool operator==(const Unread&) const = default;
    };
    QString joinEventId;
    qint64 joinTs = 0;
    QList<Unread> beforeJoin;         // notifying messages of others between the invitation and the join
    QList<Unread> afterJoin;          // the same after the join, oldest first
    std::optional<qint64> inviteTs;   // set while the server's count is taken to include the invitation
    std::optional<qint64> invitedAt;  // the invitation's time, when known
    bool settled = false;             // the user read or wrote since the join
    bool followed = true;             // every event since the join was looked at (no gap)
    bool operator==(const JoinCount&) const = default;
};

// What a list of events (oldest first) shows of an invitation and the join after it.
struct InviteJoin {
    QList<matrix::EventPtr> beforeJoin;
    QList<matrix::EventPtr> afterJoin;
    bool hadMembershipBefore = false;
    std::optional<qint64> inviteTs;
    qsizetype joinIndex = 0;
    bool seenSinceJoin = false;
};

class Incoming : public std::enable_shared_from_this<Incoming> {
public:
    explicit Incoming(std::shared_ptr<Core> core);

    async::Stream<IncomingMessage> incomingMessages() const { return incoming_.stream(); }
    // Once, at session start: a client restored with a sync token has no quiet first pass.
    void watchIncoming();
    void closeIncoming();

    // The pass after one sync; local updates (no next batch) change nothing.
    void afterSync(const matrix::SyncUpdatePtr& sync);
    // A notification event of the client's push rules, announced by the next pass.
    void picked(matrix::EventPtr event);
    void announce(const matrix::Event& event, bool expectsPush = false);
    // To add to the room's homeserver notification count.
    int joinCountCorrection(const QString& chatId);

    std::optional<InviteJoin> sinceInvite(const matrix::RoomSnapshot& room, const QList<matrix::EventPtr>& events,
                                          const QString& me) const;
    bool notifies(const matrix::RoomSnapshot& room, const matrix::Event& event) const;
    bool backfilled(const matrix::RoomSnapshot& room, const matrix::Event& event) const;
    static QSet<QString> deleted(const QList<matrix::EventPtr>& events);
    bool readSince(const matrix::RoomSnapshot& room, const std::optional<QString>& eventId, qint64 ts) const;
    // The room's stored events that reached the server, oldest first; the newest `limit` when given.
    QList<matrix::EventPtr> stored(const QString& roomId, std::optional<int> limit = std::nullopt) const;
    static QList<matrix::EventPtr> newest(const QList<matrix::EventPtr>& events);
    static QList<matrix::EventPtr> leftOut(const JoinCount& count, const QList<matrix::EventPtr>& events,
                                           qint64 homeserverCount);

    // The saved-messages room, when known (from the chat list).
    std::function<std::optional<QString>()> savedId;

    static constexpr int announcedLimit = 500;
    static constexpr int catchUpLimit = 3;
    // The stored events a read back after a gap looks through, at most.
    static constexpr int readBackLimit = 1000;

    QList<matrix::EventPtr> pickedEvents;
    QList<QString> announcedOrder;
    QSet<QString> announcedIds;
    bool hadSync = false;
    QSet<QString> quietInvites;
    QHash<QString, JoinCount> joinCounts;
    QSet<QString> examinedRooms;
    int pendingAnnouncements = 0;  // passes waiting in the announcement chain

private:
    // A queued announcement: events now, or a history read to wait for.
    struct Queued {
        QList<matrix::EventPtr> events;
        std::shared_ptr<QCoro::Task<QList<matrix::EventPtr>>> later;
    };
    struct CatchUp {
        QSet<QString> covered;
        Queued queued;
    };
    std::optional<CatchUp> catchUp(const matrix::JoinedRoomUpdate& section, const QString& me, bool quiet);
    QList<matrix::EventPtr> followJoin(const QString& roomId, const matrix::JoinedRoomUpdate& section,
                                       const QString& me);
    std::optional<JoinCount> setJoinCount(const matrix::RoomSnapshot& room, const QList<matrix::EventPtr>& events,
                                          const InviteJoin& finding, qint64 homeserverCount, const QString& me);
    QCoro::Task<std::optional<QList<matrix::EventPtr>>> readBack(QString roomId, QString me);
    QCoro::Task<QList<matrix::EventPtr>>
    announceLater(std::shared_ptr<QCoro::Task<std::optional<QList<matrix::EventPtr>>>> back,
                  QList<matrix::EventPtr> batch, QList<matrix::EventPtr> left);
    QCoro::Task<void> announceInOrder(QList<Queued> queue, QList<matrix::EventPtr> picked, QString me);
    QCoro::Task<void> lookThroughStored(QString roomId);
    void changed();
    void reset();

    std::shared_ptr<Core> core_;
    EventReader reader_;
    async::StreamController<IncomingMessage> incoming_;
    std::vector<async::Subscription> subscriptions_;
    async::SerialChain announcements_;
    async::SerialChain lookThroughs_;
};
