#include "data/text/text_entities.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace text_entities;

namespace {

// "kind:piece" for each entity, joined by " | ": a failure shows what was found where.
std::string shown(const QString& text, bool botCommands) {
    QStringList parts;
    for (const auto& e : findTextEntities(text, botCommands))
        parts << kindName(e.kind) + u':' + text.mid(e.start, e.end - e.start);
    return parts.join(u" | "_s).toStdString();
}

struct Case {
    QString text;
    const char* found;
    bool botCommands = false;
};

void expectAll(const std::vector<Case>& cases) {
    for (const auto& c : cases) EXPECT_EQ(shown(c.text, c.botCommands), c.found) << c.text.toStdString();
}

}  // namespace

TEST(TextEntities, FindsAddressesByProtocolAndTopLevelDomain) {
    expectAll({
        {u"see example.com"_s, "url:example.com"},
        {u"see example.zz"_s, ""},                        // unknown top-level domain
        {u"ftp://example.zz"_s, "url:ftp://example.zz"},  // a valid protocol skips the domain check
        {u"gopher://example.com"_s, ""},
        {u"http://localhost"_s, "url:http://localhost"},  // one name after a protocol
        {u"EXAMPLE.COM"_s, "url:EXAMPLE.COM"},
        {u"сайт.рф и ещё"_s, "url:сайт.рф"},
        {u"a.example.com:8080/x"_s, "url:a.example.com:8080/x"},
        {u"x$example.com"_s, ""},  // glued to a word character before it
    });
}

TEST(TextEntities, EndsAddressesAtPunctuationAndUnmatchedBrackets) {
    expectAll({
        {u"example.com."_s, "url:example.com"},
        {u"example.com, next"_s, "url:example.com"},
        {u"example.com/a.b"_s, "url:example.com/a.b"},
        {u"example.com/page)"_s, "url:example.com/page"},
        {u"example.com/wiki/(a)"_s, "url:example.com/wiki/(a)"},
        {u"example.com/a(b]c"_s, "url:example.com/a"},  // a wrong closing bracket ends at its opening
        {u"example.com/a?!"_s, "url:example.com/a"},
        {u"example.com/a?b=1"_s, "url:example.com/a?b=1"},
        {u"example.com#top"_s, ""},  // neither "/" nor "?" after the host
        {u"example.com/a\u00A0b"_s, "url:example.com/a"},
        {u"(example.com/x)"_s, "url:example.com/x"},
    });
}

TEST(TextEntities, FindsEmailAddressesWithoutDomainCheck) {
    expectAll({
        {u"write to anna@example.com"_s, "email:anna@example.com"},
        {u"anna.b-c@example.zz"_s, "email:anna.b-c@example.zz"},
        // 33 letters are too long for a mention; a line feed is no part of a name
        {u"anna\n@aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.com"_s, "url:aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.com"},
        {u"anna@aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.com"_s, "email:anna@aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.com"},
        {u"@example.com"_s, "mention:@example"},
    });
}

TEST(TextEntities, FindsHashtagsAndMentions) {
    expectAll({
        {u"#tag"_s, "hashtag:#tag"},
        {u"#1234"_s, ""},
        {u"#a"_s, ""},
        {u"a#tag"_s, ""},
        {u"#tag@bot"_s, "hashtag:#tag@bot"},
        {u"(#tag)"_s, "hashtag:#tag"},
        {u"#тег."_s, "hashtag:#тег"},
        {u"#12 #ok"_s, "hashtag:#ok"},
        {u"@username"_s, "mention:@username"},
        {u"@1abc"_s, ""},
        {u"@abc_"_s, ""},
        {u"a@abc"_s, ""},
        {u"@1abc @bob"_s, "mention:@bob"},    // a rejected mention does not hide the next
        {u"hi\u2003@bob"_s, "mention:@bob"},  // Unicode white space separates
        {u"#tag😀"_s, "hashtag:#tag"},
        {u"@bob😀"_s, "mention:@bob"},
        {u"example.com/#tag"_s, "url:example.com/#tag"},  // entities never overlap
    });
}

TEST(TextEntities, FindsBotCommandsOnlyWhenAsked) {
    expectAll({
        {u"/start"_s, "botCommand:/start", true},
        {u"/start"_s, "", false},
        {u"/start@examplebot"_s, "botCommand:/start@examplebot", true},
        {u"/start@bot"_s, "botCommand:/start", true},  // a bot name needs 5 characters
        {u"/start😀"_s, "botCommand:/start", true},
        {u"a/start"_s, "", true},
        {u"/help and #tag"_s, "botCommand:/help | hashtag:#tag", true},
    });
}

