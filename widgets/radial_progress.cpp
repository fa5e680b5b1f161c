/*
 * Drives the round transfer progress. RadialMotion holds the drawn value, the point an easing
 * starts from and the spinning angle. The widget feeds it frames from a 16 ms timer that runs only
 * between show and hide. Each frame advances the motion by the real elapsed time, builds a
 * RadialPainter from the motion and theme colours, and repaints only when that differs from the
 * last painted one. setValue retargets the motion, so a drop shows at once while a rise eases in
 * over later frames.
 */
#include "widgets/radial_progress.h"

#include "theme/theme_scope.h"
#include "widgets/curves.h"
#include "widgets/interface_scale.h"

#include <QMouseEvent>

#include <algorithm>
#include <cmath>

namespace radial_progress {

namespace {
double clamp01(double v) {
    return std::clamp(v, 0.0, 1.0);
}
}  // namespace

RadialMotion RadialMotion::start(double value) {
    RadialMotion m;
    m.shown = m.from = clamp01(value);
    return m;
}

void RadialMotion::tick(double dtMs, double value) {
    // Whole milliseconds, clamped to 0..17, so one late frame advances the turn and the easing by
    // at most one frame's worth; e.g. dtMs 40.7 gives 17.
    const double dt = std::clamp(std::floor(dtMs), 0.0, kMaxStepMs);
    const double target = clamp01(value);
    // One turn per kTurnMs: a 17 ms step adds 360·17/2500 ≈ 2.45 degrees, wrapped into 0..360.
    angle = std::fmod(angle + 360.0 * dt / kTurnMs, 360.0);
    if (target > from) {
        elapsed += dt;
        if (elapsed >= kEaseMs) {
            shown = from = target;
            elapsed = 0;
        } else {
            shown = curves::easeOutStep(from, target, elapsed, kEaseMs);
        }
    }
}

void RadialMotion::retarget(double oldValue, double newValue) {
    const double next = clamp01(newValue);
    if (next == clamp01(oldValue)) return;
    // A fall lowers shown at once; a rise keeps shown and restarts the easing from it, e.g. shown
    // 0.3 retargeted to 0.8 eases 0.3 → 0.8 over a fresh 200 ms.
    if (next < shown) shown = next;
    from = shown;
    elapsed = 0;
}

}  // namespace radial_progress

RadialProgress::RadialProgress(Options options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), motion_(radial_progress::RadialMotion::start(options_.value)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(sizeHint());
    frames_.setInterval(16);
    frames_.setTimerType(Qt::PreciseTimer);
    connect(&frames_, &QTimer::timeout, this, [this] { frame(); });
    if (options_.onCancel) {
        setObjectName(QStringLiteral("radial-cancel"));
        setCursor(Qt::PointingHandCursor);
    }
    setAccessibleName(options_.onCancel ? QStringLiteral("button") : QString());
    setAccessibleDescription(valueText());
}

QSize RadialProgress::sizeHint() const {
    return {ui_scale::pxi(options_.size), ui_scale::pxi(options_.size)};
}

void RadialProgress::setValue(double value) {
    if (value == options_.value) return;
    motion_.retarget(options_.value, value);
    options_.value = value;
    setAccessibleDescription(valueText());
    // The fall shows on the next frame even between ticks.
    if (painter().shouldRepaint(drawn_)) update();
}

QString RadialProgress::valueText() const {
    return QString::number(std::lround(options_.value * 100)) + u'%';
}

radial_progress::RadialPainter RadialProgress::painter() const {
    const RavlenColors& c = RavlenThemeContext::colors(this);
    return {options_.discColor.value_or(c.mediaOverlay),
            options_.arcColor.value_or(c.onMedia),
            motion_.angle,
            motion_.shown,
            ui_scale::px(3),
            ui_scale::px(4),
            ui_scale::px(7)};
}

void RadialProgress::frame() {
    // The first frame after a show counts zero time and starts the clock, so time spent hidden
    // never arrives as one step.
    const double dt = firstTick_ ? 0 : double(clock_.restart());
    if (firstTick_) clock_.start();
    firstTick_ = false;
    motion_.tick(dt, options_.value);
    if (painter().shouldRepaint(drawn_)) update();
}

void RadialProgress::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Keeps exactly what was drawn as the baseline that frame and setValue compare against.
    drawn_ = painter();
    drawn_.paint(p, size());
}

void RadialProgress::mouseReleaseEvent(QMouseEvent* e) {
    if (options_.onCancel && rect().contains(e->position().toPoint())) {
        options_.onCancel();
        return;
    }
    QWidget::mouseReleaseEvent(e);
}

void RadialProgress::showEvent(QShowEvent* e) {
    firstTick_ = true;
    frames_.start();
    QWidget::showEvent(e);
}

void RadialProgress::hideEvent(QHideEvent* e) {
    frames_.stop();
    QWidget::hideEvent(e);
}
