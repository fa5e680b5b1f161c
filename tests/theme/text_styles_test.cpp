/*
 * Tests RavlenText, the named set of text styles, in its phone form (withColors) and its desktop
 * form (desktop). It also covers the typography rules that turn phone sizes and weights into
 * desktop ones, and TextStyle::lerp. map visits every named style and builds a new set from the
 * styles the callback returns. The tests use it to count and inspect styles and to check that an
 * identity map changes nothing. find looks a style up by the same names.
 */
#include "theme/typography.h"

#include <gtest/gtest.h>

namespace {

QString hex(const std::optional<QColor>& c) {
    // An open colour prints as "none", so a missing colour and a present one always compare as
    // different text.
    return c ? QString::number(c->rgba(), 16).toUpper() : QStringLiteral("none");
}

}  // namespace

// Every style of the desktop look: size, weight and line height, as the look is drawn.
TEST(DesktopStyles, EveryStyleMapsToItsDesktopSizeWeightAndHeight) {
    struct Case {
        const char* name;
        double size;
        int weight;
        double height;
    };
    // The table must name every style: the count check below fails if a style is added without a
    // row here.
    const Case cases[] = {
        {"brandTitle", 15, 600, 1.0},
        {"brandByline", 13, 600, 1.0},
        {"headerTitle", 15, 600, 1.2},
        {"headerTitleWithSubtitle", 15, 600, 1.2},
        {"headerSubtitle", 13, 400, 1.2},
        {"chatHeaderTitle", 13, 600, 1.36181640625},
        {"chatHeaderStatus", 13, 400, 1.36181640625},
        {"filterTab", 13, 600, 1.36181640625},
        {"filterBadge", 12, 600, 1.36181640625},
        {"chatName", 13, 600, 1.36181640625},
        {"chatPreview", 13, 400, 1.36181640625},
        {"chatTime", 13, 400, 1.36181640625},
        {"chatTimeUnread", 13, 400, 1.36181640625},
        {"badge", 12, 600, 1.36181640625},
        {"navLabel", 12, 600, 1.0},
        {"navLabelActive", 12, 600, 1.0},
        {"navBadge", 10, 600, 1.0},
        {"avatarInitials", 13, 600, 1.0},
        {"bubbleText", 13, 400, 1.36181640625},
        {"bubbleSender", 13, 600, 1.36181640625},
        {"bubbleTime", 13, 400, 1.36181640625},
        {"bubbleFileName", 13, 600, 1.2},
        {"bubbleInfo", 13, 400, 1.2},
        {"quoteName", 13, 600, 1.36181640625},
        {"quoteText", 13, 400, 1.36181640625},
        {"reactionCount", 12, 600, 1.0},
        {"datePill", 13, 600, 1.36181640625},
        {"inputField", 13, 400, 1.36181640625},
        {"recordTimer", 13, 400, 1.0},
        {"sectionHeader", 13, 600, 1.36181640625},
        {"rowTitle", 14, 400, 1.36181640625},
        {"rowSubtitle", 13, 400, 1.36181640625},
        {"rowValue", 14, 400, 1.36181640625},
        {"sectionNote", 13, 400, 1.3},
        {"profileName", 15, 600, 1.2},
        {"profileSubtitle", 13, 400, 1.2},
        {"actionButtonLabel", 12, 600, 1.0},
        {"contactName", 13, 600, 1.2},
        {"contactStatus", 13, 400, 1.2},
        {"dialogTitle", 15, 600, 1.36181640625},
        {"dialogBody", 14, 400, 1.36181640625},
        {"dialogButton", 13, 600, 1.36181640625},
        {"menuItem", 13, 400, 1.36181640625},
        {"attachLabel", 12, 400, 1.0},
        {"attachTileTime", 12, 600, 1.0},
        {"attachCheck", 13, 600, 1.0},
        {"attachTab", 11, 600, 1.0},
        {"loginTitle", 15, 600, 1.0},
        {"body", 13, 400, 1.3},
        {"toast", 13, 400, 1.3},
        {"rowTitleAccent", 13, 600, 1.2},
        {"roleLabel", 13, 400, 1.2},
        {"statValue", 13, 600, 1.2},
        {"chipName", 13, 400, 1.0},
        {"fieldText", 15, 400, 1.25},
        {"buttonLabel", 13, 600, 1.0},
        {"dialogCounter", 12, 400, 1.0},
        {"searchText", 13, 400, 1.36181640625},
        {"slideToCancel", 13, 400, 1.0},
        {"scrollCounter", 13, 600, 1.36181640625},
        {"toastAction", 13, 600, 1.3},
        {"mediaTime", 12, 400, 1.0},
        {"serviceTitle", 13, 600, 1.36181640625},
        {"serviceText", 13, 600, 1.36181640625},
        {"viewerTime", 13, 400, 1.2},
        {"composerSection", 13, 600, 1.36181640625},
        {"composerEmoji", 20, 400, 1.36181640625},
    };
    const RavlenText desktop = RavlenText::desktop(theme::lightDesktopColors());
    int seen = 0;
    // map calls the function once per style, so the counter ends at the number of styles in the
    // set.
    desktop.map([&](QStringView name, const TextStyle& s) {
        ++seen;
        return s;
    });
    // Together with the lookups below, this proves the table and the set hold exactly the same
    // styles.
    EXPECT_EQ(seen, int(std::size(cases)));
    for (const auto& c : cases) {
        // find takes the names that map reports; an unknown name gives null, which the next
        // assertion stops on.
        const TextStyle* s = desktop.find(QString::fromLatin1(c.name));
        ASSERT_NE(s, nullptr) << c.name;
        // Every desktop style uses the same family, whatever family the phone style used.
        EXPECT_EQ(s->family, QStringLiteral("Open Sans")) << c.name;
        EXPECT_EQ(s->size, c.size) << c.name;
        EXPECT_EQ(s->weight, c.weight) << c.name;
        EXPECT_EQ(s->height, c.height) << c.name;
    }
}

