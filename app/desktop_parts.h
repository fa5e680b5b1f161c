#pragma once

// What the desktop columns show: the chat list in the first column, and the conversation of
// the open chat in the pane.

#include "features/desktop/desktop_home.h"

namespace desktop_parts {

QWidget* chatListColumn(prov::Container& container, const DesktopParts::ListContext& context, QWidget* parent);

}  // namespace desktop_parts
