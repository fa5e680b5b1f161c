// The pure rules of the shared views, as tables.

#include "widgets/avatar_rules.h"
#include "widgets/badges.h"
#include "widgets/boxed_image.h"
#include "widgets/byte_cache.h"
#include "widgets/chat_wallpaper.h"
#include "widgets/check_painter.h"
#include "widgets/curves.h"
#include "widgets/hairline.h"
#include "widgets/menu_backdrop.h"
#include "widgets/pills.h"
#include "widgets/power_saving_scope.h"
#include "widgets/radial_progress.h"
#include "widgets/seamless_gradient.h"
#include "widgets/wallpaper_pattern.h"

#include <gtest/gtest.h>


#include <cmath>

using namespace Qt::StringLiterals;

// Two words give the first letter of each of the first two. One word gives its first two letters,
// and a one-letter word gives that letter alone. Names with no letters give "?". With a leading @,
// the colon ends the local part. Without the @, "alice:server" counts as two words and gives AS.
TEST(AvatarInitials, TakesLettersByTheRules) {
    struct Case {
        QString name;
        QString initials;
    };
    const Case cases[] = {
        {u""_s, u"?"_s},
        {u"@!#"_s, u"?"_s},
        {u"John Smith"_s, u"JS"_s},
        {u"john"_s, u"JO"_s},
        {u"x"_s, u"X"_s},
        {u"Mary-Jane Watson"_s, u"MJ"_s},
        {u"  Bob  "_s, u"BO"_s},
        {u"@alice:server"_s, u"AL"_s},  // a user id: two letters of its local part
        {u"alice:server"_s, u"AS"_s},
        {u"Анна Петрова"_s, u"АП"_s},
        {u"\U0001F600 smile"_s, u"\U0001F600S"_s},  // an emoji is one code point, never half of one
        {u"\U0001F600\U0001F601x"_s, u"\U0001F600\U0001F601"_s},
        {QString(QChar(0xD83D)) + u"ab"_s, u"\uFFFDA"_s},  // a lone surrogate half is replaced
        {u"straße"_s, u"ST"_s},
        {u"ßig"_s, u"SSI"_s},  // upper-casing may lengthen: locale-independent Unicode rules
    };
    // Failures print the name of the failing row.
    for (const auto& c : cases) EXPECT_EQ(avatar::initialsOf(c.name), c.initials) << c.name.toStdString();
}

// The empty id gives 0. The last id's expected value pins down how the running hash behaves once
// it passes 32 bits.
TEST(AvatarColorIndex, FoldsUtf16UnitsModuloSeven) {
    struct Case {
        QString id;
        int index;
    };
    const Case cases[] = {
        {u""_s, 0},
        {u"a"_s, 6},
        {u"ab"_s, 4},
        {u"@alice:server"_s, 4},
        {u"!roomid:example.org"_s, 5},
        {u"@zzzzzzzzzzzz:zz.zz"_s, 1},  // long enough for h·31 to pass 32 bits
    };
    for (const auto& c : cases) EXPECT_EQ(avatar::avatarColorIndex(c.id), c.index) << c.id.toStdString();
}

// Values that differ only in network compare unequal. The text form joins the fields with "|",
// writing null for the absent optional. Once saved is set, the text is just "saved", whatever the
// other fields hold.
TEST(NotificationAvatarValue, ComparesAllFieldsAndWritesItsTextForm) {
    const NotificationAvatar a{false, u"@a:x"_s, u"Ann"_s, std::nullopt, ChatNetwork::ravlen};
    NotificationAvatar b = a;
    b.network = ChatNetwork::telegram;
    EXPECT_NE(a, b);
    EXPECT_EQ(a.toString(), u"@a:x|Ann|null"_s);
    NotificationAvatar saved = b;
    saved.saved = true;
    EXPECT_EQ(saved.toString(), u"saved"_s);
}

