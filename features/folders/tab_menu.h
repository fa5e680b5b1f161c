#pragma once

// The tab menu of the chat list's folder tabs, the end of the tabs' reorder mode and the
// deletion of a folder, as the chat list calls them. The entries and the writes are
// plain functions; showTabMenu and the runners put them on screen.

#include "data/model/chat_folders.h"
#include "data/model/models.h"
#include "features/folders/folder_rules.h"
#include "l10n/app_localizations.h"
#include "platform/providers/container.h"

#include <QList>
#include <QRect>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

enum class TabAction { reorder, edit, mute, read, deleteFolder };

struct TabMenuEntry {
    TabAction action;
    QString key;
    QString icon;
    QString text;
    bool danger = false;

    bool operator==(const TabMenuEntry&) const = default;
};

namespace tab_menu {

inline const QString allTab = QStringLiteral("all");
inline const QString agentTab = QStringLiteral("agent");

// The chats of a tab, pinned ones first: the main list on "all", else the folder's.
QList<ChatSummary> tabChats(const QString& tabId, const QList<ChatSummary>& chats, const ChatFolders& folders);
// The menu's entries for the tab, in their order; none while chats are chosen.
QList<TabMenuEntry> entries(const AppLocalizations& l, const QString& tabId, const QList<ChatSummary>& chats,
                            const ChatFolders& folders, bool chatsChosen = false);

// The tab order a reorder mode starts with.
QStringList startOrder(const ChatFolders& folders);
// The write that ends reorder mode; none when the order did not change.
std::optional<FolderChange> endOrder(const QStringList& pending, const ChatFolders& folders);
// The pending order and current tab once a folder is deleted.
struct AfterDelete {
    std::optional<QStringList> tabOrder;
    QString tab;
};
AfterDelete afterDelete(const QString& folderId, const std::optional<QStringList>& tabOrder, const QString& tab);

// The chats whose muted flag differs from the target, in order; the target is muted when
// some chat of the tab is not.
struct MuteRun {
    bool mute = true;
    QList<ChatSummary> chats;
};
MuteRun muteRun(const QList<ChatSummary>& tabChats);

// Shows the menu under `tab` (screen coordinates), no narrower than 196; none when closed.
QCoro::Task<std::optional<TabAction>> showTabMenu(QWidget* context, QRect tab, QList<TabMenuEntry> entries);

// Mutes or unmutes the chats one after another through the settings; the count of those
// changed. The first failure stops the run and passes on.
QCoro::Task<int> runMute(prov::Container& container, MuteRun run);

// Asks, then deletes the folder through the folder changes. True when deleted; a store
// failure passes on as ChatException.
QCoro::Task<bool> deleteFolder(QWidget* context, prov::Container& container, ChatFolder folder);

}  // namespace tab_menu
