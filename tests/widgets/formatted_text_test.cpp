/*
 * Tests FormattedText, the laid-out message body built from parsed message HTML, and the link tap
 * rules beside it. textOf runs the HTML through parseMessageHtml and textBlocks and lays the
 * blocks out with a fixed look and width, so every position checked comes from real layout. The
 * tests query search hits and their boxes, links and spoilers under a point, and where the last
 * line ends. They also check how painted spoiler ink changes with the shown flag and a circular
 * wipe. The last test runs linkTap over a table of links, shown texts, rules and handlers.
 */
#include "widgets/formatted_text.h"
#include "widgets/formatted_text_links.h"

#include <QImage>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace formatted_text;

namespace {

// Fixes the font family, pixel size and colours, so that the pixel checks below see known ink on a
// known layout; the width is 300 pixels by default.
FormattedText textOf(const char* html, double width = 300) {
    MessageTextLook look;
    look.font.setFamily(u"Open Sans"_s);
    look.font.setPixelSize(16);
    look.text = Qt::black;
    look.link = Qt::blue;
    look.accent = Qt::blue;
    look.quoteFill = QColor(0, 0, 255, 30);
    look.hitFill = QColor(0, 0, 255, 70);
    return FormattedText(message_html::textBlocks(message_html::parseMessageHtml(QString::fromUtf8(html))), look,
                         width);
}

}  // namespace

