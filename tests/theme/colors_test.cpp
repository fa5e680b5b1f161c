/*
 * Tests the colour sets: how RavlenColors::lerp blends two sets, how the desktop sets differ from
 * the phone sets, the list lengths the tests fix at seven, and that copyWith, equality and qHash
 * agree. Two helpers support this. One turns colours into hex text so failures read clearly. The
 * other lists the fields in which two sets differ, so a test can check a whole set against an
 * expected list of names.
 */
#include "theme/colors.h"
#include "theme/typography.h"

#include <gtest/gtest.h>

#include <QStringList>

using namespace Qt::StringLiterals;

namespace {

QString hex(const QColor& c) {
    // Uppercase hex of the 32-bit ARGB value, with no zero padding; both sides of each comparison
    // go through it, so a mismatch prints as readable hex rather than as a QColor.
    return QString::number(c.rgba(), 16).toUpper();
}

// The names of the colour fields in which two sets differ.
QStringList differing(const RavlenColors& a, const RavlenColors& b) {
    QStringList out;
// Expanded once per colour field by RAVLEN_COLOR_FIELDS, so names come out in the macro's field
// order; the tests compare against ordered lists and depend on that order.
#define RAVLEN_DIFFERS(name, light, dark)                                                                              \
    if (a.name != b.name) out.append(QStringLiteral(#name));
    RAVLEN_COLOR_FIELDS(RAVLEN_DIFFERS)
#undef RAVLEN_DIFFERS
    if (a.wallpaperGradient != b.wallpaperGradient || a.bubbleOutGradient != b.bubbleOutGradient ||
        a.nameColors != b.nameColors || a.avatarGradients != b.avatarGradients)
        out.append(QStringLiteral("lists"));
    return out;
}

}  // namespace

TEST(ColorLerp, EndsAreTheSetsAndUnequalListsSwitchAtTheMiddle) {
    const auto& light = theme::lightColors();
    const auto& dark = theme::darkColors();
    // The switching cases below prove nothing unless the two bubble lists differ in length, so the
    // test stops early if they ever match.
    ASSERT_NE(light.bubbleOutGradient.size(), dark.bubbleOutGradient.size());

    EXPECT_EQ(light.lerp(&dark, 0.0), light);
    EXPECT_EQ(light.lerp(&dark, 1.0), dark);

    struct Case {
        double t;
        const QList<QColor>* bubbles;
    };
    // Lists of unequal length are not blended: below 0.5 the result keeps this set's list, and
    // from 0.5 on it takes the other set's list.
    const Case cases[] = {
        {0.0, &light.bubbleOutGradient},
        {0.49, &light.bubbleOutGradient},  // just below the middle: still this set's list
        {0.5, &dark.bubbleOutGradient},
        {1.0, &dark.bubbleOutGradient},
    };
    for (const auto& c : cases) EXPECT_EQ(light.lerp(&dark, c.t).bubbleOutGradient, *c.bubbles) << c.t;
}

TEST(ColorLerp, EqualListsAndColoursBlendChannelByChannel) {
    const auto& light = theme::lightColors();
    const auto& dark = theme::darkColors();
    const RavlenColors mid = light.lerp(&dark, 0.5);
    struct Case {
        const char* what;
        QColor got;
        QRgb expected;
    };
    // Each channel is averaged and a half rounds up. The background's red 0xFF and 0x1E give (255
    // + 30) / 2 = 142.5, stored as 143 = 0x8F. The splash alpha 15 and 20 give 17.5, stored as 18
    // = 0x12.
    const Case cases[] = {
        {"background", mid.background, 0xFF8F9399},                      // FFFFFFFF and FF1E2632
        {"alpha too", mid.splash, 0x12737C80},                           // 0F000000 and 14E6F7FF
        {"name colour 0", mid.nameColors[0], 0xFFDA6C61},                // FFCC5049 and FFE88878
        {"wallpaper 1", mid.wallpaperGradient[1], 0xFF7C858E},           // FFDFE5EC and FF182430
        {"avatar 0 top", mid.avatarGradients[0].colors[0], 0xFFF47864},  // FFFF845E and FFE86C6A
    };
    for (const auto& c : cases) EXPECT_EQ(hex(c.got), hex(QColor::fromRgba(c.expected))) << c.what;
    // Gradient begin and end points are not blended; they come out as the light set's.
    EXPECT_EQ(mid.avatarGradients[3].begin, light.avatarGradients[3].begin);
    EXPECT_EQ(mid.avatarGradients[3].end, light.avatarGradients[3].end);
}

TEST(ColorLerp, AnotherExtensionOrNoneGivesThisSet) {
    const auto& light = theme::lightColors();
    const RavlenText text = RavlenText::withColors(light);
    // A lerp target of another extension type, or null, leaves this set unchanged whatever t is.
    EXPECT_EQ(light.lerp(&text, 0.7), light);
    EXPECT_EQ(light.lerp(nullptr, 0.7), light);
}

TEST(ColorSets, DesktopSetsDifferOnlyInTheFiveChatListColours) {
    const QStringList five{u"chatNameText"_s, u"chatPreviewText"_s, u"chatPreviewSender"_s, u"chatPreviewAccent"_s,
                           u"chatTimeText"_s};
    // Comparing ordered lists also checks that no other field, and no list, differs.
    EXPECT_EQ(differing(theme::lightColors(), theme::lightDesktopColors()), five);
    EXPECT_EQ(differing(theme::darkColors(), theme::darkDesktopColors()), five);
    EXPECT_EQ(hex(theme::darkDesktopColors().chatNameText), u"FFF5F5F5"_s);
    EXPECT_EQ(hex(theme::lightDesktopColors().chatTimeText), u"FF999999"_s);
}

TEST(ColorSets, ListsHaveSevenEntriesForTheAvatarIndex) {
    for (const RavlenColors* set : {&theme::lightColors(), &theme::darkColors()}) {
        EXPECT_EQ(set->nameColors.size(), 7);
        EXPECT_EQ(set->avatarGradients.size(), 7);
        for (const auto& g : set->avatarGradients) EXPECT_EQ(g.colors.size(), 2);
    }
}

TEST(ColorSets, UnchangedCopiesAreEqualWithEqualHashes) {
    // An empty update changes nothing, so the copy must equal the original and hash the same.
    const RavlenColors copy = theme::darkColors().copyWith({});
    EXPECT_EQ(copy, theme::darkColors());
    EXPECT_EQ(qHash(copy), qHash(theme::darkColors()));

    const RavlenColors changed = copy.copyWith({.accent = QColor(Qt::red)});
    EXPECT_FALSE(changed == copy);
    // The changed copy must hash differently too, which requires accent to feed qHash.
    EXPECT_NE(qHash(changed), qHash(copy));
    EXPECT_EQ(differing(copy, changed), QStringList{u"accent"_s});
}
