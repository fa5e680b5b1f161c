/*
 * Tests the rules for copying message text. HTML goes through parseMessageHtml and textBlocks, and
 * copiedText then cuts a character range out of the drawn text. selectedMessagesText joins whole
 * messages with a header per message, and copyReplyPreview flattens and shortens a reply preview.
 * Every case states the exact string expected.
 */
#include "widgets/message_copy.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace message_copy;
using message_html::TextBlock;

namespace {

// Parses the UTF-8 HTML and groups its runs into blocks, which is the same shape of input that
// copiedText takes.
QList<TextBlock> blocksOf(const char* html) {
    return message_html::textBlocks(message_html::parseMessageHtml(QString::fromUtf8(html)));
}

}  // namespace

// Offsets count characters of the drawn text, not of the HTML. In "see docs now", index 4 is the d
// of docs and 8 is the space after it, so 0..6 stops inside the link and 0..8 covers it whole.
// Link text that already reads as its address, and the matrix.to case, copy as their text alone. A
// quote ends with a line feed before the text that follows it. Of the two emoticons, only the one
// with alt text copies anything.
TEST(MessageCopy, CopiesRangesOfTheDrawnText) {
    struct Case {
        const char* html;
        int start, end;  // end -1: to the end
        const char* copy;
    };
    const Case cases[] = {
        {"see <a href=\"https://a.org/x\">docs</a> now", 0, -1, "see docs (https://a.org/x) now"},
        // A range that ends inside the link's words does not take the address; one that ends at its last character does.
        {"see <a href=\"https://a.org/x\">docs</a> now", 0, 6, "see do"},
        {"see <a href=\"https://a.org/x\">docs</a> now", 0, 8, "see docs (https://a.org/x)"},
        {"see <a href=\"https://a.org/x\">docs</a> now", 5, 8, "ocs (https://a.org/x)"},
        {"see <a href=\"https://a.org/x\">docs</a> now", 8, -1, " now"},
        // Split over styles, the link expands once after its last run.
        {"<a href=\"https://a.org\">a<b>b</b>c</a>", 0, -1, "abc (https://a.org)"},
        {"<a href=\"https://a.org/\">A.org</a>", 0, -1, "A.org"},
        {"<a href=\"https://matrix.to/#/@u:s\">U</a>", 0, -1, "U"},
        {"@anna x", 0, -1, "@anna x"},
        {"<blockquote>q</blockquote>x", 0, -1, "q\nx"},
        {"<blockquote>q</blockquote>x", 1, -1, "\nx"},
        {"<img data-mx-emoticon src=\"mxc://s/a\" alt=\":a:\"><img data-mx-emoticon src=\"mxc://s/b\">", 0, -1, ":a:"},
    };
    // A failure prints the HTML and the range, so the failing row can be found in the table.
    for (const auto& c : cases)
        EXPECT_EQ(copiedText(blocksOf(c.html), c.start, c.end).toStdString(), std::string(c.copy))
            << c.html << " " << c.start << ".." << c.end;
}

// One message copies as its bare body. Several messages each get a "[time] sender:" header, with
// the fourth value placed after the sender. A non-empty fifth value goes on its own "> " line
// before the body, while an empty one keeps header and body on one line. The sixth value gets its
// own line between the header and the body.
TEST(MessageCopy, JoinsSeveralMessages) {
    const CopiedMessage plain{u"1/2/26 9:00 AM"_s, u"Ann"_s, u"hi"_s};
    const CopiedMessage reply{u"1/2/26 9:01 AM"_s, u"Bob"_s, u"yes"_s, u"in reply to Ann"_s, u""_s};
    const CopiedMessage quoted{u"1/2/26 9:02 AM"_s, u"Bob"_s, u"ok"_s, u"in reply to Ann"_s, u"hi"_s};
    const CopiedMessage forward{u"1/2/26 9:03 AM"_s, u"Cy"_s,      u"fw"_s,
                                std::nullopt,        std::nullopt, u"Forwarded from Dee"_s};
    EXPECT_EQ(selectedMessagesText({plain}), u"hi"_s);
    EXPECT_EQ(selectedMessagesText({plain, reply, quoted, forward}),
              u"[1/2/26 9:00 AM] Ann: hi\n[1/2/26 9:01 AM] Bob in reply to Ann: yes\n"
              u"[1/2/26 9:02 AM] Bob in reply to Ann:\n> hi\nok\n[1/2/26 9:03 AM] Cy:\nForwarded from Dee\nfw"_s);
}

// Exactly 64 characters pass unchanged. The 65-character text (40 a's, a space, 24 b's) comes back
// as the 40 a's plus U+2026. Inner runs of spaces and line feeds become one space, and the ends
// are trimmed.
TEST(MessageCopy, ShortensReplyPreviews) {
    const QString exact(64, u'a');
    EXPECT_EQ(copyReplyPreview(exact), exact);
    const QString longer = QString(40, u'a') + u" "_s + QString(24, u'b');
    EXPECT_EQ(copyReplyPreview(longer), QString(40, u'a') + QChar(0x2026));
    EXPECT_EQ(copyReplyPreview(u" a \n  b "_s), u"a b"_s);
}
