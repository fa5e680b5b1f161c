#include "app/desktop_parts.h"

#include "features/chat_compose/chat_conversation.h"
#include "features/chat_list/chat_list_view.h"
#include "features/desktop/chat_pane.h"

#include <QDynamicPropertyChangeEvent>
#include <QEvent>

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

QWidget* conversation(prov::Container& container, const OpenChat& chat, QWidget* parent) {
    return chat_conversation::make(container, chat.chatId, chat.title, parent);
}

}  // namespace desktop_parts
