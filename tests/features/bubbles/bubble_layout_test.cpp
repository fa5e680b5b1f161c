/*
 * Tests the bubble layout. compute measures each part at the allowed width, stacks them, fits
 * follower parts to the final width, stretches stretch parts to it, and places the time meta
 * either at the end of the last text line or on a line of its own. underBubble places a row of
 * buttons under a bubble, pushing an own bubble to the right of the given width.
 */
#include "features/bubbles/bubble_layout.h"

#include <gtest/gtest.h>

using namespace bubble_layout;

namespace {

// A text part: one line of `width` (wrapping at the limit into lines of 20), ending at its right.
Part text(double width, bool quote = false) {
    // A text wider than the limit is cut to it and becomes two 20-high lines; its end point is the
    // right end of its last line, or none for a quote.
    return {[=](double max) {
        const double w = std::min(width, max);
        const double lines = width > max ? 2 : 1;
        return Measured{QSizeF(w, 20 * lines), quote ? std::nullopt : std::optional(QPointF(w, 20 * lines)), quote};
    }};
}

// A fixed-height box cut to the width it is given, with its stretch and follower flags passed
// through.
Part box(double width, double height, bool stretch = false, bool follow = false) {
    return {[=](double max) { return Measured{QSizeF(std::min(width, max), height)}; }, stretch, follow};
}

}  // namespace

TEST(BubbleLayout, PlacesTheMetaInlineOrOnItsOwnLine) {
    // From the cases, the second field adds 5 to the height and the meta's top sits at the height
    // less 14 less the third field.
    const TimePlace mobile{300, 5, 4};
    struct Case {
        const char* what;
        Input in;
        bool dry;
        QSizeF size;
        std::optional<QPointF> meta;
    };
    const Case cases[] = {
        {"fits inline: the text keeps its width",
         {{text(200)}, QSizeF(40, 14), false, {}, 1e9, 0, 248},
         false,
         QSizeF(248, 20),
         QPointF(208, 6)},
        {"one pixel more: own line",
         {{text(201)}, QSizeF(40, 14), false, {}, 1e9, 0, 248},
         false,
         QSizeF(201, 34),
         QPointF(161, 20)},
        {"mobile own line adds 14",
         {{text(260)}, QSizeF(40, 14), false, mobile, 1e9, 0, 1000},
         false,
         QSizeF(260, 39),
         QPointF(220, 21)},
        {"mobile inline keeps the height",
         {{text(100)}, QSizeF(40, 14), false, mobile, 1e9, 0, 1000},
         false,
         QSizeF(148, 25),
         QPointF(108, 7)},
        {"a quote at the end adds 18",
         {{text(100, true)}, QSizeF(40, 14), false, mobile, 1e9, 0, 1000},
         false,
         QSizeF(100, 43),
         QPointF(60, 25)},
        {"own line asked for",
         {{text(50)}, QSizeF(40, 14), true, {}, 1e9, 0, 1000},
         false,
         QSizeF(50, 34),
         QPointF(10, 20)},
        {"dry: always own line",
         {{text(50)}, QSizeF(40, 14), false, {}, 1e9, 0, 1000},
         true,
         QSizeF(50, 34),
         QPointF(10, 20)},
        {"place bottom without meta",
         {{text(50)}, std::nullopt, false, mobile, 1e9, 0, 1000},
         false,
         QSizeF(50, 25),
         std::nullopt},
        {"content cap", {{box(500, 10)}, std::nullopt, false, {}, 120, 0, 1000}, false, QSizeF(120, 10), std::nullopt},
    };
    for (const auto& c : cases) {
        const Result r = compute(c.in, c.dry);
        EXPECT_EQ(r.size, c.size) << c.what;
        EXPECT_EQ(r.meta, c.meta) << c.what;
    }
}

TEST(BubbleLayout, FitsFollowersAndStretchesParts) {
    // A long name above a picture is cut to the picture; a quote stretches to the bubble.
    Input in;
    // A part in both sets is not measured first and is laid out tight at the final width.
    in.parts = {box(300, 18, false, true), box(120, 30, true), box(150, 100), box(400, 10, true, true)};
    // Only the 150-wide picture is measured for width; the 120 stretch part and both followers
    // then take 150, and the heights add up to 18 + 30 + 100 + 10 = 158.
    const Result r = compute(in);
    EXPECT_EQ(r.size, QSizeF(150, 158));
    EXPECT_EQ(r.parts[0], QRectF(0, 0, 150, 18));
    EXPECT_EQ(r.parts[1], QRectF(0, 18, 150, 30));
    EXPECT_EQ(r.parts[2], QRectF(0, 48, 150, 100));
    EXPECT_EQ(r.parts[3], QRectF(0, 148, 150, 10));
}

TEST(BubbleLayout, IndentsButtonsUnderTheBubble) {
    const auto wide = [](double) { return 300.0; };
    const auto rowHeight = [](double) { return 40.0; };
    // An own bubble 100 wide is pushed to x = 250 − 100 = 150, and its button row takes 250 − 6 =
    // 244 from the left edge.
    const Under own = underBubble(QSizeF(100, 50), 250, true, wide, rowHeight);
    EXPECT_EQ(own.size, QSizeF(250, 90));
    EXPECT_EQ(own.bubble, QPointF(150, 0));
    EXPECT_EQ(own.under, QRectF(0, 50, 244, 40));
    const Under other = underBubble(
        QSizeF(100, 50), 250, false, [](double w) { return w; }, rowHeight);
    EXPECT_EQ(other.size, QSizeF(100, 90));
    // For another person's bubble the total width stays 100 and the row starts 6 in, so it is 94
    // wide.
    EXPECT_EQ(other.under, QRectF(6, 50, 94, 40));
}
