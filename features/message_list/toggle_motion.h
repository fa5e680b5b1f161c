#pragma once

// A value that runs linearly between 0 and 1 over a fixed time and turns back from where it
// stands when its target flips midway: the fades of the list's buttons and sticky day pill.
// It reads a time it is given, so tests step a fake clock.

class ToggleMotion {
public:
    ToggleMotion(double durationMs, bool on) : ms_(durationMs), from_(on ? 1 : 0), on_(on) {}

    // Runs toward `on` from the value at `nowMs`; the same target again changes nothing.
    void set(bool on, double nowMs);
    // Stands at the end of `on` at once.
    void jump(bool on);

    bool on() const { return on_; }
    double value(double nowMs) const;
    bool running(double nowMs) const;

private:
    double ms_;
    double from_;
    double start_ = 0;
    bool on_;
};
