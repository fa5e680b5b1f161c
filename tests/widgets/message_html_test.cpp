/*
 * Tests the conversion of message HTML into styled text runs, the grouping of runs into blocks,
 * the linking of plain text and the trimming of addresses. Table tests compare each result by its
 * toString form, joined with " | ", so a whole list is checked as one string. The last tests
 * require that deeply nested tags parse without failing and that parse time grows in step with the
 * length of hostile inputs.
 */
#include "widgets/message_html.h"

#include <QElapsedTimer>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace message_html;

namespace {

// An empty list joins to an empty string, which the empty-input cases expect.
std::string shown(const QList<TextRun>& runs) {
    QStringList parts;
    for (const auto& r : runs) parts << r.toString();
    return parts.join(u" | "_s).toStdString();
}

// Blocks are joined in the same way as runs, so block tables read like run tables.
std::string shown(const QList<TextBlock>& blocks) {
    QStringList parts;
    for (const auto& b : blocks) parts << b.toString();
    return parts.join(u" | "_s).toStdString();
}

// The best of three runs in milliseconds: the least disturbed by whatever else runs.
double bestMs(const std::function<void()>& work) {
    // Starting this high makes the first measured run always become the best.
    double best = 1e18;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        // Nanoseconds divided by 1e6 keep fractions of a millisecond, so short runs are not
        // rounded to zero.
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    return best;
}

}  // namespace

// Expected strings write line feeds as \\n, as toString shows them. Paragraphs are separated by
// one blank line, and each quoted paragraph is preceded by an empty run styled bar. An ordered
// list's start is trimmed, and text or values past int fall back to 1, yet counting on from
// 2147483647 reaches 2147483648. Bare addresses get a link style with the unpaired ")." left
// outside. An @name becomes a ravlen-mention: link. An emoticon with an mxc source becomes a
// placeholder character with emoji style, while any other source gives its alt text.
TEST(MessageHtml, ReadsHtmlIntoRuns) {
    struct Case {
        const char* html;
        const char* runs;
    };
    const Case cases[] = {
        {"<p>a</p><p>b</p>", "TextRun(a\\n\\nb, RunStyle())"},
        {"<blockquote><p>a</p><p>b</p></blockquote>", "TextRun(, RunStyle(bar)) | TextRun(a, RunStyle(quote)) | "
                                                      "TextRun(\\n, RunStyle()) | TextRun(, RunStyle(bar)) | "
                                                      "TextRun(b, RunStyle(quote))"},
        {"<ul><li><p>a</p><p>b</p></li></ul>", "TextRun(• a\\nb, RunStyle())"},
        // Breaks are a maximum, never a sum; leading and trailing ones vanish.
        {"<br><p> x </p><br>", "TextRun(x, RunStyle())"},
        {"<p>a</p><div>b</div><hr><p>c</p>", "TextRun(a\\n\\nb\\n\\nc, RunStyle())"},
        {"<p>a</p><br>b", "TextRun(a\\n\\n\\nb, RunStyle())"},  // a break after a paragraph adds a line
        {"a<br>b", "TextRun(a\\nb, RunStyle())"},
        {"a <br> b", "TextRun(a\\nb, RunStyle())"},
        {"a  \n\t b", "TextRun(a b, RunStyle())"},
        // List markers: numbered from start, nested bullets indented.
        {"<ol start=\" 3 \"><li>x</li><li>y</li></ol>", "TextRun(3. x\\n4. y, RunStyle())"},
        {"<ol start=\"z\"><li>x</li></ol>", "TextRun(1. x, RunStyle())"},
        {"<ol start=\"2147483647\"><li>x</li><li>y</li></ol>", "TextRun(2147483647. x\\n2147483648. y, RunStyle())"},
        {"<ol start=\"99999999999\"><li>x</li></ol>", "TextRun(1. x, RunStyle())"},  // past an int: not a start
        {"<ul><li>a<ul><li>b</li></ul></li></ul>", "TextRun(• a\\n   ◦ b, RunStyle())"},
        {"<li>x</li>", "TextRun(• x, RunStyle())"},
        {"<ul><li><b>x</b></li></ul>", "TextRun(• , RunStyle()) | TextRun(x, RunStyle(bold))"},
        // pre keeps inner spaces and drops its trailing line feeds; code collapses nothing but blanks out.
        {"<pre><code>a\n  b\n</code></pre>", "TextRun(a\\n  b, RunStyle(code))"},
        {"x<pre>a</pre>y", "TextRun(x\\n, RunStyle()) | TextRun(a, RunStyle(code)) | TextRun(\\ny, RunStyle())"},
        {"<code>a\tb</code>", "TextRun(a b, RunStyle(code))"},
        {"<code>a\n\nb</code>", "TextRun(a  b, RunStyle(code))"},
        {"x<code> \n </code>y", "TextRun(xy, RunStyle())"},
        {"<pre>http://a.org</pre>", "TextRun(http://a.org, RunStyle(code))"},  // nothing is linked in pre
        // Unknown elements are transparent; dropped ones take their content along.
        {"<blink>a<x-y>b</x-y></blink>", "TextRun(ab, RunStyle())"},
        {"<mx-reply><blockquote>old</blockquote></mx-reply>new", "TextRun(new, RunStyle())"},
        {"a<script>alert(1)</script><style>p{}</style><img src=\"x\">b", "TextRun(ab, RunStyle())"},
        {"<!-- c -->a&amp;b&lt;", "TextRun(a&b<, RunStyle())"},
        {"<table><tr><td>a</td><td>b</td></tr><tr><td>c</td></tr></table>", "TextRun(a b\\nc, RunStyle())"},
        {"<h2>T</h2>x", "TextRun(T, RunStyle(bold)) | TextRun(\\n\\nx, RunStyle())"},
        {"<span data-mx-spoiler>s</span>", "TextRun(s, RunStyle(spoiler))"},
        {"<strong><em>a</em></strong><del>b</del><u>c</u>",
         "TextRun(a, RunStyle(bold, italic)) | TextRun(b, RunStyle(strike)) | TextRun(c, RunStyle(underline))"},
        // Unsafe links keep their text, unlinked.
        {"<a href=\"javascript:alert(1)\">x</a>", "TextRun(x, RunStyle())"},
        {"<a href=\"data:text/html,hi\">x</a>", "TextRun(x, RunStyle())"},
        {"<a href=\"https:///path\">x</a>", "TextRun(x, RunStyle())"},
        {"<a href=\" mailto:a@b.org \">m</a>", "TextRun(m, RunStyle(link: mailto:a@b.org))"},
        {"<a href=\"HTTPS://a.org/x\">x</a>", "TextRun(x, RunStyle(link: https://a.org/x))"},
        {"<b>see https://a.org/x).</b>",
         "TextRun(see , RunStyle(bold)) | TextRun(https://a.org/x, RunStyle(bold, link: https://a.org/x)) | "
         "TextRun()., RunStyle(bold))"},
        {"hi @anna_1 and mail@anna",
         "TextRun(hi , RunStyle()) | TextRun(@anna_1, RunStyle(link: ravlen-mention:anna_1)) | "
         "TextRun( and mail@anna, RunStyle())"},
        {"<blockquote>q</blockquote>x",
         "TextRun(, RunStyle(bar)) | TextRun(q, RunStyle(quote)) | TextRun(\\nx, RunStyle())"},
        {"", ""},
        {"<script>x</script>", ""},
        {"<img data-mx-emoticon src=\"mxc://s/e\" alt=\" :cat: \">",
         "TextRun(\xEF\xBF\xBC, RunStyle(emoji: mxc://s/e))"},
        {"<img data-mx-emoticon src=\"https://s/e\" alt=\":cat:\">", "TextRun(:cat:, RunStyle())"},
    };
    // Each failure prints the HTML of its row.
    for (const auto& c : cases)
        EXPECT_EQ(shown(parseMessageHtml(QString::fromUtf8(c.html))), std::string(c.runs)) << c.html;
}

