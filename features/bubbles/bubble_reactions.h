#pragma once

// The reactions under a message: one rounded chip per key with the count or, when few
// people reacted, their overlapping faces; wrapped in rows 4 apart.

#include "data/model/models.h"
#include "theme/colors.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QPainter>
#include <QRectF>

namespace reactions_row {

struct ChipLook {
    double height, minWidth, left, rightCount, rightFaces, glyphBox, glyphFont, gapCount, gapFaces, face, faceStep,
        ring, countFont;
};
ChipLook chipLook(bool desktop);

// The faces a chip shows instead of its count; empty means the count.
QList<Person> facesOf(const Reaction& reaction, bool inGroup, const QString& ownUserId, int total);

struct Chip {
    QRectF box;
    QString key;
    QList<Person> faces;
    QString count;
    bool mine = false;
};
struct Row {
    QList<Chip> chips;
    QSizeF size;
    bool operator==(const Row&) const = default;
};
bool operator==(const Chip& a, const Chip& b);

// Chips in order, wrapped at `maxWidth`, 4 between chips and between lines.
Row layOut(const QList<Reaction>& reactions, double maxWidth, bool desktop, bool inGroup, const QString& ownUserId,
           const QFont& countFont);

struct Colors {
    QColor fill, text, mineFill, mineText;
};
void paint(QPainter& p, QPointF topLeft, const Row& row, bool desktop, const Colors& colors, const QFont& countFont,
           const QFont& glyphFont, const RavlenColors& theme);

}  // namespace reactions_row
