#pragma once

// The drawings of avatars, shared by every view that shows one: the placeholder circle
// with initials, the picture clipped to a circle, the Saved Messages sign with its
// bookmark, the chat-kind and archive circles and the online dot.

#include "theme/colors.h"
#include "theme/typography.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace avatar_paint {

// A brush of a theme gradient over `box`.
QBrush gradientBrush(const LinearGradient& gradient, const QRectF& box);

// The circle of gradient `index` with the initials at 0.35 of the diameter.
void placeholder(QPainter& p, const QRectF& box, const RavlenColors& colors, const TextStyle& initialsStyle, int index,
                 const QString& initials);

// The picture covering the square, clipped to its circle.
void picture(QPainter& p, const QRectF& box, const QImage& image);

// The outline of the bookmark in the centred square of side s (the shorter side of `area`).
QPainterPath bookmarkPath(const QRectF& area);
void savedAvatar(QPainter& p, const QRectF& box, const RavlenColors& colors);

// A circle of gradient (index mod the gradients, non-negative) with a Material icon.
void kindAvatar(QPainter& p, const QRectF& box, const RavlenColors& colors, int index, const QString& icon,
                double iconSize);
void archiveAvatar(QPainter& p, const QRectF& box, const RavlenColors& colors);

// A filled circle with a 2-pixel border of `border` colour.
void dot(QPainter& p, const QRectF& box, const QColor& fill, const QColor& border);

// Non-negative index mod n.
int wrapIndex(int index, int n);

// The desktop online dot: 12 × 12 at (size − 11, size − 13) from the avatar's top-left.
QRectF desktopDotBox(double size);
inline constexpr quint32 kDesktopDotFill = 0xFF4DC920;

}  // namespace avatar_paint
