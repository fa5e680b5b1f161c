/*
 * Builds the native popup window and the reply box that can live inside it. PopupWindow takes
 * commands (place, paintPicture, setHot, fade, actions, reply) with a time from the caller's
 * clock, and keeps three PopupTween values (opacity, slide top, strip opacity) that one 10 ms
 * timer advances through step(), which reads clock_ itself. Pointer and button state (tracking_,
 * entered_, hotKey_, pressed_) follows Qt mouse events, plus a 100 ms poll that covers time spent
 * over the reply box. Events leave through send(), which adds the popup id; PopupReplyBox caps its
 * text, reports the height it wants and forwards keys and pointer entry to its popup.
 */
#include "runner/popup_window.h"

#include "runner/x11.h"

#include <QAbstractTextDocumentLayout>
#include <QCursor>
#include <QFontDatabase>
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextLayout>
#include <QWindow>

using namespace Qt::StringLiterals;
using popup_values::Edges;

namespace {

// Characters the reply box keeps; anything typed or pasted past this is cut off in the textChanged
// handler.
constexpr int replyTextLimit = 4096;
bool replyFontLoaded = false;  // the font file is read on the first reply of the process only

// Reused in the constructor when the flags are given to the native window a second time.
const Qt::WindowFlags popupFlags =
    Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus;

}  // namespace

// The QImage built over constData does not own those bytes, so copy() is what lets the result
// outlive rgba.
QImage imageFromRgba(const QByteArray& rgba, int width, int height, QImage::Format format) {
    // Sizes are multiplied in 64 bits so large dimensions cannot wrap; for example 100 x 50 needs
    // at least 20000 bytes, and any extra bytes are ignored.
    if (width <= 0 || height <= 0 || qint64(rgba.size()) < qint64(width) * height * 4) return {};
    return QImage(reinterpret_cast<const uchar*>(rgba.constData()), width, height, width * 4, format).copy();
}

// The reply box

PopupReplyBox::PopupReplyBox(PopupWindow& popup) : QPlainTextEdit(&popup), popup_(popup) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    document()->setDocumentMargin(0);
    // Viewport tracking makes plain moves over the text reach viewportEvent without a button held,
    // which is how the popup learns the pointer is over the box.
    viewport()->setMouseTracking(true);
    setMouseTracking(true);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        // characterCount includes the closing paragraph separator, hence the -1; pasting 5000
        // characters gives 5001, and the cursor from 4096 to the end removes 904 of them.
        if (document()->characterCount() - 1 > replyTextLimit) {
            QTextCursor c(document());
            c.setPosition(replyTextLimit);
            c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
            c.removeSelectedText();
            // Removing text fires textChanged again, and that second pass measures the trimmed
            // text.
            return;
        }
        measure();
        viewport()->update();
    });
}

void PopupReplyBox::layout(const Edges& rect) {
    setGeometry(rect.left, rect.top, rect.width(), rect.height());
    // Margins are read here, so a change to the margins field takes effect only at the next layout
    // call.
    setViewportMargins(margins.left, margins.top, margins.right, margins.bottom);
    update();
}

int PopupReplyBox::lineCount() const {
    int lines = 0;
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next())
        lines += b.layout() && b.layout()->lineCount() > 0 ? b.layout()->lineCount() : 1;
    return qMax(1, lines);
}

void PopupReplyBox::measure() {
    // With lineHeight 18 and top and bottom margins of 8, 3 lines give 70, kept as is; 4 lines
    // give 88, cut to maxHeight 72.
    int wanted = lineCount() * lineHeight + margins.top + margins.bottom;
    if (wanted > maxHeight) wanted = maxHeight;
    else if (wanted < minHeight) wanted = minHeight;
    // reply() seeds lastHeight with the box's first height, so nothing is sent until the needed
    // height really differs.
    if (wanted == lastHeight) return;
    lastHeight = wanted;
    popup_.send(u"replyResized"_s, {{u"height"_s, qint32(wanted)}});
}

