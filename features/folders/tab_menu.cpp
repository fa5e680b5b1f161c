/*
 * Builds the folder tab menu from a tab's chats and the folders, and carries out what the user
 * picks in it. entries reads tabChats to decide which actions apply, and showTabMenu turns those
 * entries into a popup whose task resolves with the chosen action, or with none when the menu goes
 * away. runMute and deleteFolder then write the result through the settings and the folder
 * changes. startOrder, endOrder and afterDelete keep the chat list's pending tab order in step
 * with the stored folders.
 */
#include "features/folders/tab_menu.h"

#include "data/providers/folder_providers.h"
#include "data/providers/settings_controller.h"
#include "features/folders/folder_views.h"
#include "platform/async/promise.h"
#include "theme/theme_scope.h"
#include "widgets/dialogs.h"
#include "widgets/glyph_icons.h"
#include "widgets/popup_menu.h"

#include <QMenu>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace tab_menu {
namespace {

// The menu is never narrower than this, however narrow the tab.
constexpr int minMenuWidth = 196;

// Russian text only when the localization reports Russian; every other language gets the English
// text.
QString choose(const AppLocalizations& l, const QString& en, const QString& ru) {
    return l.isRussian() ? ru : en;
}

}  // namespace

// Any id other than "all" that names no folder gives an empty list, so the menu then offers
// neither mute nor read.
QList<ChatSummary> tabChats(const QString& tabId, const QList<ChatSummary>& chats, const ChatFolders& folders) {
    if (tabId == allTab) return chat_folders::mainTab(chats, folders).all();
    const auto folder = folders.folder(tabId);
    if (!folder) return {};
    return chat_folders::folderTab(chats, *folder).all();
}

// Entries are appended in a fixed order (reorder, edit, mute, read, delete), each only when its
// condition holds. Example: on a folder tab whose chats are all muted and one of them unread, with
// three folders, the list is reorder, edit, Unmute All, Mark all as read, Delete.
QList<TabMenuEntry> entries(const AppLocalizations& l, const QString& tabId, const QList<ChatSummary>& chats,
                            const ChatFolders& folders, bool chatsChosen) {
    QList<TabMenuEntry> list;
    if (chatsChosen) return list;
    const bool onAll = tabId == allTab;
    const auto folder = folders.folder(tabId);
    const auto shown = tabChats(tabId, chats, folders);
    const bool someUnread = std::any_of(shown.begin(), shown.end(), chat_folders::isUnread);
    const bool someLoud = std::any_of(shown.begin(), shown.end(), [](const ChatSummary& c) { return !c.isMuted; });
    // With fewer than two folders there is nothing to swap, so no reorder entry.
    if (folders.folders.size() >= 2)
        list << TabMenuEntry{TabAction::reorder, u"tab-menu-reorder"_s, u"swap_horiz"_s,
                             choose(l, u"Reorder"_s, u"Изменить порядок"_s)};
    if (tabId != agentTab)
        list << TabMenuEntry{TabAction::edit, u"tab-menu-edit"_s, u"edit"_s,
                             onAll ? choose(l, u"Edit folders"_s, u"Настроить папки"_s)
                                   : choose(l, u"Edit folder"_s, u"Настроить папку"_s)};
    // someLoud picks the same target as muteRun: mute when at least one chat of the tab is not
    // muted.
    if (!onAll && folder && !shown.isEmpty())
        list << TabMenuEntry{TabAction::mute, u"tab-menu-mute"_s,
                             someLoud ? u"notifications_off"_s : u"notifications"_s,
                             someLoud ? choose(l, u"Mute All"_s, u"Выкл. уведомления"_s)
                                      : choose(l, u"Unmute All"_s, u"Вкл. уведомления"_s)};
    if (someUnread)
        list << TabMenuEntry{TabAction::read, u"tab-menu-read"_s, u"mark_chat_read"_s,
                             choose(l, u"Mark all as read"_s, u"Прочитать все"_s)};
    // The trailing true marks the delete entry as danger.
    if (!onAll && folder)
        list << TabMenuEntry{TabAction::deleteFolder, u"tab-menu-delete"_s, u"delete_outline"_s,
                             choose(l, u"Delete"_s, u"Удалить папку"_s), true};
    return list;
}

