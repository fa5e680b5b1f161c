/*
 * Paints a list of rows (chat tiles, rolling sections, headers, hints) on one widget, with its own
 * fractional scroll offset and a thin scroll bar kept in step with it. setRows swaps in new rows,
 * rebuilds the running row tops and repaints only the visible rows whose look changed. paintEvent
 * first returns the slots of rows out of view to a free list and then draws each visible row,
 * reusing pooled slots (a tile layout plus an avatar picture) keyed by row key. One row can be
 * shifted by a swipe over its action band, with spring_ easing it back, and a dragged pinned row
 * is drawn last at dragY_.
 */
#include "features/chat_list/chat_list_canvas.h"

#include "theme/theme_scope.h"
#include "widgets/interface_scale.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

using ui_scale::px;

namespace {

// What a row that is not a chat tile shows, compared to tell whether it changed.
bool sameLook(const ListRow& a, const ListRow& b) {
    // The last condition is false for every rolling row, so such a row always counts as changed.
    return a.kind == b.kind && a.key == b.key && a.height == b.height && a.title == b.title && a.text == b.text &&
           a.unreadChats == b.unreadChats && a.folded == b.folded && a.names == b.names && a.hovered == b.hovered &&
           a.section.title == b.section.title && a.section.unread() == b.section.unread() &&
           a.section.unreadOnlyMuted() == b.section.unreadOnlyMuted() &&
           a.section.hasMention() == b.section.hasMention() && a.turn == b.turn && a.reveals == b.reveals &&
           a.kind != ListRow::Kind::rolling;  // a rolling section changes on every frame
}

}  // namespace

ChatListCanvas::ChatListCanvas(QWidget* parent) : QWidget(parent), bar_(new QScrollBar(Qt::Vertical, this)) {
    setObjectName(QStringLiteral("chat-list"));
    setMouseTracking(true);
    // Setting this attribute relies on paintEvent filling the whole exposed rect with the
    // background before drawing rows.
    setAttribute(Qt::WA_OpaquePaintEvent);
    bar_->hide();
    bar_->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { background: transparent; width: 6px; margin: 0; }"
        "QScrollBar::handle:vertical { background: rgba(128, 128, 128, 110); border-radius: 3px; min-height: 32px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"));
    // scrollTo writes int(offset_) back to the bar, which emits this signal. The check keeps that
    // echo from snapping the offset: at offset 10.4 the bar reports 10, a gap of 0.4, so nothing
    // moves.
    connect(bar_, &QScrollBar::valueChanged, this, [this](int v) {
        if (std::abs(v - offset_) >= 1) scrollTo(v);
    });
    spring_.setDuration(180);
    spring_.setEasingCurve(QEasingCurve::OutCubic);
    connect(&spring_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        swipeDx_ = v.toDouble();
        update();
    });
    // Clearing the key when the spring ends makes the row paint normally again, with no band under
    // it.
    connect(&spring_, &QVariantAnimation::finished, this, [this] {
        swipeKey_.clear();
        swipeDx_ = 0;
        update();
    });
}

ChatListCanvas::~ChatListCanvas() {
    cancelHold();
}

