/*
 * Decides when the jump-down button shows while scrolling, and plans how its counter and the
 * scroll down to the newest message animate. Only DownButtonRule keeps state between calls:
 * visibility, whether scrolling caused it, and the summed travel.
 */
#include "features/chat/down_buttons.h"

#include "widgets/curves.h"

#include <algorithm>
#include <cstdlib>

// Summed travel toward newer messages above 100 shows the button, e.g. steps of 60 and 50 reach
// 110. Travel back below -100 hides it only if scrolling showed it.
void DownButtonRule::scrolled(bool newestOnScreen, double d) {
    if (newestOnScreen) {
        if (d >= 0) visible_ = false;
        return;
    }
    if (d > 0) {
        if (visible_) return;
        travel_ += d;
        if (travel_ > 100) travel_ = 0, visible_ = true, byScroll_ = true;
    } else if (byScroll_ && visible_) {
        travel_ += d;
        if (travel_ < -100) visible_ = false, travel_ = 0;
    }
}

namespace chat_motion {

// 0→3 comes, 3→0 goes, 3→5 replaces; a jump of more than 99, like 5→150, gets no animation.
CounterChange counterChange(int oldCount, int newCount) {
    if (oldCount == newCount || std::abs(oldCount - newCount) > 99) return CounterChange::none;
    if (oldCount <= 0) return CounterChange::come;
    if (newCount <= 0) return CounterChange::go;
    return CounterChange::replace;
}

double counterSwell(bool rising, double t) {
    if (!rising) return 1;
    if (t <= 0.5) return 1 + 0.1 * curves::easeOut(std::clamp(2 * t, 0.0, 1.0));
    return 1 + 0.1 * curves::cubic(0.42, 0, 1, 1, std::clamp(1 - 2 * (t - 0.5), 0.0, 1.0));
}

int counterChangeMs(CounterChange change) {
    switch (change) {
    case CounterChange::come: return 220;
    case CounterChange::go: return 150;
    case CounterChange::replace: return 430;
    case CounterChange::none: break;
    }
    return 0;
}

std::pair<double, double> scrollDownPlan(double distance, double viewportHeight) {
    // Short ways animate the whole distance in 600 ms. From 3 screens on, the duration is 300 +
    // 100 × 3 = 600 ms, capped at 1300, and only the last screen is animated.
    if (viewportHeight <= 0 || distance < viewportHeight) return {600, distance};
    // Longer ways take a little longer, within the bounds the last screen is animated in.
    const double screens = distance / viewportHeight;
    return {std::clamp(300 + 100 * screens, 300.0, 1300.0), viewportHeight};
}

}  // namespace chat_motion
