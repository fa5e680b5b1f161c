#pragma once

// The interface scale: every logical size of the shared views is multiplied by it. The
// setting holds a percentage, 0 meaning "follow the screen" (the toolkit's own device pixel
// ratio already does that, so the factor is then 1).

#include <QMarginsF>
#include <QRectF>
#include <QSizeF>

namespace ui_scale {

// The factor of a setting in percent: 0 or less follows the screen (1); otherwise percent / 100.
double factorOf(int percent);

// The factor in force for this process, 1 until set.
double factor();
void setFactor(double factor);

// A logical size of the design in the view's coordinates.
inline double px(double logical) { return logical * factor(); }
inline QSizeF px(QSizeF logical) { return logical * factor(); }
inline int pxi(double logical) { return int(logical * factor() + 0.5); }

}  // namespace ui_scale
