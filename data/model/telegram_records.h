#pragma once

// What the chat records hold of the Telegram bridge's data: the service record of
// a bridged service message and the quote of a Telegram reply. Stories, bot
// keyboards and polls are only declared here; their readers define them.

#include "data/model/chat_enums.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <chrono>
#include <optional>

struct StoryRef;
struct TelegramMarkup;
struct TelegramPoll;

enum class TelegramServiceKind {
    joined,
    joinedByLink,
    joinedByRequest,
    added,
    left,
    removed,
    titleChanged,
    photoChanged,
    photoRemoved,
    pinned,
    groupCreated,
    upgraded,
    topicCreated,
    topicEdited,
    autoDelete,
    boost,
    poll,
    call,
    videoChatScheduled,
    videoChatInvited,
    videoChatStarted,
    videoChatEnded,
    videoChat,
    game,
    viewOnce,
    tooLarge,
    mediaFailed,
    empty,
    unsupported,
    story,
    storyMention,
    otp,
    unpinned,
    kept,
    unkept,
    album,
    liveLocation,
    historySent,
    event,
    eventCanceled,
    undecryptable,
    invite,
};

enum class TelegramCallEnd { missed, busy, hangup, disconnect };
enum class TelegramMedia { photo, video, voice, file };

// The kinds of media of comments and scheduled messages.
enum class CommentMediaKind { photo, video, gif, sticker, voice, round, audio, file };

namespace telegram_records {
// "photo", "video", ...; the kind of that exact name, or nothing.
QString name(CommentMediaKind kind);
std::optional<CommentMediaKind> commentMediaKindOf(const QString& name);
}  // namespace telegram_records

// A person named by a service line.
struct ServicePerson {
    QString userId;
    QString name;

    bool operator==(const ServicePerson&) const = default;
};

// One service message of a bridged chat (also used for WhatsApp and Instagram
// lines, with their network). Fields a reader does not set keep their defaults.
struct TelegramService {
    TelegramServiceKind kind = TelegramServiceKind::unsupported;
    std::optional<ServicePerson> actor;
    bool actorIsMe = false;
    QList<ServicePerson> targets;
    bool targetIsMe = false;
    int count = 0;
    std::optional<bool> closed;  // closed, reopened, or nothing for a rename
    bool channel = false;
    ChatNetwork network = ChatNetwork::telegram;
    int imageCount = 0;
    int videoCount = 0;
    QString text;
    bool quiz = false;
    bool video = false;
    bool outgoing = false;
    std::optional<TelegramCallEnd> callEnd;
    std::optional<std::chrono::milliseconds> duration;
    std::optional<QDateTime> startTime;
    QList<ServicePerson> invited;
    bool invitedIsMe = false;
    std::optional<TelegramMedia> media;

    // A plain value: compared field by field.
    bool operator==(const TelegramService&) const = default;

    // Shown as a centred line rather than a bubble.
    bool isLine() const;
};

// The quoted part of a message in a Telegram reply.
struct TelegramQuote {
    QString text;
    std::optional<int> offset;

    bool operator==(const TelegramQuote&) const = default;
};
