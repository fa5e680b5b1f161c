/*
 * Decides how a released tab slide settles and how long it takes, and finds the tab a drag moves
 * towards.
 */
#include "features/chat_list/tab_slide.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tab_slide {

double quinticOut(double t) {
    const double u = t - 1;
    return 1 + u * u * u * u * u;
}

Release release(double s, double w, double v, double ratio, bool caught) {
    const double d = std::abs(s);
    const double fling = std::abs(v) * ratio;
    Release r;
    if (!caught) {
        // Without a catch, staying takes both under a third of the width and a fling under 3500
        // px/s in device pixels.
        r.stay = d < w / 3 && fling < 3500;
    } else if (fling > 1500) {
        // A fast fling decides by its direction.
        r.stay = s < 0 ? v > 0 : v < 0;
    } else {
        r.stay = d < w / 2;
    }
    const double rem = r.stay ? d : w - d;
    const double f = std::min(1.0, rem / w);
    double ms = 0;
    if (std::abs(v) > 0) {
        ms = 4 * std::round(1000 * (w / 2) * (1 + std::sin((f - 0.5) * 0.3 * std::numbers::pi / 2)) / std::abs(v));
    } else {
        // Without velocity: half the width left gives (0.5 + 1) * 100 = 150 ms; the clamp keeps
        // every result within 150..600 ms.
        ms = std::round((rem / w + 1) * 100);
    }
    r.durationMs = int(std::clamp(ms, 150.0, 600.0));
    r.target = r.stay ? 0 : (s < 0 ? -w : w);
    return r;
}

int neighbourOf(int current, double offset, int tabCount) {
    if (offset == 0) return -1;
    const int n = offset < 0 ? current + 1 : current - 1;
    return n >= 0 && n < tabCount ? n : -1;
}

}  // namespace tab_slide
