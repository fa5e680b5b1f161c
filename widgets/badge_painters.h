#pragma once

// The drawings of the small marks on avatars and beside names: the verified rosette with
// its tick, and the three network badges (a ring, a disc and the network's glyph).

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>

namespace badge_paint {

// The eight-lobed rosette through 145 points, radius swinging between 0.82 and 1.0 of s / 2.
QPainterPath rosette(const QRectF& area);
// The tick's three points.
QPolygonF verifiedTick(const QRectF& area);
void verifiedBadge(QPainter& p, const QRectF& area, const QColor& fill, const QColor& tick);

// The ring (s / 2) and the disc (s / 2 − 0.11 s) every network badge starts with; answers r.
double ringAndDisc(QPainter& p, const QRectF& area, const QColor& fill, const QColor& ring);

// The paper plane in the square of side 2r whose corner is c − (r, r).
QPolygonF paperPlane(QPointF centre, double r);
void telegramBadge(QPainter& p, const QRectF& area, const QColor& fill, const QColor& glyph, const QColor& ring);
void whatsAppBadge(QPainter& p, const QRectF& area, const QColor& fill, const QColor& glyph, const QColor& ring);
void instagramBadge(QPainter& p, const QRectF& area, const QColor& fill, const QColor& glyph, const QColor& ring);

}  // namespace badge_paint
