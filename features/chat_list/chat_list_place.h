#pragma once

// Where a chat list is shown (the All list, plain or cut into network sections, a folder,
// the archive, a Telegram account's own folder) and therefore which pins apply there; and
// one tab of the list with its unread counter.

#include "data/model/chat_folders.h"
#include "data/model/models.h"

#include <QString>

#include <optional>

struct ChatListPlace {
    std::optional<ChatFolder> folder;     // none on All and in the main archive
    std::optional<ChatFolders> sections;  // the document, when All is divided by network
    bool archive = false;
    std::optional<ChatFolder> telegramFolder;  // a Telegram account's own folder

    // Whether the chat shows as pinned here.
    bool pins(const ChatSummary& chat) const;
    // False only in a user folder, whose pins live in the folders document.
    bool ownPins() const;
    // A user folder: a folder without a network.
    bool isUserFolder() const;
    // The plain All list: no folder, no sections, not the archive.
    bool isPlainAll() const { return !folder && !sections && !archive && !telegramFolder; }

    static ChatListPlace archivePlace() {
        ChatListPlace place;
        place.archive = true;
        return place;
    }
};

struct FolderTab {
    QString id;
    QString title;
    int unread = 0;
    bool unreadMuted = false;

    bool operator==(const FolderTab&) const = default;
};

namespace folder_text {
// The shown name: the folder's own, else its preset's, else "New Folder".
QString folderName(bool russian, const ChatFolder& folder);
}  // namespace folder_text
