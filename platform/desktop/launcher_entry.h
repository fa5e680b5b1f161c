#pragma once

#include <QString>

namespace desktop {

// The count on the program's launcher entry, where the desktop's dock or task manager
// shows one (the LauncherEntry D-Bus signal); nothing happens elsewhere.
void setLauncherCount(const QString& desktopFile, qint64 count, bool visible);

}  // namespace desktop
