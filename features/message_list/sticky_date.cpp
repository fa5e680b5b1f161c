#include "features/message_list/sticky_date.h"

#include "widgets/curves.h"

void StickyDatePill::update(std::optional<QDate> day, bool shown, double nowMs) {
    day_ = day;
    fade_.set(shown, nowMs);
}

std::optional<StickyDatePill::Look> StickyDatePill::look(double nowMs) const {
    const double v = fade_.value(nowMs);
    if (!day_ || v <= 0) return std::nullopt;
    // Eased both ways, so the fade-out mirrors the fade-in.
    return Look{*day_, curves::easeOut(v)};
}
