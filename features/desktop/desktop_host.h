#pragma once

// The layer around the whole app on the desktop: keeps the window title, frame theme, minimum
// size and taskbar badge in step with the app, and the tray icon with its tooltip and menu;
// turns the close button, the tray's clicks and choices and the Ctrl shortcuts into hiding,
// showing, minimising and quitting; saves the window's bounds 1 s after the last move.

#include "features/desktop/desktop_clock.h"
#include "features/desktop/desktop_window.h"
#include "features/desktop/app_tray.h"
#include "platform/providers/container.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace desktop_host {
// The unread count of the signed-in user; the empty badge while nobody is signed in.
extern const prov::Provider<desktop::UnreadBadge> unreadBadgeProvider;
}  // namespace desktop_host

class DesktopHost final : public QWidget {
    Q_OBJECT

public:
    struct Links {
        std::shared_ptr<DesktopClock> clock = DesktopClock::system();
        // Window pixels per app pixel under the interface scale.
        std::function<double()> windowPixelsPerAppPixel;
    };

    DesktopHost(prov::Container& container, QWidget* child, Links links, QWidget* parent = nullptr);
    DesktopHost(prov::Container& container, QWidget* child, QWidget* parent = nullptr)
        : DesktopHost(container, child, Links{}, parent) {}
    ~DesktopHost() override;

    // The steps of the host, named as the events that run them.
    void refreshTray();
    void trayClick();
    void trayChoice(const QString& key);
    void close();
    QCoro::Task<void> quit();
    void boundsChanged(const QRectF& bounds);

    bool focused() const { return focused_; }
    bool saving() const { return bool(pendingSave_); }

protected:
    void resizeEvent(QResizeEvent*) override;
    void changeEvent(QEvent* e) override;

private:
    void sync();
    void addShortcuts();

    prov::Container& container_;
    QWidget* child_;
    Links links_;
    std::shared_ptr<DesktopWindow> window_;
    std::shared_ptr<AppTray> tray_;
    std::vector<async::Subscription> subscriptions_;
    std::vector<prov::Listening> listening_;
    bool focused_ = true;
    std::optional<QDateTime> lostFocusAt_;
    DesktopClock::Pending pendingSave_;
    std::optional<QString> lastTitle_;
    std::optional<bool> lastDark_;
    std::optional<desktop::UnreadBadge> lastBadge_;
    std::optional<double> lastRatio_;
};
