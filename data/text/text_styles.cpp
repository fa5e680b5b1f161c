/*
 * Keeps formatting as half-open ranges of UTF-16 offsets, each with a kind and an optional URL (a
 * link's target, a code block's language), and edits them along with the text. tidyStyles is the
 * normal form that several editing functions end in: clamped, merged per kind and sorted by start.
 * moved maps ranges through one replacement, and edits, quoting and the markdown conversion all
 * rely on it to keep ranges aligned with the changed text. telegramMarkdown turns backtick code,
 * and then paired marks, into ranges and removes the marks from the text.
 */
#include "data/text/text_styles.h"

#include "data/text/text_cut.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;

namespace {

// Indexed by the StyleKind value: entry k is the name of kind k, for kindName and for the reverse
// lookup in kindOf.
constexpr std::array<QStringView, 9> kindNames{u"bold",    u"italic", u"mono", u"strike", u"underline",
                                               u"spoiler", u"quote",  u"link", u"pre"};

// A range that ends at a, or starts at b, touches the span without overlapping it.
bool overlaps(const StyleRange& r, int a, int b) {
    return r.start < b && r.end > a;
}

bool isCode(StyleKind k) {
    return k == StyleKind::mono || k == StyleKind::pre;
}

// Quotes and code blocks are blocks: two of them side by side stay two.
bool joinable(StyleKind k) {
    return k != StyleKind::quote && k != StyleKind::pre;
}

// The mark patterns' "." must not cross a line, as in the usual Unicode dialect.
const QString anyInLine = u"[^\\n\\r\\x{2028}\\x{2029}]"_s;

}  // namespace

QString StyleRange::toString() const {
    QString s = u"StyleRange("_s + text_styles::kindName(kind) + u", "_s + QString::number(start) + u".."_s +
                QString::number(end);
    if (url) s += u", "_s + *url;
    return s + u")"_s;
}