TEST(MessageHtml, CapsEveryInlineEmojiImage) {
    // Past the cap no image starts a load: one with alt text becomes the text, one without becomes nothing.
    QString html;
    // All these images share one source and so one style, which is why their placeholders merge
    // into a single run.
    for (int i = 0; i < kMaxInlineEmoji; ++i) html += u"<img data-mx-emoticon src=\"mxc://s/e\">"_s;
    html += u"<img data-mx-emoticon src=\"mxc://s/e\" alt=\":a:\"><img data-mx-emoticon src=\"mxc://s/e\">"_s;
    const auto runs = parseMessageHtml(html);
    ASSERT_EQ(runs.size(), 2);
    // One U+FFFC per image up to the cap, and none of the images past it.
    EXPECT_EQ(runs[0].text, QString(kMaxInlineEmoji, QChar(0xFFFC)));
    // The alt text past the cap carries the default style, not an emoji style.
    EXPECT_EQ(runs[1], (TextRun{u":a:"_s, {}}));
}

TEST(MessageHtml, SurvivesDeepNesting) {
    // Twenty thousand unclosed bold tags; the test asks only that parsing returns.
    const QString html = u"<b>"_s.repeated(20000) + u"x"_s;
    EXPECT_NO_FATAL_FAILURE(parseMessageHtml(html));
}

