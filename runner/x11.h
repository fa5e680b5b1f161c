#pragma once

#include <QByteArray>
#include <QWindow>
#include <cstdint>
#include <optional>

// The few X11 calls the program needs beyond Qt; every one is a no-op (or nullopt)
// when the program does not run on the xcb platform.
namespace x11 {

bool available();
// Replaces a string (UTF8_STRING) property of the window.
void setStringProperty(QWindow* window, const char* name, const QByteArray& value);
// Milliseconds since the user's last keyboard or pointer input (MIT-SCREEN-SAVER).
std::optional<std::uint32_t> idleMilliseconds();
// The screen saver is on (the user is away).
bool screenSaverOn();
// Puts the keyboard focus into the window (for popups the window manager does not manage).
void focusWindow(QWindow* window);

}  // namespace x11
