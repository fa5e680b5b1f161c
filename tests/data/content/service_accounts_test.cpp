/*
 * Tests several content helpers against the same test domain: service account checks and client
 * content, language names and per-room language state, emoji groups parsed from a server reply,
 * and the search highlight and snippet. Each test builds JSON or text inline and compares the
 * helper's result with an exact expected value.
 */
#include "data/content/emoji_groups.h"
#include "data/content/service_accounts.h"
#include "data/strings/chat_languages.h"
#include "data/text/message_search.h"
#include "platform/json/json.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {
const QString domain = u"ravlen.test"_s;

// Dereferences json::parseObject, so the text must be a valid JSON object.
boost::json::object object(const char* text) {
    return *json::parseObject(text);
}
}  // namespace

// The pill shows only for the agent account on this domain, and only when com.ravlen.agent is an
// object whose pill is the boolean true. 1, "true" or a bare true do not count.
TEST(ServiceAccounts, AgentPillNeedsTheAgentAndABooleanTrue) {
    const QString agent = u"@ravlen=agent:ravlen.test"_s;
    struct Case {
        QString sender;
        const char* content;
        bool pill;
    };
    const Case cases[] = {
        {agent, R"({"com.ravlen.agent":{"pill":true}})", true},
        {agent, R"({"com.ravlen.agent":{"pill":1}})", false},
        {agent, R"({"com.ravlen.agent":{"pill":"true"}})", false},
        {agent, R"({"com.ravlen.agent":true})", false},
        {u"@ravlen=bot:ravlen.test"_s, R"({"com.ravlen.agent":{"pill":true}})", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(service_accounts::agentPill(c.sender, object(c.content), domain), c.pill) << c.content;
    // The agent and the bot count as verified only on this domain.
    EXPECT_TRUE(service_accounts::isVerifiedAccount(agent, domain));
    EXPECT_TRUE(service_accounts::isVerifiedAccount(u"@ravlen=bot:ravlen.test"_s, domain));
    EXPECT_FALSE(service_accounts::isVerifiedAccount(u"@ravlen=bot:other.test"_s, domain));
}

// The year is padded to four digits and the offset is written as ±HH:MM, with +00:00 rather than Z
// for UTC. QTimeZone takes seconds, so -(5 × 3600 + 30 × 60) = -19800 reads -05:30.
TEST(ServiceAccounts, LocalTimeCarriesItsOffset) {
    const QDate date(987, 3, 5);
    const QTime time(9, 7, 1);
    EXPECT_EQ(service_accounts::localTimeWithOffset(QDateTime(date, time, QTimeZone(-(5 * 3600 + 30 * 60)))),
              u"0987-03-05T09:07:01-05:30"_s);
    EXPECT_EQ(service_accounts::localTimeWithOffset(QDateTime(date, time, QTimeZone::utc())),
              u"0987-03-05T09:07:01+00:00"_s);
    // clientContent nests the language and this local time under com.ravlen.client.
    const auto content = service_accounts::clientContent(u"ru"_s, QDateTime(date, time, QTimeZone(3 * 3600)));
    EXPECT_EQ(json::write(content), R"({"com.ravlen.client":{"lang":"ru","local_time":"0987-03-05T09:07:01+03:00"}})");
}

TEST(ServiceAccounts, CommandsAndClientInfo) {
    // The command content carries both the slash body and the bare command name.
    EXPECT_EQ(json::write(service_accounts::agentCommandContent(AgentCommand::newDialog)),
              R"({"msgtype":"m.text","body":"/new","com.ravlen.agent.command":"new"})");
    EXPECT_EQ(service_accounts::commandBody(AgentCommand::tariff), u"/tariff"_s);
    // buildNumber reads a whole decimal text and gives 0 for anything else.
    EXPECT_EQ(service_accounts::buildNumber(u"118"_s), 118);
    EXPECT_EQ(service_accounts::buildNumber(u"11x"_s), 0);
    EXPECT_EQ(json::write(ClientInfo{u"2.1.70"_s, 118, u"linux"_s}.toJson()),
              R"({"version":"2.1.70","build":118,"platform":"linux"})");
}

// An unknown full code falls back to its language part, pt-BR to pt, and failing that to the code
// in capitals. A QLocale overload is also accepted.
TEST(Languages, NamesFallBackToTheLanguagePartThenCapitals) {
    struct Case {
        QString ui;
        QString code;
        QString name;
    };
    const Case cases[] = {
        {u"en"_s, u"pt-BR"_s, u"Portuguese"_s},
        {u"en"_s, u"xx-YY"_s, u"XX-YY"_s},
        {u"ru"_s, u"zh-TW"_s, u"Китайский (традиционный)"_s},
        {u"ru"_s, u"zh"_s, u"Китайский"_s},
        {u"de"_s, u"la"_s, u"Latin"_s},  // any other interface language reads English
    };
    for (const auto& c : cases) EXPECT_EQ(languages::languageName(c.ui, c.code), c.name) << c.code.toStdString();
    EXPECT_EQ(languages::languageName(QLocale(u"ru_RU"_s), u"en"_s), u"Английский"_s);
}

// Reporting the same code for a room twice leaves the state unchanged, while a new code replaces
// the old one.
TEST(Languages, SameCodeTwiceChangesTheStateOnce) {
    ChatLanguages languages;
    languages.found(u"!a"_s, u"en"_s);
    const auto copy = languages.state();
    languages.found(u"!a"_s, u"en"_s);
    EXPECT_EQ(languages.state(), copy);
    languages.found(u"!a"_s, u"de"_s);
    EXPECT_EQ(languages.state().value(u"!a"_s), u"de"_s);
}

// Groups are kept in reply order and dropped one at a time. A repeated icon id, an unknown kind,
// an icon id of 0 or one beyond the signed 64-bit range, and a non-object item each fall out, and
// empty emoticons are removed from a kept group. Of the eleven items, only icon ids 5,
// 9223372036854775807 and 8 survive.
TEST(EmojiGroups, MalformedGroupsAreDroppedOneByOne) {
    const auto reply = json::parse(R"({"groups":[
        {"icon_id":"5","kind":"normal","emoticons":["😀",""],"title":"Smile","icon":" mxc://ravlen.test/abc "},
        {"icon_id":"5","kind":"greeting","emoticons":["👋"]},
        {"icon_id":"6","kind":"greeting","emoticons":[""]},
        {"icon_id":"6","kind":"greeting","emoticons":["👋"]},
        {"icon_id":"7","kind":"other","emoticons":["x"]},
        {"icon_id":"0","kind":"normal","emoticons":["x"]},
        {"icon_id":"12345678901234567890","kind":"normal","emoticons":["x"]},
        {"icon_id":"9223372036854775808","kind":"normal","emoticons":["x"]},
        {"icon_id":"9223372036854775807","kind":"greeting","emoticons":["x"],"icon":"https://x/y"},
        {"icon_id":"8","kind":"normal","emoticons":["x"],"icon":"mxc://ravlen.test/abc\n"},
        "not an object"
    ]})");
    const auto groups = emoji_groups::emojiGroupsOf(*reply);
    ASSERT_EQ(groups.size(), 3);
    EXPECT_EQ(groups[0],
              (EmojiGroup{u"5"_s, u"mxc://ravlen.test/abc"_s, {u"😀"_s}, u"Smile"_s, EmojiGroupKind::normal}));
    // Group 6 was taken by its first element even though that one had no emoji.
    EXPECT_EQ(groups[1].iconId, u"9223372036854775807"_s);
    EXPECT_EQ(groups[1].icon, std::nullopt);  // not an mxc address: the group stays
    EXPECT_EQ(groups[1].kind, EmojiGroupKind::greeting);
    EXPECT_EQ(groups[2].icon, u"mxc://ravlen.test/abc"_s);  // trimmed before it is checked
    // A groups value that is an object yields no groups.
    EXPECT_TRUE(emoji_groups::emojiGroupsOf(*json::parse(R"({"groups":{}})")).isEmpty());
}