void PopupReplyBox::keyPressEvent(QKeyEvent* event) {
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter without Shift submits and inserts nothing; Shift+Enter inserts a plain "\n", which
        // starts a new block that lineCount counts.
        if (!shift) return popup_.submitReply();
        insertPlainText(u"\n"_s);
        return;
    // Escape only reports; the text stays in the box.
    case Qt::Key_Escape: popup_.send(u"replyCancelled"_s); return;
    case Qt::Key_A:
        if (event->modifiers() & Qt::ControlModifier) return selectAll();
        break;
    default: break;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void PopupReplyBox::paintEvent(QPaintEvent* event) {
    QPlainTextEdit::paintEvent(event);
    // The placeholder is drawn over the base painting only while the document is empty; its colour
    // depends on hasFocus, which is why focus changes and window activation repaint the viewport.
    if (!document()->isEmpty() || placeholder.isEmpty()) return;
    QPainter p(viewport());
    p.setFont(font());
    p.setPen(hasFocus() ? placeholderActiveColour : placeholderColour);
    // Shifted right by placeholderShift and elided to one line at the remaining width.
    const QRect area = viewport()->rect().adjusted(placeholderShift, 0, 0, 0);
    p.drawText(area, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
               QFontMetrics(font()).elidedText(placeholder, Qt::ElideRight, area.width()));
}

void PopupReplyBox::focusInEvent(QFocusEvent* event) {
    QPlainTextEdit::focusInEvent(event);
    viewport()->update();
}

void PopupReplyBox::focusOutEvent(QFocusEvent* event) {
    QPlainTextEdit::focusOutEvent(event);
    viewport()->update();
}

bool PopupReplyBox::viewportEvent(QEvent* event) {
    // Moves over the child viewport do not reach the popup's own mouseMoveEvent, so the box
    // reports them; the event still goes on to the base class.
    if (event->type() == QEvent::MouseMove || event->type() == QEvent::Enter) popup_.boxEntered();
    return QPlainTextEdit::viewportEvent(event);
}

// The popup

PopupWindow::PopupWindow(int id, const Edges& rect, QColor background, bool pointer, SendEvent send, Clock clock)
    : QWidget(nullptr, popupFlags), id_(id), sendEvent_(std::move(send)), clock_(std::move(clock)), left_(rect.left),
      top_(rect.top), width_(rect.width()), height_(rect.height()), background_(background), pointer_(pointer) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    // paintEvent fills the whole rectangle first, so Qt need not clear it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    // A negative width or height from the caller becomes 0 here and in place().
    setGeometry(left_, top_, qMax(0, width_), qMax(0, height_));
    // The slide tween starts at the current top so its value matches the window before any slide.
    slideTween_.value = top_;
    animation_.setInterval(10);
    QObject::connect(&animation_, &QTimer::timeout, this, [this] { step(); });
    leavePoll_.setInterval(100);
    QObject::connect(&leavePoll_, &QTimer::timeout, this, [this] { checkLeave(); });
    // The window type is read by the xcb plugin when the flags change, so it is set on the
    // native window before it is first shown and then the flags are given again.
    winId();
    if (QWindow* w = windowHandle()) {
        w->setProperty("_q_xcb_wm_window_type", 0x000800);  // _NET_WM_WINDOW_TYPE_NOTIFICATION
        w->setFlags(popupFlags | Qt::WindowTransparentForInput);
        w->setFlags(popupFlags);
    }
    // The window is not shown here: it stays hidden, at opacity 0, until the first fade().
    setWindowOpacity(0);
    updateCursor();
}

PopupWindow::~PopupWindow() {
    // Destroying a popup never sends an event.
    sendEvent_ = nullptr;
}

// Arguments arrive by value, so adding the id does not touch the caller's map; once sendEvent_ is
// cleared in the destructor nothing goes out.
void PopupWindow::send(const QString& method, QVariantMap arguments) {
    if (!sendEvent_) return;
    arguments.insert(u"id"_s, qint32(id_));
    sendEvent_(method, std::move(arguments));
}

void PopupWindow::place(const Edges& rect, std::optional<double> fromTop, int slide, double now) {
    // Left and size change at once; only the top can slide, and only the size change needs a
    // repaint, since a move keeps the contents.
    const bool resized = rect.width() != width_ || rect.height() != height_;
    left_ = rect.left;
    width_ = rect.width();
    height_ = rect.height();
    // A slide needs a start and a duration of at least 1; from 400.4 to 300 over 200, the window
    // jumps to 400 and step() moves it linearly (curve 0) to 300.
    if (fromTop && slide >= 1) {
        slideTween_.begin(*fromTop, rect.top, slide, 0, now);
        top_ = int(std::round(*fromTop));
        startAnimation();
    } else {
        // Cancelling the tween stops step() from moving the window back toward an older target.
        slideTween_.active = false;
        slideTween_.value = rect.top;
        top_ = rect.top;
    }
    setGeometry(left_, top_, qMax(0, width_), qMax(0, height_));
    if (resized) update();
}

