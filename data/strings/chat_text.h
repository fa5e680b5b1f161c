#pragma once

// The names and short texts under which chats, people, presence, durations, service
// messages and message previews appear everywhere. Pure functions of the language
// and the records; callers pass the current time.

#include "data/model/chat_enums.h"
#include "data/model/models.h"
#include "data/model/telegram_records.h"
#include "data/strings/ui_language.h"

#include <QDateTime>
#include <QString>

#include <chrono>
#include <optional>
#include <utility>

namespace chat_text {

// ---- Chats and people ------------------------------------------------------

// "Telegram", "WhatsApp", "Instagram"; none for the own network.
std::optional<QString> networkLabel(UiLanguage language, ChatNetwork network);
// name + " · " + the network label; the name alone on the own network.
QString networkNameSuffix(UiLanguage language, ChatNetwork network, const QString& name);
// A bridged person whose name imitates the maker's names gets the network appended.
QString personName(UiLanguage language, const QString& userId, const QString& displayName);
QString chatTitle(UiLanguage language, const ChatSummary& chat);
// None when nobody types.
std::optional<QString> typingText(UiLanguage language, const ChatSummary& chat);
QString bridgeSendFailed(UiLanguage language, std::optional<ChatNetwork> network);
// None for the own network.
std::optional<QString> bridgeLeaveGroupExplain(UiLanguage language, ChatNetwork network);

// ---- Presence and durations (whole seconds; a sub-second part is dropped) ----

struct PresenceLine {
    std::optional<QString> text;
    bool online = false;

    bool operator==(const PresenceLine&) const = default;
};
PresenceLine presenceText(UiLanguage language, const std::optional<UserPresence>& presence, const QDateTime& now);

QString callDuration(UiLanguage language, std::chrono::milliseconds duration);
QString groupCallDuration(UiLanguage language, std::chrono::milliseconds duration);
QString autoDeleteTime(UiLanguage language, std::chrono::milliseconds duration);

// The counted texts the durations are made of ("5 minutes", "5 мин.").
QString callSeconds(UiLanguage language, qint64 count);
QString callMinutes(UiLanguage language, qint64 count);
QString callHours(UiLanguage language, qint64 count);
QString durationDays(UiLanguage language, qint64 count);
QString durationWeeks(UiLanguage language, qint64 count);
QString durationMonths(UiLanguage language, qint64 count);

// ---- Service lines and message previews ------------------------------------

struct ServiceTextOptions {
    bool isShort = false;  // the chat list's short form
};

// The sentence of a bridged service message; none only for combinations no record carries.
std::optional<QString> telegramServiceText(UiLanguage language, const TelegramService& service, bool mine,
                                           const QString& senderName, ServiceTextOptions options = {});
QString callTitle(UiLanguage language, const TelegramService& service);
QString callText(UiLanguage language, const TelegramService& service);
QString invitedText(UiLanguage language, const TelegramService& service, bool actorIsMe, const QString& actorName);
QString albumText(UiLanguage language, const TelegramService& service);
// More than 20 code points: the first 20 and "...".
QString pinnedStart(const QString& text);

struct PreviewOptions {
    bool mine = false;
    QString sender;
    std::optional<TelegramService> service;
    bool isShort = false;
};
QString messagePreview(UiLanguage language, MessageKind kind, const QString& text, const PreviewOptions& options = {});

struct LastMessageLine {
    QString line;
    bool isMedia = false;
    QString prefix;  // "You: ", "Anna ▸ General: " or empty

    bool operator==(const LastMessageLine&) const = default;
};
LastMessageLine lastMessageLine(UiLanguage language, const ChatSummary& chat);

}  // namespace chat_text
