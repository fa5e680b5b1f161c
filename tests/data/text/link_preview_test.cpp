/*
 * Covers finding the first previewable link in text, building a preview from a map of
 * OpenGraph-style properties, deriving a site name, and picking a preview from a bridged message's
 * list of candidates. The map() helper turns JSON literals into objects, so every properties
 * string below must parse as a JSON object.
 */
#include "data/text/link_preview.h"
#include "platform/json/json.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace link_preview;

namespace {

boost::json::object map(const char* text) {
    return json::parseObject(text).value();
}

}  // namespace

TEST(FirstLink, FindsTheLinkWorthPreviewing) {
    struct Case {
        QString text;
        std::optional<QString> link;
    };
    const Case cases[] = {
        {u"see www.example.com."_s, u"https://www.example.com"_s},
        {u"(https://example.com/a)"_s, u"https://example.com/a"_s},
        {u"WWW.Example.com!"_s, u"https://WWW.Example.com"_s},
        {u"HTTPS://example.com/x?y=1\"z"_s, u"HTTPS://example.com/x?y=1"_s},
        {u"http://localhost:8080 then https://b.example/»"_s,
         u"https://b.example/"_s},  // a bare machine name is skipped
        {u"http://intranet/ only"_s, std::nullopt},
        {u"see https://a.example\u00A0next"_s, u"https://a.example"_s},  // a no-break space ends the link
        {u"see https://a.example\u3000next"_s, u"https://a.example"_s},  // so does an ideographic space
        {u"<https://a.example>"_s, u"https://a.example"_s},
        {u"no links, just example.com"_s, std::nullopt},
        {u"https://пример.рф/путь"_s, u"https://пример.рф/путь"_s},
    };
    for (const auto& c : cases) EXPECT_EQ(firstLinkOf(c.text), c.link) << c.text.toStdString();
}