// The budget is 10 bytes. a (4) plus b (4) makes 8. Reading a makes b the oldest, so adding c (4)
// would reach 12 and b is dropped, leaving 8.
TEST(AvatarByteCache, DropsTheLeastRecentlyUsedWithinItsBudget) {
    ByteCache cache(10);
    cache.put(u"a"_s, QByteArray(4, 'a'));
    cache.put(u"b"_s, QByteArray(4, 'b'));
    ASSERT_TRUE(cache.get(u"a"_s));  // a is now the newest
    cache.put(u"c"_s, QByteArray(4, 'c'));
    EXPECT_FALSE(cache.get(u"b"_s));
    EXPECT_TRUE(cache.get(u"a"_s));
    EXPECT_TRUE(cache.get(u"c"_s));
    cache.put(u"huge"_s, QByteArray(11, 'h'));  // larger than the whole budget: not kept, nothing dropped
    EXPECT_FALSE(cache.get(u"huge"_s));
    EXPECT_EQ(cache.total(), 8);
    cache.put(u"a"_s, QByteArray(1, 'x'));  // replacing counts the new size only
    EXPECT_EQ(cache.total(), 5);
    // The avatar cache budget is pinned at 16 MiB.
    EXPECT_EQ(byte_cache::kAvatarBudget, 16 * 1024 * 1024);
}

// Every expected offset equals (n − 1)/ratio − top with n = round((top + height) · ratio). For
// example, top 0.5, height 1 and ratio 2 give n = 3 and (3 − 1)/2 − 0.5 = 0.5.
TEST(HairlineSnap, TakesThePixelRowEndingNearestTheBoxBottom) {
    struct Case {
        double top, height, ratio, lineTop;
    };
    const Case cases[] = {
        {0, 1, 1, 0},
        {10, 1, 1, 0},
        {10.4, 1, 1, -0.4},                        // n = round(11.4) = 11: the row 10..11 on screen
        {0, 1 / 1.5, 1.5, 0},                      // 0.667 high at 1.5
        {3.3, 1 / 1.5, 1.5, (6 - 1) / 1.5 - 3.3},  // n = round((0.667 + 3.3)·1.5 = 5.95) = 6
        {0.5, 1, 2, 0.5},                          // n = round(3) = 3, y = 1 − 0.5
        {0.25, 0.5, 2, 0.25},                      // halves go away from zero: round(1.5) = 2
    };
    // The row index is printed with each failure.
    int i = 0;
    for (const auto& c : cases) {
        EXPECT_NEAR(hairline::lineTop(c.top, c.height, c.ratio), c.lineTop, 1e-9) << i;
        // The line's bottom falls on a physical pixel boundary.
        const double bottom = (c.top + hairline::lineTop(c.top, c.height, c.ratio) + 1 / c.ratio) * c.ratio;
        EXPECT_NEAR(bottom, std::round(bottom), 1e-9) << i;
        ++i;
    }
    // The expected value sits one physical pixel, 1/1.5 logical, below 1.
    EXPECT_NEAR(hairline::unattachedTop(1, 1.5), 1 - 1 / 1.5, 1e-12);
}

// At size 14 the two-tick box is 5.5 wider than the one-tick box at the same height. At size 10
// both boxes are as high as the size.
TEST(CheckTicks, BoxesAndStrokeFollowTheSize) {
    EXPECT_EQ(check_mark::boxOf(14, false), QSizeF(14, 12));
    EXPECT_EQ(check_mark::boxOf(14, true), QSizeF(19.5, 12));
    EXPECT_EQ(check_mark::boxOf(10, false).height(), 10);
    EXPECT_EQ(check_mark::boxOf(10, true).height(), 10);
    EXPECT_NEAR(check_mark::ticksIn({14, 12}, 14, false).strokeWidth, 1.7, 1e-12);
}

