/*
 * Builds the chat list's small pop-ups and notices: the folder picker for chosen chats, the
 * archive row's menu, the archive hide/pin toggle with its toast, and thin wrappers over shared
 * dialogs for limits, confirmations and mute choices. Both menus are PopupMenus parented to the
 * view and deleted on close. Their actions capture the data they need by value and pass async work
 * to actions_ through async::detach, so a menu may be gone before that work ends. Each text is
 * chosen between Russian and English from language().
 */
#include "features/chat_list/chat_list_view.h"

#include "data/providers/folder_providers.h"
#include "data/providers/passcode.h"
#include "data/providers/providers.h"
#include "data/providers/settings_controller.h"
#include "data/strings/chat_text.h"
#include "data/strings/error_text.h"
#include "data/text/message_search.h"
#include "features/chat_list/action_dialogs.h"
#include "features/chat_list/tab_slide.h"
#include "l10n/localization_scope.h"
#include "platform/async/detach.h"
#include "platform/async/promise.h"
#include "theme/theme_scope.h"
#include "widgets/container_scope.h"
#include "widgets/dialogs.h"
#include "widgets/interface_scale.h"
#include "widgets/popup_menu.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using chat_selection::Action;
using ui_scale::px;

void ChatListView::showChoiceOfFolder(const QList<ChatSummary>& chats) {
    // The user's folders to put the chats in; one that holds them all takes them out again.
    endSelection();
    auto* menu = new PopupMenu(this);
    menu->setObjectName(u"add-to-folder"_s);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const bool russian = language() == UiLanguage::russian;
    // With no folders_ loaded the loop runs over an empty list and the menu pops up with no items.
    for (const auto& folder : folders_ ? folders_->folders : QList<ChatFolder>{}) {
        // Folders for which chat_folders::folderNetwork gives a value are not offered.
        if (chat_folders::folderNetwork(folder)) continue;
        // An item is checked only when every chosen chat is already in that folder; for an empty
        // `chats`, std::all_of gives true, so every item would be checked.
        const bool holdsAll =
            std::all_of(chats.begin(), chats.end(), [&](const ChatSummary& c) { return folder.chats.contains(c.id); });
        QAction* item = menu->addAction(folder_text::folderName(russian, folder));
        popup_menu::setIcon(item, u"folder_outlined"_s);
        item->setCheckable(true);
        item->setChecked(holdsAll);
        item->setObjectName(u"folder-choice-"_s + folder.id);
        // The same call is made whether the item was checked or not: addToFolder gets the whole
        // list and the folder. The task is detached, so the menu may close before it finishes.
        connect(item, &QAction::triggered, this,
                [this, chats, folder] { async::detach(actions_->addToFolder(chats, folder)); });
    }
    // Centred horizontally and 54 scaled pixels down, the same height that layOut gives the top
    // bar.
    menu->popup(mapToGlobal(QPoint(width() / 2, int(px(54)))));
}

void ChatListView::archiveMenu(QPoint at) {
    const QList<ChatSummary> archived = pass_.archiveChats.all();
    // The read item appears only when some archived chat is unread; the archived list is copied
    // into its action.
    const bool anyUnread = std::any_of(archived.begin(), archived.end(), chat_folders::isUnread);
    const bool russian = language() == UiLanguage::russian;
    auto* menu = new PopupMenu(this);
    menu->setObjectName(u"archive-menu"_s);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (anyUnread) {
        QAction* read = menu->addAction(russian ? u"Прочитать все"_s : u"Mark all as read"_s);
        popup_menu::setIcon(read, u"mark_chat_read"_s);
        read->setObjectName(u"archive-menu-read"_s);
        connect(read, &QAction::triggered, this, [this, archived] { async::detach(actions_->readChats(archived)); });
    }
    // Label, object name and icon all follow the current archiveHidden_: when the archive is
    // hidden the item pins it back, otherwise it hides it.
    QAction* toggle = archiveHidden_
                          ? menu->addAction(russian ? u"Закрепить в списке чатов"_s : u"Pin in the list"_s)
                          : menu->addAction(russian ? u"Скрыть из списка чатов"_s : u"Hide above the list"_s);
    toggle->setObjectName(archiveHidden_ ? u"archive-menu-pin"_s : u"archive-menu-hide"_s);
    popup_menu::setIcon(toggle, archiveHidden_ ? u"push_pin_outlined"_s : u"visibility_off_outlined"_s);
    // archiveHidden_ is read when the item fires, not when the menu was built.
    connect(toggle, &QAction::triggered, this, [this] { setArchiveHidden(!archiveHidden_); });
    menu->popup(at);
}

void ChatListView::setArchiveHidden(bool hidden) {
    // The choice is written through the settings provider. Clearing pull_.revealed folds back an
    // archive that was pulled open.
    container_.notifier(app_settings::settingsProvider)->setArchiveHidden(hidden);
    pull_.revealed = false;
    const bool russian = language() == UiLanguage::russian;
    QString text = hidden ? (russian ? u"Архив скрыт"_s : u"Archive hidden."_s)
                          : (russian ? u"Архив закреплен"_s : u"Archive pinned."_s);
    // Hiding always adds the pull-down hint. Pinning adds the swipe-left hint only when there are
    // no folders, either because folders_ is missing or because its list is empty.
    if (hidden)
        text += u'\n' + (russian ? u"Потяните вниз, чтобы увидеть архив."_s : u"Swipe down to see the archive."_s);
    else if (!folders_ || folders_->folders.isEmpty())
        text +=
            u'\n' + (russian ? u"Смахните влево, чтобы скрыть архив."_s : u"Swipe left on the archive to hide it."_s);
    // Shown for 4000 ms under the key "archive-toast", without going through snack.
    notice_->show(text, u"archive-toast"_s, 4000);
    rebuild();
}


// ---- What the actions show --------------------------------------------------------------

void ChatListView::snack(const QString& text, const QString& key, const QString& actionLabel,
                         std::function<void()> action) {
    // "mute-bulletin" stays 1.5 s, "archived-toast" 5 s, and any other key 4 s.
    const int ms = key == u"mute-bulletin"_s ? 1500 : key == u"archived-toast"_s ? 5000 : 4000;
    notice_->show(text, key, ms, actionLabel, std::move(action));
}

QCoro::Task<void> ChatListView::sayLimit(QString text) {
    return action_dialogs::sayLimit(this, std::move(text));
}

QCoro::Task<bool> ChatListView::confirm(QString action, QString question, QString confirmKey, bool destructive) {
    // Made before the wait: this compiler destroys a temporary inside an awaited call twice.
    const dialogs::ConfirmOptions options{.confirmKey = confirmKey, .destructive = destructive, .detail = std::nullopt};
    QCoro::Task<bool> asking = dialogs::confirm(this, std::move(action), std::move(question), options);
    co_return co_await std::move(asking);
}

QCoro::Task<std::optional<MuteChoice>> ChatListView::askMute() {
    // The dialog gets only a Russian-or-not flag, not the full language.
    return action_dialogs::askMute(this, language() == UiLanguage::russian);
}
