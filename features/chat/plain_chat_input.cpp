/*
 * A plain-text message field with a one-line strip above it that shows the edit, reply or forward
 * in progress, which reports its own height and forwards every user action through the hooks set
 * by setHooks. Enter (without Shift) sends through hooks_.send, Up in an empty idle field asks to
 * edit the last message, and Escape goes to hooks_.escape. When an edit starts, the draft is moved
 * aside and comes back when the edit ends. If the edit ends during a send, the draft returns only
 * after the sent text has been cleared.
 */
#include "features/chat/plain_chat_input.h"

#include "l10n/localization_scope.h"
#include "theme/theme_scope.h"
#include "widgets/text_layout.h"
#include "widgets/scroll_bars.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

PlainChatInput::PlainChatInput(QWidget* parent) : QWidget(parent) {
    setObjectName(u"chat-input"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 6, 12, 6);
    column->setSpacing(4);
    auto* stripRow = new QHBoxLayout;
    strip_ = new QLabel(this);
    strip_->setObjectName(u"input-strip"_s);
    close_ = new QToolButton(this);
    close_->setObjectName(u"input-strip-close"_s);
    close_->setText(u"✕"_s);
    close_->setAutoRaise(true);
    // Hooks may still be unset here because setHooks runs after construction, so each hook call is
    // guarded.
    connect(close_, &QToolButton::clicked, this, [this] {
        if (hooks_.cancelStrip) hooks_.cancelStrip();
    });
    stripRow->addWidget(strip_, 1);
    stripRow->addWidget(close_);
    column->addLayout(stripRow);
    field_ = new QPlainTextEdit(this);
    scroll_bars::style(field_);
    field_->setObjectName(u"input-field"_s);
    field_->setFrameShape(QFrame::NoFrame);
    field_->setTabChangesFocus(true);
    field_->setFixedHeight(32);
    field_->setPlaceholderText(u"Message"_s);
    field_->installEventFilter(this);
    column->addWidget(field_);
    // Both text and caret moves report a change, so the hook sees selection-only changes too.
    connect(field_, &QPlainTextEdit::textChanged, this, [this] {
        if (hooks_.changed) hooks_.changed();
    });
    connect(field_, &QPlainTextEdit::cursorPositionChanged, this, [this] {
        if (hooks_.changed) hooks_.changed();
    });
    // With nothing in progress this hides the empty strip and reports the first height.
    refreshStrip();
}

QString PlainChatInput::text() const {
    return field_->toPlainText();
}

// The first value is always the anchor and the second the caret. For example, dragging backward
// from 10 to 4 gives {10, 4}, and with no selection both equal the caret.
InputSelection PlainChatInput::selection() const {
    const auto c = field_->textCursor();
    return {c.selectionStart() == c.position() ? c.anchor() : c.selectionStart(), c.position()};
}

void PlainChatInput::setText(const QString& text, int caret) {
    field_->setPlainText(text);
    auto c = field_->textCursor();
    // The caret is clamped into the text, so caret 50 on a 10-character text lands at 10.
    c.setPosition(std::clamp(caret, 0, int(text.size())));
    field_->setTextCursor(c);
}

void PlainChatInput::replaceSelection(const QString& text) {
    auto c = field_->textCursor();
    c.insertText(text);
    field_->setTextCursor(c);
}

// The plain field keeps no styles, so the ranges are dropped; any set-aside draft is discarded and
// the caret goes to the end.
void PlainChatInput::restore(const QString& text, const QList<StyleRange>&) {
    setAside_.clear();
    setText(text, int(text.size()));
}

void PlainChatInput::focus() {
    field_->setFocus(Qt::OtherFocusReason);
}
void PlainChatInput::dropFocus() {
    field_->clearFocus();
}
bool PlainChatInput::hasFocus() const {
    return field_->hasFocus();
}

void PlainChatInput::showReply(MessagePtr target, std::optional<TelegramQuote>) {
    reply_ = std::move(target);
    refreshStrip();
}

void PlainChatInput::showEditing(MessagePtr message) {
    // The draft is set aside only when an edit begins, so switching from one edited message to
    // another keeps the first draft.
    if (message && !editing_) setAside_ = text();
    if (message) setText(message->text, int(message->text.size()));
    else if (editing_ && sending_) bringBack_ = true;  // once the sent text has been cleared
    else if (editing_) setText(setAside_, int(setAside_.size()));
    editing_ = std::move(message);
    refreshStrip();
}

void PlainChatInput::showForward(const QList<ChatMessage>& messages) {
    forward_ = messages;
    refreshStrip();
}

// While editing, the field holds the edited message, so the draft is the set-aside text.
QString PlainChatInput::draftText() const {
    return editing_ ? setAside_ : text();
}

