/*
 * Checks messageMarkup, which turns a message's text, style ranges, mentions, custom emoji and
 * optional markdown into a plain body. When something needs formatting, it also produces an HTML
 * form. The file also checks the address checks that messageMarkup uses. A nullopt html means the
 * message carries no HTML at all. Plain text, refused links and refused emoji fall back to that.
 * The cases fix the tag nesting order, escaping, line-feed handling and which inputs are refused.
 */
#include "data/text/message_markup.h"

#include "tests/data/text_printers.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace message_markup;

namespace {

// Builds a StyleRange over the half-open span [s, e); url holds a link address, or for pre the
// code-block language.
StyleRange R(StyleKind k, int s, int e, std::optional<QString> url = std::nullopt) {
    return {k, s, e, url};
}

// The still image reuses the mxc address, and mxc and alt are taken as given, untrimmed, so cases
// can check what messageMarkup trims or refuses.
CustomEmoji emoji(const char* mxc, const char* alt, std::optional<QString> tg = std::nullopt) {
    CustomEmoji e;
    e.mxc = QString::fromUtf8(mxc);
    e.still = e.mxc;
    e.alt = QString::fromUtf8(alt);
    e.telegramId = tg;
    return e;
}

}  // namespace

TEST(MessageMarkup, Html) {
    struct Case {
        const char* why;
        QString text;
        MarkupInput input;
        QString body;
        std::optional<QString> html;
    };
    // In "crossing ranges reopen", bold [0,3) and italic [2,5) overlap on c, so italic closes with
    // bold at 3 and opens again for de, keeping the tags nested; line feeds become br except
    // inside pre, and a quote's own line feeds vanish around the blockquote.
    const Case cases[] = {
        {"plain", u"hi"_s, {}, u"hi"_s, std::nullopt},
        {"plain with a bracket", u"a<b"_s, {}, u"a<b"_s, std::nullopt},
        {"bold", u"a b c"_s, {.styles = {R(StyleKind::bold, 2, 3)}}, u"a b c"_s, u"a <b>b</b> c"_s},
        {"crossing ranges reopen",
         u"abcde"_s,
         {.styles = {R(StyleKind::bold, 0, 3), R(StyleKind::italic, 2, 5)}},
         u"abcde"_s,
         u"<b>ab<i>c</i></b><i>de</i>"_s},
        {"quote swallows its line feeds",
         u"x\nquote\ny"_s,
         {.styles = {R(StyleKind::quote, 2, 7)}},
         u"x\nquote\ny"_s,
         u"x<blockquote>quote</blockquote>y"_s},
        {"line feeds in a code block stay",
         u"a\nb"_s,
         {.styles = {R(StyleKind::pre, 0, 3)}},
         u"a\nb"_s,
         u"<pre><code>a\nb</code></pre>"_s},
        {"line feeds elsewhere break",
         u"a\nb <"_s,
         {.styles = {R(StyleKind::bold, 0, 1)}},
         u"a\nb <"_s,
         u"<b>a</b><br>b &lt;"_s},
        {"code block language",
         u"x"_s,
         {.styles = {R(StyleKind::pre, 0, 1, u"py"_s)}},
         u"x"_s,
         u"<pre><code class=\"language-py\">x</code></pre>"_s},
        {"language escaped",
         u"x"_s,
         {.styles = {R(StyleKind::pre, 0, 1, u"a\"b"_s)}},
         u"x"_s,
         u"<pre><code class=\"language-a&quot;b\">x</code></pre>"_s},
        {"all simple tags nest in order",
         u"x"_s,
         {.styles = {R(StyleKind::mono, 0, 1), R(StyleKind::spoiler, 0, 1), R(StyleKind::strike, 0, 1),
                     R(StyleKind::underline, 0, 1), R(StyleKind::italic, 0, 1), R(StyleKind::bold, 0, 1)}},
         u"x"_s,
         u"<b><i><u><del><span data-mx-spoiler><code>x</code></span></del></u></i></b>"_s},
        {"link",
         u"go"_s,
         {.styles = {R(StyleKind::link, 0, 2, u" HTTPS://X.org/a?b=%22c%22 "_s)}},
         u"go"_s,
         u"<a href=\"https://x.org/a?b=%22c%22\">go</a>"_s},
        {"ftp link dropped", u"go"_s, {.styles = {R(StyleKind::link, 0, 2, u"ftp://x.org"_s)}}, u"go"_s, std::nullopt},
        {"link without host dropped",
         u"go"_s,
         {.styles = {R(StyleKind::link, 0, 2, u"https:"_s)}},
         u"go"_s,
         std::nullopt},
        {"markdown", u"a **b** c"_s, {.markdown = true}, u"a b c"_s, u"a <b>b</b> c"_s},
        {"markdown off", u"a **b** c"_s, {}, u"a **b** c"_s, std::nullopt},
        {"ranges past the text are clamped", u"ab"_s, {.styles = {R(StyleKind::bold, 1, 9)}}, u"ab"_s, u"a<b>b</b>"_s},
    };
    for (const auto& c : cases) {
        // Link addresses are normalised before use: in the link row the blanks go and scheme and
        // host are lowered, while the path and its percent escapes stay; a refused link leaves its
        // text plain, so html stays nullopt.
        const auto m = messageMarkup(c.text, c.input);
        EXPECT_EQ(m.body, c.body) << c.why;
        EXPECT_EQ(m.html, c.html) << c.why;
    }
}

