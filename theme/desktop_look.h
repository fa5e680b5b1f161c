#pragma once

// The small pieces of the theme that views ask for directly: the desktop-look marker,
// the colours of the desktop connecting indicator, the system bars and the brand buttons.

#include "theme/theme_extension.h"

#include <QColor>
#include <QList>
#include <QPointF>

#include <optional>

enum class Brightness { light, dark };

// Its presence in a theme marks the desktop look; it carries nothing.
struct DesktopLook final : ThemeExtension {
    bool operator==(const DesktopLook&) const { return true; }
    DesktopLook lerp(const ThemeExtension*, double) const { return *this; }
};

// The connecting indicator of the desktop shell.
struct DesktopConnectingColors {
    QColor pillFill;
    QColor radialProgress;
    QColor statusText;  // drawn in the menuItem style at w400
    QColor retryLink;
    QColor shieldOn;  // while a relay route is in use
    QColor shieldOff;

    bool operator==(const DesktopConnectingColors&) const = default;

    static const DesktopConnectingColors& dark();
    static const DesktopConnectingColors& light();
};

// The style of the system status and navigation bars, where a platform has them.
struct SystemBarsStyle {
    QColor statusBarColor;
    QColor navigationBarColor;
    QColor navigationBarDivider;
    bool statusBarContrastEnforced = false;
    bool navigationBarContrastEnforced = false;
    Brightness statusBarBrightness = Brightness::light;
    Brightness statusBarIcons = Brightness::dark;
    Brightness navigationBarIcons = Brightness::dark;

    bool operator==(const SystemBarsStyle&) const = default;
};

// How a brand action button (send, stop, microphone, caption and comment bars) is filled.
struct BrandDecoration {
    std::optional<QList<QColor>> gradient;  // top left to bottom right; none when flat
    QPointF gradientBegin{0.0, 0.0};
    QPointF gradientEnd{1.0, 1.0};
    QColor color;                  // the flat colour when there is no gradient
    std::optional<double> radius;  // none: a circle

    bool circle() const { return !radius; }
    bool operator==(const BrandDecoration&) const = default;
};

namespace theme {

// Both bars transparent without contrast; icons in the opposite brightness.
SystemBarsStyle systemBarsStyle(Brightness brightness);

struct BrandOptions {
    bool pressed = false;
    std::optional<double> radius = std::nullopt;
};
BrandDecoration brandActionDecoration(BrandOptions options = {});

}  // namespace theme