void PopupWindow::paintPicture(const std::optional<QByteArray>& rgba, int width, int height) {
    if (rgba) {
        // The picture's own alpha is not used: it is copied as it is over the background.
        QImage image = imageFromRgba(*rgba, width, height, QImage::Format_RGBX8888);
        // A missing or short picture keeps the previous one; the call still repaints.
        if (!image.isNull()) picture_ = std::move(image);
    }
    update();
}

void PopupWindow::setHot(const QVariant& list) {
    hot_.clear();
    for (const QVariant& element : list.toList()) {
        // Each element must be [key, x, y, width, height]; ["send", 10, 20, 30, 15] becomes left
        // 10, top 20, right 40, bottom 35, and other shapes are skipped.
        if (element.metaType().id() != QMetaType::QVariantList) continue;
        const QVariantList e = element.toList();
        if (e.size() != 5) continue;
        const int x = popup_values::integer(e[1], 0), y = popup_values::integer(e[2], 0);
        hot_.append(
            {popup_values::text(e[0]), {x, y, x + popup_values::integer(e[3], 0), y + popup_values::integer(e[4], 0)}});
    }
    // Rechecks the pointer at its current place so "hovered" follows areas that appeared or
    // vanished under a pointer that did not move.
    if (tracking_) trackPointer(mapFromGlobal(QCursor::pos()));
}

QString PopupWindow::hotKeyAt(QPoint p) const {
    // Right and bottom edges are outside; where areas overlap, the first in list order wins, and
    // no match gives the empty key.
    for (const Hot& h : hot_)
        if (p.x() >= h.rect.left && p.x() < h.rect.right && p.y() >= h.rect.top && p.y() < h.rect.bottom) return h.key;
    return {};
}

void PopupWindow::fade(qint64 seq, std::optional<double> from, double to, int duration, int curve, double now) {
    fadeSeq_ = seq;
    // Without a start value the fade continues from wherever the current opacity is, so an
    // interrupted fade does not jump.
    const double start = from ? *from : alphaTween_.value;
    if (!shown_) {
        shown_ = true;
        show();
        raise();
    }
    alphaTween_.begin(start, to, duration, curve, now);
    // Applied before the timer starts so the window shows the start opacity at once.
    applyAlpha();
    // When begin leaves the tween inactive, "faded" goes out immediately with the same seq;
    // otherwise step() sends it when the tween ends.
    if (alphaTween_.active) startAnimation();
    else send(u"faded"_s, {{u"seq"_s, fadeSeq_}, {u"under"_s, pointerOverPopup()}});
}

void PopupWindow::actions(const QVariantMap& a, double now) {
    // The strip keeps its own alpha (premultiplied), unlike the picture; an unusable strip keeps
    // the previous one.
    const QImage strip = imageFromRgba(
        popup_values::bytes(a.value(u"rgba"_s)).value_or(QByteArray()), popup_values::integer(a.value(u"width"_s), 0),
        popup_values::integer(a.value(u"height"_s), 0), QImage::Format_RGBA8888_Premultiplied);
    if (!strip.isNull()) strip_ = strip;
    // The position changes only when x is a number; y then falls back to 0 if absent.
    if (popup_values::number(a.value(u"x"_s))) {
        stripLeft_ = popup_values::integer(a.value(u"x"_s), 0);
        stripTop_ = popup_values::integer(a.value(u"y"_s), 0);
    }
    if (const auto to = popup_values::number(a.value(u"to"_s))) {
        // The strip opacity moves linearly from its current value toward the new target.
        stripTween_.begin(stripTween_.value, *to, popup_values::integer(a.value(u"duration"_s), 0), 0, now);
        if (stripTween_.active) startAnimation();
    }
    update();
}

