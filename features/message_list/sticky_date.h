#pragma once

// The day pill that stays at the top of the message list while it scrolls: it shows the day
// of the row at the top of the band, fades in and out over 150 ms as the list's shown flag
// changes, and draws nothing while there is no day or once it has faded out.

#include "features/message_list/toggle_motion.h"

#include <QDate>

#include <optional>

class StickyDatePill {
public:
    struct Look {
        QDate day;
        double opacity = 1;
        bool operator==(const Look&) const = default;
    };

    void update(std::optional<QDate> day, bool shown, double nowMs);
    // What to draw at the moment, or none.
    std::optional<Look> look(double nowMs) const;
    bool running(double nowMs) const { return fade_.running(nowMs); }

    // The pill's top below the top inset.
    static constexpr double kBelowTopInset = 8;

private:
    std::optional<QDate> day_;
    ToggleMotion fade_{150, false};
};
