#pragma once

// The one failure type of the chat back end: every service operation and web
// API client throws ChatException with an exact ChatError kind.

#include <QByteArray>
#include <QString>

#include <chrono>
#include <exception>
#include <optional>

// Failure kinds in their fixed order (the order is shown and tested; append only).
enum class ChatError {
    signInRejected,
    notAllowed,
    fileTooLarge,
    serverFull,
    userNotFound,
    rateLimited,
    network,
    unknown,
    translationFailed,
    transcriptionFailed,
    transcriptionTooLong,
    usernameInvalid,
    usernameTaken,
    usernameChangeLimit,
    chatGone,
    telegramNotAllowed,
    telegramLoginsOff,
    telegramAlreadyConnected,
    telegramConnectedElsewhere,
    telegramInvalidPhone,
    telegramCodeExpired,
    telegramNoAccount,
    telegramExportBusy,
    telegramExportNoSpace,
    telegramFlood,
    telegramLoginExpired,
    telegramEmailRequired,
    telegramUnavailable,
    whatsappNotAllowed,
    whatsappLoginsOff,
    whatsappAlreadyConnected,
    whatsappConnectedElsewhere,
    whatsappInvalidPhone,
    whatsappCodeExpired,
    whatsappLoginExpired,
    whatsappPairFailed,
    whatsappOutdated,
    whatsappUnavailable,
    instagramNotAllowed,
    instagramLoginsOff,
    instagramAlreadyConnected,
    instagramConnectedElsewhere,
    instagramLoginExpired,
    instagramConfirm,
    instagramSignInFailed,
    instagramSuspended,
    instagramUnavailable,
    stickerPackUnavailable,
    cancelled,
    storyGone,
    storyRepliesLocked,
    storiesLimit,
    commentsGone,
    commentsJoin,
    commentsForbidden,
    commentsSlowMode,
    commentTooLong,
    telegramMembersHidden,
    pollClosed,
    pollOptions,
    telegramNoRight,
    telegramRefused,
    telegramUsernameTaken,
    telegramUsernameInvalid,
    telegramLinkGone,
    telegramTooManyChats,
    telegramNoRoute,
    telegramCallTaken,
    telegramCallPeerOutdated,
    telegramCallPrivacy,
    telegramCallFailed,
    pollAnonymous,
    scheduledGone,
    botTimeout,
    botButtonGone,
    reactionNotAllowed,
    telegramNotABot,
    botNotInline,
    inlineGone,
    telegramNotAMember,
    agentNoAccount,
    agentUnavailable,
    agentBusy,
    projectBotsLimit,
    projectBotNameInvalid,
    projectBotGone,
    projectBotsUnavailable,
    schedulingUnavailable,  // the homeserver holds no delayed messages
};

namespace chat_error {

inline constexpr int kindCount = 88;

// The kind's name as declared ("signInRejected"); used in text forms and logs.
QString name(ChatError error);

// The kind with that exact name, or nothing.
std::optional<ChatError> fromName(const QString& name);

}  // namespace chat_error

// A failed chat operation. `message` is a technical detail ("directory: timeout"),
// never the main text shown; `retryAfter` is the wait the server asked for.
class ChatException : public std::exception {
public:
    explicit ChatException(ChatError error, std::optional<QString> message = std::nullopt,
                           std::optional<std::chrono::milliseconds> retryAfter = std::nullopt);

    ChatError error() const { return error_; }
    const std::optional<QString>& message() const { return message_; }
    std::optional<std::chrono::milliseconds> retryAfter() const { return retryAfter_; }

    // "ChatException(rateLimited, M_LIMIT_EXCEEDED: slow down)"; the word null without a message.
    QString toString() const;
    const char* what() const noexcept override { return what_.constData(); }

private:
    ChatError error_;
    std::optional<QString> message_;
    std::optional<std::chrono::milliseconds> retryAfter_;
    QByteArray what_;
};

// A management action that Telegram itself refused (raised with telegramRefused);
// `telegramError` is Telegram's own code, e.g. "USER_PRIVACY_RESTRICTED".
class TelegramRefusal : public ChatException {
public:
    TelegramRefusal(std::optional<QString> telegramError, std::optional<QString> message = std::nullopt)
        : ChatException(ChatError::telegramRefused, std::move(message)), telegramError_(std::move(telegramError)) {}

    const std::optional<QString>& telegramError() const { return telegramError_; }

private:
    std::optional<QString> telegramError_;
};
