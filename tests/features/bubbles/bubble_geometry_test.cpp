/*
 * Tests the bubble sizing and painting helpers. Width functions take the view size, whether a
 * sender name is shown and whether the layout is desktop, and give maximum widths, floors and caps
 * for bubbles, text, attachments and bot keyboards. The shape tests probe points in pathOf's
 * outline to check corner radii, the tail and mirroring, and the last test pins the gaps above and
 * below a bubble in a run.
 */
#include "features/bubbles/bubble_shape.h"
#include "features/bubbles/bubble_widths.h"

#include <gtest/gtest.h>

#include <functional>

using namespace bubble_widths;
using message_bubble::bubbleMaxWidth;
using message_bubble::messageTextMaxWidth;

// Judging by the case names, the second flag is "sender shown" and the third "desktop".
TEST(BubbleWidths, FollowTheViewSizeSenderAndLook) {
    struct Case {
        const char* what;
        std::function<double()> width;
        double expected;
    };
    const Case cases[] = {
        {"desktop group bubble",
         [] {
             return bubbleMaxWidth({1200, 800}, true, true);
         },
         430},
        {"desktop group text",
         [] {
             // The desktop text width is the bubble width less 22, both here (430 to 408) and on a
             // narrow view (188 to 166).
             return messageTextMaxWidth({1200, 800}, true, true);
         },
         408},
        {"narrow desktop bubble",
         [] {
             return bubbleMaxWidth({300, 800}, true, true);
         },
         188},
        {"narrow desktop text",
         [] {
             return messageTextMaxWidth({300, 800}, true, true);
         },
         166},
        {"tiny desktop bubble floor",
         [] {
             // A 100-wide view still yields 160: the bubble width has a floor.
             return bubbleMaxWidth({100, 800}, false, true);
         },
         160},
        {"phone bubble",
         [] {
             return bubbleMaxWidth({400, 800}, false, false);
         },
         320},
        {"phone bubble, sender",
         [] {
             // A sender name takes 42 off the phone bubble (320 to 278) but 52 off the text (320
             // to 268).
             return bubbleMaxWidth({400, 800}, true, false);
         },
         278},
        {"phone text",
         [] {
             return messageTextMaxWidth({400, 800}, false, false);
         },
         320},
        {"phone text, sender",
         [] {
             return messageTextMaxWidth({400, 800}, true, false);
         },
         268},
        {"landscape phone text",
         [] {
             // In landscape the text may reach 670 while the bubble stays at 320.
             return messageTextMaxWidth({800, 400}, false, false);
         },
         670},
        {"landscape phone bubble",
         [] {
             return bubbleMaxWidth({800, 400}, false, false);
         },
         320},
        {"big tablet column",
         [] {
             return telegramMinTabletSide({1000, 800});
         },
         480},
        {"small tablet column",
         [] {
             return telegramMinTabletSide({900, 650});
         },
         580},
        {"map floor",
         [] {
             return locationMapWidth({100, 100}, true, true);
         },
         120},
        {"contact floor",
         [] {
             return contactBodyWidth({100, 100}, true);
         },
         160},
        {"preview floor",
         [] {
             return linkPreviewMaxWidth({100, 100}, true);
         },
         138},
        {"album floor",
         [] {
             return albumMaxWidth({100, 100}, true);
         },
         120},
        {"sticker quote floor",
         [] {
             return stickerQuoteMaxWidth({100, 100}, true, 90);
         },
         60},
        {"poll body", [] { return pollBodyWidthOf(600); }, 518},
        {"keyboard rows",
         [] {
             return wantedKeyboardWidth({{10.2, 30}, {}, {50}});
         },
         2 * 46 + 5},
        {"keyboard inside body",
         [] {
             // A wanted width of 200 under the 250 body still gives the body width.
             return botKeyboardWidth(false, {400, 800}, 250, 200);
         },
         250},
        {"keyboard capped",
         [] {
             // Capped at 333 on a 400-wide phone.
             return botKeyboardWidth(true, {400, 800}, 250, 900);
         },
         400 - 5 - 10 - 52},
        {"keyboard capped on tablet",
         [] {
             // On a 1000×800 tablet the cap is the 480 column from the "big tablet column" case,
             // less 10, so 470.
             return botKeyboardWidth(false, {1000, 800}, 250, 900);
         },
         480 - 10},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(c.width(), c.expected) << c.what;
}

TEST(BubbleShape, ShrinksJoinedCornersOnTheTailSideOnly) {
    // A point just inside a corner of radius r lies in the outline only when the corner is smaller.
    const QSizeF size(206, 100);
    const auto inside = [&](const BubbleShape& s, QPointF p) { return bubble_painter::pathOf(size, s).contains(p); };
    // A point 2.5 in from both edges lies outside a 16 corner (its distance from the arc centre is
    // about 19.1) but inside a 6 corner (about 4.95).
    const QPointF topLeft(6 + 2.5, 2.5), bottomLeft(6 + 2.5, 97.5), topRight(203.5, 2.5);
    struct Case {
        const char* what;
        BubbleShape shape;
        QPointF point;
        bool in;
    };
    const Case cases[] = {
        {"full top corner", {false, false, false, false, 16}, topLeft, false},
        {"joined top corner is 6", {false, false, true, false, 16}, topLeft, true},
        {"joined bottom corner is 6", {false, false, false, true, 16}, bottomLeft, true},
        {"far corner keeps the radius", {false, false, true, true, 16}, topRight, false},
        {"a small radius stays small", {false, false, true, false, 4}, QPointF(6 + 1.5, 1.5), true},
        {"the tail fills the bottom corner", {false, true, false, false, 16}, QPointF(4, 99), true},
        {"radius clamped to 17", {false, false, false, false, 40}, QPointF(6 + 5.5, 5.5), true},
    };
    for (const auto& c : cases) EXPECT_EQ(inside(c.shape, c.point), c.in) << c.what;
}

TEST(BubbleShape, MirrorsOwnBubblesAndKeepsShortTails) {
    const QSizeF size(120, 40);
    const BubbleShape in{false, true, false, false, 16};
    BubbleShape own = in;
    own.mine = true;
    const QPainterPath a = bubble_painter::pathOf(size, in), b = bubble_painter::pathOf(size, own);
    // Flipping x to 120 − x maps the incoming outline's bounds onto the own bubble's bounds.
    EXPECT_EQ(QTransform(-1, 0, 0, 1, 120, 0).map(a).boundingRect(), b.boundingRect());
    // The tip's left edge lies within 0.6 of 0.59, so between about −0.01 and 1.19.
    EXPECT_NEAR(a.boundingRect().left(), 0.6 - 0.01, 0.6);  // the tip
    // The own bubble's tail sits at the bottom right.
    EXPECT_TRUE(b.contains(QPointF(118, 39.5)));
    // Lower than 11 + the corner: the tail is two straight lines.
    const QPainterPath low = bubble_painter::pathOf(QSizeF(120, 20), in);
    EXPECT_TRUE(low.contains(QPointF(3, 19.5)));
    EXPECT_FALSE(low.boundingRect().isEmpty());
}

TEST(BubbleShape, GapsFollowThePlaceInTheRun) {
    struct Case {
        bool first, last;
        BubbleRowGaps gaps;
    };
    const Case cases[] = {{true, true, {3, 3}}, {false, true, {1, 4}}, {false, false, {1, 1}}, {true, false, {3, 1}}};
    // Being first in a run gives 3 above and being last gives 4 below; a bubble that is both gets
    // 3 and 3, and otherwise a side gets 1.
    for (const auto& c : cases) EXPECT_EQ(bubble_painter::bubbleRowGaps(c.first, c.last), c.gaps) << c.first << c.last;
}
