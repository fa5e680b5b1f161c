#pragma once

// The one way into a conversation, and into a full page that takes the conversation's place
// on the desktop: while the desktop columns are shown, a chat opens in their right pane and
// a section replaces the pane's content; otherwise both open as pages of their own.

#include "features/bubbles/chat_pane_state.h"
#include "platform/providers/container.h"
#include "platform/providers/provider.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

// The open chat, its controller and the pane's active flag are the chat screens' own.

// What opens pages where the pane is not shown, and the pane's own page stack while it is.
class PaneStack {
public:
    using PageBuilder = std::function<QWidget*(QWidget* parent)>;
    virtual ~PaneStack() = default;
    // Replaces everything above the pane's first page by the page, without a transition.
    virtual void showSection(const PageBuilder& build) = 0;
    // One step back: the open chat closes, else the section goes; false when only the
    // first page is left.
    virtual bool pop() = 0;
};

// The page stack of the pane while the columns hold one (a plain holder, not a state that
// anybody watches).
class PaneStackHolder final : public prov::Notifier<int> {
public:
    PaneStackHolder() : Notifier(0) {}
    PaneStack* stack() const { return stack_; }
    void set(PaneStack* stack) { stack_ = stack; }

private:
    PaneStack* stack_ = nullptr;
};

// A view that stands over the home (the main menu, a desktop box): opening a chat or a
// section closes every one of them first.
class RootOverlay : public QWidget {
    Q_OBJECT

public:
    explicit RootOverlay(QWidget* parent) : QWidget(parent) {}
    // Closes at once, without its closing motion.
    virtual void dismiss() {
        deleteLater();
        hide();
    }
};

namespace chat_pane {

// Only the columns set it.
inline const prov::NotifierProvider<PaneActive>& chatPaneActiveProvider = paneActiveProvider;
extern const prov::NotifierProvider<PaneStackHolder> chatPaneStackProvider;

// Where a chat or a section goes while the pane is not shown: the program has a page
// stack of its own only on the desktop, so by default the chat is kept as the pane's
// content, to be shown once the columns are built.
struct PageOpeners {
    std::function<void(QWidget* context, const OpenChat& chat)> pushChat;
    std::function<void(QWidget* context, const PaneStack::PageBuilder& build)> pushPage;
};
extern const prov::Provider<PageOpeners> pageOpenersProvider;

// Closes every overlay standing over the context's window.
void popToHome(QWidget* context);

void openChat(QWidget* context, prov::Container& container, const QString& chatId,
              std::optional<QString> title = std::nullopt);
void openSection(QWidget* context, prov::Container& container, const PaneStack::PageBuilder& build);

}  // namespace chat_pane
