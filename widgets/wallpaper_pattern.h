#pragma once

// The pattern laid over chat wallpapers: exactly 200 small line drawings and words in a
// 400 × 400 tile, drawn in list order with one stroke and one fill of the pattern colour.

#include <QList>
#include <QPainter>
#include <QPointF>
#include <QString>

#include <variant>

namespace wallpaper_pattern {

struct Line {
    QPointF a, b;
};
struct Circle {
    QPointF centre;
    double radius;
    bool filled;
};
struct Arc {
    QPointF centre;
    double radius, startDeg, sweepDeg;
};
struct Poly {
    QList<QPointF> points;
    bool closed;
};
struct Word {
    QString text;
    QPointF centre;
    double rotationDeg, fontSize;
};

using Prim = std::variant<Line, Circle, Arc, Poly, Word>;

inline constexpr double kTile = 400;

// The constant list: seven words first, then the drawings.
const QList<Prim>& tile();

void draw(QPainter& p, const Prim& prim, const QPen& stroke, const QBrush& fill);

// Every tile row −1..ny and column −1..nx (so drawings crossing a border are whole).
void paintPattern(QPainter& p, QSizeF area, const QColor& color);

}  // namespace wallpaper_pattern
