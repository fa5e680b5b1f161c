/*
 * Keeps the composer's editing state: the text with its selection, the style ranges over it, the
 * characters standing for custom emoji, the mentions picked so far, and the undo and redo stacks.
 * Each change updates that state, then notifies listeners and stores any styled selection in a
 * process-wide slot, so that pasting the same text brings its styles back. written and
 * writtenStyles turn the field into what is sent, with each emoji character widened to its alt
 * text, and fieldRuns gives the field's look piece by piece.
 */
#include "features/composer/mention_text.h"

#include "data/text/message_markup.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSet>
#include <QTextBoundaryFinder>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace mention_text {

bool isEmojiChar(QChar c) {
    return c.unicode() >= firstEmojiChar && c.unicode() <= lastEmojiChar;
}

// Returns the start of the grapheme before at, so a step back never splits a surrogate pair or a
// combined character; at is clamped to the text's end, and positions at or before 0 give 0.
int previousGrapheme(const QString& text, int at) {
    if (at <= 0) return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(std::min(at, int(text.size())));
    const qsizetype before = finder.toPreviousBoundary();
    return before < 0 ? 0 : int(before);
}

}  // namespace mention_text

namespace {

bool hasSpace(const QString& s) {
    return std::any_of(s.begin(), s.end(), [](QChar c) { return c.isSpace(); });
}

}  // namespace

std::function<std::optional<QString>()>& MentionTextController::clipboardText() {
    // A replaceable reader; without a QGuiApplication there is no clipboard, so it yields none.
    static std::function<std::optional<QString>()> hook = []() -> std::optional<QString> {
        if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return std::nullopt;
        return QGuiApplication::clipboard()->text(QClipboard::Clipboard);
    };
    return hook;
}

std::optional<std::pair<QList<StyleRange>, QString>>& MentionTextController::styledSelection() {
    // One slot shared by every controller, so styles copied in one field can be pasted into
    // another.
    static std::optional<std::pair<QList<StyleRange>, QString>> shared;
    return shared;
}

void MentionTextController::setValue(EditingValue next) {
    if (next == value_) return;
    const QString& oldText = value_.text;
    if (next.text == oldText) {
        // Only the selection moved.
        value_ = std::move(next);
        // A caret move ends the typing run, so the next letter opens a new undo step; the move
        // itself makes no step.
        typingAt_.reset();
        notify();
        rememberSelected();
        return;
    }
    // The caret helps place the edit only when the selection is collapsed.
    const std::optional<int> caret =
        next.selection.valid() && next.selection.collapsed() ? std::optional<int>(next.selection.base) : std::nullopt;
    const auto edit = text_styles::editBetween(oldText, next.text, caret);
    auto styles = text_styles::stylesAfterEdit(styles_, oldText, next.text, caret);

    std::optional<std::pair<QList<StyleRange>, QString>> pasted;
    const auto& styled = styledSelection();
    // A paste is assumed only when the text grew and the inserted text, two or more characters
    // long, equals the stored styled selection.
    if (styled && next.text.size() > oldText.size() && edit.replacement.size() >= 2 &&
        edit.replacement == styled->second)
        pasted = styled;

    // One undo step per word typed: insertions that continue the last one stay in its step.
    // Typing over a selection starts the step; pure insertions at its end continue it.
    const bool typed = !edit.replacement.isEmpty() && !hasSpace(edit.replacement);
    // Typing h then i: h finds no run, so it saves a snapshot and leaves typingAt_ at 1; i starts
    // at 1 with nothing replaced, so it joins that step. A typed space opens a new step and ends
    // the run.
    const bool continues = typed && edit.start == edit.oldEnd && typingAt_ == edit.start;
    if (!continues) {
        undo_.append(Snapshot{value_, styles_});
        // Past maxUndoSteps, the oldest snapshot is dropped.
        if (undo_.size() > mention_text::maxUndoSteps) undo_.removeFirst();
    }
    redo_.clear();
    typingAt_ = typed ? std::optional<int>(edit.start + int(edit.replacement.size())) : std::nullopt;

    value_ = std::move(next);
    styles_ = std::move(styles);
    notify();
    rememberSelected();
    // After the value is stored, so that the check sees the pasted text in place.
    if (pasted) styleIfPasted(edit.start, *pasted);
}

void MentionTextController::setSelection(TextSelection selection) {
    EditingValue next = value_;
    next.selection = selection;
    setValue(std::move(next));
}

// Loading a styled text starts a fresh history with the caret at the end; an unchanged text and
// style set notifies nobody.
void MentionTextController::setStyled(const QString& text, const QList<StyleRange>& styles) {
    undo_.clear();
    redo_.clear();
    typingAt_.reset();
    EditingValue next{text, TextSelection::caret(int(text.size())), -1, -1};
    auto tidy = text_styles::tidyStyles(styles, int(text.size()));
    if (next == value_ && tidy == styles_) return;
    value_ = std::move(next);
    styles_ = std::move(tidy);
    notify();
    rememberSelected();
}

