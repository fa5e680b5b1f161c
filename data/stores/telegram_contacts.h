#pragma once

// The Telegram contact book of the signed-in user (per linked Telegram login,
// the partners' names by Telegram user id), its JSON text, and the abstract
// store that keeps it between runs.

#include <QMap>
#include <QString>

#include <boost/json/fwd.hpp>
#include <qcoro/qcorotask.h>

#include <optional>

// A plain value.
struct TelegramContactBook {
    // login id -> (Telegram user id -> the name the contact book gives)
    QMap<QString, QMap<QString, QString>> accounts;

    bool operator==(const TelegramContactBook&) const = default;

    // True when every login's contacts are empty.
    bool isEmpty() const;
};

namespace telegram_contacts {

// {"owner": id, "accounts": {login: {telegram id: name}}}
boost::json::object contactsJson(const TelegramContactBook& book, const QString& owner);
QString encodeTelegramContacts(const TelegramContactBook& book, const QString& owner);

// The empty book unless the document belongs to the owner; accounts and
// entries of the wrong shape are skipped.
TelegramContactBook bookOf(const boost::json::object& document, const std::optional<QString>& owner);
TelegramContactBook decodeTelegramContacts(const std::optional<QString>& text, const std::optional<QString>& owner);

}  // namespace telegram_contacts

// Where the chat service keeps the contact book of the signed-in user.
class TelegramContactsStore {
public:
    virtual ~TelegramContactsStore() = default;

    // The kept book of that user (the empty book for anyone else's).
    virtual TelegramContactBook initial(const QString& userId) const = 0;
    // Completes when the write is done; never fails.
    virtual QCoro::Task<void> save(TelegramContactBook book, QString userId) = 0;
    // Completes when the kept book is gone; never fails.
    virtual QCoro::Task<void> clear() = 0;
};
