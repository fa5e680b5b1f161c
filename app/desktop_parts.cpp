/*
 * Builds the desktop home's widgets: the chat list column with its folder bar, the archive laid
 * over the list, the folders page, and the conversation. The list column forwards the list's open
 * requests to chat_pane and marks the chat the pane shows. The archive is opened from the list and
 * sized to it.
 */
#include "app/desktop_parts.h"

#include "features/chat_compose/chat_conversation.h"
#include "features/chat_list/archive_screen.h"
#include "features/chat_list/chat_list_view.h"
#include "features/desktop/chat_pane.h"
#include "features/desktop/folder_bar.h"
#include "features/folders/folders_screen.h"
#include "widgets/container_scope.h"
#include "widgets/interface_scale.h"

#include <QDynamicPropertyChangeEvent>
#include <QEvent>
#include <QPointer>
#include <QTimer>

namespace desktop_parts {

namespace {

// The list with the shell's folder bar at its left edge while the home gives the bar room
// and the list has tabs to put there; the home tells the room through a property.
class ListColumn final : public QWidget {
public:
    // The bar starts hidden. fillBar runs now and again on every tabsChanged.
    ListColumn(prov::Container& container, const DesktopParts::ListContext& context, QWidget* parent)
        : QWidget(parent), context_(context) {
        list_ = new ChatListView(container,
                                 ChatListView::Options{.desktop = true, .sideFolders = context.sideFolderBar}, this);
        bar_ = new FolderBar({}, this);
        bar_->hide();
        connect(list_, &ChatListView::tabsChanged, this, [this] { fillBar(); });
        fillBar();
    }

    ChatListView* list() const { return list_; }

protected:
    // The home changes the dynamic property "sideFolderBar", and each change is passed on to the
    // list.
    bool event(QEvent* e) override {
        if (e->type() == QEvent::DynamicPropertyChange && list_ &&
            static_cast<QDynamicPropertyChangeEvent*>(e)->propertyName() == "sideFolderBar")
            list_->setSideFolders(property("sideFolderBar").toBool());
        return QWidget::event(e);
    }
    void resizeEvent(QResizeEvent*) override { place(); }

private:
    // The bar's visibility follows the list's pass. Its options are rebuilt only while it is
    // shown, and place() runs either way so the list takes back the room.
    void fillBar() {
        const auto& pass = list_->pass();
        bar_->setVisible(pass.folderBarShown);
        if (pass.folderBarShown) {
            FolderBar::Options options;
            for (const auto& tab : pass.tabs) options.tabs.append({tab.id, tab.title, tab.unread, tab.unreadMuted});
            options.folders = list_->foldersDocument();
            options.selected = pass.tab;
            QPointer<ChatListView> list = list_;
            // The QPointer skips the slide if the list is gone.
            options.select = [list](const QString& id) {
                if (list) list->slideToTab(id);
            };
            options.openMenu = context_.openMainMenu;
            options.edit = context_.editFolders;
            bar_->setOptions(std::move(options));
        }
        place();
    }
    void place() {
        // isVisibleTo(this) still gives the width while the column itself is hidden. Example: with
        // a scaled bar width of 72 and a column 400 wide, the list gets x 72 and width 328.
        const int bar = bar_->isVisibleTo(this) ? ui_scale::pxi(folder_bar::kWidth) : 0;
        bar_->setGeometry(0, 0, bar, height());
        list_->setGeometry(bar, 0, width() - bar, height());
    }

