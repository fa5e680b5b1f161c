/*
 * Builds ScheduledMessage values from two sources: the homeserver's delayed events and the entries
 * of the bridge's scheduled list. It also supplies the helpers around them: bubble ids, ordering,
 * the earliest pickable time and the menu texts. Both parsers return none for an entry they cannot
 * use, and parseScheduledList keeps only the entries that parse. ofDelayed works in milliseconds
 * since the epoch, while tryParse reads seconds bounded by lastSecond.
 */
#include "data/content/scheduled.h"

#include "platform/json/json.h"

#include <QTime>

#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

// Dates past year 9999 cannot be shown; the bridge never sends them.
constexpr qint64 lastSecond = 253402300799;

}  // namespace

std::optional<ScheduledMessage> ScheduledMessage::ofDelayed(const boost::json::object& content, qint64 delay,
                                                            const QString& delayId, qint64 runningSince,
                                                            const QString& eventType) {
    // Only room messages are turned into scheduled messages; other delayed event types give none.
    // Both msgtype and body must be strings.
    if (eventType != u"m.room.message"_s) return std::nullopt;
    const auto msgtype = json::readString(content, "msgtype");
    const auto body = json::readString(content, "body");
    if (!msgtype.ok() || !body.ok()) return std::nullopt;
    qint64 sendAt = 0;
    // The send time is the delay's start plus the delay. A sum that would overflow qint64 rejects
    // the event rather than wrapping around.
    if (__builtin_add_overflow(runningSince, delay, &sendAt)) return std::nullopt;

    ScheduledMessage message;
    message.id = delayId;
    message.time = QDateTime::fromMSecsSinceEpoch(sendAt);
    const QString& type = *msgtype.value;
    // Text-like types keep the body as text and a non-empty formatted_body as HTML, and get no
    // media.
    if (type == u"m.text"_s || type == u"m.notice"_s || type == u"m.emote"_s) {
        message.text = *body.value;
        message.html = json::nonEmptyStringOf(content, "formatted_body");
        return message;
    }
    ScheduledMedia media;
    // Any other msgtype, an unknown one included, is shown as a file.
    media.kind = type == u"m.image"_s   ? CommentMediaKind::photo
                 : type == u"m.video"_s ? CommentMediaKind::video
                 : type == u"m.audio"_s ? CommentMediaKind::audio
                                        : CommentMediaKind::file;
    const auto filename = json::readString(content, "filename");
    // The name prefers filename and falls back to the body.
    media.name = filename.ok() ? *filename.value : *body.value;
    if (const auto* info = json::readObject(content, "info")) {
        media.width = json::intOf(*info, "w");
        media.height = json::intOf(*info, "h");
    }
    // With its own file name, the body is a caption.
    if (filename.ok() && *filename.value != *body.value) message.text = *body.value;
    message.media = media;
    return message;
}

std::optional<ScheduledMessage> ScheduledMessage::tryParse(const boost::json::value& value) {
    const auto* entry = value.if_object();
    if (!entry) return std::nullopt;
    // The id must be an integer. When when_online is not true, date must be an integer within the
    // 1 to lastSecond bounds passed to readInt.
    const auto id = json::readInt(*entry, "id");
    if (!id.ok()) return std::nullopt;
    const auto whenOnline = json::readBool(*entry, "when_online");
    // A missing when_online counts as false.
    const bool online = whenOnline.value == true;
    const auto date = json::readInt(*entry, "date", 1, lastSecond);
    if (!online && !date.ok()) return std::nullopt;

    ScheduledMessage message;
    message.id = QString::number(*id.value);
    // An online message gets no time, even when a date is present.
    if (!online) message.time = QDateTime::fromSecsSinceEpoch(*date.value);
    // A missing text gives an empty string. A media kind the bridge names but that is unknown
    // leaves the kind unset.
    message.text = json::readString(*entry, "text").valueOr(QString());
    message.html = json::nonEmptyStringOf(*entry, "html");
    if (const auto* media = json::readObject(*entry, "media")) {
        ScheduledMedia m;
        if (const auto kind = json::readString(*media, "kind"); kind.ok())
            m.kind = telegram_records::commentMediaKindOf(*kind.value);
        m.name = json::readString(*media, "name").value;
        m.width = json::intOf(*media, "w");
        m.height = json::intOf(*media, "h");
        if (const auto duration = json::readInt(*media, "duration"); duration.ok())
            m.duration = std::chrono::seconds(*duration.value);
        message.media = m;
    }
    return message;
}

