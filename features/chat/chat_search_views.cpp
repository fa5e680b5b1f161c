/*
 * Paints the widgets around ChatSearchController: a header with a back arrow, an optional "from:"
 * caption, the query field and a clear button or spinner; a bottom bar with tool icons, arrows and
 * a counter; and a scrolling list of hit rows. Apart from small caches, the views keep no search
 * state of their own. They read the controller's getters when they paint or refresh, and pass
 * clicks and keystrokes to its methods. litPieces splits each row's text so the matched word draws
 * in the accent color. The list and the up arrow start loadMore and older as detached coroutines.
 */
#include "features/chat/chat_search_views.h"

#include "data/strings/chat_text.h"
#include "data/strings/time_format.h"
#include "data/text/message_search.h"
#include "l10n/localization_scope.h"
#include "platform/async/detach.h"
#include "theme/theme_scope.h"
#include "widgets/avatars.h"
#include "widgets/glyph_icons.h"
#include "widgets/text_layout.h"
#include "widgets/scroll_bars.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Centers a fixed 22x22 glyph box in the cell; a disabled icon draws at half the color's alpha.
void paintIcon(QPainter& p, const QString& name, const QRectF& cell, const QColor& color, bool enabled = true) {
    QRectF box(0, 0, 22, 22);
    box.moveCenter(cell.center());
    QColor c = color;
    if (!enabled) c.setAlphaF(c.alphaF() * 0.5f);
    glyph_icons::paintMaterialIcon(p, name, box, c);
}

// Takes the theme style by value and overrides only its size and weight.
QFont fontOf(const QWidget* view, TextStyle style, double size, int weight = 400) {
    style.size = size;
    style.weight = weight;
    return text_layout::fontOf(style);
}

// One hit: the sender's avatar, name and time, and the text with the query lit.
class FoundRow final : public QWidget {
public:
    // now is fixed when the row is built, so the row's time text stays relative to that moment
    // until the list is rebuilt.
    FoundRow(const ChatMessage& hit, QString query, QDateTime now, bool russian, std::function<void()> tap,
             QWidget* parent)
        : QWidget(parent), hit_(hit), query_(std::move(query)), now_(std::move(now)), russian_(russian),
          tap_(std::move(tap)) {
        setObjectName(u"chat-search-result-"_s + hit.id);
        setFixedHeight(ChatSearchListView::kRow);
        setCursor(Qt::PointingHandCursor);
        const UiLanguage language = russian ? UiLanguage::russian : UiLanguage::english;
        auto* avatar =
            new Avatar(Avatar::Options{hit.senderId, chat_text::personName(language, hit.senderId, hit.senderName), 52,
                                       hit.senderAvatar, std::nullopt},
                       this);
        // The avatar is a 52px child at x=11, so painted text starts at x=76, just to its right.
        avatar->setGeometry(11, 9, 52, 52);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const auto& colors = RavlenThemeContext::colors(this);
        const auto& styles = RavlenThemeContext::textStyles(this);
        const UiLanguage language = russian_ ? UiLanguage::russian : UiLanguage::english;
        // Text runs from x=76 to 15px short of the right edge. The time is right-aligned, and the
        // name gets the rest minus an 8px gap, elided at its end.
        const double left = 76, right = width() - 15;
        const QFont nameFont = fontOf(this, styles.rowTitle, 15, 500);
        const QFont timeFont = fontOf(this, styles.rowSubtitle, 13);
        const QString time = time_format::chatListTime(hit_.time, now_, language);
        const double timeWidth = QFontMetricsF(timeFont).horizontalAdvance(time);
        p.setFont(nameFont);
        p.setPen(colors.text);
        const QString name = chat_text::personName(language, hit_.senderId, hit_.senderName);
        p.drawText(QRectF(left, 14, right - left - timeWidth - 8, 20), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(nameFont).elidedText(name, Qt::ElideRight, right - left - timeWidth - 8));
        p.setFont(timeFont);
        p.setPen(colors.secondaryText);
        p.drawText(QRectF(right - timeWidth, 17.2, timeWidth, 20), Qt::AlignRight | Qt::AlignVCenter, time);

        // A message with empty text shows a preview based on its kind; a text message shows a
        // snippet around the query.
        const QString line = hit_.text.isEmpty() ? chat_text::messagePreview(language, hit_.kind, hit_.text)
                                                 : message_search::searchSnippet(hit_.text, query_);
        const QFont textFont = fontOf(this, styles.rowSubtitle, 14);
        const QFontMetricsF fm(textFont);
        // The line is elided before it is split, so highlighting works on the visible text. Each
        // piece is drawn at a running x, advanced by its own width in the same font, which keeps
        // the pieces joined.
        const QString shown = fm.elidedText(line, Qt::ElideRight, width() - 15.67 - left);
        p.setFont(textFont);
        double x = left;
        for (const auto& [piece, lit] : chat_search::litPieces(shown, query_)) {
            p.setPen(lit ? colors.accent : colors.secondaryText);
            p.drawText(QRectF(x, 39, width() - x, 20), Qt::AlignLeft | Qt::AlignVCenter, piece);
            x += fm.horizontalAdvance(piece);
        }
        // The divider starts at the text column rather than under the avatar.
        p.fillRect(QRectF(left, height() - 1, width() - left, 1), colors.divider);
    }
    void mousePressEvent(QMouseEvent*) override {
        if (tap_) tap_();
    }

private:
    ChatMessage hit_;
    QString query_;
    QDateTime now_;
    bool russian_;
    std::function<void()> tap_;
};

}  // namespace

