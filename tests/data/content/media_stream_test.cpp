/*
 * Tests media_stream::mediaStreamUri, which turns an mxc content address into a download address
 * under a base URL, and the mediaIdShape pattern it uses for media ids. An address is accepted
 * only when the user is signed in and its host is the own server or the Telegram bridge host. Its
 * path must also be a single id of 1 to 255 letters, digits, "_" or "-". The host and id are then
 * appended to the base path.
 */
#include "data/content/media_stream.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const QUrl base(u"https://api.ravlen.test/api/media/v1/download"_s);
const QString own = u"ravlen.test"_s;
const QString telegram = u"tg.ravlen.test"_s;

// Defaults the server to the own one; passing nullopt is the signed-out case.
std::optional<QUrl> streamOf(const QString& content, std::optional<QString> server = u"ravlen.test"_s) {
    return media_stream::mediaStreamUri(base, QUrl(content), server, telegram);
}

}  // namespace

TEST(MediaStream, RefusesWhatTheStreamDoesNotServe) {
    const QString longest(255, u'a');
    // Each entry breaks one rule: a foreign or look-alike host, user info, a scheme other than
    // mxc, more or fewer than one path segment, or an id with a character outside the shape,
    // escaped or not.
    const char* refused[] = {
        "mxc://other.example/abc",    // another homeserver
        "mxc://ravlen.test/abc/def",  // two path segments
        "mxc://ravlen.test/abc/",     // an empty second segment
        "mxc://ravlen.test/",         // no id
        "mxc://ravlen.test",
        "mxc://ravlen.test/ab.c",    // "." is no id character
        "mxc://ravlen.test/ab%2Fc",  // an escaped "/" stays refused
        "mxc://ravlen.test/ab%0A",   // a final line break is no id character
        "https://ravlen.test/abc",   // not Matrix content
        "mxc://user@ravlen.test/abc", "mxc://ravlen.test.evil/abc",
    };
    for (const char* content : refused) EXPECT_EQ(streamOf(QString::fromUtf8(content)), std::nullopt) << content;
    // 256 characters is one past the id limit of 255.
    EXPECT_EQ(streamOf(u"mxc://ravlen.test/"_s + longest + u'a'), std::nullopt) << "256 characters";
    EXPECT_EQ(media_stream::mediaStreamUri(base, std::nullopt, own, telegram), std::nullopt);
    EXPECT_EQ(streamOf(u"mxc://ravlen.test/abc"_s, std::nullopt), std::nullopt) << "signed out";
    // An empty bridge host still lets the own server through, and an address with no host is not
    // matched against the empty bridge host.
    EXPECT_EQ(media_stream::mediaStreamUri(base, QUrl(u"mxc://ravlen.test/abc"_s), own, {}).has_value(), true);
    EXPECT_EQ(media_stream::mediaStreamUri(base, QUrl(u"mxc:///abc"_s), own, {}), std::nullopt)
        << "no host, no bridge host";
}

TEST(MediaStream, AppendsServerAndIdToTheBase) {
    // Exactly 255 characters, using each kind of allowed character.
    const QString longest = QString(250, u'Z') + u"a_-09"_s;
    struct Case {
        QString content;
        QString address;
    };
    const Case cases[] = {
        {u"mxc://ravlen.test/AbC_-9"_s, u"https://api.ravlen.test/api/media/v1/download/ravlen.test/AbC_-9"_s},
        {u"mxc://tg.ravlen.test/x"_s, u"https://api.ravlen.test/api/media/v1/download/tg.ravlen.test/x"_s},
        {u"mxc://ravlen.test/"_s + longest, u"https://api.ravlen.test/api/media/v1/download/ravlen.test/"_s + longest},
    };
    for (const auto& c : cases) {
        const auto address = streamOf(c.content);
        ASSERT_TRUE(address.has_value()) << c.content.toStdString();
        EXPECT_EQ(address->toString(), c.address);
    }
    // The base's query stays; a trailing "/" on the base gives no empty segment.
    const auto withQuery = media_stream::mediaStreamUri(QUrl(u"https://api.ravlen.test/dl/?k=1"_s),
                                                        QUrl(u"mxc://ravlen.test/abc"_s), own, telegram);
    ASSERT_TRUE(withQuery.has_value());
    // The base path "/dl/" takes host and id after its slash, and k=1 is carried over.
    EXPECT_EQ(withQuery->toString(), u"https://api.ravlen.test/dl/ravlen.test/abc?k=1"_s);
}

TEST(MediaStream, IdShapeIsAnchoredAtTheVeryEnd) {
    struct Case {
        QString id;
        bool matches;
    };
    // The whole id must match: a newline at either end, an empty id, a non-ASCII letter or a space
    // fails, and length stops at 255.
    const Case cases[] = {
        {u"abc"_s, true}, {u"abc\n"_s, false}, {u"\nabc"_s, false},        {u""_s, false},
        {u"ä"_s, false},  {u"a b"_s, false},   {QString(255, u'x'), true}, {QString(256, u'x'), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(media_stream::mediaIdShape.match(c.id).hasMatch(), c.matches) << c.id.toStdString();
}
