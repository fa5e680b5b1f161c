#pragma once

// A shared contact card and a location point, sent as ordinary room messages through the
// ordered sends of the core. A contact into a Telegram chat belongs to the Telegram bridge's
// own contact route, whose client this service does not have yet: it fails clearly.

#include "data/matrix/core.h"
#include "data/model/places.h"
#include "data/model/shared_contact.h"

#include <QString>

#include <boost/json/object.hpp>

#include <memory>
#include <optional>

class ContactsLocations : public std::enable_shared_from_this<ContactsLocations> {
public:
    explicit ContactsLocations(std::shared_ptr<Core> core);

    QCoro::Task<void> sendContact(QString chatId, SharedContact contact, std::optional<QString> replyTo);
    QCoro::Task<void> sendLocation(QString chatId, GeoPoint point, std::optional<QString> replyTo);

private:
    QCoro::Task<void> sendContent(QString chatId, boost::json::object content, std::optional<QString> replyTo);
    QCoro::Task<void> send(QString chatId, boost::json::object content, std::optional<QString> replyTo);

    std::shared_ptr<Core> core_;
};
