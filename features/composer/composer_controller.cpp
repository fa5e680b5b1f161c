/*
 * Implements the composer's shared state. It covers opening and closing the panel, a short wait
 * for the keyboard after a close, search inside the panel, setting the text aside while a message
 * is edited, and the edits the panels make. Every edit goes through setEdited, which stores the
 * new value and then calls onChanged. Panel, wait and search changes emit changed().
 */
#include "features/composer/composer_controller.h"

ComposerController::ComposerController(QObject* parent) : QObject(parent) {
    // Single-shot, so if keyboardArrived is not called within 400 ms the timeout calls it and ends
    // the wait.
    keyboardTimer_.setSingleShot(true);
    keyboardTimer_.setInterval(keyboardWaitMs);
    connect(&keyboardTimer_, &QTimer::timeout, this, &ComposerController::keyboardArrived);
}

ComposerController::~ComposerController() {
    keyboardTimer_.stop();
}

void ComposerController::requestFocus(bool on) {
    if (onFocus) onFocus(on);
}

void ComposerController::stopWaiting() {
    waiting_ = false;
    keyboardTimer_.stop();
}

void ComposerController::openPanel() {
    // A repeated open does nothing and emits nothing.
    if (panelOpen_) return;
    panelOpen_ = true;
    stopWaiting();
    requestFocus(true);
    Q_EMIT changed();
}

void ComposerController::closePanel(bool keyboard) {
    if (!panelOpen_) return;
    panelOpen_ = false;
    // Closing the panel also ends search, because setSearching refuses to turn on while the panel
    // is closed.
    searching_ = false;
    if (keyboard) {
        // A close in favour of the keyboard keeps the focus and waits; any other close gives the
        // focus up.
        waiting_ = true;
        keyboardTimer_.start();
        requestFocus(true);
    } else {
        requestFocus(false);
    }
    Q_EMIT changed();
}

void ComposerController::keyboardArrived() {
    if (!waiting_) return;
    stopWaiting();
    Q_EMIT changed();
}

void ComposerController::setSearching(bool on) {
    if (on == searching_ || (on && !panelOpen_)) return;
    searching_ = on;
    Q_EMIT changed();
}

void ComposerController::setAside() {
    // A second setAside keeps the first saved text.
    if (aside_) return;
    aside_ = text_.value();
    asideStyles_ = text_.styles();
}

void ComposerController::bringBack() {
    const auto aside = std::exchange(aside_, std::nullopt);
    const auto styles = std::exchange(asideStyles_, {});
    // Without anything set aside the text is cleared. The selection comes back only if both of its
    // ends are non-negative.
    text_.setStyled(aside ? aside->text : QString(), styles);
    if (aside && aside->selection.base >= 0 && aside->selection.extent >= 0) text_.setSelection(aside->selection);
}

void ComposerController::restore(const QString& text, const QList<StyleRange>& styles) {
    // Restoring discards any set-aside text.
    aside_.reset();
    asideStyles_.clear();
    text_.setStyled(text, styles);
}

void ComposerController::setEdited(EditingValue value) {
    text_.setValue(std::move(value));
    if (onChanged) onChanged(text_.text());
}

void ComposerController::insert(const QString& string) {
    const QString& t = text_.text();
    auto s = text_.selection();
    // An invalid or out-of-range selection becomes a caret at the end: in "hi", a selection of
    // 5..5 inserts at 2.
    if (!s.valid() || s.end() > t.size()) s = TextSelection::caret(int(t.size()));
    QString next = t;
    next.replace(s.start(), s.end() - s.start(), string);
    setEdited(EditingValue{next, TextSelection::caret(s.start() + int(string.size())), -1, -1});
}

void ComposerController::insertEmoji(const CustomEmoji& emoji) {
    insert(QString(text_.emojiChar(emoji)));
}

void ComposerController::mention(const Mention& mention, int start, int end) {
    const QString& t = text_.text();
    start = std::clamp(start, 0, int(t.size()));
    end = std::clamp(end, start, int(t.size()));
    // A space is appended. For example, in "hi @al" with start 3 and end 6, "@alice" gives "hi
    // @alice " with the caret at 10.
    const QString inserted = mention.text + u' ';
    QString next = t;
    next.replace(start, end - start, inserted);
    // Mentions of inline bots are inserted as text but not remembered.
    if (!mention.userId.startsWith(mentions::inlineBotPrefix)) text_.remember(mention);
    setEdited(EditingValue{next, TextSelection::caret(start + int(inserted.size())), -1, -1});
}

void ComposerController::backspace() {
    const QString& t = text_.text();
    auto s = text_.selection();
    if (!s.valid() || s.end() > t.size()) s = TextSelection::caret(int(t.size()));
    QString next = t;
    int caret = s.start();
    if (s.collapsed()) {
        // A caret at the very start deletes nothing.
        if (s.base == 0) return;
        // Removes the whole previous grapheme, so a character made of several code units goes in
        // one step.
        caret = mention_text::previousGrapheme(t, s.base);
        next.remove(caret, s.base - caret);
    } else {
        next.remove(s.start(), s.end() - s.start());
    }
    setEdited(EditingValue{next, TextSelection::caret(caret), -1, -1});
}
