/*
 * Turns mouse input over message bubbles into selection, hover, link opening, reactions and
 * spoiler reveals. press records the hit and maybe a selection anchor. move either updates the
 * hover or extends a drag selection. release picks one action: a middle-click link, a choose-mode
 * tap, a reaction, a spoiler wipe, a code copy, a link or a plain tap. paintState gives the
 * painter this state per message. Two FrameClock tickers drive animation: one for the spoiler
 * wipe, dropped when it ends, and one for spoiler dust, kept only while endPaint saw dust and
 * motion is allowed.
 */
#include "features/bubbles/bubble_pointer.h"

#include "l10n/localization_scope.h"
#include "platform/async/detach.h"
#include "widgets/curves.h"
#include "widgets/power_saving_scope.h"

#include <QClipboard>
#include <QGuiApplication>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// A press that moves less than this is a click.
constexpr double kDragSlop = 4;

}  // namespace

// The reveals listener repaints the view on every change, so a newly revealed spoiler shows at
// once.
BubblePointer::BubblePointer(QWidget* view, FrameClock& clock, Locate locate, SpoilerReveals& reveals)
    : view_(view), clock_(clock), locate_(std::move(locate)), reveals_(reveals) {
    revealsListener_ = reveals_.listen([this] {
        if (view_) view_->update();
    });
}

// alive_ is cleared first so a pending open coroutine stops after its await. The listener and both
// tickers are unregistered so no callback reaches the destroyed object.
BubblePointer::~BubblePointer() {
    *alive_ = false;
    reveals_.unlisten(revealsListener_);
    if (ticker_) clock_.removeTicker(*ticker_);
    if (wipe_) clock_.removeTicker(wipe_->ticker);
}

bool BubblePointer::press(QPointF point, Qt::MouseButton button) {
    pressed_ = locate_(point);
    pressPoint_ = point;
    pressButton_ = button;
    dragging_ = false;
    anchor_ = -1;
    // pressed_ and pressButton_ are recorded even when false is returned, so a middle-button
    // release still finds its press.
    if (!pressed_ || button != Qt::LeftButton) return false;
    const double width = view_ ? view_->width() : 0;
    if (const FormattedText* text = pressed_->bubble->text()) {
        const QPointF local = pressed_->bubble->toText(point - QPointF(0, pressed_->top), width);
        const bool shown = reveals_.contains(spoilerKey(*pressed_->message));
        // Plain text starts a selection; links, code and covered spoilers wait for the click.
        if (!choosing_ && text->overText(local) && !text->handlerAt(local, shown)) anchor_ = text->nearestOffset(local);
    }
    // A new press anywhere drops the previous selection.
    if (selected_) clearSelection();
    return true;
}

bool BubblePointer::move(QPointF point, Qt::MouseButtons buttons) {
    // Without the left button the move is hover only: it sets cursor, tooltip and hovered link,
    // and returns false.
    if (!(buttons & Qt::LeftButton)) {
        const auto at = locate_(point);
        std::optional<QString> link;
        if (at && view_) {
            const QPointF row = point - QPointF(0, at->top);
            link = at->bubble->linkAt(row, view_->width(), reveals_.contains(spoilerKey(*at->message)));
            const bool active =
                link || at->bubble->reactionAt(row, view_->width()) ||
                (at->bubble->spoilerAt(row, view_->width()) && !reveals_.contains(spoilerKey(*at->message)));
            view_->setCursor(active ? Qt::PointingHandCursor : Qt::ArrowCursor);
            // An address under other words shows itself in a tooltip.
            const bool hides = link && formatted_text::hidesAddress(*link, linkWords(*at->bubble->text(), *link));
            view_->setToolTip(hides ? *link : QString());
        }
        // The hovered id is kept only together with a link, so paintState marks a link in one
        // message only.
        setHover(link, at && link ? at->message->id : QString());
        return false;
    }
    // A drag selects only when the press set an anchor on plain text.
    if (!pressed_ || anchor_ < 0) return false;
    // Example: moving 2 right and 1 down is 3, below the slop of 4, so it stays a pending click
    // but is still consumed.
    if (!dragging_ && (point - pressPoint_).manhattanLength() < kDragSlop) return true;
    dragging_ = true;
    const double width = view_ ? view_->width() : 0;
    const FormattedText* text = pressed_->bubble->text();
    // The drag stays inside the pressed message: beyond it, the range runs to its end.
    const QPointF local = pressed_->bubble->toText(point - QPointF(0, pressed_->top), width);
    const int offset = text->nearestOffset(local);
    selected_ = pressed_->message;
    selectedText_ = pressed_->bubble->sharedText();
    // The range is ordered so dragging backwards works: anchor 10 and offset 4 give {4, 10}.
    range_ = {std::min(anchor_, offset), std::max(anchor_, offset)};
    if (view_) view_->update();
    return true;
}

