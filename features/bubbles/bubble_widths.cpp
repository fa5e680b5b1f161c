/*
 * Derives the width limits of message rows from the view size alone. A view whose short side
 * reaches 600 counts as a tablet, and its cell shrinks to the side left beside a side column;
 * otherwise the cell is the view's width or its short side. The other limits subtract fixed
 * margins, take extra room off when a sender's avatar column shows, and clamp the result to floors
 * and caps.
 */
#include "features/bubbles/bubble_widths.h"

#include <algorithm>
#include <cmath>

namespace {

double shortOf(QSizeF s) {
    return std::min(s.width(), s.height());
}
double longOf(QSizeF s) {
    return std::max(s.width(), s.height());
}

}  // namespace

namespace bubble_widths {

bool telegramTablet(QSizeF size) {
    return shortOf(size) >= 600;
}

// The width left beside a side column of at least 320, or 35% of a side. For 800×1200 the short
// side exceeds 690, giving 800 − max(280, 320) = 480. For 650×1000 it gives min(650, 1000 −
// max(350, 320)) = 650.
double telegramMinTabletSide(QSizeF size) {
    const double s = shortOf(size), l = longOf(size);
    if (s > 690) return s - std::max(35 * s / 100, 320.0);
    return std::min(s, l - std::max(35 * l / 100, 320.0));
}

double telegramCellShortSide(QSizeF size) {
    return telegramTablet(size) ? telegramMinTabletSide(size) : shortOf(size);
}
double telegramCellWidth(QSizeF size) {
    return telegramTablet(size) ? telegramMinTabletSide(size) : size.width();
}

double telegramTextParent(QSizeF size) {
    if (telegramTablet(size)) return telegramMinTabletSide(size);
    // Outside tablets, a landscape view gives its text 50 less than its width.
    return size.width() > size.height() ? size.width() - 50 : size.width();
}

double linkPreviewMaxWidth(QSizeF size, bool sender) {
    return std::max(138.0, telegramCellWidth(size) - 80 - (sender ? 52 : 0));
}

double contactBodyWidth(QSizeF size, bool sender) {
    return std::max(160.0, std::min(270.0, telegramCellWidth(size) - 50 - (sender ? 52 : 0)) - 13);
}

double locationMapWidth(QSizeF size, bool sender, bool hasVenue) {
    return std::max(120.0, std::min(289.0, telegramCellWidth(size) - 50 - (sender ? 52 : 0)) - 4 - (hasVenue ? 17 : 8));
}

double pollBodyWidthOf(double textMax) {
    return std::min(textMax, 500.0) + 31 - 13;
}

double albumMaxWidth(QSizeF size, bool sender) {
    const double base = telegramTablet(size) ? telegramMinTabletSide(size) : size.width();
    return std::max(120.0, base * 0.8 - 9 - (sender ? 48 : 0));
}

double stickerQuoteMaxWidth(QSizeF size, bool sender, double mediaWidth) {
    return std::max(60.0, telegramCellShortSide(size) - (sender ? 42 : 0) - (mediaWidth + 12) - 57);
}

// Label widths are rounded up, each button adds 16 and neighbours sit 5 apart. A row of 40.2 and
// 60 wants (60 + 16) × 2 + 5 = 157. The widest row decides, and empty rows count for nothing.
double wantedKeyboardWidth(const QList<QList<double>>& rows) {
    double wanted = 0;
    for (const auto& row : rows) {
        if (row.isEmpty()) continue;
        const double w = std::ceil(*std::max_element(row.begin(), row.end()));
        const auto n = double(row.size());
        wanted = std::max(wanted, (w + 4 + 12) * n + 5 * (n - 1));
    }
    return wanted;
}

double botKeyboardWidth(bool sender, QSizeF size, double bodyWidth, double wanted) {
    // A keyboard that fits keeps the body's width; a wider one grows up to the cap, but never
    // below the body.
    if (wanted <= bodyWidth) return bodyWidth;
    const double cap = telegramCellShortSide(size) - (telegramTablet(size) ? 0 : 5) - 10 - (sender ? 52 : 0);
    return std::max(bodyWidth, std::min(wanted, cap));
}

}  // namespace bubble_widths

namespace message_bubble {

double bubbleMaxWidth(QSizeF size, bool sender, bool desktop) {
    // Desktop: the view width less 72 (and 40 more with senders), kept between 160 and 430. A
    // 600-wide view with senders gives min(430, 488) = 430.
    if (desktop) return std::max(160.0, std::min(430.0, size.width() - 72 - (sender ? 40 : 0)));
    return std::max(160.0, bubble_widths::telegramCellShortSide(size) - 80 - (sender ? 42 : 0));
}

double messageTextMaxWidth(QSizeF size, bool sender, bool desktop) {
    // Desktop text is 22 narrower than its bubble.
    if (desktop) return bubbleMaxWidth(size, sender, true) - 22;
    return std::max(138.0, bubble_widths::telegramTextParent(size) - 80 - (sender ? 52 : 0));
}

}  // namespace message_bubble
