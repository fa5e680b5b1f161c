/*
 * Builds one fixed 400 × 400 tile of words and small line drawings and paints it repeated over an
 * area. build lists seven rotated words and five fixed drawings. It then places shapes on a
 * jittered 15 × 15 grid, drawn from a seeded generator, until the list holds 200 items, so each
 * run gives the same tile. tile builds the list on its first call and keeps it. draw paints one
 * item with a shared stroke and fill, and paintPattern repeats the whole list at every tile
 * offset.
 */
#include "widgets/wallpaper_pattern.h"

#include <QFont>
#include <QFontMetricsF>

#include <cmath>

using namespace Qt::StringLiterals;

namespace wallpaper_pattern {

namespace {

// A small fixed generator, so the tile is the same on every run.
struct Steps {
    quint32 state = 0x5EEDu;
    double next() {
        // A linear congruential step: unsigned arithmetic wraps modulo 2^32.
        state = state * 1664525u + 1013904223u;
        // The top 24 bits divided by 2^24 give a value in [0, 1).
        return double(state >> 8) / double(1u << 24);
    }
    double in(double lo, double hi) { return lo + (hi - lo) * next(); }
};

QList<Prim> build() {
    QList<Prim> prims;
    const QList<Word> words{
        {u"HELLO"_s, {200, 196}, -7, 11.5},     {u"ПРИВЕТ"_s, {82, 118}, 14, 10.4}, {u"CHAT"_s, {318, 86}, -21, 9.8},
        {u"HI"_s, {236.21, 345.59}, 27.8, 9.5}, {u"ЧАТ"_s, {64, 300}, -12, 10.9},   {u"OK"_s, {342, 262}, 8, 9.3},
        {u"RAVLEN"_s, {148, 372}, -3, 10.2},
    };
    for (const Word& w : words) prims.append(w);
    // The examples that every tile shows, then drawings on a jittered grid clear of the words.
    prims.append(Line{{2.92, 11.02}, {8.44, 17.52}});
    prims.append(Circle{{52.8, 39.9}, 1.42, true});
    prims.append(Circle{{46.88, 59.64}, 3.49, false});
    prims.append(Poly{{{197.35, 6.51}, {202.87, 4.28}, {205.09, 9.8}, {210.61, 7.57}}, false});
    prims.append(Poly{{{351.63, 38.05}, {348.09, 33.53}, {352.61, 29.99}, {356.15, 34.51}}, true});
    Steps steps;
    const auto nearWord = [&](QPointF at) {
        for (const Word& w : words)
            if (std::abs(at.x() - w.centre.x()) < 34 && std::abs(at.y() - w.centre.y()) < 16) return true;
        return false;
    };
    int kind = 0;
    // The list already holds 12 items, so this loop adds 188 drawings. The cell index wraps at
    // 225, so after a full pass the grid repeats with fresh jitter until 200 items are reached.
    for (int cell = 0; prims.size() < 200; ++cell) {
        // Cells are 26.7 apart, starting at 13. Jitter of ±6 keeps most points inside the tile,
        // and the edge test drops points within 6 of any border.
        const int col = cell % 15, row = (cell / 15) % 15;
        const QPointF at(13 + col * 26.7 + steps.in(-6, 6), 13 + row * 26.7 + steps.in(-6, 6));
        if (nearWord(at) || at.x() < 6 || at.y() < 6 || at.x() > 394 || at.y() > 394) continue;
        // kind grows only for accepted points, so the six shapes take turns over the drawings that
        // are actually placed.
        const double size = steps.in(3, 6.5);
        const double turn = steps.in(0, 360);
        switch (kind++ % 6) {
        case 0: {
            const double a = turn * M_PI / 180;
            prims.append(
                Line{at - QPointF(std::cos(a), std::sin(a)) * size, at + QPointF(std::cos(a), std::sin(a)) * size});
            break;
        }
        case 1: prims.append(Circle{at, steps.in(1.1, 1.8), true}); break;
        case 2: prims.append(Circle{at, steps.in(2.6, 4.2), false}); break;
        case 3: prims.append(Arc{at, size, turn, steps.in(90, 200)}); break;
        case 4: {
            // A zigzag of four points.
            QList<QPointF> points;
            // The x offsets run -size, -size/3, size/3 and size, and y alternates between +1.5 and
            // -1.5.
            for (int i = 0; i < 4; ++i) points.append(at + QPointF(-size + i * size * 2 / 3, (i % 2 ? -1.5 : 1.5)));
            prims.append(Poly{points, false});
            break;
        }
        default: {
            // A small closed square turned a little.
            const double a = turn * M_PI / 180;
            QList<QPointF> points;
            for (int i = 0; i < 4; ++i) {
                const double b = a + i * M_PI / 2;
                // The corners are a quarter turn apart at 0.75 × size from the centre.
                points.append(at + QPointF(std::cos(b), std::sin(b)) * size * 0.75);
            }
            prims.append(Poly{points, true});
            break;
        }
        }
    }
    return prims;
}

}  // namespace

const QList<Prim>& tile() {
    // A function-local static is built once, on the first call, and shared by every later call.
    static const QList<Prim> prims = build();
    return prims;
}

void draw(QPainter& p, const Prim& prim, const QPen& stroke, const QBrush& fill) {
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, Line>) {
                p.setPen(stroke);
                p.drawLine(v.a, v.b);
            } else if constexpr (std::is_same_v<T, Circle>) {
                // A filled circle uses only the fill brush, and an outlined circle uses only the
                // stroke.
                p.setPen(v.filled ? Qt::NoPen : stroke);
                p.setBrush(v.filled ? fill : Qt::NoBrush);
                p.drawEllipse(v.centre, v.radius, v.radius);
            } else if constexpr (std::is_same_v<T, Arc>) {
                p.setPen(stroke);
                p.setBrush(Qt::NoBrush);
                const QRectF box(v.centre.x() - v.radius, v.centre.y() - v.radius, 2 * v.radius, 2 * v.radius);
                // Qt takes arc angles in sixteenths of a degree, counter-clockwise. Negating both
                // angles makes them turn clockwise on screen.
                p.drawArc(box, int(-v.startDeg * 16), int(-v.sweepDeg * 16));
            } else if constexpr (std::is_same_v<T, Poly>) {
                p.setPen(stroke);
                p.setBrush(Qt::NoBrush);
                const QPolygonF points(v.points);
                if (v.closed) p.drawPolygon(points);
                else p.drawPolyline(points);
            } else {
                QFont font(u"Roboto"_s);
                font.setPixelSize(std::max(1, int(std::lround(v.fontSize))));
                font.setWeight(QFont::Medium);
                font.setLetterSpacing(QFont::AbsoluteSpacing, 1.4);
                const QFontMetricsF metrics(font);
                const double w = metrics.horizontalAdvance(v.text) - 1.4;  // the trailing spacing does not count
                p.save();
                p.translate(v.centre);
                p.rotate(v.rotationDeg);
                p.setFont(font);
                p.setPen(fill.color());
                // The text's horizontal centre and the middle of its line height sit on the word's
                // centre, before rotation.
                p.drawText(QPointF(-w / 2, -metrics.height() / 2 + metrics.ascent()), v.text);
                p.restore();
            }
        },
        prim);
}

void paintPattern(QPainter& p, QSizeF area, const QColor& color) {
    QPen stroke(color, 1.25, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    const QBrush fill(color);
    // An area 900 wide gives nx = ceil(2.25) = 3, so columns -1 to 3 cover x from -400 to 1600.
    const int nx = int(std::ceil(area.width() / kTile)), ny = int(std::ceil(area.height() / kTile));
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = -1; i <= ny; ++i)
        for (int j = -1; j <= nx; ++j) {
            p.save();
            p.translate(kTile * j, kTile * i);
            for (const Prim& prim : tile()) draw(p, prim, stroke, fill);
            p.restore();
        }
    p.restore();
}

}  // namespace wallpaper_pattern
