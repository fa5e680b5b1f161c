/*
 * Replays edits through the composer's text model without any widgets and checks the text and
 * style ranges that result. A table of cases is run by a small step interpreter: each case resets
 * the shared styled-selection record and the static clipboard hook, builds a fresh
 * ComposerController, seeds it with setStyled, then applies its steps in order. Typing and pasting
 * reach the model the way a field reports them, as a whole new value plus caret. The other tests
 * cover custom emoji characters and their written form, remembered mentions and change listeners,
 * formatting the selection, the timed keyboard wait after the panel closes, and setting a draft
 * aside and bringing it back.
 */
#include "features/composer/composer_controller.h"
#include "features/composer/mention_text.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Argument order follows the StyleRange aggregate: kind, start offset, end offset, then an
// optional value left empty for plain styles.
StyleRange bold(int a, int b) {
    return StyleRange{StyleKind::bold, a, b, std::nullopt};
}
StyleRange italic(int a, int b) {
    return StyleRange{StyleKind::italic, a, b, std::nullopt};
}

// One step of an edit sequence, as the field or the composer makes it.
struct Step {
    // kind picks the branch taken in run. a and b are UTF-16 offsets and s is the inserted text.
    // Fields a helper leaves out keep their defaults, so undo, redo and toggleBold carry a and b
    // of zero.
    enum Kind { type, select, backspace, paste, undo, redo, toggleBold } kind;
    int a = 0;
    int b = 0;
    QString s{};
};

// With a equal to b nothing is removed, so this is a pure insertion at a. replace below uses a
// below b to drop [a, b) first.
Step typeAt(int a, const QString& s) {
    return {Step::type, a, a, s};
}
Step replace(int a, int b, const QString& s) {
    return {Step::type, a, b, s};
}
// run applies a paste exactly like typing. Only the clipboard value set for the case decides
// whether the model restyles it.
Step pasteAt(int a, const QString& s) {
    return {Step::paste, a, a, s};
}
Step select(int a, int b) {
    return {Step::select, a, b};
}
// The caret is placed at a before the composer's backspace. A Step built with a of -1 skips that
// and backspaces over whatever is selected.
Step backspaceAt(int a) {
    return {Step::backspace, a, a};
}
Step undoStep() {
    return {Step::undo};
}
Step redoStep() {
    return {Step::redo};
}
Step ctrlB() {
    return {Step::toggleBold};
}

// Offsets in the cases are counted in these UTF-16 units: grin is 2, family 8, flag 4 and
// thumbTone 4. So "go" plus flag is 6 units, and backspaceAt(6) sits just after the flag.
const QString grin = u"\U0001F600"_s;                                    // a surrogate pair
const QString family = u"\U0001F468\u200D\U0001F469\u200D\U0001F467"_s;  // joined by ZWJ, 8 units
const QString flag = u"\U0001F1F7\U0001F1FA"_s;                          // two regional indicators
const QString thumbTone = u"\U0001F44D\U0001F3FD"_s;                     // with a skin tone

// Edits are given to the model as a full new value, not as a diff, so the model has to find the
// change itself by comparing the old and new values. Example: "hello" with typeAt(2, "X") builds
// "heXllo" with the caret at 2 + 1 = 3.
void run(ComposerController& composer, const Step& step) {
    auto& model = composer.text();
    switch (step.kind) {
    case Step::type:
    case Step::paste: {
        QString next = model.text();
        // The length is b - a, so a step with a equal to b removes nothing before inserting s.
        next.replace(step.a, step.b - step.a, step.s);
        model.setValue(EditingValue{next, TextSelection::caret(step.a + int(step.s.size()))});
        break;
    }
    case Step::select: model.setSelection(TextSelection{step.a, step.b}); break;
    case Step::backspace:
        if (step.a >= 0) model.setSelection(TextSelection::caret(step.a));  // else the selection as it is
        composer.backspace();
        break;
    case Step::undo: model.undo(); break;
    case Step::redo: model.redo(); break;
    case Step::toggleBold: model.toggle(StyleKind::bold); break;
    }
}

}  // namespace

