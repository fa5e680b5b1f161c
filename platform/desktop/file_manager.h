#pragma once

#include <QString>

#include <functional>

// The desktop's file manager over the freedesktop D-Bus interfaces. Every call returns at
// once; the answer comes later on the calling thread's event loop, bounded by a short
// timeout, so a desktop without these services answers false instead of hanging.
namespace desktop {

using Answer = std::function<void(bool)>;

// Opens the folder that holds the item with the item selected; false when the path names
// no item or no file manager took the request.
void showInFolder(const QString& path, Answer done);

// Asks the desktop which program should open the file (the open-with chooser of the
// desktop portal); false when the file is missing or the portal refused.
// parentWindow is the X11 id of the window the chooser belongs to, 0 for none.
void openWith(const QString& path, quint64 parentWindow, Answer done);

}  // namespace desktop