namespace text_styles {

QString kindName(StyleKind kind) {
    return kindNames[static_cast<size_t>(kind)].toString();
}

std::optional<StyleKind> kindOf(QStringView name) {
    for (size_t i = 0; i < kindNames.size(); ++i)
        if (name == kindNames[i]) return static_cast<StyleKind>(i);
    return std::nullopt;
}

// Drops links without a URL, clamps to [0, textLength] and drops what is left empty. Sorting by
// kind, then start, means each range only needs comparing with the last one kept. The final sort
// restores text order, with kind breaking ties.
QList<StyleRange> tidyStyles(const QList<StyleRange>& ranges, int textLength) {
    QList<StyleRange> kept;
    kept.reserve(ranges.size());
    for (auto r : ranges) {
        if (r.kind == StyleKind::link && (!r.url || r.url->isEmpty())) continue;
        r.start = std::max(r.start, 0);
        r.end = std::min(r.end, textLength);
        if (r.start >= r.end) continue;
        kept.append(r);
    }
    std::stable_sort(kept.begin(), kept.end(), [](const StyleRange& x, const StyleRange& y) {
        if (x.kind != y.kind) return x.kind < y.kind;
        return x.start < y.start;
    });
    QList<StyleRange> out;
    out.reserve(kept.size());
    for (const auto& r : kept) {
        // Same kind, overlapping or touching. With equal URLs and a joinable kind they merge, so
        // bold 0..5 and 3..8 become 0..8. Otherwise the earlier range keeps the overlap: links
        // 0..5 and 3..8 with different URLs become 0..5 and 5..8, a range wholly inside the last
        // one is dropped, and quotes 0..5 and 5..9 stay two.
        if (!out.isEmpty() && out.last().kind == r.kind && out.last().end >= r.start) {
            auto& last = out.last();
            if (last.url == r.url && joinable(r.kind)) {
                last.end = std::max(last.end, r.end);
            } else if (r.start < last.end) {
                if (r.end > last.end) out.append(StyleRange{r.kind, last.end, r.end, r.url});
            } else {
                out.append(r);
            }
            continue;
        }
        out.append(r);
    }
    std::stable_sort(out.begin(), out.end(), [](const StyleRange& x, const StyleRange& y) {
        if (x.start != y.start) return x.start < y.start;
        return x.kind < y.kind;
    });
    return out;
}

// Clips each range to [start, end) and rebases it to start: bold 2..10 within 5..8 becomes 0..3.
QList<StyleRange> stylesIn(const QList<StyleRange>& ranges, int start, int end) {
    QList<StyleRange> out;
    for (const auto& r : ranges) {
        if (!overlaps(r, start, end)) continue;
        out.append(StyleRange{r.kind, std::max(r.start, start) - start, std::min(r.end, end) - start, r.url});
    }
    return out;
}

QList<StyleRange> stylesAt(const QList<StyleRange>& ranges, int offset) {
    QList<StyleRange> out;
    out.reserve(ranges.size());
    for (const auto& r : ranges) out.append(StyleRange{r.kind, r.start + offset, r.end + offset, r.url});
    return out;
}

// Ranges whose mapped ends are no longer in order are dropped.
QList<StyleRange> stylesMoved(const QList<StyleRange>& ranges, const std::function<int(int)>& move) {
    QList<StyleRange> out;
    for (const auto& r : ranges) {
        const int s = move(r.start);
        const int e = move(r.end);
        if (s < e) out.append(StyleRange{r.kind, s, e, r.url});
    }
    return out;
}

// lead uses the same isSpace test as trimmed(), so lead..lead+t is exactly the trimmed text: for "
// ab " it is 2..4.
QList<StyleRange> stylesOfTrimmed(const QString& text, const QList<StyleRange>& ranges) {
    if (ranges.isEmpty()) return ranges;
    int lead = 0;
    while (lead < text.size() && text.at(lead).isSpace()) ++lead;
    const int t = int(text.trimmed().size());
    return stylesIn(ranges, lead, lead + t);
}

QList<StyleRange> moved(const QList<StyleRange>& ranges, int a, int b, int c) {
    const int shift = c - (b - a);
    QList<StyleRange> out;
    for (const auto& r : ranges) {
        if (a < b && r.start >= a && r.end <= b) continue;
        const int s = r.start < a ? r.start : (r.start < b ? a + c : r.start + shift);
        const int e = r.end <= a ? r.end : (r.end < b ? a : r.end + shift);
        if (s < e) out.append(StyleRange{r.kind, s, e, r.url});
    }
    return out;
}

// With no kind given, every kind loses [a, b). Each affected range keeps at most its two outer
// pieces.
QList<StyleRange> cut(const QList<StyleRange>& ranges, int a, int b, std::optional<StyleKind> kind) {
    QList<StyleRange> out;
    for (const auto& r : ranges) {
        if ((kind && r.kind != *kind) || !overlaps(r, a, b)) {
            out.append(r);
            continue;
        }
        if (r.start < a) out.append(StyleRange{r.kind, r.start, a, r.url});
        if (r.end > b) out.append(StyleRange{r.kind, b, r.end, r.url});
    }
    return out;
}

// Takes the longest common suffix, then the longest common prefix of what remains, so the two
// never overlap in the shorter text. The caret keeps the suffix from starting before it in
// newText. For "aa" to "aaa" with the caret at 2, the edit inserts "a" at 1; without a caret it
// inserts it at 0.
TextEdit editBetween(const QString& oldText, const QString& newText, std::optional<int> caret) {
    const int o = int(oldText.size());
    const int m = int(newText.size());
    const int k = std::min(o, m);
    int bound = k;
    if (caret && *caret >= 0 && *caret <= m) bound = std::min(bound, m - *caret);
    int i = 0;
    while (i < bound && oldText.at(o - 1 - i) == newText.at(m - 1 - i)) ++i;
    int j = 0;
    while (j < k - i && oldText.at(j) == newText.at(j)) ++j;
    return TextEdit{j, o - i, newText.mid(j, m - i - j)};
}

QList<StyleRange> stylesAfterEdit(const QList<StyleRange>& ranges, const QString& oldText, const QString& newText,
                                  std::optional<int> caret) {
    if (ranges.isEmpty() || oldText == newText) return ranges;
    const auto edit = editBetween(oldText, newText, caret);
    return tidyStyles(moved(ranges, edit.start, edit.oldEnd, int(edit.replacement.size())), int(newText.size()));
}

QList<StyleRange> withStyle(const QList<StyleRange>& ranges, StyleKind kind, int start, int end, int textLength,
                            std::optional<QString> url) {
    auto next = ranges;
    // Quotes and code blocks never merge, and links merge only with an equal URL, so that kind is
    // cut from the span first and the new range takes its place.
    if (start < end) {
        if (kind == StyleKind::link || kind == StyleKind::quote || kind == StyleKind::pre)
            next = cut(next, start, end, kind);
        next.append(StyleRange{kind, start, end, std::move(url)});
    }
    return tidyStyles(next, textLength);
}

QList<StyleRange> withoutStyle(const QList<StyleRange>& ranges, StyleKind kind, int start, int end) {
    if (start >= end) return ranges;
    return cut(ranges, start, end, kind);
}

bool styleCovers(const QList<StyleRange>& ranges, StyleKind kind, int start, int end) {
    if (start >= end) return false;
    QList<StyleRange> ofKind;
    for (const auto& r : ranges)
        if (r.kind == kind) ofKind.append(r);
    std::stable_sort(ofKind.begin(), ofKind.end(),
                     [](const StyleRange& x, const StyleRange& y) { return x.start < y.start; });
    // p is how far the span is covered so far; a gap before the next range in start order fails.
    // Bold 0..3 and 3..6 cover 1..5 as p goes 1, 3, 6.
    int p = start;
    for (const auto& r : ofKind) {
        if (p < r.start) return false;
        p = std::max(p, r.end);
        if (p >= end) return true;
    }
    return false;
}

QList<StyleRange> toggledStyle(const QList<StyleRange>& ranges, StyleKind kind, int start, int end, int textLength) {
    if (styleCovers(ranges, kind, start, end)) return withoutStyle(ranges, kind, start, end);
    return withStyle(ranges, kind, start, end, textLength);
}

// Quotes and code blocks overlapping the span are dropped whole; every other range loses only the
// span.
QList<StyleRange> withoutStyles(const QList<StyleRange>& ranges, int start, int end) {
    if (start >= end) return ranges;
    QList<StyleRange> rest;
    for (const auto& r : ranges) {
        const bool block = r.kind == StyleKind::quote || r.kind == StyleKind::pre;
        if (block && overlaps(r, start, end)) continue;
        rest.append(r);
    }
    return cut(rest, start, end);
}

// Makes the quote whole lines by inserting a line feed before start and after end unless one is
// already there, moving ranges and span each time. The returned position is the quote's end in the
// new text.
QuotedText quotedText(const QString& text, const QList<StyleRange>& ranges, int start, int end) {
    if (start >= end) return QuotedText{text, ranges, end};
    QString t = text;
    auto rs = ranges;
    int a = start;
    int b = end;
    if (a > 0 && t.at(a - 1) != u'\n') {
        t.insert(a, u'\n');
        rs = moved(rs, a, a, 1);
        ++a;
        ++b;
    }
    if (b < t.size() && t.at(b) != u'\n') {
        t.insert(b, u'\n');
        rs = moved(rs, b, b, 1);
    }
    rs = withStyle(rs, StyleKind::quote, a, b, int(t.size()));
    return QuotedText{t, rs, b};
}

namespace {

// The text and ranges being converted, changed together.
struct Conversion {
    // Text changes only through replace, so each edit also goes through moved and the ranges stay
    // aligned.
    QString text;
    QList<StyleRange> ranges;

