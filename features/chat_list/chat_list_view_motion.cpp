/*
 * Places the view's child widgets and drives the sideways slide between folder tabs, plus the
 * archive pull-down. layOut stacks the top bar, the tab strip when it is visible and the Telegram
 * area, then gives the rest to canvas_. While slider_ has a target tab that is in pass_.tabIds,
 * layOut shifts canvas_ by the slide offset and shows neighbour_ beside it with the target tab's
 * rows. slider_ reports through slideMoved and slid, which build the neighbour page, switch tab_
 * and lay out again. followScroll feeds scrolling into the archive pull and rebuilds only when the
 * pull changes.
 */
#include "features/chat_list/chat_list_view.h"

#include "data/providers/folder_providers.h"
#include "data/providers/passcode.h"
#include "data/providers/providers.h"
#include "data/providers/settings_controller.h"
#include "data/strings/chat_text.h"
#include "data/strings/error_text.h"
#include "data/text/message_search.h"
#include "widgets/power_saving_scope.h"
#include "l10n/localization_scope.h"
#include "platform/async/detach.h"
#include "platform/async/promise.h"
#include "theme/theme_scope.h"
#include "widgets/container_scope.h"
#include "widgets/dialogs.h"
#include "widgets/interface_scale.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using chat_selection::Action;
using ui_scale::px;

// ---- Layout -----------------------------------------------------------------------------

void ChatListView::layOut() {
    const int w = width();
    // row_ and bar_ share the same top strip; rounding up keeps a fractional scaled height from
    // losing a pixel.
    const int barH = int(std::ceil(px(54)));
    row_->setGeometry(0, 0, w, barH);
    bar_->setGeometry(0, 0, w, barH);
    int top = barH;
    if (tabs_->isVisible()) {
        const int h = int(std::ceil(px(FolderTabs::stripHeight)));
        tabs_->setGeometry(0, top, w, h);
        top += h;
    }
    // layOutTelegram places its own area below `top` and returns the next free y.
    top = layOutTelegram(top);
    const int h = std::max(0, height() - top);
    // The pages move in whole device pixels so that they do not blur while sliding.
    const double ratio = devicePixelRatioF();
    // pageWidth is kept at 1 or more even for a zero-width view.
    slider_.pageWidth = std::max(1, w);
    slider_.ratio = ratio;
    const auto& target = slider_.target();
    // Only a slide toward a tab in pass_.tabIds moves the pages; in every other case canvas_ stays
    // at x 0.
    const bool counts = target && pass_.tabIds.contains(*target);
    // Example: a slide value of -123.4 at ratio 1.5 gives round(-185.1) = -185 device pixels,
    // which is -123.33 logical pixels.
    const double offset = counts ? std::round(slider_.value() * ratio) / ratio : 0;
    canvas_->setGeometry(int(offset), top, w, h);
    if (counts) {
        const int at = int(pass_.tabIds.indexOf(tab_));
        const int next = int(pass_.tabIds.indexOf(*target));
        // The neighbour sits to the right when the target tab comes later in pass_.tabIds than
        // tab_, and to the left otherwise.
        neighbour_->setGeometry(int(offset) + (next > at ? w : -w), top, w, h);
        neighbour_->show();
        // Progress is |value| / width clamped to 0..1; for example, 180 on a 360-wide view gives
        // 0.5.
        tabs_->setSlide(target, std::clamp(std::abs(slider_.value()) / std::max(1, w), 0.0, 1.0));
    } else {
        neighbour_->hide();
        tabs_->setSlide(std::nullopt, 0);
    }
    notice_->placeIn(rect());
}

void ChatListView::resizeEvent(QResizeEvent*) {
    const double before = canvas_->height();
    layOut();
    // pageRows sizes the empty row from canvas_->height(), so a resize that changes only the width
    // skips the rebuild.
    if (before != canvas_->height()) rebuild();  // the empty text fills the page
}

void ChatListView::changeEvent(QEvent* e) {
    // Rebuilt so that every row text is chosen again for the new language; the base class still
    // gets the event.
    if (e->type() == QEvent::LanguageChange) rebuild();
    QWidget::changeEvent(e);
}

// ---- Tabs and sliding -----------------------------------------------------------------

void ChatListView::selectTab(const QString& id) {
    // Selecting the current tab does nothing. A real switch drops the pending pin order, folds the
    // archive pull and scrolls to the top.
    if (id == tab_) return;
    tab_ = id;
    pinOrder_.reset();
    pull_.revealed = false;
    canvas_->scrollTo(0);
    rebuild();
}

void ChatListView::slideToTab(const QString& id) {
    // A request made while a slide is running is ignored.
    if (slider_.target()) return;
    // There is no animation when the tab is already current, search is open, chats are being
    // selected, or the id is not a slidable tab.
    if (id == tab_ || searchOpen_ || selection_.selecting() || !pass_.tabIds.contains(id)) {
        selectTab(id);
        return;
    }
    slider_.slideTo(id, pass_.tabIds, tab_);
}

void ChatListView::showNeighbour(const QString& id) {
    // The neighbour page shows the target tab's chats as they are, without the pending pin order.
    ChatListInputs in = pass_.inputs;
    in.tab = id;
    in.pinOrder.reset();
    const ChatListScreenPass other = chat_list::build(in);
    std::vector<std::shared_ptr<const void>> keep{chats_};
    QList<ListRow> rows;
    for (int i = 0; i < other.shownChats.length(); ++i) {
        ListRow r;
        r.key = other.shownChats.row(i).id;
        r.chat = &other.shownChats.row(i);
        // The first pinned.size() rows of the target's shown chats are its pinned ones.
        r.options.pinned = i < other.shownChats.pinned.size();
        rows << r;
    }
    neighbour_->setRows(std::move(rows), std::move(keep), QDateTime::currentDateTime(), language());
    // Records which tab neighbour_ shows, so slideMoved rebuilds it only when the slide target
    // changes.
    neighbourTab_ = id;
}

void ChatListView::slideMoved() {
    if (disposed_) return;
    if (const auto& target = slider_.target(); target && target != neighbourTab_) showNeighbour(*target);
    // Cleared once the slide ends, so that a later slide to the same tab builds the page again.
    if (!slider_.target()) neighbourTab_.reset();
    layOut();
}

void ChatListView::slid(const QString& id, bool select) {
    if (disposed_) return;
    // `select` says whether the slide ends on the new tab; in either case layOut puts the pages
    // back in place.
    if (select) selectTab(id);
    layOut();
}

// ---- The archive pull and the section folds ---------------------------------------------

void ChatListView::followScroll(const archive_pull::Scroll& scroll) {
    // The pull works only when the archive is hidden, an archive exists, and no chats are
    // selected.
    const bool active = archiveHidden_ && pass_.archiveExists && !selection_.selecting();
    const archive_pull::Pull next = archive_pull::follow(pull_, scroll, active);
    // An unchanged pull causes no rebuild, so plain scrolling stays cheap.
    if (next == pull_) return;
    pull_ = next;
    rebuild();
}

bool ChatListView::motion() const {
    return PowerSavingScope::chatMotionOf(this);
}
