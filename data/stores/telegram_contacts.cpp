/*
 * Turns a contact book into owner-tagged JSON text and back. Decoding returns the empty book when
 * the text, the owner or the stored owner is missing, or when the stored owner differs from the
 * one asked for. Accounts and names of the wrong shape are skipped one by one, not the whole
 * document.
 */
#include "data/stores/telegram_contacts.h"

#include "platform/json/json.h"

// A book that has logins whose maps are all empty still counts as empty.
bool TelegramContactBook::isEmpty() const {
    for (const auto& contacts : accounts)
        if (!contacts.isEmpty()) return false;
    return true;
}

namespace telegram_contacts {

boost::json::object contactsJson(const TelegramContactBook& book, const QString& owner) {
    boost::json::object accounts;
    for (auto login = book.accounts.begin(); login != book.accounts.end(); ++login) {
        boost::json::object contacts;
        for (auto c = login.value().begin(); c != login.value().end(); ++c)
            contacts[json::fromQString(c.key())] = json::toValue(c.value());
        accounts[json::fromQString(login.key())] = std::move(contacts);
    }
    return {{"owner", json::toValue(owner)}, {"accounts", std::move(accounts)}};
}

QString encodeTelegramContacts(const TelegramContactBook& book, const QString& owner) {
    return json::writeString(contactsJson(book, owner));
}

// A stored owner that is missing, not a string, or different from the given one gives the empty
// book.
TelegramContactBook bookOf(const boost::json::object& document, const std::optional<QString>& owner) {
    if (!owner) return {};
    const auto storedOwner = json::readString(document, "owner");
    if (!storedOwner.ok() || *storedOwner.value != *owner) return {};
    const auto* accounts = json::readObject(document, "accounts");
    if (!accounts) return {};
    TelegramContactBook book;
    // A login whose value is not an object is skipped. A login with no valid string names is still
    // inserted with an empty map.
    for (const auto& login : *accounts) {
        const auto* contacts = login.value().if_object();
        if (!contacts) continue;
        QMap<QString, QString> names;
        for (const auto& c : *contacts)
            if (const auto* name = c.value().if_string())
                names.insert(json::toQString(c.key()), json::toQString(*name));
        book.accounts.insert(json::toQString(login.key()), names);
    }
    return book;
}

// Missing text or owner gives the empty book, and so does text that does not parse as a JSON
// object.
TelegramContactBook decodeTelegramContacts(const std::optional<QString>& text, const std::optional<QString>& owner) {
    if (!text || !owner) return {};
    const auto document = json::parseObject(*text);
    return document ? bookOf(*document, owner) : TelegramContactBook{};
}

}  // namespace telegram_contacts