    void replace(int a, int b, const QString& with) {
        text.replace(a, b - a, with);
        ranges = moved(ranges, a, b, int(with.size()));
    }
    void remove(int at, int length) { replace(at, at + length, QString()); }

    bool overlapsKind(int a, int b, bool (*wanted)(StyleKind)) const {
        return std::any_of(ranges.begin(), ranges.end(),
                           [&](const StyleRange& r) { return wanted(r.kind) && overlaps(r, a, b); });
    }
    bool insideCode(int a, int b) const { return overlapsKind(a, b, isCode); }
};

const QRegularExpression& languagePattern() {
    static const QRegularExpression re(QRegularExpression::anchoredPattern(u"[A-Za-z0-9_+#.-]{1,32}"_s));
    return re;
}

const QRegularExpression& addressPattern() {
    static const QRegularExpression re(u"(?:https?://|www\\.)[^\\s<>\"]+"_s,
                                       QRegularExpression::CaseInsensitiveOption |
                                           QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

bool isSpaceOrLineFeed(QChar c) {
    return c == u' ' || c == u'\n';
}

// Backticks inside code, including code converted earlier in this pass, are left alone. A single
// backtick pairs with the next one into mono, and "``" is skipped. Three backticks open a block
// that the next three close; an unclosed opening is skipped.
void convertBackticks(Conversion& cv) {
    int p = 0;
    while (true) {
        const int b = int(cv.text.indexOf(u'`', p));
        if (b < 0) return;
        p = b + 1;
        if (cv.insideCode(b, b + 1)) continue;
        if (QStringView(cv.text).mid(b, 3) != u"```") {
            const int close = int(cv.text.indexOf(u'`', b + 1));
            if (close < 0) continue;
            if (close == b + 1) {
                p = b + 2;
                continue;
            }
            // The closing mark goes first so that b still points at the opening one; the content
            // then sits at b..close-1.
            cv.remove(close, 1);
            cv.remove(b, 1);
            cv.ranges.append(StyleRange{StyleKind::mono, b, close - 1, std::nullopt});
            p = close - 1;
            continue;
        }
        int c = int(cv.text.indexOf(u"```"_s, b + 3));
        if (c < 0) {
            p = b + 3;
            continue;
        }
        // A longer closing run: the fence is its last three, the rest is code.
        while (c + 3 < cv.text.size() && cv.text.at(c + 3) == u'`') ++c;
        QString code = cv.text.mid(b + 3, c - (b + 3));
        std::optional<QString> language;
        // lf >= 1 keeps a block that opens with a line feed from having a language. One leading
        // and one trailing line feed are then dropped, and a block with nothing left is skipped.
        const int lf = int(code.indexOf(u'\n'));
        if (lf >= 1 && languagePattern().match(code.left(lf)).hasMatch()) {
            language = code.left(lf);
            code.remove(0, lf + 1);
        }
        if (code.startsWith(u'\n')) code.remove(0, 1);
        if (code.endsWith(u'\n')) code.chop(1);
        if (code.isEmpty()) {
            p = c + 3;
            continue;
        }
        // One space or line feed on each side joins the replaced span, and the code is framed by
        // line feeds except at the text's edges: "a ```x``` b" becomes "a\nx\nb" with pre at 2..3.
        int s = b;
        int e = c + 3;
        if (s > 0 && isSpaceOrLineFeed(cv.text.at(s - 1))) --s;
        if (e < cv.text.size() && isSpaceOrLineFeed(cv.text.at(e))) ++e;
        const bool lead = s != 0;
        const bool trail = e != cv.text.size();
        const QString with = (lead ? u"\n"_s : QString()) + code + (trail ? u"\n"_s : QString());
        cv.replace(s, e, with);
        const int codeStart = s + (lead ? 1 : 0);
        const int codeEnd = codeStart + int(code.size());
        cv.ranges.append(StyleRange{StyleKind::pre, codeStart, codeEnd, language});
        p = codeEnd + (trail ? 1 : 0);
    }
}

// Each kind runs over the whole text in turn, so nested pairs of different kinds are all found. A
// match that touches code, a link range or any web address is skipped past. After a conversion the
// subject is rebuilt, and the search resumes at the end of the converted content.
void convertPairedMarks(Conversion& cv) {
    struct Mark {
        QRegularExpression pattern;
        StyleKind kind;
    };
    static const std::array<Mark, 4> marks{{
        {QRegularExpression(u"\\*\\*("_s + anyInLine + u"+?)\\*\\*"_s), StyleKind::bold},
        {QRegularExpression(u"__("_s + anyInLine + u"+?)__"_s), StyleKind::italic},
        {QRegularExpression(u"\\|\\|("_s + anyInLine + u"+?)\\|\\|"_s), StyleKind::spoiler},
        {QRegularExpression(u"~~("_s + anyInLine + u"+?)~~"_s), StyleKind::strike},
    }};
    for (const auto& mark : marks) {
        int q = 0;
        while (true) {
            // The matcher refuses lone surrogates; U+FFFD keeps every offset.
            const QString subject = text_cut::drawable(cv.text);
            const auto m = mark.pattern.match(subject, q);
            if (!m.hasMatch()) break;
            const int ms = int(m.capturedStart(0));
            const int me = int(m.capturedEnd(0));
            bool skip =
                cv.insideCode(ms, me) || cv.overlapsKind(ms, me, [](StyleKind k) { return k == StyleKind::link; });
            if (!skip) {
                auto it = addressPattern().globalMatch(subject);
                while (it.hasNext()) {
                    const auto a = it.next();
                    if (a.capturedStart(0) < me && a.capturedEnd(0) > ms) {
                        skip = true;
                        break;
                    }
                }
            }
            if (skip) {
                q = me;
                continue;
            }
            const int inner = int(m.capturedLength(1));
            // Each mark is two units long: "**hi**" gives ms 0, me 6, inner 2 and markLength 2.
            // The closing mark is removed first so ms stays valid, which leaves bold at 0..2.
            const int markLength = (int(m.capturedLength(0)) - inner) / 2;
            cv.remove(me - markLength, markLength);
            cv.remove(ms, markLength);
            cv.ranges.append(StyleRange{mark.kind, ms, ms + inner, std::nullopt});
            q = ms + inner;
        }
    }
}

// Removing one unit at a time through remove keeps the ranges in step. A range covering only
// trimmed units disappears.
void trimEdges(Conversion& cv) {
    while (!cv.text.isEmpty() && isSpaceOrLineFeed(cv.text.front())) cv.remove(0, 1);
    while (!cv.text.isEmpty() && isSpaceOrLineFeed(cv.text.back())) cv.remove(int(cv.text.size()) - 1, 1);
}

}  // namespace

// Backticks are converted first so that the paired marks treat code as code and leave it alone.
// The final tidy clamps and merges what the passes appended.
StyledText telegramMarkdown(const QString& text, const QList<StyleRange>& ranges) {
    Conversion cv{text, ranges};
    convertBackticks(cv);
    convertPairedMarks(cv);
    trimEdges(cv);
    return StyledText{cv.text, tidyStyles(cv.ranges, int(cv.text.size()))};
}

}  // namespace text_styles