// Every edit carries the ranges with it; the expected text and ranges after each sequence.
TEST(ComposerTextModel, RangesFollowEverySequenceOfEdits) {
    // text and styles are the start state given to setStyled. clipboard is what the clipboard hook
    // returns for the whole case. expectedText and expected are compared only after the last step.
    struct Case {
        const char* name;
        QString text;
        QList<StyleRange> styles;
        QList<Step> steps;
        QString clipboard;
        QString expectedText;
        QList<StyleRange> expected;
    };
    // Worked case: "hello world" with bold(6, 11) and replace(2, 7, "y") removes units 2 to 6
    // ("llo w") and gives "heyorld". The bold part that survives, "orld", now runs from 3 to 7.
    // Typing at offset 0 instead shifts bold(0, 5) to bold(1, 6) without growing it.
    const Case cases[] = {
        {"typing inside extends", u"hello"_s, {bold(0, 5)}, {typeAt(2, u"X"_s)}, {}, u"heXllo"_s, {bold(0, 6)}},
        {"typing at the start stays plain",
         u"hello"_s,
         {bold(0, 5)},
         {typeAt(0, u"X"_s)},
         {},
         u"Xhello"_s,
         {bold(1, 6)}},
        {"typing at the end stays plain", u"hello"_s, {bold(0, 5)}, {typeAt(5, u"X"_s)}, {}, u"helloX"_s, {bold(0, 5)}},
        {"typing over all of a range drops it",
         u"hello"_s,
         {bold(0, 5)},
         {select(0, 5), replace(0, 5, u"Y"_s)},
         {},
         u"Y"_s,
         {}},
        {"a kept common prefix keeps its style",
         u"hello"_s,
         {bold(0, 5)},
         {select(0, 5), replace(0, 5, u"h"_s)},
         {},
         u"h"_s,
         {bold(0, 1)}},
        {"a replacement over a range's start cuts it",
         u"hello world"_s,
         {bold(6, 11)},
         {replace(2, 7, u"y"_s)},
         {},
         u"heyorld"_s,
         {bold(3, 7)}},
        {"typing next to a surrogate pair",
         u"x"_s + grin + u"y"_s,
         {bold(0, 4)},
         {typeAt(1, u"a"_s)},
         {},
         u"xa"_s + grin + u"y"_s,
         {bold(0, 5)}},
        {"backspace takes a whole surrogate pair",
         u"a"_s + grin + u"b"_s,
         {bold(1, 3), italic(3, 4)},
         {backspaceAt(3)},
         {},
         u"ab"_s,
         {italic(1, 2)}},
        {"backspace takes a whole joined emoji",
         family + u"x"_s,
         {italic(8, 9)},
         {backspaceAt(8)},
         {},
         u"x"_s,
         {italic(0, 1)}},
        {"backspace takes a whole flag", u"go"_s + flag, {bold(0, 2)}, {backspaceAt(6)}, {}, u"go"_s, {bold(0, 2)}},
        {"backspace takes a skin-toned emoji",
         u"ok"_s + thumbTone + u"!"_s,
         {bold(2, 7)},
         {backspaceAt(6)},
         {},
         u"ok!"_s,
         {bold(2, 3)}},
        {"backspace over a selection",
         u"hello world"_s,
         {bold(0, 11)},
         {select(2, 9), {Step::backspace, -1}},
         {},
         u"held"_s,
         {bold(0, 4)}},
        {"undo brings the range back with the text",
         u"hello"_s,
         {bold(0, 5)},
         {select(0, 5), replace(0, 5, u"Y"_s), undoStep()},
         {},
         u"hello"_s,
         {bold(0, 5)}},
        {"redo takes it away again",
         u"hello"_s,
         {bold(0, 5)},
         {select(0, 5), replace(0, 5, u"Y"_s), undoStep(), redoStep()},
         {},
         u"Y"_s,
         {}},
        {"undo of a backspaced emoji",
         u"a"_s + grin,
         {bold(0, 3)},
         {backspaceAt(3), undoStep()},
         {},
         u"a"_s + grin,
         {bold(0, 3)}},
        {"undo of a format shortcut", u"hello"_s, {}, {select(1, 4), ctrlB(), undoStep()}, {}, u"hello"_s, {}},
        {"a typed word is one undo step",
         u""_s,
         {},
         {typeAt(0, u"a"_s), typeAt(1, u"b"_s), typeAt(2, u" "_s), typeAt(3, u"c"_s), undoStep(), undoStep()},
         {},
         u"ab"_s,
         {}},
        {"a styled copy pasted back gets its style",
         u"hello world"_s,
         {bold(0, 5)},
         {select(1, 4), pasteAt(11, u"ell"_s)},
         u"ell"_s,
         u"hello worldell"_s,
         {bold(0, 5), bold(11, 14)}},
        {"a changed clipboard pastes plain",
         u"hello world"_s,
         {bold(0, 5)},
         {select(1, 4), pasteAt(11, u"ell"_s)},
         u"other"_s,
         u"hello worldell"_s,
         {bold(0, 5)}},
        {"one pasted character never restyles",
         u"hello"_s,
         {bold(0, 5)},
         {select(1, 2), pasteAt(5, u"e"_s)},
         u"e"_s,
         u"helloe"_s,
         {bold(0, 5)}},
        {"undo of a restyled paste",
         u"hello world"_s,
         {bold(0, 5)},
         {select(1, 4), pasteAt(11, u"ell"_s), undoStep()},
         u"ell"_s,
         u"hello world"_s,
         {bold(0, 5)}},
    };
    for (const auto& c : cases) {
        // styledSelection is static and shared by every controller. Without this reset, a
        // selection recorded in an earlier case could restyle a paste in this one.
        MentionTextController::styledSelection().reset();
        const QString clip = c.clipboard;
        // The clipboard text is captured by value, so the hook never refers to the loop's case
        // after that iteration ends.
        MentionTextController::clipboardText() = [clip]() -> std::optional<QString> { return clip; };
        ComposerController composer;
        composer.text().setStyled(c.text, c.styles);
        for (const auto& step : c.steps) run(composer, step);
        EXPECT_EQ(composer.text().text(), c.expectedText) << c.name;
        EXPECT_EQ(composer.text().styles(), c.expected) << c.name;
    }
    // Leaves the static hook returning no text, so tests run after this one start from an empty
    // clipboard.
    MentionTextController::clipboardText() = [] { return std::optional<QString>(); };
}