TEST(DesktopStyles, SizesReduceAtTheBoundaries) {
    struct Case {
        std::optional<double> size;
        double desktop;
    };
    // Open sizes count as 14. Below 13 a size stays as it is. From 13 up to 18 it becomes 13, and
    // from 18 up to 24 it becomes 15. From 24 on it is scaled by 0.8 and rounded: 24 gives 19.2,
    // so 19; 28 gives 22.4, so 22; and 26.875 gives exactly 21.5, which rounds to 22.
    const Case cases[] = {
        {std::nullopt, 13},                                                        // an open size counts as 14
        {12.9, 12.9},       {13, 13}, {17.9, 13}, {18, 15}, {23.9, 15}, {24, 19},  // 19.2
        {25, 20},           {28, 22},                                              // 22.4
        {26.875, 22},                                                              // 21.5: halves away from zero
    };
    for (const auto& c : cases) EXPECT_EQ(typography::desktopSize(c.size), c.desktop) << c.size.value_or(-1);
}

TEST(DesktopStyles, WeightsBecomeFourHundredOrSixHundred) {
    struct Case {
        std::optional<int> weight;
        int desktop;
    };
    // Below 500, and when open, a weight becomes 400; 500 and above becomes 600.
    const Case cases[] = {{std::nullopt, 400}, {300, 400}, {400, 400}, {499, 400}, {500, 600}, {700, 600}, {900, 600}};
    for (const auto& c : cases) EXPECT_EQ(typography::desktopWeight(c.weight), c.desktop) << c.weight.value_or(-1);
}

TEST(DesktopStyles, UnreadTimeLooksLikeThePlainTime) {
    const auto& colors = theme::lightDesktopColors();
    const RavlenText desktop = RavlenText::desktop(colors);
    // On the desktop the unread time is the plain time style in every field, colour included.
    EXPECT_EQ(desktop.chatTimeUnread, desktop.chatTime);
    EXPECT_EQ(hex(desktop.chatTimeUnread.color), hex(colors.chatTimeText));
    // The phone look keeps its own colour and weight.
    const RavlenText phone = RavlenText::withColors(colors);
    EXPECT_EQ(hex(phone.chatTimeUnread.color), hex(colors.chatTimeUnreadText));
    EXPECT_EQ(phone.chatTimeUnread.weight, 500);
}

TEST(TextStyles, AvatarInitialsHaveNoPhoneSizeAndThirteenOnTheDesktop) {
    EXPECT_FALSE(RavlenText::withColors(theme::lightColors()).avatarInitials.size);
    // 13 is also what desktopSize gives for an open size.
    EXPECT_EQ(RavlenText::desktop(theme::lightColors()).avatarInitials.size, 13.0);
}