TEST(MessageMarkup, Mentions) {
    const Mention bob{u"@bob"_s, u"@bob:x.org"_s};
    // An id of "*" stands for the whole room: it sets room, adds no user id and gets no anchor.
    const Mention all{u"@room"_s, u"*"_s};
    const auto m = messageMarkup(u"hi @bob and @room, @bob"_s, {.mentions = {all, bob}});
    EXPECT_EQ(m.html, u"hi <a href=\"https://matrix.to/#/@bob:x.org\">@bob</a> and @room, "
                      u"<a href=\"https://matrix.to/#/@bob:x.org\">@bob</a>"_s);
    EXPECT_EQ(m.userIds, QStringList{u"@bob:x.org"_s});
    EXPECT_TRUE(m.room);

    const auto everybody = messageMarkup(u"@room"_s, {.mentions = {all}});
    EXPECT_EQ(everybody.html, u"@room"_s);  // no anchor, yet HTML
    EXPECT_TRUE(everybody.room);
    EXPECT_TRUE(everybody.userIds.isEmpty());

    // A crafted id cannot leave the attribute.
    const auto crafted = messageMarkup(u"@x"_s, {.mentions = {Mention{u"@x"_s, u"@x\"><script>"_s}}});
    EXPECT_EQ(crafted.html, u"<a href=\"https://matrix.to/#/@x&quot;&gt;&lt;script&gt;\">@x</a>"_s);

    // A mention wins over a link range under it.
    const auto linked =
        messageMarkup(u"@bob"_s, {.mentions = {bob}, .styles = {R(StyleKind::link, 0, 4, u"https://y.org"_s)}});
    // The link range's address is discarded and only the mention anchor is written, so no anchor
    // sits inside another.
    EXPECT_EQ(linked.html, u"<a href=\"https://matrix.to/#/@bob:x.org\">@bob</a>"_s);
}

TEST(MessageMarkup, CustomEmoji) {
    // The emoji map is keyed by this character, and each occurrence of it in the text is replaced
    // by the mapped emoji.
    const QChar pua(0xE000);
    const QString text = u"a"_s + pua + u"b"_s;
    // In the expected img, src has the blanks trimmed, alt doubles as title, the size is fixed at
    // 32, and the valid id lands in data-ravlen-tg-emoji.
    const auto good = messageMarkup(text, {.emoji = {{pua, emoji(" mxc://x.org/abc ", "\U0001F600", u"12345"_s)}}});
    EXPECT_EQ(good.body, u"a\U0001F600b"_s);
    EXPECT_EQ(good.html, u"a<img data-mx-emoticon src=\"mxc://x.org/abc\" alt=\"\U0001F600\" title=\"\U0001F600\" "
                         u"height=\"32\" width=\"32\" data-ravlen-tg-emoji=\"12345\">b"_s);

    // telegramEmojiIdOf refuses "0", so the img is still written, only without the id attribute;
    // alt and title are escaped.
    const auto noTelegramId = messageMarkup(text, {.emoji = {{pua, emoji("mxc://x.org/abc", "<3", u"0"_s)}}});
    EXPECT_EQ(noTelegramId.html,
              u"a<img data-mx-emoticon src=\"mxc://x.org/abc\" alt=\"&lt;3\" title=\"&lt;3\" height=\"32\" "
              u"width=\"32\">b"_s);

    // An address not in mxc form makes the emoji unusable: the body gets its alt text, and with
    // nothing else to format there is no HTML.
    const auto badAddress = messageMarkup(text, {.emoji = {{pua, emoji("https://x.org/abc", "<3")}}});
    EXPECT_EQ(badAddress.body, u"a<3b"_s);
    EXPECT_EQ(badAddress.html, std::nullopt);

    // The blank inside the mxc address fails the check; bold still needs HTML, so the alt text
    // appears there escaped, inside the b tag.
    const auto badInBold =
        messageMarkup(text, {.emoji = {{pua, emoji("mxc://x.org/a b", "<3")}}, .styles = {R(StyleKind::bold, 0, 3)}});
    EXPECT_EQ(badInBold.html, u"<b>a&lt;3b</b>"_s);
}

