#pragma once

#include <QString>

// The desktop's file manager over the freedesktop D-Bus interfaces. Calls are bounded by
// a short timeout, so a desktop without these services answers false instead of hanging.
namespace desktop {

// Opens the folder that holds the item with the item selected; false when the path names
// no item or no file manager took the request.
bool showInFolder(const QString& path);

// Asks the desktop which program should open the file (the open-with chooser of the
// desktop portal); false when the file is missing or the portal refused.
// parentWindow is the X11 id of the window the chooser belongs to, 0 for none.
bool openWith(const QString& path, quint64 parentWindow);

}  // namespace desktop
