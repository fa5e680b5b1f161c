/*
 * Covers finding where known mentions sit in text, reading typed @username mentions, extracting
 * the query before the caret, filtering and ordering mention candidates, and the mention link
 * helpers. placesOf and idsOf reduce results to plain lists so they compare directly.
 */
#include "data/text/mentions.h"

#include "tests/data/text_printers.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace mentions;

namespace {

// Both share the "@bob" start, so the overlap case can show the longer text winning.
const Mention bob{u"@bob"_s, u"@bob:x.org"_s};
const Mention bobSmith{u"@bob smith"_s, u"@bs:x.org"_s};

QList<QPair<int, int>> placesOf(const QList<MentionSpan>& spans) {
    QList<QPair<int, int>> out;
    for (const auto& s : spans) out.append({s.start, s.end});
    return out;
}

// The username is optional and the last field is always left empty.
MentionCandidate member(const char* id, const char* name, std::optional<QString> username = std::nullopt) {
    return MentionCandidate{QString::fromUtf8(id), QString::fromUtf8(name), username, std::nullopt};
}

QStringList idsOf(const QList<MentionCandidate>& list) {
    QStringList out;
    for (const auto& c : list) out.append(c.userId);
    return out;
}

}  // namespace

TEST(Mentions, SpansAreWholeWords) {
    struct Case {
        QString text;
        QList<Mention> mentions;
        QList<QPair<int, int>> places;
    };
    // Spans are half-open index ranges, as in 3..7 for "@bob" in "hi @bob!". A match must not
    // touch a letter of any script, an underscore or an "@". The emoji is two UTF-16 units, so
    // @bob starts at 2. A mention with empty text finds nothing.
    const Case cases[] = {
        {u"hi @bob!"_s, {bob}, {{3, 7}}},
        {u"hi @bobby"_s, {bob}, {}},   // a letter follows
        {u"a@bob"_s, {bob}, {}},       // a letter comes before
        {u"x@@bob"_s, {bob}, {}},      // "@" counts as a word unit
        {u"\u0436@bob"_s, {bob}, {}},  // non-ASCII letters too
        {u"@bob_"_s, {bob}, {}},
        {u"hi @bob smith"_s, {bob, bobSmith}, {{3, 13}}},  // the longer one claims the place
        {u"@bob @bob"_s, {bob, bob}, {{0, 4}, {5, 9}}},    // given twice: once per place
        {u"\U0001F600@bob"_s, {bob}, {{2, 6}}},            // a surrogate unit is no word unit
        {u"abc"_s, {Mention{u""_s, u"@e:x.org"_s}}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(placesOf(mentionSpans(c.text, c.mentions)), c.places) << c.text.toStdString();
}

TEST(Mentions, TypedByUsername) {
    const QList<MentionCandidate> members{
        member("@a:x.org", "Alice", u"alice"_s), member("@b:x.org", "Bob", u"Bob"_s),
        member("*", "All", u"all"_s),         // the everybody row is never a member
        member("#bot:gif", "GIF", u"gif"_s),  // nor an inline bot
    };
    struct Case {
        QString text;
        bool everyone;
        QList<Mention> out;
    };
    // Usernames match case-insensitively, but the result keeps the typed spelling. A second
    // mention of the same user is dropped. The "@All" row appears only with the everyone flag. Any
    // Unicode white space or "(" may come before, a trailing underscore spoils the match, and a
    // Cyrillic letter does not count as a username letter.
    const Case cases[] = {
        {u"@All hi"_s, true, {{u"@All"_s, u"*"_s}}},
        {u"@All hi"_s, false, {}},
        {u"x@alice"_s, true, {}},
        {u"(@alice)"_s, true, {{u"@alice"_s, u"@a:x.org"_s}}},
        {u"@alice @ALICE @bob"_s, true, {{u"@alice"_s, u"@a:x.org"_s}, {u"@bob"_s, u"@b:x.org"_s}}},
        {u"@alice_x"_s, true, {}},
        {u"@gif"_s, true, {}},
        {u"a\u00a0@alice"_s, true, {{u"@alice"_s, u"@a:x.org"_s}}},  // Unicode white space counts
        {u"a\t@alice"_s, true, {{u"@alice"_s, u"@a:x.org"_s}}},
        {u"@\u0430lice"_s, true, {}},
        {u"@alice "_s + QChar(0xDC00),
         true,
         {{u"@alice"_s, u"@a:x.org"_s}}},  // a lone surrogate elsewhere  // Cyrillic a is not a username letter
    };
    for (const auto& c : cases) EXPECT_EQ(typedMentions(c.text, c.everyone, members), c.out) << c.text.toStdString();

    // A real member whose username is "all" still matches without the everyone flag.
    const QList<MentionCandidate> direct{member("@all:x.org", "Al", u"all"_s)};
    EXPECT_EQ(typedMentions(u"@all"_s, false, direct), QList<Mention>{(Mention{u"@all"_s, u"@all:x.org"_s})});
}

TEST(Mentions, QueryBeforeTheCaret) {
    struct Case {
        QString text;
        int caret;
        std::optional<MentionQuery> query;
    };
    // The query starts at an "@" at the start of the text or after white space, and runs to the
    // caret. It may hold spaces and further "@" signs. The reported position is that "@"'s index.
    // A caret at 0 or past the end gives nothing.
    const Case cases[] = {
        {u"hi @jo"_s, 6, MentionQuery{3, u"jo"_s}},
        {u"hi@jo"_s, 5, std::nullopt},
        {u"@"_s, 1, MentionQuery{0, u""_s}},
        {u"@jo smi"_s, 7, MentionQuery{0, u"jo smi"_s}},
        {u"a\n@x@y"_s, 6, MentionQuery{2, u"x@y"_s}},
        {u"@jo"_s, 0, std::nullopt},
        {u"@jo"_s, 4, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(mentionQueryOf(c.text, c.caret), c.query) << c.text.toStdString();
}

TEST(Mentions, CandidatesFilterAndOrder) {
    const auto john = member("@j:x.org", "John Smith", u"jsm"_s);
    const auto ann = member("@a:x.org", "Ann", std::nullopt);
    struct Case {
        const char* query;
        QStringList ids;
    };
    // A query matches the start of a name word or of the username, ignoring case. "john s" matches
    // word by word, but "ohn" in mid-word matches nothing.
    const Case cases[] = {
        {"sm", {u"@j:x.org"_s}}, {"john s", {u"@j:x.org"_s}}, {"ohn", {}},
        {"JS", {u"@j:x.org"_s}}, {"an", {u"@a:x.org"_s}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(idsOf(mentionCandidates({john, ann}, QString::fromUtf8(c.query))), c.ids) << c.query;

    const auto a = member("A", "a"), b = member("B", "b"), cc = member("C", "c");
    // Recent users come first in recent order, with repeats collapsed so B, A, B becomes B, A. The
    // rest follow in input order.
    EXPECT_EQ(idsOf(mentionCandidates({a, b, cc}, u""_s, {.recent = {u"B"_s, u"A"_s, u"B"_s}})),
              (QStringList{u"B"_s, u"A"_s, u"C"_s}));

    QList<MentionCandidate> bots;
    for (int i = 0; i < 6; ++i) bots.append(member(("#bot:b" + std::to_string(i)).c_str(), "bot", u"b%1"_s.arg(i)));
    // With an empty query only five of the six inline bots are listed, ahead of the everybody row
    // and then the members.
    const auto list = mentionCandidates({a}, u""_s, {.everyoneName = u"Everyone"_s, .inlineBots = bots});
    EXPECT_EQ(idsOf(list),
              (QStringList{u"#bot:b0"_s, u"#bot:b1"_s, u"#bot:b2"_s, u"#bot:b3"_s, u"#bot:b4"_s, u"*"_s, u"A"_s}));
    // The everybody row answers to "all" and to its own name only.
    EXPECT_EQ(idsOf(mentionCandidates({}, u"al"_s, {.everyoneName = u"Everyone"_s})), QStringList{u"*"_s});
    EXPECT_EQ(idsOf(mentionCandidates({}, u"ev"_s, {.everyoneName = u"Everyone"_s})), QStringList{u"*"_s});
    EXPECT_EQ(idsOf(mentionCandidates({}, u"x"_s, {.everyoneName = u"Everyone"_s})), QStringList{});
}

TEST(Mentions, CandidateMentionAndLinks) {
    // The mention text is "@" plus the username when there is one, and the display name otherwise.
    // Link helpers round-trip through the mention scheme without percent-decoding. An empty
    // username or another scheme gives nothing.
    EXPECT_EQ(member("@j:x.org", "John", u"jo"_s).mention(), (Mention{u"@jo"_s, u"@j:x.org"_s}));
    EXPECT_EQ(member("@j:x.org", "John").mention(), (Mention{u"John"_s, u"@j:x.org"_s}));
    EXPECT_EQ(usernameLink(u"alice"_s), u"ravlen-mention:alice"_s);
    EXPECT_EQ(usernameOfLink(u"ravlen-mention:alice"_s), u"alice"_s);
    EXPECT_EQ(usernameOfLink(u"ravlen-mention:a%20b"_s), u"a%20b"_s);  // not decoded
    EXPECT_EQ(usernameOfLink(u"ravlen-mention:"_s), std::nullopt);
    EXPECT_EQ(usernameOfLink(u"https://x.org/alice"_s), std::nullopt);
    EXPECT_EQ(Mention(u"@b"_s, u"@b:x"_s).toString(), u"Mention(@b, @b:x)"_s);
    EXPECT_EQ(MentionQuery(3, u"jo"_s).toString(), u"MentionQuery(3, jo)"_s);
}
