#pragma once

// Messages given a send time. In the user's own (not bridged) rooms a scheduled message is a
// delayed event of the homeserver (org.matrix.msc4140): listed, scheduled as a text or a file.
// The service keeps no list of its own. Telegram chats keep theirs at the Telegram bridge,
// whose client this service does not have yet: there scheduling fails clearly and the list is
// none.

#include "data/content/scheduled.h"
#include "data/matrix/core.h"
#include "data/model/models.h"
#include "data/text/custom_emoji.h"
#include "data/text/message_markup.h"
#include "data/text/mentions.h"
#include "data/text/text_styles.h"
#include "platform/matrix/delayed_events.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <boost/json/object.hpp>

#include <functional>
#include <memory>
#include <optional>

class Media;

class Scheduled : public std::enable_shared_from_this<Scheduled> {
public:
    Scheduled(std::shared_ptr<Core> core, std::shared_ptr<Media> media);

    QCoro::Task<std::optional<QList<ScheduledMessage>>> scheduledMessages(QString chatId);
    QCoro::Task<void> scheduleText(QString chatId, QString text, ScheduleAt at, QList<CustomEmoji> emoji,
                                   QList<Mention> mentions, std::optional<QString> replyTo, QList<StyleRange> styles);
    QCoro::Task<void> scheduleFile(QString chatId, OutgoingFile file, ScheduleAt at, std::optional<QString> replyTo);

    // ---- changing what is scheduled (scheduled_changes.cpp) ------------------------------
    QCoro::Task<void> deleteScheduled(QString chatId, QList<QString> ids);
    QCoro::Task<void> editScheduledText(QString chatId, QString id, QString text);
    QCoro::Task<void> rescheduleMessage(QString chatId, QString id, QDateTime time);
    QCoro::Task<void> sendScheduledNow(QString chatId, QList<QString> ids);
    // A new delayed event in place of the old one; exactly one of them stays scheduled.
    using ContentChange = std::function<boost::json::object(const boost::json::object&)>;
    QCoro::Task<void> replaceDelayed(QString chatId, QString delayId, ContentChange change,
                                     std::optional<QDateTime> time);
    // A file's caption edit keeps its name; an emptied caption shows the name.
    static boost::json::object editedContent(const boost::json::object& old, const MessageMarkup& markup);

    // ---- inner steps ---------------------------------------------------------------------
    // The room when it is known and not bridged, else null.
    matrix::RoomPtr ownRoom(const QString& chatId) const;
    // Whether the homeserver holds delayed events; settled once it is known.
    QCoro::Task<bool> keepsDelayed();
    QCoro::Task<QList<matrix::DelayedEvent>> delayedOf(QString chatId);
    // Answers the delay id.
    QCoro::Task<QString> delay(matrix::RoomPtr room, boost::json::object content, QDateTime time);
    static boost::json::object answering(const std::optional<QString>& replyTo);
    // The delay of a send time: whole milliseconds from now, at least one second.
    static qint64 delayMsOf(const QDateTime& now, const QDateTime& time);
    // What a probe's refusal says: yes or no settled, none to ask again later.
    static std::optional<bool> probeRefusal(const QString& errcode);
    // The file's type, else its name's, else application/octet-stream; music types normalised
    // unless it goes as a document.
    static QString mimeOf(const OutgoingFile& file);
    // The content of a scheduled text.
    static boost::json::object textContent(const MessageMarkup& markup, const QString& ownUserId);
    // The message type and "info" of a scheduled file; its kind decides the type.
    static boost::json::object fileContent(const OutgoingFile& file, const MessageMarkup& caption, const QString& url,
                                           std::optional<qint64> size);

    std::optional<bool> delayedMemo;  // the answer of keepsDelayed once settled
    int probes = 0;                   // probe requests sent, for tests

    static inline const QString delayFeature = QStringLiteral("org.matrix.msc4140");

private:
    QCoro::Task<std::optional<QList<ScheduledMessage>>> listOwn(QString chatId);
    QCoro::Task<void> textIn(QString chatId, QString text, ScheduleAt at, QList<CustomEmoji> emoji,
                             QList<Mention> mentions, std::optional<QString> replyTo, QList<StyleRange> styles);
    QCoro::Task<void> replaceIn(QString chatId, QString delayId, ContentChange change, std::optional<QDateTime> time);
    QCoro::Task<void> fileIn(QString chatId, OutgoingFile file, ScheduleAt at, std::optional<QString> replyTo);
    bool isTelegramPortal(const QString& chatId) const;

    std::shared_ptr<Core> core_;
    std::shared_ptr<Media> media_;
};
