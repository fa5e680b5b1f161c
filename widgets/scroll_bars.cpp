/*
 * Applies one style sheet to scroll bars: a 6-pixel transparent groove, a rounded translucent grey
 * handle at least 32 long, and zero-sized arrow buttons. The area overload styles both of its
 * bars.
 */
#include "widgets/scroll_bars.h"

#include <QAbstractScrollArea>
#include <QScrollBar>

using namespace Qt::StringLiterals;

namespace scroll_bars {

void style(QScrollBar* bar) {
    // A null bar or area is ignored.
    if (!bar) return;
    bar->setStyleSheet(
        u"QScrollBar:vertical { background: transparent; width: 6px; margin: 0; }"
        "QScrollBar:horizontal { background: transparent; height: 6px; margin: 0; }"
        "QScrollBar::handle:vertical { background: rgba(128, 128, 128, 110); border-radius: 3px; min-height: 32px; }"
        "QScrollBar::handle:horizontal { background: rgba(128, 128, 128, 110); border-radius: 3px; min-width: 32px; }"
        "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; background: none; }"
        "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }"_s);
}

void style(QAbstractScrollArea* area) {
    if (!area) return;
    style(area->verticalScrollBar());
    style(area->horizontalScrollBar());
}

}  // namespace scroll_bars
