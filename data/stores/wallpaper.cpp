/*
 * Reads and writes a wallpaper choice as JSON, makes its variants, and works out painting colours.
 * fromJson and toJson store a photo as "photo" and "blurred" and a gradient as "colors" and
 * "pattern". The default is stored as null, and anything unreadable becomes the default. The
 * colour helpers split ARGB values into channels and convert them to and from hue, saturation and
 * brightness. wallpaperGradientAt and wallpaperPatternColor build on those helpers.
 */
#include "data/stores/wallpaper.h"

#include "platform/json/json.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <cmath>

using namespace Qt::StringLiterals;

// Only one dot is allowed and "/" is not, so "a.b.png" and "../x.png" both fail.
bool Wallpaper::isPhotoName(const QString& name) {
    // \z, not $: $ would also let a name end in a newline.
    static const QRegularExpression pattern(u"^[A-Za-z0-9_-]+\\.[A-Za-z0-9]+\\z"_s);
    return pattern.match(name).hasMatch();
}

// Only the colours and the pattern flag carry over; photo and blur go back to their defaults.
Wallpaper Wallpaper::withPattern(bool on) const {
    Wallpaper next;
    next.colors = colors;
    next.pattern = on;
    return next;
}

// Only the photo carries over; colours are dropped and the pattern flag is turned off.
Wallpaper Wallpaper::withBlur(bool on) const {
    Wallpaper next;
    next.photo = photo;
    next.pattern = false;
    next.blurred = on;
    return next;
}

// A valid photo name wins over colours. An invalid photo name falls through to "colors", which
// must hold one to four values that are all integers, or the result is the default. The pattern is
// on unless "pattern" is exactly false.
Wallpaper Wallpaper::fromJson(const boost::json::value& v) {
    const auto* o = v.if_object();
    if (!o) return {};
    if (const auto photo = json::readString(*o, "photo"); photo.ok() && isPhotoName(*photo.value)) {
        Wallpaper w;
        w.photo = *photo.value;
        w.pattern = false;
        w.blurred = json::readBool(*o, "blurred").valueOr(false);
        return w;
    }
    const auto* list = json::readArray(*o, "colors");
    if (!list || list->empty() || list->size() > 4) return {};
    Wallpaper w;
    for (const auto& item : *list) {
        const auto c = json::readInt(&item);
        if (!c.ok()) return {};
        w.colors.append(static_cast<quint32>(*c.value));
    }
    const auto* pattern = o->if_contains("pattern");
    w.pattern = !(pattern && pattern->is_bool() && !pattern->get_bool());
    return w;
}

// The output matches fromJson: null for the default, a photo object, or a colour list written as
// int64 together with the pattern flag.
boost::json::value Wallpaper::toJson() const {
    if (isRavlen()) return nullptr;
    if (photo) return boost::json::object{{"photo", json::toValue(*photo)}, {"blurred", blurred}};
    boost::json::array list;
    for (const auto c : colors) list.push_back(static_cast<std::int64_t>(c));
    return boost::json::object{{"colors", std::move(list)}, {"pattern", pattern}};
}

// The colours are folded with a multiplier of 31; for example {1, 2} gives 1 * 31 + 2 = 33.
size_t qHash(const Wallpaper& w, size_t seed) {
    size_t colors = 0;
    for (const auto c : w.colors) colors = colors * 31 + c;
    return qHashMulti(seed, colors, w.photo.value_or(QString()), w.photo.has_value(), w.pattern, w.blurred);
}