TEST(ComposerTextModel, CustomEmojiCharactersAndTheirWrittenForm) {
    MentionTextController model;
    const CustomEmoji cat{u"mxc://x/cat"_s, u"mxc://x/cat"_s, u"🐱"_s};
    const CustomEmoji dog{u"mxc://x/dog"_s, u"mxc://x/dog"_s, u"🐶"_s};
    // emojiChar hands out one character for each distinct emoji. Asking again for the same emoji
    // returns its existing character, and a new emoji takes the next one.
    const QChar c1 = model.emojiChar(cat);
    EXPECT_EQ(c1, QChar(0xE000));
    EXPECT_EQ(model.emojiChar(cat), c1);  // the same emoji keeps its character
    EXPECT_EQ(model.emojiChar(dog), QChar(0xE001));

    // "a<cat> bold": the alt text is 2 units, so the range after it moves right by one.
    model.setStyled(u"a"_s + c1 + u" bold"_s, {bold(3, 7)});
    EXPECT_EQ(model.written(), u"a🐱 bold"_s);
    EXPECT_EQ(model.writtenStyles(), QList<StyleRange>{bold(4, 8)});
    // dog was given a character but does not appear in the text, so it is absent from customEmoji.
    // Each entry pairs a character with its CustomEmoji in second.
    EXPECT_EQ(model.customEmoji().size(), 1);  // only the emoji standing in the text
    EXPECT_EQ(model.customEmoji().first().second, cat);

    // After 6,400 distinct emoji the next takes the lowest character absent from the text.
    MentionTextController full;
    for (int i = 0; i < 6400; ++i) full.emojiChar(CustomEmoji{u"mxc://x/"_s + QString::number(i), {}, u"🙂"_s});
    // Only 0xE000 and 0xE002 appear in the text, so 0xE001 is the lowest character that is free to
    // hand out again.
    full.setStyled(QString(QChar(0xE000)) + QChar(0xE002), {});
    EXPECT_EQ(full.emojiChar(CustomEmoji{u"mxc://x/new"_s, {}, u"🙂"_s}), QChar(0xE001));
}

