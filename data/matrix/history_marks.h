#pragma once

// Marks the user puts on a chat's history and a few per-message services: the manual unread
// mark cleared when a chat is read (and passed on to the Telegram bridge), sponsored messages
// reported as seen, and link previews asked from the homeserver once per address. Nothing here
// reports a failure to its caller.

#include "data/matrix/core.h"
#include "data/text/link_preview.h"
#include "platform/async/single_flight.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class HistoryMarks : public std::enable_shared_from_this<HistoryMarks> {
public:
    explicit HistoryMarks(std::shared_ptr<Core> core);

    // The Telegram bridged login of a room bridged to Telegram (possibly none); none for other rooms.
    struct TelegramChat {
        std::optional<QString> receiver;
    };
    static std::optional<TelegramChat> telegramOf(const matrix::RoomSnapshot& room);

    QCoro::Task<void> unmarkOnRead(matrix::RoomPtr room);
    // Not awaited by anyone; a bridge without the route is not asked again.
    void tellTelegramUnread(const matrix::RoomSnapshot& room, bool unread);
    QCoro::Task<void> telegramSponsoredSeen(QString chatId, QString sponsoredId);
    QCoro::Task<std::optional<LinkPreview>> linkPreview(QString url);

    // The Telegram bridge's unread-mark route (room id, bridged login, flag): false when the bridge
    // has no such route. Given by the Telegram layer; without it no mark is passed on.
    std::function<QCoro::Task<bool>(QString roomId, std::optional<QString> login, bool unread)> telegramUnreadRoute;

    static constexpr int keptPreviews = 500;
    bool telegramUnreadOff = false;
    bool previewsOff = false;
    bool sponsoredClicksOff = false;
    QSet<QString> sponsoredSeen;
    // Finished preview requests, oldest first; none records that the address has no preview.
    QHash<QString, std::optional<LinkPreview>> previews;
    QList<QString> previewOrder;

private:
    QCoro::Task<std::optional<LinkPreview>> askPreview(QString url);
    void keepPreview(const QString& url, std::optional<LinkPreview> preview);

    std::shared_ptr<Core> core_;
    QHash<QString, std::shared_ptr<async::SingleFlight<std::optional<LinkPreview>>>> previewRequests_;
};
