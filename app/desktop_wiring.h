#pragma once

// The desktop services tied to the program: the window channel as the services call it, the
// taskbar badge pictures, the window growing with the third column and the mouse's back
// button over the root view.

#include "features/desktop/desktop_window.h"
#include "features/desktop/mouse_back.h"
#include "features/desktop/window_call.h"
#include "platform/providers/container.h"

#include <QImage>

class QWidget;

namespace desktop_wiring {

// Success answers carry their value, error answers none; a channel nobody serves throws
// WindowCallUnavailable.
WindowCall windowCallOver(desktop_window::RunnerCall call);

// The app logo at 64 × 64: the program's icon.png when it ships one, else the drawn logo.
QImage appLogo();
// The counter layer and the logo with its small counter, for WidgetDesktopWindow.
desktop_window::BadgeImages badgeImages(QImage logo);

// DesktopParts::thirdColumnShown: grows the window for the appearing column, shrinks it by
// the kept growth when it goes, and keeps the outcome in the settings. Needs the home's
// container scope and a window that can grow; does nothing otherwise, nor when the emoji
// button already grew or narrowed the window for this column.
void thirdColumnShown(QWidget* home, bool shown, double columnsWidth);

// The back step's links over the root view: the lock, the topmost modal dialog or overlay
// standing over the window (the root's pages), the screens' takers and the chat pane.
mouse_back::BackLinks backLinks(prov::Container& container, QWidget* root, std::function<bool()> locked);

}  // namespace desktop_wiring
