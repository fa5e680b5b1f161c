/*
 * Formats a directory identity as a handle or a debug string, hashes it, and joins a contact's
 * names.
 */
#include "data/model/identity.h"

using namespace Qt::StringLiterals;

std::optional<QString> UserIdentity::handle() const {
    if (!username) return std::nullopt;
    return u'@' + *username;
}

QString UserIdentity::toString() const {
    return u"UserIdentity("_s + userId + u", "_s + QString::number(id) + u", "_s + username.value_or(u"null"_s) + u')';
}

// Hashes the same fields that == compares, and adds has_value so that a missing username and an
// empty one hash apart.
size_t qHash(const UserIdentity& identity, size_t seed) {
    return qHashMulti(seed, identity.userId, identity.id, identity.username.has_value(),
                      identity.username.value_or(QString()), identity.official, identity.verified);
}

QString ContactName::full() const {
    return lastName.isEmpty() ? firstName : firstName + u' ' + lastName;
}