void ChatListCanvas::setRows(QList<ListRow> rows, std::vector<std::shared_ptr<const void>> keep, const QDateTime& now,
                             UiLanguage language, const QSet<QString>& verified) {
    // The old rows and tops are kept only to compare against the new ones below.
    const QList<ListRow> oldRows = std::move(rows_);
    const std::vector<double> oldTops = std::move(tops_);
    const auto oldKeep = std::move(keep_);  // the old rows point into these until compared
    rows_ = std::move(rows);
    keep_ = std::move(keep);
    now_ = now;
    const bool languageChanged = language_ != language;
    language_ = language;
    verified_ = verified;
    // tops_ holds one more entry than there are rows: tops_[i] is row i's top in content
    // coordinates and back() is the content height. Scaled heights 72, 72 and 40 give 0, 72, 144,
    // 184.
    tops_.assign(rows_.size() + 1, 0);
    for (int i = 0; i < rows_.size(); ++i) tops_[i + 1] = tops_[i] + px(rows_[i].height);
    if (hovered_ >= rows_.size()) hovered_ = -1;
    // Clamping the offset first makes visibleRange below use the new content height.
    layOutScroll();

    dirty_.clear();
    const auto [first, last] = visibleRange();
    // Only visible rows are compared. A row is dirty when the language changed, it is new, its top
    // moved, or its key or kind differ; otherwise a chat row is compared by the face its slot last
    // laid out, and any other row through sameLook.
    for (int i = first; i <= last; ++i) {
        const ListRow& row = rows_[i];
        bool changed = languageChanged || i >= oldRows.size() || oldTops[i] != tops_[i] || oldRows[i].key != row.key ||
                       oldRows[i].kind != row.kind;
        if (!changed) {
            if (row.kind == ListRow::Kind::chat) {
                const auto slot = slots_.constFind(row.key);
                // A chat without a slot has never been laid out, so it counts as changed.
                changed = slot == slots_.cend() || !((*slot)->layout.face() == faceOf(i));
            } else {
                changed = !sameLook(oldRows[i], row);
            }
        }
        if (changed) {
            dirty_ << i;
            update(rowRect(i).toAlignedRect());
        }
    }
    // Rows that went away leave their band to the background.
    if (!rows_.isEmpty() || !oldRows.isEmpty()) {
        // When the list got shorter, the band between the new and old ends is repainted. An old
        // end at 500 and a new one at 300 repaint from 300 to 501.
        const double end = contentHeight() - offset_;
        const double oldEnd = oldTops.empty() ? 0 : oldTops.back() - offset_;
        if (oldEnd > end) update(QRectF(0, end, width(), oldEnd - end + 1).toAlignedRect());
    }
}

QRectF ChatListCanvas::rowRect(int row) const {
    // An out-of-range row yields a null rect, which scrollToRow treats as nothing to do.
    if (row < 0 || row >= rows_.size()) return {};
    return QRectF(0, tops_[row] - offset_, width(), tops_[row + 1] - tops_[row]);
}

int ChatListCanvas::rowAt(QPointF point) const {
    const double y = point.y() + offset_;
    if (rows_.isEmpty() || y < 0 || y >= tops_.back()) return -1;
    // upper_bound finds the first top above y, so the row is the index before it. With tops 0, 72,
    // 144, 184, y 100 and y 72 both give row 1, while y 184 already returned -1.
    const auto it = std::upper_bound(tops_.begin(), tops_.end(), y);
    return int(it - tops_.begin()) - 1;
}

std::pair<int, int> ChatListCanvas::visibleRange() const {
    if (rows_.isEmpty()) return {0, -1};
    const int first = std::max(0, rowAt(QPointF(0, 0)));
    // When the bottom edge lies past the content, rowAt gives -1 and the last row is the end of
    // the range.
    int last = rowAt(QPointF(0, height() - 1));
    if (last < 0) last = int(rows_.size()) - 1;
    return {first, last};
}

void ChatListCanvas::layOutScroll() {
    const double maxOffset = std::max(0.0, contentHeight() - height());
    offset_ = std::clamp(offset_, 0.0, maxOffset);
    const int w = std::max(6, int(px(6)));
    bar_->setGeometry(width() - w, 0, w, height());
    // The range is rounded up so that a fractional maximum offset can still be reached from the
    // bar.
    bar_->setRange(0, int(std::ceil(maxOffset)));
    bar_->setPageStep(height());
    bar_->setSingleStep(int(px(62)));
    bar_->setValue(int(offset_));
    // The bar shows only when the content is taller than the widget.
    bar_->setVisible(maxOffset > 0);
}

void ChatListCanvas::scrollTo(double offset) {
    const double maxOffset = std::max(0.0, contentHeight() - height());
    offset = std::clamp(offset, 0.0, maxOffset);
    // An unchanged offset returns early, so no repaint and no bar update happen.
    if (offset == offset_) return;
    offset_ = offset;
    bar_->setValue(int(offset_));
    update();
}