QStringList startOrder(const ChatFolders& folders) {
    return folder_rules::folderIds(folders);
}

std::optional<FolderChange> endOrder(const QStringList& pending, const ChatFolders& folders) {
    // Orders are compared as newline-joined strings, so an unchanged order yields no write; the
    // change captures the pending list by value and reorders the folders it is given.
    if (pending.join(u'\n') == folder_rules::folderIds(folders).join(u'\n')) return std::nullopt;
    return FolderChange([pending](const ChatFolders& f) { return f.reordered(pending); });
}

AfterDelete afterDelete(const QString& folderId, const std::optional<QStringList>& tabOrder, const QString& tab) {
    // Deleting the current tab moves to "all"; a pending order drops the id, so ["a","b","c"]
    // without "b" becomes ["a","c"], and no pending order stays none.
    AfterDelete after{tabOrder, tab == folderId ? allTab : tab};
    if (after.tabOrder) after.tabOrder->removeAll(folderId);
    return after;
}

MuteRun muteRun(const QList<ChatSummary>& tabChats) {
    MuteRun run;
    // Example: muted, loud, muted gives mute true and only the loud chat; all muted gives mute
    // false and every chat; no chats gives mute false and an empty list.
    run.mute = std::any_of(tabChats.begin(), tabChats.end(), [](const ChatSummary& c) { return !c.isMuted; });
    for (const auto& chat : tabChats)
        if (chat.isMuted != run.mute) run.chats << chat;
    return run;
}

QCoro::Task<std::optional<TabAction>> showTabMenu(QWidget* context, QRect tab, QList<TabMenuEntry> entries) {
    // The menu deletes itself on close (WA_DeleteOnClose), so it is held through QPointer.
    QPointer<PopupMenu> menu = new PopupMenu(context);
    menu->setObjectName(u"tab-menu"_s);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // A 120 wide tab gets a 196 wide menu; a 240 wide tab gets 240.
    menu->setMinimumWidth(std::max(minMenuWidth, tab.width()));
    async::Promise<std::optional<TabAction>> chosen;
    for (const auto& entry : entries) {
        QAction* action = menu->addItem(entry.icon, entry.text, {}, {.key = entry.key, .danger = entry.danger});
        QObject::connect(action, &QAction::triggered, menu,
                         [chosen, a = entry.action]() mutable { chosen.resolve(a); });
    }
    // Closing the menu destroys it, and this connection resolves the promise with none.
    QObject::connect(menu, &QObject::destroyed, [chosen]() mutable { chosen.resolve(std::nullopt); });
    // Opens one pixel below the tab's bottom-left corner.
    menu->popup(tab.bottomLeft() + QPoint(0, 1));
    co_return co_await chosen;
}

QCoro::Task<int> runMute(prov::Container& container, MuteRun run) {
    int count = 0;
    const auto settings = container.notifier(app_settings::settingsProvider);
    for (const auto& chat : run.chats) {
        auto muting = settings->setChatMuted(chat.id, chat.isDirect, run.mute);
        // The count grows only after each write has been awaited, one chat at a time.
        co_await muting;
        ++count;
    }
    co_return count;
}

QCoro::Task<bool> deleteFolder(QWidget* context, prov::Container& container, ChatFolder folder) {
    // Tracks whether the context widget outlives the dialog; if it is gone, nothing is written.
    QPointer<QWidget> view = context;
    auto asking = folder_views::confirmDelete(context);
    const bool yes = co_await asking;
    if (!yes || !view) co_return false;
    const QString id = folder.id;
    auto writing = container.notifier(providers::folderChangesProvider)->change([id](const ChatFolders& f) {
        return f.without(id);
    });
    co_await writing;
    co_return true;
}

}  // namespace tab_menu
