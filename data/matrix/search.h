#pragma once

// Finding messages on the homeserver: the search across all chats, the step that turns found
// events into messages (an edit stands for the message it edits, shown with the latest edit
// the server sent along), and the jump to the first message at or after a time.

#include "data/matrix/core.h"
#include "data/matrix/event_reading.h"
#include "data/model/service_records.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

class Search : public std::enable_shared_from_this<Search> {
public:
    explicit Search(std::shared_ptr<Core> core);

    QCoro::Task<FoundInChats> searchAllMessages(QString text, std::optional<QString> pageToken);
    QCoro::Task<std::optional<QString>> messageSince(QString chatId, QDateTime time);
    // One chat: a text search (a sender filter drops the count), or with an empty text the
    // sender's messages and stickers page by page.
    QCoro::Task<FoundMessages> searchMessages(QString chatId, QString text, std::optional<QString> senderId,
                                              std::optional<QString> next);
    QCoro::Task<FoundMessages> messagesOf(matrix::RoomPtr room, QString senderId, std::optional<QString> from);

    // The messages of found events of one room, newest first.
    QCoro::Task<QList<ChatMessage>> foundMessages(matrix::RoomPtr room, QList<matrix::EventPtr> events);
    // The latest edit the server bundled with the event, when it is a valid one.
    static matrix::EventPtr bundledEdit(const matrix::Event& event, const QString& roomId);
    // The event fetched from the server; none on a Matrix error.
    QCoro::Task<matrix::EventPtr> originalOf(matrix::RoomPtr room, QString eventId);

    static constexpr int pageLimit = 20;
    static constexpr int contextLimit = 20;
    static constexpr int browsePage = 30;
    static constexpr int browsePages = 5;

private:
    QCoro::Task<FoundInChats> searchAll(QString text, std::optional<QString> pageToken);
    QCoro::Task<std::optional<QString>> since(QString chatId, QDateTime time);
    QCoro::Task<FoundMessages> searchIn(QString chatId, QString text, std::optional<QString> senderId,
                                        std::optional<QString> next);

    std::shared_ptr<Core> core_;
    EventReader reader_;
};
