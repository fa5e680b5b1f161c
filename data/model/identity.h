#pragma once

// A user's identity in the maker's web API directory, the directory's verdict
// on a username, and the user's own name for a contact.

#include <QHashFunctions>
#include <QString>

#include <optional>

struct UserIdentity {
    QString userId;                   // Matrix user id ("user_id")
    qint64 id = 0;                    // the directory's number ("id")
    std::optional<QString> username;  // without the leading "@"
    bool official = false;
    bool verified = false;

    bool operator==(const UserIdentity&) const = default;

    // "@" + username, or nothing without one.
    std::optional<QString> handle() const;
    // "UserIdentity(@a:x, 7, anna)", "null" for a missing username.
    QString toString() const;
};

size_t qHash(const UserIdentity& identity, size_t seed = 0);

enum class UsernameAvailability { available, invalid, taken, reserved };

// The user's own name for a contact.
struct ContactName {
    QString firstName;  // never empty when read from the account data
    QString lastName;   // may be empty

    bool operator==(const ContactName&) const = default;

    // First name, then a blank and the last name when there is one.
    QString full() const;
};
