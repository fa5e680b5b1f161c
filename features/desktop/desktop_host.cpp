/*
 * Keeps the desktop window and the tray icon in step with the app's state, and turns window, tray
 * and keyboard events into hiding, showing, minimising and quitting. The constructor subscribes to
 * the window's close, focus and bounds streams and to the tray's clicks and menu choices. It also
 * listens to the unread badge, the chat list, the open pane and the settings, and each change runs
 * sync or refreshTray. sync sends the window only values that differ from those it last sent,
 * remembered in the last* fields. Bounds are saved through one pending timer that each new report
 * replaces.
 */
#include "features/desktop/desktop_host.h"

#include "data/providers/providers.h"
#include "data/providers/settings_controller.h"
#include "data/strings/chat_text.h"
#include "features/desktop/chat_pane.h"
#include "l10n/localization_scope.h"
#include "platform/async/detach.h"
#include "theme/theme_scope.h"
#include "widgets/interface_scale.h"

#include <QKeyEvent>
#include <QPointer>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace desktop_host {

// The badge is worked out again whenever the sign-in state or the chat list changes, since both
// are watched; a chat list not yet loaded counts as no chats.
const prov::Provider<desktop::UnreadBadge> unreadBadgeProvider{
    "unreadBadgeProvider", [](prov::Ref ref) {
        if (!providers::signedIn(ref.watch(providers::loggedInProvider))) return desktop::UnreadBadge{};
        const auto chats = ref.watch(providers::chatsProvider).current();
        return unreadBadgeOf(chats.value_or(QList<ChatSummary>{}));
    }};

}  // namespace desktop_host

namespace {

bool russianNear(const QWidget* view) {
    try {
        return l10n::of(view).isRussian();
    } catch (const std::logic_error&) {
        return false;
    }
}

}  // namespace

DesktopHost::DesktopHost(prov::Container& container, QWidget* child, Links links, QWidget* parent)
    : QWidget(parent), container_(container), child_(child), links_(std::move(links)) {
    setObjectName(u"desktop-host"_s);
    if (child_) child_->setParent(this);
    window_ = container_.read(desktop_window::desktopWindowProvider);
    tray_ = container_.read(app_tray::appTrayProvider);
    subscriptions_.push_back(window_->closeRequests().listen([this](const std::monostate&) { close(); }));
    subscriptions_.push_back(window_->focusChanges().listen([this](const bool& gained) {
        focused_ = gained;
        // The moment focus was lost is kept for trayClickHides, which weighs it against the time
        // of a later tray click.
        if (!gained) lostFocusAt_ = links_.clock->now();
        refreshTray();
    }));
    subscriptions_.push_back(window_->boundsChanges().listen([this](const QRectF& r) { boundsChanged(r); }));
    subscriptions_.push_back(tray_->clicks().listen([this](const std::monostate&) { trayClick(); }));
    subscriptions_.push_back(tray_->choices().listen([this](const QString& key) { trayChoice(key); }));
    listening_.push_back(container_.listen(desktop_host::unreadBadgeProvider, [this](const desktop::UnreadBadge&) {
        sync();
        refreshTray();
    }));
    listening_.push_back(container_.listen(providers::chatsProvider, [this](const auto&) { sync(); }));
    listening_.push_back(container_.listen(chat_pane::chatPaneProvider, [this](const auto&) { sync(); }));
    // Through select, only the tray flag and the notifications flag refresh the tray: the first
    // decides whether the icon shows, the second which menu keys are offered.
    const auto trayPair = [](const AppSettings& s) { return std::pair(s.trayIcon, s.desktopNotifications); };
    listening_.push_back(container_.listen(app_settings::settingsProvider.select(trayPair),
                                           [this](const std::pair<bool, bool>&) { refreshTray(); }));
    // The least window size follows the interface scale.
    listening_.push_back(
        container_.listen(app_settings::settingsProvider.select([](const AppSettings& s) { return s.interfaceScale; }),
                          [this](const int&) { sync(); }));
    // The first tray refresh waits for the next event loop turn and is tied to this host, so it is
    // dropped if the host goes first; sync, by contrast, runs at once.
    QTimer::singleShot(0, this, [this] { refreshTray(); });
    sync();
}

// The pending bounds save is cancelled, and the window, tray and provider subscriptions are
// dropped, before the members their callbacks use go away.
DesktopHost::~DesktopHost() {
    pendingSave_.reset();
    subscriptions_.clear();
    listening_.clear();
}

void DesktopHost::resizeEvent(QResizeEvent*) {
    if (child_) child_->setGeometry(rect());
}

