#pragma once

// Locations in messages and the arithmetic of the map view: a point with its
// "geo:" form, the venue a location may carry, and the Web Mercator tiles
// (256 pixels, numbered as the usual slippy-map scheme) that cover a view.

#include <QList>
#include <QPointF>
#include <QString>

#include <boost/json/fwd.hpp>

#include <optional>

// A point on the earth, in degrees. Compared by both numbers.
struct GeoPoint {
    double latitude = 0;
    double longitude = 0;

    bool operator==(const GeoPoint&) const = default;

    // "55.750000, 37.620000"
    QString text() const;
    // "geo:55.750000,37.620000"
    QString geoUri() const;
    // "GeoPoint(55.750000, 37.620000)"
    QString toString() const;

    // A "geo:" address, optionally followed by ",..." or ";..." parameters;
    // nothing when it does not match or lies outside ±90 / ±180.
    [[nodiscard]] static std::optional<GeoPoint> tryParse(const std::optional<QString>& text);
};

// The named place a location may carry. A plain value.
struct Venue {
    QString title;
    QString address;  // may be empty

    bool operator==(const Venue&) const = default;

    boost::json::object toJson() const;
    // The venue under "com.ravlen.venue" of a message content, made one line;
    // nothing without a non-blank title.
    static std::optional<Venue> of(const boost::json::object& content);
};

// One tile to draw and where its top-left corner lies in the view (pixels).
struct MapTile {
    int zoom = 0;
    int x = 0;  // column, wrapped into the world
    int y = 0;  // row
    double left = 0;
    double top = 0;

    bool operator==(const MapTile&) const = default;

    // "zoom/x/y"
    QString key() const;
};

namespace places {

// The content of a location message ("m.location" with body and geo_uri).
boost::json::object locationContent(const GeoPoint& point);
// True when "com.ravlen.live" of the content is true.
bool isLiveLocation(const boost::json::object& content);

// World pixel position of a point at a zoom (world size 256 × 2^zoom); the
// latitude is clamped to the Mercator limit first.
QPointF worldOf(const GeoPoint& point, int zoom);
// The inverse: x wraps around the world, y is clamped into it.
GeoPoint pointOf(int zoom, double x, double y);
// The tiles covering a view of the given size centred on the point, row by row
// from the top, columns left to right; columns repeat the world sideways.
QList<MapTile> tilesFor(const GeoPoint& center, int zoom, double height, double width);

}  // namespace places
