/*
 * Draws a divider exactly one device pixel thick inside a widget one logical pixel high. lineTop
 * places it on a whole device-pixel row in window coordinates, so it stays sharp at fractional
 * scales.
 */
#include "widgets/hairline.h"

#include "theme/theme_scope.h"

#include <QPainter>

#include <cmath>

namespace hairline {

double lineTop(double g, double h, double r) {
    // g is the widget's top in the window, h its height, r the device ratio. Example: g 10.3, h 1,
    // r 1.5: n = round(16.95) = 17, giving 16/1.5 − 10.3 ≈ 0.367, which is device row 16.
    const double n = std::round((h + g) * r);  // std::round takes halves away from zero
    return (n - 1) / r - g;
}

}  // namespace hairline

Hairline::Hairline(QColor color, QWidget* parent) : QWidget(parent), color_(color) {
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(1);
}

void Hairline::setColor(const QColor& color) {
    if (color == color_) return;
    color_ = color;
    update();
}

QSize Hairline::sizeHint() const {
    return {1, 1};
}

double Hairline::lineY() const {
    const double r = devicePixelRatioF();
    // Without a window or while hidden, the position in the window is not used; only height and
    // ratio count.
    if (!window() || !isVisible()) return hairline::unattachedTop(height(), r);
    return hairline::lineTop(mapTo(window(), QPointF(0, 0)).y(), height(), r);
}

void Hairline::paintEvent(QPaintEvent*) {
    const double r = devicePixelRatioF();
    QPainter p(this);
    // Keeps the 1/r-thick line within the widget's own height.
    const double y = std::clamp(lineY(), 0.0, std::max(0.0, height() - 1 / r));
    p.fillRect(QRectF(0, y, width(), 1 / r), color_.isValid() ? color_ : RavlenThemeContext::colors(this).divider);
}

void Hairline::moveEvent(QMoveEvent* e) {
    // A move changes the pixel alignment, so the line is placed again.
    update();
    QWidget::moveEvent(e);
}
