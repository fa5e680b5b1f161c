/*
 * Checks hit-testing, word and line lookup, selection geometry and painting of FormattedText built
 * from message HTML. textOf parses the HTML into blocks and lays them out with one fixed look, so
 * positions are repeatable. middleOf turns a drawn-text offset into a point through
 * selectionBoxes. Every test then works in offsets found by searching drawnText, so the
 * expectations follow the drawn string rather than hard-coded indices.
 */
#include "widgets/formatted_text.h"

#include <QImage>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Font, size and colours are fixed so every layout below is the same. The default width of 300
// keeps these short samples on few lines.
FormattedText textOf(const QString& html, double width = 300) {
    MessageTextLook look;
    look.font.setFamily(u"Open Sans"_s);
    look.font.setPixelSize(16);
    look.text = Qt::black;
    look.link = Qt::blue;
    look.accent = Qt::blue;
    look.quoteFill = QColor(0, 0, 255, 30);
    return FormattedText(message_html::textBlocks(message_html::parseMessageHtml(html)), look, width);
}

// The middle of the character at a drawn-text offset.
QPointF middleOf(const FormattedText& text, int offset) {
    // A one-character range is expected to give exactly one box. A character split across lines,
    // or a lone line feed (which gets no box, as tested below), fails this check, and value(0)
    // then yields an empty rectangle whose centre is (0, 0).
    const auto boxes = text.selectionBoxes(offset, offset + 1);
    EXPECT_EQ(boxes.size(), 1) << offset;
    return boxes.value(0).center();
}

}  // namespace

TEST(TextHandle, TellsActiveSpansFromPlainText) {
    const auto text = textOf(u"go <a href=\"https://a.org\">there</a> <code>x = 1</code> "
                             u"<span data-mx-spoiler><a href=\"https://s.org\">hidden</a></span>"
                             u"<blockquote>quoted</blockquote>"_s);
    const QString drawn = text.drawnText();
    // The code span's expected handler carries its own drawn offset: if "x = 1" starts at 9, the
    // handler is "code:9".
    const int code = int(drawn.indexOf(u"x = 1"_s)), hidden = int(drawn.indexOf(u"hidden"_s));
    struct Case {
        int offset;
        bool shown;
        std::optional<QString> handler, link;
    };
    // The cases cover plain text (offset 0, no handler), the middle of a link, the middle of
    // inline code, and one spoilered link seen both covered and revealed.
    const Case cases[] = {
        {0, false, std::nullopt, std::nullopt},
        {int(drawn.indexOf(u"there"_s)) + 1, false, u"https://a.org"_s, u"https://a.org"_s},
        {code + 2, false, u"code:"_s + QString::number(code), std::nullopt},
        // A covered spoiler hides the link under it until it is revealed.
        {hidden + 1, false, u"spoiler"_s, std::nullopt},
        {hidden + 1, true, u"https://s.org"_s, u"https://s.org"_s},
    };
    for (const auto& c : cases) {
        const QPointF at = middleOf(text, c.offset);
        EXPECT_TRUE(text.overText(at)) << c.offset;
        // The second argument tells whether spoilers are revealed. It decides whether the spoiler
        // or the link under it answers.
        EXPECT_EQ(text.handlerAt(at, c.shown), c.handler) << c.offset;
        EXPECT_EQ(text.linkAt(at, c.shown), c.link) << c.offset;
    }
    // Below the last line: no character, no handler, but still an offset on the nearest line.
    const QPointF below(5, text.size().height() + 40);
    EXPECT_FALSE(text.overText(below));
    EXPECT_EQ(text.handlerAt(below, false), std::nullopt);
    // The nearest offset falls on the last line, the quote, so it lies between the start of
    // "quoted" and the end of the drawn text.
    const int nearest = text.nearestOffset(below);
    EXPECT_GE(nearest, int(drawn.indexOf(u"quoted"_s)));
    EXPECT_LE(nearest, int(drawn.size()));
    // Left of the quoted paragraph: not over its text, the offset at its line's start.
    const QPointF quoted = middleOf(text, int(drawn.indexOf(u"quoted"_s)));
    EXPECT_FALSE(text.overText(QPointF(2, quoted.y())));
    // A point beside a line maps to that line's first offset, here the start of "quoted".
    EXPECT_EQ(text.nearestOffset(QPointF(2, quoted.y())), int(drawn.indexOf(u"quoted"_s)));
}