TEST(ComposerTextModel, MentionsThatStillStandAndNotificationsOfSetStyled) {
    MentionTextController model;
    const Mention anna{u"Anna"_s, u"@anna:x"_s};
    const Mention bob{u"@bob"_s, u"@bob:x"_s};
    model.remember(anna);
    // Remembering the same mention twice keeps one copy, so two remembers of anna plus bob give a
    // size of 2.
    model.remember(anna);
    model.remember(bob);
    EXPECT_EQ(model.remembered().size(), 2);
    model.setStyled(u"Anna and Anna, hi"_s, {});
    // mentions keeps only remembered mentions whose name is still in the text. "@bob" does not
    // appear, and "Anna" appears twice but is listed once.
    EXPECT_EQ(model.mentions(), QList<Mention>{anna});  // bob was edited away; anna once

    // Only name mentions are drawn as mentions in the field.
    const auto runs = model.fieldRuns();
    ASSERT_EQ(runs.size(), 2);
    EXPECT_TRUE(runs[0].look.mention && runs[0].look.accent);
    EXPECT_EQ(runs[0].start, 0);

    int heard = 0;
    // A listener is called once for each setStyled that changes the text or the styles. The
    // repeated call below leaves both unchanged and is not heard.
    model.addListener([&heard] { ++heard; });
    model.setStyled(u"Anna and Anna, hi"_s, {bold(0, 4)});
    EXPECT_EQ(heard, 1);
    model.setStyled(u"Anna and Anna, hi"_s, {bold(0, 4)});
    EXPECT_EQ(heard, 1);  // nothing changed
}

TEST(ComposerTextModel, FormattingTheSelection) {
    MentionTextController model;
    model.setStyled(u"one two three"_s, {bold(0, 3)});
    model.setSelection({0, 7});
    // With the selection 0..7 and only 0..3 bold, the first toggle makes the whole selection bold.
    // A second toggle, with all of it bold, removes bold.
    model.toggle(StyleKind::bold);  // half bold: all of it becomes bold
    EXPECT_EQ(model.styles(), QList<StyleRange>{bold(0, 7)});
    model.toggle(StyleKind::bold);
    EXPECT_TRUE(model.styles().isEmpty());

    model.setSelection({4, 7});
    // Quoting "two" (4..7) puts it on a line of its own. A break goes in at 4, "two" moves to
    // 5..8, and a second break follows at 8. The quote range is 5..8 and the caret lands at 8.
    model.quote();
    EXPECT_EQ(model.text(), u"one \ntwo\n three"_s);
    EXPECT_EQ(model.styles(), (QList<StyleRange>{{StyleKind::quote, 5, 8, std::nullopt}}));
    EXPECT_EQ(model.selection(), TextSelection::caret(8));

    // 6..7 lies inside the quote at 5..8, and regular removes the whole quote rather than just
    // that part.
    model.setSelection({6, 7});
    model.regular();  // a quote touched is removed whole
    EXPECT_TRUE(model.styles().isEmpty());

    model.format(StyleKind::link, {0, 3}, u"https://a.org"_s);
    // linkAt returns the URL only for a selection inside the link's range. 1..5 runs past its end
    // at 3.
    EXPECT_EQ(model.linkAt({1, 2}), u"https://a.org"_s);
    EXPECT_EQ(model.linkAt({1, 5}), std::nullopt);
}