namespace chat_search {

QList<std::pair<QString, bool>> litPieces(const QString& text, const QString& query) {
    // Unmatched text comes back as one unlit piece. In the example "Cat sees cat", with the match
    // pair {0,3}, piece is "cat" and occurrences are found at 0 and 9. The output is "Cat" lit, "
    // sees " unlit, "cat" lit.
    const auto match = message_search::searchHighlightIn(text, query);
    if (!match) return {{text, false}};
    QList<std::pair<int, int>> ranges;
    const QString piece = text.mid(match->first, match->second - match->first).toLower();
    const QString lower = text.toLower();
    // Repeats are searched only when lowercasing kept the length, because offsets found in lower
    // are then used on text. The piece must also be non-empty, since an empty piece would be found
    // at the same place on every step. Otherwise only the single match is lit.
    if (!piece.isEmpty() && lower.size() == text.size()) {
        // Each search starts after the previous occurrence, so occurrences never overlap.
        for (int at = int(lower.indexOf(piece)); at >= 0; at = int(lower.indexOf(piece, at + piece.size())))
            ranges.append({at, at + int(piece.size())});
    } else {
        ranges.append(*match);
    }
    QList<std::pair<QString, bool>> out;
    // The ranges are in increasing order and do not overlap, so one pass cuts the text. Gaps
    // become unlit pieces, and a leftover tail is appended at the end.
    int from = 0;
    for (const auto& [start, end] : ranges) {
        if (start > from) out.append({text.mid(from, start - from), false});
        out.append({text.mid(start, end - start), true});
        from = end;
    }
    if (from < text.size()) out.append({text.mid(from), false});
    return out;
}

}  // namespace chat_search

// ---- header ---------------------------------------------------------------------------------

ChatSearchHeaderView::ChatSearchHeaderView(ChatSearchController& search, QWidget* parent)
    : QWidget(parent), search_(search) {
    setObjectName(u"chat-search-header"_s);
    setFixedHeight(54);
    field_ = new QLineEdit(this);
    field_->setObjectName(u"chat-search-field"_s);
    field_->setFrame(false);
    field_->installEventFilter(this);
    // textEdited fires only for user edits, and syncing_ also guards the setText in refresh, so
    // the controller does not get its own text back.
    connect(field_, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (!syncing_) search_.setFieldText(text);
    });
    connect(field_, &QLineEdit::returnPressed, this, [this] { search_.submit(); });
    refresh();
}

void ChatSearchHeaderView::setBusy(bool busy) {
    // Busy swaps the clear button for a spinner, which changes the layout, so a repaint is needed.
    if (busy == busy_) return;
    busy_ = busy;
    update();
}

