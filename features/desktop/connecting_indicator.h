#pragma once

// The small floating pill at the bottom left of the desktop chat list: it shows that the
// connection is being made or that there is no network (with a "Try now" link), and a shield
// while a relay entry chosen by hand carries the traffic.

#include "data/model/chat_enums.h"
#include "features/desktop/desktop_clock.h"
#include "platform/providers/container.h"

#include <QElapsedTimer>
#include <QPointF>
#include <QString>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

enum class DesktopConnectingKind { connected, connecting, waiting };

class QPainter;

namespace connecting {

struct Shown {
    DesktopConnectingKind kind = DesktopConnectingKind::connected;
    bool proxy = false;
    bool hover = false;
    bool operator==(const Shown&) const = default;
};

struct Layout {
    bool visible = false;
    bool retry = false;
    bool proxy = false;
    bool connecting = false;
    double width = 0;
    QString text;
    double textWidth = 0;
    bool operator==(const Layout&) const = default;
};

DesktopConnectingKind kindOf(std::optional<ConnectionStatus> status);
QString textOf(const Shown& shown, bool russian);
QString linkText(bool russian);
// widthOf measures a text (0 for an empty one); the link's width comes from linkWidth.
Layout computeLayout(const Shown& shown, bool russian, const std::function<double(const QString&)>& widthOf,
                     double linkWidth);

// When a change may be shown: a first drop from connected to connecting waits 1 s, and no
// such drop shows in the first 3 s; everything else shows at once.
struct Gate {
    bool startGracePassed = false;
    bool dropDelayStarted = false;
    bool dropDelayPassed = false;

    enum class Verdict { apply, hold, startDropDelay };
    Verdict decide(const Shown& current, const Shown& next);
};

// The spinner's arc at t ms: (start, length) in sixteenths of a degree, counter-clockwise
// from three o'clock.
std::pair<double, double> radialArc(qint64 t);

// The pill's soft shadow under a box `width` wide (33 high) whose top left is `at`.
void paintPillShadow(QPainter& p, QPointF at, double width, double devicePixelRatio);

}  // namespace connecting

class DesktopConnecting final : public QWidget {
    Q_OBJECT

public:
    struct Links {
        std::shared_ptr<DesktopClock> clock = DesktopClock::system();
        // A relay entry chosen by hand carries the traffic; none: never.
        std::function<bool()> proxy;
        // Probes the connection entries again; without it there is no "Try now" link.
        std::function<void()> retry;
        // Opens the connection screen; without it the pill takes no click.
        std::function<void()> openConnection;
    };

    DesktopConnecting(prov::Container& container, Links links, QWidget* parent = nullptr);
    ~DesktopConnecting() override;

    void refresh();
    void setHover(bool hover);
    const connecting::Shown& shown() const { return shown_; }
    const connecting::Layout& layout() const { return layout_; }
    double visibility() const;
    double contentWidth() const;
    // Width of the whole box (content + 44), 0 when it takes no space.
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override { setHover(true); }
    void leaveEvent(QEvent*) override { setHover(false); }
    void mouseReleaseEvent(QMouseEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void apply(const connecting::Shown& next);
    void animateWidth(double from, double to);
    QRectF linkRect() const;
    bool russian() const;
    double widthOf(const QString& text) const;

    prov::Container& container_;
    Links links_;
    connecting::Shown shown_;
    connecting::Layout layout_;
    connecting::Gate gate_;
    bool hover_ = false;
    DesktopClock::Pending startTimer_, dropTimer_;
    QVariantAnimation visibilityAnimation_, widthAnimation_;
    double widthFrom_ = 0, widthTo_ = 0;
    QTimer spinnerFrames_;
    QElapsedTimer spinnerClock_;
    prov::Listening statusListening_;
};