void DesktopHost::sync() {
    // Each step below sends a value only when it differs from the one last sent; the last* fields
    // start empty, so the first run sends them all.
    const auto badge = container_.read(desktop_host::unreadBadgeProvider);
    // 1. The title, with the open chat's shown name.
    std::optional<QString> chatTitle;
    // With an open chat, the pane's own title is used unless the chat turns up in the loaded list;
    // in that case chat_text gives its name in the current language.
    if (const auto open = container_.read(chat_pane::chatPaneProvider)) {
        chatTitle = open->title;
        const auto chats = container_.read(providers::chatsProvider).current();
        const UiLanguage language = russianNear(this) ? UiLanguage::russian : UiLanguage::english;
        for (const auto& chat : chats.value_or(QList<ChatSummary>{}))
            if (chat.id == open->chatId) {
                chatTitle = chat_text::chatTitle(language, chat);
                break;
            }
    }
    const QString title = desktop_host::windowTitle(badge, chatTitle);
    if (title != lastTitle_) {
        lastTitle_ = title;
        window_->setTitle(title);
    }
    // 2. The frame follows the theme's brightness.
    if (ThemeScope::nearest(this)) {
        const bool dark = RavlenThemeContext::theme(this).brightness == Brightness::dark;
        if (dark != lastDark_) {
            lastDark_ = dark;
            window_->setDark(dark);
        }
    }
    // 4. The least size stays 380 × 480 app pixels at every interface scale.
    const double ratio = links_.windowPixelsPerAppPixel ? links_.windowPixelsPerAppPixel() : ui_scale::factor();
    if (ratio != lastRatio_) {
        lastRatio_ = ratio;
        window_->setMinimumSize(QSizeF(380, 480) * ratio);
    }
    // 5. The taskbar badge.
    if (badge != lastBadge_) {
        lastBadge_ = badge;
        QString text;
        try {
            text = l10n::of(this).taskbarUnread(badge.count);
        } catch (const std::logic_error&) {
            text = l10n::tableFor(AppLanguage::en)->taskbarUnread(badge.count);
        }
        // The badge is set asynchronously and detached: sync neither waits for it nor sees its
        // result.
        async::detach(window_->setBadge(badge, text));
    }
}

// With the tray setting off, the icon is removed and nothing else changes. Otherwise the icon and
// tooltip follow the badge, and the menu keys depend on whether the window is both focused and
// visible and on the notifications setting.
void DesktopHost::refreshTray() {
    const AppSettings settings = container_.read(app_settings::settingsProvider);
    if (!settings.trayIcon) return tray_->remove();
    const auto badge = container_.read(desktop_host::unreadBadgeProvider);
    tray_->show(badge, desktop_host::trayTooltip(badge));
    const bool shownAndFocused = focused_ && window_->isVisible();
    const bool russian = russianNear(this);
    QList<TrayItem> items;
    for (const auto& key : desktop_host::trayMenuKeys(shownAndFocused, settings.desktopNotifications))
        items.append({key, desktop_host::trayMenuLabel(key, russian)});
    tray_->setMenu(items);
}

void DesktopHost::trayClick() {
    // The decision uses the focus-loss time, the current focus, now and visibility; the menu is
    // rebuilt afterwards because its keys depend on visibility.
    const bool hides = desktop_host::trayClickHides(lostFocusAt_, focused_, links_.clock->now(), window_->isVisible());
    if (hides) window_->hide();
    else window_->show();
    refreshTray();
}

void DesktopHost::trayChoice(const QString& key) {
    if (key == u"hide"_s) window_->hide();
    else if (key == u"open"_s) window_->show();
    else if (key == u"notifications-off"_s)
        container_.notifier(app_settings::settingsProvider)->setDesktopNotifications(false);
    else if (key == u"notifications-on"_s)
        container_.notifier(app_settings::settingsProvider)->setDesktopNotifications(true);
    else if (key == u"quit"_s) async::detach(quit());
}

void DesktopHost::close() {
    const AppSettings settings = container_.read(app_settings::settingsProvider);
    // Where the desktop shows no tray icons, a window hidden or minimised into nothing could
    // not be brought back: closing then quits, as without the tray setting.
    if (!settings.trayIcon || !tray_->available()) return async::detach(quit());
    // With the tray in use, closing only closes the open chat and hides the window, and the app
    // goes on running behind the tray icon.
    if (container_.read(chat_pane::chatPaneProvider)) container_.notifier(chat_pane::chatPaneProvider)->close();
    window_->hide();
    refreshTray();
}

QCoro::Task<void> DesktopHost::quit() {
    // The window is copied into a local shared pointer, so the coroutine keeps it alive through
    // the await even if the host is destroyed meanwhile; the tray icon goes before the window
    // quits.
    auto window = window_;
    tray_->remove();
    co_await window->quit();
}

void DesktopHost::boundsChanged(const QRectF& bounds) {
    // The timer holds a QPointer rather than this, so a save that fires after the host is gone
    // does nothing.
    QPointer<DesktopHost> self(this);
    // Only the last change of a burst is saved.
    pendingSave_ = links_.clock->after(std::chrono::seconds(1), [self, bounds] {
        if (!self) return;
        self->pendingSave_.reset();
        if (bounds.width() <= 0 || bounds.height() <= 0) return;
        const bool maximized = self->window_->isMaximized();
        auto controller = self->container_.notifier(app_settings::settingsProvider);
        const auto saved = controller->state().windowBounds;
        WindowBounds next;
        // For example, with {100, 100, 800, 600} saved, maximising saves those same bounds flagged
        // as maximised; with nothing saved yet, the maximised bounds themselves are kept.
        if (maximized && saved) {
            // The next start opens at the earlier, unmaximised bounds and maximises on showing.
            next = *saved;
            next.maximized = true;
        } else {
            next = {bounds.x(), bounds.y(), bounds.width(), bounds.height(), maximized};
        }
        controller->setWindowBounds(next);
    });
}

void DesktopHost::keyPressEvent(QKeyEvent* e) {
    // Keys reach the host only when no screen inside handled them first.
    if (e->modifiers() == Qt::ControlModifier) {
        switch (e->key()) {
        case Qt::Key_W:
        case Qt::Key_F4: close(); return e->accept();
        case Qt::Key_M: window_->minimize(); return e->accept();
        case Qt::Key_Q: async::detach(quit()); return e->accept();
        default: break;
        }
    }
    QWidget::keyPressEvent(e);
}

void DesktopHost::changeEvent(QEvent* e) {
    // A new theme reaches the subtree as a palette change; the frame follows it.
    if (e->type() == QEvent::PaletteChange || e->type() == QEvent::LanguageChange) sync();
    QWidget::changeEvent(e);
}
