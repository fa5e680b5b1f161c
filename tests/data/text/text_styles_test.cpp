/*
 * Checks the style-range model behind message formatting. The cases cover normalising a range
 * list, keeping ranges on their text across edits, and applying or removing formatting over a
 * selection. They also cover quoting a selection and reading markdown marks into ranges. Ranges
 * are half-open [start, end) in UTF-16 units. Several operations return a tidied list: clamped to
 * the text, non-empty, sorted by start and then by kind, with mergeable kinds joined.
 */
#include "data/text/text_styles.h"

#include "tests/data/text_printers.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace text_styles;

namespace {

StyleRange R(StyleKind k, int s, int e, std::optional<QString> url = std::nullopt) {
    return {k, s, e, url};
}
constexpr auto B = StyleKind::bold;
constexpr auto I = StyleKind::italic;
constexpr auto M = StyleKind::mono;
constexpr auto Q = StyleKind::quote;
constexpr auto L = StyleKind::link;
constexpr auto P = StyleKind::pre;

}  // namespace

// toString prints start..end and adds the url only when there is one; kindOf reads back every
// kindName and is case-sensitive.
TEST(StyleRanges, TextFormAndKindNames) {
    EXPECT_EQ(R(B, 0, 3).toString(), u"StyleRange(bold, 0..3)"_s);
    EXPECT_EQ(R(L, 1, 4, u"https://a.org"_s).toString(), u"StyleRange(link, 1..4, https://a.org)"_s);
    for (auto k : {B, I, M, StyleKind::strike, StyleKind::underline, StyleKind::spoiler, Q, L, P})
        EXPECT_EQ(kindOf(kindName(k)), k);
    EXPECT_EQ(kindOf(u"Bold"), std::nullopt);
}

TEST(StyleRanges, Tidy) {
    struct Case {
        const char* why;
        QList<StyleRange> in;
        int length;
        QList<StyleRange> out;
    };
    // Bold, and links to one address, merge when touching or overlapping. Quotes never merge: an
    // overlap is split at the first quote's end, and a quote inside another is dropped. Links to
    // different addresses split the same way. A link with an empty or missing address is removed.
    const Case cases[] = {
        {"link without address dropped", {R(L, 0, 3, u""_s), R(L, 0, 3)}, 5, {}},
        {"clamped to the text", {R(B, -2, 9)}, 5, {R(B, 0, 5)}},
        {"empty dropped", {R(B, 2, 2), R(I, 4, 1)}, 5, {}},
        {"touching bold joins", {R(B, 3, 5), R(B, 0, 3)}, 5, {R(B, 0, 5)}},
        {"overlapping bold joins", {R(B, 0, 4), R(B, 2, 6)}, 8, {R(B, 0, 6)}},
        {"touching quotes stay two", {R(Q, 0, 3), R(Q, 3, 5)}, 5, {R(Q, 0, 3), R(Q, 3, 5)}},
        {"overlapping quotes split", {R(Q, 0, 5), R(Q, 3, 8)}, 8, {R(Q, 0, 5), R(Q, 5, 8)}},
        {"quote inside quote dropped", {R(Q, 0, 8), R(Q, 2, 4)}, 8, {R(Q, 0, 8)}},
        {"links to different addresses split",
         {R(L, 0, 5, u"A"_s), R(L, 3, 8, u"B"_s)},
         8,
         {R(L, 0, 5, u"A"_s), R(L, 5, 8, u"B"_s)}},
        {"links to one address join", {R(L, 0, 5, u"A"_s), R(L, 3, 8, u"A"_s)}, 8, {R(L, 0, 8, u"A"_s)}},
        {"equal starts ordered by kind",
         {R(P, 0, 2), R(M, 0, 2), R(I, 0, 2), R(B, 0, 2)},
         2,
         {R(B, 0, 2), R(I, 0, 2), R(M, 0, 2), R(P, 0, 2)}},
    };
    for (const auto& c : cases) EXPECT_EQ(tidyStyles(c.in, c.length), c.out) << c.why;
}

// Inserting into a run of equal characters is ambiguous, so the caret after the edit decides:
// caret 1 puts the new a at 0, caret 3 at 2. Without a caret the common prefix and suffix are
// used, so abcdef to abXf replaces [2,5) with X.
TEST(StyleRanges, EditBetweenHonoursTheCaret) {
    EXPECT_EQ(editBetween(u"aa"_s, u"aaa"_s, 1), (TextEdit{0, 0, u"a"_s}));
    EXPECT_EQ(editBetween(u"aa"_s, u"aaa"_s, 3), (TextEdit{2, 2, u"a"_s}));
    EXPECT_EQ(editBetween(u"abcdef"_s, u"abXf"_s, std::nullopt), (TextEdit{2, 5, u"X"_s}));
    EXPECT_EQ(editBetween(u"abc"_s, u""_s, 0), (TextEdit{0, 3, u""_s}));
}