TEST(CheckTicks, TheSecondTickNeverTouchesTheFirst) {
    for (double size : {8.0, 10.0, 12.0, 14.0, 17.0, 24.0, 40.0}) {
        const QSizeF box = check_mark::boxOf(size, true);
        const auto t = check_mark::ticksIn(box, size, true);
        // The unit u scales the shape drawn at size 14, so every check is independent of size.
        const double u = size / 14;
        EXPECT_NEAR(t.secondShortLength / u, 1.83, 0.01) << size;
        // Distance from the second short leg's end to the first long leg's line, less both half strokes.
        const QPointF r = t.firstLongEnd - t.firstCorner;
        // The unit normal to the first long leg: projecting a point onto it gives the point's
        // distance from that leg's line.
        const QPointF n = QPointF(-r.y(), r.x()) / std::hypot(r.x(), r.y());
        const QPointF v = t.secondShortEnd - t.firstCorner;
        // Subtracting the whole stroke width removes half a stroke on each side, which leaves the
        // visible gap. That gap must be at least half a unit.
        const double clear = std::abs(v.x() * n.x() + v.y() * n.y()) - t.strokeWidth;
        EXPECT_GE(clear, 0.5 * u - 1e-9) << size;
        // The drawing is centred: equal room left and right of the strokes.
        const double left = t.firstShortEnd.x() - t.strokeWidth / 2;
        const double right = box.width() - (t.secondLongEnd.x() + t.strokeWidth / 2);
        EXPECT_NEAR(left, right, 1e-9) << size;
    }
}

// A rise eases over about 200 ms. After twelve 16 ms ticks (192 ms) the value is still strictly
// between 0.2 and 0.6, and the thirteenth tick lands on 0.6.
TEST(RadialMotion, EasesRisesJumpsFallsAndCapsSteps) {
    using radial_progress::RadialMotion;
    RadialMotion m = RadialMotion::start(0.2);
    m.retarget(0.2, 0.6);
    double elapsed = 0;
    while (elapsed < 192) {
        m.tick(16, 0.6);
        elapsed += 16;
        EXPECT_LT(m.shown, 0.6);
        EXPECT_GT(m.shown, 0.2);
    }
    m.tick(16, 0.6);  // 208 ms
    EXPECT_DOUBLE_EQ(m.shown, 0.6);
    m.retarget(0.6, 0.3);
    EXPECT_DOUBLE_EQ(m.shown, 0.3);  // the fall shows at once

    RadialMotion turning = RadialMotion::start(0);
    const double before = turning.angle;
    // A full turn takes 2500 ms, so 17 ms counted turns 360 × 17 / 2500 = 2.448°.
    turning.tick(1000, 0);  // a stall counts as 17 ms
    EXPECT_NEAR(turning.angle - before, 360.0 * 17 / 2500, 1e-9);
    // 16.9 ms counts as 16, so the total is 17 + 16 = 33 ms.
    turning.tick(16.9, 0);  // whole milliseconds only
    EXPECT_NEAR(turning.angle - before, 360.0 * 33 / 2500, 1e-9);
    // A starting value above 1 is held at 1.
    EXPECT_DOUBLE_EQ(RadialMotion::start(1.3).shown, 1.0);
    // Halfway through the duration (100 of 200 ms), 0.75 of the rise is shown.
    EXPECT_DOUBLE_EQ(curves::easeOutStep(0.2, 0.6, 100, 200), 0.2 + 0.4 * 0.75);
}

TEST(RadialPainterValue, SweepsAtLeastFourDegreesAndRepaintsOnlyForItsPicture) {
    using radial_progress::RadialPainter;
    // Progress 0 still sweeps the 4° minimum, and progress 0.5 sweeps 0.5 × 360 = 180°.
    const RadialPainter base{Qt::black, Qt::white, 112, 0};
    EXPECT_DOUBLE_EQ(base.sweep(), 4);
    EXPECT_DOUBLE_EQ((RadialPainter{Qt::black, Qt::white, 0, 0.5}).sweep(), 180);
    struct Case {
        RadialPainter next;
        bool repaint;
    };
    RadialPainter stroke = base;
    stroke.strokeWidth = 5;
    RadialPainter inset = base;
    inset.inset = 1;
    RadialPainter angle = base;
    angle.startAngle = 113;
    RadialPainter nan = base;
    nan.progress = std::nan("");
    RadialPainter fill = base;
    fill.fill = Qt::red;
    // A change of stroke width or inset alone does not repaint. Changes of angle, fill or progress
    // do, and a NaN progress counts as a change because NaN never compares equal.
    const Case cases[] = {{base, false}, {stroke, false}, {inset, false}, {angle, true}, {nan, true}, {fill, true}};
    for (const auto& c : cases) EXPECT_EQ(c.next.shouldRepaint(base), c.repaint);
}

