#pragma once

// The second tab row of a Telegram network folder: the account's own Telegram folders and
// an "All Chats" tab, which chats a chosen Telegram folder lists, and how the row's order
// and the remembered tab of each account are kept. Pure functions, no widgets.

#include "data/model/folder_tabs.h"
#include "data/model/telegram_folders.h"
#include "features/chat_list/chat_list_place.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace telegram_tabs {

// The "All Chats" tab; it never names a Telegram folder.
inline const QString allChatsTab = QStringLiteral("tg-all");

// A Telegram network folder: the Telegram preset folder or an account folder of Telegram.
bool isTelegramFolder(const std::optional<ChatFolder>& folder);
// The row shows when the folder is a Telegram network folder whose account has Telegram folders.
bool hasTelegramRow(const std::optional<ChatFolder>& folder, const TelegramFolders& telegram);

std::optional<ChatFolder> folderOf(const TelegramFolders& telegram, const QString& id);
int missingIn(const TelegramFolders& telegram, const QString& id);
// Contacts for saved chats, groups for chats that are not direct, then by the contact list.
FolderChatType kindOf(const TelegramFolders& telegram, const ChatSummary& chat);
// The chats of the account: all when the folder has no account.
QList<ChatSummary> ofAccount(const QList<ChatSummary>& chats, const std::optional<ChatFolder>& folder);
// The Telegram folder's tab of the Telegram chats among `chats`, with the Telegram kinds.
TabChats tab(const TelegramFolders& telegram, const QList<ChatSummary>& chats, const ChatFolder& telegramFolder);

// The chosen Telegram folder of the page: none for "All Chats", a gone folder, or no row.
std::optional<ChatFolder> chosenFolder(const std::optional<ChatFolder>& folder, const TelegramFolders& telegram,
                                       const QString& rememberedTab);
// The remembered tab once the account's folders are known: "All Chats" when its folder is gone.
QString keptTab(const TelegramFolders& telegram, const QString& rememberedTab);

// The row's tabs: each Telegram folder with its unread Telegram chats of the account, and
// "All Chats" at `allAt` (clamped), in the pending order while the row is reordered, else in
// the stored order of the account.
QList<FolderTab> rowTabs(bool russian, const QList<ChatSummary>& chats, const ChatFolder& folder,
                         const TelegramFolders& telegram, const std::optional<QStringList>& order);

}  // namespace telegram_tabs
