/*
 * Tests how a Wallpaper is read from JSON, written back, and switched between its photo and colour
 * forms. It also tests the gradient and pattern colours computed from a colour list. Reading goes
 * through the local read helper, which parses text with json::parse and passes the value to
 * Wallpaper::fromJson. Any input that is not a valid wallpaper must come back as the
 * default-constructed Wallpaper. The round trips check that fromJson(toJson(w)) equals w for every
 * accepted case.
 */
#include "data/stores/wallpaper.h"

#include "platform/json/json.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Each text handed here is well-formed JSON; the defaults below are invalid only as wallpapers,
// not as JSON.
Wallpaper read(const char* text) {
    return Wallpaper::fromJson(*json::parse(text));
}

}  // namespace

TEST(Wallpaper, ReadingFallsBackToTheDefault) {
    // Each entry fails for its own reason: a wrong top-level type, an empty or five-entry colour
    // list, a string or fraction among the colours, or a photo name with a blank, no extension, a
    // path or a trailing newline. Every one must decode to the default, which isRavlen reports.
    const char* defaults[] = {
        "null",
        "5",
        "{}",
        R"({"colors":[]})",
        R"({"colors":[1,2,3,4,5]})",
        R"({"colors":[1,"2"]})",
        R"({"colors":[1.5]})",
        R"({"photo":"my photo.jpg"})",   // a blank
        R"({"photo":"photo"})",          // no extension
        R"({"photo":"../etc.passwd"})",  // a path
        R"({"photo":"a.jpg\n"})",        // $ would let the newline through
    };
    for (const auto* text : defaults) {
        const auto w = read(text);
        EXPECT_TRUE(w.isRavlen()) << text;
        EXPECT_EQ(w, Wallpaper{}) << text;
    }
}

TEST(Wallpaper, ReadsColoursAndPhotos) {
    struct Case {
        const char* json;
        QList<quint32> colors;
        std::optional<QString> photo;
        bool pattern, blurred;
    };
    // 4294901760 is 0xFFFF0000 written in decimal. pattern is true for colour wallpapers unless
    // the JSON says false. A photo drops any colours it is given and has pattern false. blurred is
    // set only by JSON true, so 1 leaves it false.
    const Case cases[] = {
        {R"({"colors":[4294901760]})", {0xFFFF0000u}, std::nullopt, true, false},
        {R"({"colors":[1,2],"pattern":false})", {1, 2}, std::nullopt, false, false},
        {R"({"colors":[1],"pattern":0})", {1}, std::nullopt, true, false},  // only false turns it off
        {R"({"photo":"wp_1-a.JPG","blurred":true,"colors":[1]})", {}, u"wp_1-a.JPG"_s, false, true},
        {R"({"photo":"a.png","blurred":1})", {}, u"a.png"_s, false, false},
    };
    for (const auto& c : cases) {
        const auto w = read(c.json);
        EXPECT_EQ(w.colors, c.colors) << c.json;
        EXPECT_EQ(w.photo, c.photo) << c.json;
        EXPECT_EQ(w.pattern, c.pattern) << c.json;
        EXPECT_EQ(w.blurred, c.blurred) << c.json;
        // Writing and reading back must give an equal Wallpaper, so toJson has to emit every field
        // that fromJson reads.
        EXPECT_EQ(Wallpaper::fromJson(w.toJson()), w) << c.json;
    }
}

TEST(Wallpaper, WritingAndSwitches) {
    // The default writes as JSON null, the same null that reads back as the default in the first
    // test.
    EXPECT_TRUE(Wallpaper{}.toJson().is_null());
    Wallpaper photo;
    photo.photo = u"a.jpg"_s;
    photo.pattern = false;
    // The expected text holds only photo and blurred, in that order; pattern false is not written
    // for a photo.
    EXPECT_EQ(json::write(photo.withBlur(true).toJson()), R"({"photo":"a.jpg","blurred":true})");

    const auto fromPhoto = photo.withPattern(true);  // a colour wallpaper with no colours: the default
    EXPECT_FALSE(fromPhoto.photo);
    EXPECT_TRUE(fromPhoto.colors.isEmpty());

    Wallpaper colors;
    colors.colors = {0xFF112233u, 7};
    // A colour wallpaper with pattern off writes its colours in decimal (4279312947 is
    // 0xFF112233), followed by pattern:false.
    EXPECT_EQ(json::write(colors.withPattern(false).toJson()), R"({"colors":[4279312947,7],"pattern":false})");
}

TEST(WallpaperGradient, OneColourAsIsAndSeveralOpaque) {
    // With a single colour, the same colour comes back, alpha included, at any point.
    for (double x : {0.0, 0.3, 1.0}) EXPECT_EQ(wallpaper::wallpaperGradientAt({0x80123456u}, x, 1 - x), 0x80123456u);
    // None of these four colours is opaque, yet every blend on a 31 by 41 grid over the unit
    // square must have alpha 0xFF.
    const QList<quint32> four{0x00FF0000u, 0x1000FF00u, 0x200000FFu, 0x30FFFFFFu};
    for (int k = 0; k <= 30; ++k)
        for (int j = 0; j <= 40; ++j) {
            const auto c = wallpaper::wallpaperGradientAt(four, k / 30.0, j / 40.0);
            ASSERT_EQ(c >> 24, 0xFFu) << k << "," << j;
        }
    // Two equal colours blend to that colour (up to the truncation of the channel sums).
    const auto same = wallpaper::wallpaperGradientAt({0xFFC8C8C8u, 0xFFC8C8C8u}, 0.5, 0.5);
    // Only the lowest byte is compared, allowing an error of one.
    EXPECT_NEAR(int(same & 0xFF), 0xC8, 1);
}

TEST(WallpaperPattern, Colours) {
    struct Case {
        QList<quint32> colors;
        quint32 pattern;
        const char* why;
    };
    const Case cases[] = {
        {{0xFF101010u, 0xFF202020u}, 0x7FFFFFFFu, "dark mean: white at alpha 127"},
        {{0xFFFFFFFFu}, 0x66A6A6A6u, "one white: grey at 0.65 brightness, light alpha"},
        {{0xFFFF0000u, 0xFFFF0000u}, 0x64530000u, "red: the third colour 0 halves it, then the strong form"},
    };
    // A failing case prints its why text.
    for (const auto& c : cases) EXPECT_EQ(wallpaper::wallpaperPatternColor(c.colors), c.pattern) << c.why;
}