TEST(PillGeometry, DatePillHeightAndServicePillWidth) {
    // With neither value given, the default height is 23.
    EXPECT_DOUBLE_EQ(pills::datePillHeight(std::nullopt, std::nullopt), 23);
    EXPECT_NEAR(pills::datePillHeight(16, 1.2), 25.4, 1e-12);
    EXPECT_NEAR(pills::datePillHeight(12, 1.0), 21, 1e-12);
    // A width of 400 allows 340. A negative width, meaning no limit, stays negative.
    EXPECT_DOUBLE_EQ(pills::servicePillMaxWidth(400), 340);
    EXPECT_LT(pills::servicePillMaxWidth(-1), 0);  // no limit stays no limit
}

TEST(UnreadBadgeGeometry, EmptyMarkedAndCountedPills) {
    using unread_badge::pillSize;
    // A zero, unmarked count has no pill at all. A marked zero gives a 20.67 square dot.
    EXPECT_EQ(pillSize(0, false, BadgeSize::desktop, 0), QSizeF(0, 0));
    EXPECT_EQ(pillSize(0, true, BadgeSize::chat, 0), QSizeF(20.67, 20.67));
    // A count of 3 with text 7 wide is widened to its height of 19. The text of 1234, 30 wide,
    // gives 38 by 16.
    EXPECT_EQ(pillSize(3, false, BadgeSize::desktop, 7), QSizeF(19, 19));  // the least width is the height
    EXPECT_EQ(pillSize(1234, false, BadgeSize::nav, 30), QSizeF(38, 16));  // grows with the text
    EXPECT_EQ(unread_badge::textOf(1234), u"1234"_s);
    // Zero and negative counts have no text.
    EXPECT_EQ(unread_badge::textOf(0), QString());
    EXPECT_EQ(unread_badge::textOf(-3), QString());
}

TEST(PowerSavingSwitches, LevelBatteryAndTheUsersOwnSwitches) {
    struct Case {
        int level;
        std::optional<int> battery;
        bool blur, spoilers;
        PowerSaving out;
    };
    // Each switch is on only while the battery is above the level or has no reading. The first two
    // switches also need the user's blur and spoilers switches. Level 100 with a 90 reading, and
    // level 150 with none, turn everything off.
    const Case cases[] = {
        {100, 90, true, true, {false, false, false}},
        {150, std::nullopt, true, true, {false, false, false}},
        {0, 5, true, false, {true, false, true}},
        {0, 5, false, true, {false, true, true}},
        {50, 40, true, true, {false, false, false}},
        {50, 50, true, true, {false, false, false}},  // at the level saves
        {50, 51, true, true, {true, true, true}},
        {50, std::nullopt, true, true, {true, true, true}},  // an unknown battery never saves
    };
    for (const auto& c : cases)
        EXPECT_EQ(power_saving::switchesFor(c.level, c.battery, c.blur, c.spoilers), c.out) << c.level;
    // A widget with no parent reports blur, spoilers and chat motion all on.
    QWidget lone;
    EXPECT_TRUE(PowerSavingScope::blurOf(&lone));
    EXPECT_TRUE(PowerSavingScope::spoilersOf(&lone));
    EXPECT_TRUE(PowerSavingScope::chatMotionOf(&lone));
}

