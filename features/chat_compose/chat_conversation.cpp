#include "features/chat_compose/chat_conversation.h"

#include "data/providers/providers.h"
#include "data/providers/settings_controller.h"
#include "features/chat/chat_screen.h"
#include "features/chat_compose/composer_chat_input.h"
#include "features/chat_compose/conversation_chooser.h"
#include "features/composer/chat_drop_area.h"
#include "features/composer/input_rules.h"
#include "features/desktop/desktop_home.h"
#include "platform/async/detach.h"

#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>

#include <memory>

using namespace Qt::StringLiterals;

namespace chat_conversation {

namespace {

QList<DesktopFile> desktopFiles(const QStringList& paths) {
    QList<DesktopFile> files;
    for (const auto& path : paths) {
        const QFileInfo info(path);
        files.append(DesktopFile{path, info.fileName(), info.exists() ? std::optional(info.size()) : std::nullopt});
    }
    return files;
}

// Pasted pictures wait in the private cache folder only until they were sent.
QCoro::Task<void> sendPasted(QPointer<ChatScreen> screen, QStringList paths, QString cacheFolder) {
    if (screen) co_await screen->state().sendDesktopFiles(desktopFiles(paths), false, true);
    PastedFiles pasted(cacheFolder);
    for (const auto& path : paths) pasted.remove(path);
}

QCoro::Task<void> sendDropped(QPointer<ChatScreen> screen, QStringList paths, bool asDocuments) {
    if (screen) co_await screen->state().sendDesktopFiles(desktopFiles(paths), asDocuments);
}

QCoro::Task<void> showMessage(QPointer<ChatScreen> screen, QString id) {
    if (screen) co_await screen->state().listController().showMessage(id);
}

}  // namespace

QWidget* make(prov::Container& container, const QString& chatId, const std::optional<QString>& title, QWidget* parent) {
    auto service = container.read(providers::chatServiceProvider);
    prov::Container* held = &container;
    ComposerChatInput::Options o;
    o.typing = [service, chatId](bool on) {
        async::detach([](std::shared_ptr<ChatService> service, QString chatId, bool on) -> QCoro::Task<void> {
            try {
                co_await service->setTyping(chatId, on);
            } catch (...) {
                // A typing notice that does not go out is not worth a word.
            }
        }(service, chatId, on));
    };
    o.sendByCtrlEnter = [held] {
        try {
            return held->read(app_settings::settingsProvider).sendByCtrlEnter;
        } catch (...) {
            return false;
        }
    };
    o.linkPreview = [service](QString url) { return service->linkPreview(url); };
    o.cacheFolder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    // Made under the pane first, for its theme and texts; the page and the area take them over.
    auto* input = new ComposerChatInput(std::move(o), parent);

    ChatScreen::Options screenOptions;
    screenOptions.title = title;
    screenOptions.input = input;
    auto chooserAt = std::make_shared<QPointer<ConversationChooser>>();
    screenOptions.refreshed = [chooserAt] {
        if (*chooserAt) (*chooserAt)->follow();
    };
    auto* screen = new ChatScreen(chatId, container, screenOptions, parent);
    *chooserAt = new ConversationChooser(container, screen, input);
    // The columns tell whether the chat stands alone in the window.
    for (QWidget* w = parent; w; w = w->parentWidget())
        if (auto* column = qobject_cast<ChatColumn*>(w)) {
            const QPointer<ChatScreen> shown(screen);
            auto follow = [shown, column] {
                if (shown) shown->setOneColumn(column->scope().oneColumn);
            };
            follow();
            QObject::connect(column, &ChatColumn::scopeChanged, screen, follow);
            break;
        }
    const QPointer<ChatScreen> at(screen);
    const QString cacheFolder = input->options().cacheFolder;
    input->options().attach = [at] {
        if (at) async::detach(at->state().attach());
    };
    input->options().files = [at, cacheFolder](QStringList paths) {
        async::detach(sendPasted(at, std::move(paths), cacheFolder));
    };
    input->options().showMessage = [at](QString id) { async::detach(showMessage(at, std::move(id))); };

    auto* area = new ChatDropArea(
        [at](const QStringList& paths, bool asDocuments) { async::detach(sendDropped(at, paths, asDocuments)); },
        screen, parent);
    area->setObjectName(u"chat-conversation"_s);
    return area;
}

ChatScreen* screenOf(QWidget* page) {
    return page ? page->findChild<ChatScreen*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

}  // namespace chat_conversation
