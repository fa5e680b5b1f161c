#pragma once

// Account data of the signed-in user as the service writes it: the homeserver's own copy read
// before a change (so that a change made on another device is not lost), the write, and the
// made-up sync update that shows the written value at once, before the server's sync echoes it.

#include "platform/matrix/client.h"

#include <QString>

#include <boost/json/object.hpp>

#include <memory>
#include <optional>

namespace matrix_chat_service {

// The server's copy of a global account-data type; none when the server holds none.
QCoro::Task<std::optional<boost::json::object>> serverAccountData(std::shared_ptr<matrix::Client> client, QString type);

// The sync update whose only content is one global or one room account-data event.
boost::json::object accountDataSync(const QString& type, boost::json::object content);
boost::json::object roomAccountDataSync(const QString& roomId, const QString& type, boost::json::object content);

// Writes global account data and then shows it locally.
QCoro::Task<void> writeAccountData(std::shared_ptr<matrix::Client> client, QString type, boost::json::object content);

}  // namespace matrix_chat_service
