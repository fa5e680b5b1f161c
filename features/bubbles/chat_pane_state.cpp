/*
 * Edits the per-chat jump map and hands links to the system's URL handler. It also builds the
 * application-wide providers that each create one jump map, one pane controller, one pane-active
 * flag and one link opener.
 */
#include "features/bubbles/chat_pane_state.h"

#include <QDesktopServices>

// Copies the current map, inserts into the copy and publishes the copy, so the state is never
// edited in place. A second put for the same chat replaces its earlier jump.
void ChatJumps::put(const QString& chatId, const QString& messageId) {
    auto next = state();
    next.insert(chatId, messageId);
    setState(std::move(next));
}

std::optional<QString> ChatJumps::take(const QString& chatId) {
    // Checked first, so a chat without a jump returns none and publishes no new state.
    if (!state().contains(chatId)) return std::nullopt;
    auto next = state();
    const QString id = next.take(chatId);
    setState(std::move(next));
    return id;
}

bool ExternalLinkOpener::open(const QUrl& link) {
    try {
        // An invalid URL is refused before the system is asked. Any exception thrown while opening
        // counts as not opened.
        return link.isValid() && QDesktopServices::openUrl(link);
    } catch (...) {
        return false;
    }
}

namespace chat_jump {
const prov::NotifierProvider<ChatJumps> chatJumpsProvider{"chatJumpsProvider",
                                                          [](prov::Ref) { return std::make_shared<ChatJumps>(); }};
}  // namespace chat_jump

namespace chat_pane {
const prov::NotifierProvider<ChatPaneController> chatPaneProvider{
    "chatPaneProvider", [](prov::Ref) { return std::make_shared<ChatPaneController>(); }};
const prov::NotifierProvider<PaneActive> paneActiveProvider{"paneActiveProvider",
                                                            [](prov::Ref) { return std::make_shared<PaneActive>(); }};
}  // namespace chat_pane

namespace link_opener {
const prov::Provider<std::shared_ptr<LinkOpener>> linkOpenerProvider{
    "linkOpenerProvider",
    [](prov::Ref) -> std::shared_ptr<LinkOpener> { return std::make_shared<ExternalLinkOpener>(); }};
}  // namespace link_opener
