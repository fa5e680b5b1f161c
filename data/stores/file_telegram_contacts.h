#pragma once

// The Telegram contact book kept in telegram_contacts.json in the application
// folder. Reading, encoding and writing happen on a worker thread; writes run
// one after another, and the kept copy changes at once, so initial() after a
// save sees the saved book before the file is written. File errors are never
// reported: a file that cannot be read counts as none, a failed write is
// dropped and the queue goes on.

#include "data/stores/telegram_contacts.h"
#include "platform/async/promise.h"

#include <QString>

#include <boost/json/object.hpp>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class FileTelegramContactsStore final : public TelegramContactsStore {
public:
    // Never fails: a missing or unreadable file gives a store without a book.
    static QCoro::Task<std::shared_ptr<FileTelegramContactsStore>> open(QString path);

    TelegramContactBook initial(const QString& userId) const override;
    QCoro::Task<void> save(TelegramContactBook book, QString userId) override;
    QCoro::Task<void> clear() override;

private:
    struct Queue;

    FileTelegramContactsStore(QString path, std::optional<boost::json::object> kept);

    // Appends a write (none deletes the file) and gives what completes with it.
    async::Promise<void> enqueue(std::optional<boost::json::object> document);

    QString path_;
    std::optional<boost::json::object> kept_;  // the document last read or saved
    std::shared_ptr<Queue> queue_;
};