// Styles are tidied to the new length first, so an unchanged result is spotted and skipped; an
// undoable edit makes its own step and ends any typing run.
void MentionTextController::apply(EditingValue next, QList<StyleRange> styles, bool undoable) {
    styles = text_styles::tidyStyles(styles, int(next.text.size()));
    if (next == value_ && styles == styles_) return;
    if (undoable) {
        undo_.append(Snapshot{value_, styles_});
        if (undo_.size() > mention_text::maxUndoSteps) undo_.removeFirst();
        redo_.clear();
    }
    typingAt_.reset();
    value_ = std::move(next);
    styles_ = std::move(styles);
    notify();
    rememberSelected();
}

// Replaces the styles with no undo step and no tidying, so callers pass ranges that already fit
// the text.
void MentionTextController::restyle(QList<StyleRange> styles) {
    styles_ = std::move(styles);
    notify();
    rememberSelected();
}

void MentionTextController::toggle(StyleKind kind) {
    const auto s = selection();
    // Formatting needs a non-empty selection; a bare caret does nothing.
    if (!s.valid() || s.collapsed()) return;
    apply(value_, text_styles::toggledStyle(styles_, kind, s.start(), s.end(), int(text().size())), true);
}

void MentionTextController::quote() {
    const auto s = selection();
    if (!s.valid() || s.collapsed()) return;
    const auto quoted = text_styles::quotedText(text(), styles_, s.start(), s.end());
    apply(EditingValue{quoted.text, TextSelection::caret(quoted.caret), -1, -1}, quoted.styles, true);
}

void MentionTextController::regular() {
    const auto s = selection();
    if (!s.valid() || s.collapsed()) return;
    apply(value_, text_styles::withoutStyles(styles_, s.start(), s.end()), true);
}

void MentionTextController::format(StyleKind kind, TextSelection selection, std::optional<QString> url) {
    if (!selection.valid() || selection.collapsed() || selection.end() > text().size()) return;
    apply(value_,
          text_styles::withStyle(styles_, kind, selection.start(), selection.end(), int(text().size()), std::move(url)),
          true);
}

// Returns the url of the first link range that covers the whole selection; a caret inside a link
// counts.
std::optional<QString> MentionTextController::linkAt(TextSelection selection) const {
    if (!selection.valid()) return std::nullopt;
    for (const auto& r : styles_)
        if (r.kind == StyleKind::link && r.start <= selection.start() && r.end >= selection.end()) return r.url;
    return std::nullopt;
}

void MentionTextController::remember(const Mention& mention) {
    if (!remembered_.contains(mention)) remembered_.append(mention);
}

// Equal emoji share one character. A new one takes the next character of the range; once the range
// is used up, it takes the first character missing from the text, or the last one when all appear,
// and that character's old emoji is replaced.
QChar MentionTextController::emojiChar(const CustomEmoji& emoji) {
    for (const auto& [c, e] : emoji_)
        if (e == emoji) return c;
    const int n = int(emoji_.size());
    QChar c;
    if (mention_text::firstEmojiChar + n <= mention_text::lastEmojiChar) {
        c = QChar(char16_t(mention_text::firstEmojiChar + n));
    } else {
        c = QChar(mention_text::lastEmojiChar);
        for (char16_t u = mention_text::firstEmojiChar; u <= mention_text::lastEmojiChar; ++u)
            if (!text().contains(QChar(u))) {
                c = QChar(u);
                break;
            }
    }
    for (auto& entry : emoji_)
        if (entry.first == c) {
            entry.second = emoji;
            return c;
        }
    emoji_.append({c, emoji});
    return c;
}

QHash<QChar, CustomEmoji> MentionTextController::writtenEmojiMap() const {
    QHash<QChar, CustomEmoji> map;
    for (const auto& [c, e] : emoji_) map.insert(c, e);
    return map;
}

std::optional<CustomEmoji> MentionTextController::emojiAt(QChar c) const {
    for (const auto& [k, e] : emoji_)
        if (k == c) return e;
    return std::nullopt;
}

// Only the entries whose character is still in the text.
QList<std::pair<QChar, CustomEmoji>> MentionTextController::customEmoji() const {
    QList<std::pair<QChar, CustomEmoji>> out;
    for (const auto& entry : emoji_)
        if (text().contains(entry.first)) out.append(entry);
    return out;
}

QList<Mention> MentionTextController::mentions() const {
    QList<Mention> out;
    for (const auto& span : mentions::mentionSpans(text(), remembered_))
        if (!out.contains(span.mention)) out.append(span.mention);
    return out;
}

QList<StyleRange> MentionTextController::sentStyles() const {
    return text_styles::stylesOfTrimmed(text(), styles_);
}

QString MentionTextController::written() const {
    // Without custom emoji, the text is sent as it stands.
    if (emoji_.isEmpty()) return text();
    message_markup::MarkupInput input;
    input.emoji = writtenEmojiMap();
    return message_markup::messageMarkup(text(), input).body;
}

