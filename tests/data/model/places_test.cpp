/*
 * Checks the place helpers through their public results: reading and printing geo points, building
 * location message content, reading the live flag and a venue from event content, and the map's
 * Mercator maths and tile cover. Most tests are tables of literal inputs compared against exact
 * expected values, so any change to a format, a limit or the rounding shows up here. The
 * world-position test pairs worldOf with pointOf to show that one undoes the other at several zoom
 * levels.
 */
#include "data/model/places.h"

#include "platform/json/json.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Dereferences the parse result without a check, so every literal passed here must be a valid JSON
// object.
boost::json::object parsed(const char* text) {
    return *json::parseObject(std::string_view(text));
}

}  // namespace

TEST(GeoPointParse, AcceptsOnlyTheWholeGeoForm) {
    struct Case {
        QString text;
        std::optional<GeoPoint> point;
    };
    // Accepted forms may carry a parameter or a third coordinate, which is ignored. Rejected forms
    // include a latitude beyond 90 or a longitude beyond 180, exponent notation, a leading space,
    // a bare trailing point, an over-long integer part, any trailing character and a non-ASCII
    // digit.
    const Case cases[] = {
        {u"geo:55.75,37.62"_s, GeoPoint{55.75, 37.62}},
        {u"geo:55.75,37.62;u=35"_s, GeoPoint{55.75, 37.62}},
        {u"geo:55.75,37.62,10"_s, GeoPoint{55.75, 37.62}},  // altitude as a parameter
        {u"geo:-90,-180"_s, GeoPoint{-90, -180}},
        {u"geo:90.0000001,0"_s, std::nullopt},
        {u"geo:91,0"_s, std::nullopt},
        {u"geo:0,180.5"_s, std::nullopt},
        {u"geo:1e5,0"_s, std::nullopt},
        {u"geo: 55.75,37.62"_s, std::nullopt},
        {u"geo:55.,37"_s, std::nullopt},  // a point needs digits after it
        {u"geo:1234,0"_s, std::nullopt},
        {u"geo:55.75,37.62\n"_s, std::nullopt},  // a line feed is not the end of the text
        {u"geo:\u0665,0"_s, std::nullopt},       // Arabic-Indic digit: not a decimal digit here
        {u"xgeo:1,2"_s, std::nullopt},
        {u"geo:1,2 "_s, std::nullopt},
    };
    // The text is streamed on failure so the failing case can be told apart in the output.
    for (const auto& c : cases) EXPECT_EQ(GeoPoint::tryParse(c.text), c.point) << c.text.toStdString();
    // An absent string also yields no point rather than throwing.
    EXPECT_EQ(GeoPoint::tryParse(std::nullopt), std::nullopt);
}

TEST(GeoPointText, SixDecimalsInBothForms) {
    const GeoPoint p{55.75, 37.62};
    // Both forms print six decimals, so 55.75 becomes 55.750000. The display form puts a space
    // after the comma and the URI form does not.
    EXPECT_EQ(p.text(), u"55.750000, 37.620000"_s);
    EXPECT_EQ(p.geoUri(), u"geo:55.750000,37.620000"_s);
    EXPECT_EQ(p.toString(), u"GeoPoint(55.750000, 37.620000)"_s);
    // Values with four decimals survive the six-decimal print and the parse unchanged, so the
    // points compare equal.
    EXPECT_EQ(GeoPoint::tryParse(GeoPoint{-33.8688, 151.2093}.geoUri()), (GeoPoint{-33.8688, 151.2093}));

    // The content's body is the display text and geo_uri is the URI form, written in the order
    // msgtype, body, geo_uri.
    const auto content = places::locationContent(p);
    EXPECT_EQ(json::write(content),
              R"({"msgtype":"m.location","body":"55.750000, 37.620000","geo_uri":"geo:55.750000,37.620000"})");
}

TEST(Places, LiveLocationOnlyWhenExactlyTrue) {
    // Only a JSON true counts. The string "true", the number 1 and a missing key all read as not
    // live.
    EXPECT_TRUE(places::isLiveLocation(parsed(R"({"com.ravlen.live":true})")));
    EXPECT_FALSE(places::isLiveLocation(parsed(R"({"com.ravlen.live":"true"})")));
    EXPECT_FALSE(places::isLiveLocation(parsed(R"({"com.ravlen.live":1})")));
    EXPECT_FALSE(places::isLiveLocation(parsed(R"({})")));
}

