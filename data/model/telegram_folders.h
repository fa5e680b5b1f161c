#pragma once

// The Telegram account's own folders as the bridge reports them, and their kept
// text form. Folder ids are "tg-" followed by the Telegram folder number.
// No value equality: ChatFolder has none.

#include "data/model/chat_folders.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <boost/json/fwd.hpp>

#include <optional>

struct TelegramFolders {
    QList<ChatFolder> folders;
    int allAt = 0;               // where the all-chats tab stands among the folders
    QStringList contacts;        // the Telegram contacts' chat ids
    QMap<QString, int> missing;  // per folder id: its chats the local list lacks (only above 0)

    // Never fails: entries without an integer "id" and a non-empty "title" are skipped.
    [[nodiscard]] static TelegramFolders fromJson(const boost::json::object& object);
    boost::json::object toJson() const;
};

namespace telegram_folders {

// Empty folders for none, a text that is not JSON, and JSON that is no object.
TelegramFolders decodeTelegramFolders(const std::optional<QString>& text);
QString encodeTelegramFolders(const TelegramFolders& folders);

}  // namespace telegram_folders
