/*
 * Turns a RavlenColors set into a complete ThemeData: colour roles, a Qt palette, the look of each
 * widget kind, the app's text styles and stock type scales. theme() is the single builder.
 * lightTheme and darkTheme choose the colour set for a brightness and desktop flag, and lerp
 * rebuilds through theme() from blended colours. The desktop flag chooses Open Sans and the
 * desktop text styles and adds the DesktopLook marker, which extensions and defaultFont then read.
 * Every text style falls back to the emoji family.
 */
#include "theme/theme_data.h"

using namespace Qt::StringLiterals;

namespace {

// Takes the colour by value, so the caller's colour is untouched. Alpha runs 0–255; for example,
// 102 gives 40% opacity.
QColor withAlpha(QColor c, int alpha) {
    c.setAlpha(alpha);
    return c;
}

// Several roles share one colour: every on-colour of primary, secondary, tertiary and error is
// onAccent, and four surface roles are the background. shadow and surfaceTint are fixed whatever
// the colour set.
ColorRoles rolesOf(Brightness brightness, const RavlenColors& c) {
    ColorRoles r;
    r.brightness = brightness;
    r.primary = c.accent;
    r.onPrimary = r.onSecondary = r.onTertiary = r.onError = r.onErrorContainer = c.onAccent;
    r.secondary = c.accentText;
    r.error = c.danger;
    r.surface = r.surfaceBright = r.surfaceContainerLowest = r.surfaceContainerLow = c.background;
    r.onSurface = c.text;
    r.primaryContainer = c.accentContainer;
    r.onPrimaryContainer = c.accentText;
    r.secondaryContainer = c.filterTabSelectedFill;
    r.onSecondaryContainer = c.filterTabSelectedText;
    r.tertiary = c.onlineText;
    r.errorContainer = c.failureMark;
    r.surfaceDim = c.groupedBackground;
    r.surfaceContainer = r.surfaceContainerHigh = c.sheetBackground;
    r.surfaceContainerHighest = c.menuBackground;
    r.onSurfaceVariant = c.secondaryText;
    r.outline = c.fieldLine;
    r.outlineVariant = c.divider;
    r.shadow = QColor::fromRgba(0xFF000000);
    r.scrim = c.scrim;
    r.inverseSurface = c.toastFill;
    r.onInverseSurface = c.toastText;
    r.inversePrimary = c.toastAction;
    r.surfaceTint = Qt::transparent;
    return r;
}

// The stock text roles: the type scale of the design system in the theme's family.
TextTheme textThemeOf(const QString& family, const QColor& color) {
    // Each call builds one entry. The fifteen entries fill TextTheme in the order it declares its
    // members, all in the same family and colour with the emoji fallback.
    const auto role = [&](double size, int weight) {
        TextStyle s;
        s.family = family;
        s.fallback = {theme::kEmojiFamily.toString()};
        s.size = size;
        s.weight = weight;
        s.color = color;
        return s;
    };
    return TextTheme{
        role(57, 400), role(45, 400), role(36, 400), role(32, 400), role(28, 400),
        role(24, 400), role(22, 400), role(16, 500), role(14, 500), role(16, 400),
        role(14, 400), role(12, 400), role(14, 500), role(12, 500), role(11, 500),
    };
}

}  // namespace

// Colours and text styles are always listed; the desktop marker is appended only when the optional
// holds it, so its presence marks the desktop look.
QList<const ThemeExtension*> ThemeData::extensions() const {
    QList<const ThemeExtension*> out{&colors, &textStyles};
    if (desktopLook) out.append(&*desktopLook);
    return out;
}