// Only remembered mentions whose text still appears in the field count, each listed once.
QList<Mention> PlainChatInput::mentions() const {
    QList<Mention> out;
    const QString now = text();
    for (const auto& m : remembered_)
        if (now.contains(m.text) && !out.contains(m)) out.append(m);
    return out;
}

void PlainChatInput::refreshStrip() {
    QString line;
    // Editing outranks reply, and reply outranks forward, so only one of them is shown.
    if (editing_) line = l10n::choose(this, u"Editing: "_s, u"Редактирование: "_s) + editing_->text;
    else if (reply_)
        line = l10n::choose(this, u"Reply to "_s, u"Ответ "_s) + reply_->senderName + u": "_s + reply_->text;
    else if (!forward_.isEmpty())
        line = l10n::choose(this, u"Forwarding: "_s, u"Пересылка: "_s) + QString::number(forward_.size());
    // simplified() folds line breaks into spaces so the strip stays one line. A line over 80
    // characters is cut to 79 plus an ellipsis, so 100 characters become 80.
    line = line.simplified();
    strip_->setText(line.size() > 80 ? line.left(79) + u'…' : line);
    strip_->setVisible(!line.isEmpty());
    close_->setVisible(!line.isEmpty());
    reportHeight();
}

void PlainChatInput::reportHeight() {
    // isVisibleTo works before the widget itself is shown. The height is 44, or 66 with the strip.
    const double h = strip_->isVisibleTo(this) ? 44 + 22 : 44;
    setFixedHeight(int(h));
    // The hook fires only on a change. reported_ starts at -1 so the first call always reports.
    if (h != reported_ && hooks_.height) hooks_.height(h);
    reported_ = h;
}

void PlainChatInput::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const auto& colors = RavlenThemeContext::colors(this);
    p.fillRect(rect(), colors.composerFill);
    p.fillRect(QRectF(0, 0, width(), 1), colors.divider);
}

void PlainChatInput::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    if (e->type() == QEvent::PaletteChange || e->type() == QEvent::StyleChange || e->type() == QEvent::Polish)
        restyle();
}

void PlainChatInput::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    restyle();
}

void PlainChatInput::restyle() {
    const auto& colors = RavlenThemeContext::colors(this);
    const auto& styles = RavlenThemeContext::textStyles(this);
    QPalette palette = field_->palette();
    palette.setColor(QPalette::Base, colors.composerFill);
    palette.setColor(QPalette::Text, colors.inputText);
    palette.setColor(QPalette::PlaceholderText, colors.inputHint);
    field_->setPalette(palette);
    field_->setFont(text_layout::fontOf(styles.inputField));
    field_->setPlaceholderText(l10n::choose(this, u"Message"_s, u"Сообщение"_s));
    QPalette strip = strip_->palette();
    strip.setColor(QPalette::WindowText, colors.composeStripTitle);
    strip_->setPalette(strip);
    strip_->setFont(text_layout::fontOf(styles.quoteText));
}

void PlainChatInput::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    reportHeight();
}

// The trimmed text is sent. An empty text is still sent when a forward is pending.
void PlainChatInput::submit() {
    const QString t = text().trimmed();
    if (t.isEmpty() && forward_.isEmpty()) return;
    // sending_ lets showEditing(nullptr), called from inside the send hook, defer bringing back
    // the draft.
    sending_ = true;
    if (hooks_.send) hooks_.send(t, {});
    sending_ = false;
    // The field is cleared first and the draft restored after, so the draft is not wiped by the
    // clear.
    setText({}, 0);
    if (std::exchange(bringBack_, false)) setText(setAside_, int(setAside_.size()));
}

bool PlainChatInput::eventFilter(QObject* watched, QEvent* event) {
    if (watched != field_ || event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
    auto* e = static_cast<QKeyEvent*>(event);
    const KeyPress key = KeyPress::of(*e);
    // The keys hook sees every key first and can consume it before the built-in handling.
    if (hooks_.keys && hooks_.keys(key)) return true;
    // Shift+Enter falls through to the field, which inserts a line break.
    if (key.enter() && !key.shift()) {
        submit();
        return true;
    }
    // Up starts editing the last message only in an empty field with no reply, edit or forward in
    // progress; otherwise it moves the caret.
    if (key.key == Qt::Key_Up && !key.ctrl() && !key.shift() && text().isEmpty() && !reply_ && !editing_ &&
        forward_.isEmpty()) {
        if (hooks_.editLast) hooks_.editLast();
        return true;
    }
    if (key.key == Qt::Key_Escape) {
        if (hooks_.escape) hooks_.escape();
        return true;
    }
    // Unhandled keys go on to the text field.
    return false;
}
