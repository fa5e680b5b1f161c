#pragma once

// The model behind the message field: the plain text with its selection, the style ranges
// over it, the mentions picked from the mention panel and the custom emoji that stand in the
// text as private-use characters. Every change of the field passes through setValue, which
// carries the ranges across the edit; undo and redo bring back text and ranges together.
// Plain C++: the field widget mirrors it, tests drive it directly.

#include "data/text/custom_emoji.h"
#include "data/text/mentions.h"
#include "data/text/text_styles.h"

#include <QChar>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

// A selection by its base (where it began) and extent (where it ends); -1 is none.
struct TextSelection {
    int base = -1;
    int extent = -1;

    static TextSelection caret(int at) { return {at, at}; }
    int start() const { return std::min(base, extent); }
    int end() const { return std::max(base, extent); }
    bool valid() const { return start() >= 0; }
    bool collapsed() const { return base == extent; }
    bool operator==(const TextSelection&) const = default;
};

// What the field shows: text, selection and the input method's composing range (-1: none).
struct EditingValue {
    QString text;
    TextSelection selection;
    int composingStart = -1;
    int composingEnd = -1;
    bool operator==(const EditingValue&) const = default;
};

// How one stretch of the field is drawn.
struct FieldLook {
    bool bold = false;  // drawn at weight 500
    bool italic = false;
    bool mono = false;  // mono or pre
    bool underline = false;
    bool strike = false;
    bool accent = false;   // link, quote or a name mention: the accent colour
    bool spoiler = false;  // secondary-text background at 0.3
    bool quote = false;    // accent background at 0.12 (when not a spoiler)
    bool mention = false;
    bool operator==(const FieldLook&) const = default;
};

struct FieldRun {
    int start = 0;
    int end = 0;
    FieldLook look;
    bool operator==(const FieldRun&) const = default;
};

class MentionTextController {
public:
    using Listener = std::function<void()>;

    MentionTextController() = default;
    MentionTextController(const MentionTextController&) = delete;
    MentionTextController& operator=(const MentionTextController&) = delete;

    const EditingValue& value() const { return value_; }
    const QString& text() const { return value_.text; }
    TextSelection selection() const { return value_.selection; }

    // Every change of text or selection: the ranges follow the edit, a paste of a styled
    // selection copied here gets its ranges back, and the change can be undone.
    void setValue(EditingValue next);
    void setSelection(TextSelection selection);
    // Text and ranges replaced at once, the caret at the end; starts a new undo history.
    void setStyled(const QString& text, const QList<StyleRange>& styles);
    void clear() { setStyled({}, {}); }

    // Formatting of the current selection; nothing on an invalid or collapsed one.
    void toggle(StyleKind kind);
    void quote();
    void regular();
    void format(StyleKind kind, TextSelection selection, std::optional<QString> url = std::nullopt);
    // The address of the first link range covering the whole selection.
    std::optional<QString> linkAt(TextSelection selection) const;

    void remember(const Mention& mention);
    void forgetMentions() { remembered_.clear(); }

    // The private-use character standing for the emoji; the same emoji keeps its character.
    QChar emojiChar(const CustomEmoji& emoji);

    const QList<StyleRange>& styles() const { return styles_; }
    const QList<Mention>& remembered() const { return remembered_; }
    // Every character ever given out, in order of first use.
    const QList<std::pair<QChar, CustomEmoji>>& writtenEmoji() const { return emoji_; }
    QHash<QChar, CustomEmoji> writtenEmojiMap() const;
    // The entries whose character stands in the text now, in order of first use.
    QList<std::pair<QChar, CustomEmoji>> customEmoji() const;
    // The remembered mentions that still stand in the text as whole words.
    QList<Mention> mentions() const;
    // The ranges re-based onto the trimmed text.
    QList<StyleRange> sentStyles() const;
    // The text with every custom emoji written as its alt text.
    QString written() const;
    // sentStyles moved onto the trimmed written text.
    QList<StyleRange> writtenStyles() const;

    // How the field draws the text: runs over [0, length) and the custom emoji in it.
    QList<FieldRun> fieldRuns() const;
    std::optional<CustomEmoji> emojiAt(QChar c) const;

    bool canUndo() const { return !undo_.isEmpty(); }
    bool canRedo() const { return !redo_.isEmpty(); }
    void undo();
    void redo();

    // Listeners hear every change of the value or the ranges.
    int addListener(Listener listener);
    void removeListener(int id);

    // The clipboard's plain text, asked when a paste may bring back formatting.
    static std::function<std::optional<QString>()>& clipboardText();
    // The styled selection last copied from any composer: its ranges (from 0) and text.
    static std::optional<std::pair<QList<StyleRange>, QString>>& styledSelection();

private:
    struct Snapshot {
        EditingValue value;
        QList<StyleRange> styles;
    };

    void apply(EditingValue next, QList<StyleRange> styles, bool undoable);
    void restyle(QList<StyleRange> styles);
    void rememberSelected();
    void styleIfPasted(int at, const std::pair<QList<StyleRange>, QString>& styled);
    void notify();

    EditingValue value_;
    QList<StyleRange> styles_;
    QList<Mention> remembered_;
    QList<std::pair<QChar, CustomEmoji>> emoji_;
    QList<Snapshot> undo_;
    QList<Snapshot> redo_;
    // The end of the last typed insertion, while typing goes on in one word.
    std::optional<int> typingAt_;
    QList<std::pair<int, Listener>> listeners_;
    int nextListener_ = 0;
};

namespace mention_text {

inline constexpr char16_t firstEmojiChar = 0xE000;
inline constexpr char16_t lastEmojiChar = 0xF8FF;
inline constexpr int maxUndoSteps = 100;

bool isEmojiChar(QChar c);

// The text with the last user-perceived character before `at` removed: its start.
int previousGrapheme(const QString& text, int at);

}  // namespace mention_text