TEST(BoxedImageSizes, BoxAndDecodeTarget) {
    // A 64 × 64 logical size at ratio 1.5 gives a 96 × 96 pixel box.
    const QSize box = boxed_image::boxFor({}, QSizeF(64, 64), 1.5);
    EXPECT_EQ(box, QSize(96, 96));
    // 4000 × 3000 into 96 × 96: with true the short side fills the box (96 high, so 128 wide);
    // with false the whole image fits (96 wide, so 72 high).
    EXPECT_EQ(boxed_image::targetSize({4000, 3000}, box, true), QSize(128, 96));
    EXPECT_EQ(boxed_image::targetSize({4000, 3000}, box, false), QSize(96, 72));
    EXPECT_EQ(boxed_image::targetSize({50, 40}, box, true), QSize(50, 40));  // never enlarged
    // A zero side is passed through unchanged, not scaled.
    EXPECT_EQ(boxed_image::targetSize({0, 40}, box, true), QSize(0, 40));
    EXPECT_EQ(boxed_image::boxFor({1000, 700}, std::nullopt, 1), QSize(1024, 768));
    EXPECT_EQ(boxed_image::boxFor({100, 1}, std::nullopt, 1), QSize(256, 256));
    // The fourth argument multiplies the box: 10 × 10 at ratio 1 gives 30 × 30.
    EXPECT_EQ(boxed_image::boxFor({}, QSizeF(10, 10), 1, 3), QSize(30, 30));
    // Keys that differ only in height hash differently.
    EXPECT_NE(qHash(BoxedImageKey{u"a"_s, 96, 96, true}), qHash(BoxedImageKey{u"a"_s, 96, 72, true}));
}

TEST(MenuBackdropMatrix, SaturatesAndDarkensByTheAmount) {
    // The matrix holds four rows of five entries; the fifth entry of each row is an offset.
    const auto dark = menu_backdrop::matrix(0.04, 0.04, 1);
    // The offset is −0.04 × 255 = −10.2, and −0.07 × 255 = −17.85 for the light matrix.
    EXPECT_NEAR(dark[4], -10.2, 1e-9);
    EXPECT_NEAR(dark[0], 0.3086 * (1 - 1.04) + 1.04, 1e-12);
    const auto light = menu_backdrop::matrix(0.25, 0.07, 1);
    EXPECT_NEAR(light[14], -17.85, 1e-9);
    EXPECT_DOUBLE_EQ(light[18], 1);
    const auto none = menu_backdrop::matrix(0.25, 0.07, 0);  // amount 0 leaves colours alone
    // Amount 0 gives the identity: ones on the diagonal and zero offsets.
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 5; ++col) EXPECT_NEAR(none[row * 5 + col], row == col ? 1 : 0, 1e-12);
    // A grey stays grey: saturation does not move it, only the offset does.
    QImage grey(1, 1, QImage::Format_ARGB32_Premultiplied);
    grey.fill(QColor(128, 128, 128));
    const QColor out = menu_backdrop::applyMatrix(grey, dark).pixelColor(0, 0);
    // 128 − 10.2 = 117.8, which rounds to 118 in each channel.
    EXPECT_EQ(out.red(), 118);
    EXPECT_EQ(out.green(), 118);
}

TEST(GradientBands, CoverTheRectangleWithoutSeams) {
    const QList<QColor> three{Qt::red, Qt::green, Qt::blue};
    struct Case {
        QRectF rect;
        QPointF from, to;
        QList<QColor> colors;
        QList<int> firstColors;
    };
    // Three colours make two segments along from→to. Each row lists the colour index that starts
    // each band that is drawn.
    const Case cases[] = {
        {{0, 0, 100, 100}, {0, 0}, {100, 0}, three, {0, 1}},
        {{0, 0, 100, 100}, {50, 50}, {50, 50}, three, {1}},              // a zero axis: the last segment alone
        {{-300, 0, 100, 100}, {0, 0}, {100, 0}, three, {0}},             // wholly before `from`: the first, clamped
        {{300, 0, 100, 100}, {0, 0}, {100, 0}, three, {1}},              // wholly after `to`: the last, clamped
        {{60, 0, 30, 100}, {0, 0}, {100, 0}, three, {1}},                // only the second half
        {{0, 0, 100, 100}, {0, 0}, {100, 0}, {Qt::red, Qt::blue}, {0}},  // two colours: one band
    };
    for (const auto& c : cases) {
        const auto bands = seamless_gradient::gradientBands(c.rect, c.from, c.to, c.colors);
        ASSERT_EQ(bands.size(), c.firstColors.size());
        // Each band must start at its segment's first colour, so adjacent bands meet at a shared
        // colour.
        for (int i = 0; i < bands.size(); ++i) EXPECT_EQ(bands[i].startColor, c.colors[c.firstColors[i]]);
    }
}

