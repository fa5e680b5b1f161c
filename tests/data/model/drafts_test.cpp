/*
 * Tests drafts, which turns a ChatDraft into the JSON object it is written as and reads one back,
 * dropping only the parts that are wrong. It also converts between drafts and the input field,
 * where each custom emoji is a single private-use character. Further cases cover the plain-text
 * preview, deciding between a server draft and a local one, and the text mark that ties stored
 * styles to one exact text. Offsets and lengths are in UTF-16 units throughout, so an emoji
 * outside the basic plane counts as 2.
 */
#include "data/model/drafts.h"

#include "platform/json/json.h"
#include "tests/data/text_printers.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Takes start and end, while the JSON uses offset and length: R(link, 8, 9) is written as offset
// 8, length 1.
StyleRange R(StyleKind k, int s, int e, std::optional<QString> url = std::nullopt) {
    return {k, s, e, url};
}

boost::json::object parsed(const char* text) {
    return *json::parseObject(std::string_view(text));
}

std::string written(const boost::json::object& o) {
    return json::write(o);
}

// A custom emoji whose still image is its own mxc and whose alt is one emoji of two UTF-16 units.
CustomEmoji smile() {
    CustomEmoji e;
    e.mxc = u"mxc://x.org/s"_s;
    e.still = e.mxc;
    e.alt = u"\U0001F600"_s;
    return e;
}

}  // namespace

TEST(Drafts, TextMark) {
    // The mark is a 32-bit number computed from the text. Pinning these values keeps stored marks
    // stable, because styles are read only when their mark matches the text.
    EXPECT_EQ(drafts::draftTextMark(u""), 2166136261u);
    EXPECT_EQ(drafts::draftTextMark(u"abc"), 2921240957u);
}