// setColor without a group sets the role in every colour group. Afterwards the disabled group's
// three text roles are overridden with the hint colour.
QPalette ThemeData::palette() const {
    const RavlenColors& c = colors;
    QPalette p;
    const auto all = [&p](QPalette::ColorRole role, const QColor& color) { p.setColor(role, color); };
    all(QPalette::Window, c.background);
    all(QPalette::WindowText, c.text);
    all(QPalette::Base, c.background);
    all(QPalette::AlternateBase, c.groupedBackground);
    all(QPalette::Text, c.text);
    all(QPalette::Button, c.background);
    all(QPalette::ButtonText, c.textButton);
    all(QPalette::BrightText, c.onAccent);
    all(QPalette::PlaceholderText, c.hintText);
    // The cursor colour at alpha 102, the same value SelectionLook uses for its selection fill.
    all(QPalette::Highlight, withAlpha(c.cursor, 102));
    all(QPalette::HighlightedText, c.text);
    all(QPalette::Link, c.accentText);
    all(QPalette::LinkVisited, c.accentText);
    all(QPalette::ToolTipBase, c.toastFill);
    all(QPalette::ToolTipText, c.toastText);
    all(QPalette::Light, c.sheetBackground);
    all(QPalette::Midlight, c.divider);
    all(QPalette::Mid, c.fieldLine);
    all(QPalette::Dark, c.secondaryText);
    all(QPalette::Shadow, c.sheetBarrier);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, c.hintText);
    return p;
}

// Body text is 13 with the desktop look and 15 otherwise, in the theme's family with its fallback.
QFont ThemeData::defaultFont() const {
    TextStyle body;
    body.family = fontFamily;
    body.fallback = fontFallback;
    body.size = desktopLook ? 13.0 : 15.0;
    body.weight = 400;
    return body.font();
}

// Colours and text styles blend with t. Brightness and the desktop marker cannot blend, so they
// come from the nearer end: t 0.3 takes a's, and t 0.5 takes b's. Everything else is rebuilt by
// theme() from the blended colours, then the text styles are replaced by the direct blend of a's
// and b's.
ThemeData ThemeData::lerp(const ThemeData& a, const ThemeData& b, double t) {
    const ThemeData& near = t < 0.5 ? a : b;
    ThemeData out = theme::theme(near.brightness, a.colors.lerp(&b.colors, t), near.desktopLook.has_value());
    out.textStyles = a.textStyles.lerp(&b.textStyles, t);
    return out;
}

