/*
 * Implements the pure functions of the Telegram tab row. They decide whether a folder gets the
 * row, look up a Telegram folder and its missing-chat count, and sort chats into contacts, groups
 * and non-contacts. rowTabs narrows the chats to the folder's account and then to Telegram chats,
 * counts unread chats per Telegram folder, inserts "All Chats" and arranges the tabs in the kept
 * order. tab and chosenFolder give the chat list of the chosen folder.
 */
#include "features/chat_list/telegram_tabs.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace telegram_tabs {

bool isTelegramFolder(const std::optional<ChatFolder>& folder) {
    return folder && chat_folders::folderNetwork(*folder) == ChatNetwork::telegram;
}

bool hasTelegramRow(const std::optional<ChatFolder>& folder, const TelegramFolders& telegram) {
    return !telegram.folders.isEmpty() && isTelegramFolder(folder);
}

// Linear search in which the first folder with a matching id wins, so a later duplicate id is
// never found.
std::optional<ChatFolder> folderOf(const TelegramFolders& telegram, const QString& id) {
    for (const auto& f : telegram.folders)
        if (f.id == id) return f;
    return std::nullopt;
}

// An unknown folder id counts as zero missing chats.
int missingIn(const TelegramFolders& telegram, const QString& id) {
    return telegram.missing.value(id, 0);
}

FolderChatType kindOf(const TelegramFolders& telegram, const ChatSummary& chat) {
    // Saved chats are checked first, so they count as contacts even when they are direct; the
    // contact list only decides for direct chats.
    if (chat.isSaved || chat.isTelegramSaved) return FolderChatType::contacts;
    if (!chat.isDirect) return FolderChatType::groups;
    return telegram.contacts.contains(chat.id) ? FolderChatType::contacts : FolderChatType::nonContacts;
}

QList<ChatSummary> ofAccount(const QList<ChatSummary>& chats, const std::optional<ChatFolder>& folder) {
    if (!folder || !folder->account) return chats;
    QList<ChatSummary> out;
    // Chats without a bridgeReceiver are kept for every account.
    for (const auto& c : chats)
        if (!c.bridgeReceiver || c.bridgeReceiver == folder->account) out << c;
    return out;
}

namespace {

QList<ChatSummary> telegramOnly(const QList<ChatSummary>& chats) {
    QList<ChatSummary> out;
    for (const auto& c : chats)
        if (c.network == ChatNetwork::telegram) out << c;
    return out;
}

}  // namespace

TabChats tab(const TelegramFolders& telegram, const QList<ChatSummary>& chats, const ChatFolder& telegramFolder) {
    return chat_folders::folderTab(telegramOnly(chats), telegramFolder,
                                   [&telegram](const ChatSummary& c) { return kindOf(telegram, c); });
}

std::optional<ChatFolder> chosenFolder(const std::optional<ChatFolder>& folder, const TelegramFolders& telegram,
                                       const QString& rememberedTab) {
    // A remembered id that is no longer among the folders also gives none, through folderOf.
    if (!hasTelegramRow(folder, telegram) || rememberedTab == allChatsTab) return std::nullopt;
    return folderOf(telegram, rememberedTab);
}

QString keptTab(const TelegramFolders& telegram, const QString& rememberedTab) {
    // For example, a remembered "work" tab whose folder the account has dropped falls back to
    // allChatsTab.
    return rememberedTab == allChatsTab || folderOf(telegram, rememberedTab) ? rememberedTab : allChatsTab;
}

QList<FolderTab> rowTabs(bool russian, const QList<ChatSummary>& chats, const ChatFolder& folder,
                         const TelegramFolders& telegram, const std::optional<QStringList>& order) {
    const QList<ChatSummary> mine = ofAccount(chats, folder);
    const QList<ChatSummary> telegramChats = telegramOnly(mine);
    const ChatKind kind = [&telegram](const ChatSummary& c) { return kindOf(telegram, c); };
    QList<FolderTab> tabs;
    for (const auto& f : telegram.folders)
        tabs << FolderTab{f.id, f.name, chat_folders::unreadInFolder(telegramChats, f, kind),
                          chat_folders::unreadOnlyMuted(telegramChats, f, kind)};
    // The clamp keeps insert in range: with 3 folders and allAt 7, "All Chats" goes last, at index
    // 3.
    const int at = std::clamp(telegram.allAt, 0, int(telegram.folders.size()));
    // Unlike the folder tabs, "All Chats" counts unread over all of the account's chats, not only
    // its Telegram ones.
    tabs.insert(at, FolderTab{allChatsTab, russian ? u"Все чаты"_s : u"All Chats"_s,
                              chat_folders::unreadInFolder(mine, folder), chat_folders::unreadOnlyMuted(mine, folder)});
    QStringList ids;
    for (const auto& t : tabs) ids << t.id;
    QList<FolderTab> arranged;
    // ids and tabs share positions, so indexOf maps each kept id back to its tab.
    for (const auto& id : chat_folders::inKeptOrder(ids, order)) arranged << tabs[ids.indexOf(id)];
    return arranged;
}

}  // namespace telegram_tabs
