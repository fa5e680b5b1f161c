/*
 * Turns the inset and panel state into the room kept under the input. It also follows the inset
 * frame by frame, so that a height held through a whole frame is reported once as the rest height.
 * KeyboardCheck polls a steady inset and asks the system keyboard whether it is really shown.
 */
#include "features/composer/keyboard_room.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace keyboard_room {

// With a search open, the keyboard sits above the panel, so the two heights add: an inset of 300
// and a panel of 250 give 550, and a safe bottom of 34 leaves 516.
double roomFor(const RoomInputs& in) {
    double room = in.inset;
    if (in.panelOpen && in.searching) room = in.inset + in.panelHeight;
    else if (in.panelOpen || in.waiting) room = std::max(in.inset, in.panelHeight);
    if (in.bottomBar) room = std::max(room, *in.bottomBar);
    return std::max(0.0, room - in.safeBottom);
}

}  // namespace keyboard_room

bool KeyboardRoomState::build(double inset) {
    if (last_ == inset) return false;
    if (!last_ && inset == 0) rested_ = 0;  // the first zero is at rest already
    last_ = inset;
    if (onInset) onInset(inset);
    if (rested_ == inset) return false;
    // Only one frame is watched at a time; frame() then compares against the latest inset.
    if (watched_) return false;  // a frame is awaited already
    watched_ = inset;
    return true;
}

bool KeyboardRoomState::frame() {
    if (!watched_) return false;
    const double v = *std::exchange(watched_, std::nullopt);
    if (last_ == v) {
        if (rested_ != v) {
            rested_ = v;
            if (onRest) onRest(v);
        }
        return false;
    }
    watched_ = last_;
    return true;
}

void KeyboardCheck::rest() {
    lastHeight_ = 0;
    reported_ = false;
}

void KeyboardCheck::look(double bottom, const QString& lifecycle, qint64 secondsSinceResume) {
    if (disabled_ || bottom <= 0) return rest();
    const bool same = bottom == lastHeight_;
    lastHeight_ = bottom;
    if (!same) {
        reported_ = false;
        return;
    }
    // The keyboard is asked only after the same height was seen on two looks in a row.
    const auto shown = keyboard_.settle();
    if (!shown) {
        disabled_ = true;
        return rest();
    }
    if (!*shown && !reported_) {
        reported_ = true;
        if (note)
            note(u"A keyboard height of %1 px stayed with no keyboard shown (%2, %3 s since the app came back)"_s
                     .arg(qRound(bottom))
                     .arg(lifecycle.isEmpty() ? u"started"_s : lifecycle)
                     .arg(secondsSinceResume));
    }
}
