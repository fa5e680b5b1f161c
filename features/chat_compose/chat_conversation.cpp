/*
 * Assembles the desktop conversation page. A ComposerChatInput gets typing notices, the Ctrl+Enter
 * setting and link previews from the chat service. A ChatScreen with this input is created, along
 * with its chooser, the header's More menu from HeaderChatActions and the opener for scheduled
 * messages. A ChatDropArea wrapping the screen is what make returns. Callbacks that can outlive
 * the screen hold QPointers and check them first. Pasted files in the cache folder are removed
 * after their send.
 */
#include "features/chat_compose/chat_conversation.h"

#include "data/providers/providers.h"
#include "data/providers/settings_controller.h"
#include "features/bubbles/chat_pane_state.h"
#include "features/chat/chat_bars.h"
#include "features/chat/chat_screen.h"
#include "features/chat/scheduled_screen.h"
#include "features/chat_list/action_dialogs.h"
#include "features/chat_list/chat_actions.h"
#include "features/chat_compose/composer_chat_input.h"
#include "features/chat_compose/conversation_chooser.h"
#include "features/composer/chat_drop_area.h"
#include "features/composer/input_rules.h"
#include "features/desktop/main_menu.h"
#include "l10n/localization_scope.h"
#include "features/desktop/desktop_home.h"
#include "platform/async/detach.h"
#include "widgets/dialogs.h"

#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>

#include <memory>

using namespace Qt::StringLiterals;

namespace chat_conversation {

namespace {

// A size is given only for paths that exist when listed; a missing file keeps its name with no
// size.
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
    // The pasted copies are removed once the send has been awaited, and also when the screen is
    // already gone and nothing was sent.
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

// The chat list's actions on the open chat, for the header's More menu: their questions and
// notices show on the conversation. Lives as long as the screen.
class HeaderChatActions final : public QObject, public ActionHost {
public:
    // Parented to the screen, the object is deleted with it. screen_ is still a QPointer, because
    // detached tasks can call the overrides later.
    HeaderChatActions(prov::Container& container, ChatScreen* screen)
        : QObject(screen), screen_(screen), container_(container), actions_(ChatActions::over(container, *this)) {}

    ChatScreen::ChatMenu menu() {
        ChatScreen::ChatMenu menu;
        // Each entry starts a detached task. Its questions and notices come back through the
        // ActionHost overrides below.
        menu.mute = [this](const ChatSummary& chat) { async::detach(actions_->muteChats({chat})); };
        menu.clearHistory = [this](const ChatSummary& chat) { async::detach(actions_->clearChats({chat})); };
        menu.deleteChat = [this](const ChatSummary& chat) { async::detach(deleteChat(chat)); };
        menu.canClear = chat_selection::canClearHistory;
        menu.canDelete = chat_selection::canDelete;
        return menu;
    }

    bool mounted() const override { return bool(screen_); }
    UiLanguage language() const override {
        // With the screen gone, the language falls back to English.
        return screen_ && l10n::of(screen_).isRussian() ? UiLanguage::russian : UiLanguage::english;
    }
    void endSelection() override {}
    // The mute notice stays for 1.5 seconds and other notices for 4. The action label and callback
    // are not used here.
    void snack(const QString& text, const QString& key, const QString&, std::function<void()>) override {
        if (screen_) screen_->snackBar().showBar(text, std::nullopt, key == u"mute-bulletin"_s ? 1500 : 4000,
                                                 std::nullopt, {});
    }
    QCoro::Task<void> sayLimit(QString text) override { return action_dialogs::sayLimit(screen_, std::move(text)); }
    QCoro::Task<bool> confirm(QString action, QString question, QString confirmKey, bool destructive) override {
        // Named before the wait: this compiler destroys a temporary inside the awaited call twice.
        const dialogs::ConfirmOptions options{.confirmKey = confirmKey, .destructive = destructive, .detail = std::nullopt};
        QCoro::Task<bool> asking = dialogs::confirm(screen_, std::move(action), std::move(question), options);
        co_return co_await std::move(asking);
    }
    QCoro::Task<std::optional<MuteChoice>> askMute() override {
        return action_dialogs::askMute(screen_, language() == UiLanguage::russian);
    }

private:
    // A chat that went closes its conversation.
    QCoro::Task<void> deleteChat(ChatSummary chat) {
        const QPointer<HeaderChatActions> self(this);
        // Named before the wait: this compiler mishandles temporaries inside an awaited call.
        QCoro::Task<bool> deleting = actions_->deleteChats(QList<ChatSummary>{chat});
        const bool gone = co_await std::move(deleting);
        if (!gone || !self) co_return;
        // The pane is closed only if it still shows the deleted chat, since another chat may have
        // been opened while the deletion ran.
        auto pane = container_.notifier(chat_pane::chatPaneProvider);
        const auto& open = container_.read(chat_pane::chatPaneProvider);
        if (open && open->chatId == chat.id) pane->close();
    }

