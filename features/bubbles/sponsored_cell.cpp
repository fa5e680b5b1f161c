/*
 * Shows a chat's current sponsored message as a card widget and runs the flows behind it: seen
 * reporting, link opening, the context menu, the info sheets and the multi-step report.
 * SponsoredFooter subscribes to the sponsored service's stream for its chat and creates a fresh
 * SponsoredCell for each new ad id. It routes the cell's taps to coroutines that confirm, open
 * links and show popups and dialogs. A shared alive_ flag copied into every coroutine and callback
 * stops them from touching the footer once it is destroyed. Layout is driven from outside: the
 * owner calls layOutFor with a width, gets a height back, and onHeight fires when that height
 * changes.
 */
#include "features/bubbles/sponsored_cell.h"

#include "data/model/chat_error.h"
#include "data/strings/error_text.h"
#include "features/bubbles/link_preview_view.h"
#include "l10n/localization_scope.h"
#include "data/model/media_service.h"
#include "data/model/sponsored_service.h"
#include "features/bubbles/chat_pane_state.h"
#include "features/bubbles/chat_screen_host.h"
#include "platform/async/detach.h"
#include "platform/async/promise.h"
#include "theme/theme_scope.h"
#include "widgets/dialogs.h"
#include "widgets/glyph_icons.h"
#include "widgets/small_views.h"
#include "widgets/popup_menu.h"
#include "widgets/scroll_bars.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QHBoxLayout>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

// kStart is the card's left offset inside the cell; kAbove and kBelow are the empty bands over and
// under it. sizeHint and cardBox both rely on these values.
constexpr double kStart = 8, kAbove = 6, kBelow = 4;
// kInset pads the preview block inside the card, kGap separates the block from the button, and
// kButton is the button's height. build and paintEvent must use the same values, or the painted
// button would not fit the laid-out card.
constexpr double kInset = 7, kGap = 6, kButton = 36;

}  // namespace

namespace sponsored_cell {

// Leaves 50 units free and caps the width at 270. For example, an available width of 400 gives
// 270, 200 gives 150, and 30 gives 0.
double sponsoredCellWidth(double available) {
    return std::clamp(available - 50, 0.0, 270.0);
}

// Any int maps into the palette by absolute value modulo its size; for example, color -7 with 5
// entries picks index 2. Widening to qint64 before std::abs keeps the most negative int from
// overflowing. An empty palette or an absent color yields the fallback.
QColor accentOf(std::optional<int> color, const QList<QColor>& palette, QColor fallback) {
    if (!color || palette.isEmpty()) return fallback;
    return palette.value(int(std::abs(qint64(*color)) % palette.size()));
}

QString buttonLabel(const QString& buttonText, bool russian) {
    // Whitespace-only text counts as empty and falls back to the localized word; the sponsor's own
    // text is uppercased without being trimmed.
    const QString label = buttonText.trimmed().isEmpty() ? (russian ? u"Открыть"_s : u"Open"_s) : buttonText;
    return label.toUpper();
}

bool carriesAds(const std::optional<ChatSummary>& summary) {
    // An absent summary yields false.
    return summary && summary->network == ChatNetwork::telegram;
}

// The order is fixed: sponsor info when either info is set, then about, which is always present,
// then report. SponsoredFooter::menu builds its rows in this same order and maps the picked index
// back through this list, so the two must stay aligned.
QList<AdMenu> menuEntries(const TelegramSponsored& ad, bool reportClosed) {
    QList<AdMenu> out;
    if (ad.sponsorInfo || ad.additionalInfo) out << AdMenu::sponsor;
    out << AdMenu::about;
    if (ad.canReport && !reportClosed) out << AdMenu::report;
    return out;
}

QString sponsorText(const TelegramSponsored& ad) {
    // With one info present the result is just that text; with neither it is an empty string.
    QStringList parts;
    if (ad.sponsorInfo) parts << *ad.sponsorInfo;
    if (ad.additionalInfo) parts << *ad.additionalInfo;
    return parts.join(u"\n\n"_s);
}

VisibleEdges visibleEdges(QRectF list, double coveredTop, double coveredBottom) {
    // Negative cover amounts count as zero, so the band never extends past the list's own box. For
    // example, a list spanning 0..600 with coveredBottom 56 gives a band of 0..544.
    return {list.top() + std::max(0.0, coveredTop), list.bottom() - std::max(0.0, coveredBottom)};
}

bool whollyVisible(QRectF cell, VisibleEdges edges) {
    if (cell.width() <= 0 || cell.height() <= 0) return false;
    // The half-unit tolerance absorbs fractional positions: a cell whose bottom is at 544.4 still
    // counts as inside an edge at 544.
    return cell.top() >= edges.top - 0.5 && cell.bottom() <= edges.bottom + 0.5;
}

// Each round sends the previous choice (none on the first round) and receives either a final state
// or a new sheet of options. The sequence runs: request 1 without an option, pick from the
// answer's options, request 2 with that option, and so on. A ChatException shows an error snack
// and stops. A null answer, a dismissed sheet or a false alive() ends the flow silently.
QCoro::Task<void> runReport(ReportHooks hooks, bool russian) {
    std::optional<QString> option;
    for (int request = 1; request <= kMaxReportRequests; ++request) {
        std::optional<SponsoredReport> answer;
        try {
            // Only ChatException is caught here; any other exception propagates out of the task.
            answer = co_await hooks.report(option);
        } catch (const ChatException& e) {
            // alive() is rechecked after every await, because the footer may have been destroyed
            // or the ad replaced while waiting.
            if (hooks.alive()) {
                hooks.snack(error_text::chatErrorText(russian ? UiLanguage::russian : UiLanguage::english, e.error(),
                                                      e.retryAfter()));
            }
            co_return;
        }
        if (!answer || !hooks.alive()) co_return;
        // A hidden answer means the message can no longer be reported; done ends the flow with a
        // thank-you snack.
        if (answer->hidden) co_return hooks.closeReport();
        if (answer->done)
            co_return hooks.snack(
                russian ? u"Мы проверим это объявление на соответствие Правилам размещения рекламы в Telegram."_s
                        : u"We will review this ad to ensure it matches Telegram's Ad Policies and Guidelines."_s);
        // A choice on the last sheet could never be sent: the flow ends here instead.
        if (request == kMaxReportRequests) co_return;
        // A missing title falls back to the localized "Report Ad".
        const QString title = answer->title.value_or(russian ? u"Пожаловаться"_s : u"Report Ad"_s);
        option = co_await hooks.choose(title, answer->options);
        if (!option || !hooks.alive()) co_return;
    }
}

}  // namespace sponsored_cell