void PopupWindow::reply(const QVariantMap& a) {
    // Only the first call builds the box; later calls only focus it.
    if (!box_) {
        // The flag is shared by all popups, so the font file is added once per process, from the
        // first reply's fontPath.
        if (!replyFontLoaded) {
            replyFontLoaded = true;
            const QString path = popup_values::text(a.value(u"fontPath"_s));
            if (!path.isEmpty()) QFontDatabase::addApplicationFont(path);
        }
        auto* box = new PopupReplyBox(*this);
        QFont font(u"Open Sans"_s);
        font.setPixelSize(qMax(1, popup_values::integer(a.value(u"fontSize"_s), 13)));
        font.setWeight(QFont::Normal);
        box->setFont(font);
        const QColor background = popup_values::colour(a.value(u"background"_s));
        QPalette palette = box->palette();
        palette.setColor(QPalette::Base, background);
        palette.setColor(QPalette::Window, background);
        palette.setColor(QPalette::Text, popup_values::colour(a.value(u"text"_s)));
        box->setPalette(palette);
        box->setAutoFillBackground(true);
        box->placeholderColour = popup_values::colour(a.value(u"placeholderColor"_s));
        box->placeholderActiveColour = popup_values::colour(a.value(u"placeholderActiveColor"_s));
        box->placeholder = popup_values::text(a.value(u"placeholder"_s));
        box->placeholderShift = popup_values::integer(a.value(u"placeholderShift"_s), 0);
        box->margins = popup_values::margins(a.value(u"margins"_s), {});
        box->minHeight = popup_values::integer(a.value(u"minHeight"_s), 36);
        box->maxHeight = popup_values::integer(a.value(u"maxHeight"_s), 72);
        // measure() multiplies laid-out lines by this height.
        box->lineHeight = QFontMetrics(font).height();
        const Edges rect = popup_values::rectangle(a.value(u"rect"_s));
        // Matches lastHeight to the starting rectangle so the first measure does not report a
        // height the caller already set.
        box->lastHeight = rect.height();
        box->layout(rect);
        box->show();
        box_ = box;
        // From now on the popup may take the keyboard.
        if (QWindow* w = windowHandle()) w->setFlag(Qt::WindowDoesNotAcceptFocus, false);
    }
    focusReply();
}

void PopupWindow::placeReply(const Edges& rect) {
    if (box_) box_->layout(rect);
}

// Activation first, then the native focus call, then widget focus, so key presses land in the box.
void PopupWindow::focusReply() {
    activateWindow();
    if (box_ && windowHandle()) x11::focusWindow(windowHandle());  // the window manager does not manage popups
    if (box_) box_->setFocus(Qt::OtherFocusReason);
}

void PopupWindow::submitReply() {
    if (!box_) return;
    QString text = box_->toPlainText();
    // Carriage returns are dropped so the text sent uses "\n" alone; the box is not cleared here.
    text.remove(QChar(u'\r'));
    send(u"replySubmitted"_s, {{u"text"_s, text}});
}

void PopupWindow::boxEntered() {
    // Only the first entry after a "left" sends "entered"; checkLeave then starts the leave poll
    // while tracking_ is false.
    if (entered_) return;
    entered_ = true;
    send(u"entered"_s);
    checkLeave();
}

void PopupWindow::paintEvent(QPaintEvent*) {
    if (width() <= 0 || height() <= 0) return;
    QPainter p(this);
    p.fillRect(rect(), background_);
    if (!picture_.isNull()) {
        // Source mode copies the picture's pixels over the background without blending, clipped to
        // the window size.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(QPoint(0, 0), picture_,
                    QRect(0, 0, qMin(picture_.width(), width()), qMin(picture_.height(), height())));
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    const double a = std::clamp(stripTween_.value, 0.0, 1.0);
    if (!strip_.isNull() && a > 0) {
        // The strip's opacity is rounded to 255 steps like the window's: 0.5 becomes 128/255.
        p.setOpacity(std::round(a * 255) / 255.0);
        p.drawImage(QPoint(stripLeft_, stripTop_), strip_);
    }
}

void PopupWindow::trackPointer(QPoint p) {
    // Qt is now reporting the pointer, so the leave poll is stopped; "hovered" goes out only when
    // the key changes.
    tracking_ = true;
    if (!entered_) {
        entered_ = true;
        send(u"entered"_s);
    }
    const QString key = hotKeyAt(p);
    if (key != hotKey_) {
        hotKey_ = key;
        send(u"hovered"_s, {{u"hot"_s, key}});
    }
    leavePoll_.stop();
    updateCursor();
}

