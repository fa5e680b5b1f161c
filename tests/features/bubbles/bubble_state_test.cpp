/*
 * Tests the pure rules in bubble_state: picture corner radii on phones and desktop, when media
 * fills a bubble and so loses its tail, how BubbleTaps delays a single tap, how BubbleMorphs fades
 * a tail change, and the morph easing curve. The time-based parts run on a ManualFrameClock that
 * the test advances by exact milliseconds, so timers fire at known moments.
 */
#include "features/bubbles/bubble_state.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using bubble_state::Corners;

// Corners are compared as four values. With radius 17 the table expects 15 at rounded outer
// corners and 3 or 4 next to a joined side, tail or caption. With radius 2 every corner stays 2,
// so small radii are never lowered further.
TEST(BubbleState, PictureCorners) {
    struct Case {
        double radius;
        bool mine, first, last, atBottom, caption, atTop;
        Corners photo;
    };
    // Others' messages have their tail on the left.
    const Case cases[] = {
        {17, false, true, true, true, false, true, {15, 15, 15, 15}},
        {17, false, true, false, true, false, true, {15, 15, 3, 15}},
        {17, true, true, false, true, false, true, {15, 15, 15, 3}},
        {17, false, false, true, false, true, false, {3, 4, 3, 4}},  // a caption below, joined above
        {17, true, true, true, false, true, false, {4, 4, 4, 4}},
        {2, false, true, false, true, false, true, {2, 2, 2, 2}},
        {2, true, false, true, false, true, false, {2, 2, 2, 2}},
    };
    for (const auto& c : cases) {
        const Corners got =
            bubble_state::photoRadius(c.radius, c.mine, c.first, c.last, c.atBottom, c.caption, c.atTop);
        EXPECT_EQ(got, c.photo) << c.radius << c.mine << c.first << c.last << c.atBottom << c.caption << c.atTop;
    }
    // pictureRadius on desktop keeps the bubble radius at free corners and lowers joined or
    // non-edge ones to 6. With radius 4 all four stay 4.
    struct Desk {
        double radius;
        bool mine, first, atBottom, atTop;
        Corners corners;
    };
    const Desk desk[] = {
        {17, false, true, true, true, {17, 17, 6, 17}},
        {17, false, false, true, true, {6, 17, 6, 17}},
        {17, true, true, false, false, {6, 6, 6, 6}},
        {4, true, true, true, true, {4, 4, 4, 4}},  // 6 only lowers larger radii
    };
    for (const auto& c : desk)
        EXPECT_EQ(bubble_state::pictureRadius(c.radius, c.mine, c.first, c.atBottom, c.atTop), c.corners) << c.radius;
}

// An Attachment or WebGif is set so the message counts as having media.
TEST(BubbleState, CaptionlessPicturesOnPhonesHaveNoTail) {
    ChatMessage photo;
    photo.kind = MessageKind::image;
    photo.attachment = Attachment{};
    ChatMessage captioned = photo;
    captioned.text = u"look"_s;
    ChatMessage webGif;
    webGif.kind = MessageKind::gif;
    webGif.gif = WebGif{};
    struct Case {
        const ChatMessage* message;
        bool mobile;
        int album;
        bool media;
    };
    // Media fills the bubble only on mobile, for a single item (album 1) without a caption. A web
    // gif counts too; desktop, an album of two or a caption do not.
    const Case cases[] = {
        {&photo, true, 1, true},      {&photo, false, 1, false}, {&photo, true, 2, false},
        {&captioned, true, 1, false}, {&webGif, true, 1, true},
    };
    for (const auto& c : cases) {
        const bool media = bubble_state::mediaBackground(*c.message, c.mobile, c.album);
        EXPECT_EQ(media, c.media);
        // Only the last bubble of a run has a tail, and then only when it has no media background.
        for (const bool last : {false, true})
            EXPECT_EQ(bubble_state::shapeOf(false, true, last, media, 17).tail, last && !c.media);
    }
}

// tapped takes the single-tap action and an optional double-tap action. Without the second one,
// the first runs at once.
TEST(BubbleState, TapWaitsForASecondTapOnlyWithADoubleTapAction) {
    ManualFrameClock clock;
    int menus = 0, doubles = 0;
    const auto menu = [&] { ++menus; };
    const auto twice = [&] { ++doubles; };
    BubbleTaps taps(clock);
    taps.tapped(menu, {});
    EXPECT_EQ(menus, 1);  // no double-tap action: the menu at once

    taps.tapped(menu, twice);
    // The menu waits 300 ms for a second tap: still waiting at 299, run by 301.
    clock.advance(299);
    EXPECT_EQ(menus, 1);
    clock.advance(2);
    EXPECT_EQ(menus, 2);

    taps.tapped(menu, twice);
    clock.advance(200);
    // A second tap 200 ms after the first runs the double-tap action. The pending menu is then
    // dropped, so it has not run even 500 ms later.
    taps.tapped(menu, twice);
    clock.advance(500);
    EXPECT_EQ(menus, 2);
    EXPECT_EQ(doubles, 1);
}

TEST(BubbleState, TailChangeFadesOnlyOnScreenWithMotion) {
    ManualFrameClock clock;
    BubbleMorphs morphs(clock);
    // The two shapes differ only in the last-in-run flag, so they differ in whether the bubble has
    // a tail.
    const BubbleShape last = bubble_state::shapeOf(false, true, true, false, 17);
    const BubbleShape joined = bubble_state::shapeOf(false, true, false, false, 17);

    morphs.built(u"a"_s, last, true);
    morphs.built(u"a"_s, joined, true);  // a newer message joined the run
    // frameDone takes the ids painted this frame; only those start a fade, from the old shape with
    // t at 0.
    morphs.frameDone({u"a"_s});
    auto fade = morphs.fadeOf(u"a"_s);
    ASSERT_TRUE(fade);
    EXPECT_EQ(fade->from, last);
    EXPECT_DOUBLE_EQ(fade->t, 0);
    clock.advance(125);
    fade = morphs.fadeOf(u"a"_s);
    ASSERT_TRUE(fade);
    // At 125 ms the fade is partway, with t between 0.3 and 1; by 255 ms it is over and fadeOf
    // gives nothing.
    EXPECT_GT(fade->t, 0.3);
    EXPECT_LT(fade->t, 1);
    clock.advance(130);
    EXPECT_FALSE(morphs.fadeOf(u"a"_s));
    // A frame with no fade left stops the morphs, so running turns false.
    morphs.frameDone({u"a"_s});
    EXPECT_FALSE(morphs.running());

    morphs.built(u"b"_s, last, true);
    morphs.built(u"b"_s, joined, true);
    morphs.frameDone({u"a"_s});  // "b" was not painted: it changes at once
    EXPECT_FALSE(morphs.fadeOf(u"b"_s));

    morphs.built(u"c"_s, last, true);
    morphs.built(u"c"_s, joined, false);  // chat motion off
    morphs.frameDone({u"c"_s});
    EXPECT_FALSE(morphs.fadeOf(u"c"_s));
}

TEST(BubbleState, MorphEasesAlongItsCurve) {
    // Points of the cubic through (0.1992, 0.0106) and (0.2792, 0.9103), solved numerically.
    const std::pair<double, double> points[] = {{0, 0},         {0.1, 0.08162}, {0.2, 0.26923},
                                                {0.5, 0.74246}, {0.6, 0.83411}, {1, 1}};
    // Each point is checked within 2e-3 of the listed value; 0 maps to 0 and 1 to 1.
    for (const auto& [t, eased] : points) EXPECT_NEAR(bubble_state::morphEase(t), eased, 2e-3) << t;
}
