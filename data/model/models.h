#pragma once

// The value records the chat service hands to every screen, store and notifier.
//
// All records are immutable values: a change is a copy. A record compares by value
// only where it declares operator== (and then over exactly the fields named there);
// the others have no value equality, and callers that need to skip work compare
// the shared objects they were handed.
//
// Field names are the ones used here everywhere; other parts of the system speak of
// the same fields as: isOwn -> isMine, html -> formattedText, isEdited -> edited,
// receiver -> bridgeReceiver, service -> telegramService, firstLink -> previewLink,
// inGeneralTopic -> topicIsGeneral.

#include "data/model/chat_enums.h"
#include "data/model/deployment.h"
#include "data/model/drafts.h"
#include "data/model/places.h"
#include "data/model/rates.h"
#include "data/model/shared_contact.h"
#include "data/model/stickers.h"
#include "data/model/telegram_records.h"
#include "data/model/update_announcement.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <boost/json/fwd.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

struct LinkPreview;

// The last message of a chat as its chat-list row shows it.
struct LastMessage {
    bool isMine = false;  // sent by the user or the user's own bridged account
    QString senderName;
    MessageKind kind = MessageKind::text;
    std::optional<QString> topicTitle;  // set only by inTopic
    bool topicIsGeneral = false;
    std::optional<TelegramService> telegramService;  // only for kind telegramService
    QString text;
    MessageStatus status = MessageStatus::sent;

    // The same message marked as the last one of a forum topic.
    LastMessage inTopic(const QString& title, bool isGeneral) const;
};

// One chat as the chat list shows it (also one whole forum: see isForum).
struct ChatSummary {
    QString id;
    QString title;
    bool isDirect = false;
    std::optional<LastMessage> lastMessage;
    std::optional<QDateTime> lastActivity;
    int unreadCount = 0;
    std::optional<ChatDraft> draft;  // filled in by the chat list, never by the service
    int mentionCount = 0;
    bool isPinned = false;
    std::optional<double> pinOrder;
    bool isLowPriority = false;
    bool isSaved = false;
    QStringList typing;
    int memberCount = 0;
    std::optional<QString> partnerId;
    std::optional<QString> avatar;
    bool isMuted = false;
    std::optional<QDateTime> mutedUntil;
    bool canSend = false;
    bool canReact = false;
    bool canRedact = false;
    ChatNetwork network = ChatNetwork::ravlen;
    std::optional<QString> bridgeReceiver;
    std::optional<QString> telegramChatId;
    bool isTelegramSaved = false;
    bool isForum = false;
    std::optional<QString> forumId;
    std::optional<QString> forumTitle;
    bool isGeneralTopic = false;
    bool isBroadcast = false;
    bool markedUnread = false;

    // The values copyWith may change; a value left empty keeps the old one.
    // draft, lastActivity and lastMessage are functions so that they can be set to nothing.
    struct Changes {
        std::function<std::optional<ChatDraft>()> draft;
        std::optional<bool> isMuted;
        std::optional<bool> isPinned;
        std::function<std::optional<QDateTime>()> lastActivity;
        std::function<std::optional<LastMessage>()> lastMessage;
        std::optional<bool> markedUnread;
        std::optional<int> mentionCount;
        std::optional<QStringList> typing;
        std::optional<int> unreadCount;
    };
    ChatSummary copyWith(const Changes& changes) const;

    // What the list sorts by: the later of the last activity and a draft that has content.
    std::optional<QDateTime> sortDate() const;

    // The direct chat with the maker's agent / service bot on the server domain.
    bool isAgent(const QString& serverDomain = deployment::current().serverDomain) const;
    bool isOfficial(const QString& serverDomain = deployment::current().serverDomain) const;
    bool isVerified(const QString& serverDomain = deployment::current().serverDomain) const {
        return isOfficial(serverDomain) || isAgent(serverDomain);
    }

    // The draft the chat-list row shows, or nothing.
    std::optional<ChatDraft> shownDraft() const;
};