TEST(StyleRanges, AfterEdit) {
    const QString ten = u"0123456789"_s;
    struct Case {
        const char* why;
        QList<StyleRange> in;
        QString oldText, newText;
        std::optional<int> caret;
        QList<StyleRange> out;
    };
    // Text typed at a range's end leaves it alone, text typed at its start moves it, and text
    // typed strictly inside grows it. Replacing across an edge trims the range: 2345 replaced by
    // XY leaves italic [0,4) as [0,2).
    const Case cases[] = {
        {"delete inside", {R(B, 0, 10)}, ten, u"0156789"_s, 2, {R(B, 0, 7)}},
        {"delete all", {R(B, 0, 10)}, ten, u""_s, 0, {}},
        {"type at its end", {R(B, 0, 10)}, ten, ten + u"x"_s, 11, {R(B, 0, 10)}},
        {"type at its start", {R(B, 0, 10)}, ten, u"x"_s + ten, 1, {R(B, 1, 11)}},
        {"type inside grows", {R(B, 2, 5)}, ten, u"012x3456789"_s, 4, {R(B, 2, 6)}},
        {"caret 1 inserts before", {R(B, 1, 2)}, u"aa"_s, u"aaa"_s, 1, {R(B, 2, 3)}},
        {"caret 3 inserts after", {R(B, 1, 2)}, u"aa"_s, u"aaa"_s, 3, {R(B, 1, 2)}},
        {"replace over an edge", {R(I, 0, 4)}, ten, u"01XY6789"_s, 4, {R(I, 0, 2)}},
    };
    for (const auto& c : cases) EXPECT_EQ(stylesAfterEdit(c.in, c.oldText, c.newText, c.caret), c.out) << c.why;
}

// toggledStyle removes the kind when it already covers the whole selection and adds it otherwise.
// Bold [0,3) toggled over [0,5) becomes [0,5). The pieces [0,2) and [2,5) together cover [1,4), so
// that span is cut out.
TEST(StyleRanges, ToggleAddAndRemove) {
    EXPECT_EQ(toggledStyle({R(B, 0, 5)}, B, 0, 5, 9), QList<StyleRange>{});
    EXPECT_EQ(toggledStyle({R(B, 0, 3)}, B, 0, 5, 9), QList{R(B, 0, 5)});
    EXPECT_EQ(toggledStyle({R(B, 0, 2), R(B, 2, 5)}, B, 1, 4, 9), QList({R(B, 0, 1), R(B, 4, 5)}));
    EXPECT_FALSE(styleCovers({R(B, 0, 2), R(B, 3, 5)}, B, 0, 5));  // a gap at 2
    EXPECT_FALSE(styleCovers({R(B, 0, 5)}, B, 3, 3));
    // A new link replaces the one under it; bold merges.
    EXPECT_EQ(withStyle({R(L, 0, 8, u"A"_s)}, L, 2, 4, 8, u"B"_s),
              QList({R(L, 0, 2, u"A"_s), R(L, 2, 4, u"B"_s), R(L, 4, 8, u"A"_s)}));
    EXPECT_EQ(withStyle({R(B, 0, 2)}, B, 5, 5, 3), QList{R(B, 0, 2)});  // nothing added, still tidied
    // The quote touched by the selection is removed entirely, while bold is only cut out of [2,4).
    EXPECT_EQ(withoutStyles({R(Q, 0, 10), R(B, 0, 10)}, 2, 4), QList({R(B, 0, 2), R(B, 4, 10)}));
}

TEST(StyleRanges, QuoteInsertsLineFeeds) {
    // quotedText puts the selection on its own lines by inserting line feeds where it does not
    // already meet a line edge, then quotes just the selection. Ranges and the caret shift by the
    // inserted characters. In the middle case a line feed goes before cd and one after it. Bold
    // [0,8) therefore grows to [0,10) and the quote covers [4,6).
    const auto q = quotedText(u"one two"_s, {}, 4, 7);
    EXPECT_EQ(q.text, u"one \ntwo"_s);
    EXPECT_EQ(q.styles, QList{R(Q, 5, 8)});
    EXPECT_EQ(q.caret, 8);

    const auto middle = quotedText(u"ab cd ef"_s, {R(B, 0, 8)}, 3, 5);
    EXPECT_EQ(middle.text, u"ab \ncd\n ef"_s);
    EXPECT_EQ(middle.styles, QList({R(B, 0, 10), R(Q, 4, 6)}));
    EXPECT_EQ(middle.caret, 6);

    const auto none = quotedText(u"abc"_s, {}, 2, 2);
    EXPECT_EQ(none.text, u"abc"_s);
    EXPECT_EQ(none.caret, 2);
}

