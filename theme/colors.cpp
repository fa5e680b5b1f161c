/*
 * Builds the light and dark colour sets from the shared field table plus four hand-written lists.
 * Equality, partial copy, blending and hashing all walk that same table, so a new table entry
 * reaches each of them. Each public accessor builds its set once in a function-local static and
 * returns a reference to it. The desktop sets are copies of the plain ones with five chat-list
 * colours replaced. Blending goes channel by channel through lerpColor, and list fields blend
 * element by element only when both lists have the same length.
 */
#include "theme/colors.h"

#include <QHashFunctions>

#include <cmath>

namespace {

// fromRgba keeps the leading alpha byte of each AARRGGBB literal, so translucent entries stay
// translucent.
QList<QColor> argb(std::initializer_list<QRgb> values) {
    QList<QColor> out;
    for (QRgb v : values) out.append(QColor::fromRgba(v));
    return out;
}

// Gives the same ends as LinearGradient's defaults: straight down through the horizontal centre of
// the box.
LinearGradient vertical(QRgb top, QRgb bottom) {
    return LinearGradient{{0.5, 0.0}, {0.5, 1.0}, argb({top, bottom})};
}

RavlenColors lightSet() {
    RavlenColors c;
// Each expansion assigns one field from the light column of the table; darkSet does the same with
// the dark column.
#define RAVLEN_LIGHT(name, light, dark) c.name = QColor::fromRgba(light);
    RAVLEN_COLOR_FIELDS(RAVLEN_LIGHT)
#undef RAVLEN_LIGHT
    c.wallpaperGradient = argb({0xFFE9ECF1, 0xFFDFE5EC, 0xFFE6E9EF});
    c.bubbleOutGradient = argb({0xFF2D7ED5, 0xFF338CD4});
    c.nameColors = argb({0xFFCC5049, 0xFFD67722, 0xFF836FE6, 0xFF40A920, 0xFF309EBA, 0xFF2586D6, 0xFFCB4F86});
    c.avatarGradients = {
        vertical(0xFFFF845E, 0xFFD45246), vertical(0xFFFEBB5B, 0xFFF68136), vertical(0xFFB694F9, 0xFF6C61DF),
        vertical(0xFF9AD164, 0xFF46BA43), vertical(0xFF5BCBE3, 0xFF359AD4), vertical(0xFF50A5E6, 0xFF50A5E6),
        vertical(0xFFFF8AAC, 0xFFD95574),
    };
    return c;
}

RavlenColors darkSet() {
    RavlenColors c;
#define RAVLEN_DARK(name, light, dark) c.name = QColor::fromRgba(dark);
    RAVLEN_COLOR_FIELDS(RAVLEN_DARK)
#undef RAVLEN_DARK
    c.wallpaperGradient = argb({0xFF0F161E, 0xFF182430, 0xFF111A23});
    c.bubbleOutGradient = argb({0xFF258DE5, 0xFF4272DF, 0xFF8146D7, 0xFF9F3EAA});
    c.nameColors = argb({0xFFE88878, 0xFFE8AB5A, 0xFF8C8DEA, 0xFF7DD071, 0xFF53CCC6, 0xFF5CADEA, 0xFFE8749A});
    c.avatarGradients = {
        vertical(0xFFE86C6A, 0xFFE14747), vertical(0xFFF2BC64, 0xFFE58943), vertical(0xFFB694F9, 0xFF6C61DF),
        vertical(0xFF9AD164, 0xFF46BA43), vertical(0xFF5BCBE3, 0xFF359AD4), vertical(0xFF5CAFFA, 0xFF408ACF),
        vertical(0xFFFF8AAC, 0xFFD95574),
    };
    return c;
}

QList<QColor> lerpList(const QList<QColor>& a, const QList<QColor>& b, double t) {
    // There is nothing to pair when the lengths differ, for example a light bubble list of two
    // against a dark list of four. The result then jumps from a to b at t = 0.5.
    if (a.size() != b.size()) return t < 0.5 ? a : b;
    QList<QColor> out;
    out.reserve(a.size());
    for (qsizetype i = 0; i < a.size(); ++i) out.append(theme::lerpColor(a[i], b[i], t));
    return out;
}

QList<LinearGradient> lerpGradients(const QList<LinearGradient>& a, const QList<LinearGradient>& b, double t) {
    if (a.size() != b.size()) return t < 0.5 ? a : b;
    QList<LinearGradient> out;
    out.reserve(a.size());
    // The gradient ends come from a and are not blended; only the colours move.
    for (qsizetype i = 0; i < a.size(); ++i) out.append({a[i].begin, a[i].end, lerpList(a[i].colors, b[i].colors, t)});
    return out;
}

size_t hashColors(const QList<QColor>& list, size_t seed) {
    // Each colour's rgba is folded into the running seed in turn, so both the order and the count
    // of the colours change the result.
    for (const auto& c : list) seed = qHashMulti(seed, c.rgba());
    return seed;
}

}  // namespace

