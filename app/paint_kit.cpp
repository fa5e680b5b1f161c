/*
 * Provides painting helpers and a self-painting button. Each draw function saves and restores the
 * painter, so a caller's pen and font come back unchanged. PaintedButton keeps flags for hover,
 * keyboard focus, busy and destructive, and each setter or event triggers a repaint that
 * paintEvent draws from those flags. The spin_ timer advances the progress ring's angle only while
 * the button is busy. Both a left-click release inside the button and Enter or Space go through
 * press() to onPressed.
 */
#include "app/paint_kit.h"

#include "platform/desktop/program_icon.h"
#include "theme/fonts.h"
#include "theme/theme_scope.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QFocusEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

using namespace Qt::StringLiterals;

namespace paint_kit {

double textHeight(const TextStyle& style, const QString& text, double width) {
    const QFontMetricsF metrics(style.font());
    // The 1e6-high box keeps the height from being limited, so only the width causes wrapping. The
    // result is rounded up to a whole pixel: 37.2 becomes 38.
    const QRectF bounds = metrics.boundingRect(QRectF(0, 0, width, 1e6), Qt::AlignHCenter | Qt::TextWordWrap, text);
    return std::ceil(bounds.height());
}

void drawText(QPainter& p, const QRectF& rect, const TextStyle& style, const QString& text, int flags) {
    p.save();
    p.setFont(style.font());
    // A style without its own colour draws in the painter's current pen colour.
    p.setPen(style.color.value_or(p.pen().color()));
    p.drawText(rect, flags, text);
    p.restore();
}

void drawAppIcon(QPainter& p, const QRectF& rect, double radius) {
    program_icon::paint(p, rect, radius);
}

void drawProgressRing(QPainter& p, const QRectF& rect, const QColor& color, double stroke, int angle) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, stroke);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    // Half the stroke is inset on each side so that the thick line stays inside rect.
    const double inset = stroke / 2;
    // Qt measures these angles in sixteenths of a degree, counterclockwise. Negating angle makes
    // the arc's start move clockwise as angle grows, and the span is 270 degrees.
    p.drawArc(rect.adjusted(inset, inset, -inset, -inset), -angle * 16, 270 * 16);
    p.restore();
}

void drawGlyph(QPainter& p, const QRectF& rect, const QString& name, const QColor& color, double size) {
    p.save();
    QFont font(fonts::kIconFamily.toString());
    // The pixel size is truncated and kept at least 1, so 26.7 becomes 26 and 0.4 becomes 1.
    font.setPixelSize(qMax(1, int(size)));
    p.setFont(font);
    p.setPen(color);
    p.drawText(rect, Qt::AlignCenter, name);
    p.restore();
}

}  // namespace paint_kit

PaintedButton::PaintedButton(Kind kind, QString key, QWidget* parent) : QWidget(parent), kind_(kind) {
    setObjectName(key);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    // Each 16 ms tick adds 6 degrees, so a full turn takes 60 ticks, about 0.96 s. The modulo
    // keeps angle_ within 0..359.
    spin_.setInterval(16);
    connect(&spin_, &QTimer::timeout, this, [this] {
        angle_ = (angle_ + 6) % 360;
        update();
    });
}

void PaintedButton::setLabel(QString label) {
    label_ = std::move(label);
    updateGeometry();
    update();
}

void PaintedButton::setBusy(bool busy) {
    // Setting the same state again returns early, so the timer is not restarted.
    if (busy_ == busy) return;
    busy_ = busy;
    if (busy) spin_.start();
    else spin_.stop();
    update();
}

void PaintedButton::setDestructive(bool destructive) {
    destructive_ = destructive;
    update();
}

QSize PaintedButton::sizeHint() const {
    const auto& styles = RavlenThemeContext::textStyles(this);
    const QFontMetrics metrics(styles.buttonLabel.font());
    // The width is the label's advance plus 24 on each side. The height is 48 for a filled button
    // and 40 for a text button.
    return QSize(metrics.horizontalAdvance(label_) + 48, kind_ == Kind::filled ? 48 : 40);
}

void PaintedButton::paintEvent(QPaintEvent*) {
    const auto& colors = RavlenThemeContext::colors(this);
    const auto& styles = RavlenThemeContext::textStyles(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF area = rect();
    QColor foreground;
    if (kind_ == Kind::filled) {
        QPainterPath shape;
        // The radius is capped at half the height, so the default of 24 on a 48-high button gives
        // fully round ends.
        const double r = std::min(radius_, area.height() / 2);
        shape.addRoundedRect(area, r, r);
        p.fillPath(shape, hovered_ ? colors.accentPressed : colors.accent);
        foreground = colors.onAccent;
    } else {
        if (hovered_) {
            QPainterPath shape;
            shape.addRoundedRect(area, 8, 8);
            p.fillPath(shape, colors.rowHoverFill);
        }
        foreground = destructive_ ? colors.danger : colors.accentText;
    }
    // The ring shows only a focus the keyboard moved here, never the one of a click or of the
    // page's first show.
    if (keyboardFocus_ && hasFocus()) {
        QColor ring = foreground;
        ring.setAlphaF(0.6);
        p.setPen(QPen(ring, 2));
        p.setBrush(Qt::NoBrush);
        // The ring is inset 3 on each side, so its radius is 3 smaller to stay parallel to the
        // edge; the result is clamped at zero.
        const double r = kind_ == Kind::filled ? std::min(radius_, area.height() / 2) - 3 : 6;
        p.drawRoundedRect(area.adjusted(3, 3, -3, -3), std::max(0.0, r), std::max(0.0, r));
    }
    if (busy_) {
        const QRectF ring(area.center() - QPointF(10, 10), QSizeF(20, 20));
        paint_kit::drawProgressRing(p, ring, foreground, 2, angle_);
        // While busy, only the ring is drawn in place of the label.
        return;
    }
    paint_kit::drawText(p, area, styles.buttonLabel.withColor(foreground), label_, Qt::AlignCenter);
}

void PaintedButton::focusInEvent(QFocusEvent* e) {
    // Only Tab and Backtab set the flag; focus from a click or from setFocus leaves it false.
    keyboardFocus_ = e->reason() == Qt::TabFocusReason || e->reason() == Qt::BacktabFocusReason;
    update();
}

void PaintedButton::press() {
    if (onPressed) onPressed();
}

void PaintedButton::mouseReleaseEvent(QMouseEvent* e) {
    // A release outside the button does not press it, so dragging off cancels the click.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) press();
}

void PaintedButton::keyPressEvent(QKeyEvent* e) {
    // These keys are consumed here and never reach the base class.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) {
        press();
        return;
    }
    QWidget::keyPressEvent(e);
}
