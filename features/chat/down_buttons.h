#pragma once

// When the down button shows, how its counter changes animate, and how the way down to the
// newest message is covered.

#include <utility>

class DownButtonRule {
public:
    void show() { visible_ = true, byScroll_ = false; }
    void hide() { visible_ = false; }
    // `towardNewer` > 0 moves toward newer messages.
    void scrolled(bool newestOnScreen, double towardNewer);

    bool visible() const { return visible_; }
    bool byScroll() const { return byScroll_; }

private:
    bool visible_ = false;
    bool byScroll_ = false;
    double travel_ = 0;
};

namespace chat_motion {

enum class CounterChange { none, come, go, replace };

CounterChange counterChange(int oldCount, int newCount);
// Duration of the counter's animation for a change; 0 for none.
int counterChangeMs(CounterChange change);

// The scale of a rising counter at progress t: up to 1.1 at half time and back to 1; 1 when
// the count falls.
double counterSwell(bool rising, double t);

// (duration in ms, distance from the bottom the animation starts at).
std::pair<double, double> scrollDownPlan(double distance, double viewportHeight);

}  // namespace chat_motion