namespace scheduled {

bool isScheduledId(const QString& messageId) {
    // Matches the prefix that scheduledBubbleId adds.
    return messageId.startsWith(u"sch:"_s);
}

QString scheduledBubbleId(const QString& scheduledId) {
    return u"sch:"_s + scheduledId;
}

namespace {

bool isTelegramChatId(const QString& text) {
    // An optional leading minus followed by 1 to 20 digits. So "" and "-" alone fail.
    const qsizetype digitsFrom = text.startsWith(u'-') ? 1 : 0;
    const qsizetype digits = text.size() - digitsFrom;
    if (digits < 1 || digits > 20) return false;
    // ASCII digits only: other scripts' digits are not chat ids.
    return std::all_of(text.begin() + digitsFrom, text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

}  // namespace

std::pair<std::optional<QString>, QList<ScheduledMessage>> parseScheduledList(const boost::json::object& reply) {
    std::optional<QString> chatId;
    // A chat that is missing or fails the check leaves chatId empty; the messages are still
    // returned.
    if (const auto chat = json::readString(reply, "chat"); chat.ok() && isTelegramChatId(*chat.value))
        chatId = chat.value;
    QList<ScheduledMessage> messages;
    if (const auto* entries = json::readArray(reply, "messages")) {
        for (const auto& entry : *entries) {
            if (auto message = ScheduledMessage::tryParse(entry)) messages.append(std::move(*message));
        }
    }
    return {chatId, messages};
}

QList<ScheduledMessage> scheduledInOrder(const QList<ScheduledMessage>& messages) {
    auto result = messages;
    // stable_sort keeps the incoming order among equal times and among online messages. When
    // either side lacks a time, a comes first only if a has a time and b does not, which puts
    // online messages last.
    std::stable_sort(result.begin(), result.end(), [](const ScheduledMessage& a, const ScheduledMessage& b) {
        if (!a.time || !b.time) return a.time.has_value() && !b.time.has_value();
        return *a.time < *b.time;
    });
    return result;
}

QDateTime firstScheduleTime(const QDateTime& now) {
    // Adds a minute, cuts the result to whole minutes, and moves one minute further when seconds
    // or milliseconds were cut. Example: 10:00:30 becomes 10:01:30, is cut to 10:01:00 and is not
    // equal, giving 10:02:00. 10:00:00 exactly gives 10:01:00.
    const QDateTime t = now.addSecs(60);
    const QTime clock = t.time();
    QDateTime m = t;
    m.setTime(QTime(clock.hour(), clock.minute()));
    return m == t ? m : m.addSecs(60);
}

QString actionName(ScheduledAction action) {
    switch (action) {
    case ScheduledAction::sendNow: return u"sendNow"_s;
    case ScheduledAction::reschedule: return u"reschedule"_s;
    case ScheduledAction::edit: return u"edit"_s;
    case ScheduledAction::delete_: return u"delete"_s;
    }
    // Reached only for a value outside the enum's four members.
    return {};
}

// Each action passes its English and Russian label to ui_language::choose.
QString actionLabel(UiLanguage language, ScheduledAction action) {
    switch (action) {
    case ScheduledAction::sendNow: return ui_language::choose(language, u"Send Now"_s, u"Отправить сейчас"_s);
    case ScheduledAction::reschedule: return ui_language::choose(language, u"Reschedule"_s, u"Изменить время"_s);
    case ScheduledAction::edit: return ui_language::choose(language, u"Edit"_s, u"Изменить"_s);
    case ScheduledAction::delete_: return ui_language::choose(language, u"Delete"_s, u"Удалить"_s);
    }
    return {};
}

QString fieldButtonTooltip(UiLanguage language, bool savedMessagesChat) {
    if (savedMessagesChat) return ui_language::choose(language, u"Reminders"_s, u"Напоминания"_s);
    return ui_language::choose(language, u"Scheduled Messages"_s, u"Отложенные сообщения"_s);
}

}  // namespace scheduled
