#pragma once

// The timeline topic of the Matrix chat service: the stream of one chat's messages while a view
// listens (the client's timeline kept open, unchanged messages reused from the pass before, local
// echoes of texts being sent in front), and sending, editing and forwarding texts.

#include "data/matrix/core.h"
#include "data/matrix/event_reading.h"
#include "data/model/sending_service.h"
#include "data/model/unread_start.h"
#include "data/text/message_markup.h"
#include "platform/async/stream.h"

#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace matrix_chat_service {

// The custom emoji of a text stand as private-use characters, in their order of first use.
QHash<QChar, CustomEmoji> emojiByCharacter(const QString& text, const QList<CustomEmoji>& emoji);

}  // namespace matrix_chat_service

// What one message was made from: compared item by item, objects by identity.
struct MessageInputs {
    QList<const void*> objects;
    QString facts;
    bool operator==(const MessageInputs&) const = default;
};

// The messages of the last pass and of the current one, by event id.
class KeptMessages {
public:
    void begin() { current_.clear(); }
    const ChatMessage* same(const QString& key, const MessageInputs& inputs) {
        const auto it = previous_.constFind(key);
        if (it == previous_.constEnd() || !(it->first == inputs)) return nullptr;
        current_.insert(key, *it);
        return &current_[key].second;
    }
    void keep(const QString& key, MessageInputs inputs, const ChatMessage& message) {
        current_.insert(key, {std::move(inputs), message});
    }
    void end() {
        previous_ = std::move(current_);
        current_.clear();
    }

private:
    QHash<QString, std::pair<MessageInputs, ChatMessage>> previous_, current_;
};

class Timelines : public std::enable_shared_from_this<Timelines> {
public:
    explicit Timelines(std::shared_ptr<Core> core);

    async::Stream<QList<ChatMessage>> watchMessages(const QString& chatId);
    // The chat's open timeline, waiting up to 5 s for a view to open it.
    QCoro::Task<std::shared_ptr<matrix::Timeline>> timelineOnceOpen(QString chatId);
    matrix::EventPtr loadedEvent(const matrix::RoomSnapshot& room, const QString& eventId) const;

    QCoro::Task<void> sendText(QString chatId, QString text, SendTextOptions options);
    QCoro::Task<void> editText(QString chatId, QString eventId, QString text, QList<StyleRange> styles,
                               EditTextOptions options = {});
    QCoro::Task<void> forwardMessage(QString sourceChatId, QString messageId, QString targetChatId);

    // ---- one pass over an open timeline ------------------------------------------------
    struct Pass {
        std::shared_ptr<matrix::Timeline> timeline;
        QuotedEvents quoted;
        std::function<void()> push;
        KeptMessages* kept = nullptr;
    };
    QList<ChatMessage> messages(const Pass& pass);
    // The index of the newest event the other side has read (the event count when none).
    int firstReadIndex(const QList<matrix::EventPtr>& events, const matrix::RoomSnapshot& room,
                       const std::optional<BridgeRoom>& bridge) const;
    static QHash<QString, TelegramDelivery> deliveriesIn(const QList<matrix::EventPtr>& events,
                                                         const QString& bridgeBot);

    // ---- local echoes of texts being sent ------------------------------------------------
    void showLocalText(const matrix::RoomSnapshot& room, const QString& transactionId,
                       const boost::json::object& content);
    // Whether the chat showed an echo of that id.
    bool dropLocalText(const QString& chatId, const QString& localId);
    QHash<QString, QList<matrix::EventPtr>> localTexts;
    QHash<QString, std::shared_ptr<QTimer>> echoHolds;
    async::StreamController<QString> timelineRefreshes;
    static constexpr int echoHoldMs = 450;

    EventReader& reader() { return reader_; }

    // ---- read markers, readers and the unread start (read_markers.cpp) -----------------
    // Reading never fails: a failed marker is set again by the next call.
    QCoro::Task<void> markRead(QString chatId);
    QCoro::Task<void> markReadUpTo(QString chatId, QString messageId);
    QCoro::Task<QList<Person>> readers(QString chatId, QString messageId);
    QCoro::Task<std::optional<UnreadStart>> unreadStart(QString chatId);
    std::optional<ReadMark> readMarkOf(const matrix::RoomSnapshot& room) const;
    void noteReadUpTo(const QString& chatId, const matrix::Event& event);
    // Per chat the server time of the newest event this client marked read; only grows.
    QHash<QString, qint64> readUpTo;
    // Given by the service: the manual unread mark cleared on reading, and the chat list's count.
    std::function<QCoro::Task<void>(matrix::RoomPtr)> unmarkOnRead;
    std::function<int(const matrix::RoomSnapshot&)> unreadCountOf;

private:
    class Watch;
    QCoro::Task<void> send(matrix::RoomPtr room, QString chatId, QString transactionId, QString text,
                           MessageMarkup markup, matrix::EventPtr replyEvent, SendTextOptions options,
                           boost::json::object extra);

    std::shared_ptr<Core> core_;
    EventReader reader_;
};