void ChatListCanvas::scrollToRow(int row) {
    const QRectF r = rowRect(row);
    if (r.isNull()) return;
    // This is the smallest scroll that brings the row fully into view: a row above is aligned to
    // the top, one below to the bottom.
    if (r.top() < 0) scrollTo(offset_ + r.top());
    else if (r.bottom() > height()) scrollTo(offset_ + r.bottom() - height());
}

TileFace ChatListCanvas::faceOf(int i) const {
    const ListRow& row = rows_[i];
    TileOptions options = row.options;
    // Hover comes from hovered_ rather than the row's options, so a hover change alters the face
    // and setRows sees the row as changed.
    options.hovered = i == hovered_;
    return chat_tile::faceOf(*row.chat, options, language_, now_, verified_);
}

// A key keeps its bound slot; otherwise a freed slot is rebound, and only when none is free is a
// new one made. pool_ owns every slot, while slots_ and free_ hold raw pointers into it.
ChatListCanvas::Slot& ChatListCanvas::slotFor(const QString& key) {
    if (auto it = slots_.find(key); it != slots_.end()) return **it;
    Slot* slot = nullptr;
    if (!free_.isEmpty()) {
        slot = free_.takeLast();
    } else {
        pool_.push_back(std::make_unique<Slot>());
        slot = pool_.back().get();
        ++slotsMade_;
        // The connection is made once per slot, when it is created. It reads slot->key when the
        // picture changes, so a rebound slot repaints the row it serves now.
        connect(&slot->picture, &AvatarPicture::changed, this, [this, slot] {
            const auto [first, last] = visibleRange();
            for (int i = first; i <= last; ++i)
                if (rows_[i].key == slot->key) update(rowRect(i).toAlignedRect());
        });
    }
    slot->key = key;
    slots_.insert(key, slot);
    return *slot;
}

void ChatListCanvas::releaseHidden(int first, int last) {
    QSet<QString> shown;
    for (int i = first; i <= last; ++i) {
        shown.insert(rows_[i].key);
        // Chats inside a rolling row use their ids as slot keys, so they are kept too.
        for (const auto& r : rows_[i].rolled) shown.insert(r.chat->id);
    }
    // The dragged row is drawn apart from the list, so its slot stays bound even when its place is
    // out of view.
    if (gesture_ == Gesture::dragging && pressRow_ >= 0 && pressRow_ < rows_.size()) shown.insert(rows_[pressRow_].key);
    for (auto it = slots_.begin(); it != slots_.end();) {
        if (!shown.contains(it.key())) {
            free_ << *it;
            it = slots_.erase(it);
        } else {
            ++it;
        }
    }
}

