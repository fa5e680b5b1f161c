/*
 * Caches built message bubbles and paints and hit-tests rows from them. Each setter that changes
 * what a bubble looks like empties the cache, so the next of() or shared() builds afresh with
 * envOf. Others' rows in a group are drawn shifted right by the avatar column.
 */
#include "features/message_list/bubble_rows.h"

#include "features/message_list/avatar_column.h"
#include "l10n/localization_scope.h"
#include "theme/theme_scope.h"
#include "widgets/power_saving_scope.h"

using namespace Qt::StringLiterals;

void BubbleRows::setTextSize(double size) {
    // Text size is not part of the key, so any change drops every kept bubble.
    if (size == textSize_) return;
    textSize_ = size;
    clear();
}

void BubbleRows::setGroup(bool group) {
    if (group == group_) return;
    group_ = group;
    clear();
}

void BubbleRows::setHighlight(std::optional<QString> query) {
    if (query == highlight_) return;
    highlight_ = std::move(query);
    clear();
}

BubbleEnv BubbleRows::envOf(const QWidget& list) const {
    const ThemeData& theme = RavlenThemeContext::theme(&list);
    BubbleEnv env;
    env.colors = &theme.colors;
    env.styles = &theme.textStyles;
    env.dark = theme.brightness == Brightness::dark;
    env.view = list.window()->size();
    env.textSize = textSize_;
    env.group = group_;
    env.language = l10n::choose(&list, u"en"_s, u"ru"_s) == u"ru" ? UiLanguage::russian : UiLanguage::english;
    env.highlight = highlight_;
    env.previews = previews_;
    return env;
}

std::shared_ptr<const MessageBubble> BubbleRows::shared(const QWidget& list, const ChatItem& item) {
    // A new message object misses the cache even with equal content; Kept holds the message, so
    // the address in the key cannot be reused by another message while the entry lives.
    const Key key{item.message.get(), item.firstInRun, item.lastInRun, list.window()->width()};
    if (auto it = bubbles_.find(key); it != bubbles_.end()) return it->bubble;
    auto bubble = std::make_shared<const MessageBubble>(item.message, item.firstInRun, item.lastInRun, envOf(list));
    // made_ counts builds, that is, cache misses.
    ++made_;
    // Only bubbles with an outline report it to the morphs.
    if (morphs_ && !bubble->bubbleless())
        morphs_->built(item.message->id, bubble->shape(), PowerSavingScope::chatMotionOf(&list));
    return bubbles_.insert(key, Kept{item.message, bubble})->bubble;
}

double BubbleRows::rowHeight(const QWidget& list, const ChatItem& item) {
    const auto gaps = bubble_painter::bubbleRowGaps(item.firstInRun, item.lastInRun);
    // Height is top gap plus bubble height plus bottom gap.
    return gaps.top + of(list, item).height() + gaps.bottom;
}

void BubbleRows::paintRow(QPainter& p, const QWidget& list, const ChatItem& item, double top,
                          const BubblePaintState& state) {
    const auto gaps = bubble_painter::bubbleRowGaps(item.firstInRun, item.lastInRun);
    // Others' bubbles in a group stand right of the avatar column.
    const double shift = avatar_column::keepsColumn(group_, item) ? avatar_column::kShift : 0;
    p.save();
    p.translate(shift, 0);
    // The bubble paints at the shifted origin with its width narrowed by the same shift.
    of(list, item).paint(p, top + gaps.top, list.width() - shift, state);
    p.restore();
}

std::optional<QString> BubbleRows::previewAt(const QWidget& list, const ChatItem& item, QPointF point) {
    const auto gaps = bubble_painter::bubbleRowGaps(item.firstInRun, item.lastInRun);
    const double shift = avatar_column::keepsColumn(group_, item) ? avatar_column::kShift : 0;
    // The point is moved into bubble coordinates by removing the shift and the top gap, mirroring
    // paintRow.
    return of(list, item).previewAt(point - QPointF(shift, gaps.top), list.width() - shift);
}
