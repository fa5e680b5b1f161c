#pragma once

// People search: the web API's directory for "@name" and number queries, the
// homeserver's user directory joined with username matches for everything else.

#include "data/model/chat_service.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace people_finder {

// Never lists the signed-in user (ownUserId) nor anyone twice.
[[nodiscard]] QCoro::Task<QList<Person>> findPeople(std::shared_ptr<ChatService> service, QString query,
                                                    std::optional<QString> ownUserId);

}  // namespace people_finder
