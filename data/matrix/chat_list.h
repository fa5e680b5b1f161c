#pragma once

// The chat-list topic of the Matrix chat service: every joined room as a ChatSummary, with its
// last message and status, streamed to every chat-list view. A pass after a sync must cost next
// to nothing with thousands of chats: a summary is rebuilt only when its room's version moved or
// one of the objects it was built from is no longer the same object; a pass looks again only at
// the rooms that moved since the last one and patches its list; an unchanged pass hands out the
// very list of the pass before.

#include "data/matrix/core.h"
#include "data/matrix/event_reading.h"
#include "data/matrix/forums.h"
#include "platform/async/single_flight.h"
#include "platform/async/stream.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <array>
#include <memory>
#include <optional>

// One built summary and the objects it was built from, compared by identity.
struct KeptChat {
    std::shared_ptr<const ChatSummary> summary;
    qint64 version = 0;
    matrix::RoomPtr room;  // the snapshot it was built from: the same object means nothing moved
    matrix::EventPtr lastEvent;
    matrix::SendStatus lastStatus = matrix::SendStatus::none;
    bool lastRedacted = false;
    matrix::UnreadCounts counts;
    QStringList typing;
    std::shared_ptr<matrix::Timeline> timeline;
    std::array<matrix::AccountDataPtr, 5> marks;
};

// The list of one pass: the summaries, shared with the pass before where they did not change.
struct ChatListPass {
    QList<std::shared_ptr<const ChatSummary>> chats;
    bool operator==(const ChatListPass&) const = default;
    QList<ChatSummary> values() const;
};

class ChatList : public std::enable_shared_from_this<ChatList> {
public:
    explicit ChatList(std::shared_ptr<Core> core);

    async::Stream<QList<ChatSummary>> watchChats();
    // One pass over the client's rooms; the same object as last time when nothing changed.
    std::shared_ptr<const ChatListPass> chatsNow();
    void tellChats();
    void closeChatsFeed();

    ChatSummary summary(const matrix::RoomSnapshot& room) const;
    std::optional<LastMessage> lastMessage(const matrix::RoomSnapshot& room) const;
    std::optional<QDateTime> lastActivity(const matrix::RoomSnapshot& room) const;
    MessageStatus lastStatus(const matrix::RoomSnapshot& room, const matrix::Event& event,
                             const std::optional<BridgeRoom>& bridge) const;
    int unreadCount(const matrix::RoomSnapshot& room) const;
    // An after-sync chore: the synced muted chats are recounted, the others forget their recount.
    void recountMutedAfter(const matrix::SyncUpdate& sync);
    // What a sign-in state change ends: recounts and stand-ins were made for another session.
    void forgetSessionLooks();
    // The newest message on the server among events newest first, as its newest edit by its sender.
    matrix::EventPtr newestOnServer(const QList<matrix::EventPtr>& events, const matrix::RoomSnapshot& room) const;
    // An edit not on the server yet, or a send withdrawn before it got there.
    static bool offServer(const matrix::Event& event);

    // The unread messages of chats joined from an invitation that the server does not count.
    std::function<int(const QString& chatId)> joinCountCorrection;
    // The saved-messages room, when known.
    std::function<std::optional<QString>()> savedId;

