/*
 * Checks the sticker and GIF model: the favorites and recent lists on a sticker shelf, the JSON
 * kept for a faved sticker, sticker equality, GIF records, and the GIF service settings and media
 * address check. Shelf operations return new shelves, so tests reassign the result and can still
 * inspect the old shelf afterwards. The faved-sticker tests write with favedStickerJson and read
 * with favedStickerOf. They check both that written keys come back and that bad stored entries are
 * dropped or repaired on reading.
 */
#include "data/model/stickers.h"

#include "platform/json/json.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Each helper sticker gets an mxc address built from its id, so stickers with different ids also
// differ by file.
Sticker sticker(const QString& pack, const QString& id) {
    Sticker s;
    s.pack = pack;
    s.id = id;
    s.mxc = u"mxc://x/"_s + id;
    return s;
}

// Pulls out the ids so lists of full stickers and lists of references can be compared with each
// other.
QStringList ids(const QList<Sticker>& list) {
    QStringList out;
    for (const auto& s : list) out << s.id;
    return out;
}

QStringList ids(const QList<StickerRef>& list) {
    QStringList out;
    for (const auto& r : list) out << r.id;
    return out;
}

// Parses any JSON value, not just objects, so the reader can be shown to reject arrays and
// strings. The literal must still be valid JSON.
std::optional<Sticker> read(const char* text) {
    return stickers::favedStickerOf(*json::parse(std::string_view(text)));
}

}  // namespace

TEST(StickerShelfFavorites, NewestFirstAtMostTenWithMatchingRefs) {
    StickerShelf shelf;
    // Eleven favorites against a limit of ten: the newest goes first and sticker 1, the oldest, is
    // pushed out.
    for (int i = 1; i <= 11; ++i) shelf = shelf.withFavorite(sticker(u"p"_s, QString::number(i)));
    EXPECT_EQ(ids(shelf.faved),
              (QStringList{u"11"_s, u"10"_s, u"9"_s, u"8"_s, u"7"_s, u"6"_s, u"5"_s, u"4"_s, u"3"_s, u"2"_s}));
    // favorites holds references to the same stickers as faved, in the same order, and must stay
    // in step after every change.
    EXPECT_EQ(ids(shelf.favorites), ids(shelf.faved));
    EXPECT_FALSE(shelf.isFavorite({u"p"_s, u"1"_s}));  // the oldest one gave way

    // Faving again moves it to the front without a second copy.
    shelf = shelf.withFavorite(sticker(u"p"_s, u"5"_s));
    EXPECT_EQ(shelf.faved.size(), 10);
    // Sticker 5 jumps from sixth place to first, and the rest keep their order.
    EXPECT_EQ(ids(shelf.faved).mid(0, 3), (QStringList{u"5"_s, u"11"_s, u"10"_s}));
    EXPECT_EQ(ids(shelf.favorites), ids(shelf.faved));

    // The same id in another pack is another sticker.
    EXPECT_FALSE(shelf.isFavorite({u"q"_s, u"5"_s}));

    // withoutFavorite returns a new shelf, leaving shelf as it was for the check further down.
    const auto removed = shelf.withoutFavorite({u"p"_s, u"5"_s});
    EXPECT_FALSE(removed.isFavorite({u"p"_s, u"5"_s}));
    EXPECT_EQ(removed.faved.size(), 9);
    EXPECT_EQ(ids(removed.favorites), ids(removed.faved));
    EXPECT_TRUE(shelf.isFavorite({u"p"_s, u"5"_s}));  // the old shelf is untouched

    // A sticker with an empty pack is not added, and the shelf comes back equal to the one before.
    EXPECT_EQ(shelf.withFavorite(sticker(u""_s, u"x"_s)), shelf);
}

TEST(StickerShelfRecent, NewestFirstAtMostTwenty) {
    StickerShelf shelf;
    // Twenty-one uses against a limit of twenty: 21 is first, 1 has dropped out, and 2 is last.
    for (int i = 1; i <= 21; ++i) shelf = shelf.used({u"p"_s, QString::number(i)});
    EXPECT_EQ(shelf.recent.size(), 20);
    EXPECT_EQ(shelf.recent.front().id, u"21"_s);
    EXPECT_EQ(shelf.recent.back().id, u"2"_s);

    // Using a sticker already in the list moves it to the front without adding a copy, so the size
    // stays 20.
    shelf = shelf.used({u"p"_s, u"10"_s});
    EXPECT_EQ(shelf.recent.size(), 20);
    EXPECT_EQ(ids(shelf.recent).mid(0, 2), (QStringList{u"10"_s, u"21"_s}));
    EXPECT_EQ(ids(shelf.recent).count(u"10"_s), 1);
}

