/*
 * Tests how stickers and GIFs become message content: the display size, the sticker content chosen
 * per chat network, and the GIF content with an HTML link made only for web addresses. Contents
 * are serialized to text and compared as strings, so key order and escaping must match exactly.
 */
#include "data/matrix/sticker_sending.h"

#include "platform/json/json.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace matrix_chat_service;
namespace bj = boost::json;

namespace {

QString text(const bj::value& v) {
    return QString::fromStdString(bj::serialize(v));
}

// A 512 by 512 animated sticker whose thumbnail is the 128 by 128 PNG of 40 bytes seen in the
// expected thumbnail_info.
Sticker animated() {
    Sticker s;
    s.id = u"s1"_s;
    s.mxc = u"mxc://x/anim"_s;
    s.emoji = u"😀"_s;
    s.mimetype = u"application/x-tgsticker"_s;
    s.w = 512;
    s.h = 512;
    s.size = 900;
    s.pack = u"pack_a"_s;
    s.kind = StickerKind::animated;
    s.thumbnail = MediaFile{u"mxc://x/thumb"_s, u"image/png"_s, 128, 128, 40};
    return s;
}

Sticker video() {
    Sticker s = animated();
    s.kind = StickerKind::video;
    s.mimetype = u"video/webm"_s;
    // Adds a WebP version with no mime type; the whatsapp row still expects image/webp for it.
    s.animated_webp = MediaFile{u"mxc://x/webp"_s, std::nullopt, 512, 512, 700};
    return s;
}

}  // namespace