bool BubblePointer::release(QPointF point, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
    // The press is cleared whatever follows, so a second release without a press does nothing.
    const auto pressed = std::exchange(pressed_, std::nullopt);
    if (!pressed || button != pressButton_) return false;
    if (dragging_) {
        dragging_ = false;
        return true;  // a drag that ends over a link does not open it
    }
    const auto at = locate_(point);
    // The release must land on the same message as the press, or nothing happens.
    if (!at || at->message != pressed->message || !view_) return false;
    const ChatMessage& m = *at->message;
    const QPointF row = point - QPointF(0, at->top);
    const double width = view_->width();
    const bool shown = reveals_.contains(spoilerKey(m));
    if (button == Qt::MiddleButton) {
        // The middle button opens a link at once.
        if (const auto link = at->bubble->linkAt(row, width, shown)) {
            async::detach(open(*link, linkWords(*at->bubble->text(), *link), modifiers & Qt::ControlModifier));
            return true;
        }
        return false;
    }
    if (button != Qt::LeftButton) return false;
    // In choose mode every left tap selects the message, ignoring links, reactions and spoilers.
    if (choosing_) {
        if (hooks_.onTap) hooks_.onTap(at->message);
        return true;
    }
    if (const auto key = at->bubble->reactionAt(row, width)) {
        if (hooks_.onReaction) hooks_.onReaction(at->message, *key);
        return true;
    }
    if (const FormattedText* text = at->bubble->text()) {
        const QPointF local = at->bubble->toText(row, width);
        // A covered spoiler starts a wipe unless one is already running in any message; the reveal
        // itself happens when the wipe ends.
        if (!shown && at->bubble->spoilerAt(row, width)) {
            if (!wipe_) startWipe(m, *text, local);
            return true;
        }
        if (const auto handler = text->handlerAt(local, shown)) {
            // A "code:<n>" handler copies run n without white space; a missing run copies empty
            // text.
            if (handler->startsWith(u"code:")) {
                const auto* run = text->runOf(handler->mid(5).toInt());
                QGuiApplication::clipboard()->setText(run ? message_html::stripWhite(run->text) : QString());
                if (hooks_.showSnack)
                    hooks_.showSnack(
                        l10n::choose(view_, u"Text copied to clipboard."_s, u"Текст скопирован в буфер обмена."_s));
                return true;
            }
            // A "spoiler" handler over already shown text falls through to the plain tap below.
            if (*handler != u"spoiler") {
                async::detach(open(*handler, linkWords(*text, *handler), modifiers & Qt::ControlModifier));
                return true;
            }
        }
    }
    if (hooks_.onTap) hooks_.onTap(at->message);
    return true;
}

void BubblePointer::leave() {
    if (view_) view_->setToolTip(QString());
    setHover(std::nullopt, QString());
}

void BubblePointer::setHover(std::optional<QString> link, const QString& id) {
    // An unchanged hover skips the repaint.
    if (link == hoveredLink_ && id == hoveredId_) return;
    hoveredLink_ = std::move(link);
    hoveredId_ = id;
    if (view_) view_->update();
}

bool BubblePointer::copySelection() {
    if (!selection() || !view_) return false;
    QGuiApplication::clipboard()->setText(selectedText());
    return true;
}

QString BubblePointer::selectedText() const {
    const auto range = selection();
    return range ? selectedText_->copy(range->first, range->second) : QString();
}

void BubblePointer::clearSelection() {
    if (!selected_) return;
    selected_.reset();
    selectedText_.reset();
    range_ = {0, 0};
    if (view_) view_->update();
}

std::optional<std::pair<int, int>> BubblePointer::selection() const {
    // An empty or inverted range counts as no selection, as when the drag ends back at the anchor.
    if (!selected_ || !selectedText_ || range_.first >= range_.second) return std::nullopt;
    return range_;
}

BubblePaintState BubblePointer::paintState(const ChatMessage& message) const {
    BubblePaintState s;
    s.spoilersRevealed = reveals_.contains(spoilerKey(message));
    if (hoveredId_ == message.id) s.hoveredLink = hoveredLink_;
    if (selected_ && selected_->id == message.id) s.selection = selection();
    s.dustTime = dustTime_;
    // The wipe radius grows with eased progress, e.g. easeOut(0.5) times the full radius halfway
    // through.
    if (wipe_ && wipe_->key == spoilerKey(message))
        s.wipe = std::pair{wipe_->centre, curves::easeOut(wipe_->progress) * wipe_->radius};
    return s;
}

