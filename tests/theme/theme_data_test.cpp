/*
 * Tests ThemeData, the full theme built by the theme factories, and ThemeScope, which attaches a
 * theme to a widget so that it and its descendants can read it. Each test either sets a theme on a
 * scope from ThemeScope::of and reads it back through the context helpers, or checks values the
 * factories derive from the colour set. These include roles, controls, text roles, system bars and
 * brand decorations.
 */
#include "theme/theme_data.h"
#include "theme/theme_scope.h"

#include <gtest/gtest.h>

#include <QWidget>

namespace {

QString hex(const QColor& c) {
    return QString::number(c.rgba(), 16).toUpper();
}

}  // namespace

TEST(ThemeData, DesktopThemesCarryTheMarkerAndPhoneThemesDoNot) {
    struct Case {
        ThemeData theme;
        int extensions;
        bool desktop;
        const char* chatName;
        const char* font;
    };
    // Passing true asks for the desktop form, which carries one more extension than the phone form
    // and makes desktopLook report true.
    const Case cases[] = {
        {theme::darkTheme(true), 3, true, "FFF5F5F5", "Open Sans"},
        {theme::darkTheme(), 2, false, "FFEAEEF3", "Roboto"},
        {theme::lightTheme(true), 3, true, "FF222222", "Open Sans"},
        {theme::lightTheme(), 2, false, "FF1A1D21", "Roboto"},
    };
    for (const auto& c : cases) {
        QWidget view;
        // Each case gets a fresh widget, so no scope carries over between cases.
        ThemeScope::of(&view)->setTheme(c.theme);
        EXPECT_EQ(c.theme.extensions().size(), c.extensions);
        EXPECT_EQ(DesktopLookContext::desktopLook(&view), c.desktop);
        EXPECT_EQ(hex(RavlenThemeContext::colors(&view).chatNameText), QString::fromLatin1(c.chatName));
        // The chat name style takes its colour from the same set, so both reads must agree.
        EXPECT_EQ(hex(*RavlenThemeContext::textStyles(&view).chatName.color), QString::fromLatin1(c.chatName));
        EXPECT_EQ(c.theme.fontFamily, QString::fromLatin1(c.font));
        // Setting the theme also sets the widget's font, and its first family is the theme's.
        EXPECT_EQ(view.font().families().value(0), QString::fromLatin1(c.font));
    }
}

TEST(ThemeData, EveryStyleFallsBackToTheEmojiFamily) {
    for (const ThemeData& t : {theme::lightTheme(), theme::darkTheme(true)}) {
        t.textStyles.map([](QStringView name, const TextStyle& s) {
            // Every style and the theme-wide fallback name the emoji alias, so emoji in any text
            // resolve through it.
            EXPECT_EQ(s.fallback, QStringList{QStringLiteral("Telegram Emoji")}) << name.toString().toStdString();
            return s;
        });
        EXPECT_EQ(t.fontFallback, QStringList{QStringLiteral("Telegram Emoji")});
    }
}

TEST(ThemeData, RolesAndControlsComeFromTheColourSet) {
    const ThemeData t = theme::darkTheme(true);
    const RavlenColors& c = t.colors;
    EXPECT_EQ(t.brightness, Brightness::dark);
    EXPECT_EQ(t.roles.primary, c.accent);
    EXPECT_EQ(t.roles.surfaceDim, c.groupedBackground);
    EXPECT_EQ(t.roles.surfaceContainerHighest, c.menuBackground);
    EXPECT_EQ(t.roles.shadow, QColor(Qt::black));
    // The slider overlay and the selection keep the set's colours with their own alpha; the
    // selection also becomes the palette's highlight.
    EXPECT_EQ(t.sliders.overlay.alpha(), 31);
    EXPECT_EQ(t.sliders.overlay.rgb(), c.sliderActive.rgb());
    EXPECT_EQ(t.selection.selection.alpha(), 102);
    EXPECT_EQ(t.palette().color(QPalette::Highlight), t.selection.selection);
    EXPECT_EQ(t.appBar.title, t.textStyles.headerTitle);
    // Compared as a whole value, so both the number and the danger colour must match.
    EXPECT_EQ(t.inputs.focusedError, (Underline{2, c.danger}));
}

