/*
 * Formats points as six-decimal text and "geo:" addresses and parses such addresses back, reads a
 * venue from message content, and does the Web Mercator arithmetic of the map view: worldOf
 * projects a point to world pixels, pointOf inverts it, and tilesFor centres the view with worldOf
 * and lists the tiles covering it with their offsets.
 */
#include "data/model/places.h"

#include "data/text/text_cut.h"
#include "platform/json/json.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace Qt::StringLiterals;

namespace {

// Clamping latitudes to this keeps the logarithm in worldOf finite: towards ±90 the sine nears ±1,
// so the quotient grows without bound or falls to zero.
constexpr double maxMercatorLatitude = 85.05112878;
constexpr int tileSize = 256;
constexpr int venueLineLimit = 255;

QString sixDecimals(double value) {
    return QString::number(value, 'f', 6);
}

// Runs of white space become one blank, the ends are trimmed, then the cut.
QString oneLine(const QString& text) {
    return text_cut::cutText(text.simplified(), venueLineLimit);
}

// 256 × 2^zoom pixels a side, e.g. 1024 at zoom 2.
double worldSize(int zoom) {
    return std::ldexp(double(tileSize), zoom);
}

}  // namespace

QString GeoPoint::text() const {
    return sixDecimals(latitude) + u", "_s + sixDecimals(longitude);
}

QString GeoPoint::geoUri() const {
    return u"geo:"_s + sixDecimals(latitude) + u',' + sixDecimals(longitude);
}

QString GeoPoint::toString() const {
    return u"GeoPoint("_s + text() + u')';
}

std::optional<GeoPoint> GeoPoint::tryParse(const std::optional<QString>& text) {
    if (!text) return std::nullopt;
    // ASCII digits only, and \A..\z so that a trailing line feed does not slip
    // through as the end; the parameters after ',' or ';' may hold anything.
    static const QRegularExpression pattern(
        uR"(\Ageo:(-?[0-9]{1,3}(?:\.[0-9]+)?),(-?[0-9]{1,3}(?:\.[0-9]+)?)(?:[,;][\s\S]*)?\z)"_s);
    const auto match = pattern.match(*text);
    if (!match.hasMatch()) return std::nullopt;
    const double latitude = match.captured(1).toDouble();
    const double longitude = match.captured(2).toDouble();
    // The pattern admits up to three integer digits, so "geo:91,0" matches it and is refused only
    // here.
    if (std::abs(latitude) > 90 || std::abs(longitude) > 180) return std::nullopt;
    return GeoPoint{latitude, longitude};
}

boost::json::object Venue::toJson() const {
    return {{"title", json::toValue(title)}, {"address", json::toValue(address)}};
}

std::optional<Venue> Venue::of(const boost::json::object& content) {
    const auto* venue = json::readObject(content, "com.ravlen.venue");
    if (!venue) return std::nullopt;
    const auto title = json::readString(*venue, "title");
    if (!title.ok() || title.value->trimmed().isEmpty()) return std::nullopt;
    const auto address = json::readString(*venue, "address");
    // A missing or unreadable address becomes empty rather than dropping the venue.
    return Venue{oneLine(*title.value), address.ok() ? oneLine(*address.value) : QString()};
}

QString MapTile::key() const {
    return u"%1/%2/%3"_s.arg(zoom).arg(x).arg(y);
}

namespace places {

boost::json::object locationContent(const GeoPoint& point) {
    return {
        {"msgtype", "m.location"},
        {"body", json::toValue(point.text())},
        {"geo_uri", json::toValue(point.geoUri())},
    };
}

bool isLiveLocation(const boost::json::object& content) {
    return json::readBool(content, "com.ravlen.live").valueOr(false);
}

QPointF worldOf(const GeoPoint& point, int zoom) {
    const double size = worldSize(zoom);
    const double latitude = std::clamp(point.latitude, -maxMercatorLatitude, maxMercatorLatitude);
    const double phi = latitude * std::numbers::pi / 180;
    const double sinPhi = std::sin(phi);
    const double x = (point.longitude + 180) / 360 * size;
    // At latitude 0 the logarithm is 0 and y is half the world: at zoom 0, (0, 0) maps to (128,
    // 128).
    const double y = (0.5 - std::log((1 + sinPhi) / (1 - sinPhi)) / (4 * std::numbers::pi)) * size;
    return {x, y};
}

GeoPoint pointOf(int zoom, double x, double y) {
    const double size = worldSize(zoom);
    double wrapped = std::fmod(x, size);
    // fmod keeps the sign of x, so x = -10 at zoom 0 gives -10, then 246, i.e. longitude 165.9375.
    if (wrapped < 0) wrapped += size;
    const double clampedY = std::clamp(y, 0.0, size);
    const double longitude = wrapped / size * 360 - 180;
    const double latitude =
        std::atan(std::sinh(std::numbers::pi - 2 * std::numbers::pi * clampedY / size)) * 180 / std::numbers::pi;
    return {latitude, longitude};
}

QList<MapTile> tilesFor(const GeoPoint& center, int zoom, double height, double width) {
    // Beyond this the tile numbers no longer fit an int.
    if (zoom < 0 || zoom > 30 || !(height > 0) || !(width > 0)) return {};
    const qint64 n = qint64(1) << zoom;
    const QPointF c = worldOf(center, zoom);
    const double leftEdge = c.x() - width / 2;
    const double topEdge = c.y() - height / 2;
    const qint64 firstRow = qint64(std::floor(topEdge / tileSize));
    // Ceil then minus one leaves out a tile the view only touches at its edge: at zoom 0 a 256 ×
    // 256 view centred on (0, 0) has edges 0 and 256 and covers row 0 alone.
    const qint64 lastRow = qint64(std::ceil((topEdge + height) / tileSize)) - 1;
    const qint64 firstColumn = qint64(std::floor(leftEdge / tileSize));
    const qint64 lastColumn = qint64(std::ceil((leftEdge + width) / tileSize)) - 1;
    QList<MapTile> tiles;
    for (qint64 row = firstRow; row <= lastRow; ++row) {
        if (row < 0 || row >= n) continue;  // the world does not repeat up and down
        for (qint64 j = firstColumn; j <= lastColumn; ++j) {
            // C++ % keeps the sign of j, hence the added n: with n = 4, j = -1 becomes column 3.
            const qint64 column = ((j % n) + n) % n;
            // The offset uses the unwrapped j, so repeated copies of the world lie side by side in
            // the view.
            tiles.append(MapTile{zoom, int(column), int(row), double(j) * tileSize - leftEdge,
                                 double(row) * tileSize - topEdge});
        }
    }
    return tiles;
}

}  // namespace places