    DesktopParts::ListContext context_;
    ChatListView* list_ = nullptr;
    FolderBar* bar_ = nullptr;
};

// The archive stands over the list in the list's column and follows its size.
class ArchiveOverList final : public QObject {
public:
    // Parented to the archive, so the filter ends with it. The archive takes the list's geometry
    // at once.
    ArchiveOverList(ArchiveScreen* archive, QWidget* list) : QObject(archive), archive_(archive), list_(list) {
        list->installEventFilter(this);
        archive->setGeometry(list->geometry());
    }

protected:
    // Returns false so the list still gets its own resize and move events.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == list_ && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
            archive_->setGeometry(list_->geometry());
        return false;
    }

private:
    ArchiveScreen* archive_;
    // A QPointer, so a deleted list no longer matches any event.
    QPointer<QWidget> list_;
};

// A list without a parent column gets no archive.
void openArchive(prov::Container& container, ChatListView* list, const QString& folderId) {
    QWidget* column = list->parentWidget();
    if (!column) return;
    // Archives already open in the column are deleted first, so at most one new one stands there.
    for (auto* open : column->findChildren<ArchiveScreen*>(Qt::FindDirectChildrenOnly)) open->deleteLater();
    auto* archive =
        new ArchiveScreen(container, folderId.isEmpty() ? std::nullopt : std::optional<QString>(folderId), column);
    new ArchiveOverList(archive, list);
    // The container must outlive the archive, whose handlers use it.
    prov::Container* held = &container;
    QObject::connect(
        archive, &ArchiveScreen::chatOpened, archive, [archive, held](const QString& id, const QString& title) {
            chat_pane::openChat(archive, *held, id, title.isEmpty() ? std::nullopt : std::optional<QString>(title));
        });
    // Hidden at once and deleted later, so the archive is not deleted inside its own signal.
    QObject::connect(archive, &ArchiveScreen::closeRequested, archive, [archive] {
        archive->hide();
        archive->deleteLater();
    });
    archive->show();
    archive->raise();
}

}  // namespace

QWidget* chatListColumn(prov::Container& container, const DesktopParts::ListContext& context, QWidget* parent) {
    auto* column = new ListColumn(container, context, parent);
    ChatListView* view = column->list();
    prov::Container* held = &container;
    // An empty title is passed as none.
    const auto open = [view, held](const QString& chatId, const QString& title) {
        chat_pane::openChat(view, *held, chatId, title.isEmpty() ? std::nullopt : std::optional<QString>(title));
    };
    QObject::connect(view, &ChatListView::chatOpened, view, open);
    QObject::connect(view, &ChatListView::forumOpened, view, open);
    // The middle argument of messageOpened is ignored; only the chat is opened.
    QObject::connect(view, &ChatListView::messageOpened, view,
                     [open](const QString& chatId, const QString&, const QString& title) { open(chatId, title); });
    if (context.openMainMenu) QObject::connect(view, &ChatListView::menuRequested, view, context.openMainMenu);
    QObject::connect(view, &ChatListView::archiveOpened, view,
                     [view, held](const QString& folderId) { openArchive(*held, view, folderId); });
    // The row of the chat the pane shows is the active one; the listening ends with the view.
    auto listening = std::make_shared<prov::Listening>();
    *listening = container.listen(chat_pane::chatPaneProvider, [view](const std::optional<OpenChat>& chat) {
        // Runs on every change of the pane's chat, clearing the mark when no chat is shown.
        view->setOpenChat(chat ? std::optional<QString>(chat->chatId) : std::nullopt);
    });
    // Dropping the listening when the view is destroyed stops calls into a deleted view.
    QObject::connect(view, &QObject::destroyed, [listening] { *listening = {}; });
    // Marks the chat already open when the column is built.
    const auto& now = container.read(chat_pane::chatPaneProvider);
    if (now) view->setOpenChat(now->chatId);
    return column;
}

// Returns nullptr when the parent has no container in its scope.
QWidget* folders(QWidget* parent) {
    prov::Container* container = ContainerScope::of(parent);
    if (!container) return nullptr;
    QPointer<QWidget> pane(parent);
    return new FoldersScreen(
        *container,
        [pane, container] {
            if (!pane) return;
            // The pane deletes its page at once: not inside the press that asked for it.
            QTimer::singleShot(0, pane.data(), [container] {
                if (PaneStack* stack = container->notifier(chat_pane::chatPaneStackProvider)->stack()) stack->pop();
            });
        },
        parent);
}

// Builds the conversation from the chat's id and title.
QWidget* conversation(prov::Container& container, const OpenChat& chat, QWidget* parent) {
    return chat_conversation::make(container, chat.chatId, chat.title, parent);
}

}  // namespace desktop_parts