namespace wallpaper {
namespace {

int red(quint32 c) {
    return (c >> 16) & 0xFF;
}
int green(quint32 c) {
    return (c >> 8) & 0xFF;
}
int blue(quint32 c) {
    return c & 0xFF;
}
// Alpha is always set to full, and each channel is cut to its low 8 bits.
quint32 opaque(int r, int g, int b) {
    return 0xFF000000u | (quint32(r & 0xFF) << 16) | (quint32(g & 0xFF) << 8) | quint32(b & 0xFF);
}

// Each channel is halved before adding, so the sum cannot go past 255. The halves round down: 255
// and 255 give 127 + 127 = 254.
quint32 average(quint32 a, quint32 b) {
    return opaque(red(a) / 2 + red(b) / 2, green(a) / 2 + green(b) / 2, blue(a) / 2 + blue(b) / 2);
}

struct Hsb {
    double h = 0, s = 0, b = 0;
};

// Hue, saturation and brightness are each in the range 0..1. Pure red gives s = 1, bc = gc = 1,
// and so h = 0. A grey returns early with hue 0.
Hsb hsbOf(quint32 c) {
    const int r = red(c), g = green(c), bl = blue(c);
    const int max = std::max({r, g, bl});
    const int min = std::min({r, g, bl});
    Hsb out;
    out.b = max / 255.0;
    out.s = max == 0 ? 0.0 : double(max - min) / max;
    if (out.s == 0) return out;
    const double span = max - min;
    const double rc = (max - r) / span, gc = (max - g) / span, bc = (max - bl) / span;
    double h;
    if (r == max) h = bc - gc;
    else if (g == max) h = 2 + rc - bc;
    else h = 4 + gc - rc;
    h /= 6;
    if (h < 0) h += 1;
    out.h = h;
    return out;
}

// The hue is wrapped into 0..1 and split into six sectors. f is the position inside a sector, and
// the sector picks which of v, p, q and t goes to each channel.
quint32 colorOf(Hsb c) {
    if (c.s == 0) {
        const int v = int(c.b * 255 + 0.5);
        return opaque(v, v, v);
    }
    const double h6 = (c.h - std::floor(c.h)) * 6;
    const double f = h6 - std::floor(h6);
    const int v = int(c.b * 255 + 0.5);
    const int p = int((1 - c.s) * c.b * 255 + 0.5);
    const int q = int((1 - c.s * f) * c.b * 255 + 0.5);
    const int t = int(c.b * (1 - c.s * (1 - f)) * 255 + 0.5);
    switch (int(h6)) {
    case 0: return opaque(v, t, p);
    case 1: return opaque(q, v, p);
    case 2: return opaque(p, v, t);
    case 3: return opaque(p, q, v);
    case 4: return opaque(t, p, v);
    default: return opaque(v, p, q);
    }
}

// Saturation is raised for any colour except pure black or pure white. A strong pattern, or a
// bright base, is darkened to 65% brightness; a weak pattern on a dark base is made lighter. The
// final mask lowers the alpha, lowering it further when the pattern is weak.
quint32 patternOf(quint32 color, bool strong) {
    auto c = hsbOf(color);
    if (c.s > 0 || (c.b > 0 && c.b < 1)) c.s = std::min(1.0, c.s + (strong ? 0.15 : 0.05) + 0.1 * (1 - c.s));
    if (strong || c.b > 0.5) c.b = std::max(0.0, c.b * 0.65);
    else c.b = std::clamp(1 - c.b * 0.65, 0.0, 1.0);
    return colorOf(c) & (strong ? 0x99FFFFFFu : 0x66FFFFFFu);
}

}  // namespace

// An empty list gives opaque black, and a single colour is returned unchanged. Otherwise the point
// is turned about the centre by an angle that grows with the square of its distance, and up to
// four colours are mixed by weights of (0.9 − distance)^4 from four fixed points. At the centre
// (0.5, 0.5) the angle is 0, so u = v = 0.5.
quint32 wallpaperGradientAt(const QList<quint32>& colors, double x, double y) {
    if (colors.isEmpty()) return 0xFF000000u;
    if (colors.size() == 1) return colors.front();
    static constexpr std::array<std::array<double, 2>, 4> points{{{0.8, 0.9}, {0.35, 0.75}, {0.2, 0.1}, {0.65, 0.25}}};
    const double dx = x - 0.5, dy = y - 0.5;
    const double r = std::sqrt(dx * dx + dy * dy) * 0.35;
    const double angle = r * r * 0.8 * 8;
    const double u = std::clamp(dx * std::cos(angle) - dy * std::sin(angle) + 0.5, 0.0, 1.0);
    const double v = std::clamp(dx * std::sin(angle) + dy * std::cos(angle) + 0.5, 0.0, 1.0);
    double sum = 0, sr = 0, sg = 0, sb = 0;
    const auto used = std::min<qsizetype>(colors.size(), 4);
    for (qsizetype i = 0; i < used; ++i) {
        const double distance = std::hypot(u - points[i][0], v - points[i][1]);
        const double w = std::pow(std::max(0.0, 0.9 - distance), 4);
        sum += w;
        sr += w * red(colors[i]) / 255.0;
        sg += w * green(colors[i]) / 255.0;
        sb += w * blue(colors[i]) / 255.0;
    }
    // A point far from every colour point would divide by zero; it takes the first colour.
    if (sum <= 0) return colors.front() | 0xFF000000u;
    // Each weighted channel is cut down to an integer, not rounded.
    return opaque(int(sr / sum * 255), int(sg / sum * 255), int(sb / sum * 255));
}

// A single colour gets the weak pattern. Otherwise absent colours read as 0, and a third or fourth
// colour equal to 0 is left out of the mean. If the mean's brightness is below 0.3, a fixed colour
// is returned. Otherwise the strong pattern of the blended colour is used, with its alpha replaced
// by a fixed byte.
quint32 wallpaperPatternColor(const QList<quint32>& colors) {
    if (colors.size() == 1) return patternOf(colors.front(), false);
    const auto at = [&colors](int i) { return i < colors.size() ? colors[i] : 0u; };
    const quint32 c1 = at(0), c2 = at(1), c3 = at(2), c4 = at(3);
    quint32 mean = average(c1, c2);
    if (c3 != 0) mean = average(mean, c3);
    if (c4 != 0) mean = average(mean, c4);
    if (hsbOf(mean).b < 0.3) return 0x7FFFFFFFu;
    quint32 g = average(c3, average(c1, c2));
    if (c4 != 0) g = average(c4, g);
    return (patternOf(g, true) & 0x00FFFFFFu) | 0x64000000u;
}

}  // namespace wallpaper