// Counts change signals across the panel's open, close and wait. openPanel, setSearching and the
// first closePanel give 3 signals, and the repeat close adds none. The wait then ends by itself no
// sooner than 350 ms, with a fourth signal.
TEST(ComposerController, KeyboardWaitAfterThePanelCloses) {
    ComposerController composer;
    int notified = 0;
    QObject::connect(&composer, &ComposerController::changed, [&notified] { ++notified; });
    composer.openPanel();
    EXPECT_TRUE(composer.panelOpen());
    composer.setSearching(true);
    composer.closePanel(true);
    EXPECT_TRUE(composer.waiting());
    EXPECT_FALSE(composer.searching());
    composer.closePanel(true);  // already closed: nothing
    EXPECT_EQ(notified, 3);
    QElapsedTimer clock;
    clock.start();
    while (composer.waiting() && clock.elapsed() < 2000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(composer.waiting());
    EXPECT_GE(clock.elapsed(), 350);
    EXPECT_EQ(notified, 4);
    composer.setSearching(true);  // the panel is closed
    EXPECT_FALSE(composer.searching());
}

TEST(ComposerController, EditsOfThePanelsAndTheTextSetAside) {
    ComposerController composer;
    QStringList changes;
    composer.onChanged = [&changes](const QString& t) { changes << t; };
    // onChanged records each text change. Two inserts and two mentions below give four calls in
    // all.
    composer.insert(u"hi"_s);  // no selection yet: at the end
    composer.text().setSelection({0, 2});
    composer.insert(u"abc"_s);
    EXPECT_EQ(composer.text().text(), u"abc"_s);
    EXPECT_EQ(composer.text().selection(), TextSelection::caret(3));

    // The mention replaces 0..3 ("abc") with its name plus a trailing space, giving "@gif ".
    composer.mention(Mention{u"@gif"_s, u"#bot:gif"_s}, 0, 3);
    EXPECT_EQ(composer.text().text(), u"@gif "_s);
    EXPECT_TRUE(composer.text().remembered().isEmpty());  // bot rows are no mentions
    composer.mention(Mention{u"Anna"_s, u"@anna:x"_s}, 5, 5);
    EXPECT_EQ(composer.text().remembered().size(), 1);
    EXPECT_EQ(changes.size(), 4);

    composer.text().setStyled(u"draft"_s, {bold(0, 5)});
    // restore puts the given text in the field and drops the value set aside, so draftText reports
    // the restored text.
    composer.setAside();
    composer.restore(u"edited message"_s);  // restore drops what was set aside
    EXPECT_EQ(composer.draftText(), u"edited message"_s);
    composer.text().setStyled(u"draft"_s, {bold(0, 5)});
    composer.setAside();
    composer.text().setStyled(u"edited message"_s, {});
    // A second setAside while a value is already set aside keeps the first value, "draft" with its
    // bold range.
    composer.setAside();  // the first value stays
    EXPECT_EQ(composer.draftText(), u"draft"_s);
    EXPECT_EQ(composer.draftStyles(), QList<StyleRange>{bold(0, 5)});
    EXPECT_TRUE(composer.hasAside());
    composer.bringBack();
    EXPECT_EQ(composer.text().text(), u"draft"_s);
    EXPECT_EQ(composer.text().styles(), QList<StyleRange>{bold(0, 5)});
    // With nothing set aside, bringBack empties the field instead of leaving it as it is.
    composer.bringBack();  // nothing set aside: the field empties
    EXPECT_EQ(composer.text().text(), QString());
}
