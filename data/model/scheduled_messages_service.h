#pragma once

// Messages scheduled for later.
// One topic of the chat service; the conventions of data/model/chat_service.h hold.

#include "data/model/models.h"
#include "data/model/service_topic.h"
#include "data/text/custom_emoji.h"
#include "data/text/mentions.h"
#include "data/text/text_styles.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// Declared by their own headers; a caller that passes or reads one includes its header.
struct ScheduleAt;
struct ScheduledMessage;

class ScheduledMessagesService : public ServiceTopic {
public:
    // In a Telegram chat these go to the bridge (T), elsewhere to delayed events.

    virtual Task<void> scheduleText(QString chatId, QString text, ScheduleAt at, QList<CustomEmoji> emoji,
                                    QList<Mention> mentions, std::optional<QString> replyToId,
                                    QList<StyleRange> styles) = 0;  // (G+ or T)
    virtual Task<void> scheduleFile(QString chatId, OutgoingFile file, ScheduleAt at,
                                    std::optional<QString> replyToId) = 0;  // (G+ or T)
    // Nothing for a chat of neither the own network nor Telegram, or without the bridge's route. (G or T?)
    virtual Task<std::optional<QList<ScheduledMessage>>> scheduledMessages(QString chatId) = 0;
    virtual Task<void> rescheduleMessage(QString chatId, QString scheduledId, QDateTime time) = 0;  // (G+ or T)
    virtual Task<void> editScheduledText(QString chatId, QString scheduledId, QString text) = 0;    // (G+ or T)
    // scheduledGone when one was sent or deleted already. (G+ or T)
    virtual Task<void> deleteScheduled(QString chatId, QList<QString> scheduledIds) = 0;
    virtual Task<void> sendScheduledNow(QString chatId, QList<QString> scheduledIds) = 0;  // (G+ or T)
};
