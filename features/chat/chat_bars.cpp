/*
 * Draws the chat screen's hand-painted bars and maps presses, by position, to callbacks: the
 * pinned message bar, the selection header, the selection bar, the read-only bar, the snack bar
 * and the mention list. Each view stores what its show or set method receives and calls update().
 * paintEvent draws with the theme colours and text styles found from the widget, and
 * mousePressEvent reproduces paint's geometry to find the hit. Callbacks are std::function members
 * that may be empty and are tested before they are called. All text goes through drawLine, which
 * elides at the right.
 */
#include "features/chat/chat_bars.h"

#include "l10n/localization_scope.h"
#include "theme/theme_scope.h"
#include "widgets/text_layout.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

namespace {

// The text is elided to the box width, so it never spills into a neighbouring area.
void drawLine(QPainter& p, const QRectF& box, const QString& text, const QFont& font, const QColor& colour,
              Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
    p.setFont(font);
    p.setPen(colour);
    p.drawText(box, align, QFontMetricsF(font).elidedText(text, Qt::ElideRight, box.width()));
}

// A 12×12 X centred on c.
void drawCross(QPainter& p, QPointF c, const QColor& colour) {
    p.setPen(QPen(colour, 1.8, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(c + QPointF(-6, -6), c + QPointF(6, 6));
    p.drawLine(c + QPointF(-6, 6), c + QPointF(6, -6));
}

}  // namespace

// ---- pinned bar ----------------------------------------------------------------------------

PinnedBarView::PinnedBarView(QWidget* parent) : QWidget(parent) {
    setObjectName(u"chat-pinned"_s);
    setFixedHeight(54);
}

void PinnedBarView::show(const QList<ChatMessage>& pins, int index, bool busy) {
    pins_ = pins;
    // The index is clamped into the list: with 3 pins, 5 becomes 2. An empty list gives 0, which
    // paintEvent never reads because it returns early.
    index_ = std::clamp(index, 0, std::max(0, int(pins.size()) - 1));
    busy_ = busy;
    update();
}

void PinnedBarView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& colors = RavlenThemeContext::colors(this);
    const auto& styles = RavlenThemeContext::textStyles(this);
    p.fillRect(rect(), colors.background);
    p.fillRect(QRectF(0, height() - 1, width(), 1), colors.divider);
    p.fillRect(QRectF(12, 9, 2, 36), colors.accent);
    // With no pins only the background, divider and accent stripe are drawn.
    if (pins_.isEmpty()) return;
    const ChatMessage& pin = pins_[index_];
    QString title = l10n::choose(this, u"Pinned message"_s, u"Закреплённое сообщение"_s);
    // Numbers count down from the first: index 0 of 3 pins shows "#3", index 2 shows "#1".
    if (pins_.size() > 1) title += u" #"_s + QString::number(pins_.size() - index_);
    TextStyle t = styles.rowTitle;
    t.size = 13;
    t.weight = 600;
    TextStyle b = styles.rowSubtitle;
    b.size = 13;
    drawLine(p, QRectF(22, 9, width() - 70, 18), title, text_layout::fontOf(t), colors.accent);
    drawLine(p, QRectF(22, 27, width() - 70, 18), pin.text.simplified(), text_layout::fontOf(b),
             busy_ ? colors.hintText : colors.text);
    drawCross(p, QPointF(width() - 27, 27), colors.headerIcon);
}

void PinnedBarView::mousePressEvent(QMouseEvent* e) {
    // The rightmost 54 px are the close zone, centred on the cross at width − 27; everything to
    // its left taps the pin.
    if (e->position().x() > width() - 54) {
        if (onClose) onClose();
    } else if (onTap) {
        onTap();
    }
}

// ---- selection header ----------------------------------------------------------------------

SelectionHeaderBar::SelectionHeaderBar(QWidget* parent) : QWidget(parent) {
    setObjectName(u"selection-header"_s);
    setFixedHeight(54);
}

void SelectionHeaderBar::show(Offer offer) {
    offer_ = offer;
    update();
}

QString SelectionHeaderBar::countText() const {
    return l10n::choose(this, QString::number(offer_.count) + u" selected"_s,
                        u"Выбрано "_s + QString::number(offer_.count));
}

QList<SelectionHeaderBar::Button> SelectionHeaderBar::buttons() const {
    // const_cast lets a const method hand out pointers to the non-const callback members.
    auto* self = const_cast<SelectionHeaderBar*>(this);
    QList<Button> out;
    if (offer_.edit) out.append({l10n::choose(this, u"Edit"_s, u"Изменить"_s), &self->onEdit});
    if (offer_.copy) out.append({l10n::choose(this, u"Copy"_s, u"Копировать"_s), &self->onCopy});
    if (offer_.forward) out.append({l10n::choose(this, u"Forward"_s, u"Переслать"_s), &self->onForward});
    // Delete is always offered; edit, copy and forward follow the offer and keep this
    // left-to-right order.
    out.append({l10n::choose(this, u"Delete"_s, u"Удалить"_s), &self->onDelete});
    return out;
}

void SelectionHeaderBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& colors = RavlenThemeContext::colors(this);
    const auto& styles = RavlenThemeContext::textStyles(this);
    p.fillRect(rect(), colors.background);
    p.fillRect(QRectF(0, height() - 1, width(), 1), colors.divider);
    drawCross(p, QPointF(4 + 23, 27), colors.headerIcon);
    const QFont button = text_layout::fontOf(styles.toastAction);
    // Buttons are laid out right to left from width − 4, each as wide as its label plus 24. The
    // count text gets what is left, starting at x = 58.
    double right = width() - 4;
    const auto list = buttons();
    for (auto it = list.crbegin(); it != list.crend(); ++it) {
        const double w = text_layout::lineWidth(it->label, button) + 24;
        drawLine(p, QRectF(right - w, 0, w, 54), it->label, button, colors.accent, Qt::AlignCenter);
        right -= w;
    }
    drawLine(p, QRectF(4 + 46 + 8, 0, right - 58, 54), countText(), text_layout::fontOf(styles.chatHeaderTitle),
             colors.text);
}