    QPointer<ChatScreen> screen_;
    prov::Container& container_;
    std::unique_ptr<ChatActions> actions_;
};

}  // namespace

QWidget* make(prov::Container& container, const QString& chatId, const std::optional<QString>& title, QWidget* parent) {
    // The service is held by shared pointer in the typing callback and its detached task, so it
    // stays alive until the notice is done.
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
    // The setting is read each time it is needed, so a change applies without rebuilding the
    // input. A failed read means false.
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
    // The refresh callback is made before the chooser exists; the shared slot is filled once the
    // screen exists, and until then the callback does nothing.
    auto chooserAt = std::make_shared<QPointer<ConversationChooser>>();
    screenOptions.refreshed = [chooserAt] {
        if (*chooserAt) (*chooserAt)->follow();
    };
    // The scheduled messages stand in a desktop box over the window, as the phone's full pages do.
    screenOptions.openScheduled = [held](QWidget* context, const QString& id, bool reminders,
                                         std::function<void()> closed) {
        // The own user id stays unset if reading it throws.
        std::optional<QString> own;
        try {
            own = held->read(providers::ownUserIdProvider);
        } catch (...) {}
        auto* scheduled = new ScheduledScreen(id, held->read(providers::chatServiceProvider), reminders,
                                              held->read(providers::clockProvider), own);
        DesktopBox* box = main_menu::showDesktopBox(context, scheduled);
        // When no box is shown, the scheduled screen is deleted here and closed is never called.
        // Otherwise closed runs when the box is destroyed.
        if (!box) {
            delete scheduled;
            return;
        }
        QObject::connect(box, &QObject::destroyed, [closed] { closed(); });
    };
    auto* screen = new ChatScreen(chatId, container, screenOptions, parent);
    *chooserAt = new ConversationChooser(container, screen, input);
    screen->setChatMenu((new HeaderChatActions(container, screen))->menu());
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
    // These callbacks are set only after the screen exists, since they reach it through the
    // guarded pointer at.
    input->options().attach = [at] {
        if (at) async::detach(at->state().attach());
    };
    input->options().files = [at, cacheFolder](QStringList paths) {
        async::detach(sendPasted(at, std::move(paths), cacheFolder));
    };
    input->options().showMessage = [at](QString id) { async::detach(showMessage(at, std::move(id))); };

    // Dropped paths are sent through the same guarded screen, as media or as documents, as the
    // area reports.
    auto* area = new ChatDropArea(
        [at](const QStringList& paths, bool asDocuments) { async::detach(sendDropped(at, paths, asDocuments)); },
        screen, parent);
    area->setObjectName(u"chat-conversation"_s);
    return area;
}

ChatScreen* screenOf(QWidget* page) {
    // Only direct children are searched, so a widget that did not come from make gives null.
    return page ? page->findChild<ChatScreen*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

}  // namespace chat_conversation
