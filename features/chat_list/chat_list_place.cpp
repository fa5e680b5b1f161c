/*
 * Answers, for one place of the chat list, whether a chat shows as pinned there and whether the
 * place keeps the chats' own pin flags, and gives a folder's shown name.
 */
#include "features/chat_list/chat_list_place.h"

using namespace Qt::StringLiterals;

bool ChatListPlace::isUserFolder() const {
    // A folder counts as a user folder when it has no network.
    return folder && !chat_folders::folderNetwork(*folder);
}

bool ChatListPlace::ownPins() const {
    return !isUserFolder();
}

bool ChatListPlace::pins(const ChatSummary& chat) const {
    // A set telegramFolder's pin list decides first, then a user folder's own list.
    if (telegramFolder) return telegramFolder->pinned.contains(chat.id);
    if (isUserFolder()) return folder->pinned.contains(chat.id);
    // Bridged chats are pinned in their network's tab, not on the plain All list.
    if (!folder && !archive && !sections) return chat.isPinned && chat.network == ChatNetwork::ravlen;
    // Network folders, the archive and a divided main list use the chat's own flag.
    return chat.isPinned;
}

namespace folder_text {

QString folderName(bool russian, const ChatFolder& folder) {
    // A given name wins; otherwise the preset names the folder, and one with neither gets the
    // default name.
    if (!folder.name.isEmpty()) return folder.name;
    const auto pick = [russian](const QString& en, const QString& ru) { return russian ? ru : en; };
    if (const auto preset = folder.preset()) {
        switch (*preset) {
        case FolderPreset::telegram: return u"Telegram"_s;
        case FolderPreset::whatsapp: return u"WhatsApp"_s;
        case FolderPreset::instagram: return u"Instagram"_s;
        case FolderPreset::personal: return pick(u"Personal"_s, u"Личные"_s);
        case FolderPreset::groups: return pick(u"Groups"_s, u"Группы"_s);
        case FolderPreset::unread: return pick(u"Unread"_s, u"Непрочитанные"_s);
        case FolderPreset::ravlen: return u"Nolm"_s;
        case FolderPreset::agent: return u"Agent Ravlen"_s;
        }
    }
    return pick(u"New Folder"_s, u"Новая папка"_s);
}

}  // namespace folder_text