struct Attachment {
    QString name;
    std::optional<qint64> size;
    std::optional<QString> mimeType;
    std::optional<int> width;
    std::optional<int> height;
    std::optional<std::chrono::milliseconds> duration;
    QList<int> waveform;  // each 0..1024
    bool hasThumbnail = false;
    bool isSpoiler = false;
};

namespace models {
// A waveform from event content: numbers rounded and clamped to 0..1024, others dropped.
QList<int> waveformOf(const boost::json::value& value);
}  // namespace models

struct ReplyPreview {
    std::optional<TelegramQuote> quote;  // Telegram chats only
    QString eventId;
    QString senderName;
    std::optional<TelegramService> telegramService;
    QString senderId;
    QString text;  // spoilers masked for kind text
    MessageKind kind = MessageKind::text;
};

struct ForwardedFrom {
    QString name;
    std::optional<QString> userId;  // "@..."
    std::optional<QString> chatId;  // "!..."

    bool operator==(const ForwardedFrom&) const = default;
};

struct Person {
    QString userId;
    QString displayName;
    std::optional<QString> avatar;
    std::optional<QString> username;

    // A person is who the user id says: names and avatars may differ.
    bool operator==(const Person& other) const { return userId == other.userId; }
};

inline const QString unknownUserId = QStringLiteral("@unknown:unknown");

// One reaction key under a message.
struct Reaction {
    QString key;
    int count = 0;  // distinct senders
    bool isMine = false;
    QList<Person> senders;
};

struct AlbumMark {
    QString id;
    int index = 0;
    int count = 0;

    bool operator==(const AlbumMark&) const = default;
    QString toString() const;  // "AlbumMark(id, 2/5)"
};

struct UploadProgress {
    double fraction = 0;  // 0..1; 0 while the total is unknown
    std::optional<qint64> total;

    bool operator==(const UploadProgress&) const = default;
    QString toString() const;  // "UploadProgress(0.5 of 1000)"

    // Progress from bytes sent and the total as reported (a total below 1 is unknown).
    static UploadProgress of(qint64 sent, qint64 total);
};

// One message of a timeline.
struct ChatMessage {
    QString id;  // event id; the transaction id of a file still being prepared
    std::shared_ptr<const StoryRef> story;
    std::shared_ptr<const StoryRef> storyReply;
    bool mentionsMe = false;
    std::optional<Venue> venue;
    bool isLiveLocation = false;
    std::optional<SharedContact> contact;
    std::shared_ptr<const LinkPreview> linkPreview;
    std::optional<QString> previewLink;
    std::optional<QString> via;
    std::shared_ptr<const TelegramMarkup> markup;
    std::optional<QString> author;
    std::shared_ptr<const TelegramPoll> poll;
    std::optional<UploadProgress> uploadProgress;
    bool unresolvedReel = false;
    std::optional<AlbumMark> album;
    QString localId;
    QString senderId;
    QString senderName;
    std::optional<QString> senderAvatar;
    QString text;
    QDateTime time;
    bool isMine = false;
    MessageStatus status = MessageStatus::sent;
    MessageKind kind = MessageKind::text;
    std::optional<Attachment> attachment;
    bool edited = false;
    std::optional<QDateTime> editedAt;
    std::optional<ForwardedFrom> forwardedFrom;
    QList<QList<MessageButton>> buttons;
    std::optional<ReplyPreview> replyPreview;
    QList<Reaction> reactions;
    std::optional<QString> formattedText;
    std::optional<UpdateAnnouncement> update;
    bool isLine = false;
    std::optional<TelegramService> telegramService;
    std::optional<QString> geoUri;
    std::optional<WebGif> gif;
    std::optional<StickerRef> sticker;
};

// What decides a message's status, in the order the rule looks at them.
struct StatusFacts {
    bool sendFailed = false;
    bool sending = false;
    bool editFailed = false;
    bool editSending = false;
    bool deliveryFailed = false;  // the bridge says the bridged network refused it
    bool deliveryPending = false;
    bool read = false;
};

