/*
 * Shows a sponsored message as a card. build() lays out a preview block with the label, an
 * optional "what's this?" note, title, text and small photo over an accent-tinted background, and
 * leaves room for a button row underneath. paintEvent draws the rounded card, the block, and the
 * button with its uppercase label. Changes to the photo, report state, width, palette or language
 * all rerun build(). The free functions hold the rules: the width clamp, the accent choice, the
 * menu entries, the visibility test SponsoredSeen uses to report a view once, and runReport's
 * sheet-by-sheet report flow.
 */
#include "features/chat/sponsored_cell.h"

#include "data/model/chat_error.h"
#include "data/strings/error_text.h"
#include "features/chat/link_preview_view.h"
#include "l10n/localization_scope.h"
#include "theme/theme_scope.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

// kStart is the left margin and kAbove/kBelow the space above and below the card. kInset is the
// card's padding, kGap the space between block and button, and kButton the button's height, all in
// widget units.
constexpr double kStart = 8, kAbove = 6, kBelow = 4;
constexpr double kInset = 7, kGap = 6, kButton = 36;

}  // namespace

namespace sponsored_cell {

// Worked: with 400 available the card is 350 wide, with 500 it is capped at 270, and with 30 it
// becomes 0.
double sponsoredCellWidth(double available) {
    return std::clamp(available - 50, 0.0, 270.0);
}

QColor accentOf(std::optional<int> color, const QList<QColor>& palette, QColor fallback) {
    if (!color || palette.isEmpty()) return fallback;
    // The absolute value is taken in 64 bits, so the lowest int does not overflow. Worked: color
    // -3 with a palette of 7 picks index 3, and color 7 picks index 0. A missing color or an empty
    // palette gives the fallback.
    return palette.value(int(std::abs(qint64(*color)) % palette.size()));
}

QString buttonLabel(const QString& buttonText, bool russian) {
    // Blank or whitespace-only text falls back to Open or Открыть. The label is uppercased, so
    // "learn more" becomes "LEARN MORE".
    const QString label = buttonText.trimmed().isEmpty() ? (russian ? u"Открыть"_s : u"Open"_s) : buttonText;
    return label.toUpper();
}

// "About" is always listed. "Sponsor" comes first when either info text exists, and "report" comes
// last only when the ad can be reported and the report has not been closed, so there are one to
// three entries.
QList<AdMenu> menuEntries(const TelegramSponsored& ad, bool reportClosed) {
    QList<AdMenu> out;
    if (ad.sponsorInfo || ad.additionalInfo) out << AdMenu::sponsor;
    out << AdMenu::about;
    if (ad.canReport && !reportClosed) out << AdMenu::report;
    return out;
}

QString sponsorText(const TelegramSponsored& ad) {
    QStringList parts;
    if (ad.sponsorInfo) parts << *ad.sponsorInfo;
    if (ad.additionalInfo) parts << *ad.additionalInfo;
    return parts.join(u"\n\n"_s);
}

// Negative covered amounts count as zero. Worked: a list from 0 to 600 with 56 covered on top and
// -10 covered at the bottom gives visible edges 56 and 600.
VisibleEdges visibleEdges(QRectF list, double coveredTop, double coveredBottom) {
    return {list.top() + std::max(0.0, coveredTop), list.bottom() - std::max(0.0, coveredBottom)};
}

// Half a pixel of tolerance lets cells at fractional positions count as wholly visible. A cell
// with no width or height never counts.
bool whollyVisible(QRectF cell, VisibleEdges edges) {
    if (cell.width() <= 0 || cell.height() <= 0) return false;
    return cell.top() >= edges.top - 0.5 && cell.bottom() <= edges.bottom + 0.5;
}

// Each request sends the option picked on the previous sheet, and none on the first. A null answer
// or a gone screen stops the flow. "hidden" closes the report, "done" shows the thank-you notice,
// and otherwise the options sheet opens and the pick feeds the next request. An error shows a
// localized notice only while the screen is alive. The loop runs at most kMaxReportRequests times.
QCoro::Task<void> runReport(ReportHooks hooks, bool russian) {
    std::optional<QString> option;
    for (int request = 1; request <= kMaxReportRequests; ++request) {
        std::optional<SponsoredReport> answer;
        try {
            answer = co_await hooks.report(option);
        } catch (const ChatException& e) {
            if (hooks.alive()) {
                hooks.snack(error_text::chatErrorText(russian ? UiLanguage::russian : UiLanguage::english, e.error(),
                                                      e.retryAfter()));
            }
            co_return;
        }
        if (!answer || !hooks.alive()) co_return;
        if (answer->hidden) co_return hooks.closeReport();
        if (answer->done)
            co_return hooks.snack(
                russian ? u"Мы проверим это объявление на соответствие Правилам размещения рекламы в Telegram."_s
                        : u"We will review this ad to ensure it matches Telegram's Ad Policies and Guidelines."_s);
        // A choice on the last sheet could never be sent: the flow ends here instead.
        if (request == kMaxReportRequests) co_return;
        // A sheet without its own title is headed "Report Ad" or "Пожаловаться".
        const QString title = answer->title.value_or(russian ? u"Пожаловаться"_s : u"Report Ad"_s);
        option = co_await hooks.choose(title, answer->options);
        if (!option || !hooks.alive()) co_return;
    }
}

}  // namespace sponsored_cell

