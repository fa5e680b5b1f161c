#pragma once

// The desktop chooser of emoji, stickers and GIFs for one open conversation: the floating
// panel over its message area driven by the input's emoji button, and the compose target
// the conversation publishes while it can be written to, so that the third column follows
// the open chat.

#include "features/desktop/tabbed_panel.h"
#include "features/desktop/tabbed_section.h"
#include "platform/providers/container.h"

#include <QObject>
#include <QPointer>

#include <optional>
#include <tuple>

class ChatColumn;
class ChatScreen;
class ComposerChatInput;

class ConversationChooser final : public QObject {
public:
    ConversationChooser(prov::Container& container, ChatScreen* screen, ComposerChatInput* input);
    ~ConversationChooser() override;

    TabbedPanelController& controller() { return controller_; }
    TabbedPanel* panel() const { return panel_; }

    void emojiClick();
    void emojiHover(bool inside);
    // After every rebuild of the screen and every change of the columns.
    void follow();

private:
    void publish(bool active);
    std::optional<DesktopColumnScope> scope() const;

    prov::Container& container_;
    QString chatId_;
    QPointer<ChatScreen> screen_;
    QPointer<ComposerChatInput> input_;
    QPointer<ChatColumn> column_;
    TabbedPanelController controller_;
    QPointer<TabbedPanel> panel_;
    // What was last published: whether the chat could be written to and its account.
    std::optional<std::tuple<bool, std::optional<QString>>> published_;
};