TEST(FormattedText, LightsTheHitOnlyInsideItsBlock) {
    const auto text = textOf("<blockquote>alpha beta</blockquote>gamma delta");
    struct Case {
        const char* query;
        std::optional<FormattedText::Hit> hit;
    };
    // A Hit holds a block index and start and end offsets within that block. "gam" lies in the
    // second block, 0 to 5; "beta" lies in the quote at 6 to 10; a blank query and an absent word
    // give no hit.
    const Case cases[] = {
        {"gam", FormattedText::Hit{1, 0, 5}},  // the whole word the query starts
        {"beta", FormattedText::Hit{0, 6, 10}},
        {"  ", std::nullopt},
        {"zeta", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(text.hitOf(QString::fromUtf8(c.query)), c.hit) << c.query;
    const auto boxes = text.hitBoxes({1, 0, 5});
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_GT(boxes[0].top(), text.hitBoxes({0, 6, 10}).value(0).bottom());  // the second block lies below the quote
}

TEST(FormattedText, FindsLinksAndSpoilersUnderThePointer) {
    const auto text = textOf("go <a href=\"https://a.org\">there</a> <span data-mx-spoiler>secret</span>");
    // The one spoiler must give exactly one box.
    ASSERT_EQ(text.spoilerBoxes().size(), 1);
    const QRectF spoiler = text.spoilerBoxes()[0];
    EXPECT_TRUE(text.spoilerAt(spoiler.center()));
    // A point over the spoiler finds the spoiler and no link.
    EXPECT_EQ(text.linkAt(spoiler.center()), std::nullopt);
    const int there = int(text.drawnText().indexOf(u"there"_s));
    bool found = false;
    // Walks along the spoiler's row from the left, a pixel at a time, to a point over the third
    // letter of "there", where the link's address must be reported.
    for (double x = 0; x < spoiler.left() && !found; x += 1) {
        if (text.offsetAt(QPointF(x, spoiler.center().y())) == there + 2) {
            EXPECT_EQ(text.linkAt(QPointF(x, spoiler.center().y())), u"https://a.org"_s);
            found = true;
        }
    }
    EXPECT_TRUE(found);
}

TEST(FormattedText, EndsTheLastLineOutsideQuotesOnly) {
    const auto plain = textOf("short");
    // For plain text the end point sits at the bottom right of the laid-out size, within one
    // pixel.
    ASSERT_TRUE(plain.lastLineEnd().point);
    EXPECT_NEAR(plain.lastLineEnd().point->x(), plain.size().width(), 1.0);
    EXPECT_NEAR(plain.lastLineEnd().point->y(), plain.size().height(), 1.0);
    const auto quoted = textOf("x<blockquote>q</blockquote>");
    // When a quote is the last block there is no end point, only the inQuote flag.
    EXPECT_FALSE(quoted.lastLineEnd().point);
    EXPECT_TRUE(quoted.lastLineEnd().inQuote);
}

TEST(FormattedText, HidesSpoilersUntilShownAndUncoversThemInsideTheWipe) {
    const auto text = textOf("<span data-mx-spoiler>WWWWWWWW</span>");
    const QRectF box = text.spoilerBoxes().value(0);
    const double middle = box.center().x();
    // Glyph ink left and right of the box's middle.
    const auto inkOf = [&](const FormattedText::PaintOptions& options) {
        QImage image(text.size().toSize() + QSize(4, 4), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter p(&image);
        text.paint(p, QPointF(0, 0), options);
        p.end();
        // Glyph strokes run at least three pixels down; dust particles do not.
        std::pair<int, int> dark{0, 0};
        const auto inked = [&](int x, int y) { return qGray(image.pixel(x, y)) < 60; };
        // The scan stays within the spoiler box and stops two rows short of its bottom, so y + 2
        // stays inside.
        for (int y = std::max(0, int(box.top())); y + 2 < std::min(image.height(), int(box.bottom())); ++y)
            for (int x = std::max(0, int(box.left())); x < std::min(image.width(), int(box.right())); ++x)
                if (inked(x, y) && inked(x, y + 1) && inked(x, y + 2)) ++(x < middle ? dark.first : dark.second);
        return dark;
    };
    const auto shown = inkOf({.spoilersShown = true});
    const auto hidden = inkOf({.spoilersShown = false});
    // Shown text must carry more than three times the stroke pixels of hidden text.
    EXPECT_GT(shown.first + shown.second, 3 * (hidden.first + hidden.second));
    // A circle grown from the left edge to a little short of the middle shows the left half only.
    const double radius = middle - box.left() - 8;
    const auto wiping =
        inkOf({.spoilersShown = false, .wipe = std::pair{QPointF(box.left(), box.center().y()), radius}});
    // The left half must gain clearly over hidden text, by more than three times plus 10 pixels.
    EXPECT_GT(wiping.first, 3 * hidden.first + 10);
    EXPECT_LE(wiping.second, hidden.second);
    // A wipe has no effect once the text is shown.
    EXPECT_EQ(inkOf({.spoilersShown = true, .wipe = std::pair{QPointF(), 1.0}}), shown);
}

TEST(LinkTaps, TakesTheNarrowestStep) {
    // all has every tap handler present; none has none.
    const TapHandlers all{true, true, true, true};
    const TapHandlers none{};
    const message_html::LinkRules desktop{true, false};
    struct Case {
        const char* link;
        const char* shown;
        message_html::LinkRules rules;
        TapHandlers handlers;
        bool control;
        LinkTap tap;
    };
    // Each row gives the link, its shown text, the rules, the handlers, whether control is held
    // and the expected tap; a default LinkTap means no step. A shown text naming another address
    // asks first, unless control is held.
    const Case cases[] = {
        {"ravlen-hashtag:news", "#news", desktop, all, false, {LinkStep::hashtag, u"#news"_s}},
        {"ravlen-hashtag:news", "#news", desktop, none, false, {}},  // outside a chat screen: nothing
        {"ravlen-command:/start", "/start", desktop, all, false, {LinkStep::command, u"/start"_s}},
        {"ravlen-mention:ann", "@ann", {}, all, false, {LinkStep::username, u"ann"_s}},
        {"ravlen-mention:ann", "@ann", {}, none, false, {}},
        {"https://matrix.to/#/@ann:s.org", "Ann", desktop, all, false, {LinkStep::user, u"@ann:s.org"_s}},
        // Mobile rules: the permalink goes out, without a question.
        {"https://matrix.to/#/@ann:s.org",
         "Ann",
         {},
         all,
         false,
         {LinkStep::open, u"https://matrix.to/#/@ann:s.org"_s}},
        {"https://a.org/x", "a.org/x", desktop, all, false, {LinkStep::open, u"https://a.org/x"_s}},
        {"https://evil.org", "bank.com", desktop, all, false, {LinkStep::ask, u"https://evil.org"_s}},
        {"https://evil.org", "bank.com", desktop, all, true, {LinkStep::open, u"https://evil.org"_s}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(linkTap(QString::fromUtf8(c.link), QString::fromUtf8(c.shown), c.rules, c.handlers, c.control), c.tap)
            << c.link;
    // hidesAddress is true when the shown text names a different host. It is false for a permalink
    // shown as a name and for an address shown without its scheme.
    EXPECT_TRUE(hidesAddress(u"https://evil.org"_s, u"bank.com"_s));
    EXPECT_FALSE(hidesAddress(u"https://matrix.to/#/@a:b"_s, u"A"_s));
    EXPECT_FALSE(hidesAddress(u"https://a.org"_s, u"a.org"_s));
}
