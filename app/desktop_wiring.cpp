/*
 * Builds the desktop services handed to the window code: a window call that turns the runner's
 * method responses into a value, no value or a WindowCallUnavailable throw; the app logo and the
 * taskbar badge painters that carry it; the window resizing when the third column appears or goes,
 * recorded through the settings controller; and the mouse back-button links. The resize and
 * back-button code reach their state through a container, found from a widget's ContainerScope or
 * passed in. From its providers they read the desktop window, the settings, the chat pane stack
 * and the back-button takers.
 */
#include "app/desktop_wiring.h"

#include "data/providers/settings_controller.h"
#include "features/desktop/badge_images.h"
#include "features/desktop/chat_pane.h"
#include "features/desktop/desktop_scale.h"
#include "features/desktop/main_menu.h"
#include "features/desktop/tabbed_panel.h"
#include "features/desktop/third_column.h"
#include "platform/desktop/program_icon.h"
#include "widgets/container_scope.h"
#include "widgets/popup_menu.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QFile>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace desktop_wiring {

WindowCall windowCallOver(desktop_window::RunnerCall call) {
    // The runner call is moved into the returned coroutine. An empty call throws before anything
    // is awaited, so a channel that was never wired fails the same way as one that answers
    // notImplemented.
    return [call = std::move(call)](QString method, QVariant arguments) -> QCoro::Task<std::optional<QVariant>> {
        if (!call) throw WindowCallUnavailable(method);
        const engine::MethodResponse answer = co_await call(method, std::move(arguments));
        switch (answer.kind) {
        case engine::MethodResponse::Kind::success: co_return answer.value;
        // An error answer comes back as no value, not as a throw, so callers cannot tell it apart
        // from a success that carries nothing.
        case engine::MethodResponse::Kind::error: co_return std::nullopt;
        case engine::MethodResponse::Kind::notImplemented: break;
        }
        // Reached by notImplemented breaking out of the switch, and by any kind the switch does
        // not list.
        throw WindowCallUnavailable(method);
    };
}

QImage appLogo() {
    QImage logo;
    const QString shipped = QCoreApplication::applicationDirPath() + u"/data/icon.png"_s;
    // A missing or unloadable shipped file leaves the image null, and the next line then falls
    // back to the drawn icon.
    if (QFile::exists(shipped)) logo.load(shipped);
    if (logo.isNull()) logo = program_icon::image(64);
    // The aspect ratio is ignored, so a non-square shipped icon is stretched to 64 × 64.
    return logo.scaled(64, 64, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

desktop_window::BadgeImages badgeImages(QImage logo) {
    desktop_window::BadgeImages images;
    images.overlay = [](const desktop::UnreadBadge& badge, int size) {
        return badge_images::counterLayerPng(badge.count, badge.muted, size);
    };
    // Only the icon painter needs the logo, so it is moved into that closure alone.
    images.icon = [logo = std::move(logo)](const desktop::UnreadBadge& badge, int size) {
        return badge_images::iconWithSmallCounterPng(logo, badge.count, badge.muted, size);
    };
    return images;
}

void thirdColumnShown(QWidget* home, bool shown, double columnsWidth) {
    prov::Container* container = ContainerScope::of(home);
    if (!container || container->isDisposed()) return;
    auto window =
        std::dynamic_pointer_cast<third_column::GrowingWindow>(container->read(desktop_window::desktopWindowProvider));
    if (!window) return;
    // The emoji button grew or narrowed the window for this column already.
    if (container->notifier(tabbed_panel::windowHandledProvider)->take()) return;
    auto controller = container->notifier(app_settings::settingsProvider);
    const AppSettings s = controller->state();
    // k converts app pixels to window pixels at the current interface scale; both growing and
    // shrinking take it.
    const double k = desktop_scale::windowPixelsPerAppPixel(home, s.interfaceScale);
    if (shown) {
        const auto growth =
            third_column::growForThirdColumn(*window, columnsWidth, s.desktopListRatio, s.thirdColumnWidth, k);
        controller->setThirdColumn(
            {.width = growth.width, .extendedBy = growth.extendedBy, .listRatio = growth.listRatio});
        return;
    }
    // A column pushed out by a narrowed window leaves the window as the user made it.
    if (columnsWidth < third_column::kNeededWidth) return controller->setThirdColumn({.extendedBy = 0});
    // Shrinks by the growth kept in s.thirdExtendedBy and returns the list ratio to store, then
    // clears the kept growth.
    const double ratio = third_column::shrinkAfterThirdColumn(*window, third_column::thirdWidthFor(s.thirdColumnWidth),
                                                              columnsWidth, s.thirdExtendedBy, s.desktopListRatio, k);
    controller->setThirdColumn({.extendedBy = 0, .listRatio = ratio});
}

namespace {

// The newest visible overlay over the root's window, a modal dialog before all.
QWidget* topPage(QWidget* root) {
    if (!root) return nullptr;
    // Any application-wide modal widget wins, even one outside the root's window.
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    // A menu or question inside the window comes before the overlays under it.
    for (auto* menu : root->window()->findChildren<PopupMenu*>())
        if (menu->isVisible()) return menu;
    for (auto* dialog : root->window()->findChildren<QDialog*>())
        if (dialog->isVisible()) return dialog;
    // Menus and dialogs return the first visible one found, but for overlays the last visible one
    // in findChildren order is kept.
    QWidget* top = nullptr;
    for (auto* overlay : root->window()->findChildren<RootOverlay*>())
        if (overlay->isVisible()) top = overlay;
    return top;
}

}  // namespace

mouse_back::BackLinks backLinks(prov::Container& container, QWidget* root, std::function<bool()> locked) {
    // The QPointer turns null once the root is destroyed; topPage then returns nullptr, so
    // canPopRoot answers false and popRoot does nothing.
    QPointer<QWidget> view(root);
    mouse_back::BackLinks links;
    links.locked = std::move(locked);
    links.canPopRoot = [view] { return topPage(view) != nullptr; };
    links.popRoot = [view] {
        QWidget* top = topPage(view);
        // Each type gets its own way of going away. A widget matching several types gets the first
        // action in this order, and any other top widget, such as a foreign modal, is closed.
        if (auto* menu = qobject_cast<PopupMenu*>(top)) menu->dismiss();
        else if (auto* dialog = qobject_cast<QDialog*>(top)) dialog->reject();
        else if (auto* backdrop = qobject_cast<DesktopBackdrop*>(top)) backdrop->close();
        else if (auto* overlay = qobject_cast<RootOverlay*>(top)) overlay->dismiss();
        else if (top) top->close();
    };
    links.takers = container.read(mouse_back::mouseBackTakersProvider);
    // The container is captured by reference, so it must outlive these links; the isDisposed check
    // covers only a disposed container.
    links.popChatPane = [&container] {
        if (container.isDisposed() || !container.read(chat_pane::chatPaneActiveProvider)) return;
        // Pops only when the pane is active and a stack exists; otherwise the back step does
        // nothing here.
        if (PaneStack* stack = container.notifier(chat_pane::chatPaneStackProvider)->stack()) stack->pop();
    };
    return links;
}

}  // namespace desktop_wiring
