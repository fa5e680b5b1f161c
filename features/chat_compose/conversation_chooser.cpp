/*
 * Gives one chat screen its desktop emoji panel and keeps the third column's compose target
 * pointed at that chat. The constructor finds the enclosing ChatColumn, builds a TabbedPanel whose
 * selector inserts emoji through the screen's state, and routes the input's emoji button and hover
 * here. follow() is the single place that reacts to state or column changes: it hides the floating
 * panel when the chat can't be written to or the chooser is docked, marks the input's emoji
 * section, then calls publish(). publish() skips unchanged values and sets or clears the target
 * one event-loop turn later. The destructor deletes the panel, unhooks the input and clears this
 * chat's target.
 */
#include "features/chat_compose/conversation_chooser.h"

#include "data/providers/settings_controller.h"
#include "features/chat/chat_screen.h"
#include "features/chat_compose/composer_chat_input.h"
#include "features/composer/composer_controller.h"
#include "features/composer/message_input.h"
#include "features/desktop/desktop_home.h"
#include "features/desktop/desktop_scale.h"
#include "features/desktop/desktop_window.h"

#include <QTimer>

using namespace Qt::StringLiterals;

// Walks up from the screen's parent and keeps the nearest ChatColumn; its scope changes re-run
// follow(). Without one, scope() falls back to the screen itself.
ConversationChooser::ConversationChooser(prov::Container& container, ChatScreen* screen, ComposerChatInput* input)
    : QObject(screen), container_(container), chatId_(screen->chatId()), screen_(screen), input_(input) {
    // Made under the pane's chat column: its columns tell whether the chooser is docked.
    for (QWidget* w = screen->parentWidget(); w; w = w->parentWidget())
        if (auto* column = qobject_cast<ChatColumn*>(w)) {
            column_ = column;
            connect(column, &ChatColumn::scopeChanged, this, [this] { follow(); });
            break;
        }
    const QPointer<ComposerChatInput> at(input);
    panel_ = new TabbedPanel(
        &controller_,
        [this, at](QWidget* parent) -> QWidget* {
            // The selector's plain emoji go into the screen's state; screen_ is a QPointer, so a
            // tap after the screen is gone does nothing.
            TabbedSelector::Options o;
            o.radius = 8;
            o.insertEmoji = [this](const QString& emoji) {
                if (screen_) screen_->state().insertEmoji(emoji);
            };
            return new TabbedSelector(container_, std::move(o), parent);
        },
        screen);
    // Lets the screen close the panel through its state without knowing about this chooser.
    screen->state().hideEmojiPanel = [this] { controller_.hide(); };
    // The input's emoji button now calls into this chooser; the destructor resets both hooks so
    // the input never calls a deleted chooser.
    input->options().emojiClick = [this] { emojiClick(); };
    input->options().emojiHover = [this](bool inside) { emojiHover(inside); };
}

ConversationChooser::~ConversationChooser() {
    // The panel follows this controller: it goes first.
    delete panel_.data();
    // input_ is null here when the input was destroyed first, and then there is nothing to unhook.
    if (input_) {
        input_->options().emojiClick = nullptr;
        input_->options().emojiHover = nullptr;
    }
    // A chat that goes away never removes the target of the chat that replaced it.
    if (!container_.isDisposed()) container_.notifier(tabbed_section::composeTargetProvider)->clear(chatId_);
}

// Column scope first, then one derived from the screen, and nullopt once the screen is gone.
std::optional<DesktopColumnScope> ConversationChooser::scope() const {
    if (column_) return column_->scope();
    return screen_ ? DesktopColumnScope::maybeOf(screen_) : std::nullopt;
}

// Builds the click context: scope, the desktop window (null when the provided window isn't a
// GrowingWindow), the window-to-app pixel ratio at the current interface scale, and a callback
// that marks the window as handled.
void ConversationChooser::emojiClick() {
    if (!screen_ || container_.isDisposed()) return;
    auto settings = container_.notifier(app_settings::settingsProvider);
    tabbed_panel::ClickContext context;
    context.scope = scope();
    auto window =
        std::dynamic_pointer_cast<third_column::GrowingWindow>(container_.read(desktop_window::desktopWindowProvider));
    context.window = window.get();
    context.windowPixelsPerAppPixel = desktop_scale::windowPixelsPerAppPixel(screen_, settings->state().interfaceScale);
    prov::Container* held = &container_;
    // Captures only the container, not the chooser, so the callback does not depend on the
    // chooser's lifetime.
    context.windowHandled = [held] { held->notifier(tabbed_panel::windowHandledProvider)->mark(); };
    tabbed_panel::emojiClick(controller_, context, *settings);
    // The click can open or dock the panel, so the hide and publish rules run again at once.
    follow();
}

void ConversationChooser::emojiHover(bool inside) {
    if (inside) controller_.show();
    else controller_.leaveButton();
}

void ConversationChooser::follow() {
    if (!screen_) return;
    const auto& s = screen_->state();
    const bool docked = scope() && scope()->thirdColumn;
    // The floating panel only while the chat can be written to and the chooser is not docked.
    if (!s.canWrite() || docked) controller_.hide(true);
    if (panel_ && panel_->shown()) panel_->raise();
    // While docked, the input shows its emoji section as open.
    if (input_) input_->input().setEmojiSectionOpen(docked);
    publish(s.canWrite());
}

// Only reached from follow(), after screen_ has been checked. published_ starts empty, so the
// first call always schedules; an identical tuple such as (true, same account) schedules nothing.
void ConversationChooser::publish(bool active) {
    const auto& summary = screen_->state().summary();
    const auto next = std::tuple(active, summary ? summary->bridgeReceiver : std::nullopt);
    if (published_ == next) return;
    published_ = next;
    // After the frame that changed it, and only while the screen is still there.
    QTimer::singleShot(0, this, [this, next] {
        if (!screen_ || container_.isDisposed()) return;
        auto targets = container_.notifier(tabbed_section::composeTargetProvider);
        // An inactive chat withdraws only its own target, keyed by chatId_.
        if (!std::get<0>(next)) return targets->clear(chatId_);
        tabbed_section::ComposeTarget target;
        target.chatId = chatId_;
        // The target outlives this call; its callbacks hold QPointers so they become no-ops once
        // the screen or input is deleted.
        const QPointer<ChatScreen> at(screen_);
        const QPointer<ComposerChatInput> input(input_);
        target.insertEmoji = [at](const QString& emoji) {
            if (at) at->state().insertEmoji(emoji);
        };
        target.insertCustomEmoji = [input](const CustomEmoji& emoji) {
            if (input) input->composer().insertEmoji(emoji);
        };
        target.account = std::get<1>(next);
        target.receiver = this;
        targets->set(std::move(target));
    });
}