    // ---- forums and the saved-messages chat (forums.cpp) -------------------------------
    using Summaries = QList<std::shared_ptr<const ChatSummary>>;
    // The forum's summary, the kept one while the space and every topic summary are the same.
    std::shared_ptr<const ChatSummary> keptForum(const matrix::RoomPtr& space, const Forums& forums);
    ChatSummary forumSummary(const matrix::RoomSnapshot& space, const Summaries& topics) const;
    static bool sameChats(const Summaries* kept, const Summaries& topics);
    // The pointer's room when joined, else the room found or created since the sign-in, else
    // the pointer's room.
    std::optional<QString> savedMessagesId() const;
    // A saved-messages room the user created that is not the one in use: never a chat.
    bool strayCopy(const matrix::RoomSnapshot& room, const std::optional<QString>& saved) const;
    // Single-flight: every caller while a search runs gets that search.
    QCoro::Task<QString> findSaved();
    QCoro::Task<QString> ensureSaved();
    QCoro::Task<std::optional<QString>> savedOnServer(QString userId);
    QCoro::Task<bool> joinedOnServer(QString roomId);
    // An after-sync chore: one background search, again only after a failure (30 s later at the
    // earliest) or a new sign-in.
    void lookForSaved();
    void forgetSavedLook();
    QCoro::Task<QString> openSavedMessages();
    std::optional<QString> savedFound;
    bool lookingForSaved = false;
    std::optional<QDateTime> nextSavedLook;
    static inline const QString savedPointerType = QStringLiteral("com.ravlen.saved_messages");
    static constexpr int savedSettleMs = 1000;

private:
    // One room of the last pass: the snapshot it looked at, its summary (null when the list
    // leaves it out) and whether it went among the pinned. The snapshot is held weakly, so that
    // the client's list is not shared between passes (and not copied when a room changes); the
    // weak hold keeps its control block, so another snapshot never looks like this one.
    struct SeenChat {
        const matrix::RoomSnapshot* room = nullptr;
        std::weak_ptr<const matrix::RoomSnapshot> held;
        std::shared_ptr<const ChatSummary> summary;
        bool pinned = false;
        bool forum = false;  // a forum space's summary, kept apart from the rooms' own
        bool sameRoom(const matrix::RoomPtr& now) const {
            return room == now.get() && !held.owner_before(now) && !now.owner_before(held);
        }
    };
    // What the last pass started from, so that the next one looks again only at the rooms that
    // moved since: another snapshot, a touched version, another open timeline, a mute that ended,
    // and with a topic room its forum's space, whose summary is made of the topics'.
    struct SeenPass {
        QList<SeenChat> chats;      // by position in the client's list
        QList<qsizetype> listedAt;  // by position: where the pass lists it, -1 for nowhere
        QHash<QString, qsizetype> at;
        QSet<qsizetype> muted;  // positions whose summary has a mute end
        QHash<QString, std::shared_ptr<matrix::Timeline>> timelines;
        std::shared_ptr<const Forums> forums;  // the index the pass used, none when it met no space
        qint64 allVersion = 0;
        qint64 shapeVersion = 0;  // forums and stray copies change only with the shape
        QString me;               // and stray copies with the user
        qint64 touchMark = 0;
    };
    // `forums` is fetched when the first space needs it.
    SeenChat look(const matrix::RoomPtr& room, const std::optional<QString>& saved,
                  std::shared_ptr<const Forums>& forums);
    void lookAtAll(const QList<matrix::RoomPtr>& rooms, const std::optional<QString>& saved);
    void lookAtAll(const QList<matrix::RoomPtr>& rooms);
    // The positions to look at again, in order; none when every room has to be.
    std::optional<QList<qsizetype>> movedSince(const SeenPass& seen, const QList<matrix::RoomPtr>& rooms) const;
    // The rooms looked at again whose summary is another one, and whether each of them stays
    // where it was listed (the pass can then be patched in place).
    struct LookedAgain {
        QList<qsizetype> replaced;
        bool inPlace = true;
    };
    LookedAgain lookAgain(const QList<matrix::RoomPtr>& rooms, const QList<qsizetype>& moved,
                          const std::optional<QString>& saved);
    std::shared_ptr<ChatListPass> nextPass(QList<std::shared_ptr<const ChatSummary>> chats);

    bool holds(const KeptChat& kept, const matrix::RoomSnapshot& room) const;
    static std::array<matrix::AccountDataPtr, 5> marksOf(const matrix::RoomSnapshot& room);
    std::shared_ptr<const ChatSummary> keptSummary(const matrix::RoomPtr& room);
    std::optional<QString> directPartner(const matrix::RoomSnapshot& room, const std::optional<BridgeRoom>& bridge,
                                         const QSet<QString>& functional) const;
    // The event shown instead of a last event that cannot be shown: the open timeline's
    // newest message on the server, else one looked up among the stored events.
    matrix::EventPtr standIn(const matrix::RoomSnapshot& room) const;
    void lookUpStandIn(const QString& roomId, const QString& eventId) const;
    void recountMuted(const QString& roomId) const;
    void recountNow(const QString& roomId) const;
    // Whether the room holds the member's state; the first time it does not, the member is
    // fetched and the chat told again once it is known.
    bool memberKnown(const matrix::RoomSnapshot& room, const QString& userId) const;
    void changed(const QString& roomId) const;

public:
    // Core::chatsChanged for the room on a later turn of the event loop.
    void changedLater(const QString& roomId) const;

private:
    // The newest own message still in the room's send queue (sending, refused, or gone out
    // before its sync), which is newer than anything synced; null when none.
    matrix::EventPtr newestEcho(const QString& roomId) const;

    std::shared_ptr<Core> core_;
    mutable EventReader reader_;
    QHash<QString, KeptChat> keptChats_;
    std::optional<SeenPass> seen_;
    std::optional<QString> keptSavedId_;
    // Work a pass starts in the background reports back through Core::chatsChanged; a pass
    // itself only reads and asks.
    mutable QHash<QString, std::pair<QString, matrix::EventPtr>> substituteEvents_;  // room -> (last event id, stand-in)
    mutable QHash<QString, int> mutedRecounts_;
    mutable QSet<QString> recounting_;
    mutable QSet<QString> askedMembers_;  // "room user", fetched once in the life of the service
    struct KeptForum {
        KeptChat chat;  // version: the sum over the space and its topics
        Summaries topics;
    };
    QHash<QString, KeptForum> keptForums_;
    async::SingleFlight<QString> savedSearch_;
    // Not const here: a pass that no one else holds any more gives its list to the next one.
    std::shared_ptr<ChatListPass> lastChats_;
    quint64 passes_ = 0;  // new pass objects made: told by number, so that a told pass is not held
    std::optional<quint64> toldPass_;
    async::StreamController<QList<ChatSummary>> chatsFeed_;
    async::Subscription syncSub_, changesSub_;
    bool feedClosed_ = false;
    int listeners_ = 0;
};
