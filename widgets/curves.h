#pragma once

// The animation curves the shared views move by: each maps the linear time t (0..1) of
// an animation to its drawn progress, 0 at t = 0 and 1 at t = 1.

namespace curves {

// The cubic Bézier curve from (0, 0) to (1, 1) through the control points (x1, y1) and
// (x2, y2), as CSS timing functions are given.
double cubic(double x1, double y1, double x2, double y2, double t);

double easeOut(double t);       // (0, 0, 0.58, 1)
double easeOutQuint(double t);  // (0.23, 1, 0.32, 1)
// The same curve played backwards in time: a fade-out that mirrors its fade-in.
double flipped(double (*curve)(double), double t);

// A rise eased over `durationMs`: from + (target - from) · (1 - u²), u = 1 - elapsed / duration.
double easeOutStep(double from, double target, double elapsedMs, double durationMs);

}  // namespace curves
