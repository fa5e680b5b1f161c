/*
 * Sizes the window and the columns as the third column comes and goes. The column's width is
 * clamped to its limits, the window grows into its work area when the columns are too narrow, and
 * the list ratio is rescaled so the list keeps its width. Widths are in app pixels, and k converts
 * them into window pixels.
 */
#include "features/desktop/third_column.h"

#include <algorithm>

namespace third_column {

double thirdWidthFor(double preferred) {
    return std::clamp(preferred, kMinWidth, kMaxWidth);
}

bool canShowThirdColumn(const GrowingWindow& window, double columnsWidth, double k) {
    if (columnsWidth >= kNeededWidth) return true;
    const auto area = window.workArea();
    if (!area) return false;
    // Room is how much wider the work area is than the window. The shortfall is scaled by k: 200
    // short at k = 1.5 needs 300.
    const double room = std::max(0.0, area->width() - window.bounds().width());
    return room >= (kNeededWidth - columnsWidth) * k;
}

Growth growForThirdColumn(GrowingWindow& window, double columnsWidth, double listRatio, double preferredWidth,
                          double k) {
    double g = thirdWidthFor(preferredWidth);
    const auto area = window.workArea();
    const QRectF bounds = window.bounds();
    const auto extendBy = [&](double x) -> double {
        if (!area || k <= 0) return 0;
        const double room = std::max(0.0, area->width() - bounds.width());
        const double add = std::min(x * k, room);
        const double width = bounds.width() + add;
        // Shifts the window left when the wider window would pass the work area's right edge.
        const double left = std::min(bounds.left(), area->right() - width);
        if (left != bounds.left() || width != bounds.width())
            window.setBounds(QRectF(left, bounds.top(), width, bounds.height()));
        return add / k;
    };
    // QRectF::right() is left + width, the edge itself.
    const auto fitsRight = [&](double x) { return area && bounds.right() + x * k <= area->right(); };
    // Tries the preferred width, then the minimum. Columns that are already wide enough grow
    // nothing; otherwise the window grows by whatever room there is, up to the minimum.
    double h = 0;
    if (fitsRight(g)) {
        h = extendBy(g);
    } else if (fitsRight(kMinWidth)) {
        h = extendBy(kMinWidth);
        g = kMinWidth;
    } else if (columnsWidth >= kNeededWidth) {
        h = 0;
    } else {
        h = extendBy(kMinWidth);
    }
    if (h == 0) return {0, listRatio, preferredWidth};
    // The list keeps its absolute width, so its share of the wider columns shrinks.
    return {h == g ? kGrewByColumn : h, listRatio * columnsWidth / (columnsWidth + h), g};
}

double shrinkAfterThirdColumn(GrowingWindow& window, double thirdWidth, double columnsWidth, double extendedBy,
                              double listRatio, double k) {
    if (window.isMaximized()) return listRatio;
    const double e = extendedBy == kGrewByColumn ? thirdWidth : extendedBy;
    if (e <= 0) return listRatio;
    const QRectF bounds = window.bounds();
    window.setBounds(QRectF(bounds.left(), bounds.top(), bounds.width() - e * k, bounds.height()));
    // A growth as wide as the columns themselves would leave no list to keep a ratio of.
    if (columnsWidth - e <= 0) return listRatio;
    // Reverses the growth's ratio: 0.231 × 1300 / 1000 ≈ 0.3.
    return listRatio * columnsWidth / (columnsWidth - e);
}

}  // namespace third_column