// In these cases linkAddressOf keeps http, https, mailto and tg addresses, trimmed with the host
// lowered. It refuses ftp and javascript, text without a scheme, and http forms that name no host.
TEST(MessageMarkup, LinkAddresses) {
    struct Case {
        const char* in;
        std::optional<QString> out;
    };
    const Case cases[] = {
        {"https://x.org/p", u"https://x.org/p"_s},
        {"  http://X.org  ", u"http://x.org"_s},
        {"mailto:a@x.org", u"mailto:a@x.org"_s},
        {"tg://resolve?domain=a", u"tg://resolve?domain=a"_s},
        {"ftp://x.org", std::nullopt},
        {"javascript:alert(1)", std::nullopt},
        {"https:", std::nullopt},
        {"http:///path", std::nullopt},
        {"x.org", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(linkAddressOf(QString::fromUtf8(c.in)), c.out) << c.in;
    EXPECT_EQ(linkAddressOf(std::nullopt), std::nullopt);
}

// telegramEmojiIdOf takes a positive decimal written in ASCII digits with nothing around it,
// fitting a signed 64-bit integer: 9223372036854775807 passes, one more does not, and 0 fails.
TEST(CustomEmojiChecks, AddressesAndTelegramIds) {
    struct Case {
        std::optional<QString> in;
        std::optional<QString> out;
    };
    const Case ids[] = {
        {u"1"_s, u"1"_s},
        {u"9223372036854775807"_s, u"9223372036854775807"_s},
        {u"9223372036854775808"_s, std::nullopt},  // above the signed 64-bit range
        {u"0"_s, std::nullopt},
        {u"00000000000000000001"_s, std::nullopt},  // 20 digits
        {u"12\n"_s, std::nullopt},                  // "$" alone would let a line feed through
        {u"\u0661\u0662"_s, std::nullopt},          // digits of other scripts are not digits here
        {u" 12"_s, std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : ids)
        EXPECT_EQ(custom_emoji::telegramEmojiIdOf(c.in), c.out) << c.in.value_or(u"-"_s).toStdString();
    // mxcAddressOf wants the lowercase mxc scheme and a server name, which may carry a port or be
    // a bracketed IPv6 literal. It also wants exactly one non-empty media id of ASCII letters,
    // digits and _-=.~. Blanks around the whole address are trimmed, but a line feed inside fails.
    const Case addresses[] = {
        {u" mxc://x.org:8448/a_b-c=.~ "_s, u"mxc://x.org:8448/a_b-c=.~"_s},
        {u"mxc://[::1]/a"_s, u"mxc://[::1]/a"_s},
        {u"mxc://x.org/a\nb"_s, std::nullopt},
        {u"mxc://x.org/a/b"_s, std::nullopt},
        {u"mxc://x.org/"_s, std::nullopt},
        {u"MXC://x.org/a"_s, std::nullopt},
        {u"mxc://x.org/\u00e4"_s, std::nullopt},
    };
    for (const auto& c : addresses)
        EXPECT_EQ(custom_emoji::mxcAddressOf(c.in), c.out) << c.in.value_or(u"-"_s).toStdString();
}
