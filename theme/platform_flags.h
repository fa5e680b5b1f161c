#pragma once

// What shared code asks to tell a desktop from a phone: fixed flags for this build and
// the Ctrl shortcuts of keyboard-shortcut tables.

#include "platform/providers/provider.h"

#include <QKeyCombination>

namespace platform {

extern const prov::Provider<bool> desktopProvider;  // true
extern const prov::Provider<bool> macProvider;      // false
extern const prov::Provider<bool> iosProvider;      // false

// Whether Control is held right now, by the keyboard's own state.
bool shortcutKeyPressed();

// `key` with Control and no other modifier.
QKeyCombination shortcut(Qt::Key key);

}  // namespace platform