// seen_ stays set once it is set, so report_ runs at most once per SponsoredSeen: on the first
// check where the whole cell lies inside the edges.
void SponsoredSeen::check(QRectF cell, sponsored_cell::VisibleEdges edges) {
    if (seen_ || !sponsored_cell::whollyVisible(cell, edges)) return;
    seen_ = true;
    if (report_) report_();
}

SponsoredCell::SponsoredCell(TelegramSponsored ad, Actions actions, QWidget* parent)
    : QWidget(parent), ad_(std::move(ad)), actions_(std::move(actions)) {
    setObjectName(u"sponsored-cell"_s);
    build();
}

// A new photo changes the block's layout, so build() runs again before the repaint.
void SponsoredCell::setPhoto(std::optional<QByteArray> bytes) {
    photo_ = std::move(bytes);
    build();
    update();
}

// Closing the report removes the "what's this?" note from the block, which needs a rebuild.
void SponsoredCell::setReportClosed() {
    reportClosed_ = true;
    build();
    update();
}

// Worked: with 400 available the card is 350 wide and the block is laid out at 336. The card is
// then the block height plus 56 tall, and the returned height is the block height plus 66.
int SponsoredCell::layOutFor(double available) {
    available_ = available;
    build();
    updateGeometry();
    return sizeHint().height();
}

void SponsoredCell::build() {
    const ThemeData& theme = RavlenThemeContext::theme(this);
    const auto& c = theme.colors;
    // l10n::choose returns its second argument for Russian, so comparing with "ru" tells the
    // language.
    const bool russian = l10n::choose(this, u"en"_s, u"ru"_s) == u"ru";
    const QColor accent =
        sponsored_cell::accentOf(ad_.color, c.nameColors, link_preview_view::colorsOf(c, false).accent);
    preview_block::Input in;
    in.site = ad_.recommended ? (russian ? u"Объявление"_s : u"Recommended"_s) : (russian ? u"Реклама"_s : u"Ad"_s);
    if (ad_.canReport && !reportClosed_) in.note = russian ? u"что это?"_s : u"what's this?"_s;
    if (!ad_.title.isEmpty()) in.title = ad_.title;
    if (!ad_.content.isEmpty()) in.text = ad_.content;
    in.picture = photo_;
    in.smallPicture = true;
    in.fullWidth = true;  // stretched to the card
    in.accent = accent;
    QColor fill = accent;
    // The tint keeps the accent's hue and takes its opacity from the theme's quote fill.
    // paintEvent repeats the same steps for the button.
    fill.setAlpha(c.bubbleInQuoteFill.alpha());
    in.background = fill;
    in.textColor = c.bubbleInText;
    const double width = sponsored_cell::sponsoredCellWidth(available_);
    // block_ is replaced on every build. Its width is kept at 1 or more, so a zero-width card does
    // not give the block a zero or negative width.
    block_.emplace(in, theme.textStyles, QColor(0, 0, 0, 128), c.badgeText);
    const QSizeF block = block_->layOut(std::max(1.0, width - 2 * kInset));
    card_ = QSizeF(width, kInset + block.height() + kGap + kButton + kInset);
}

