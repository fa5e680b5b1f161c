/*
 * Tests trustedUpdate, which reads an update announcement from event content. It accepts only
 * content sent by the maker's bot whose required fields are all valid. It trims and filters the
 * optional fields, and drops a bad per-platform file without rejecting the whole announcement.
 * newestUpdate picks, by build, an announcement that has a file for a given platform. The helpers
 * build base content whose download URL sits on the current deployment's chat host, then replace
 * one field to probe each rule.
 */
#include "data/content/trusted_update.h"

#include "data/model/deployment.h"
#include "platform/json/json.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace update_announcement;

namespace {

// The URL must point at this host; the cases below reject other hosts.
QString host() {
    return deployment::current().chatHost;
}
// Sixty-four lowercase hex characters, the digest length the cases accept.
const QString digest = QString(64, u'a');

// The base content has a version padded with spaces, build 118, an APK URL on the chat host, the
// digest and size 1000. The extra text lands before the inner object's closing brace, so it must
// start with a comma.
std::string baseJson(const QString& extra = {}) {
    const QString text = uR"({"com.ravlen.update": {"version": " 1.2.0 ", "build": 118, "url": "https://)"_s + host() +
                         uR"(/app.apk", "sha256": ")"_s + digest + uR"(", "size": 1000)"_s + extra + u"}}"_s;
    return text.toStdString();
}

// The sender defaults to the maker's bot, so a caller passes another id only to test a rejection.
std::optional<UpdateAnnouncement> read(const std::string& text, QString sender = makerBotId()) {
    return trustedUpdate(sender, *json::parseObject(std::string_view(text)));
}

// The base content with one top-level field replaced.
std::optional<UpdateAnnouncement> with(const char* key, const QString& value) {
    // The new value is parsed as JSON, so a string must carry its own quotes and a number must
    // not.
    auto content = *json::parseObject(std::string_view(baseJson()));
    content["com.ravlen.update"].as_object()[key] = *json::parse(value);
    return trustedUpdate(makerBotId(), content);
}

}  // namespace

TEST(TrustedUpdate, ReadsTheMakersBotOnly) {
    auto update = read(baseJson());
    ASSERT_TRUE(update);
    // The surrounding spaces of " 1.2.0 " are trimmed.
    EXPECT_EQ(update->version, u"1.2.0"_s);
    EXPECT_EQ(update->build, 118);
    EXPECT_EQ(update->size, 1000);
    // Both are refused: the bot's name on another server, and an ordinary user of the own server.
    EXPECT_FALSE(read(baseJson(), u"@ravlen=bot:elsewhere.example"_s));
    EXPECT_FALSE(read(baseJson(), u"@someone:"_s + deployment::current().serverDomain));
}

TEST(TrustedUpdate, RequiredFields) {
    struct Case {
        const char* key;
        QString value;
        bool accepted;
    };
    // A build of 118.0 is accepted because it is whole; a fraction, zero or a string is refused.
    // Also refused: a blank version, a negative size, a 63-character digest, or a digest followed
    // by a newline. For the URL, plain http, another host, a user and password, or port 8443 are
    // refused, while an explicit :443 or surrounding spaces are accepted.
    const Case cases[] = {
        {"build", u"118.0"_s, true},
        {"build", u"118.5"_s, false},
        {"build", u"0"_s, false},
        {"build", u"\"118\""_s, false},
        {"version", u"\"   \""_s, false},
        {"size", u"-1"_s, false},
        {"sha256", u"\""_s + QString(64, u'A') + u"\""_s, true},
        {"sha256", u"\""_s + QString(63, u'a') + u"\""_s, false},
        {"sha256", u"\""_s + QString(64, u'a') + u"\\n\""_s, false},
        {"url", u"\"http://"_s + host() + u"/a.apk\""_s, false},
        {"url", u"\"https://other.example/a.apk\""_s, false},
        {"url", u"\"https://u:p@"_s + host() + u"/a.apk\""_s, false},
        {"url", u"\"https://"_s + host() + u":8443/a.apk\""_s, false},
        {"url", u"\"https://"_s + host() + u":443/a.apk\""_s, true},
        {"url", u"\" https://"_s + host() + u"/a.apk \""_s, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(with(c.key, c.value).has_value(), c.accepted) << c.key << " " << c.value.toStdString();
    // An uppercase digest is accepted and stored in lowercase.
    EXPECT_EQ(with("sha256", u"\""_s + QString(64, u'A') + u"\""_s)->sha256, QString(64, u'a'));
}

TEST(TrustedUpdate, OptionalFields) {
    // A blank intro becomes absent. Notes are trimmed, and non-strings and empty strings are
    // dropped. The date is kept with its spaces, and an empty date becomes absent.
    auto update = read(baseJson(uR"(, "intro": "   ", "notes": ["  one  ", 5, "", "two"], "date": " 1 May ")"_s));
    ASSERT_TRUE(update);
    EXPECT_FALSE(update->intro);
    EXPECT_EQ(update->notes, (QStringList{u"one"_s, u"two"_s}));
    EXPECT_EQ(update->date, u" 1 May "_s);
    EXPECT_FALSE(read(baseJson(uR"(, "date": "")"_s))->date);

    // The Windows file is valid; the macOS file uses plain http.
    const QString win = uR"(, "windows": {"url": "https://)"_s + host() + uR"(/a.exe", "sha256": ")"_s + digest +
                        uR"(", "size": 5}, "macos": {"url": "http://)"_s + host() + uR"(/a.dmg", "sha256": ")"_s +
                        digest + uR"(", "size": 5})"_s;
    update = read(baseJson(win));
    ASSERT_TRUE(update);  // a bad platform file only drops that file
    EXPECT_TRUE(fileFor(*update, UpdatePlatform::windows));
    EXPECT_FALSE(fileFor(*update, UpdatePlatform::macos));
    // The Android file is the top-level APK, and iOS has no file here.
    EXPECT_EQ(fileFor(*update, UpdatePlatform::android), apk(*update));
    EXPECT_FALSE(fileFor(*update, UpdatePlatform::ios));
}

TEST(TrustedUpdate, NewestHasAFileForThePlatform) {
    // Build 118 has a Windows file, build 120 has none, and a copy of build 118 differs only in
    // version "second".
    UpdateAnnouncement withWindows;
    withWindows.build = 118;
    withWindows.windows = UpdateFile{QUrl(u"https://h/a.exe"_s), digest, 5};
    UpdateAnnouncement newer;
    newer.build = 120;
    auto sameBuild = withWindows;
    sameBuild.version = u"second"_s;

    // For Windows, 118 wins over the newer 120 because only it has a Windows file. For Android,
    // 120 is chosen.
    EXPECT_EQ(newestUpdate({newer, withWindows}, UpdatePlatform::windows)->build, 118);
    EXPECT_EQ(newestUpdate({newer, withWindows}, UpdatePlatform::android)->build, 120);
    // With equal builds the first in the list wins: its version is the default empty one, not
    // "second".
    EXPECT_EQ(newestUpdate({withWindows, sameBuild}, UpdatePlatform::windows)->version, QString());
    // If no candidate has a file for the platform, there is no result.
    EXPECT_FALSE(newestUpdate({newer, withWindows}, UpdatePlatform::ios));
    EXPECT_FALSE(newestUpdate({newer}, UpdatePlatform::macos));
    // The update page is the chat host over https with no path.
    EXPECT_EQ(updatePageUrl().toString(), u"https://"_s + host());
}
