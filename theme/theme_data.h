#pragma once

// One theme of the application: the brightness, the colour roles derived from the colour
// set, the default font, the looks of the stock controls and the extensions views read
// (colour set, text styles, and in the desktop look the DesktopLook marker).

#include "theme/colors.h"
#include "theme/desktop_look.h"
#include "theme/typography.h"

#include <QFont>
#include <QPalette>
#include <QSizeF>

#include <optional>

struct Insets {
    double left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const Insets&) const = default;
};

enum class ControlShape { stadium, circle, rounded };

// The generic colour roles every stock control is drawn from.
struct ColorRoles {
    Brightness brightness = Brightness::light;
    QColor primary, onPrimary, secondary, onSecondary, tertiary, onTertiary;
    QColor error, onError, errorContainer, onErrorContainer;
    QColor surface, surfaceBright, surfaceDim;
    QColor surfaceContainerLowest, surfaceContainerLow, surfaceContainer, surfaceContainerHigh, surfaceContainerHighest;
    QColor onSurface, onSurfaceVariant;
    QColor primaryContainer, onPrimaryContainer, secondaryContainer, onSecondaryContainer;
    QColor outline, outlineVariant, shadow, scrim, inverseSurface, onInverseSurface, inversePrimary, surfaceTint;
    bool operator==(const ColorRoles&) const = default;
};

// The fifteen text roles of the stock controls.
struct TextTheme {
    TextStyle displayLarge, displayMedium, displaySmall;
    TextStyle headlineLarge, headlineMedium, headlineSmall;
    TextStyle titleLarge, titleMedium, titleSmall;
    TextStyle bodyLarge, bodyMedium, bodySmall;
    TextStyle labelLarge, labelMedium, labelSmall;
    bool operator==(const TextTheme&) const = default;
};

struct AppBarLook {
    QColor background, foreground, shadow, surfaceTint, icon, actionIcon;
    double elevation = 0, scrolledUnderElevation = 0, iconSize = 24, height = 56;
    bool centerTitle = false;
    TextStyle title;
    SystemBarsStyle systemBars;
    bool operator==(const AppBarLook&) const = default;
};

struct IconLook {
    double size = 24;
    QColor color;
    bool operator==(const IconLook&) const = default;
};

struct CardLook {
    QColor color, shadow, surfaceTint;
    double elevation = 0, radius = 16;
    bool antiAliasClip = true;
    Insets margin;
    bool operator==(const CardLook&) const = default;
};

struct DialogLook {
    QColor background, surfaceTint, barrier;
    double radius = 20;
    TextStyle title, content;
    Insets actionsPadding;
    bool operator==(const DialogLook&) const = default;
};

struct ButtonLook {
    std::optional<QColor> background;
    QColor foreground;
    std::optional<QColor> pressedOverlay;
    TextStyle text;
    QSizeF minimumSize;
    ControlShape shape = ControlShape::stadium;
    bool operator==(const ButtonLook&) const = default;
};

struct SheetLook {
    QColor background, modalBackground, surfaceTint, modalBarrier, dragHandle;
    double topRadius = 12;  // bottom corners square
    bool showDragHandle = true;
    QSizeF dragHandleSize;
    bool operator==(const SheetLook&) const = default;
};

struct SnackBarLook {
    QColor background, action, closeIcon;
    TextStyle content;
    double radius = 10;
    bool floating = true;
    Insets inset;
    bool operator==(const SnackBarLook&) const = default;
};

struct MenuLook {
    QColor color, shadow, surfaceTint, icon;
    double radius = 12, verticalPadding = 4, elevation = 8, iconSize = 24;
    TextStyle text;
    bool operator==(const MenuLook&) const = default;
};

struct SwitchLook {
    QColor thumb, trackOn, trackOff, trackOutline, overlay;
    bool operator==(const SwitchLook&) const = default;
};

struct SliderLook {
    QColor activeTrack, thumb, inactiveTrack, tickMarks, overlay, valueIndicator;
    bool operator==(const SliderLook&) const = default;
};

struct CheckLook {
    bool circular = true;
    QColor fillSelected, fillUnselected, check, border;
    double borderWidth = 2;
    bool operator==(const CheckLook&) const = default;
};

struct ListTileLook {
    QColor selected, icon, text;
    TextStyle title, subtitle, leadingAndTrailing;
    bool operator==(const ListTileLook&) const = default;
};

struct Underline {
    double width = 1;
    QColor color;
    bool operator==(const Underline&) const = default;
};

struct InputLook {
    bool filled = false;
    QColor hint, error;
    TextStyle counter;
    Underline enabled, focused, errorLine, focusedError;
    double topRadius = 4;
    bool floatingLabelAuto = true, labelAtStart = true, dense = false, collapsed = false, alignLabelWithHint = false;
    bool operator==(const InputLook&) const = default;
};

struct FabLook {
    QColor background, foreground, splash;
    ControlShape shape = ControlShape::circle;
    bool operator==(const FabLook&) const = default;
};

struct DividerLook {
    QColor color;
    double space = 1, thickness = 1;
    bool operator==(const DividerLook&) const = default;
};

struct ProgressLook {
    QColor color, linearTrack, circularTrack;
    bool operator==(const ProgressLook&) const = default;
};

struct SelectionLook {
    QColor cursor, handles, selection;
    bool operator==(const SelectionLook&) const = default;
};

struct ThemeData {
    Brightness brightness = Brightness::light;
    ColorRoles roles;
    bool material3 = true;
    QString fontFamily;
    QStringList fontFallback;
    QColor scaffold, canvas, card, divider, hint, disabled, splash, highlight;
    bool inkRipple = true;

    AppBarLook appBar;
    IconLook icons;
    CardLook cards;
    DialogLook dialogs;
    ButtonLook textButtons, filledButtons;
    SheetLook sheets;
    SnackBarLook snackBars;
    MenuLook menus;
    SwitchLook switches;
    SliderLook sliders;
    CheckLook checks;
    ListTileLook listTiles;
    InputLook inputs;
    FabLook fab;
    DividerLook dividers;
    ProgressLook progress;
    SelectionLook selection;

    TextTheme textTheme, primaryTextTheme;

    // The extensions.
    RavlenColors colors;
    RavlenText textStyles;
    std::optional<DesktopLook> desktopLook;

    bool operator==(const ThemeData&) const = default;

    QList<const ThemeExtension*> extensions() const;

    // The palette of the stock Qt widgets under this theme.
    QPalette palette() const;
    // The default font: the theme's family with the emoji fallback, the body size of the look.
    QFont defaultFont() const;

    // The theme on the way from a to b (0..1): colours and styles blend, the brightness and
    // the look switch at the midpoint.
    static ThemeData lerp(const ThemeData& a, const ThemeData& b, double t);
};

namespace theme {

// The emoji family every style falls back to (an alias of the bundled colour emoji font).
inline constexpr QStringView kEmojiFamily = u"Telegram Emoji";

ThemeData theme(Brightness brightness, const RavlenColors& colors, bool desktop);
ThemeData lightTheme(bool desktop = false);
ThemeData darkTheme(bool desktop = false);
// The same text theme with no letter spacing on any of the fifteen roles.
TextTheme untracked(const TextTheme& text);

}  // namespace theme
