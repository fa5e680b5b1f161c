/*
 * Paints the app's own vector icons on a 24-unit design grid and wraps each one in a fixed-size
 * widget. The bubble and gear paths are function-local statics: each is built on first use and
 * then shared by every paint. Each paint function saves the painter, maps the grid onto the given
 * area, fills or strokes those paths in one colour, and restores the painter. GlyphView stores the
 * kind and its options and sizes itself once from the kind's logical size times the interface
 * scale. On each paint it picks its own colour or the theme's text colour and calls the matching
 * paint function or check_mark.
 */
#include "widgets/drawn_glyphs.h"

#include "theme/theme_scope.h"
#include "widgets/avatar_painters.h"
#include "widgets/check_painter.h"
#include "widgets/glyph_icons.h"
#include "widgets/interface_scale.h"

#include <QLinearGradient>

#include <array>
#include <cmath>
#include <numbers>

namespace drawn_glyphs {

namespace {

// Builds the ellipse inscribed in the box whose opposite corners are (x1, y1) and (x2, y2); it is
// a circle only when both spans are equal.
QPainterPath ellipse(double x1, double y1, double x2, double y2) {
    QPainterPath e;
    e.addEllipse(QRectF(QPointF(x1, y1), QPointF(x2, y2)));
    return e;
}

// A bubble's tail: from p[0] a cubic through p[1], p[2] to p[3], a quadratic through p[4]
// to p[5], a line to p[6], a quadratic through p[7] to p[8], lines to p[9] and p[10], closed.
QPainterPath tail(const std::array<QPointF, 11>& p) {
    QPainterPath t;
    t.moveTo(p[0]);
    t.cubicTo(p[1], p[2], p[3]);
    t.quadTo(p[4], p[5]);
    t.lineTo(p[6]);
    t.quadTo(p[7], p[8]);
    t.lineTo(p[9]);
    t.lineTo(p[10]);
    t.closeSubpath();
    return t;
}

// Stroked twice as wide as wanted while clipped to itself: an outline inside the shape.
void outlineInside(QPainter& p, const QPainterPath& shape, const QPen& pen) {
    // Clipping to the shape cuts away the outer half of the stroke, so a pen of width 4 leaves a
    // 2-wide outline inside. Save and restore keep this clip from also cutting what the caller
    // draws next, such as the back bubble in chats.
    p.save();
    p.setClipPath(shape);
    p.strokePath(shape, pen);
    p.restore();
}

// Scales the 24-unit grid to the area.
void toGrid(QPainter& p, const QRectF& area) {
    // The axes scale independently, so a non-square area stretches the glyph. A 48 × 48 area gives
    // a factor of 2, which puts grid point (12, 12) at area.topLeft() + (24, 24).
    p.translate(area.topLeft());
    p.scale(area.width() / 24, area.height() / 24);
}

}  // namespace

// The front bubble is a circle spanning 1.2 to 18.8 across and 1.85 to 18.15 down, joined with a
// tail at its lower left.
const QPainterPath& chatsFront() {
    static const QPainterPath path = ellipse(1.2, 1.85, 18.8, 18.15)
                                         .united(tail({{{2.66, 14.5},
                                                        {2.6, 16},
                                                        {2, 17.3},
                                                        {1.82, 18.1},
                                                        {1.82, 18.75},
                                                        {2.5, 18.75},
                                                        {4.4, 18.62},
                                                        {5.6, 18.35},
                                                        {7.3, 17.76},
                                                        {7.3, 12},
                                                        {2.66, 12}}}));
    return path;
}

// The back bubble has the front circle cut out of it, grown by 1.8 on every side. Only the circle
// is cut out, not the front bubble's tail.
const QPainterPath& chatsBack() {
    // A gap of 1.8 between the bubbles.
    static const QPainterPath path = ellipse(8.7, 7.15, 23.1, 20.45)
                                         .united(tail({{{22.21, 17},
                                                        {21.85, 18.2},
                                                        {22.4, 19.6},
                                                        {22.55, 20.75},
                                                        {22.6, 21.4},
                                                        {21.9, 21.4},
                                                        {20.5, 21.3},
                                                        {19.4, 20.8},
                                                        {18.1, 20.13},
                                                        {18.1, 15},
                                                        {22.21, 15}}}))
                                         .subtracted(ellipse(1.2 - 1.8, 1.85 - 1.8, 18.8 + 1.8, 18.15 + 1.8));
    return path;
}

const QPainterPath& newChatBubble() {
    // The radius of a 21.36-wide circle centred at (12.44, 11.55). The circle spans about 1.76 to
    // 23.12 across, and newChat draws its plus at the same centre.
    constexpr double r = 21.36 / 2;
    static const QPainterPath path = ellipse(12.44 - r, 11.55 - r, 12.44 + r, 11.55 + r)
                                         .united(tail({{{3.26, 17},
                                                        {2.95, 18.3},
                                                        {2.15, 19.6},
                                                        {2.15, 20.9},
                                                        {2.15, 21.85},
                                                        {2.9, 21.85},
                                                        {4.1, 21.75},
                                                        {5.7, 21.45},
                                                        {7.4, 20.97},
                                                        {7.4, 15},
                                                        {3.26, 15}}}));
    return path;
}

const QPainterPath& settingsGear() {
    static const QPainterPath path = [] {
        QPainterPath gear;
        const double sixth = std::numbers::pi / 6, third = std::numbers::pi / 3;
        // Samples 720 angles, one every half degree, and joins them with straight segments into
        // the closed gear outline.
        for (int i = 0; i < 720; ++i) {
            const double a = 2 * std::numbers::pi * i / 720;
            // t is the angular distance to the nearest multiple of 60°, scaled to 0..1. It is 0 at
            // 0°, 60°, 120° and so on, and 1 halfway between, at 30°, 90° and so on.
            const double t = std::abs(std::fmod(a + sixth, third) - sixth) / sixth;
            // The radius runs from 10.3 where t = 0 (a tooth tip) down to 8 where t = 1 (a gap).
            // The power 1.9 widens the tips: t = 0.5 gives cos(π·0.27) ≈ 0.67 and r ≈ 9.9.
            const double r = 8 + (10.3 - 8) * (std::cos(std::numbers::pi * std::pow(t, 1.9)) + 1) / 2;
            // Angle 0 points straight up, and because y grows downward the angles advance
            // clockwise on screen.
            const QPointF point(12 + r * std::sin(a), 12 - r * std::cos(a));
            if (i == 0) gear.moveTo(point);
            else gear.lineTo(point);
        }
        gear.closeSubpath();
        return gear;
    }();
    return path;
}

void chats(QPainter& p, const QRectF& area, bool selected, const QColor& color) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    toGrid(p, area);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    // Selected fills the front bubble; unselected strokes only its 2-wide inner outline. The back
    // bubble is filled in both cases with the brush set above, because outlineInside restores the
    // pen and brush it found.
    if (selected) {
        p.drawPath(chatsFront());
    } else {
        outlineInside(p, chatsFront(), QPen(color, 4));
    }
    p.drawPath(chatsBack());
    p.restore();
}