TEST(StickerSending, DisplaySizeKeepsTheProportionWithTheLongerSideAt256) {
    struct Case {
        std::optional<int> w, h;
        std::optional<std::pair<int, int>> size;
    };
    // For example, 512 by 256 scales by half to 256 by 128, and a missing, zero or negative side
    // gives no size.
    const Case cases[] = {
        {512, 256, std::pair{256, 128}}, {100, 300, std::pair{85, 256}},  // 85.33 rounds down
        {3, 2, std::pair{256, 171}},                                      // 170.67 rounds up
        {2, 3, std::pair{171, 256}},     {std::nullopt, 256, std::nullopt},
        {0, 256, std::nullopt},          {-4, 256, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(stickerDisplaySize(c.w, c.h), c.size) << c.w.value_or(-1);
}

TEST(StickerSending, StickerContentByNetwork) {
    // 300 by 100 shows as 256 by 85, since 100 × 256 / 300 = 85.33.
    Sticker plain;
    plain.id = u"p"_s;
    plain.mxc = u"mxc://x/p"_s;
    plain.w = 300;
    plain.h = 100;
    Sticker noPack = animated();
    noPack.pack.clear();
    struct Case {
        const char* why;
        Sticker sticker;
        std::optional<ChatNetwork> network;
        const char* content;
    };
    // On whatsapp the content uses the WebP when there is one and otherwise the still thumbnail,
    // with original pointing at the sticker itself. On instagram a video sticker also sends the
    // still. Telegram and no network send the sticker with its thumbnail. Without an emoji the
    // body is Sticker, and without a mime type, info holds only the size.
    const Case cases[] = {
        {"no emoji, no pack, no mime type", plain, std::nullopt,
         R"({"body":"Sticker","url":"mxc://x/p","info":{"w":256,"h":85}})"},
        {"animated in WhatsApp: the still, pointing at the animation", animated(), ChatNetwork::whatsapp,
         R"({"body":"😀","url":"mxc://x/thumb","info":{"mimetype":"image/png","w":256,"h":256,"size":40},)"
         R"("com.ravlen.sticker":{"v":1,"pack":"pack_a","id":"s1","kind":"animated","original":"mxc://x/anim"}})"},
        {"animated in Telegram: itself with its thumbnail", animated(), ChatNetwork::telegram,
         R"({"body":"😀","url":"mxc://x/anim","info":{"mimetype":"application/x-tgsticker","w":256,"h":256,)"
         R"("size":900,"thumbnail_url":"mxc://x/thumb","thumbnail_info":{"mimetype":"image/png","w":128,"h":128,)"
         R"("size":40}},"com.ravlen.sticker":{"v":1,"pack":"pack_a","id":"s1","kind":"animated"}})"},
        {"video with WebP in WhatsApp: the WebP", video(), ChatNetwork::whatsapp,
         R"({"body":"😀","url":"mxc://x/webp","info":{"mimetype":"image/webp","w":256,"h":256,"size":700,)"
         R"("thumbnail_url":"mxc://x/thumb","thumbnail_info":{"mimetype":"image/png","w":128,"h":128,"size":40}},)"
         R"("com.ravlen.sticker":{"v":1,"pack":"pack_a","id":"s1","kind":"video","original":"mxc://x/anim"}})"},
        {"video in Instagram: the still", video(), ChatNetwork::instagram,
         R"({"body":"😀","url":"mxc://x/thumb","info":{"mimetype":"image/png","w":256,"h":256,"size":40},)"
         R"("com.ravlen.sticker":{"v":1,"pack":"pack_a","id":"s1","kind":"video","original":"mxc://x/anim"}})"},
        {"an empty pack name carries no sticker block", noPack, std::nullopt,
         R"({"body":"😀","url":"mxc://x/anim","info":{"mimetype":"application/x-tgsticker","w":256,"h":256,)"
         R"("size":900,"thumbnail_url":"mxc://x/thumb","thumbnail_info":{"mimetype":"image/png","w":128,"h":128,)"
         R"("size":40}}})"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text(stickerContent(c.sticker, c.network)), QString::fromUtf8(c.content)) << c.why;
}

TEST(StickerSending, GifContentAndItsLinkOnlyForWebAddresses) {
    WebGif gif;
    gif.id = u"g"_s;
    gif.slug = u"cat"_s;
    // The height is left empty, so the content holds only w and size. The quotes in the address
    // are percent-encoded in both body and url.
    gif.mp4 = WebFile{QUrl(u"https://media.example/a.mp4?x=1&y=\"2\""_s), 320, std::nullopt, 1000};
    // The provider and an empty title are filled in, though the GIF sets neither.
    EXPECT_EQ(text(gifContent(gif)),
              uR"({"msgtype":"m.text","body":"https://media.example/a.mp4?x=1&y=%222%22",)"
              uR"("com.ravlen.gif":{"v":1,"provider":"klipy","id":"g","slug":"cat","title":"",)"
              uR"("mp4":{"url":"https://media.example/a.mp4?x=1&y=%222%22","w":320,"size":1000}}})"_s);
    struct Case {
        const char* address;
        std::optional<QString> body;
    };
    // Only http and https addresses get a link. The scheme is lowercased, & is escaped as &amp;,
    // and the angle brackets are percent-encoded.
    const Case cases[] = {
        {"https://m.example/a.mp4?a=1&b=<2>", u"<a href=\"https://m.example/a.mp4?a=1&amp;b=%3C2%3E\">GIF</a>"_s},
        {"HTTP://m.example/a.mp4", u"<a href=\"http://m.example/a.mp4\">GIF</a>"_s},
        {"javascript:alert(1)", std::nullopt},  // would run when the link is opened
        {"data:text/html,<b>x</b>", std::nullopt},
        {"file:///etc/passwd", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        gif.mp4.url = QUrl(QString::fromUtf8(c.address));
        const auto link = gifLinkFormat(gif);
        // ASSERT ends the test when a link is made or withheld against the row, so link is
        // dereferenced only when present.
        ASSERT_EQ(link.has_value(), c.body.has_value()) << c.address;
        if (!link) continue;
        EXPECT_EQ(json::readString(*link, "format").value, u"org.matrix.custom.html"_s);
        EXPECT_EQ(json::readString(*link, "formatted_body").value, *c.body) << c.address;
    }
}
