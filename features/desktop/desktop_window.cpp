/*
 * Turns lists of screens into work areas and start-up placement, and drives the program's main
 * widget window through an event filter. `start` builds the window object, places the window and
 * installs the filter. After that, the filter turns the widget's move, resize, state, focus and
 * close events into the three streams, and the other methods act on the widget directly or through
 * the window channel. Closing waits on `closingAllowed_`: only `quit` sets it, so until then every
 * close only becomes a close request for the host to answer.
 */
#include "features/desktop/desktop_window.h"

#include "platform/async/detach.h"
#include "platform/async/timeout.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWindow>

using namespace Qt::StringLiterals;

namespace desktop_window {

QRectF Display::visibleArea() const {
    return QRectF(visiblePosition.value_or(QPointF(0, 0)), visibleSize.value_or(full.size()));
}

// Each display is tested alone, so a window split across two screens must overlap one of them by
// 100 × 50 by itself. A strip of 120 × 40 on one screen fails because its height is under 50.
bool onAScreen(const QRectF& bounds, const QList<Display>& displays) {
    for (const auto& display : displays) {
        const QRectF overlap = display.visibleArea().intersected(bounds);
        if (overlap.width() >= 100 && overlap.height() >= 50) return true;
    }
    return false;
}

// For a window at x 1800, 400 wide, on screens at 0 and 1920, each 1920 wide, 120 px of its width
// lies on the first screen and 280 px on the second, so the second screen's area is returned. A
// starting best of -1 lets a zero overlap still pick the first display.
std::optional<QRectF> workAreaOf(const QRectF& window, const QList<Display>& displays) {
    std::optional<QRectF> best;
    double bestArea = -1;
    for (const auto& display : displays) {
        const QRectF area = display.visibleArea();
        const QRectF overlap = area.intersected(window);
        const double size = overlap.isEmpty() ? 0 : overlap.width() * overlap.height();
        if (size > bestArea) {
            bestArea = size;
            best = area;
        }
    }
    return best;
}

// The visible area comes from the available geometry, which leaves out panels and taskbars, while
// `full` keeps the whole screen.
QList<Display> systemDisplays() {
    QList<Display> displays;
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect available = screen->availableGeometry();
        displays.append({QRectF(screen->geometry()), QPointF(available.topLeft()), QSizeF(available.size())});
    }
    return displays;
}

const prov::Provider<std::shared_ptr<DesktopWindow>> desktopWindowProvider{
    "desktopWindowProvider",
    [](prov::Ref) -> std::shared_ptr<DesktopWindow> { return std::make_shared<NoDesktopWindow>(); }};

}  // namespace desktop_window

WidgetDesktopWindow::WidgetDesktopWindow(QWidget* window, Links links) : window_(window), links_(std::move(links)) {}

std::shared_ptr<WidgetDesktopWindow> WidgetDesktopWindow::start(QWidget* window, Links links,
                                                                std::optional<QRectF> saved, bool maximized) {
    // Plain `new` is needed because the constructor is private, which `std::make_shared` cannot
    // reach.
    std::shared_ptr<WidgetDesktopWindow> live(new WidgetDesktopWindow(window, std::move(links)));
    live->maximizeOnFirstShow_ = maximized;
    window->installEventFilter(live.get());
    window->setMinimumSize(380, 480);
    const auto displays = live->links_.displays ? live->links_.displays() : QList<desktop_window::Display>{};
    if (saved && desktop_window::onAScreen(*saved, displays)) {
        window->setGeometry(saved->toRect());
    } else {
        window->resize(800, 600);
        const QRectF area = displays.isEmpty() ? QRectF(0, 0, 800, 600) : displays.first().visibleArea();
        // Centres an 800 × 600 window: for a visible area of 1920 × 1040 at the origin, the centre
        // (960, 520) minus (400, 300) puts the top-left at (560, 220).
        window->move((area.center() - QPointF(400, 300)).toPoint());
    }
    return live;
}

void WidgetDesktopWindow::callRunner(const QString& method, QVariant argument) {
    if (!links_.call) return;
    // The answers of these calls carry nothing the app acts on.
    async::detach([](desktop_window::RunnerCall call, QString m, QVariant a) -> QCoro::Task<void> {
        co_await call(std::move(m), std::move(a));
    }(links_.call, method, std::move(argument)));
}

void WidgetDesktopWindow::show() {
    // Maximising happens once, on the first show, after the window is brought up. The flag is
    // cleared first, so later shows keep whatever state the user left.
    activate();
    if (maximizeOnFirstShow_ && window_) {
        maximizeOnFirstShow_ = false;
        window_->showMaximized();
    }
}

void WidgetDesktopWindow::hide() {
    if (window_) window_->hide();
}