void settings(QPainter& p, const QRectF& area, bool selected, const QColor& color) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    toGrid(p, area);
    QPainterPath hub;
    hub.addEllipse(QPointF(12, 12), 3, 3);
    // When selected, the gear is filled with the radius-3 hub punched out. When unselected, the
    // gear gets a 2-wide inner outline whose round joins smooth the segment corners, and the hub
    // gets a ring stroked on its circle, covering radii 2 to 4.
    if (selected) {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawPath(settingsGear().subtracted(hub));
    } else {
        QPen pen(color, 4);
        pen.setJoinStyle(Qt::RoundJoin);
        outlineInside(p, settingsGear(), pen);
        p.strokePath(hub, QPen(color, 2));
    }
    p.restore();
}

void newChat(QPainter& p, const QRectF& area, const QColor& color) {
    // A layer of its own, so the cleared plus shows what lies behind.
    const qreal ratio = p.device() ? p.device()->devicePixelRatioF() : 1;
    // The layer is the area's size in device pixels, so a 24 × 24 area at ratio 2 gives a 48 × 48
    // image. It carries the same ratio, so drawing on it uses logical units. Without a paint
    // device the ratio is 1.
    QImage layer((area.size() * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(ratio);
    layer.fill(Qt::transparent);
    {
        QPainter q(&layer);
        q.setRenderHint(QPainter::Antialiasing);
        // The layer's origin is (0, 0), so the grid maps to the area's size only; the area's
        // position is applied when the layer is drawn.
        toGrid(q, QRectF(QPointF(0, 0), area.size()));
        q.setPen(Qt::NoPen);
        q.setBrush(color);
        q.drawPath(newChatBubble());
        // Clear mode makes the stroked pixels fully transparent whatever the pen colour. This cuts
        // a plus out of the bubble, with arms 3.65 long each way and 2.5 wide.
        q.setCompositionMode(QPainter::CompositionMode_Clear);
        q.setPen(QPen(Qt::black, 2.5, Qt::SolidLine, Qt::RoundCap));
        q.drawLine(QPointF(12.44 - 3.65, 11.55), QPointF(12.44 + 3.65, 11.55));
        q.drawLine(QPointF(12.44, 11.55 - 3.65), QPointF(12.44, 11.55 + 3.65));
    }
    // The inner painter ends at the closing brace above, before the finished layer is drawn.
    p.drawImage(area.topLeft(), layer);
}

void send(QPainter& p, const QRectF& area, const QColor& color) {
    // Lays the glyph out on a 640-unit square fitted to the shorter side, with design point (496,
    // 492) at the area's centre. For a 32-wide area, u = 0.05 and A sits at (−9.95, −10.1) from
    // the centre.
    const double s = std::min(area.width(), area.height());
    const double u = s / 640;
    const QPointF c = area.center();
    const auto at = [&](double x, double y) { return c + QPointF(x - 496, y - 492) * u; };
    const QPointF A = at(297, 290), B = at(727, 290), C = at(500, 749);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The stroke is the wider of 0.07 of the side and 28 units; at s = 32 that is 2.24 against
    // 1.4.
    p.setPen(QPen(color, std::max(28 * u, 0.07 * s), Qt::SolidLine, Qt::RoundCap));
    p.drawLine(A, B);
    p.drawLine(A, C);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    // A dot is drawn on each end of the two arms, largest at A (radius 116) and smallest at C
    // (radius 62).
    p.drawEllipse(A, 116 * u, 116 * u);
    p.drawEllipse(B, 85 * u, 85 * u);
    p.drawEllipse(C, 62 * u, 62 * u);
    p.restore();
}

void roundVideo(QPainter& p, const QRectF& area, const QColor& color) {
    // Unlike toGrid, this uses one uniform factor from the shorter side and centres the grid. A 48
    // × 24 area gives k = 1 and a margin of 12 on the left and right.
    const double k = std::min(area.width(), area.height()) / 24;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(area.center());
    p.scale(k, k);
    p.translate(-12, -12);
    p.setPen(QPen(color, 1.9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(QPointF(3, 6.5), QPointF(15, 17.5)), 3.4, 3.4);
    p.drawPolygon(QPolygonF{{17.6, 10.9}, {20.6, 8.9}, {20.6, 15.1}, {17.6, 13.1}});
    p.restore();
}

void innerEdge(QPainter& p, const QRectF& area, const QColor& top, const QColor& bottom) {
    if (top.alpha() == 0 && bottom.alpha() == 0) return;
    QLinearGradient g(area.center().x(), area.top(), area.center().x(), area.bottom());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QBrush(g), 1));
    p.setBrush(Qt::NoBrush);
    // The 1-wide stroke is centred on its path, so the 0.5 inset puts its outer edge on the area's
    // edge. For a 28-wide tile, the radius 9.5 stays concentric with the tile's corner radius of
    // 10.
    p.drawRoundedRect(area.adjusted(0.5, 0.5, -0.5, -0.5), 9.5, 9.5);
    p.restore();
}

void iconSquare(QPainter& p, const QRectF& area, const QWidget* themed, const QString& icon, int index) {
    const RavlenColors& c = RavlenThemeContext::colors(themed);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // The gradient is picked by avatar_paint::wrapIndex(index, 7), then taken modulo the theme's
    // gradient count so it stays in range. With no gradients, no brush is set here.
    if (!c.avatarGradients.isEmpty())
        p.setBrush(avatar_paint::gradientBrush(
            c.avatarGradients[avatar_paint::wrapIndex(index, 7) % c.avatarGradients.size()], area));
    // The corner radius and icon side scale with the width from the 28-unit design: a 56-wide tile
    // gets radius 20 and a 48-wide icon, centred.
    p.drawRoundedRect(area, 10 * area.width() / 28, 10 * area.width() / 28);
    const double i = 24 * area.width() / 28;
    glyph_icons::paintMaterialIcon(p, icon, QRectF(area.center().x() - i / 2, area.center().y() - i / 2, i, i),
                                   c.onAccent);
    // The inner edge is drawn last, over both the gradient and the icon.
    innerEdge(p, area, c.iconSquareEdge, c.iconSquareEdgeFaint);
    p.restore();
}

}  // namespace drawn_glyphs

