#pragma once

// The Telegram bridge's pull of one Telegram folder: it brings the folder's chats that the
// user's chat list lacks.

#include "data/bridges/bridge_http.h"
#include "data/model/service_records.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace telegram_bridge {

// POST "ravlen/folders/<number>/pull" (login_id: the account, when given). A folder id not
// of the form "tg-<number>" fails with unknown before anything is sent; a 404 is
// telegramNoAccount; an answer that is no object is unknown.
[[nodiscard]] QCoro::Task<TelegramFolderPull> pullFolder(const BridgeHttp& http, QString folderId,
                                                         std::optional<QString> account);

}  // namespace telegram_bridge
