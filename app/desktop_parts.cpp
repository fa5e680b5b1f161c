#include "app/desktop_parts.h"

#include "features/chat/chat_screen.h"
#include "features/chat_list/archive_screen.h"
#include "features/chat_list/chat_list_view.h"
#include "features/desktop/chat_pane.h"
#include "features/folders/folders_screen.h"
#include "widgets/container_scope.h"

#include <QDynamicPropertyChangeEvent>
#include <QEvent>
#include <QPointer>
#include <QTimer>

namespace desktop_parts {

namespace {

// The home tells the side folder bar through a property; the list takes it as a setting.
class SideBarFollower final : public QObject {
public:
    explicit SideBarFollower(ChatListView* view) : QObject(view), view_(view) { view->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == view_ && event->type() == QEvent::DynamicPropertyChange &&
            static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName() == "sideFolderBar")
            view_->setSideFolders(view_->property("sideFolderBar").toBool());
        return false;
    }

private:
    ChatListView* view_;
};

// The archive stands over the list in the list's column and follows its size.
class ArchiveOverList final : public QObject {
public:
    ArchiveOverList(ArchiveScreen* archive, QWidget* list) : QObject(archive), archive_(archive), list_(list) {
        list->installEventFilter(this);
        archive->setGeometry(list->geometry());
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == list_ && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
            archive_->setGeometry(list_->geometry());
        return false;
    }

private:
    ArchiveScreen* archive_;
    QPointer<QWidget> list_;
};

void openArchive(prov::Container& container, ChatListView* list, const QString& folderId) {
    QWidget* column = list->parentWidget();
    if (!column) return;
    for (auto* open : column->findChildren<ArchiveScreen*>(Qt::FindDirectChildrenOnly)) open->deleteLater();
    auto* archive =
        new ArchiveScreen(container, folderId.isEmpty() ? std::nullopt : std::optional<QString>(folderId), column);
    new ArchiveOverList(archive, list);
    prov::Container* held = &container;
    QObject::connect(
        archive, &ArchiveScreen::chatOpened, archive, [archive, held](const QString& id, const QString& title) {
            chat_pane::openChat(archive, *held, id, title.isEmpty() ? std::nullopt : std::optional<QString>(title));
        });
    QObject::connect(archive, &ArchiveScreen::closeRequested, archive, [archive] {
        archive->hide();
        archive->deleteLater();
    });
    archive->show();
    archive->raise();
}

}  // namespace

QWidget* chatListColumn(prov::Container& container, const DesktopParts::ListContext& context, QWidget* parent) {
    auto* view = new ChatListView(container,
                                  ChatListView::Options{.desktop = true, .sideFolders = context.sideFolderBar}, parent);
    new SideBarFollower(view);
    prov::Container* held = &container;
    const auto open = [view, held](const QString& chatId, const QString& title) {
        chat_pane::openChat(view, *held, chatId, title.isEmpty() ? std::nullopt : std::optional<QString>(title));
    };
    QObject::connect(view, &ChatListView::chatOpened, view, open);
    QObject::connect(view, &ChatListView::forumOpened, view, open);
    QObject::connect(view, &ChatListView::messageOpened, view,
                     [open](const QString& chatId, const QString&, const QString& title) { open(chatId, title); });
    if (context.openMainMenu) QObject::connect(view, &ChatListView::menuRequested, view, context.openMainMenu);
    QObject::connect(view, &ChatListView::archiveOpened, view,
                     [view, held](const QString& folderId) { openArchive(*held, view, folderId); });
    // The row of the chat the pane shows is the active one; the listening ends with the view.
    auto listening = std::make_shared<prov::Listening>();
    *listening = container.listen(chat_pane::chatPaneProvider, [view](const std::optional<OpenChat>& chat) {
        view->setOpenChat(chat ? std::optional<QString>(chat->chatId) : std::nullopt);
    });
    QObject::connect(view, &QObject::destroyed, [listening] { *listening = {}; });
    const auto& now = container.read(chat_pane::chatPaneProvider);
    if (now) view->setOpenChat(now->chatId);
    return view;
}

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

QWidget* conversation(prov::Container& container, const OpenChat& chat, QWidget* parent) {
    return new ChatScreen(chat.chatId, container, parent);
}

}  // namespace desktop_parts