TEST(FavedStickerJson, WritesKeysInOrderAndOnlyPresentOnes) {
    auto s = sticker(u"cats"_s, u"7"_s);
    s.emoji = u"😺"_s;
    s.kind = StickerKind::video;
    s.mimetype = u"video/webm"_s;
    s.w = 512;
    s.h = 256;
    s.size = 1000;
    s.thumbnail = MediaFile{u"mxc://x/t"_s, u"image/png"_s, 64, 32, std::nullopt};
    s.emoji_id = u"123"_s;
    s.repaint = true;
    // Keys come in a fixed order: pack, id, emoji, kind, mxc, mimetype, size, w, h, thumbnail. The
    // thumbnail has no size key because its size is absent, and emoji_id and repaint are not
    // written.
    EXPECT_EQ(json::write(stickers::favedStickerJson(s)),
              R"({"pack":"cats","id":"7","emoji":"😺","kind":"video","mxc":"mxc://x/7","mimetype":"video/webm",)"
              R"("size":1000,"w":512,"h":256,"thumbnail":{"mxc":"mxc://x/t","mimetype":"image/png","w":64,"h":32}})");

    // A bare sticker writes only pack, id, kind and mxc. kind is written even at its default, as
    // static.
    EXPECT_EQ(json::write(stickers::favedStickerJson(sticker(u"p"_s, u"1"_s))),
              R"({"pack":"p","id":"1","kind":"static","mxc":"mxc://x/1"})");

    // Read back, the sticker keeps everything written (not the custom-emoji id or repaint).
    const auto back = stickers::favedStickerOf(stickers::favedStickerJson(s));
    ASSERT_TRUE(back);
    // Comparing the written forms rather than the stickers checks every stored field, since
    // sticker equality looks only at pack, id and file.
    EXPECT_EQ(json::write(stickers::favedStickerJson(*back)), json::write(stickers::favedStickerJson(s)));
    EXPECT_EQ(back->emoji_id, std::nullopt);
    EXPECT_FALSE(back->repaint);
}

TEST(FavedStickerOf, DropsUnusableEntriesAndFixesTheRest) {
    // Rejected entries are a non-mxc file address, an empty or missing pack or id, a non-string
    // id, and stored values that are not objects.
    const char* rejected[] = {
        R"({"pack":"p","id":"1","mxc":"https://x/1"})",
        R"({"pack":"p","id":"","mxc":"mxc://x/1"})",
        R"({"pack":"","id":"1","mxc":"mxc://x/1"})",
        R"({"id":"1","mxc":"mxc://x/1"})",
        R"({"pack":"p","id":1,"mxc":"mxc://x/1"})",
        R"(["p","1"])",
        R"("mxc://x/1")",
    };
    for (const char* text : rejected) EXPECT_EQ(read(text), std::nullopt) << text;

    struct KindCase {
        const char* text;
        StickerKind kind;
    };
    // The mimetype overrules the stored kind. A video or tgsticker type sets the kind, an image
    // type keeps a stored animated, and an unknown kind with no mimetype falls back to static.
    const KindCase kinds[] = {
        {R"({"pack":"p","id":"1","mxc":"mxc://x/1","mimetype":"video/webm"})", StickerKind::video},
        {R"({"pack":"p","id":"1","mxc":"mxc://x/1","mimetype":"application/x-tgsticker"})", StickerKind::animated},
        {R"({"pack":"p","id":"1","mxc":"mxc://x/1","kind":"animated","mimetype":"image/png"})", StickerKind::animated},
        {R"({"pack":"p","id":"1","mxc":"mxc://x/1","kind":"static","mimetype":"video/webm"})", StickerKind::video},
        {R"({"pack":"p","id":"1","mxc":"mxc://x/1","kind":"sparkly"})", StickerKind::static_},
    };
    // read is dereferenced unchecked because every kind case is a valid entry.
    for (const auto& c : kinds) EXPECT_EQ(read(c.text)->kind, c.kind) << c.text;

    // Fractional sizes are rounded, so 512.6 becomes 513. A size given as text, a non-string emoji
    // and a thumbnail with an http address are each dropped, while the sticker itself survives.
    const auto s = read(R"({"pack":"p","id":"1","mxc":"mxc://x/1","w":512.6,"h":-2.5,"size":"9","emoji":5,)"
                        R"("thumbnail":{"mxc":"http://x/t"},"animated_webp":{"mxc":"mxc://x/a","w":10.5}})");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->w, 513);
    EXPECT_EQ(s->h, -3);  // halves away from zero
    EXPECT_EQ(s->size, std::nullopt);
    EXPECT_EQ(s->emoji, u""_s);
    EXPECT_EQ(s->thumbnail, std::nullopt);  // a bad address drops only the thumbnail
    ASSERT_TRUE(s->animated_webp);
    EXPECT_EQ(s->animated_webp->w, 11);

    // A number too large for a size is no size rather than garbage.
    EXPECT_EQ(read(R"({"pack":"p","id":"1","mxc":"mxc://x/1","w":1e300})")->w, std::nullopt);
}

TEST(StickerEquality, ByPackIdAndFileOnly) {
    auto a = sticker(u"p"_s, u"1"_s);
    auto b = a;
    b.emoji = u"🙂"_s;
    b.kind = StickerKind::animated;
    // Emoji and kind take no part in equality or the hash, so these two count as one in hashed
    // sets; changing the mxc makes them differ.
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    b.mxc = u"mxc://x/other"_s;
    EXPECT_NE(a, b);
}

TEST(GifRecords, EqualByIdAndMessageCarriesTheFiles) {
    Gif a;
    a.id = u"g1"_s;
    a.slug = u"cat-dance"_s;
    a.title = u"Cat"_s;
    a.preview.url = QUrl(u"https://m.host/p.webp"_s);
    a.mp4.url = QUrl(u"https://m.host/a.mp4"_s);
    a.webp = WebFile{QUrl(u"https://m.host/a.webp"_s), 200, 100, std::nullopt};
    a.blurPreview = QByteArray("blur");
    Gif b = a;
    b.mp4.url = QUrl(u"https://m.host/b.mp4"_s);
    // A differing mp4 address does not break equality between otherwise equal records.
    EXPECT_EQ(a, b);

    // message copies the id, slug and both files into the sent form and leaves still empty.
    const WebGif sent = a.message();
    EXPECT_EQ(sent.provider, u"klipy"_s);
    EXPECT_EQ(sent.id, u"g1"_s);
    EXPECT_EQ(sent.slug, u"cat-dance"_s);
    EXPECT_EQ(sent.mp4, a.mp4);
    EXPECT_EQ(sent.webp, a.webp);
    EXPECT_EQ(sent.still, std::nullopt);
}

TEST(GifConfig, ConfiguredApiElsePublicOne) {
    GifConfig config;
    // With no apiBase, the given host becomes an https address with the /api/v1 path. A set
    // apiBase is returned as it is, and the host is then ignored.
    EXPECT_EQ(config.api(u"api.gifs.test"_s), QUrl(u"https://api.gifs.test/api/v1"_s));
    config.apiBase = QUrl(u"https://own.example/gifs"_s);
    EXPECT_EQ(config.api(u"api.gifs.test"_s), QUrl(u"https://own.example/gifs"_s));
}

TEST(GifMediaUrl, OnlyHttpsFromTheListedHosts) {
    const QStringList hosts{u"media.gifs.test"_s, u"static.gifs.test"_s};
    struct Case {
        const char* url;
        bool allowed;
    };
    // Hosts are compared without regard to case and must match a listed host exactly, not as a
    // prefix. The scheme must be https, user info before @ is not taken as the host, and an empty
    // host fails.
    const Case cases[] = {
        {"https://media.gifs.test/a.mp4", true},
        {"https://MEDIA.Gifs.TEST/a.mp4", true},
        {"http://media.gifs.test/a.mp4", false},
        {"https://evil.test/a.mp4", false},
        {"https://media.gifs.test.evil.test/a.mp4", false},
        {"https://media.gifs.test@evil.test/a.mp4", false},  // user info is not the host
        {"ftp://media.gifs.test/a", false},
        {"https:///a.mp4", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(stickers::isGifMediaUrl(QUrl(QString::fromUtf8(c.url)), hosts), c.allowed) << c.url;
    // An empty host list allows nothing.
    EXPECT_FALSE(stickers::isGifMediaUrl(QUrl(u"https://media.gifs.test/a"_s), QStringList{}));
}
