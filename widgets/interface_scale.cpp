#include "widgets/interface_scale.h"

#include <algorithm>
#include <cmath>

namespace ui_scale {

namespace {
double current = 1;

// A screen that reports nothing usable counts as unscaled.
double usable(double ratio) {
    return ratio > 0 && std::isfinite(ratio) ? ratio : 1.0;
}
}  // namespace

double effectiveRatio(int percent, double systemRatio) {
    return percent <= 0 ? usable(systemRatio) : percent / 100.0;
}

double windowPixelsPerAppPixel(int percent, double systemRatio) {
    return effectiveRatio(percent, systemRatio) / usable(systemRatio);
}

int systemScalePercent(double systemRatio) {
    const double steps = std::round(usable(systemRatio) * 100.0 / 5.0);  // std::round: halves away from zero
    return std::clamp(int(steps) * 5, 50, 300);
}

double factor() {
    return current;
}
void setFactor(double f) {
    current = f > 0 && std::isfinite(f) ? f : 1.0;
}

}  // namespace ui_scale