namespace models {
MessageStatus statusOf(const StatusFacts& facts);
}  // namespace models

// A file to be sent.
struct OutgoingFile {
    QString path;
    QString name;
    bool asFile = false;  // as a document, never as a photo or video
    std::optional<AlbumMark> album;
    QString caption;
    std::optional<QString> mimeType;
    std::optional<int> width;
    std::optional<int> height;
    std::optional<std::chrono::milliseconds> duration;
    std::optional<QByteArray> still;  // a still frame of a video
    int stillWidth = 0;
    int stillHeight = 0;
};

// A playable stream with the headers it must be fetched with.
struct VideoStream {
    QUrl url;
    QMap<QString, QString> headers;

    bool operator==(const VideoStream&) const = default;
};

size_t qHash(const VideoStream& stream, size_t seed = 0);

// Online users carry only online; offline users may carry when they were last active.
struct UserPresence {
    bool online = false;
    std::optional<QDateTime> lastSeen;
};

// One new message announced for notifications.
struct IncomingMessage {
    QString chatId;
    QString chatTitle;
    bool silent = false;
    bool canReply = false;
    std::optional<QString> forumTitle;
    bool isGeneralTopic = false;
    bool isDirect = false;
    bool isBroadcast = false;
    QString eventId;
    bool expectsPush = false;
    ChatNetwork network = ChatNetwork::ravlen;
    std::optional<TelegramService> telegramService;
    QString senderId;
    QString senderName;
    std::optional<QString> senderAvatar;
    std::optional<QString> chatAvatar;
    bool isSaved = false;
    QDateTime time;
    MessageKind kind = MessageKind::text;
    QString text;
};

struct ChatMember {
    QString userId;
    QString name;
    std::optional<QString> avatar;
    int powerLevel = 0;
    bool invited = false;

    // owner from 100, admin from 50, member below.
    MemberRole role() const;
};

// The details of one chat for its info screen.
struct ChatDetails {
    QString id;
    QString title;
    bool isDirect = false;
    QString ownId;
    ChatNetwork network = ChatNetwork::ravlen;
    std::optional<QString> avatar;
    std::optional<QString> partnerId;
    QList<ChatMember> members;  // ordered by models::sortedMembers
    int ownPowerLevel = 0;
    int kickLevel = 50;
    bool canRename = false;
    bool canChangeAvatar = false;
    bool canInvite = false;
    bool isMuted = false;
    std::optional<QDateTime> mutedUntil;

    int joinedCount() const;
    bool canRemove(const ChatMember& member) const;
    ChatDetails withMuted(bool muted) const;
};

// One signed-in device of the user.
struct DeviceSession {
    QString deviceId;
    QString displayName;  // empty when none
    std::optional<QDateTime> lastSeen;
    bool isCurrent = false;

    // One of the devices the bridges sign in with.
    bool isBridge() const;
};

namespace models {

// Pinned chats first, then the others, each group in the given order.
QList<ChatSummary> pinnedFirst(const QList<ChatSummary>& chats);

// Owners, admins, members; each by lower-cased name.
QList<ChatMember> sortedMembers(const QList<ChatMember>& members);

// The current device first, then by last seen, newest first (unknown counts as the epoch).
QList<DeviceSession> sortedDevices(const QList<DeviceSession>& devices);

// Of the user's own reaction keys on one message (oldest first), those to remove before
// adding one more, so that at most three remain.
QStringList reactionsGivingWay(const QStringList& ownKeys);

// people plus everybody not yet present and not the user, sorted by lower-cased name.
QList<Person> withEverybody(const QList<Person>& people, const QList<Person>& everybody,
                            const std::optional<QString>& ownUserId);

// The partners of the user's direct chats on the own network, without bridged accounts.
QList<Person> contactsOf(const QList<ChatSummary>& chats);
// The same with another test for bridged accounts (ghosts).
QList<Person> contactsOf(const QList<ChatSummary>& chats, const std::function<bool(const QString&)>& isGhost);

}  // namespace models