// The first passing check sets seen_ before calling report_, so later and re-entrant checks do
// nothing. A failing check leaves the tracker armed for the next one.
void SponsoredSeen::check(QRectF cell, sponsored_cell::VisibleEdges edges) {
    if (seen_ || !sponsored_cell::whollyVisible(cell, edges)) return;
    seen_ = true;
    if (report_) report_();
}

// build can return early while no theme is reachable; the ParentChange handling in changeEvent
// then builds the cell once it is placed.
SponsoredCell::SponsoredCell(TelegramSponsored ad, Actions actions, QWidget* parent)
    : QWidget(parent), ad_(std::move(ad)), actions_(std::move(actions)) {
    setObjectName(u"sponsored-cell"_s);
    build();
}

// Passing none clears the picture. Undecodable bytes still store a null QImage. The cell is
// rebuilt because the picture is part of the preview block's layout.
void SponsoredCell::setPhoto(std::optional<QByteArray> bytes) {
    photo_.reset();
    if (bytes) photo_ = QImage::fromData(*bytes);
    build();
    update();
}

// After the rebuild the "what's this?" note and its tap target are gone, and the menu also drops
// its report entry through reportClosed().
void SponsoredCell::setReportClosed() {
    reportClosed_ = true;
    build();
    update();
}

// Stores the width so that later rebuilds triggered by palette, language or photo changes reuse
// it. The returned height includes the kAbove and kBelow margins.
int SponsoredCell::layOutFor(double available) {
    available_ = available;
    build();
    updateGeometry();
    return sizeHint().height();
}