QSize SponsoredCell::sizeHint() const {
    return QSize(int(std::ceil(kStart + card_.width())), int(std::ceil(kAbove + card_.height() + kBelow)));
}

QRectF SponsoredCell::cardBox() const {
    return QRectF(QPointF(kStart, kAbove), card_);
}

void SponsoredCell::paintEvent(QPaintEvent*) {
    if (!block_) return;
    const ThemeData& theme = RavlenThemeContext::theme(this);
    const auto& c = theme.colors;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = cardBox();
    p.setPen(Qt::NoPen);
    p.setBrush(c.bubbleInFill);
    p.drawRoundedRect(card, 15, 15);
    const QPointF at = card.topLeft() + QPointF(kInset, kInset);
    // The block stretches to the card's width.
    block_->paint(p, at);
    // The button sits under the block's laid-out height with the same gap build() reserved, so the
    // painting matches sizeHint().
    const QRectF button(at.x(), at.y() + block_->size().height() + kGap, card.width() - 2 * kInset, kButton);
    const QColor accent =
        sponsored_cell::accentOf(ad_.color, c.nameColors, link_preview_view::colorsOf(c, false).accent);
    QColor fill = accent;
    fill.setAlpha(c.bubbleInQuoteFill.alpha());
    p.setBrush(fill);
    p.drawRoundedRect(button, 6, 6);
    QFont f = text_layout::fontOf(theme.textStyles.quoteName, 14);
    f.setWeight(QFont::DemiBold);
    p.setFont(f);
    p.setPen(accent);
    const bool russian = l10n::choose(this, u"en"_s, u"ru"_s) == u"ru";
    // The label is elided to fit the button with 16 units of room at the sides.
    const QString label = QFontMetricsF(f).elidedText(sponsored_cell::buttonLabel(ad_.buttonText, russian),
                                                      Qt::ElideRight, button.width() - 16);
    p.drawText(button, Qt::AlignCenter, label);
}

// Accepting the press makes the release come to this widget.
void SponsoredCell::mousePressEvent(QMouseEvent* e) {
    pressedAt_ = e->globalPosition().toPoint();
    e->accept();
}

void SponsoredCell::mouseReleaseEvent(QMouseEvent* e) {
    // Only a left-button release inside the card counts. The note's box is given in block
    // coordinates and is shifted by the card origin and inset. A tap on the note goes to onNote
    // when that is set, and otherwise falls through to onOpen.
    if (e->button() != Qt::LeftButton || !cardBox().contains(e->position())) return;
    if (block_ && block_->noteBox()) {
        const QPointF at = cardBox().topLeft() + QPointF(kInset, kInset);
        if (block_->noteBox()->translated(at).contains(e->position()) && actions_.onNote) return actions_.onNote();
    }
    if (actions_.onOpen) actions_.onOpen();
}

// The menu's position is also stored in pressedAt_.
void SponsoredCell::contextMenuEvent(QContextMenuEvent* e) {
    pressedAt_ = e->globalPos();
    if (actions_.onMenu) actions_.onMenu(e->globalPos());
}

void SponsoredCell::changeEvent(QEvent* e) {
    // Palette and language changes alter the colors and texts the block was built from, so it is
    // built again.
    if (e->type() == QEvent::PaletteChange || e->type() == QEvent::LanguageChange) build();
    QWidget::changeEvent(e);
}
