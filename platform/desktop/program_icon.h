#pragma once

// The program's one icon: a blue rounded square with a white "N". The window, the desktop
// entry, the sign-in screen and the taskbar badge all show this picture.

#include <QImage>
#include <QRectF>

class QPainter;

namespace program_icon {

// Drawn into rect with corners of the given radius.
void paint(QPainter& p, const QRectF& rect, double radius);
// A square picture of the given side, corners at 22 % of it.
QImage image(int size);

}  // namespace program_icon