QList<StyleRange> MentionTextController::writtenStyles() const {
    const auto sent = sentStyles();
    if (sent.isEmpty() || emoji_.isEmpty()) return sent;
    const QString trimmed = text().trimmed();
    const auto map = writtenEmojiMap();
    // p maps a position in the trimmed text to one in the written text. For a, emoji, b with a
    // 2-character alt, p is 0, 1, 3, 4, so a style on b at 2..3 moves to 3..4; positions out of
    // range are clamped.
    QList<int> p{0};
    for (const QChar c : trimmed) {
        const auto e = map.constFind(c);
        p.append(p.last() + (e == map.constEnd() ? 1 : int(e->alt.size())));
    }
    const auto moved =
        text_styles::stylesMoved(sent, [&p](int x) { return p.at(std::clamp(x, 0, int(p.size()) - 1)); });
    return text_styles::tidyStyles(moved, p.last());
}

QList<FieldRun> MentionTextController::fieldRuns() const {
    const int n = int(text().size());
    QList<Mention> names;
    // Only mentions written without @ get the mention look in the field.
    for (const auto& m : remembered_)
        if (!m.text.startsWith(u'@')) names.append(m);
    const auto spans = names.isEmpty() ? QList<MentionSpan>{} : mentions::mentionSpans(text(), names);
    // Every span and style edge cuts the text; each piece takes the look of all ranges over its
    // start, and plain pieces are left out.
    QList<int> bounds{0, n};
    for (const auto& s : spans) bounds << s.start << s.end;
    for (const auto& r : styles_) bounds << r.start << r.end;
    std::sort(bounds.begin(), bounds.end());
    bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());
    QList<FieldRun> runs;
    for (int i = 0; i + 1 < bounds.size(); ++i) {
        const int a = bounds.at(i);
        const int b = bounds.at(i + 1);
        if (a >= b || a < 0 || b > n) continue;
        FieldLook look;
        look.mention =
            std::any_of(spans.begin(), spans.end(), [a](const MentionSpan& s) { return s.start <= a && a < s.end; });
        look.accent = look.mention;
        for (const auto& r : styles_) {
            if (!(r.start <= a && a < r.end)) continue;
            switch (r.kind) {
            case StyleKind::bold: look.bold = true; break;
            case StyleKind::italic: look.italic = true; break;
            case StyleKind::mono:
            case StyleKind::pre: look.mono = true; break;
            case StyleKind::underline: look.underline = true; break;
            case StyleKind::strike: look.strike = true; break;
            case StyleKind::link: look.accent = true; break;
            case StyleKind::quote:
                look.accent = true;
                look.quote = true;
                break;
            case StyleKind::spoiler: look.spoiler = true; break;
            }
        }
        if (look == FieldLook{}) continue;
        runs.append(FieldRun{a, b, look});
    }
    return runs;
}

void MentionTextController::undo() {
    if (undo_.isEmpty()) return;
    // The current state goes on the other stack so the opposite step can return to it; either step
    // ends the typing run.
    redo_.append(Snapshot{value_, styles_});
    const Snapshot back = undo_.takeLast();
    typingAt_.reset();
    value_ = back.value;
    styles_ = back.styles;
    notify();
    rememberSelected();
}

void MentionTextController::redo() {
    if (redo_.isEmpty()) return;
    undo_.append(Snapshot{value_, styles_});
    const Snapshot again = redo_.takeLast();
    typingAt_.reset();
    value_ = again.value;
    styles_ = again.styles;
    notify();
    rememberSelected();
}

void MentionTextController::rememberSelected() {
    const auto s = selection();
    // Runs after every change: a styled selection is stored together with its text, and a plain
    // selection of that same text clears it, so a later unstyled copy pastes no styles.
    if (!s.valid() || s.collapsed() || s.end() > text().size()) return;
    const auto inside = text_styles::stylesIn(styles_, s.start(), s.end());
    const QString selected = text().mid(s.start(), s.end() - s.start());
    auto& styled = styledSelection();
    if (!inside.isEmpty()) styled = std::make_pair(inside, selected);
    else if (styled && styled->second == selected) styled.reset();
}

void MentionTextController::styleIfPasted(int at, const std::pair<QList<StyleRange>, QString>& styled) {
    std::optional<QString> clip;
    try {
        // A reader that throws counts as no clipboard.
        if (const auto& read = clipboardText()) clip = read();
    } catch (...) {
        clip.reset();
    }
    // Styles come back only when the clipboard holds exactly the stored text and that text sits at
    // the edit's start; the stored ranges are then shifted there and tidied.
    if (!clip || *clip != styled.second) return;
    const QString& t = text();
    if (t.size() < at + styled.second.size() || t.mid(at, styled.second.size()) != styled.second) return;
    restyle(text_styles::tidyStyles(styles_ + text_styles::stylesAt(styled.first, at), int(t.size())));
}

// Ids grow with each call and are not reused, so removing one never hits a later listener.
int MentionTextController::addListener(Listener listener) {
    listeners_.append({nextListener_, std::move(listener)});
    return nextListener_++;
}

void MentionTextController::removeListener(int id) {
    listeners_.removeIf([id](const auto& entry) { return entry.first == id; });
}

void MentionTextController::notify() {
    // A copy: a listener may remove itself or others.
    const auto listeners = listeners_;
    for (const auto& [id, listener] : listeners)
        if (listener) listener();
}