void SelectionHeaderBar::mousePressEvent(QMouseEvent* e) {
    const double x = e->position().x();
    // The first 50 px close the header, covering the cross drawn at x = 27.
    if (x < 50) {
        if (onClose) onClose();
        return;
    }
    const QFont button = text_layout::fontOf(RavlenThemeContext::textStyles(this).toastAction);
    // Repeats paintEvent's layout exactly, so the two must change together. Presses on the count
    // text or the gap between it and the buttons do nothing.
    double right = width() - 4;
    const auto list = buttons();
    for (auto it = list.crbegin(); it != list.crend(); ++it) {
        const double w = text_layout::lineWidth(it->label, button) + 24;
        if (x >= right - w && x < right) {
            // The pointed-to callback may be empty, so it is tested before the call.
            if (*it->action) (*it->action)();
            return;
        }
        right -= w;
    }
}

// ---- selection bar -------------------------------------------------------------------------

SelectionBarView::SelectionBarView(QWidget* parent) : QWidget(parent) {
    setObjectName(u"selection-bar"_s);
    setFixedHeight(46);
}

void SelectionBarView::setReplyOffered(bool offered) {
    reply_ = offered;
    update();
}

void SelectionBarView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const auto& colors = RavlenThemeContext::colors(this);
    const QFont f = text_layout::fontOf(RavlenThemeContext::textStyles(this).toastAction);
    p.fillRect(rect(), colors.background);
    p.fillRect(QRectF(0, 0, width(), 1), colors.divider);
    QColor dim = colors.accent;
    dim.setAlphaF(0.4);
    // Reply is dimmed to 40% alpha when not offered, and its half of the bar then ignores presses.
    drawLine(p, QRectF(16, 0, width() / 2 - 16, 46), l10n::choose(this, u"Reply"_s, u"Ответить"_s), f,
             reply_ ? colors.accent : dim);
    drawLine(p, QRectF(width() / 2, 0, width() / 2 - 16, 46), l10n::choose(this, u"Forward"_s, u"Переслать"_s), f,
             colors.accent, Qt::AlignRight | Qt::AlignVCenter);
}

void SelectionBarView::mousePressEvent(QMouseEvent* e) {
    if (e->position().x() < width() / 2.0) {
        if (reply_ && onReply) onReply();
    } else if (onForward) {
        onForward();
    }
}

// ---- read-only bar -------------------------------------------------------------------------

ReadOnlyBarView::ReadOnlyBarView(QWidget* parent) : QWidget(parent) {
    setFixedHeight(44);
}

void ReadOnlyBarView::setText(const QString& text) {
    text_ = text;
    update();
}

void ReadOnlyBarView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const auto& colors = RavlenThemeContext::colors(this);
    p.fillRect(rect(), colors.background);
    p.fillRect(QRectF(0, 0, width(), 1), colors.divider);
    drawLine(p, rect(), text_, text_layout::fontOf(RavlenThemeContext::textStyles(this).toastAction), colors.accent,
             Qt::AlignCenter);
}

