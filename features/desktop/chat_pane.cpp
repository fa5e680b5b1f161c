#include "features/desktop/chat_pane.h"

using namespace Qt::StringLiterals;

OpenChat ChatPaneController::open(QString chatId, std::optional<QString> title) {
    OpenChat chat{std::move(chatId), std::move(title)};
    setState(chat);
    return chat;
}

namespace chat_pane {

const prov::NotifierProvider<ChatPaneController> chatPaneProvider{
    "chatPaneProvider", [](prov::Ref) { return std::make_shared<ChatPaneController>(); }};
const prov::NotifierProvider<PaneActive> chatPaneActiveProvider{
    "chatPaneActiveProvider", [](prov::Ref) { return std::make_shared<PaneActive>(); }};
const prov::NotifierProvider<PaneStackHolder> chatPaneStackProvider{
    "chatPaneStackProvider", [](prov::Ref) { return std::make_shared<PaneStackHolder>(); }};
const prov::Provider<PageOpeners> pageOpenersProvider{"pageOpenersProvider", [](prov::Ref) { return PageOpeners{}; }};

void popToHome(QWidget* context) {
    if (!context || !context->window()) return;
    for (auto* overlay : context->window()->findChildren<RootOverlay*>()) overlay->dismiss();
}

void openChat(QWidget* context, prov::Container& container, const QString& chatId, std::optional<QString> title) {
    const bool active = container.read(chatPaneActiveProvider);
    if (!active) {
        const auto openers = container.read(pageOpenersProvider);
        if (openers.pushChat) return openers.pushChat(context, OpenChat{chatId, title});
    }
    popToHome(context);
    container.notifier(chatPaneProvider)->open(chatId, std::move(title));
}

void openSection(QWidget* context, prov::Container& container, const PaneStack::PageBuilder& build) {
    PaneStack* stack = container.notifier(chatPaneStackProvider)->stack();
    if (!container.read(chatPaneActiveProvider) || !stack) {
        const auto openers = container.read(pageOpenersProvider);
        if (openers.pushPage) openers.pushPage(context, build);
        return;
    }
    popToHome(context);
    // The columns pop the pane to its first page while hearing of the close, before the
    // section goes on top.
    container.notifier(chatPaneProvider)->close();
    stack->showSection(build);
}

}  // namespace chat_pane