// The URL, title and image are trimmed, and the type is lower-cased. Width is read from the string
// "640", and height 479.6 rounds to 480. An article with an image and a title has a small image,
// and the given site name wins.
TEST(LinkPreviewOf, ReadsOpenGraphProperties) {
    const auto full = linkPreviewOf(u" https://e.test/a "_s, map(R"({"og:title":"  Title ","og:description":"D",
        "og:image":" mxc://e.test/abc ","og:image:width":"640","og:image:height":479.6,"og:type":"ARTICLE",
        "og:site_name":"Site"})"));
    ASSERT_TRUE(full);
    EXPECT_EQ(full->url, u"https://e.test/a"_s);
    EXPECT_EQ(full->title, u"Title"_s);
    EXPECT_EQ(full->image, u"mxc://e.test/abc"_s);
    EXPECT_EQ(full->imageWidth, 640);
    EXPECT_EQ(full->imageHeight, 480);
    EXPECT_EQ(full->type, u"article"_s);
    EXPECT_FALSE(full->isVideo);
    EXPECT_TRUE(full->smallImage());
    EXPECT_EQ(full->site(), u"Site"_s);
    EXPECT_EQ(full->toString(), u"LinkPreview(https://e.test/a, Site, Title)"_s);

    struct Case {
        const char* name;
        const char* properties;
        bool present;
        std::optional<int> width;
        bool isVideo;
        std::optional<std::chrono::seconds> duration;
    };
    // A preview needs a non-blank string title or description. The width is dropped when zero,
    // non-numeric, or when there is no image. A "video" type in any case or any og:video marks it
    // as video, as do the duration keys. Given "0" and 61, the duration comes out as 61 seconds.
    const Case cases[] = {
        {"only a web image", R"({"og:image":"https://e.test/i.png"})", false, {}, false, {}},
        {"blank title", R"({"og:title":"   ","og:description":7})", false, {}, false, {}},
        {"zero width", R"({"og:title":"t","og:image":"mxc://e/i","og:image:width":0})", true, {}, false, {}},
        {"text width", R"({"og:title":"t","og:image":"mxc://e/i","og:image:width":"wide"})", true, {}, false, {}},
        {"width without image", R"({"og:title":"t","og:image:width":100})", true, {}, false, {}},
        {"video type", R"({"og:title":"t","og:type":"Video.Movie"})", true, {}, true, {}},
        {"empty og:video", R"({"og:title":"t","og:video":""})", true, {}, true, {}},
        {"duration",
         R"({"og:title":"t","og:video:duration":"0","video:duration":61})",
         true,
         {},
         true,
         std::chrono::seconds(61)},
    };
    for (const auto& c : cases) {
        const auto preview = linkPreviewOf(u"https://e.test"_s, map(c.properties));
        ASSERT_EQ(preview.has_value(), c.present) << c.name;
        if (!preview) continue;
        EXPECT_EQ(preview->imageWidth, c.width) << c.name;
        EXPECT_EQ(preview->isVideo, c.isVideo) << c.name;
        EXPECT_EQ(preview->videoDuration, c.duration) << c.name;
    }
}

// A small image goes with the types telegram_channel and profile. Having no type, "website", or an
// og:video turns it off.
TEST(LinkPreviewOf, SmallImageAndSite) {
    struct Case {
        const char* properties;
        bool small;
    };
    const Case cases[] = {
        {R"({"og:title":"t","og:image":"mxc://e/i","og:type":"telegram_channel"})", true},
        {R"({"og:description":"d","og:image":"mxc://e/i","og:type":"profile"})", true},
        {R"({"og:title":"t","og:image":"mxc://e/i"})", false},  // no type
        {R"({"og:title":"t","og:image":"mxc://e/i","og:type":"website"})", false},
        {R"({"og:image":"mxc://e/i","og:type":"article"})", false},  // no title or description
        {R"({"og:title":"t","og:image":"mxc://e/i","og:type":"article","og:video":"v"})", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(linkPreviewOf(u"https://e.test"_s, map(c.properties))->smallImage(), c.small) << c.properties;

    EXPECT_EQ(linkPreviewOf(u"https://www.news.example/a"_s, map(R"({"og:title":"t"})"))->site(), u"news.example"_s);
    EXPECT_EQ(linkSiteOf(u"https://www.www.e.test"_s), u"www.e.test"_s);
    EXPECT_EQ(linkSiteOf(u"not a link"_s), QString());
}

// Elements of the link-preview array are tried in order. An element is skipped when it is not an
// object, when its matched_url is not a string, when its scheme is not http or https, or when its
// title is blank. An element without matched_url falls back to a trimmed og:url. A URL with no
// host, a non-array value, or a missing key gives no preview.
TEST(BridgedLinkPreview, TakesTheFirstUsableElement) {
    struct Case {
        const char* content;
        std::optional<QString> url;
    };
    const Case cases[] = {
        {R"({"com.beeper.linkpreviews":[{"matched_url":5,"og:url":"https://a.test","og:title":"A"},
                                        {"og:url":" https://b.test/x ","og:title":"B"}]})",
         u"https://b.test/x"_s},
        {R"({"com.beeper.linkpreviews":[{"matched_url":"ftp://a.test","og:title":"A"},"x",
                                        {"matched_url":"https://c.test","og:title":" "},
                                        {"matched_url":"http://d.test","og:title":"D"}]})",
         u"http://d.test"_s},
        {R"({"com.beeper.linkpreviews":[{"matched_url":"https://","og:title":"A"}]})", std::nullopt},
        {R"({"com.beeper.linkpreviews":{"matched_url":"https://a.test","og:title":"A"}})", std::nullopt},
        {R"({"body":"hi"})", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto preview = bridgedLinkPreviewOf(map(c.content));
        EXPECT_EQ(preview ? std::optional<QString>(preview->url) : std::nullopt, c.url) << c.content;
    }
}