void ReadOnlyBarView::mousePressEvent(QMouseEvent*) {
    // Any press anywhere on the bar counts as a tap.
    if (onTap) onTap();
}

// ---- snack bar -----------------------------------------------------------------------------

SnackBarView::SnackBarView(QWidget* parent) : QWidget(parent) {
    setObjectName(u"chat-snack"_s);
    // Single-shot: the timeout closes the bar once, reporting false (not by action).
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { close(false); });
    hide();
}

void SnackBarView::showBar(const QString& text, std::optional<QString> detail, int ms, std::optional<QString> action,
                           std::function<void(bool)> closed) {
    // An already visible bar is closed first, so its callback gets false before the new one
    // replaces it.
    if (isVisible()) close(false);
    text_ = text;
    detail_ = std::move(detail);
    action_ = std::move(action);
    closed_ = std::move(closed);
    // 64 px leaves room for the detail line under the text; otherwise 48.
    setFixedHeight(detail_ ? 64 : 48);
    QWidget::show();
    // Keeps the bar above its siblings.
    raise();
    timer_.start(ms);
    update();
}

void SnackBarView::hideBar() {
    if (isVisible()) close(false);
}

void SnackBarView::close(bool byAction) {
    timer_.stop();
    hide();
    // The callback is moved out of closed_ before it runs, so a showBar called from inside it can
    // store a new callback.
    if (auto closed = std::move(closed_)) closed(byAction);
}

QRectF SnackBarView::actionRect() const {
    return QRectF(width() - 90, 0, 90, height());
}

void SnackBarView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& colors = RavlenThemeContext::colors(this);
    const auto& styles = RavlenThemeContext::textStyles(this);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 8, 8);
    p.fillPath(path, colors.toastFill);
    // Without an action the text runs to 16 px from the right edge; with one it stops at the 90 px
    // action area.
    const double right = action_ ? actionRect().left() : width() - 16;
    drawLine(p, QRectF(16, detail_ ? 10 : 0, right - 16, detail_ ? 22 : height()), text_,
             text_layout::fontOf(styles.toast), colors.toastText);
    if (detail_) {
        TextStyle small = styles.toast;
        small.size = 12;
        drawLine(p, QRectF(16, 34, right - 16, 20), *detail_, text_layout::fontOf(small), colors.toastText);
    }
    if (action_)
        drawLine(p, actionRect(), *action_, text_layout::fontOf(styles.toastAction), colors.toastAction,
                 Qt::AlignCenter);
}

void SnackBarView::mousePressEvent(QMouseEvent* e) {
    // Any press closes the bar; it counts as the action only when there is one and the press falls
    // in its area.
    close(action_ && actionRect().contains(e->position()));
}

// ---- mention rows --------------------------------------------------------------------------

MentionPanelView::MentionPanelView(QWidget* parent) : QWidget(parent) {
    setObjectName(u"chat-mentions"_s);
}

void MentionPanelView::show(QList<MentionCandidate> rows, int highlighted) {
    rows_ = std::move(rows);
    highlighted_ = highlighted;
    // At most 5 rows are shown; an empty list gives height 0.
    setFixedHeight(int(std::min<qsizetype>(rows_.size(), 5)) * kRow);
    update();
}

void MentionPanelView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const auto& colors = RavlenThemeContext::colors(this);
    const auto& styles = RavlenThemeContext::textStyles(this);
    p.fillRect(rect(), colors.menuBackground);
    const QFont name = text_layout::fontOf(styles.rowTitle);
    const QFont user = text_layout::fontOf(styles.rowSubtitle);
    for (int i = 0; i < rows_.size() && i < 5; ++i) {
        const QRectF row(0, i * kRow, width(), kRow);
        // A highlighted index outside the drawn rows simply highlights nothing.
        if (i == highlighted_) p.fillRect(row, colors.rowHoverFill);
        // The name takes the left half and the @username the right half, each elided separately.
        drawLine(p, row.adjusted(16, 0, -width() / 2.0, 0), rows_[i].name, name, colors.text);
        if (rows_[i].username)
            drawLine(p, row.adjusted(width() / 2.0, 0, -16, 0), u"@"_s + *rows_[i].username, user, colors.secondaryText,
                     Qt::AlignRight | Qt::AlignVCenter);
    }
}

void MentionPanelView::mousePressEvent(QMouseEvent* e) {
    // The row is found from y; the widget is no taller than 5 rows, so only shown rows can be
    // picked.
    const int i = int(e->position().y()) / kRow;
    if (i >= 0 && i < rows_.size() && onPick) onPick(rows_[i]);
}
