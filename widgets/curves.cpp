#include "widgets/curves.h"

#include <algorithm>
#include <cmath>

namespace curves {

namespace {

double bezier(double a, double b, double s) {
    // One coordinate of the curve with end points 0 and 1.
    const double r = 1 - s;
    return 3 * a * r * r * s + 3 * b * r * s * s + s * s * s;
}

}  // namespace

double cubic(double x1, double y1, double x2, double y2, double t) {
    if (t <= 0) return 0;
    if (t >= 1) return 1;
    // x is monotonic in s for control points inside 0..1: bisection finds s with x(s) = t.
    double lo = 0, hi = 1, s = t;
    for (int i = 0; i < 48; ++i) {
        s = (lo + hi) / 2;
        const double x = bezier(x1, x2, s);
        if (std::abs(x - t) < 1e-7) break;
        (x < t ? lo : hi) = s;
    }
    return bezier(y1, y2, s);
}

double easeOut(double t) {
    return cubic(0, 0, 0.58, 1, t);
}
double easeOutQuint(double t) {
    return cubic(0.23, 1, 0.32, 1, t);
}
double flipped(double (*curve)(double), double t) {
    return 1 - curve(1 - t);
}

double easeOutStep(double from, double target, double elapsedMs, double durationMs) {
    if (durationMs <= 0 || elapsedMs >= durationMs) return target;
    const double u = 1 - std::max(0.0, elapsedMs) / durationMs;
    return from + (target - from) * (1 - u * u);
}

}  // namespace curves