// Recreates the whole preview block from the ad, the current theme and the current language on
// each call. The block is laid out at the card width minus both insets (at least 1), and card_
// becomes inset + block + gap + button + inset. For example, an available width of 400 gives a
// card width of 270 and a block width of 256; a block 100 tall then gives a 270×156 card.
void SponsoredCell::build() {
    const ThemeData* found = nullptr;
    try {
        found = &RavlenThemeContext::theme(this);
    } catch (...) {
        return;  // not placed yet: built again once it is
    }
    const ThemeData& theme = *found;
    const auto& c = theme.colors;
    // Russian is detected by which of the two strings l10n::choose returns.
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
    // The accent at the quote fill's alpha; paintEvent computes the same colour for the button so
    // both match.
    QColor fill = accent;
    fill.setAlpha(c.bubbleInQuoteFill.alpha());
    in.background = fill;
    in.textColor = c.bubbleInText;
    const double width = sponsored_cell::sponsoredCellWidth(available_);
    // emplace destroys the previous block before constructing the new one.
    block_.emplace(in, theme.textStyles, QColor(0, 0, 0, 128), c.badgeText);
    const QSizeF block = block_->layOut(std::max(1.0, width - 2 * kInset));
    card_ = QSizeF(width, kInset + block.height() + kGap + kButton + kInset);
}

QSize SponsoredCell::sizeHint() const {
    // Rounds up so fractional sizes never clip: a 270×156 card gives a 278×166 hint.
    return QSize(int(std::ceil(kStart + card_.width())), int(std::ceil(kAbove + card_.height() + kBelow)));
}

QRectF SponsoredCell::cardBox() const {
    return QRectF(QPointF(kStart, kAbove), card_);
}

void SponsoredCell::paintEvent(QPaintEvent*) {
    // Nothing is painted until build has succeeded at least once.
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
    // The button sits below the block at the block's laid-out height and spans the card width
    // minus both insets.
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
    // The label is elided to leave 8 units on each side of the button.
    const QString label = QFontMetricsF(f).elidedText(sponsored_cell::buttonLabel(ad_.buttonText, russian),
                                                      Qt::ElideRight, button.width() - 16);
    p.drawText(button, Qt::AlignCenter, label);
}

void SponsoredCell::mousePressEvent(QMouseEvent* e) {
    // Remembers the global press point so the note handler can open the menu where the user
    // pressed.
    pressedAt_ = e->globalPosition().toPoint();
    e->accept();
}

void SponsoredCell::mouseReleaseEvent(QMouseEvent* e) {
    // Acts only on a left-button release inside the card. A release on the note box, translated
    // from block to cell coordinates, goes to onNote; anything else, including a note tap with no
    // onNote set, goes to onOpen.
    if (e->button() != Qt::LeftButton || !cardBox().contains(e->position())) return;
    if (block_ && block_->noteBox()) {
        const QPointF at = cardBox().topLeft() + QPointF(kInset, kInset);
        if (block_->noteBox()->translated(at).contains(e->position()) && actions_.onNote) return actions_.onNote();
    }
    if (actions_.onOpen) actions_.onOpen();
}

void SponsoredCell::contextMenuEvent(QContextMenuEvent* e) {
    // The point is stored here as well, so a later note tap reuses the most recent pointer
    // position.
    pressedAt_ = e->globalPos();
    if (actions_.onMenu) actions_.onMenu(e->globalPos());
}

void SponsoredCell::changeEvent(QEvent* e) {
    // Rebuilding on these events keeps the colours, strings and theme lookup current, and
    // ParentChange also completes a first build that returned early.
    if (e->type() == QEvent::PaletteChange || e->type() == QEvent::LanguageChange || e->type() == QEvent::ParentChange)
        build();
    QWidget::changeEvent(e);
}

// ---- The footer ----------------------------------------------------------------