namespace theme {

// Returns a copy with letter spacing set to zero in all fifteen roles; the argument is left
// unchanged.
TextTheme untracked(const TextTheme& text) {
    TextTheme t = text;
    for (TextStyle* s : {&t.displayLarge, &t.displayMedium, &t.displaySmall, &t.headlineLarge, &t.headlineMedium,
                         &t.headlineSmall, &t.titleLarge, &t.titleMedium, &t.titleSmall, &t.bodyLarge, &t.bodyMedium,
                         &t.bodySmall, &t.labelLarge, &t.labelMedium, &t.labelSmall})
        s->letterSpacing = 0.0;
    return t;
}

// RavlenText::desktop or withColors picks the style set. map then replaces each style's fallback
// with the emoji family and keeps the rest.
ThemeData theme(Brightness brightness, const RavlenColors& c, bool desktop) {
    const QStringList emoji{kEmojiFamily.toString()};
    const RavlenText text =
        (desktop ? RavlenText::desktop(c) : RavlenText::withColors(c)).map([&emoji](QStringView, const TextStyle& s) {
            TextStyle out = s;
            out.fallback = emoji;
            return out;
        });

    ThemeData d;
    d.brightness = brightness;
    d.roles = rolesOf(brightness, c);
    d.material3 = true;
    d.fontFamily = desktop ? u"Open Sans"_s : u"Roboto"_s;
    d.fontFallback = emoji;
    d.scaffold = d.canvas = d.card = c.background;
    d.divider = c.divider;
    d.hint = d.disabled = c.hintText;
    d.splash = c.splash;
    d.highlight = Qt::transparent;
    d.inkRipple = true;

    // The fields are positional; the last one ties the system bars to the theme brightness, so a
    // dark theme gets light bar icons.
    d.appBar = AppBarLook{c.background,
                          c.headerText,
                          Qt::transparent,
                          Qt::transparent,
                          c.headerIcon,
                          c.headerIcon,
                          0,
                          0,
                          24,
                          56,
                          false,
                          text.headerTitle,
                          systemBarsStyle(brightness)};
    d.icons = IconLook{24, c.secondaryText};
    d.cards = CardLook{c.background, Qt::transparent, Qt::transparent, 0, 16, true, Insets{12, 0, 12, 0}};
    d.dialogs = DialogLook{c.sheetBackground, Qt::transparent, c.scrim,           20,
                           text.dialogTitle,  text.dialogBody, Insets{8, 0, 8, 8}};
    d.textButtons = ButtonLook{std::nullopt,      c.textButton,   c.textButtonOverlay,
                               text.dialogButton, QSizeF(64, 36), ControlShape::stadium};
    d.filledButtons =
        ButtonLook{c.accent, c.onAccent, std::nullopt, text.buttonLabel, QSizeF(64, 48), ControlShape::stadium};
    d.sheets = SheetLook{c.sheetBackground, c.sheetBackground, Qt::transparent, c.sheetBarrier, c.dragHandle, 12, true,
                         QSizeF(36, 4)};
    d.snackBars = SnackBarLook{c.toastFill, c.toastAction, c.toastText, text.toast, 10, true, Insets{8, 0, 8, 8}};
    d.menus = MenuLook{c.menuBackground, QColor::fromRgba(0x40000000), Qt::transparent, c.menuIcon, 12, 4, 8, 24,
                       text.menuItem};
    d.switches = SwitchLook{c.switchThumb, c.switchTrackOn, c.switchTrackOff, Qt::transparent, c.splash};
    d.sliders = SliderLook{
        c.sliderActive, c.sliderActive, c.sliderTrack, Qt::transparent, withAlpha(c.sliderActive, 31), c.sliderActive};
    d.checks = CheckLook{true, c.checkFill, Qt::transparent, c.onAccent, c.checkBorder, 2};
    d.listTiles = ListTileLook{c.accentText, c.secondaryText, c.text, text.rowTitle, text.rowSubtitle, text.rowValue};
    d.inputs = InputLook{false,
                         c.hintText,
                         c.danger,
                         text.dialogCounter,
                         Underline{1, c.fieldLine},
                         Underline{2, c.fieldLineFocused},
                         Underline{1, c.danger},
                         Underline{2, c.danger},
                         4,
                         true,
                         true,
                         false,
                         false,
                         false};
    d.fab = FabLook{c.accent, c.onAccent, c.accentPressed, ControlShape::circle};
    d.dividers = DividerLook{c.divider, 1, 1};
    d.progress = ProgressLook{c.progress, Qt::transparent, Qt::transparent};
    // Matches the palette's Highlight, so Qt widgets and themed inputs show selections alike.
    d.selection = SelectionLook{c.cursor, c.cursor, withAlpha(c.cursor, 102)};

    d.colors = c;
    d.textStyles = text;
    // Only the desktop theme carries the marker; extensions and defaultFont both depend on it.
    if (desktop) d.desktopLook = DesktopLook{};

    // The stock scales use the theme family, coloured text and onAccent, with no letter spacing,
    // independent of the RavlenText styles.
    d.textTheme = untracked(textThemeOf(d.fontFamily, c.text));
    d.primaryTextTheme = untracked(textThemeOf(d.fontFamily, c.onAccent));
    return d;
}

// The desktop flag picks the desktop colour set as well as the desktop styles and marker.
ThemeData lightTheme(bool desktop) {
    return theme(Brightness::light, desktop ? lightDesktopColors() : lightColors(), desktop);
}

ThemeData darkTheme(bool desktop) {
    return theme(Brightness::dark, desktop ? darkDesktopColors() : darkColors(), desktop);
}

}  // namespace theme
