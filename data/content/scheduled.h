#pragma once

// Messages scheduled to be sent later: kept by the Telegram bridge for Telegram chats,
// and as delayed events by the homeserver for chats of the own network.

#include "data/model/telegram_records.h"
#include "data/strings/ui_language.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <boost/json/fwd.hpp>

#include <chrono>
#include <optional>
#include <utility>

struct ScheduledMedia {
    std::optional<CommentMediaKind> kind;  // none when the bridge names an unknown kind
    std::optional<QString> name;
    std::optional<int> width;
    std::optional<int> height;
    std::optional<std::chrono::seconds> duration;

    bool operator==(const ScheduledMedia&) const = default;
};

// A plain value: compared field by field.
struct ScheduledMessage {
    QString id;                     // a delay id, or a Telegram message number in decimal
    std::optional<QDateTime> time;  // local; none: sent when the recipient comes online
    QString text;                   // the text, or a file's caption
    std::optional<QString> html;
    std::optional<ScheduledMedia> media;

    bool operator==(const ScheduledMessage&) const = default;

    // One delayed event of the homeserver: its content, delay (ms), delay id,
    // the time the delay runs from (ms since the epoch) and its event type.
    static std::optional<ScheduledMessage> ofDelayed(const boost::json::object& content, qint64 delay,
                                                     const QString& delayId, qint64 runningSince,
                                                     const QString& eventType);
    // One entry of the bridge's list.
    [[nodiscard]] static std::optional<ScheduledMessage> tryParse(const boost::json::value& value);
};

// What the schedule picker returns: a time, or "when the recipient comes online".
struct ScheduleAt {
    bool whenOnline = false;
    std::optional<QDateTime> time;

    bool operator==(const ScheduleAt&) const = default;
};

// The menu of a scheduled message, in the order shown.
enum class ScheduledAction { sendNow, reschedule, edit, delete_ };

namespace scheduled {

// Bubbles of scheduled messages carry ids that no real event has.
bool isScheduledId(const QString& messageId);
QString scheduledBubbleId(const QString& scheduledId);

// The bridge's scheduled list: its Telegram chat id (digits, maybe a minus) and the entries that parse.
[[nodiscard]] std::pair<std::optional<QString>, QList<ScheduledMessage>>
parseScheduledList(const boost::json::object& reply);

// Earlier time first; messages sent when online after all others.
QList<ScheduledMessage> scheduledInOrder(const QList<ScheduledMessage>& messages);

// The first whole minute at least one minute after now.
QDateTime firstScheduleTime(const QDateTime& now);

// "sendNow", "reschedule", "edit", "delete": the menu row's key is "scheduled-" + this.
QString actionName(ScheduledAction action);
QString actionLabel(UiLanguage language, ScheduledAction action);

// The tooltip of the message field's button: "Reminders" in the saved-messages chat.
QString fieldButtonTooltip(UiLanguage language, bool savedMessagesChat);

}  // namespace scheduled
