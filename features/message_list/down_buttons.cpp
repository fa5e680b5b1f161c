/*
 * Plans the motion of the scroll-down and mention buttons. DownButtonRule decides the down
 * button's visibility from scroll steps; chat_motion gives durations and easing curves;
 * DownButtonsMotion holds the animated shown states and both counters, advanced by update with a
 * clock in milliseconds and read through Counter::look.
 */
#include "features/message_list/down_buttons.h"

#include "widgets/curves.h"

#include <algorithm>
#include <cstdlib>

// Positive steps add up while hidden: steps of 60 and 50 reach 110, which shows the button and
// resets travel. Negative steps hide it only when it was shown by scrolling, once they sum below
// -100.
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

CounterChange counterChange(int oldCount, int newCount) {
    // Jumps of more than 99 are not animated: 0 to 5 comes, 5 to 0 goes, 3 to 4 replaces, 0 to 150
    // is none.
    if (oldCount == newCount || std::abs(oldCount - newCount) > 99) return CounterChange::none;
    if (oldCount <= 0) return CounterChange::come;
    if (newCount <= 0) return CounterChange::go;
    return CounterChange::replace;
}

double counterSwell(bool rising, double t) {
    if (!rising) return 1;
    // A rising count swells by up to a tenth during the first half and eases back during the
    // second.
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
    // Example: 5 screens of distance takes 300 + 500 = 800 ms and animates only the last viewport
    // height; under one screen, 600 ms covers the whole distance.
    if (viewportHeight <= 0 || distance < viewportHeight) return {600, distance};
    // Longer ways take a little longer, within the bounds the last screen is animated in.
    const double screens = distance / viewportHeight;
    return {std::clamp(300 + 100 * screens, 300.0, 1300.0), viewportHeight};
}

}  // namespace chat_motion

namespace chat_motion {

DownButtonLook buttonLook(double t) {
    const double e = curves::easeOut(std::clamp(t, 0.0, 1.0));
    // The eased value gives the three looks together: e itself, a scale from 0.7 to 1, and an
    // offset of 80 times (1 - e).
    return {e, 0.7 + 0.3 * e, 80 * (1 - e)};
}

double mentionLift(double downShown, double counterShown) {
    const double v = curves::easeOut(std::clamp(downShown, 0.0, 1.0));
    const double c = curves::easeOut(std::clamp(counterShown, 0.0, 1.0));
    // Lifts by 66, or by up to 76 while the counter shows, scaled by how far the down button is
    // shown.
    return (66 + 10 * c) * v;
}

double counterScale(const CounterLook& look) {
    const double t = std::clamp(look.t, 0.0, 1.0);
    switch (look.change) {
    case CounterChange::come: {
        // Back-out: past 1 by about a tenth, then settling.
        const double s = 1.70158, u = t - 1;
        // At t 0 this gives 0, since u is -1, and at t 1 it gives 1.
        return 1 + u * u * ((s + 1) * u + s);
    }
    case CounterChange::go: return 1 - curves::easeOut(t);
    case CounterChange::replace:
    case CounterChange::none: break;
    }
    return 1;
}

}  // namespace chat_motion

DownButtonsMotion::DownButtonsMotion(const Inputs& first)
    : in_(first), down_(280, first.downVisible), mention_(280, first.mentionVisible),
      counter_(280, first.downCount >= 1) {
    downCount_.count = first.downCount;
    mentionCount_.count = first.mentionCount;
}

void DownButtonsMotion::update(const Inputs& next, double nowMs) {
    down_.set(next.downVisible, nowMs);
    mention_.set(next.mentionVisible, nowMs);
    counter_.set(next.downCount >= 1, nowMs);
    downCount_.set(next.downCount, nowMs);
    mentionCount_.set(next.mentionCount, nowMs);
    in_ = next;
}

bool DownButtonsMotion::running(double nowMs) const {
    return down_.running(nowMs) || mention_.running(nowMs) || counter_.running(nowMs) || downCount_.running(nowMs) ||
           mentionCount_.running(nowMs);
}

// Keeps the old count and the direction so look can animate from the previous value to the new
// one.
void DownButtonsMotion::Counter::set(int next, double nowMs) {
    if (next == count) return;
    previous = count;
    rising = count < next;
    change = chat_motion::counterChange(count, next);
    count = next;
    start = nowMs;
}

CounterLook DownButtonsMotion::Counter::look(double nowMs) const {
    const int ms = chat_motion::counterChangeMs(change);
    // A change of none lasts 0 ms, so t is 1 at once and running reports false.
    const double t = ms > 0 ? std::clamp((nowMs - start) / ms, 0.0, 1.0) : 1;
    // A finished change is no change: the pill stands still with its count.
    if (t >= 1) return {count, previous, chat_motion::CounterChange::none, rising, 1};
    return {count, previous, change, rising, t};
}

bool DownButtonsMotion::Counter::running(double nowMs) const {
    return look(nowMs).change != chat_motion::CounterChange::none;
}
