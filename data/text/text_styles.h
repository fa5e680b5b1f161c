#pragma once

// Formatting of a composed text, kept beside the plain text as ranges over it.
// Every operation is pure and returns a new list; positions are UTF-16 offsets.

#include <QList>
#include <QString>
#include <QStringView>

#include <functional>
#include <optional>

// Declaration order is the order of tidy lists at equal starts.
enum class StyleKind { bold, italic, mono, strike, underline, spoiler, quote, link, pre };

// One formatted stretch: start inclusive, end exclusive. `url` is the address of a
// link or the language of a code block, absent for every other kind.
// Compared by value (kind, start, end, url).
struct StyleRange {
    StyleKind kind = StyleKind::bold;
    int start = 0;
    int end = 0;
    std::optional<QString> url;

    int length() const { return end - start; }
    QString toString() const;  // "StyleRange(bold, 0..3)" or "StyleRange(link, 0..3, https://a.org)"
    bool operator==(const StyleRange&) const = default;
};

// A text together with the ranges over it.
struct StyledText {
    QString text;
    QList<StyleRange> styles;
    bool operator==(const StyledText&) const = default;
};

namespace text_styles {

QString kindName(StyleKind kind);  // "bold", "italic", ...
std::optional<StyleKind> kindOf(QStringView name);

// The stretch an edit replaced: old text start..oldEnd became `replacement`.
struct TextEdit {
    int start = 0;
    int oldEnd = 0;
    QString replacement;
    bool operator==(const TextEdit&) const = default;
};

// The result of quoting a selection: new text, ranges and where the caret goes.
struct QuotedText {
    QString text;
    QList<StyleRange> styles;
    int caret = 0;
};

// Clamps, drops empty ranges and address-less links, joins or splits ranges of one
// kind so that they never overlap, and sorts by start then kind.
QList<StyleRange> tidyStyles(const QList<StyleRange>& ranges, int textLength);

// Parts of the ranges inside start..end, re-based to 0; input order, not tidied.
QList<StyleRange> stylesIn(const QList<StyleRange>& ranges, int start, int end);
// Every range shifted by offset; not tidied.
QList<StyleRange> stylesAt(const QList<StyleRange>& ranges, int offset);
// Every boundary mapped through `move`; ranges that become empty are dropped.
QList<StyleRange> stylesMoved(const QList<StyleRange>& ranges, const std::function<int(int)>& move);
// The ranges re-based onto the text trimmed of white space at both ends.
QList<StyleRange> stylesOfTrimmed(const QString& text, const QList<StyleRange>& ranges);

// Ranges carried across the replacement of a..b by c units; not tidied.
QList<StyleRange> moved(const QList<StyleRange>& ranges, int a, int b, int c);
// The ranges (of `kind`, or of every kind) with a..b cut out of them; not tidied.
QList<StyleRange> cut(const QList<StyleRange>& ranges, int a, int b, std::optional<StyleKind> kind = std::nullopt);

// The smallest stretch that turns oldText into newText; the caret keeps the
// common suffix from reaching left of it.
TextEdit editBetween(const QString& oldText, const QString& newText, std::optional<int> caret);
QList<StyleRange> stylesAfterEdit(const QList<StyleRange>& ranges, const QString& oldText, const QString& newText,
                                  std::optional<int> caret);

QList<StyleRange> withStyle(const QList<StyleRange>& ranges, StyleKind kind, int start, int end, int textLength,
                            std::optional<QString> url = std::nullopt);
QList<StyleRange> withoutStyle(const QList<StyleRange>& ranges, StyleKind kind, int start, int end);
bool styleCovers(const QList<StyleRange>& ranges, StyleKind kind, int start, int end);
QList<StyleRange> toggledStyle(const QList<StyleRange>& ranges, StyleKind kind, int start, int end, int textLength);
// Every kind removed from start..end; quotes and code blocks touched are dropped whole.
QList<StyleRange> withoutStyles(const QList<StyleRange>& ranges, int start, int end);
QuotedText quotedText(const QString& text, const QList<StyleRange>& ranges, int start, int end);

// Turns "**", "__", "||", "~~" and backtick marks written in the text into ranges.
StyledText telegramMarkdown(const QString& text, const QList<StyleRange>& ranges);

}  // namespace text_styles
