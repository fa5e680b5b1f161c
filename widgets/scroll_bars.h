#pragma once

// The thin scroll bar of the app's lists and pages: a rounded handle over a transparent
// groove, without the toolkit's arrows, in every theme.

class QAbstractScrollArea;
class QScrollBar;

namespace scroll_bars {

void style(QScrollBar* bar);
// Both bars of the area.
void style(QAbstractScrollArea* area);

}  // namespace scroll_bars
