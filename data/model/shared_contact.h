#pragma once

// A contact card shared in a message: the content the client sends for it,
// the reading of such content (our own key, else the Telegram bridge's form)
// and the plain text that stands for it.

#include <QString>

#include <boost/json/fwd.hpp>

#include <optional>

// A plain value.
struct SharedContact {
    QString firstName;            // never empty in a valid contact
    QString lastName;             // "" when none
    QString phone;                // "" when none
    std::optional<QString> peer;  // Telegram user id, decimal digits only
    std::optional<QString> mxid;  // Matrix user id

    bool operator==(const SharedContact&) const = default;

    // First name, then a blank and the last name when there is one.
    QString name() const;

    // The contact of a message content, or nothing for malformed content.
    static std::optional<SharedContact> of(const boost::json::object& content);
    // The object under "com.ravlen.contact".
    boost::json::object toJson() const;
};

namespace shared_contact {

// A plain international number of 10 to 15 digits gets a "+" in front.
QString shownPhone(const QString& phone);
// The name, then the shown phone on a second line.
QString contactBody(const SharedContact& contact);
// The message content to send ("m.text" with the body and our key).
boost::json::object contactContent(const SharedContact& contact);

}  // namespace shared_contact