void ChatListCanvas::paintEvent(QPaintEvent* e) {
    const ThemeData& theme = RavlenThemeContext::theme(this);
    QPainter p(this);
    p.fillRect(e->rect(), theme.colors.background);
    const auto [first, last] = visibleRange();
    paintedTiles_ = 0;
    const double dpr = devicePixelRatioF();
    const int dragged = gesture_ == Gesture::dragging ? pressRow_ : -1;
    // Slots of rows that scrolled away go back to the pool before new rows take one.
    releaseHidden(first, last);
    for (int i = first; i <= last; ++i) {
        const QRectF box = rowRect(i);
        // The dragged row is skipped here and drawn on top after the loop.
        if (!box.intersects(e->rect()) || i == dragged) continue;
        const ListRow& row = rows_[i];
        // Only a leftward shift reveals a band.
        const bool swiping = !swipeKey_.isEmpty() && row.key == swipeKey_ && swipeDx_ < 0;
        if (swiping) {
            const bool russian = language_ == UiLanguage::russian;
            const auto look =
                row.kind == ListRow::Kind::archive
                    ? list_rows::SwipeLook{row.archiveHides ? QStringLiteral("visibility_off")
                                                            : QStringLiteral("push_pin_outlined"),
                                           row.archiveHides
                                               ? (russian ? QStringLiteral("Скрыть") : QStringLiteral("Hide"))
                                               : (russian ? QStringLiteral("Закрепить") : QStringLiteral("Pin"))}
                    : list_rows::swipeLook(row.swipe, russian);
            const QColor fill = row.kind == ListRow::Kind::archive
                                    ? (row.archiveHides ? theme.colors.swipeAction : theme.colors.swipeActionIdle)
                                    : list_rows::swipeFill(row.swipe, false, theme);
            // The band is painted at the row's place first; the row is then shifted and painted
            // over a background fill, so only the uncovered part of the band shows.
            list_rows::paintSwipeBand(p, box, fill, look.icon, look.label, theme);
            p.save();
            p.translate(swipeDx_, 0);
            p.fillRect(box, theme.colors.background);
        }
        switch (row.kind) {
        case ListRow::Kind::chat: paintTile(p, row.key, faceOf(i), box, theme, dpr); break;
        case ListRow::Kind::rolling: paintRolling(p, box, row, theme, dpr); break;
        case ListRow::Kind::pullHint: list_rows::paintPullHint(p, box, row, theme); break;
        case ListRow::Kind::archive: list_rows::paintArchive(p, box, row, theme); break;
        case ListRow::Kind::sectionHeader: list_rows::paintSectionHeader(p, box, row, theme); break;
        case ListRow::Kind::foundHeader: list_rows::paintFoundHeader(p, box, row, theme); break;
        case ListRow::Kind::empty: list_rows::paintEmpty(p, box, row, theme); break;
        }
        if (swiping) p.restore();
    }
    if (dragged >= 0 && rows_[dragged].chat) {
        // The dragged pinned row rides on the pointer over a plain page-coloured surface.
        const QRectF box(0, dragY_, width(), rowRect(dragged).height());
        p.fillRect(box, theme.colors.background);
        Slot& slot = slotFor(rows_[dragged].key);
        slot.layout.set(faceOf(dragged), box.width(), theme);
        slot.layout.paint(p, box.topLeft(), theme, slot.picture.frame());
    }
    // This fires on every paint while the last row is in view, not just once.
    if (last == int(rows_.size()) - 1 && last >= 0 && onNearEnd) onNearEnd();
}

void ChatListCanvas::paintTile(QPainter& p, const QString& key, const TileFace& face, const QRectF& box,
                               const ThemeData& theme, double dpr) {
    Slot& slot = slotFor(key);
    slot.layout.set(face, box.width(), theme);
    // The avatar is decoded at the width its scaled size takes at this device pixel ratio.
    slot.picture.setReference(face.avatar.picture, avatar_picture::decodeWidth(px(chat_tile::avatarSize), dpr),
                              PictureSource::of(this));
    slot.layout.paint(p, box.topLeft(), theme, slot.picture.frame());
    ++paintedTiles_;
}

void ChatListCanvas::paintRolling(QPainter& p, const QRectF& box, const ListRow& row, const ThemeData& theme,
                                  double dpr) {
    // The rows as a column pinned to the top, squeezed in height.
    p.save();
    p.setClipRect(box);
    p.translate(box.topLeft());
    // The column is squeezed only vertically, and the clip keeps it inside the row's box.
    p.scale(1, row.scale);
    const double h = px(chat_tile::rowHeight);
    for (int k = 0; k < row.rolled.size(); ++k) {
        const auto& r = row.rolled[k];
        // Tiles are placed at k times the unscaled row height; the painter's scale shrinks them
        // together.
        paintTile(p, r.chat->id, chat_tile::faceOf(*r.chat, r.options, language_, now_, verified_),
                  QRectF(0, k * h, box.width(), h), theme, dpr);
    }
    p.restore();
}

void ChatListCanvas::resizeEvent(QResizeEvent*) {
    // A resize can change the maximum offset, so the offset is clamped again and the bar is laid
    // out anew.
    layOutScroll();
}

void ChatListCanvas::changeEvent(QEvent* e) {
    if (e->type() == QEvent::PaletteChange || e->type() == QEvent::FontChange) update();
    QWidget::changeEvent(e);
}