void BubblePointer::startWipe(const ChatMessage& message, const FormattedText& text, QPointF local) {
    Wipe w;
    w.key = spoilerKey(message);
    w.centre = local;
    // Radius and duration come from the spoiler helpers, the duration also depending on the device
    // pixel ratio.
    w.radius = spoiler::rippleRadius(local, text.size());
    w.durationMs = spoiler::rippleDurationMs(w.radius, view_ ? view_->devicePixelRatioF() : 1.0);
    w.ticker = clock_.addTicker([this](double now) { wipeTick(now); });
    wipe_ = w;
}

void BubblePointer::wipeTick(double nowMs) {
    // The first tick fixes the start, so the duration counts from the first frame rather than the
    // click.
    if (wipe_->startMs < 0) wipe_->startMs = nowMs;
    // Example: start 1000, now 1150 and duration 300 give progress 0.5.
    wipe_->progress = std::clamp((nowMs - wipe_->startMs) / wipe_->durationMs, 0.0, 1.0);
    if (wipe_->progress >= 1) {
        const QString key = wipe_->key;
        // The ticker is removed and the wipe reset before the reveal, so the listener's repaint no
        // longer draws a wipe.
        clock_.removeTicker(wipe_->ticker);
        wipe_.reset();
        if (view_) reveals_.reveal(key);  // a view gone meanwhile remembers nothing
        return;
    }
    if (view_) view_->update();
}

void BubblePointer::noteDust(const QRectF& rowBox) {
    // Dust boxes collect during one paint and are swapped in at endPaint.
    nextDust_ += rowBox.toAlignedRect();
}

void BubblePointer::endPaint() {
    // The region that held dust in this paint becomes the area each tick repaints.
    dust_ = std::exchange(nextDust_, QRegion());
    const bool moving = !dust_.isEmpty() && view_ && PowerSavingScope::spoilersOf(view_);
    if (moving && !ticker_) {
        ticker_ = clock_.addTicker([this](double now) { tick(now); });
    } else if (!moving && ticker_) {
        // Muted: the dust stands still where it is but stays drawn.
        clock_.removeTicker(*ticker_);
        ticker_.reset();
        dustStart_ = -1;
    }
}

void BubblePointer::tick(double nowMs) {
    // The start is set back by the current dust time, so resumed dust carries on: 2.5 s of dust at
    // now 10000 gives a start of 7500.
    if (dustStart_ < 0) dustStart_ = nowMs - dustTime_ * 1000;
    dustTime_ = (nowMs - dustStart_) / 1000;
    if (view_ && !dust_.isEmpty()) view_->update(dust_);
}

// The words come from the first block holding the link: its consecutive runs with that link
// joined, stopping at the first run after them. With no such run the result is empty.
QString BubblePointer::linkWords(const FormattedText& text, const QString& link) {
    for (const auto& block : text.blocks()) {
        QString words;
        bool found = false;
        for (const auto& run : block.runs) {
            if (run.style.link == link) {
                words += run.text;
                found = true;
            } else if (found) {
                return words;
            }
        }
        if (found) return words;
    }
    return {};
}

QCoro::Task<void> BubblePointer::open(QString link, QString shown, bool control) {
    // The flags tell linkTap which in-app handlers exist.
    const formatted_text::TapHandlers handlers{bool(hooks_.onUser), bool(hooks_.onUsername), bool(hooks_.onHashtag),
                                               bool(hooks_.onCommand)};
    // Bubbles read their texts with the desktop rules.
    const auto tap = formatted_text::linkTap(link, shown, message_html::LinkRules{true, false}, handlers, control);
    switch (tap.step) {
    case formatted_text::LinkStep::nothing: co_return;
    case formatted_text::LinkStep::hashtag: hooks_.onHashtag(tap.value); co_return;
    case formatted_text::LinkStep::command: hooks_.onCommand(tap.value); co_return;
    case formatted_text::LinkStep::user: hooks_.onUser(tap.value, shown); co_return;
    case formatted_text::LinkStep::username: hooks_.onUsername(tap.value); co_return;
    case formatted_text::LinkStep::ask: {
        if (!hooks_.confirmLink) co_return;
        // The shared flag is copied before the await because this object may be destroyed while
        // the confirmation is open.
        auto alive = alive_;
        const bool yes = co_await hooks_.confirmLink(link);
        if (!*alive || !view_ || !yes) co_return;
        break;
    }
    case formatted_text::LinkStep::open: break;
    }
    // With no openLink hook the link counts as not opened, and the failure snack shows.
    const bool opened = hooks_.openLink && hooks_.openLink(QUrl(link));
    if (!opened && view_ && hooks_.showSnack)
        hooks_.showSnack(l10n::choose(view_, u"Could not open the link"_s, u"Не удалось открыть ссылку"_s));
}
