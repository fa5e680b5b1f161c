#pragma once

// Every width limit of a message row: pure functions of the view size (not the screen), of
// whether the row shows a sender (room for the avatar column) and of the look.

#include <QList>
#include <QSizeF>

namespace bubble_widths {

bool telegramTablet(QSizeF size);
double telegramMinTabletSide(QSizeF size);
double telegramCellShortSide(QSizeF size);
double telegramCellWidth(QSizeF size);
double telegramTextParent(QSizeF size);
double linkPreviewMaxWidth(QSizeF size, bool sender);
double contactBodyWidth(QSizeF size, bool sender);
double locationMapWidth(QSizeF size, bool sender, bool hasVenue);
double pollBodyWidthOf(double textMax);
double albumMaxWidth(QSizeF size, bool sender);
double stickerQuoteMaxWidth(QSizeF size, bool sender, double mediaWidth);
// Rows of label widths: every button as wide as the widest label of its row plus 16, 5 apart.
double wantedKeyboardWidth(const QList<QList<double>>& rows);
double botKeyboardWidth(bool sender, QSizeF size, double bodyWidth, double wanted);

}  // namespace bubble_widths

namespace message_bubble {

double bubbleMaxWidth(QSizeF size, bool sender, bool desktop);
double messageTextMaxWidth(QSizeF size, bool sender, bool desktop);

}  // namespace message_bubble