void PopupWindow::checkLeave() {
    // While Qt tracks the pointer the poll is not needed.
    if (tracking_) {
        leavePoll_.stop();
        return;
    }
    if (!hotKey_.isEmpty()) {
        hotKey_.clear();
        send(u"hovered"_s, {{u"hot"_s, QString()}});
    }
    // The pointer is outside the popup's own area, so any hover is cleared; the frame test in
    // global coordinates then tells leaving the window from sitting over the box.
    if (!frameGeometry().contains(QCursor::pos())) {
        leavePoll_.stop();
        if (entered_) {
            entered_ = false;
            send(u"left"_s);
        }
    } else if (!leavePoll_.isActive()) {
        leavePoll_.start();  // over the reply box, which reports no moves to the popup
    }
}

void PopupWindow::mouseMoveEvent(QMouseEvent* event) {
    // While a button is held, moves outside the window still arrive; those are ignored.
    if (rect().contains(event->position().toPoint())) trackPointer(event->position().toPoint());
}

void PopupWindow::enterEvent(QEnterEvent* event) {
    trackPointer(event->position().toPoint());
}

void PopupWindow::leaveEvent(QEvent*) {
    tracking_ = false;
    checkLeave();
}

void PopupWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton && event->button() != Qt::RightButton) return;
    // The first button down wins; a press of the other one while it is held is dropped.
    if (pressed_ != 0) return;  // the other button is down: only its release counts
    // Tracked first so "pressed" carries the hot key under the press point.
    trackPointer(event->position().toPoint());
    pressed_ = event->button() == Qt::LeftButton ? 1 : 2;
    send(u"pressed"_s, {{u"right"_s, pressed_ == 2}, {u"hot"_s, hotKey_}});
}

void PopupWindow::mouseReleaseEvent(QMouseEvent* event) {
    const int button = event->button() == Qt::LeftButton ? 1 : event->button() == Qt::RightButton ? 2 : 0;
    // Only the release of the button that was pressed counts, and pressed_ is then cleared.
    if (button == 0 || button != pressed_) return;
    pressed_ = 0;
    const QPoint p = event->position().toPoint();
    const bool inside = rect().contains(p);
    const QString key = inside ? hotKeyAt(p) : QString();
    // A left release over the "send" area submits before "released" is sent.
    if (button == 1 && key == u"send"_s) submitReply();
    send(u"released"_s, {{u"right"_s, button == 2}, {u"hot"_s, key}, {u"inside"_s, inside}});
    // A release outside drops tracking, and checkLeave decides whether the pointer has left.
    if (!inside) {
        tracking_ = false;
        checkLeave();
    }
}

bool PopupWindow::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate) {
        // The box's placeholder colour follows hasFocus, which changes with window activation.
        if (box_) box_->viewport()->update();
    }
    return QWidget::event(event);
}

void PopupWindow::startAnimation() {
    // The three tweens share this timer; a running timer is not restarted.
    if (!animation_.isActive()) animation_.start();
}

void PopupWindow::applyAlpha() {
    // alpha_ is kept for currentAlpha().
    alpha_ = layeredAlpha(alphaTween_.value);
    setWindowOpacity(alpha_ / 255.0);
}

void PopupWindow::step() {
    const double now = clock_();
    // Activity is noted before stepping so the final step of the slide or strip still moves or
    // repaints to its end value.
    const bool slideWasActive = slideTween_.active, stripWasActive = stripTween_.active;
    const bool finished = alphaTween_.step(now);
    applyAlpha();
    if (slideWasActive) {
        slideTween_.step(now);
        top_ = int(std::round(slideTween_.value));
        move(left_, top_);
    }
    if (stripWasActive) {
        stripTween_.step(now);
        update();
    }
    // The timer stops once no tween is active; only the opacity tween ending sends "faded".
    if (!alphaTween_.active && !slideTween_.active && !stripTween_.active) animation_.stop();
    if (finished) send(u"faded"_s, {{u"seq"_s, fadeSeq_}, {u"under"_s, pointerOverPopup()}});
}

void PopupWindow::updateCursor() {
    // The hand shows on the whole popup when pointer_ is set, otherwise only over a hot area.
    setCursor(pointer_ || !hotKey_.isEmpty() ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

bool PopupWindow::pointerOverPopup() const {
    // A widget under the cursor counts when its window is this popup, the reply box included.
    QWidget* under = QApplication::widgetAt(QCursor::pos());
    return under && under->window() == this;
}