TEST(WallpaperGeometry, PhotoCoverTopVeilAndPattern) {
    // A wide, short area crops the photo's top and bottom equally; a tall one its sides.
    const QRectF wide = wallpaper_paint::photoSource({1000, 1000}, {400, 100});
    EXPECT_NEAR(wide.top(), 1000 - wide.bottom(), 1e-9);
    EXPECT_NEAR(wide.width(), 1000, 1e-9);
    const QRectF tall = wallpaper_paint::photoSource({1000, 1000}, {100, 400});
    EXPECT_NEAR(tall.left(), 1000 - tall.right(), 1e-9);
    EXPECT_NEAR(tall.height(), 1000, 1e-9);

    // At 0 and ratio 1.5 the veil is 66 high, opaque, then opaque at 52/66, fading to 0.
    const auto veil = chat_top_veil::geometry(0, 1.5);
    EXPECT_NEAR(veil.height, 66, 1e-9);
    EXPECT_EQ(veil.opacities, (QList<double>{1, 1, 0}));
    EXPECT_NEAR(veil.stops[1], 52.0 / 66, 1e-12);
    // 66.3 × 1.5 = 99.45 rounds to 99 physical pixels, which is 66 logical.
    EXPECT_NEAR(chat_top_veil::geometry(0.3, 1.5).height, std::round(66.3 * 1.5) / 1.5, 1e-12);

    const auto& tile = wallpaper_pattern::tile();
    // The tile has 200 entries: the first seven are words and the eighth is not.
    ASSERT_EQ(tile.size(), 200);
    for (int i = 0; i < 7; ++i) EXPECT_TRUE(std::holds_alternative<wallpaper_pattern::Word>(tile[i])) << i;
    EXPECT_FALSE(std::holds_alternative<wallpaper_pattern::Word>(tile[7]));
}

TEST(WallpaperMesh, VertexPixelsTakeTheMeshColours) {
    const QList<QColor> colors{QColor(0xFF, 0x20, 0x20), QColor(0x20, 0xFF, 0x20), QColor(0x20, 0x20, 0xFF),
                               QColor(0xF0, 0xF0, 0x20)};
    const auto vertices = wallpaper_paint::meshColors(colors);
    // 31 vertices across and 41 down.
    ASSERT_EQ(vertices.size(), 31 * 41);
    // A 31 × 41 image has one pixel centred on each cell: close to its vertex's colour.
    QImage image(300, 400, QImage::Format_RGB32);
    wallpaper_paint::shadeMesh(image, colors);
    for (int j : {0, 10, 39})
        for (int k : {0, 15, 29}) {
            // With 10-pixel cells, the pixel at k·10 + 5, j·10 + 5 is the centre of cell (j, k).
            const QRgb mesh = image.pixel(k * 10 + 5, j * 10 + 5);
            // The cell's top-left and bottom-right vertices; the pixel's red must lie within 40 of
            // their mean.
            const QRgb a = vertices[j * 31 + k], d = vertices[(j + 1) * 31 + k + 1];
            // The pixel lies between the cell's corners.
            EXPECT_LE(std::abs(qRed(mesh) - (qRed(a) + qRed(d)) / 2), 40) << j << "," << k;
        }
}
