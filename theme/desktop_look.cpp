/*
 * Builds the fixed colour sets of the desktop connecting indicator, the system-bars style for a
 * brightness, and the fill of brand action buttons.
 */
#include "theme/desktop_look.h"

const DesktopConnectingColors& DesktopConnectingColors::dark() {
    // The function-local static is built once, on the first call, and every later call returns the
    // same object. The six values fill the fields in declaration order, pillFill first and
    // shieldOff last.
    static const DesktopConnectingColors colors{
        QColor::fromRgba(0xFF17212B), QColor::fromRgba(0xFF6C7883), QColor::fromRgba(0xFF708499),
        QColor::fromRgba(0xFF6AB3F3), QColor::fromRgba(0xFF5288C1), QColor::fromRgba(0xFF6C7883),
    };
    return colors;
}

const DesktopConnectingColors& DesktopConnectingColors::light() {
    static const DesktopConnectingColors colors{
        QColor::fromRgba(0xFFFFFFFF), QColor::fromRgba(0xFF999999), QColor::fromRgba(0xFF999999),
        QColor::fromRgba(0xFF168ACD), QColor::fromRgba(0xFF40A7E3), QColor::fromRgba(0xFF999999),
    };
    return colors;
}

namespace theme {

SystemBarsStyle systemBarsStyle(Brightness brightness) {
    // Icons take the opposite brightness so they contrast with the bar: dark gives light icons,
    // and light gives dark ones.
    const Brightness icons = brightness == Brightness::dark ? Brightness::light : Brightness::dark;
    return SystemBarsStyle{Qt::transparent, Qt::transparent, Qt::transparent, false, false, brightness, icons, icons};
}

BrandDecoration brandActionDecoration(BrandOptions options) {
    const QColor deep = QColor::fromRgba(0xFF3B3FC4);
    BrandDecoration d;
    d.radius = options.radius;
    // Pressed gives a flat fill. Otherwise a two-stop gradient ends in the same deep colour, and
    // color is still set. The radius passes through unchanged, and none means a circle.
    if (options.pressed) {
        d.color = deep;
    } else {
        d.gradient = QList<QColor>{QColor::fromRgba(0xFF6D5DF6), deep};
        d.color = deep;
    }
    return d;
}

}  // namespace theme
