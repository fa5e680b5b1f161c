#pragma once

// The interface scale: every logical size of the shared views is multiplied by it. The
// setting holds a percentage, 0 meaning "follow the screen" (the toolkit's own device pixel
// ratio already does that, so the factor is then 1).
//
// Two units meet here: window units, the toolkit's device-independent pixels that the window
// manager and the screen geometry speak, and app pixels, the layout's own pixels. A chosen
// percentage is what one app pixel is in physical pixels, so on a screen the toolkit already
// scales by its device pixel ratio one app pixel is percent / 100 / ratio window units.

#include <QMarginsF>
#include <QRectF>
#include <QSizeF>

namespace ui_scale {

// Physical pixels per app pixel: percent / 100, or the screen's ratio for 0 (or less).
double effectiveRatio(int percent, double systemRatio);

// Window units per app pixel: the effective ratio over the screen's ratio; 1 when following
// the screen. Pointer distances given in window units are divided by it.
double windowPixelsPerAppPixel(int percent, double systemRatio);

// The percentage a screen ratio stands for, as the scale card shows it: to the nearest 5
// (halves away from zero), kept within 50 .. 300.
int systemScalePercent(double systemRatio);

// The factor of a setting on a screen of that ratio (windowPixelsPerAppPixel).
inline double factorOf(int percent, double systemRatio = 1.0) {
    return windowPixelsPerAppPixel(percent, systemRatio);
}

// The factor in force for this process, 1 until set.
double factor();
void setFactor(double factor);

// A logical size of the design in the view's coordinates.
inline double px(double logical) {
    return logical * factor();
}
inline QSizeF px(QSizeF logical) {
    return logical * factor();
}
inline int pxi(double logical) {
    return int(logical * factor() + 0.5);
}

}  // namespace ui_scale
