#pragma once

// What the desktop columns show: the chat list in the first column (with the archive over it
// while open), the conversation of the open chat in the pane, and the folders page there.

#include "features/desktop/desktop_home.h"

namespace desktop_parts {

QWidget* chatListColumn(prov::Container& container, const DesktopParts::ListContext& context, QWidget* parent);
// The folders page for the container of the parent's scope; its back button steps back in the pane.
QWidget* folders(QWidget* parent);
QWidget* conversation(prov::Container& container, const OpenChat& chat, QWidget* parent);

}  // namespace desktop_parts