GlyphView::GlyphView(Options options, QWidget* parent) : QWidget(parent), options_(std::move(options)) {
    // Translucent, so whatever the glyph leaves unpainted shows the parent. The size is fixed here
    // once; setSelected and setColor never change it.
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(sizeHint());
}

// Sizes in design units: the ticks take check_mark's box for the given size, the tile is 28, and
// send is a square of the given size. Every other kind is 24, whatever size says.
QSizeF GlyphView::logicalSize() const {
    switch (options_.kind) {
    case Kind::check: return check_mark::boxOf(options_.size, false);
    case Kind::doubleCheck: return check_mark::boxOf(options_.size, true);
    case Kind::iconSquare: return {28, 28};
    case Kind::send: return {options_.size, options_.size};
    default: return {24, 24};
    }
}

QSize GlyphView::sizeHint() const {
    // Rounding up keeps a fractional scaled size from clipping the glyph; for example, 30.6 pixels
    // becomes 31.
    const QSizeF s = ui_scale::px(logicalSize());
    return {int(std::ceil(s.width())), int(std::ceil(s.height()))};
}

void GlyphView::setSelected(bool selected) {
    // Repaints only when the value really changes.
    if (selected == options_.selected) return;
    options_.selected = selected;
    update();
}

void GlyphView::setColor(const QColor& color) {
    if (color == options_.color) return;
    options_.color = color;
    update();
}

void GlyphView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // An invalid colour defers to the theme's text colour, which is looked up again on every
    // paint.
    const QColor color = options_.color.isValid() ? options_.color : RavlenThemeContext::colors(this).text;
    const QRectF area(QPointF(0, 0), ui_scale::px(logicalSize()));
    switch (options_.kind) {
    case Kind::chats: drawn_glyphs::chats(p, area, options_.selected, color); break;
    case Kind::settings: drawn_glyphs::settings(p, area, options_.selected, color); break;
    case Kind::newChat: drawn_glyphs::newChat(p, area, color); break;
    case Kind::send: drawn_glyphs::send(p, area, color); break;
    case Kind::roundVideo: drawn_glyphs::roundVideo(p, area, color); break;
    case Kind::check: check_mark::paint(p, area.size(), ui_scale::px(options_.size), false, color); break;
    case Kind::doubleCheck: check_mark::paint(p, area.size(), ui_scale::px(options_.size), true, color); break;
    case Kind::iconSquare: drawn_glyphs::iconSquare(p, area, this, options_.icon, options_.index); break;
    }
}
