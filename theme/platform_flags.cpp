/*
 * Fixes this build's flags as a desktop that is neither macOS nor iOS, and maps shortcuts to
 * Control.
 */
#include "theme/platform_flags.h"

#include <QGuiApplication>

namespace platform {

const prov::Provider<bool> desktopProvider{"desktopProvider", [](prov::Ref) { return true; }};
const prov::Provider<bool> macProvider{"macProvider", [](prov::Ref) { return false; }};
const prov::Provider<bool> iosProvider{"iosProvider", [](prov::Ref) { return false; }};

bool shortcutKeyPressed() {
    // queryKeyboardModifiers reads the live keyboard state rather than the last event's modifiers,
    // so this works outside event handlers.
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier);
}

QKeyCombination shortcut(Qt::Key key) {
    return QKeyCombination(Qt::ControlModifier, key);
}

}  // namespace platform