TEST(TextEntities, KeepsPrioritiesBetweenPatternsAcrossSkippedStretches) {
    expectAll({
        {u"a.zz b.zz example.com"_s, "url:example.com"},  // rejected domains before an accepted one
        {u"a.zz@b.com"_s, "email:a.zz@b.com"},            // a rejected domain becomes the e-mail name
        {u"x.zz a@b.zz"_s, "email:a@b.zz"},
        {u"a.com x@b.zz"_s, "url:a.com | email:x@b.zz"},
        {u"@1abc.com"_s, ""},  // the rejected mention skips the domain in it
        {u"@1a @2b @bob example.com"_s, "mention:@bob | url:example.com"},
        {u"@1a @2b"_s, ""},
        {u"@bob.com"_s, "mention:@bob"},  // a mention before a domain at the same place
        {u"#tag@abc.com"_s, "hashtag:#tag@abc"},
        {u"#12 example.com"_s, "url:example.com"},
        {u"/start@examplebot.com"_s, "botCommand:/start@examplebot", true},
        {u"/start example.com/x"_s, "botCommand:/start | url:example.com/x", true},
        {u"example.com/start"_s, "url:example.com/start", true},
        {u"a.com/@bob @bob #ab/#cd"_s, "url:a.com/@bob | mention:@bob | hashtag:#ab | hashtag:#cd"},
        {u"x.zz/a.com/x @bob"_s, "url:a.com/x | mention:@bob"},
        {u"http://x.zz https://y.com"_s, "url:http://x.zz | url:https://y.com"},
        {u"ftp.zz://a.com"_s, "url:a.com"},
        {u"gopher://a.com b.com"_s, "url:b.com"},
        {u"mail me@a.zz, then #tag and @bob"_s, "email:me@a.zz | hashtag:#tag | mention:@bob", true},
        {u"a.com\xD800"_s, ""},  // a lone surrogate: nothing is found
        {u"#tag \xDC00"_s, ""},
    });
    const QString longName = QString(300, u'a');  // an e-mail name keeps its last 256 characters
    EXPECT_EQ(shown(longName + u"@b.zz"_s, false), "email:" + std::string(256, 'a') + "@b.zz");
}

TEST(TextEntities, EndsAddressesByBracketsAfterTheHost) {
    expectAll({
        {u"http://a.zz/x(y]"_s, "url:http://a.zz/x"},
        {u"a.com(b.com/x)"_s, "url:b.com/x"},  // an open bracket after the host is no address
        {u"a.com((x)]"_s, "url:a.com"},        // unless the wrong kind closes it
        {u"a.com(b.com(c.com/x)"_s, "url:c.com/x"},
        {u"a.com#b.com/x"_s, "url:b.com/x"},
        {u"a.com/x?!, b.com"_s, "url:a.com/x | url:b.com"},
        {u"a.com/x!!y"_s, "url:a.com/x!!y"},
        {u"a.com/..."_s, "url:a.com/"},
        {u"a.com/(b]c.com/"_s, "url:a.com/ | url:c.com/"},
    });
}

// Another user can send any body: the time grows with its length, not with its square.
TEST(TextEntities, LongBodiesOfShortPiecesAreReadInBoundedTime) {
    struct Body {
        QString piece;
        bool oneEach;
    };
    const Body bodies[] = {
        {u"a.zz "_s, false},   // domains with unknown endings
        {u"@1.zz "_s, false},  // rejected mentions before e-mail-like domains
        {u"a.com#"_s, false},  // hosts followed by what ends no address
        {u"a.com("_s, false},  // hosts followed by brackets never closed
        {u"x.comx "_s, false}, {u"a@b.zz "_s, true}, {u"/x "_s, true}, {u"a.com/(b]"_s, true},
    };
    for (const auto& b : bodies) {
        QString body;
        while (body.size() < 65536) body += b.piece;
        QElapsedTimer timer;
        timer.start();
        const auto found = findTextEntities(body, true);
        const qint64 ms = timer.elapsed();
        EXPECT_LT(ms, 300) << b.piece.toStdString();  // about 10 ms; a search per step took seconds
        EXPECT_EQ(found.size(), b.oneEach ? body.size() / b.piece.size() : 0) << b.piece.toStdString();
    }
}

TEST(TextEntities, GivesEntitiesInTextOrderWithUtf16Offsets) {
    const QString text = u"😀 @bob #tag example.com"_s;
    const QList<FoundEntity> expected{
        {TextEntityKind::mention, 3, 7}, {TextEntityKind::hashtag, 8, 12}, {TextEntityKind::url, 13, 24}};
    EXPECT_EQ(findTextEntities(text, false), expected);
    EXPECT_EQ(expected.first().toString(), u"FoundEntity(mention, 3, 7)"_s);
}

TEST(TextEntities, TargetsOfEntities) {
    struct Target {
        QString text;
        std::optional<QString> target;
    };
    const Target cases[] = {
        {u"example.com"_s, u"https://example.com"_s},
        {u"http://example.com/a"_s, u"http://example.com/a"_s},
        {u"anna@example.com"_s, u"mailto:anna@example.com"_s},
        {u"@alice"_s, u"ravlen-mention:alice"_s},
        {u"#tag"_s, u"ravlen-hashtag:tag"_s},
        {u"/start@examplebot"_s, u"ravlen-command:/start@examplebot"_s},
    };
    for (const auto& c : cases) {
        const auto found = findTextEntities(c.text, true);
        ASSERT_EQ(found.size(), 1) << c.text.toStdString();
        EXPECT_EQ(entityTarget(found.first(), c.text), c.target) << c.text.toStdString();
    }
}

TEST(TextEntities, PrivateLinksReadBack) {
    EXPECT_EQ(hashtagOfLink(hashtagLink(u"#tag"_s)), u"#tag"_s);
    EXPECT_EQ(hashtagOfLink(hashtagLink(u"тег"_s)), u"#тег"_s);
    EXPECT_EQ(hashtagLink(u"тег"_s), u"ravlen-hashtag:%D1%82%D0%B5%D0%B3"_s);
    EXPECT_EQ(botCommandOfLink(botCommandLink(u"/start@somebot"_s)), u"/start@somebot"_s);
    EXPECT_EQ(hashtagOfLink(u"ravlen-hashtag:"_s), std::nullopt);
    EXPECT_EQ(hashtagOfLink(u"ravlen-command:/x"_s), std::nullopt);
    EXPECT_EQ(botCommandOfLink(u"https://example.com/start"_s), std::nullopt);
}
