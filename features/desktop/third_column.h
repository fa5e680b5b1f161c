#pragma once

// Whether the third column (932 app pixels of columns width at least) can be shown, and the
// window's growth for it and shrinking back. Sizes are app pixels unless named window
// units; k is window units per app pixel (ui_scale::windowPixelsPerAppPixel).

#include <QRectF>

#include <optional>

namespace third_column {

inline constexpr double kNeededWidth = 932;
inline constexpr double kMinWidth = 292, kMaxWidth = 392;
// The kept growth meaning "grew by exactly the third column's width".
inline constexpr double kGrewByColumn = -1;

// What the rules ask of the window, in window units.
class GrowingWindow {
public:
    virtual ~GrowingWindow() = default;
    // The work area of the window's screen; none when the screen query failed.
    virtual std::optional<QRectF> workArea() const = 0;
    virtual QRectF bounds() const = 0;
    virtual void setBounds(const QRectF& bounds) = 0;
    virtual bool isMaximized() const = 0;
};

// The preferred third width kept within 292 .. 392.
double thirdWidthFor(double preferred);

bool canShowThirdColumn(const GrowingWindow& window, double columnsWidth, double k);

struct Growth {
    double extendedBy = 0;  // app pixels, kGrewByColumn, or 0 for none
    double listRatio = 0;
    double width = 0;  // the third column's width
    bool operator==(const Growth&) const = default;
};

// Grows the window to the right as far as its work area allows (moving it left only as far
// as needed) and answers what to keep in the settings.
Growth growForThirdColumn(GrowingWindow& window, double columnsWidth, double listRatio, double preferredWidth,
                          double k);

// Narrows the window by what it grew (the column's current width for kGrewByColumn) and
// answers the new list ratio; a maximised window stays as it is.
double shrinkAfterThirdColumn(GrowingWindow& window, double thirdWidth, double columnsWidth, double extendedBy,
                              double listRatio, double k);

}  // namespace third_column