bool RavlenColors::operator==(const RavlenColors& o) const {
#define RAVLEN_COLOR_SAME(name, light, dark)                                                                           \
    if (name != o.name) return false;
    RAVLEN_COLOR_FIELDS(RAVLEN_COLOR_SAME)
#undef RAVLEN_COLOR_SAME
    return wallpaperGradient == o.wallpaperGradient && bubbleOutGradient == o.bubbleOutGradient &&
           nameColors == o.nameColors && avatarGradients == o.avatarGradients;
}

RavlenColors RavlenColors::copyWith(const RavlenColorsChanges& changes) const {
    RavlenColors c = *this;
#define RAVLEN_COLOR_COPY(name, light, dark)                                                                           \
    if (changes.name) c.name = *changes.name;
    RAVLEN_COLOR_FIELDS(RAVLEN_COLOR_COPY)
#undef RAVLEN_COLOR_COPY
    if (changes.wallpaperGradient) c.wallpaperGradient = *changes.wallpaperGradient;
    if (changes.bubbleOutGradient) c.bubbleOutGradient = *changes.bubbleOutGradient;
    if (changes.nameColors) c.nameColors = *changes.nameColors;
    if (changes.avatarGradients) c.avatarGradients = *changes.avatarGradients;
    return c;
}

RavlenColors RavlenColors::lerp(const ThemeExtension* other, double t) const {
    // A null pointer or any other extension type makes the cast give null, and the set comes back
    // unchanged.
    const auto* o = dynamic_cast<const RavlenColors*>(other);
    if (!o) return *this;
    RavlenColors c;
#define RAVLEN_COLOR_LERP(name, light, dark) c.name = theme::lerpColor(name, o->name, t);
    RAVLEN_COLOR_FIELDS(RAVLEN_COLOR_LERP)
#undef RAVLEN_COLOR_LERP
    c.wallpaperGradient = lerpList(wallpaperGradient, o->wallpaperGradient, t);
    c.bubbleOutGradient = lerpList(bubbleOutGradient, o->bubbleOutGradient, t);
    c.nameColors = lerpList(nameColors, o->nameColors, t);
    c.avatarGradients = lerpGradients(avatarGradients, o->avatarGradients, t);
    return c;
}

size_t qHash(const RavlenColors& c, size_t seed) {
#define RAVLEN_COLOR_HASH(name, light, dark) seed = qHashMulti(seed, c.name.rgba());
    RAVLEN_COLOR_FIELDS(RAVLEN_COLOR_HASH)
#undef RAVLEN_COLOR_HASH
    seed = hashColors(c.wallpaperGradient, seed);
    seed = hashColors(c.bubbleOutGradient, seed);
    seed = hashColors(c.nameColors, seed);
    // For each avatar gradient, the ends are mixed in before the colours. These are the members
    // LinearGradient's operator== compares, so equal sets hash alike.
    for (const auto& g : c.avatarGradients)
        seed = hashColors(g.colors, qHashMulti(seed, g.begin.x(), g.begin.y(), g.end.x(), g.end.y()));
    return seed;
}

namespace theme {

const RavlenColors& lightColors() {
    // A function-local static is built once, on the first call, and initialised thread-safely. The
    // returned reference stays valid for the rest of the program.
    static const RavlenColors set = lightSet();
    return set;
}

const RavlenColors& darkColors() {
    static const RavlenColors set = darkSet();
    return set;
}

const RavlenColors& lightDesktopColors() {
    // Designated initialisers must follow the member order of RavlenColorsChanges, which is the
    // table order. These five appear in that order. All other fields and the four lists stay as in
    // lightColors().
    static const RavlenColors set = lightColors().copyWith({
        .chatNameText = QColor::fromRgba(0xFF222222),
        .chatPreviewText = QColor::fromRgba(0xFF999999),
        .chatPreviewSender = QColor::fromRgba(0xFF168ACD),
        .chatPreviewAccent = QColor::fromRgba(0xFF168ACD),
        .chatTimeText = QColor::fromRgba(0xFF999999),
    });
    return set;
}

const RavlenColors& darkDesktopColors() {
    static const RavlenColors set = darkColors().copyWith({
        .chatNameText = QColor::fromRgba(0xFFF5F5F5),
        .chatPreviewText = QColor::fromRgba(0xFF7F91A4),
        .chatPreviewSender = QColor::fromRgba(0xFF73B9F5),
        .chatPreviewAccent = QColor::fromRgba(0xFF73B9F5),
        .chatTimeText = QColor::fromRgba(0xFF8696A8),
    });
    return set;
}

QColor lerpColor(const QColor& a, const QColor& b, double t) {
    // Example: red from 0 to 255 at t = 0.5 gives lround(127.5) = 128. The clamp matters only when
    // t is outside 0..1; for example, 0 to 200 at t = 2 gives 400, which is held at 255.
    const auto mix = [t](int x, int y) { return std::clamp(int(std::lround(x + (y - x) * t)), 0, 255); };
    const QRgb p = a.rgba(), q = b.rgba();
    return QColor::fromRgba(
        qRgba(mix(qRed(p), qRed(q)), mix(qGreen(p), qGreen(q)), mix(qBlue(p), qBlue(q)), mix(qAlpha(p), qAlpha(q))));
}

}  // namespace theme