QString ChatSearchHeaderView::caption() const {
    // The caption shows while picking or with a chosen sender. When it is empty it is hidden, and
    // Backspace behaves normally.
    if (!search_.picking() && !search_.sender()) return {};
    return l10n::choose(this, u"from:"_s, u"от:"_s);
}

bool ChatSearchHeaderView::clearShown() const {
    // The trailing button clears when there is text or a caption, but not while the spinner shows.
    return !busy_ && (!field_->text().isEmpty() || !caption().isEmpty());
}

QRectF ChatSearchHeaderView::trailing() const {
    // A 40x40 box 4px from the right edge, centered in the 54px header (7 + 40 + 7).
    return QRectF(width() - 4 - 40, 7, 40, 40);
}

void ChatSearchHeaderView::refresh() {
    // syncing_ is set for this scope and restored on return. setText runs only on a difference, so
    // typing keeps its cursor position.
    const QScopedValueRollback<bool> syncing(syncing_, true);
    if (field_->text() != search_.fieldText()) field_->setText(search_.fieldText());
    // No placeholder is shown with a sender chosen, since the caption names that sender.
    field_->setPlaceholderText(search_.picking() ? l10n::choose(this, u"Search members"_s, u"Поиск участников"_s)
                               : search_.sender() ? QString()
                                                  : l10n::choose(this, u"Search"_s, u"Поиск"_s));
    const auto& colors = RavlenThemeContext::colors(this);
    QPalette palette = field_->palette();
    palette.setColor(QPalette::Base, colors.background);
    palette.setColor(QPalette::Text, colors.text);
    palette.setColor(QPalette::PlaceholderText, colors.secondaryText);
    field_->setPalette(palette);
    field_->setFont(fontOf(this, RavlenThemeContext::textStyles(this).rowTitle, 14));
    layOut();
    update();
}

void ChatSearchHeaderView::layOut() {
    // The field starts after the 52px back arrow, pushed right by the width of the caption with
    // the sender's short name, plus 4px. For example, a 60px "from: Anna" puts the field at 116.
    // It ends before the trailing button when one shows; otherwise it leaves a margin of 40/3.
    double left = 52;
    const QString c = caption();
    if (!c.isEmpty()) {
        const QFontMetricsF fm(fontOf(this, RavlenThemeContext::textStyles(this).rowTitle, 14));
        QString full = c;
        if (search_.sender()) full += u' ' + search_.sender()->shortName();
        left += fm.horizontalAdvance(full) + 4;
    }
    const double right = clearShown() || busy_ ? trailing().left() : width() - 4 - 40.0 / 3;
    field_->setGeometry(int(left), 12, std::max(0, int(right - left)), 30);
}

void ChatSearchHeaderView::focusField() {
    field_->setFocus(Qt::OtherFocusReason);
}

void ChatSearchHeaderView::resizeEvent(QResizeEvent*) {
    layOut();
}

void ChatSearchHeaderView::paintEvent(QPaintEvent*) {
    // Layout is redone on every paint because caption and button visibility follow controller
    // state that changes without a resize.
    layOut();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& colors = RavlenThemeContext::colors(this);
    p.fillRect(rect(), colors.background);
    p.fillRect(QRectF(0, height() - 1, width(), 1), colors.divider);
    paintIcon(p, u"arrow_back"_s, QRectF(0, 0, 52, 54), colors.headerIcon);
    if (const QString c = caption(); !c.isEmpty()) {
        const QFont font = fontOf(this, RavlenThemeContext::textStyles(this).rowTitle, 14);
        p.setFont(font);
        p.setPen(colors.secondaryText);
        const QRectF box(52, 12, width(), 30);
        p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, c);
        if (search_.sender()) {
            p.setPen(colors.accent);
            p.drawText(box.adjusted(QFontMetricsF(font).horizontalAdvance(c + u' '), 0, 0, 0),
                       Qt::AlignLeft | Qt::AlignVCenter, search_.sender()->shortName());
        }
    }
    if (busy_) {
        QRectF spin(0, 0, 18, 18);
        spin.moveCenter(trailing().center());
        p.setPen(QPen(colors.accent, 2, Qt::SolidLine, Qt::RoundCap));
        // Draws a fixed 270-degree arc starting at twelve o'clock; Qt measures angles in
        // sixteenths of a degree, and a negative span runs clockwise.
        p.drawArc(spin, 90 * 16, -270 * 16);
    } else if (clearShown()) {
        paintIcon(p, u"close"_s, trailing(), colors.headerIcon);
    }
}

