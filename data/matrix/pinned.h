#pragma once

// A chat's pinned messages, kept in the room state m.room.pinned_events {"pinned": [ids]}: the
// stream of them while a view listens (events found in the open timeline first, others fetched
// once per stream), and pinning or unpinning one message. Pin changes run one after another,
// each reading the server's list first, so that two quick changes never lose one.

#include "data/matrix/core.h"
#include "data/matrix/event_reading.h"
#include "data/model/shared_media.h"
#include "platform/async/serial_chain.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class Pinned : public std::enable_shared_from_this<Pinned> {
public:
    explicit Pinned(std::shared_ptr<Core> core);

    async::Stream<PinnedMessages> watchPinnedMessages(QString chatId);
    QCoro::Task<void> setMessagePinned(QString chatId, QString eventId, bool pinned);
    // On the same chain as single pins, so a pin queued before it is not written back after it.
    QCoro::Task<void> unpinAllMessages(QString chatId);

    // The pinned ids as the server holds them; empty when the room has no pins.
    QCoro::Task<QStringList> serverPins(matrix::RoomPtr room);
    // The list after pinning (moved to the end) or unpinning the event.
    static QStringList changedPins(const QStringList& current, const QString& eventId, bool pinned);
    static QStringList pinsIn(const boost::json::object& content);

    // What one stream remembers: events fetched (an entry without one is under way or found
    // nothing), the reply previews' cache and the pins read from the server.
    struct Memory {
        QHash<QString, matrix::EventPtr> fetched;
        QuotedEvents quoted = std::make_shared<QHash<QString, matrix::EventPtr>>();
        std::optional<QStringList> serverPins;
    };
    PinnedMessages pinned(const matrix::RoomSnapshot& room, const std::optional<QStringList>& ids,
                          std::shared_ptr<Memory> memory, std::function<void()> push);

    static inline const QString pinsType = QStringLiteral("m.room.pinned_events");

private:
    QCoro::Task<void> fetchPinned(matrix::RoomPtr room, QString eventId, std::shared_ptr<Memory> memory,
                                  std::function<void()> push);
    QCoro::Task<void> writePin(QString chatId, QString eventId, bool pinned);

    std::shared_ptr<Core> core_;
    EventReader reader_;
    async::SerialChain pinWrites_;
};