TEST(TextStyles, OnlyTheBrandAndLoginTitlesAreTracked) {
    for (const RavlenText& set :
         {RavlenText::withColors(theme::darkColors()), RavlenText::desktop(theme::darkColors())}) {
        set.map([](QStringView name, const TextStyle& s) {
            const bool tracked = name == u"brandTitle" || name == u"loginTitle";
            // Spacing is compared against an exact value, so untracked styles must carry 0 rather
            // than an open spacing.
            EXPECT_EQ(s.letterSpacing, tracked ? -0.4 : 0.0) << name.toString().toStdString();
            // map needs a style back; returning it unchanged keeps this walk read-only.
            return s;
        });
    }
}

TEST(TextStyles, ColoursComeFromTheSetAndOpenColoursStayOpen) {
    const auto& dark = theme::darkColors();
    const RavlenText phone = RavlenText::withColors(dark);
    EXPECT_EQ(hex(phone.chatName.color), hex(dark.chatNameText));
    EXPECT_EQ(hex(phone.bubbleText.color), hex(dark.bubbleInText));
    // These styles carry no colour of their own, so a painter must supply one, as the look sheet
    // does with the set's text colour.
    EXPECT_FALSE(phone.bubbleSender.color);
    EXPECT_FALSE(phone.reactionCount.color);
    // tnum is the OpenType feature for tabular figures, so the timer's digits keep one width while
    // counting.
    EXPECT_EQ(phone.recordTimer.features, QStringList{QStringLiteral("tnum")});
    // 75 / 64 = 1.171875 is exactly representable, so an exact comparison holds.
    EXPECT_EQ(phone.bubbleText.height, 75.0 / 64.0);
}

TEST(TextStyles, IdentityMapGivesAnEqualSetAndOtherExtensionsDoNotBlend) {
    const RavlenText set = RavlenText::desktop(theme::lightColors());
    // An identity map must give an equal set with an equal hash, so map puts every returned style
    // back under its own name.
    const RavlenText same = set.map([](QStringView, const TextStyle& s) { return s; });
    EXPECT_EQ(same, set);
    EXPECT_EQ(qHash(same), qHash(set));
    // Lerp toward another extension type, or toward null, returns this set unchanged.
    EXPECT_EQ(set.lerp(&theme::lightColors(), 0.5), set);
    EXPECT_EQ(set.lerp(nullptr, 0.5), set);
}

TEST(TextStyles, LerpBlendsNumbersAndColoursAndSwitchesTheRestAtTheMiddle) {
    const TextStyle a{QStringLiteral("Roboto"), {}, 10.0, 400, 1.0, 0.0, QColor(Qt::black), {}};
    // b leaves letter spacing open, so spacing cannot be blended and switches sides at the middle
    // like the family.
    const TextStyle b{QStringLiteral("Open Sans"), {}, 20.0, 700, 2.0, std::nullopt, QColor(Qt::white), {}};
    struct Case {
        double t;
        double size;
        int weight;
        const char* family;
        std::optional<double> spacing;
    };
    // Sizes blend linearly: 10 + 0.25 * 10 = 12.5. Weights blend and round to the nearest hundred
    // with halves going up: 400 + 0.25 * 300 = 475 gives 500, and 550 at the middle gives 600.
    const Case cases[] = {
        {0.0, 10, 400, "Roboto", 0.0},
        {0.25, 12.5, 500, "Roboto", 0.0},           // 475 to the nearest hundred
        {0.5, 15, 600, "Open Sans", std::nullopt},  // 550; an open member switches sides
        {1.0, 20, 700, "Open Sans", std::nullopt},
    };
    for (const auto& c : cases) {
        const TextStyle s = TextStyle::lerp(a, b, c.t);
        EXPECT_EQ(s.size, c.size) << c.t;
        EXPECT_EQ(s.weight, c.weight) << c.t;
        EXPECT_EQ(s.family, QString::fromLatin1(c.family)) << c.t;
        EXPECT_EQ(s.letterSpacing, c.spacing) << c.t;
    }
    // Black to white at 0.5 gives 127.5 per channel, stored as 128 = 0x80.
    EXPECT_EQ(hex(TextStyle::lerp(a, b, 0.5).color), QStringLiteral("FF808080"));
}
