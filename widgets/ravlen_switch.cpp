/*
 * Draws and animates a toggle switch. A QVariantAnimation moves the controller value between 0 and
 * 1, and each step stores it and repaints. Painting maps that value through an ease-out curve to a
 * track colour and a knob position. A tap does not flip the switch itself; it passes the opposite
 * value to onChanged, and the knob moves only when setValue is called.
 */
#include "widgets/ravlen_switch.h"

#include "theme/theme_scope.h"
#include "widgets/curves.h"
#include "widgets/interface_scale.h"

#include <QMouseEvent>

namespace switch_paint {

QColor blendAt(const QColor& off, const QColor& on, double t) {
    return theme::lerpColor(off, on, t);
}

double knobX(double areaWidth, double t) {
    // Centres the 31-wide track in the area and starts the knob 7 in from its left end, travelling
    // 17; in the 37-wide area t = 0 gives 10 and t = 1 gives 27.
    return (areaWidth - 31) / 2 + 7 + 17 * t;
}

void paint(QPainter& p, const QRectF& area, double t, const QColor& off, const QColor& on, const QColor& knob) {
    const QColor blend = blendAt(off, on, t);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(blend);
    const QRectF track(area.left() + (area.width() - 31) / 2, area.top() + (area.height() - 14) / 2, 31, 14);
    p.drawRoundedRect(track, 7, 7);
    const QPointF centre(area.left() + knobX(area.width(), t), area.center().y());
    p.drawEllipse(centre, 10, 10);
    p.setBrush(knob);
    p.drawEllipse(centre, 8, 8);
    p.restore();
}

}  // namespace switch_paint

RavlenSwitch::RavlenSwitch(bool value, std::function<void(bool)> onChanged, QWidget* parent)
    : QWidget(parent), value_(value), onChanged_(std::move(onChanged)), controller_(value ? 1 : 0) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(sizeHint());
    // Without a callback the switch is disabled and gets no hand cursor.
    setEnabled(bool(onChanged_));
    if (onChanged_) setCursor(Qt::PointingHandCursor);
    connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        controller_ = v.toDouble();
        update();
    });
}

QSize RavlenSwitch::sizeHint() const {
    return {ui_scale::pxi(48), ui_scale::pxi(48)};
}

double RavlenSwitch::position() const {
    return curves::easeOut(controller_);
}

void RavlenSwitch::setValue(bool value) {
    if (value == value_) return;
    value_ = value;
    animation_.stop();
    // The run covers the remaining distance at the controller's pace.
    const double target = value ? 1 : 0;
    animation_.setStartValue(controller_);
    animation_.setEndValue(target);
    // The duration scales with the distance left: reversing at controller 0.25 back to 0 takes 50
    // ms, never under 1 ms.
    animation_.setDuration(std::max(1, int(kAnimationMs * std::abs(target - controller_))));
    animation_.start();
}

void RavlenSwitch::paintEvent(QPaintEvent*) {
    const RavlenColors& c = RavlenThemeContext::colors(this);
    QPainter p(this);
    const double k = ui_scale::factor();
    // Draws in unscaled 48 × 48 units and scales the painter, so the track and knob constants stay
    // fixed at every scale.
    p.scale(k, k);
    const QRectF drawing((48 - 37) / 2.0, (48 - 20) / 2.0, 37, 20);
    switch_paint::paint(p, drawing, position(), c.switchTrackOff, c.switchTrackOn, c.switchThumb);
}

void RavlenSwitch::mouseReleaseEvent(QMouseEvent* e) {
    if (taps_ && onChanged_ && rect().contains(e->position().toPoint())) onChanged_(!value_);
    QWidget::mouseReleaseEvent(e);
}