void WidgetDesktopWindow::activate() {
    if (!window_) return;
    // A minimised window is restored and a hidden one shown before raising; raising and activating
    // alone would not bring either back.
    if (window_->isMinimized()) window_->showNormal();
    else if (window_->isHidden()) window_->show();
    window_->raise();
    window_->activateWindow();
}

void WidgetDesktopWindow::minimize() {
    if (window_) window_->showMinimized();
}

bool WidgetDesktopWindow::isVisible() const {
    // A minimised window counts as not visible even though the widget itself still reports that it
    // is visible.
    return window_ && window_->isVisible() && !window_->isMinimized();
}
bool WidgetDesktopWindow::isMaximized() const {
    return window_ && window_->isMaximized();
}
QRectF WidgetDesktopWindow::bounds() const {
    return window_ ? QRectF(window_->geometry()) : QRectF();
}

void WidgetDesktopWindow::setBounds(const QRectF& bounds) {
    if (window_) window_->setGeometry(bounds.toRect());
}

std::optional<QRectF> WidgetDesktopWindow::workArea() const {
    if (!window_ || !links_.displays) return std::nullopt;
    return desktop_window::workAreaOf(bounds(), links_.displays());
}

void WidgetDesktopWindow::setTitle(const QString& title) {
    if (window_) window_->setWindowTitle(title);
}

void WidgetDesktopWindow::setMinimumSize(const QSizeF& size) {
    if (window_) window_->setMinimumSize(size.toSize());
}

void WidgetDesktopWindow::setDark(bool dark) {
    callRunner(u"darkFrame"_s, dark);
}
void WidgetDesktopWindow::flash() {
    callRunner(u"flash"_s);
}

QCoro::Task<void> WidgetDesktopWindow::setBadge(desktop::UnreadBadge badge, QString text) {
    // The guard and the copied call keep the coroutine usable after the await even if this object
    // is gone by then.
    QPointer<WidgetDesktopWindow> self(this);
    auto call = links_.call;
    if (!call) co_return;
    if (!smallIconSize_) {
        const auto answer = co_await call(u"smallIconSize"_s, {});
        if (!self) co_return;
        // The size is asked once and cached. A failed answer, a value that is not an int, or a
        // value of 0 or below falls back to 16.
        const int size = answer.isSuccess() && answer.value.canConvert<int>() ? answer.value.toInt() : 0;
        smallIconSize_ = size > 0 ? size : 16;
    }
    const bool counts = badge.count > 0;
    const int size = *smallIconSize_;
    const auto image = [&](const std::function<QByteArray(const desktop::UnreadBadge&, int)>& make) -> QVariant {
        // A count of 0 sends null images and empty text, which asks the channel to clear the
        // badge. A maker that returns empty bytes also yields a null entry rather than empty data.
        if (!counts || !make) return {};
        const QByteArray bytes = make(badge, size);
        return bytes.isEmpty() ? QVariant() : QVariant(bytes);
    };
    QVariantMap map{{u"overlay"_s, image(links_.badgeImages.overlay)},
                    {u"icon"_s, image(links_.badgeImages.icon)},
                    {u"text"_s, counts ? text : QString()}};
    co_await call(u"badge"_s, map);
}

QCoro::Task<void> WidgetDesktopWindow::quit() {
    QPointer<WidgetDesktopWindow> self(this);
    if (links_.quitHook) {
        try {
            // The hook gets at most one second. A timeout or any exception is swallowed, so
            // quitting goes on.
            co_await async::withTimeout(links_.quitHook(), std::chrono::seconds(1));
        } catch (...) {
            // A failing or stuck last step does not keep the program from ending.
        }
    }
    // The await may outlive this object or the window, so both are checked before closing.
    if (!self || !window_) co_return;
    closingAllowed_ = true;
    // Asked from inside the window's own close event (its close button), a close now would be
    // swallowed by that event and leave the program running without a window: close after it.
    QTimer::singleShot(0, window_, [window = window_] {
        if (window) window->close();
    });
}

bool WidgetDesktopWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched != window_) return false;
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    // Every geometry change, maximising included, publishes the widget's current geometry in
    // window units.
    case QEvent::WindowStateChange: bounds_.add(bounds()); break;
    case QEvent::WindowActivate: focus_.add(true); break;
    case QEvent::WindowDeactivate: focus_.add(false); break;
    case QEvent::Close:
        if (!closingAllowed_) {
            // The close button only asks; the host decides between the tray and quitting.
            event->ignore();
            closes_.add(std::monostate{});
            // Returning true consumes the event, so the widget never sees the close. Returning
            // false everywhere else lets the window handle its events as usual.
            return true;
        }
        break;
    default: break;
    }
    return false;
}