TEST(VenueOf, TitleMustBeNonBlankAndEverythingIsOneLine) {
    struct Case {
        const char* content;
        std::optional<Venue> venue;
    };
    // Title and address are trimmed, and inner runs of spaces, tabs and line breaks collapse to
    // one space. A missing or non-string address becomes empty, while a blank or non-string title,
    // or a venue that is not an object, gives no venue.
    const Case cases[] = {
        {R"({"com.ravlen.venue":{"title":"Cafe","address":"Main st 1"}})", Venue{u"Cafe"_s, u"Main st 1"_s}},
        {R"({"com.ravlen.venue":{"title":"  Red\n\tSquare ","address":" a \r\n b "}})",
         Venue{u"Red Square"_s, u"a b"_s}},
        {R"({"com.ravlen.venue":{"title":"Cafe"}})", Venue{u"Cafe"_s, u""_s}},
        {R"({"com.ravlen.venue":{"title":"Cafe","address":42}})", Venue{u"Cafe"_s, u""_s}},
        {R"({"com.ravlen.venue":{"title":" \n\t "}})", std::nullopt},
        {R"({"com.ravlen.venue":{"title":7}})", std::nullopt},
        {R"({"com.ravlen.venue":"Cafe"})", std::nullopt},
        {R"({})", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(Venue::of(parsed(c.content)), c.venue) << c.content;
}

TEST(VenueOf, LongTitleIsCutWithoutSplittingAnEmoji) {
    // 254 letters and an emoji of two units: the cut at 255 falls inside the emoji.
    const QString title = QString(254, u'a') + u"\U0001F600"_s;
    boost::json::object venue{{"title", json::toValue(title)}};
    const auto v = Venue::of(boost::json::object{{"com.ravlen.venue", venue}});
    ASSERT_TRUE(v);
    // Rather than keep half of the emoji's surrogate pair, the cut backs off to 254 units.
    EXPECT_EQ(v->title, QString(254, u'a'));
    // toJson always writes an address key, empty here, after the title.
    EXPECT_EQ(json::write(v->toJson()),
              json::write(boost::json::object{{"title", json::toValue(v->title)}, {"address", ""}}));
}

TEST(MapWorld, MercatorPositionsAndTheirInverse) {
    // The zoom 0 world is 256 units across and doubles with each zoom level, so (0, 0) lands at
    // the centre: 128 at zoom 0 and 1024 / 2 = 512 at zoom 2.
    EXPECT_EQ(places::worldOf({0, 0}, 0), QPointF(128, 128));
    EXPECT_EQ(places::worldOf({0, 0}, 2), QPointF(512, 512));
    EXPECT_NEAR(places::worldOf({89, 0}, 0).y(), 0, 1e-6);  // clamped to the Mercator limit
    EXPECT_NEAR(places::worldOf({-89, 0}, 0).y(), 256, 1e-6);
    // Longitude -180 maps to the left edge, x = 0.
    EXPECT_EQ(places::worldOf({0, -180}, 1).x(), 0);

    // Latitude 85 lies just inside the Mercator limit of about 85.0511, so it also round-trips.
    // The 1e-9 tolerance allows for floating error at zoom 17.
    for (const GeoPoint p : {GeoPoint{55.75, 37.62}, GeoPoint{-33.87, 151.21}, GeoPoint{85, -179.5}, GeoPoint{0, 0}}) {
        for (int zoom : {0, 5, 17}) {
            const QPointF w = places::worldOf(p, zoom);
            const GeoPoint back = places::pointOf(zoom, w.x(), w.y());
            EXPECT_NEAR(back.latitude, p.latitude, 1e-9) << zoom;
            EXPECT_NEAR(back.longitude, p.longitude, 1e-9) << zoom;
        }
    }
    // The world repeats sideways and stops at its top and bottom.
    EXPECT_NEAR(places::pointOf(0, 256 + 64, 128).longitude, -90, 1e-9);
    // x = -64 wraps to 192, three quarters of the way across, which is longitude 90.
    EXPECT_NEAR(places::pointOf(0, -64, 128).longitude, 90, 1e-9);
    // A y far above the top is held at the limit latitude instead of going past it.
    EXPECT_NEAR(places::pointOf(0, 0, -500).latitude, 85.0511287798, 1e-6);
}

TEST(MapTiles, CoverTheViewRowByRowAndWrapColumns) {
    const QList<MapTile> wide = places::tilesFor({0, 0}, 0, 256, 512);
    // The expected offsets place the world centre (128, 128) at the view point (256, 128). Copies
    // of the single tile then repeat every 256 units from -128 to 384, and all keep column 0
    // because columns wrap.
    const QList<MapTile> expectedWide{{0, 0, 0, -128, 0}, {0, 0, 0, 128, 0}, {0, 0, 0, 384, 0}};
    EXPECT_EQ(wide, expectedWide);

    // Zoom 1, a 300×300 view at the centre: rows 0..1 and columns 0..1 around (256, 256).
    const QList<MapTile> centre = places::tilesFor({0, 0}, 1, 300, 300);
    // The centre 256 sits at the view middle 150, so the tile edge falls at 150 and the tile
    // before it starts at 150 - 256 = -106.
    const QList<MapTile> expectedCentre{
        {1, 0, 0, -106, -106}, {1, 1, 0, 150, -106}, {1, 0, 1, -106, 150}, {1, 1, 1, 150, 150}};
    EXPECT_EQ(centre, expectedCentre);

    // Near the top edge rows above the world are skipped rather than repeated.
    const QList<MapTile> top = places::tilesFor({85.05112878, 0}, 1, 256, 10);
    ASSERT_FALSE(top.isEmpty());
    // Only two things are required here: at least one tile remains, and no row index is negative.
    for (const auto& t : top) EXPECT_GE(t.y, 0);

    EXPECT_EQ(wide.front().key(), u"0/0/0"_s);
    // key is zoom/column/row and ignores the pixel offsets.
    EXPECT_EQ((MapTile{12, 2475, 1280, 0, 0}.key()), u"12/2475/1280"_s);
    // A zero view dimension yields no tiles.
    EXPECT_TRUE(places::tilesFor({0, 0}, 3, 0, 100).isEmpty());
}
