#pragma once

// The operations on the main window that the app uses: showing, hiding and closing it, its
// bounds and the work area of its screen, title, minimum size, frame theme, taskbar flashing
// and badge, and the orderly quit. The live one works on the program's window and its window
// channel; NoDesktopWindow is the harmless twin where there is no window.
//
// Window rectangles are in window units, the units the window's geometry and the screens
// report (not the app's scaled layout pixels).

#include "features/desktop/host_rules.h"
#include "features/desktop/third_column.h"
#include "platform/async/stream.h"
#include "platform/engine/standard_codec.h"
#include "platform/providers/provider.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

#include <qcoro/qcorotask.h>

class DesktopWindow {
public:
    virtual ~DesktopWindow() = default;

    virtual async::Stream<QRectF> boundsChanges() = 0;
    virtual async::Stream<bool> focusChanges() = 0;  // true: gained
    virtual async::Stream<std::monostate> closeRequests() = 0;

    virtual void show() = 0;
    virtual void hide() = 0;
    virtual void activate() = 0;
    virtual void minimize() = 0;
    virtual bool isVisible() const = 0;
    virtual bool isMaximized() const = 0;
    virtual QRectF bounds() const = 0;
    virtual void setBounds(const QRectF& bounds) = 0;
    virtual std::optional<QRectF> workArea() const = 0;
    virtual void setTitle(const QString& title) = 0;
    virtual void setMinimumSize(const QSizeF& size) = 0;
    virtual void setDark(bool dark) = 0;
    virtual void flash() = 0;
    virtual QCoro::Task<void> setBadge(desktop::UnreadBadge badge, QString text) = 0;
    // Runs the quit hook (1 s at most), then closes the window for good.
    virtual QCoro::Task<void> quit() = 0;
};

class NoDesktopWindow final : public DesktopWindow {
public:
    async::Stream<QRectF> boundsChanges() override { return {}; }
    async::Stream<bool> focusChanges() override { return {}; }
    async::Stream<std::monostate> closeRequests() override { return {}; }
    void show() override {}
    void hide() override {}
    void activate() override {}
    void minimize() override {}
    bool isVisible() const override { return true; }
    bool isMaximized() const override { return false; }
    QRectF bounds() const override { return {}; }
    void setBounds(const QRectF&) override {}
    std::optional<QRectF> workArea() const override { return std::nullopt; }
    void setTitle(const QString&) override {}
    void setMinimumSize(const QSizeF&) override {}
    void setDark(bool) override {}
    void flash() override {}
    QCoro::Task<void> setBadge(desktop::UnreadBadge, QString) override { co_return; }
    QCoro::Task<void> quit() override { co_return; }
};

namespace desktop_window {

// One display: its full rectangle and, where known, its visible area (without panels).
struct Display {
    QRectF full;
    std::optional<QPointF> visiblePosition;
    std::optional<QSizeF> visibleSize;

    QRectF visibleArea() const;
};

// Saved bounds count as on a screen when some display's visible area overlaps them by at
// least 100 × 50.
bool onAScreen(const QRectF& bounds, const QList<Display>& displays);
// The visible area of the display that holds most of the window; the first display wins
// ties and a window off every display; none without displays.
std::optional<QRectF> workAreaOf(const QRectF& window, const QList<Display>& displays);
QList<Display> systemDisplays();

// A call on the window channel; the answer of a channel nobody serves is not-implemented.
using RunnerCall = std::function<QCoro::Task<engine::MethodResponse>(QString method, QVariant argument)>;

// The taskbar images of a badge at a size in device pixels: the overlay and the window's
// small icon with its counter; empty bytes for none.
struct BadgeImages {
    std::function<QByteArray(const desktop::UnreadBadge&, int size)> overlay;
    std::function<QByteArray(const desktop::UnreadBadge&, int size)> icon;
};

extern const prov::Provider<std::shared_ptr<DesktopWindow>> desktopWindowProvider;  // NoDesktopWindow by default

}  // namespace desktop_window

// The live window: the program's main window, watched through an event filter. It is also
// what the third column grows and shrinks.
class WidgetDesktopWindow final : public QObject, public DesktopWindow, public third_column::GrowingWindow {
    Q_OBJECT

public:
    struct Links {
        desktop_window::RunnerCall call;
        std::function<QList<desktop_window::Display>()> displays = desktop_window::systemDisplays;
        desktop_window::BadgeImages badgeImages;
        // Before the window closes for good (the run watch's last step); 1 s at most.
        std::function<QCoro::Task<void>()> quitHook;
    };

    // Places the window at the saved bounds when they are on a screen, else 800 × 600 in the
    // middle of the screen; the saved maximised state applies on the first show.
    static std::shared_ptr<WidgetDesktopWindow> start(QWidget* window, Links links, std::optional<QRectF> saved,
                                                      bool maximized);

    async::Stream<QRectF> boundsChanges() override { return bounds_.stream(); }
    async::Stream<bool> focusChanges() override { return focus_.stream(); }
    async::Stream<std::monostate> closeRequests() override { return closes_.stream(); }
    void show() override;
    void hide() override;
    void activate() override;
    void minimize() override;
    bool isVisible() const override;
    bool isMaximized() const override;
    QRectF bounds() const override;
    void setBounds(const QRectF& bounds) override;
    std::optional<QRectF> workArea() const override;
    void setTitle(const QString& title) override;
    void setMinimumSize(const QSizeF& size) override;
    void setDark(bool dark) override;
    void flash() override;
    QCoro::Task<void> setBadge(desktop::UnreadBadge badge, QString text) override;
    QCoro::Task<void> quit() override;

    bool closingAllowed() const { return closingAllowed_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    WidgetDesktopWindow(QWidget* window, Links links);
    void callRunner(const QString& method, QVariant argument = {});

    QPointer<QWidget> window_;
    Links links_;
    bool maximizeOnFirstShow_ = false;
    bool closingAllowed_ = false;
    std::optional<int> smallIconSize_;
    async::StreamController<QRectF> bounds_;
    async::StreamController<bool> focus_;
    async::StreamController<std::monostate> closes_;
};