// textBlocks starts a quote block for quote-styled runs and a plain block for the rest. The empty
// bar runs seen in parseMessageHtml output do not appear in any block. The line feed between two
// quoted paragraphs stays inside the quote block as an unstyled run.
TEST(MessageHtml, GroupsRunsIntoBlocks) {
    struct Case {
        const char* html;
        const char* blocks;
    };
    const Case cases[] = {
        {"<blockquote>q</blockquote>x",
         "TextBlock(quote, [TextRun(q, RunStyle(quote))]) | TextBlock([TextRun(x, RunStyle())])"},
        {"<p>a</p><p>b</p>", "TextBlock([TextRun(a\\n\\nb, RunStyle())])"},  // blank lines between plain lines stay
        {"<blockquote><p>a</p><p>b</p></blockquote>",
         "TextBlock(quote, [TextRun(a, RunStyle(quote)), TextRun(\\n, RunStyle()), TextRun(b, RunStyle(quote))])"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shown(textBlocks(parseMessageHtml(QString::fromUtf8(c.html)))), std::string(c.blocks)) << c.html;
}

// The second option is false in every case here. With desktop off, mail addresses and #tags stay
// plain text. A closing parenthesis that pairs with one inside the address stays part of it, and
// the unpaired ones are left out. An @ starts a mention after "(" but not after a letter, as in
// "x@bob". Spaces are kept exactly, unlike in HTML parsing.
TEST(MessageHtml, LinksPlainText) {
    struct Case {
        const char* text;
        bool desktop;
        const char* runs;
    };
    const Case cases[] = {
        {"(see http://a.org/x(y))) now", false,
         "TextRun((see , RunStyle()) | TextRun(http://a.org/x(y), RunStyle(link: http://a.org/x(y))) | TextRun()) now, "
         "RunStyle())"},
        {"(@bob", false, "TextRun((, RunStyle()) | TextRun(@bob, RunStyle(link: ravlen-mention:bob))"},
        {"x@bob", false, "TextRun(x@bob, RunStyle())"},
        {"mail a@b.org #tag", false, "TextRun(mail a@b.org #tag, RunStyle())"},
        {"  keep  as is ", false, "TextRun(  keep  as is , RunStyle())"},
        {"", false, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shown(linkifyText(QString::fromUtf8(c.text), {c.desktop, false})), std::string(c.runs)) << c.text;
    // With desktop on, the mail address becomes the second run, after "mail ", linked as mailto:.
    const auto desktop = linkifyText(u"mail a@b.org #tag"_s, {true, false});
    ASSERT_GE(desktop.size(), 2);
    EXPECT_EQ(desktop[1].style.link, u"mailto:a@b.org"_s);
}

TEST(MessageHtml, TellsLinksShownAsThemselves) {
    // Surrounding spaces, letter case, a missing scheme and trailing slashes do not stop text from
    // counting as its link. Another host, or blank text, never counts.
    EXPECT_TRUE(formatted_text::linkShownAsItself(u" A.org/X/ "_s, u"https://a.org/x"_s));
    EXPECT_TRUE(formatted_text::linkShownAsItself(u"https://a.org//"_s, u"https://a.org"_s));
    EXPECT_FALSE(formatted_text::linkShownAsItself(u"b.org"_s, u"https://a.org"_s));
    EXPECT_FALSE(formatted_text::linkShownAsItself(u"  "_s, u"https://a.org"_s));
}

// Any sender chooses the text: the reader's work follows its length, never its square. Four
// times the input may take four times as long; the margin is wide so a busy machine passes,
// and a quadratic reader (sixteen times) still fails.
TEST(MessageHtml, WorkGrowsWithTheLengthOfHostileTexts) {
    // Each row holds a label for the failure message, a builder of the hostile text for a size n,
    // and the base n.
    struct Case {
        const char* why;
        QString (*text)(int);
        int n;
    };
    const Case cases[] = {
        {"an address with a long run of closing brackets",
         [](int n) -> QString { return u"https://a.b/"_s + QString(n, QChar(u')')); }, 16000},
        {"many list items without their end tags", [](int n) -> QString { return u"<li>x"_s.repeated(n); }, 3000},
        {"many paragraphs", [](int n) -> QString { return u"<p>x  </p>"_s.repeated(n); }, 3000},
        {"many addresses and names", [](int n) -> QString { return u"https://a.b/c @bob "_s.repeated(n); }, 2000},
    };
    for (const auto& c : cases) {
        // The same builder at n and at 4n.
        const QString small = c.text(c.n), large = c.text(4 * c.n);
        const double once = bestMs([&] { parseMessageHtml(small); });
        const double four = bestMs([&] { parseMessageHtml(large); });
        // Linear work gives about 4 × once and quadratic work about 16 × once. With once = 10 ms
        // the limit is 8 × 10 + 20 = 100 ms, which a quadratic 160 ms fails. The added 20 ms keeps
        // very short runs from failing on timer noise.
        EXPECT_LT(four, 8 * once + 20) << c.why << ": " << once << " ms, then " << four << " ms";
    }
    // Still the same result: only the brackets without a partner are cut.
    EXPECT_EQ(trimAddress(u"https://a.b/(x)"_s + QString(1000, QChar(u')'))), u"https://a.b/(x)"_s);
}