namespace {

// Turns a dialog's closing into an awaitable result code: finished resolves with its result, and
// destruction without finishing resolves with 0. open() shows the dialog without a nested event
// loop, so other events keep flowing while the caller waits.
QCoro::Task<int> finishedOf(QDialog* dialog) {
    async::Promise<int> finished;
    QObject::connect(dialog, &QDialog::finished, dialog, [finished](int code) mutable { finished.resolve(code); });
    QObject::connect(dialog, &QObject::destroyed, [finished]() mutable { finished.resolve(0); });
    dialog->open();
    co_return co_await finished;
}

// A popup of entries; the chosen index, or none when dismissed.
QCoro::Task<std::optional<int>> pick(QWidget* context, QPoint at, QList<std::pair<QString, QString>> entries) {
    // A QPointer is used because the menu can be destroyed along with its context before the await
    // returns; in that case the destroyed connection resolves the promise as dismissed.
    QPointer<PopupMenu> menu = new PopupMenu(context);
    async::Promise<std::optional<int>> chosen;
    for (int i = 0; i < entries.size(); ++i) {
        QAction* action = menu->addAction(entries[i].second);
        action->setObjectName(entries[i].first);
        QObject::connect(action, &QAction::triggered, menu, [chosen, i]() mutable { chosen.resolve(i); });
    }
    // A choice triggers right after the menu hides: the later dismissal finds the promise settled.
    QObject::connect(menu, &PopupMenu::aboutToHide, menu, [chosen]() mutable {
        QTimer::singleShot(0, [chosen]() mutable { chosen.resolve(std::nullopt); });
    });
    QObject::connect(menu, &QObject::destroyed, [chosen]() mutable { chosen.resolve(std::nullopt); });
    menu->popup(at);
    const auto result = co_await chosen;
    // The menu is deleted only if it still exists, and deferred so it is not deleted while it may
    // still be emitting.
    if (menu) menu->deleteLater();
    co_return result;
}

}  // namespace

// ---- The sheets --------------------------------------------------------------------

namespace {

// Sets the text colour through the WindowText palette role; the about sheet uses this helper for
// the intro, the headings and the point texts.
QLabel* wrapped(QWidget* parent, const QString& text, const QFont& font, const QColor& color, Qt::Alignment align) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setAlignment(align);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

}  // namespace

// Builds a scrolling column with the title, the intro and four icon-and-text points; Learn More
// and OK sit in a row below the scroll area so they stay visible. Learn More calls the callback
// and leaves the sheet open; only OK accepts.
SponsoredAboutSheet::SponsoredAboutSheet(QWidget* context, std::function<void()> onLearnMore) : QDialog(context) {
    setObjectName(u"sponsored-about"_s);
    dialogs::styleDialog(this);
    const ThemeData& theme = RavlenThemeContext::theme(context);
    // Picks the English or Russian text according to the context's language.
    const auto tr = [&](const QString& en, const QString& ru) { return l10n::choose(context, en, ru); };
    const QColor text = theme.colors.text, secondary = theme.colors.secondaryText;
    QFont body = font();
    QFont heading = body;
    heading.setBold(true);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* scroll = new QScrollArea(this);
    scroll_bars::style(scroll);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    content->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(22, 20, 22, 0);
    column->setSpacing(0);
    auto* title = dialogs::dialogTitle(this, tr(u"About These Ads"_s, u"О рекламе в Telegram"_s));
    title->setAlignment(Qt::AlignHCenter);
    title->setWordWrap(true);
    column->addWidget(title);
    column->addSpacing(8);
    column->addWidget(
        wrapped(content,
                tr(u"Telegram Ads are very different from ads on other platforms:"_s,
                   u"Официальная реклама в Telegram сильно отличается от рекламы на других платформах:"_s),
                body, text, Qt::AlignHCenter));
    struct Point {
        // A Latin-1 icon name, converted when the pixmap is built.
        const char* icon;
        QString heading, text;
    };
    const Point points[] = {
        {"lock_outline", tr(u"Respect Your Privacy"_s, u"Конфиденциальность"_s),
         tr(u"Ads on Telegram do not use your personal information and are based on the channel in which you see them."_s,
            u"Telegram не использует данные личных чатов и списков контактов для подбора рекламы или в иных коммерческих целях."_s)},
        {"volunteer_activism", tr(u"Help the Channel Creator"_s, u"Помощь создателю канала"_s),
         tr(u"50% of the revenue from Telegram Ads goes to the owner of the channel where they are displayed."_s,
            u"50% доходов от рекламы в Telegram получает владелец канала, в котором она отображается."_s)},
        {"block", tr(u"Can Be Removed"_s, u"Возможность скрыть"_s),
         tr(u"You can turn off ads by subscribing to Telegram Premium in the Telegram app."_s,
            u"Рекламу можно отключить с подпиской Telegram Premium в приложении Telegram."_s)},
        {"campaign", tr(u"Can I Launch an Ad?"_s, u"Я тоже могу разместить рекламу?"_s),
         tr(u"Anyone can create an ad to display in this channel — with minimal budgets. Check out the Telegram Ad Platform for details."_s,
            u"Любой пользователь может размещать рекламу в Telegram — с минимальными затратами. Чтобы узнать больше, перейдите на Рекламную платформу Telegram."_s)},
    };
    for (const Point& point : points) {
        column->addSpacing(16);
        auto* row = new QHBoxLayout;
        row->setSpacing(16);
        auto* icon = new QLabel(content);
        icon->setPixmap(
            glyph_icons::materialIcon(QString::fromLatin1(point.icon), 24, theme.colors.accent).pixmap(24, 24));
        icon->setFixedSize(24, 24);
        row->addWidget(icon, 0, Qt::AlignTop);
        auto* words = new QVBoxLayout;
        words->setSpacing(2);
        words->addWidget(wrapped(content, point.heading, heading, text, Qt::AlignLeft));
        words->addWidget(wrapped(content, point.text, body, secondary, Qt::AlignLeft));
        row->addLayout(words, 1);
        column->addLayout(row);
    }
    column->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(22, 12, 22, 12);
    buttons->addStretch(1);
    buttons->addWidget(dialogs::dialogButton(this, tr(u"Learn More"_s, u"Подробнее"_s),
                                             [learn = std::move(onLearnMore)] {
                                                 // A null callback makes the button do nothing.
                                                 if (learn) learn();
                                             },
                                             {false, u"sponsored-about-more"_s}));
    buttons->addWidget(dialogs::dialogButton(this, u"OK"_s, [this] { accept(); }, {false, u"sponsored-about-ok"_s}));
    outer->addLayout(buttons);
    setMinimumWidth(400);
    // Up to 90 % of the screen's height; the points scroll beyond that.
    content->setMinimumWidth(400);
    content->adjustSize();
    // Uses the primary screen when the context has none, and a cap of 800 when no screen exists at
    // all. For example, an available height of 1000 caps the sheet at 900, and a content hint of
    // 500 gives a 420×572 sheet.
    const QScreen* screen = context && context->screen() ? context->screen() : QGuiApplication::primaryScreen();
    const int most = screen ? int(screen->availableGeometry().height() * 0.9) : 800;
    resize(420, std::min(most, content->sizeHint().height() + 72));
}

