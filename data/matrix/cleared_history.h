#pragma once

// Clearing a chat's history for the user (a cleared mark in "com.ravlen.cleared" that hides
// every message at or before it; a Telegram chat is cleared by its bridge) and marking a chat
// unread by hand.

#include "data/matrix/core.h"
#include "data/matrix/history_marks.h"
#include "data/matrix/timeline.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class ClearedHistory : public std::enable_shared_from_this<ClearedHistory> {
public:
    ClearedHistory(std::shared_ptr<Core> core, std::shared_ptr<Timelines> timelines,
                   std::shared_ptr<HistoryMarks> marks);

    // False without a signed-in user, or when a Telegram chat's bridge cannot clear it.
    QCoro::Task<bool> clearHistory(QString chatId, bool forEveryone);
    QCoro::Task<void> markUnread(QString chatId, bool unread);

    // The Telegram bridge's clear-chat route (room id, bridged login, for everyone): the bridge's
    // clear time in ms (0 when it gave none), none when the bridge has no such route. Given by
    // the Telegram layer; without it a Telegram chat is not cleared.
    std::function<QCoro::Task<std::optional<qint64>>(QString roomId, std::optional<QString> login, bool forEveryone)>
        telegramClearRoute;

    static inline const QString clearedType = QStringLiteral("com.ravlen.cleared");

private:
    QCoro::Task<bool> clear(QString chatId, bool forEveryone);
    QCoro::Task<void> mark(QString chatId, bool unread);

    std::shared_ptr<Core> core_;
    std::shared_ptr<Timelines> timelines_;
    std::shared_ptr<HistoryMarks> marks_;
};
