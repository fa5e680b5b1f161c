#pragma once

// The user's own names for contacts, kept as the account data com.ravlen.contacts:
// {"v": 1, "contacts": {"@user:domain": {"first_name": ..., "last_name": ...}}}.
// Unknown keys, at the top and inside entries, are written back unchanged.

#include "data/model/identity.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <boost/json/object.hpp>

#include <optional>

struct ContactNames {
    QMap<QString, ContactName> names;  // by user id
    QStringList order;                 // the user ids of `names` in the order they are written
    boost::json::object content;       // the whole object read

    static inline const QString type = QStringLiteral("com.ravlen.contacts");

    [[nodiscard]] static ContactNames fromJson(const boost::json::object& content);
    boost::json::object toJson() const;

    // The name set, or removed when nothing is given; the content is carried over.
    ContactNames withName(const QString& userId, const std::optional<ContactName>& name) const;
    // False for a newer format ("v" of 2 or more, or not an integer), which is never written over.
    bool writable() const;
};

namespace contact_names {

// "Anna Maria  Smith" -> first "Anna", last "Maria  Smith".
ContactName splitName(const QString& typed);

}  // namespace contact_names
