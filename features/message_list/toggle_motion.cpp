/*
 * A linear 0–1 ramp: `set` freezes the value reached so far in `from_`, and `value` moves from it
 * by elapsed/`ms_` toward the target.
 */
#include "features/message_list/toggle_motion.h"

#include <algorithm>

void ToggleMotion::set(bool on, double nowMs) {
    if (on == on_) return;
    from_ = value(nowMs);
    start_ = nowMs;
    on_ = on;
}

void ToggleMotion::jump(bool on) {
    on_ = on;
    from_ = on ? 1 : 0;
}

double ToggleMotion::value(double nowMs) const {
    const double target = on_ ? 1 : 0;
    // A zero or negative duration stands at the target at once.
    if (ms_ <= 0) return target;
    const double step = std::max(0.0, nowMs - start_) / ms_;
    return on_ ? std::min(target, from_ + step) : std::max(target, from_ - step);
}

bool ToggleMotion::running(double nowMs) const {
    return value(nowMs) != (on_ ? 1 : 0);
}