// Adds one row per (id, text) pair, in the given order. Tapping a row stores its id and accepts,
// so chosen() stays empty when the sheet closes any other way.
SponsoredReportSheet::SponsoredReportSheet(QWidget* context, const QString& title,
                                           const QList<std::pair<QString, QString>>& options)
    : QDialog(context) {
    setObjectName(u"ad-report-sheet"_s);
    dialogs::styleDialog(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 16, 0, 8);
    column->setSpacing(0);
    title_ = dialogs::dialogTitle(this, title);
    title_->setWordWrap(true);
    title_->setContentsMargins(22, 0, 22, 8);
    column->addWidget(title_);
    for (const auto& [id, text] : options) {
        auto* row = new SheetRow({QString(), text,
                                  [this, id = id] {
                                      chosen_ = id;
                                      accept();
                                  }},
                                 this);
        row->setObjectName(u"ad-report-"_s + id);
        column->addWidget(row);
    }
    setMinimumWidth(360);
}

QString SponsoredReportSheet::titleText() const {
    return title_->text();
}

namespace sponsored_cell {

QCoro::Task<void> showSponsoredAbout(QWidget* context, std::function<void()> onLearnMore) {
    // The QPointer covers a sheet deleted together with its context during the wait; otherwise the
    // sheet is deleted once it has closed.
    QPointer<SponsoredAboutSheet> sheet = new SponsoredAboutSheet(context, std::move(onLearnMore));
    co_await finishedOf(sheet);
    if (sheet) sheet->deleteLater();
}

}  // namespace sponsored_cell

// The footer starts at zero height. Without a sponsored service there is no subscription and it
// stays empty. Each stream value goes to showAd, and stream errors are dropped.
SponsoredFooter::SponsoredFooter(QString chatId, Services services, QWidget* parent)
    : QWidget(parent), chatId_(std::move(chatId)), s_(std::move(services)) {
    setFixedHeight(0);
    if (!s_.sponsored) return;
    subscription_ = s_.sponsored->watchSponsored(chatId_).listen(
        [this](const std::optional<TelegramSponsored>& ad) { showAd(ad); }, [](std::exception_ptr) {});
}

SponsoredFooter::~SponsoredFooter() {
    *alive_ = false;
}

