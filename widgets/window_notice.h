#pragma once

// A short text at the bottom of a window for four seconds, over everything and letting
// the pointer through: the answer of an action that leaves no screen of its own.

#include <QString>

class QWidget;

namespace window_notice {

// Shown in `window`, named `objectName` for finding it.
void show(QWidget* window, const QString& text, const QString& objectName);

}  // namespace window_notice