void ChatSearchHeaderView::mousePressEvent(QMouseEvent* e) {
    const QPointF at = e->position();
    // Clicks left of x=52 land on the back arrow.
    if (at.x() < 52) {
        if (onClose) onClose();
        return;
    }
    if (clearShown() && trailing().contains(at)) {
        // The clear button empties the field first; only with an empty field does it clear the
        // caption, so removing the sender takes a second tap.
        if (!field_->text().isEmpty()) {
            field_->clear();
            // clear() does not emit textEdited, so the controller is told directly.
            search_.setFieldText({});
        } else {
            search_.clearCaption();
        }
        focusField();
    }
}

bool ChatSearchHeaderView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Escape closes the search. Backspace in an empty field removes the caption like a token
        // and is consumed, so the line edit never sees it.
        if (key->key() == Qt::Key_Escape) {
            if (onClose) onClose();
            return true;
        }
        if (key->key() == Qt::Key_Backspace && field_->text().isEmpty() && !caption().isEmpty()) {
            search_.clearCaption();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- bar ------------------------------------------------------------------------------------

ChatSearchBarView::ChatSearchBarView(ChatSearchController& search, QWidget* parent) : QWidget(parent), search_(search) {
    setObjectName(u"chat-search-bar"_s);
    setFixedHeight(46);
    setCursor(Qt::PointingHandCursor);
}

// Stores the callbacks for the calendar and user-filter tools; without filterByUser the filter
// icon is left out.
void ChatSearchBarView::setActions(std::function<void()> jumpToDate, std::function<void()> filterByUser) {
    jumpToDate_ = std::move(jumpToDate);
    filterByUser_ = std::move(filterByUser);
    update();
}

void ChatSearchBarView::refresh() {
    update();
}

QList<ChatSearchBarView::Tool> ChatSearchBarView::tools() const {
    // The tools are built afresh for each paint and each click, so hit testing matches what was
    // drawn. Calendar and filter sit on the left only outside sender mode; the arrows sit on the
    // right whenever there are hits.
    QList<Tool> out;
    double x = 6;
    if (!search_.picking() && !search_.sender()) {
        out.append({u"chat-search-calendar"_s, u"calendar_today"_s,
                    l10n::choose(this, u"Jump to Date"_s, u"Перейти к дате"_s), QRectF(x, 0, 40, 46), true,
                    jumpToDate_});
        x += 40;
        if (filterByUser_) {
            out.append({u"chat-search-from"_s, u"person_search"_s,
                        l10n::choose(this, u"Filter by user"_s, u"Фильтр по участнику"_s), QRectF(x, 0, 40, 46), true,
                        filterByUser_});
            x += 40;
        }
    }
    if (!search_.hits().isEmpty()) {
        const double right = width() - 6;
        ChatSearchController* s = &search_;
        // The up arrow moves to older hits (higher index) and stays enabled while canOlder sees
        // more loaded hits or a next page. The down arrow moves toward index 0.
        out.append({u"chat-search-up"_s, u"keyboard_arrow_up"_s,
                    l10n::choose(this, u"Next search result"_s, u"Следующий результат поиска"_s),
                    QRectF(right - 80, 0, 40, 46), search_.canOlder(), [s] { async::detach(s->older()); }});
        out.append({u"chat-search-down"_s, u"keyboard_arrow_down"_s,
                    l10n::choose(this, u"Previous search result"_s, u"Предыдущий результат поиска"_s),
                    QRectF(right - 40, 0, 40, 46), search_.index() >= 1, [s] { s->newer(); }});
    }
    return out;
}

void ChatSearchBarView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& colors = RavlenThemeContext::colors(this);
    p.fillRect(rect(), colors.background);
    p.fillRect(QRectF(0, 0, width(), 1), colors.divider);
    const auto all = tools();
    double left = 6, right = width() - 6;
    for (const auto& t : all) {
        paintIcon(p, t.icon, t.box, colors.headerIcon, t.enabled);
        // Tools left of center push the counter's left edge, and those right of center pull its
        // right edge, so the counter fills the gap between them.
        if (t.box.center().x() < width() / 2.0) left = std::max(left, t.box.right());
        else right = std::min(right, t.box.left());
    }
    left += 8;
    const QFont font = fontOf(this, RavlenThemeContext::textStyles(this).rowTitle, 14, 500);
    p.setFont(font);
    p.setPen(colors.text);
    const QString counter = chat_search::counterText(l10n::of(this).isRussian(), search_);
    p.drawText(QRectF(left, 0, right - left, 46), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(font).elidedText(counter, Qt::ElideRight, std::max(0.0, right - left)));
}

