#pragma once

// The slide between the pages of the tabs: where a release settles (stay or switch), in how
// long, and the exact quintic ease-out it moves by. No widgets.

namespace tab_slide {

inline constexpr int autoSlideMs = 320;

// 1 + (t − 1)^5, exactly.
double quinticOut(double t);

struct Release {
    bool stay = true;
    double target = 0;  // the slider's end value: 0, −width or +width
    int durationMs = 150;
};
// `slider` the pages' offset, `width` the pages' width, `velocity` the fling in logical px/s
// (0 when none), `ratio` the device pixel ratio, `caught` whether a touch stopped a settling slide.
Release release(double slider, double width, double velocity, double ratio, bool caught);

// The neighbour a drag moves towards: the next tab for a leftward offset, else the previous;
// -1 when there is none on that side or the offset is 0.
int neighbourOf(int current, double offset, int tabCount);

}  // namespace tab_slide