bool SponsoredFooter::russian() const {
    return l10n::choose(this, u"en"_s, u"ru"_s) == u"ru";
}

// The height is 0 without a cell. The cell spans the full width, and the height is compared before
// setFixedHeight so that onHeight fires only on an actual change.
int SponsoredFooter::layOutFor(double available) {
    available_ = available;
    const int h = cell_ ? cell_->layOutFor(available) : 0;
    if (cell_) cell_->setGeometry(0, 0, int(available), h);
    const bool changed = h != height();
    setFixedHeight(h);
    resize(int(available), h);
    if (changed && onHeight) onHeight();
    return h;
}

void SponsoredFooter::showAd(std::optional<TelegramSponsored> ad) {
    // A repeated id keeps the existing cell along with its photo, seen state and closed report.
    // Any other value deletes the cell and resets the seen tracker, so each new message gets its
    // own seen report.
    if (cell_ && ad && cell_->ad().id == ad->id) return;  // the same message keeps its cell
    delete cell_;
    cell_ = nullptr;
    seen_.reset();
    if (ad) {
        SponsoredCell::Actions actions;
        actions.onOpen = [this] { async::detach(open()); };
        actions.onMenu = [this](QPoint at) { async::detach(menu(at)); };
        actions.onNote = [this] {
            // The menu opens at the last press point, or at the card's centre when the cell was
            // never pressed.
            const QPoint at = cell_->pressedAt().value_or(cell_->mapToGlobal(cell_->cardBox().center().toPoint()));
            async::detach(menu(at));
        };
        cell_ = new SponsoredCell(*ad, std::move(actions), this);
        const QString chat = chatId_, id = ad->id;
        auto* service = s_.sponsored;
        // Service, chat and id are captured by value, so the seen report names this ad even if the
        // footer's cell changes later.
        seen_ = std::make_unique<SponsoredSeen>(
            [service, chat, id] { async::detach(service->telegramSponsoredSeen(chat, id)); });
        // A picture is requested only when the ad has one and a media service exists.
        if (ad->photo && s_.media) async::detach(loadPhoto(*ad->photo));
        cell_->show();
    }
    // Lays out again, so onHeight fires when the footer grows from or shrinks to zero.
    layOutFor(available_);
}

void SponsoredFooter::checkSeen(sponsored_cell::VisibleEdges edges) {
    // The card box is shifted by the cell's position into footer coordinates, so the edges must be
    // given in footer coordinates too.
    if (!cell_ || !seen_ || !isVisible()) return;
    seen_->check(cell_->cardBox().translated(cell_->pos()), edges);
}

QCoro::Task<void> SponsoredFooter::loadPhoto(QString uri) {
    // The ad id is captured before the wait, so a picture that arrives after the ad changed, or
    // after the footer died, is dropped. A load failure leaves the block without a picture.
    const auto alive = alive_;
    const QString id = cell_ ? cell_->ad().id : QString();
    std::optional<QByteArray> bytes;
    try {
        bytes = co_await s_.media->loadAvatar(uri);
    } catch (...) {
        bytes.reset();  // the block stays without a picture
    }
    if (*alive && bytes && cell_ && cell_->ad().id == id) cell_->setPhoto(bytes);
}

// The ad is copied before the await because cell_ can be replaced meanwhile. The click is reported
// only after the user confirms, and before the link is opened. A missing opener or a failed open
// shows a snack.
QCoro::Task<void> SponsoredFooter::open() {
    if (!cell_ || !s_.host) co_return;
    const auto alive = alive_;
    const TelegramSponsored ad = cell_->ad();
    const bool ru = russian();
    ConfirmAsk ask;
    ask.action = ru ? u"Открыть"_s : u"Open"_s;
    ask.question = ru ? u"Открыть ссылку"_s : u"Open Link"_s;
    ask.detail = ru ? u"Перейти по ссылке "_s + ad.url + u"?"_s : u"Do you want to open "_s + ad.url + u"?"_s;
    ask.key = u"open-link"_s;
    const bool yes = co_await s_.host->confirm(ask);
    if (!*alive || !yes) co_return;
    async::detach(s_.sponsored->telegramSponsoredClick(chatId_, ad.id));
    if ((!s_.opener || !s_.opener->open(QUrl(ad.url))) && *alive)
        s_.host->showSnack(ru ? u"Не удалось открыть ссылку"_s : u"Could not open the link"_s);
}

