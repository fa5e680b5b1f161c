/*
 * Checks spoiler_text, which hides spoiler content behind dot marks, and text_cut, which shortens
 * text and repairs it without splitting UTF-16 surrogate pairs. When the HTML holds a spoiler with
 * visible content, the masked text is rebuilt from the HTML rather than from the plain text. In
 * that rebuild, reply quotes are skipped, entities decoded and blocks turned into lines. Otherwise
 * the plain text comes back unchanged.
 */
#include "data/text/spoiler_text.h"
#include "data/text/text_cut.h"

#include "tests/data/text_printers.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(SpoilerText, Dots) {
    // dots gives one mark per code point from a fixed sequence that ignores the hidden characters,
    // as secret and 12345678 share their first six marks.
    EXPECT_EQ(spoiler_text::dots(u"secret"_s), u"⠌⡢⢑⠨⠥⠮"_s);
    EXPECT_EQ(spoiler_text::dots(u"12345678"_s), u"⠌⡢⢑⠨⠥⠮⡑⠌"_s);
    EXPECT_EQ(spoiler_text::dots(u"\U0001F600x"_s), u"⠌⡢"_s);  // one per code point
}

TEST(SpoilerText, Masking) {
    struct Case {
        const char* why;
        QString plain;
        std::optional<QString> html;
        QString out;
    };
    // In "rebuilt with blocks" each paragraph becomes a line and runs of blanks shrink or vanish
    // at line edges, giving a, one blank, the mark, a line feed and c; "visible pieces move the
    // search" masks the spoiler x at its own place, not the first x.
    const Case cases[] = {
        {"one spoiler", u"see secret now"_s, u"see <span data-mx-spoiler>secret</span> now"_s, u"see ⠌⡢⢑⠨⠥⠮ now"_s},
        {"emoji of two units", u"a \U0001F600"_s, u"a <span data-mx-spoiler>\U0001F600</span>"_s, u"a ⠌"_s},
        {"no spoiler attribute", u"a b"_s, u"<b>a</b> b"_s, u"a b"_s},
        {"no html", u"a b"_s, std::nullopt, u"a b"_s},
        {"blank spoiler", u"a  b"_s, u"a <span data-mx-spoiler> </span> b"_s, u"a  b"_s},
        {"reply quote never looked at", u"x"_s,
         u"<mx-reply><blockquote><span data-mx-spoiler>q</span></blockquote></mx-reply>x"_s, u"x"_s},
        {"html and plain differ", u"unrelated"_s, u"<b>x</b> <span data-mx-spoiler>y</span>"_s, u"x ⠌"_s},
        {"same word twice", u"ab ab"_s, u"<span data-mx-spoiler>ab</span> <span data-mx-spoiler>ab</span>"_s,
         u"⠌⡢ ⠌⡢"_s},
        {"visible pieces move the search", u"x then x"_s, u"x then <span data-mx-spoiler=\"\">x</span>"_s,
         u"x then ⠌"_s},
        {"nested in a spoiler, entities decoded", u"a & b c"_s, u"<span data-mx-spoiler><i>a &amp; b</i></span> c"_s,
         u"⠌⡢⢑⠨⠥ c"_s},
        {"rebuilt with blocks", u"zzz"_s, u"<p>a  <span data-mx-spoiler>b</span></p><p> c</p>"_s, u"a ⠌\nc"_s},
    };
    for (const auto& c : cases) EXPECT_EQ(spoiler_text::maskSpoilers(c.plain, c.html), c.out) << c.why;
}

TEST(TextCut, CutFirstCharactersAndDrawable) {
    const QString emoji = u"\U0001F600"_s;
    struct Cut {
        QString text;
        int limit;
        QString out;
    };
    // The limit counts UTF-16 units but never splits a pair: at limit 3 the emoji would start at
    // index 2 and need units 2 and 3, so it is left out; zero or a negative limit gives an empty
    // string.
    const Cut cuts[] = {
        {u"ab"_s + emoji + u"c"_s, 3, u"ab"_s},
        {u"ab"_s + emoji + u"c"_s, 4, u"ab"_s + emoji},
        {u"abc"_s, 0, u""_s},
        {u"abc"_s, -1, u""_s},
        {u"abc"_s, 5, u"abc"_s},
    };
    for (const auto& c : cuts) EXPECT_EQ(text_cut::cutText(c.text, c.limit), c.out) << c.limit;

    EXPECT_EQ(text_cut::firstCharacters(u""_s), u""_s);
    EXPECT_EQ(text_cut::firstCharacters(emoji + u"x"_s), emoji);
    EXPECT_EQ(text_cut::firstCharacters(u"ab"_s, 2), u"ab"_s);
    EXPECT_EQ(text_cut::firstCharacters(u"abc"_s, 0), u""_s);
    const QString high(QChar(0xD83D));
    const QString low(QChar(0xDE00));
    // firstCharacters takes one code point unless told otherwise, and a lone high surrogate comes
    // back as U+FFFD.
    EXPECT_EQ(text_cut::firstCharacters(high + u"b"_s), u"\uFFFD"_s);

    // drawable keeps valid pairs and replaces each unpaired surrogate, high or low, with U+FFFD.
    EXPECT_EQ(text_cut::drawable(u"ab"_s + high), u"ab\uFFFD"_s);
    EXPECT_EQ(text_cut::drawable(low + emoji + high + u"x"_s), u"\uFFFD"_s + emoji + u"\uFFFDx"_s);
    EXPECT_EQ(text_cut::drawable(u"a"_s + emoji), u"a"_s + emoji);
}