TEST(StyleRanges, StretchesShiftsAndTrim) {
    // stylesIn clips ranges to [2,9), rebases them to 2 and drops those outside, so italic [5,9)
    // becomes [3,7) and mono starting at 9 goes. stylesAt shifts every range by the offset.
    // stylesMoved maps both ends and drops ranges that become empty, as italic [4,6) does when
    // mapped to [1,1).
    EXPECT_EQ(stylesIn({R(B, 0, 4), R(I, 5, 9), R(M, 9, 12)}, 2, 9), QList({R(B, 0, 2), R(I, 3, 7)}));
    EXPECT_EQ(stylesAt({R(B, 0, 4)}, 3), QList{R(B, 3, 7)});
    EXPECT_EQ(stylesMoved({R(B, 0, 4), R(I, 4, 6)}, [](int p) { return p / 4; }), QList{R(B, 0, 1)});
    // Two leading blanks are trimmed, so bold [0,4) becomes [0,2), and italic [5,9) shifts to
    // [3,7) before being clipped to the trimmed length 5.
    EXPECT_EQ(stylesOfTrimmed(u"  ab cd \n"_s, {R(B, 0, 4), R(I, 5, 9)}), QList({R(B, 0, 2), R(I, 3, 5)}));
}

TEST(StyleRanges, TelegramMarkdown) {
    struct Case {
        const char* why;
        QString text;
        QList<StyleRange> in;
        StyledText out;
    };
    // telegramMarkdown strips paired marks, adds matching ranges and moves the ranges it was
    // given: ** bold, __ italic, || spoiler, ~~ strike, one backtick mono, three a pre block whose
    // first word is the language. Marks stay literal when unclosed, when crossing a line or
    // paragraph separator, or inside code, an address or a link range.
    const Case cases[] = {
        {"bold", u"**bold** text"_s, {}, {u"bold text"_s, {R(B, 0, 4)}}},
        {"inline code", u"a `b` c"_s, {}, {u"a b c"_s, {R(M, 2, 3)}}},
        {"two backticks stay", u"a ``"_s, {}, {u"a ``"_s, {}}},
        {"code block with language", u"x ```py\nprint(1)\n``` y"_s, {}, {u"x\nprint(1)\ny"_s, {R(P, 2, 10, u"py"_s)}}},
        {"code block at the start, no language", u"```\ncode\n```"_s, {}, {u"code"_s, {R(P, 0, 4)}}},
        {"empty code block stays", u"``````"_s, {}, {u"``````"_s, {}}},
        {"longer closing run belongs to the code", u"```ab````"_s, {}, {u"ab`"_s, {R(P, 0, 3)}}},
        {"unclosed", u"**a"_s, {}, {u"**a"_s, {}}},
        {"marks inside code stay", u"`**a**`"_s, {}, {u"**a**"_s, {R(M, 0, 5)}}},
        {"marks inside an address stay", u"see https://x.org/__a__ now"_s, {}, {u"see https://x.org/__a__ now"_s, {}}},
        {"the address pattern ignores case", u"HTTPS://X.ORG/__a__"_s, {}, {u"HTTPS://X.ORG/__a__"_s, {}}},
        {"Unicode white space ends an address", u"www.x.org\u00a0__a__"_s, {}, {u"www.x.org\u00a0a"_s, {R(I, 10, 11)}}},
        {"marks inside a link range stay",
         u"__a__"_s,
         {R(L, 0, 5, u"https://x.org"_s)},
         {u"__a__"_s, {R(L, 0, 5, u"https://x.org"_s)}}},
        {"all four kinds",
         u"**a** __b__ ||c|| ~~d~~"_s,
         {},
         {u"a b c d"_s, {R(B, 0, 1), R(I, 2, 3), R(StyleKind::spoiler, 4, 5), R(StyleKind::strike, 6, 7)}}},
        {"a mark never spans lines", u"**a\nb**"_s, {}, {u"**a\nb**"_s, {}}},
        {"a mark never spans a paragraph separator", u"**a\u2029b**"_s, {}, {u"**a\u2029b**"_s, {}}},
        {"only blanks", u" \n \n"_s, {}, {u""_s, {}}},
        {"tabs at the edges stay", u"\t**a**\t"_s, {}, {u"\ta\t"_s, {R(B, 1, 2)}}},
        {"existing ranges move", u"**a** b"_s, {R(I, 6, 7)}, {u"a b"_s, {R(B, 0, 1), R(I, 2, 3)}}},
        {"a lone surrogate elsewhere", u"**a** x"_s + QChar(0xD800), {}, {u"a x"_s + QChar(0xD800), {R(B, 0, 1)}}},
        {"surrogate pair inside marks", u"**\U0001F600**"_s, {}, {u"\U0001F600"_s, {R(B, 0, 2)}}},
    };
    // In the code block case the blanks and line feeds around the fences collapse to one line feed
    // on each side, so pre covers print(1) at [2,10). Offsets count UTF-16 units, so bold around
    // one emoji spans two.
    for (const auto& c : cases) EXPECT_EQ(telegramMarkdown(c.text, c.in), c.out) << c.why;
}