// Ranges are half-open and cover the whole matched word, and the query is trimmed and matched
// without regard to case. A match at a word start wins over one inside a word, so "claim" marks 12
// to 17 and not the tail of "reclaim". A blank query, no match or empty text give nothing.
TEST(MessageSearch, HighlightTakesTheLongestWordStart) {
    struct Case {
        QString text;
        QString query;
        std::optional<std::pair<int, int>> range;
    };
    const Case cases[] = {
        {u"reclaim the claim"_s, u"claim"_s, std::pair{12, 17}},  // not inside "reclaim"
        {u"hello world"_s, u"worx"_s, std::pair{6, 11}},          // three letters start the word
        {u"Hello, WORLD!"_s, u" world "_s, std::pair{7, 12}},
        {u"wa we"_s, u"we"_s, std::pair{3, 5}},
        {u"abc"_s, u"x"_s, std::nullopt},
        {u"abc"_s, u"  "_s, std::nullopt},
        {u""_s, u"a"_s, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(message_search::searchHighlightIn(c.text, c.query), c.range) << c.text.toStdString();
}

// Text of up to 120 characters comes back whole, and a 121-character text without the query is cut
// to 108. With a hit, the snippet starts with an ellipsis, keeps the 12 characters before the hit
// (11 x's and the space) and takes 120 characters from the hit on. Line feeds become spaces.
TEST(MessageSearch, SnippetCutsAroundTheHit) {
    const QString exactly120(120, u'a');
    EXPECT_EQ(message_search::searchSnippet(exactly120, u"b"_s), exactly120);
    const QString line121 = QString(121, u'a');
    EXPECT_EQ(message_search::searchSnippet(line121, u"b"_s), QString(108, u'a'));

    const QString text = QString(50, u'x') + u" needle"_s + QString(200, u'y');
    const QString snippet = message_search::searchSnippet(text, u"needle"_s);
    EXPECT_TRUE(snippet.startsWith(QChar(0x2026) + QString(11, u'x') + u" needle"_s)) << snippet.toStdString();
    EXPECT_EQ(snippet.size(), 1 + 12 + 120);
    EXPECT_EQ(message_search::searchSnippet(u"a\nb"_s, u"b"_s), u"a b"_s);
}