void ChatSearchBarView::mousePressEvent(QMouseEvent* e) {
    // A tool under the cursor takes the click even when disabled. A click anywhere else toggles
    // the hit list, provided there is something to list.
    for (const auto& t : tools())
        if (t.box.contains(e->position())) {
            if (t.enabled && t.action) t.action();
            return;
        }
    if (search_.total() >= 1) search_.toggleList();
}

// ---- hit list -------------------------------------------------------------------------------

ChatSearchListView::ChatSearchListView(ChatSearchController& search, QWidget* parent)
    : QScrollArea(parent), search_(search) {
    setObjectName(u"chat-search-results"_s);
    setFrameShape(QFrame::NoFrame);
    scroll_bars::style(this);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    rows_ = new QWidget;
    rows_->setObjectName(u"chat-search-list"_s);
    new QVBoxLayout(rows_);
    rows_->layout()->setContentsMargins(0, 0, 0, 0);
    rows_->layout()->setSpacing(0);
    setWidget(rows_);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        // The next page comes while the last five rows are in sight.
        const int last = (value + viewport()->height()) / kRow;
        // For example, at scroll value 0 with a viewport ten rows tall, last is 10; with 15 hits
        // loaded, 10 >= 10 asks for the next page. loadMore's busy_ check stops repeat requests
        // while a page is loading.
        if (search_.nextToken() && last >= int(search_.hits().size()) - 5) async::detach(search_.loadMore());
    });
}

void ChatSearchListView::refresh(const QDateTime& now, bool russian) {
    // Theme colors are reapplied on every refresh, even when the rows themselves are kept.
    QPalette palette = viewport()->palette();
    palette.setColor(QPalette::Window, RavlenThemeContext::colors(this).background);
    viewport()->setPalette(palette);
    rows_->setPalette(palette);
    rows_->setAutoFillBackground(true);
    QList<QString> ids;
    for (const auto& h : search_.hits()) ids.append(h.id);
    // Rows are rebuilt only when the hit ids or the query change, so a new now or language alone
    // leaves the existing rows as they were built.
    if (ids == shown_ && search_.query() == shownQuery_) return;
    shown_ = ids;
    shownQuery_ = search_.query();
    auto* column = static_cast<QVBoxLayout*>(rows_->layout());
    // Taking each item out and deleting its widget destroys the old rows; the stretch item has no
    // widget, and deleting a null pointer does nothing.
    while (auto* item = column->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    ChatSearchController* s = &search_;
    // Each row captures its index, so a tap calls show(i), which moves to that hit and closes the
    // list.
    for (int i = 0; i < search_.hits().size(); ++i)
        column->addWidget(new FoundRow(
            search_.hits()[i], search_.query(), now, russian, [s, i] { s->show(i); }, rows_));
    column->addStretch(1);
    // If the rows do not fill the viewport, no scroll event will come, so the next page is
    // requested here once the visible row count reaches within five of the loaded count.
    if (search_.nextToken() && viewport()->height() / kRow >= int(ids.size()) - 5) async::detach(search_.loadMore());
}
