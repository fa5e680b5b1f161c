#pragma once

// Room at the bottom of the chat screen for an on-screen keyboard or the composer panel,
// and the check that notes a keyboard-sized inset left on screen with no keyboard. On the
// desktop the inset stays 0; the rules stand for the hosts that have one.

#include <QString>

#include <functional>
#include <optional>

namespace keyboard_room {

struct RoomInputs {
    double inset = 0;
    bool panelOpen = false;
    bool searching = false;
    bool waiting = false;  // the composer awaits the keyboard after the panel closed
    double panelHeight = 0;
    std::optional<double> bottomBar;
    double safeBottom = 0;
};

// The room the chat screen keeps under its input.
double roomFor(const RoomInputs& in);

}  // namespace keyboard_room

// Follows the bottom inset: every change is reported, and a height that held still over one
// whole frame is reported once as the rest height.
class KeyboardRoomState {
public:
    std::function<void(double)> onInset;
    std::function<void(double)> onRest;

    // A build with the current inset; true when a frame should be awaited.
    bool build(double inset);
    // The frame after a build ran; true when another frame must be awaited.
    bool frame();

private:
    std::optional<double> last_;
    std::optional<double> rested_;
    std::optional<double> watched_;
};

// What can be asked of the system keyboard; nothing can where there is none.
class PhoneKeyboard {
public:
    virtual ~PhoneKeyboard() = default;
    virtual std::optional<bool> settle() = 0;  // shown, not shown, or cannot tell
};

class NoPhoneKeyboard final : public PhoneKeyboard {
public:
    std::optional<bool> settle() override { return std::nullopt; }
};

// Every 500 ms while an inset is on screen: a stable inset with no keyboard shown is noted
// once; a system that cannot tell switches the check off for the run.
class KeyboardCheck {
public:
    explicit KeyboardCheck(PhoneKeyboard& keyboard) : keyboard_(keyboard) {}
    std::function<void(const QString& text)> note;

    void look(double bottom, const QString& lifecycle, qint64 secondsSinceResume);
    void rest();
    bool disabled() const { return disabled_; }

private:
    PhoneKeyboard& keyboard_;
    double lastHeight_ = 0;
    bool reported_ = false;
    bool disabled_ = false;
};