// The ad and the report state are copied before the popup so the entries stay consistent while it
// is shown. Rows are appended in menuEntries order, so the picked index maps back through
// entries.value.
QCoro::Task<void> SponsoredFooter::menu(QPoint at) {
    if (!cell_) co_return;
    const auto alive = alive_;
    const bool ru = russian();
    const TelegramSponsored ad = cell_->ad();
    const auto entries = sponsored_cell::menuEntries(ad, cell_->reportClosed());
    QList<std::pair<QString, QString>> rows;
    for (const AdMenu e : entries) switch (e) {
        case AdMenu::sponsor:
            rows.append({u"ad-menu-sponsor"_s, ru ? u"О рекламодателе"_s : u"Advertiser Info"_s});
            break;
        case AdMenu::about:
            rows.append({u"ad-menu-about"_s, ru ? u"О рекламе в Telegram"_s : u"About These Ads"_s});
            break;
        case AdMenu::report: rows.append({u"ad-menu-report"_s, ru ? u"Пожаловаться"_s : u"Report Ad"_s}); break;
        }
    const auto chosen = co_await pick(this, at, rows);
    if (!*alive || !chosen) co_return;
    switch (entries.value(*chosen)) {
    // A plain dialog with the joined sponsor infos as selectable text and one OK button.
    case AdMenu::sponsor: {
        QPointer<QDialog> d = new QDialog(this);
        dialogs::styleDialog(d);
        d->setObjectName(u"ad-sponsor-info"_s);
        auto* column = new QVBoxLayout(d);
        column->addWidget(dialogs::dialogTitle(d, ru ? u"О рекламодателе"_s : u"Advertiser Info"_s));
        auto* text = new QLabel(sponsored_cell::sponsorText(ad), d);
        text->setWordWrap(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(text);
        column->addWidget(dialogs::dialogButton(d, u"OK"_s, [raw = d.data()] { raw->accept(); }), 0, Qt::AlignRight);
        co_await finishedOf(d);
        if (d) d->deleteLater();
        break;
    }
    case AdMenu::about: {
        // Named before the wait: the compiler mishandles temporaries inside an awaited call.
        const std::function<void()> learnMore = [this, alive, ru] {
            if (!*alive) return;
            if ((!s_.opener || !s_.opener->open(QUrl(s_.learnMoreUrl))) && s_.host)
                s_.host->showSnack(ru ? u"Не удалось открыть ссылку"_s : u"Could not open the link"_s);
        };
        co_await sponsored_cell::showSponsoredAbout(this, learnMore);
        break;
    }
    case AdMenu::report: co_await report(); break;
    }
}

// Connects runReport to the service and the UI. present() is true only while the footer lives and
// still shows the same ad, so replacing the ad stops the flow. The sheet's choice is read before
// the sheet is deleted and discarded if the ad changed meanwhile. closeReport marks the cell,
// which removes both the note and the menu entry.
QCoro::Task<void> SponsoredFooter::report() {
    if (!cell_) co_return;
    const auto alive = alive_;
    const QString chat = chatId_, id = cell_->ad().id;
    auto* service = s_.sponsored;
    const auto present = [this, alive, id] { return *alive && cell_ && cell_->ad().id == id; };
    sponsored_cell::ReportHooks hooks;
    hooks.report = [service, chat, id](std::optional<QString> option) {
        return service->telegramSponsoredReport(chat, id, std::move(option));
    };
    hooks.choose = [this, present](QString title,
                                   QList<std::pair<QString, QString>> options) -> QCoro::Task<std::optional<QString>> {
        QPointer<SponsoredReportSheet> sheet = new SponsoredReportSheet(this, title, options);
        co_await finishedOf(sheet);
        const std::optional<QString> chosen = sheet ? sheet->chosen() : std::nullopt;
        if (sheet) sheet->deleteLater();
        if (!present()) co_return std::nullopt;
        co_return chosen;
    };
    hooks.snack = [this, alive](const QString& text) {
        if (*alive && s_.host) s_.host->showSnack(text);
    };
    hooks.closeReport = [this, present] {
        if (present()) cell_->setReportClosed();
    };
    hooks.alive = present;
    co_await sponsored_cell::runReport(std::move(hooks), russian());
}