// Keys appear in a fixed order, and optional ones only when set: a draft with empty text writes
// just ts.
TEST(Drafts, ContentIsWrittenInOrderWithOptionalKeys) {
    ChatDraft plain;
    plain.text = u"hi"_s;
    plain.time = QDateTime::fromMSecsSinceEpoch(1700000000123);
    EXPECT_EQ(written(drafts::draftContent(plain)), R"({"text":"hi","ts":1700000000123})");

    ChatDraft empty;
    empty.time = plain.time;
    EXPECT_EQ(written(drafts::draftContent(empty)), R"({"ts":1700000000123})");

    auto full = plain;
    full.text = u"@bob \U0001F600 x"_s;
    full.replyTo = u"$e"_s;
    full.mentions = {Mention{u"@bob"_s, u"@b:x.org"_s}};
    auto e = smile();
    e.still = u"mxc://x.org/t"_s;
    e.telegramId = u"5"_s;
    e.pack = u"p"_s;
    e.repaint = true;
    // Offset 5 is just after "@bob ", and length 2 covers the emoji's two UTF-16 units.
    full.emoji = {DraftEmoji{5, 2, e}};
    full.styles = {R(StyleKind::bold, 0, 4), R(StyleKind::link, 8, 9, u"https://x.org"_s)};
    // The styles object carries the mark of the full text.
    const auto mark = std::to_string(drafts::draftTextMark(full.text));
    EXPECT_EQ(
        written(drafts::draftContent(full)),
        R"({"text":"@bob 😀 x","reply_to":"$e","ts":1700000000123,"mentions":[{"text":"@bob","user_id":"@b:x.org"}],)"
        R"("emoji":[{"offset":5,"length":2,"mxc":"mxc://x.org/s","alt":"😀","tg_id":"5","still":"mxc://x.org/t","pack":"p","repaint":true}],)"
        R"("styles":{"of":)" +
            mark +
            R"(,"ranges":[{"offset":0,"length":4,"kind":"bold"},{"offset":8,"length":1,"kind":"link","url":"https://x.org"}]}})");

    // What is written reads back the same.
    EXPECT_EQ(drafts::draftOf(drafts::draftContent(full)), full);
}

// Only a missing object gives no draft. A present object with wrong types still yields a draft,
// empty and at time 0.
TEST(Drafts, ReadingDropsOnlyWhatIsWrong) {
    EXPECT_EQ(drafts::draftOf(std::optional<boost::json::object>{}), std::nullopt);

    const auto odd = drafts::draftOf(parsed(R"({"text":5,"reply_to":"","ts":-3,"mentions":"x","emoji":{}})"));
    ASSERT_TRUE(odd);
    EXPECT_TRUE(odd->isEmpty());
    EXPECT_EQ(odd->time.toMSecsSinceEpoch(), 0);

    // A time past what can be represented loses the time only.
    const auto far = drafts::draftOf(parsed(R"({"text":"a","ts":9000000000000000000})"));
    ASSERT_TRUE(far);
    EXPECT_EQ(far->text, u"a"_s);
    EXPECT_EQ(far->time.toMSecsSinceEpoch(), 0);
    EXPECT_EQ(drafts::draftOf(parsed(R"({"ts":12.0})"))->time.toMSecsSinceEpoch(), 0);  // not a whole number

    // A mention survives only with non-empty text, a user id, no earlier duplicate, and text still
    // found in the draft. "@gone!" is not in the text, and the first "@bobby" lacks a user id.
    const auto mentioned = drafts::draftOf(parsed(
        R"({"text":"@b and @b, @gone; @bobby","mentions":[{"text":"@b","user_id":"@b:x"},{"text":"@b","user_id":"@b:x"},)"
        R"({"text":"@gone!","user_id":"@g:x"},{"text":"","user_id":"@e:x"},{"text":"@bobby"},{"text":"@bobby","user_id":"@bb:x"}]})"));
    EXPECT_EQ(mentioned->mentions, (QList<Mention>{{u"@b"_s, u"@b:x"_s}, {u"@bobby"_s, u"@bb:x"_s}}));
}

// 19999 'a' plus two more units: "bc" is cut to 20000. The emoji would be split there, so its
// whole pair is dropped, leaving 19999.
TEST(Drafts, LongTextIsCutWithoutSplittingAPair) {
    const QString base(19999, u'a');
    for (const auto& [tail, length] : {std::pair{u"bc"_s, 20000}, std::pair{u"\U0001F600"_s, 19999}}) {
        boost::json::object o;
        o["text"] = json::toValue(base + tail);
        EXPECT_EQ(drafts::draftOf(o)->text.size(), length);
    }
}

TEST(Drafts, ReadingEmoji) {
    // In "a😀b" the emoji sits at offset 1 with length 2, and the text is 4 units long.
    const char* text = R"("text":"a😀b")";
    struct Case {
        const char* why;
        std::string element;
        bool kept;
    };
    // Offset 0 covers "a" and half the emoji rather than the alt, and offset 3 plus length 2 runs
    // past 4. An mxc with spaces around it is still accepted.
    const Case cases[] = {
        {"good", R"({"offset":1,"length":2,"mxc":" mxc://x.org/s ","alt":"😀"})", true},
        {"alt no longer in the text", R"({"offset":0,"length":2,"mxc":"mxc://x.org/s","alt":"😀"})", false},
        {"not a media address", R"({"offset":1,"length":2,"mxc":"https://x.org/s","alt":"😀"})", false},
        {"past the end", R"({"offset":3,"length":2,"mxc":"mxc://x.org/s","alt":"😀"})", false},
        {"fractional offset", R"({"offset":1.0,"length":2,"mxc":"mxc://x.org/s","alt":"😀"})", false},
        {"missing alt", R"({"offset":1,"length":2,"mxc":"mxc://x.org/s"})", false},
    };
    for (const auto& c : cases) {
        const auto d = drafts::draftOf(parsed(("{" + std::string(text) + R"(,"emoji":[)" + c.element + "]}").c_str()));
        EXPECT_EQ(d->emoji.size(), c.kept ? 1 : 0) << c.why;
    }
    // Optional fields with bad values fall back to defaults while the emoji itself is kept: still
    // becomes the mxc, tg_id "0x1" gives no id, pack becomes empty and repaint false.
    const auto d = drafts::draftOf(parsed(
        R"({"text":"a😀b","emoji":[{"offset":1,"length":2,"mxc":"mxc://x.org/s","alt":"😀","still":"bad","tg_id":"0x1","pack":3,"repaint":1}]})"));
    ASSERT_EQ(d->emoji.size(), 1);
    const auto& e = d->emoji.first().emoji;
    EXPECT_EQ(e.mxc, u"mxc://x.org/s"_s);
    EXPECT_EQ(e.still, e.mxc);
    EXPECT_EQ(e.telegramId, std::nullopt);
    EXPECT_EQ(e.pack, u""_s);
    EXPECT_FALSE(e.repaint);
}

TEST(Drafts, ReadingStyles) {
    const QString text = u"hello world"_s;
    const auto mark = std::to_string(drafts::draftTextMark(text));
    // Builds a draft of "hello world" with the given mark and ranges and returns the styles read.
    const auto read = [&](const std::string& of, const std::string& ranges) {
        return drafts::draftOf(
                   parsed(
                       (R"({"text":"hello world","styles":{"of":)" + of + R"(,"ranges":[)" + ranges + "]}}").c_str()))
            ->styles;
    };
    EXPECT_EQ(read("1", R"({"offset":0,"length":5,"kind":"bold"})"), QList<StyleRange>{});  // other text
    // Of these, the ranges with zero length, a negative offset, an unknown kind, 9 + 3 past the 11
    // units, or a non-string url are dropped; a null url on a non-link kind is accepted.
    EXPECT_EQ(read(mark, R"({"offset":0,"length":5,"kind":"bold"},{"offset":1,"length":0,"kind":"bold"},)"
                         R"({"offset":-1,"length":2,"kind":"bold"},{"offset":0,"length":2,"kind":"shout"},)"
                         R"({"offset":9,"length":3,"kind":"italic"},{"offset":6,"length":5,"kind":"mono","url":null},)"
                         R"({"offset":6,"length":5,"kind":"strike","url":7})"),
              QList({R(StyleKind::bold, 0, 5), R(StyleKind::mono, 6, 11)}));
    // Links need an http or https address. An upper-case scheme with surrounding spaces still
    // passes, but the url is kept as written.
    EXPECT_EQ(read(mark, R"({"offset":0,"length":5,"kind":"link","url":"ftp://x.org"},)"
                         R"({"offset":6,"length":5,"kind":"link","url":" HTTPS://X.org "})"),
              QList{R(StyleKind::link, 6, 11, u" HTTPS://X.org "_s)});  // kept as written

    // 501 identical mono ranges plus one bold range: entries past 500 are not read, and identical
    // ranges collapse, so one mono range remains.
    std::string many;
    for (int i = 0; i < 501; ++i) many += std::string(i ? "," : "") + R"({"offset":0,"length":1,"kind":"mono"})";
    many += R"(,{"offset":5,"length":1,"kind":"bold"})";  // the 502nd
    EXPECT_EQ(read(mark, many), QList{R(StyleKind::mono, 0, 1)});
    std::string atEdge;
    // 499 + 2 = 501 entries: the bold range at offset 5 is the 500th and is kept, while the one at
    // 7 is the 501st and is dropped.
    for (int i = 0; i < 499; ++i) atEdge += R"({"offset":0,"length":1,"kind":"mono"},)";
    EXPECT_EQ(read(mark, atEdge + R"({"offset":5,"length":1,"kind":"bold"},{"offset":7,"length":1,"kind":"bold"})"),
              QList({R(StyleKind::mono, 0, 1), R(StyleKind::bold, 5, 6)}));
}

TEST(Drafts, FieldAndBack) {
    const QChar pua(0xE000);
    const auto emoji = smile();
    // Two spaces, "a", the private-use character, "b" and two spaces: 7 units in all.
    const QString input = u"  a"_s + pua + u"b  "_s;
    const auto draft = drafts::draftOfField({{pua, emoji}}, {}, u"$r"_s, {R(StyleKind::bold, 0, 7)}, input,
                                            QDateTime::fromMSecsSinceEpoch(5));
    // The outer spaces are trimmed, and the character is replaced by the emoji's alt, which takes
    // 2 units.
    EXPECT_EQ(draft.text, u"a\U0001F600b"_s);
    EXPECT_EQ(draft.emoji, QList{(DraftEmoji{1, 2, emoji})});
    // Bold over the whole field, 0 to 7, maps to the whole text, 0 to 4.
    EXPECT_EQ(draft.styles, QList{R(StyleKind::bold, 0, 4)});
    EXPECT_EQ(draft.replyTo, u"$r"_s);

    // The callback picks the character that shows each emoji. With the emoji back to one unit, the
    // style maps to 0 to 3.
    const auto field = drafts::fieldOf(draft, [&](const CustomEmoji&) { return pua; });
    EXPECT_EQ(field, (StyledText{u"a"_s + pua + u"b"_s, {R(StyleKind::bold, 0, 3)}}));

    // A boundary inside an alt text falls on the emoji's character; an overlapping entry stays text.
    auto overlapping = draft;
    // Italic 2 to 4 starts inside the first emoji's alt, which spans 1 to 3, so its start maps to
    // 1 and its end to 3.
    overlapping.styles = {R(StyleKind::italic, 2, 4)};
    // This second emoji at 2 to 4 overlaps the first one, so it stays text.
    overlapping.emoji.append(DraftEmoji{2, 2, emoji});
    const auto back = drafts::fieldOf(overlapping, [&](const CustomEmoji&) { return pua; });
    EXPECT_EQ(back, (StyledText{u"a"_s + pua + u"b"_s, {R(StyleKind::italic, 1, 3)}}));

    // Only remembered mentions still standing in the text are kept.
    const auto withMentions = drafts::draftOfField({}, {Mention{u"@bob"_s, u"@b:x"_s}, Mention{u"@ann"_s, u"@a:x"_s}},
                                                   std::nullopt, {}, u" hi @bob "_s, {});
    // "@ann" no longer appears in " hi @bob ".
    EXPECT_EQ(withMentions.mentions, QList{(Mention{u"@bob"_s, u"@b:x"_s})});
}

TEST(Drafts, Preview) {
    ChatDraft d;
    // Runs of spaces, tabs and line breaks become one space, and the ends are trimmed.
    d.text = u"one  \r\n \n\t two\n"_s;
    EXPECT_EQ(drafts::draftPreview(d), u"one two"_s);
    d.text = QString(200, u'x');
    // 200 characters are cut to 150.
    EXPECT_EQ(drafts::draftPreview(d).size(), 150);
}

TEST(Drafts, ServerAgainstLocal) {
    const auto at = [](qint64 ms, const char* text) {
        ChatDraft d;
        d.text = QString::fromUtf8(text);
        d.time = QDateTime::fromMSecsSinceEpoch(ms);
        return d;
    };
    // Each case gives the local draft, the server draft, whether the local one is still unsent,
    // and whether the server draft should replace it.
    struct Case {
        const char* why;
        std::optional<ChatDraft> local;
        ChatDraft server;
        bool unsent;
        bool wins;
    };
    // A cleared server draft has empty text at time 0 and wins only when the local draft was sent,
    // as do equal times. A newer server draft always wins, and an older one always loses.
    const Case cases[] = {
        {"no local", std::nullopt, at(1, "s"), true, true},
        {"cleared, local unsent", at(5, "l"), at(0, ""), true, false},
        {"cleared, local sent", at(5, "l"), at(0, ""), false, true},
        {"newer", at(5, "l"), at(6, "s"), true, true},
        {"older", at(5, "l"), at(4, "s"), false, false},
        {"equal, local unsent", at(5, "l"), at(5, "s"), true, false},
        {"equal, local sent", at(5, "l"), at(5, "s"), false, true},
    };
    for (const auto& c : cases) EXPECT_EQ(drafts::serverDraftWins(c.local, c.server, c.unsent), c.wins) << c.why;
}

TEST(Drafts, SameAsIgnoresTime) {
    ChatDraft a;
    a.text = u"x"_s;
    auto b = a;
    b.time = QDateTime::fromMSecsSinceEpoch(9);
    // sameAs compares content without time, while == also compares time.
    EXPECT_TRUE(a.sameAs(b));
    EXPECT_FALSE(a == b);
    b.styles = {R(StyleKind::bold, 0, 1)};
    EXPECT_FALSE(a.sameAs(b));
}
