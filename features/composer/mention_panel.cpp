/*
 * Lays out and paints the mention list. The free functions give row and panel sizes, scroll
 * offsets and match lengths in unscaled units, and MentionPanel scales them with px. set stores
 * the candidates, clamps the selection, scrolls only when the selection moved and fixes the widget
 * height. Painting draws the rows visible under offset_, a click reports its row through onPick,
 * and the wheel scrolls within the list.
 */
#include "features/composer/mention_panel.h"

#include "theme/theme_scope.h"
#include "widgets/avatar_painters.h"
#include "widgets/avatar_rules.h"
#include "widgets/glyph_icons.h"
#include "widgets/interface_scale.h"
#include "widgets/text_layout.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

using namespace Qt::StringLiterals;
using ui_scale::px;
using ui_scale::pxi;

namespace mention_panel {

double rowHeight(bool desktop) {
    return desktop ? 40 : 36;
}

double panelHeight(int rows, bool desktop) {
    return std::min<double>(rows, desktop ? 4.5 : 3.5) * rowHeight(desktop);
}

// Scrolls just enough to show the row. On desktop, row 5 has its top at 200, so with offset 0 and
// a 180 viewport the offset becomes 200 + 40 - 180 = 60; a row already in view keeps the offset.
double scrollFor(int selected, double offset, double viewport, bool desktop) {
    const double h = rowHeight(desktop);
    const double top = selected * h;
    if (offset > top) return top;
    if (offset + viewport < top + h) return top + h - viewport;
    return offset;
}

QString rowKey(const MentionCandidate& c) {
    return u"mention-"_s + (c.userId == mentions::everybody ? u"everyone"_s : c.userId);
}

// The match ignores case; an empty query or a username that does not start with it gives 0, so
// nothing is lit.
int matchedHead(const QString& username, const QString& query) {
    const QString q = query.toLower();
    if (q.isEmpty() || !username.toLower().startsWith(q)) return 0;
    return int(q.size());
}

}  // namespace mention_panel

MentionPanel::MentionPanel(bool desktop, QWidget* parent) : QWidget(parent), desktop_(desktop) {
    setObjectName(u"mention-panel"_s);
    setCursor(Qt::PointingHandCursor);
}

void MentionPanel::set(QList<MentionCandidate> candidates, QString query, int selected) {
    // Compared before selected_ is replaced, so a new list alone does not pull the scroll back to
    // the selection.
    const bool moved = selected != selected_;
    candidates_ = std::move(candidates);
    query_ = std::move(query);
    // An empty list still gives selection 0.
    selected_ = std::clamp(selected, 0, std::max(0, int(candidates_.size()) - 1));
    const double viewport = px(mention_panel::panelHeight(int(candidates_.size()), desktop_));
    // scrollFor works in unscaled units, hence the division by px(1) and the scaling back.
    if (moved) offset_ = px(mention_panel::scrollFor(selected_, offset_ / px(1), viewport / px(1), desktop_));
    const double total = candidates_.size() * px(mention_panel::rowHeight(desktop_));
    // This also keeps the offset valid when the list shrank.
    offset_ = std::clamp(offset_, 0.0, std::max(0.0, total - viewport));
    setFixedHeight(int(std::ceil(viewport)));
    updateGeometry();
    update();
}

QSize MentionPanel::sizeHint() const {
    return {pxi(300), int(std::ceil(px(mention_panel::panelHeight(int(candidates_.size()), desktop_))))};
}

int MentionPanel::rowAt(QPoint point) const {
    const int row = int((point.y() + offset_) / px(mention_panel::rowHeight(desktop_)));
    return row >= 0 && row < candidates_.size() ? row : -1;
}

void MentionPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& colors = RavlenThemeContext::colors(this);
    const auto& styles = RavlenThemeContext::textStyles(this);
    p.fillRect(rect(), desktop_ ? colors.background : colors.panelFill);
    const double h = px(mention_panel::rowHeight(desktop_));
    const double mark = px(desktop_ ? 33 : 28);
    const double gap = px(desktop_ ? 8 : 12);
    const QFont nameFont = text_layout::fontOf(styles.chatName.withSize(desktop_ ? 14 : 15));
    const QFont userFont = text_layout::fontOf(styles.chatPreview.withSize(desktop_ ? 14 : 15));
    // Starts at the first row the offset reaches and stops at the first row below the widget.
    const int first = int(offset_ / h);
    for (int i = first; i < candidates_.size(); ++i) {
        const double top = i * h - offset_;
        if (top > height()) break;
        const auto& c = candidates_.at(i);
        const QRectF row(0, top, width(), h);
        if (desktop_ && i == selected_) p.fillRect(row, colors.rowHoverFill);
        const QRectF circle(px(8), top + (h - mark) / 2, mark, mark);
        // The everyone entry gets a group icon and an inline bot a GIF label, both on an accent
        // circle; people get an initials placeholder, built from the user id when the name is
        // empty.
        if (c.userId == mentions::everybody || c.userId.startsWith(mentions::inlineBotPrefix)) {
            p.setPen(Qt::NoPen);
            p.setBrush(colors.accent);
            p.drawEllipse(circle);
            if (c.userId == mentions::everybody) {
                QRectF icon(0, 0, mark * 0.6, mark * 0.6);
                icon.moveCenter(circle.center());
                glyph_icons::paintMaterialIcon(p, u"group"_s, icon, colors.onAccent);
            } else {
                QFont gif = nameFont;
                gif.setWeight(QFont::Bold);
                gif.setPixelSize(std::max(1, int(mark * 0.32)));
                p.setFont(gif);
                p.setPen(colors.onAccent);
                p.drawText(circle, Qt::AlignCenter, u"GIF"_s);
            }
        } else {
            avatar_paint::placeholder(p, circle, colors, styles.avatarInitials, avatar::avatarColorIndex(c.userId),
                                      avatar::initialsOf(c.name.isEmpty() ? c.userId : c.name));
        }
        double x = circle.right() + gap;
        const double right = width() - px(8);
        const QString user = c.username ? u"@"_s + *c.username : QString();
        // The username takes at most half of the room left, and the name is cut to what remains
        // after it and a gap.
        const double userW = user.isEmpty() ? 0 : std::min(text_layout::lineWidth(user, userFont), (right - x) / 2);
        TextBlock name({c.name, nameFont, right - x - (userW > 0 ? userW + gap : 0)});
        name.draw(p, QPointF(x, top + (h - name.size().height()) / 2), colors.text);
        if (user.isEmpty()) continue;
        x += name.size().width() + gap;
        const int head = desktop_ ? mention_panel::matchedHead(*c.username, query_) : 0;
        if (head > 0) {
            // One more than the matched head, to include the @: username alex with query al lights
            // @al and leaves ex in the secondary colour.
            const QString accent = user.left(head + 1);
            TextBlock lit({accent, userFont});
            lit.draw(p, QPointF(x, top + (h - lit.size().height()) / 2), colors.accent);
            TextBlock rest({user.mid(head + 1), userFont, right - x - lit.size().width()});
            rest.draw(p, QPointF(x + lit.size().width(), top + (h - rest.size().height()) / 2), colors.secondaryText);
        } else {
            TextBlock all({user, userFont, right - x});
            all.draw(p, QPointF(x, top + (h - all.size().height()) / 2), colors.secondaryText);
        }
        // Mobile rows are split by an indented hairline, with none after the last row; desktop
        // draws one hairline along the top instead.
        if (!desktop_ && i + 1 < candidates_.size())
            p.fillRect(QRectF(px(52), top + h - 1, width() - px(60), 1), colors.divider);
    }
    if (desktop_) p.fillRect(QRectF(0, 0, width(), 1), colors.divider);
}

void MentionPanel::mousePressEvent(QMouseEvent* e) {
    const int row = rowAt(e->position().toPoint());
    if (row >= 0 && onPick) onPick(candidates_.at(row));
    e->accept();
}

void MentionPanel::wheelEvent(QWheelEvent* e) {
    const double total = candidates_.size() * px(mention_panel::rowHeight(desktop_));
    // A standard wheel notch of 120 scrolls 40 px; the offset stays between 0 and the list height
    // less the widget height.
    offset_ = std::clamp(offset_ - e->angleDelta().y() / 3.0, 0.0, std::max(0.0, total - height()));
    update();
    e->accept();
}
