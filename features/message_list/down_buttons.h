#pragma once

// When the down button shows, how its counter changes animate, and how the way down to the
// newest message is covered.

#include "features/message_list/toggle_motion.h"

#include <optional>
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

// One button at a moment of its 280 ms animation: it fades in, grows from 0.7 and rises
// from 80 below its place; while not fully hidden it is drawn, and only a visible one
// takes clicks.
struct DownButtonLook {
    double opacity = 0;
    double scale = 0.7;
    double drop = 80;
    bool operator==(const DownButtonLook&) const = default;
};

// A counter pill at a moment of its change.
struct CounterLook {
    int count = 0;
    int previous = 0;
    chat_motion::CounterChange change = chat_motion::CounterChange::none;
    bool rising = false;
    double t = 1;  // progress of the change, 0..1
};

namespace chat_motion {

// The look of a button whose linear animation stands at t.
DownButtonLook buttonLook(double t);
// How far the mention button stands above its own place: above the down button while that
// shows, 10 higher while the down counter shows (linear animation values, eased here).
double mentionLift(double downShown, double counterShown);
// The scale of a counter pill: an overshooting grow while it comes, a shrink while it goes.
double counterScale(const CounterLook& look);

}  // namespace chat_motion

// The animations of the down and mention buttons and their counters, following the list's
// inputs; the view paints what it says at the clock's time.
class DownButtonsMotion {
public:
    struct Inputs {
        bool downVisible = false;
        int downCount = 0;
        bool mentionVisible = false;
        int mentionCount = 0;
        bool operator==(const Inputs&) const = default;
    };

    explicit DownButtonsMotion(const Inputs& first);
    void update(const Inputs& next, double nowMs);
    const Inputs& inputs() const { return in_; }

    DownButtonLook down(double nowMs) const { return chat_motion::buttonLook(down_.value(nowMs)); }
    DownButtonLook mention(double nowMs) const { return chat_motion::buttonLook(mention_.value(nowMs)); }
    double mentionLift(double nowMs) const {
        return chat_motion::mentionLift(down_.value(nowMs), counter_.value(nowMs));
    }
    CounterLook downCounter(double nowMs) const { return downCount_.look(nowMs); }
    CounterLook mentionCounter(double nowMs) const { return mentionCount_.look(nowMs); }
    bool running(double nowMs) const;

private:
    struct Counter {
        int count = 0;
        int previous = 0;
        chat_motion::CounterChange change = chat_motion::CounterChange::none;
        bool rising = false;
        double start = 0;
        void set(int next, double nowMs);
        CounterLook look(double nowMs) const;
        bool running(double nowMs) const;
    };

    Inputs in_;
    ToggleMotion down_;
    ToggleMotion mention_;
    ToggleMotion counter_;
    Counter downCount_, mentionCount_;
};