TEST(TextHandle, FindsWordsAndLines) {
    const auto text = textOf(u"alpha beta<br><blockquote>one two</blockquote>"_s);
    const QString drawn = text.drawnText();  // "alpha beta\n", the quote block after the line feed
    const int quote = int(drawn.indexOf(u"one"_s));
    const int firstEnd = int(drawn.indexOf(u"beta"_s)) + 4;
    using Range = std::pair<int, int>;
    struct Case {
        int offset;
        Range word;
    };
    // Offset 1 lies in "alpha" and gives [0, 5). Offset 7 lies in "beta", which starts at 6, and
    // gives [6, 10). "one two" is 7 characters, so quote + 7 is its end and gives "two" at [quote
    // + 4, quote + 7).
    const Case words[] = {
        {1, {0, 5}},
        {7, {6, 10}},
        {quote + 7, {quote + 4, quote + 7}},  // the very end of a paragraph: its last word
        {quote, {quote, quote + 3}},
    };
    for (const auto& c : words) EXPECT_EQ(text.wordAt(c.offset), c.word) << c.offset;
    // The same Case struct is reused, with its word field holding the expected line range. Offsets
    // of -4 and 999 are clamped to the first and the last line.
    const Case lines[] = {
        {0, {0, int(drawn.indexOf(u'\n'))}},
        {quote, {quote, int(drawn.size())}},  // right after a line feed: the following line
        {-4, {0, int(drawn.indexOf(u'\n'))}},
        {999, {int(drawn.lastIndexOf(u'\n')) + 1, int(drawn.size())}},
    };
    for (const auto& c : lines) EXPECT_EQ(text.paragraphAt(c.offset), c.word) << c.offset;
    EXPECT_GE(firstEnd, 0);
}

TEST(TextHandle, EmptyBlockGivesAnEmptyWord) {
    // Blocks are passed directly: the first has no runs, the second holds one run "x". The look is
    // a default MessageTextLook.
    FormattedText text({{{}, false}, {{{u"x"_s, {}}}, false}}, MessageTextLook{}, 200);
    // An empty block yields (0, 0). No word is taken from the following block.
    EXPECT_EQ(text.wordAt(0), std::make_pair(0, 0));
}

TEST(TextHandle, SelectionPaintsInBothBlocksAndNotTheLineFeed) {
    const auto text = textOf(u"first<blockquote>second</blockquote>"_s);
    const QString drawn = text.drawnText();
    const int feed = int(drawn.indexOf(u'\n'));
    ASSERT_GT(feed, 0);
    // From feed - 2 to feed + 3: the last two characters of "first", the line feed, and the first
    // two of "second". That makes one box per block, and the first box lies above the second.
    const auto across = text.selectionBoxes(feed - 2, feed + 3);
    ASSERT_EQ(across.size(), 2);
    EXPECT_LT(across[0].bottom(), across[1].bottom());
    EXPECT_TRUE(text.selectionBoxes(feed, feed + 1).isEmpty());  // the line feed alone
    // Unlike the boxes, plain() keeps the line feed in the copied text.
    EXPECT_EQ(text.plain(feed - 2, feed + 3), drawn.mid(feed - 2, 5));

    // Painted behind the text in the given colour.
    QImage image(320, 120, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    FormattedText::PaintOptions o;
    o.selection = std::make_pair(0, 2);
    o.selectionColor = QColor(255, 0, 0, 100);
    // Only characters 0 and 1 are selected. The selection colour is red at alpha 100.
    text.paint(p, QPointF(0, 0), o);
    p.end();
    const QRectF box = text.selectionBoxes(0, 2).value(0);
    const QColor corner = image.pixelColor(box.topLeft().toPoint() + QPoint(1, 1));
    // If red at alpha 100 is blended over white, the pixel is about (255, 155, 155), so red leads
    // green by far more than the 40 required. The one-pixel inset keeps the sample off the box's
    // edge.
    EXPECT_GT(corner.red(), corner.green() + 40);
}

TEST(TextHandle, CustomEmojiTakeTheirPlaceInTheLine) {
    // The emoji sits between "a" and "b" and takes drawn offset 1.
    const auto text = textOf(u"a<img data-mx-emoticon src=\"mxc://s/cat\" alt=\":cat:\" height=\"32\">b"_s);
    ASSERT_EQ(text.emojiBoxes().size(), 1);
    const auto& e = text.emojiBoxes()[0];
    EXPECT_EQ(e.emoji.mxc, u"mxc://s/cat"_s);
    // 16 px text: a place 24 wide, the picture 24 × 24 centred on the line.
    const QRectF place = text.selectionBoxes(1, 2).value(0);
    EXPECT_NEAR(place.width(), 24, 0.6);
    EXPECT_NEAR(e.box.width(), 24, 1e-9);
    EXPECT_NEAR(e.box.center().y(), place.center().y(), 0.01);
    int drawn = 0;
    QImage image(100, 60, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    FormattedText::PaintOptions o;
    // paint hands each emoji to this callback together with its box. The test counts the calls and
    // compares each box with emojiBoxes.
    o.drawEmoji = [&](QPainter&, const message_html::InlineEmoji& emoji, const QRectF& box) {
        EXPECT_EQ(emoji.alt, u":cat:"_s);
        EXPECT_EQ(box, e.box);
        ++drawn;
    };
    text.paint(p, QPointF(0, 0), o);
    EXPECT_EQ(drawn, 1);
}