TEST(ThemeData, TextRolesCarryNoLetterSpacing) {
    TextTheme tracked;
    tracked.bodyLarge.letterSpacing = 0.5;
    tracked.labelSmall.letterSpacing = 1.5;
    // The roles checked here all come out with spacing 0, whether the spacing was set or open.
    const TextTheme flat = theme::untracked(tracked);
    EXPECT_EQ(flat.bodyLarge.letterSpacing, 0.0);
    EXPECT_EQ(flat.labelSmall.letterSpacing, 0.0);
    EXPECT_EQ(flat.displayLarge.letterSpacing, 0.0);  // an open spacing becomes 0 too
    EXPECT_EQ(theme::lightTheme().textTheme.titleMedium.letterSpacing, 0.0);
}

TEST(ThemeData, SystemBarsShowIconsInTheOppositeBrightness) {
    struct Case {
        Brightness bars;
        Brightness icons;
    };
    const Case cases[] = {{Brightness::dark, Brightness::light}, {Brightness::light, Brightness::dark}};
    for (const auto& c : cases) {
        // Icons take the brightness opposite to the bars, the status bar itself is fully
        // transparent, and contrast is not enforced.
        const SystemBarsStyle s = theme::systemBarsStyle(c.bars);
        EXPECT_EQ(s.statusBarIcons, c.icons);
        EXPECT_EQ(s.navigationBarIcons, c.icons);
        EXPECT_EQ(s.statusBarBrightness, c.bars);
        EXPECT_EQ(s.statusBarColor.alpha(), 0);
        EXPECT_FALSE(s.statusBarContrastEnforced);
    }
}

TEST(ThemeData, BrandButtonsAreAGradientCircleOrAFlatPressedShape) {
    const BrandDecoration idle = theme::brandActionDecoration();
    EXPECT_TRUE(idle.circle());
    ASSERT_TRUE(idle.gradient);
    // With no options, the decoration is a circle filled with a two-stop gradient.
    EXPECT_EQ(hex(idle.gradient->at(0)), QStringLiteral("FF6D5DF6"));
    EXPECT_EQ(hex(idle.gradient->at(1)), QStringLiteral("FF3B3FC4"));

    const BrandDecoration pressed = theme::brandActionDecoration({.pressed = true, .radius = 8});
    EXPECT_FALSE(pressed.circle());
    EXPECT_EQ(pressed.radius, 8.0);
    EXPECT_FALSE(pressed.gradient);
    // Pressed drops the gradient for a flat colour equal to the idle gradient's second stop, and
    // the given radius makes it a rounded shape rather than a circle.
    EXPECT_EQ(hex(pressed.color), QStringLiteral("FF3B3FC4"));
}

TEST(ThemeScope, ViewsReadTheNearestThemeAndFailOutsideOne) {
    QWidget root;
    auto* child = new QWidget(&root);
    auto* inner = new QWidget(child);
    // child gets its own scope, so inner, below it, reads the dark theme while root keeps the
    // light one.
    ThemeScope::of(&root)->setTheme(theme::lightTheme(true));
    ThemeScope::of(child)->setTheme(theme::darkTheme(true));
    EXPECT_EQ(DesktopLookContext::desktopConnectingColors(&root).retryLink, QColor::fromRgba(0xFF168ACD));
    EXPECT_EQ(DesktopLookContext::desktopConnectingColors(inner).retryLink, QColor::fromRgba(0xFF6AB3F3));
    EXPECT_EQ(RavlenThemeContext::colors(inner).background, theme::darkColors().background);

    QWidget stray;
    // A widget with no scope above it has no theme, and the context helpers throw std::logic_error
    // rather than return a default.
    EXPECT_THROW(RavlenThemeContext::colors(&stray), std::logic_error);
}

TEST(ThemeScope, ANewThemeRepaintsThroughThePalette) {
    QWidget root;
    auto* child = new QWidget(&root);
    ThemeScope::of(&root)->setTheme(theme::lightTheme(true));
    EXPECT_EQ(child->palette().color(QPalette::Window), theme::lightDesktopColors().background);
    int changes = 0;
    // changed is connected only after the first theme is set, so only the later calls are counted.
    QObject::connect(ThemeScope::of(&root), &ThemeScope::changed, [&] { ++changes; });
    ThemeScope::of(&root)->setTheme(theme::darkTheme(true));
    ThemeScope::of(&root)->setTheme(theme::darkTheme(true));  // unchanged: nothing to do
    // The second, identical setTheme is skipped, so changed fires only once.
    EXPECT_EQ(changes, 1);
    // The new theme reaches the child through the palette it inherits.
    EXPECT_EQ(child->palette().color(QPalette::Window), theme::darkDesktopColors().background);
}
