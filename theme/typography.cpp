/*
 * Builds the RavlenText style sets from the RAVLEN_TEXT_STYLES table and implements TextStyle's
 * helpers. baseSet expands the table into Roboto styles, colouring each one by looking up the
 * row's colour-field name in the given colour set. withColors fills in the letter spacing; desktop
 * further replaces the size, weight, line height and family. The same X-macro generates map,
 * equality, lerp, find and hashing, so all of them walk the styles in table order.
 */
#include "theme/typography.h"

#include <QFontMetricsF>
#include <QHash>
#include <QHashFunctions>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// A colour field of the set by its name; none for "none".
std::optional<QColor> colourNamed(const RavlenColors& colors, QStringView name) {
    // Built once from RAVLEN_COLOR_FIELDS as a map from name to member pointer; the light and dark
    // arguments are ignored here.
    static const QHash<QString, QColor RavlenColors::*> fields = [] {
        QHash<QString, QColor RavlenColors::*> out;
#define RAVLEN_FIELD_NAME(name, light, dark) out.insert(QStringLiteral(#name), &RavlenColors::name);
        RAVLEN_COLOR_FIELDS(RAVLEN_FIELD_NAME)
#undef RAVLEN_FIELD_NAME
        return out;
    }();
    const auto it = fields.constFind(name.toString());
    // A name that is not a colour field, such as the table's none, gives no colour, and the style
    // then inherits it.
    if (it == fields.cend()) return std::nullopt;
    // The member pointer is read on the given set, so the same table colours both light and dark
    // sets.
    return colors.*(it.value());
}

// The coloured base set: the constant parts of the table and the colour of each style.
RavlenText baseSet(const RavlenColors& colors) {
    RavlenText text;
// A kNoSize row leaves the size open, as for avatarInitials. The colour column is turned into a
// string and looked up by name. Only the tabular feature adds the tnum tag.
#define RAVLEN_BASE_STYLE(name, size_, weight_, height_, spacing, colour, feature)                                     \
    text.name.family = u"Roboto"_s;                                                                                    \
    if (double(size_) != kNoSize) text.name.size = double(size_);                                                      \
    text.name.weight = weight_;                                                                                        \
    text.name.height = height_;                                                                                        \
    text.name.letterSpacing = spacing;                                                                                 \
    text.name.color = colourNamed(colors, u"" #colour);                                                                \
    if (QLatin1StringView(#feature) == "tabular"_L1) text.name.features = {u"tnum"_s};
    RAVLEN_TEXT_STYLES(RAVLEN_BASE_STYLE)
#undef RAVLEN_BASE_STYLE
    return text;
}

TextStyle spacedOrZero(const TextStyle& style) {
    TextStyle s = style;
    // An open spacing becomes an explicit 0, so the style no longer inherits spacing from the
    // surrounding text.
    if (!s.letterSpacing) s.letterSpacing = 0.0;
    return s;
}

struct DesktopEntry {
    double size;
    int weight;
};

// The styles of the dense desktop layout: fixed size and weight, the common line height.
const QHash<QString, DesktopEntry>& desktopTable() {
    // Desktop size and weight by style name; desktop() also gives each listed style
    // kDesktopHeight. Names missing here go through desktopSize and desktopWeight instead.
    static const QHash<QString, DesktopEntry> table = {
        {u"chatName"_s, {13, 600}},        {u"chatPreview"_s, {13, 400}},      {u"chatTime"_s, {13, 400}},
        {u"badge"_s, {12, 600}},           {u"filterTab"_s, {13, 600}},        {u"filterBadge"_s, {12, 600}},
        {u"chatHeaderTitle"_s, {13, 600}}, {u"chatHeaderStatus"_s, {13, 400}}, {u"bubbleText"_s, {13, 400}},
        {u"bubbleSender"_s, {13, 600}},    {u"bubbleTime"_s, {13, 400}},       {u"datePill"_s, {13, 600}},
        {u"serviceText"_s, {13, 600}},     {u"serviceTitle"_s, {13, 600}},     {u"inputField"_s, {13, 400}},
        {u"quoteName"_s, {13, 600}},       {u"quoteText"_s, {13, 400}},        {u"menuItem"_s, {13, 400}},
        {u"searchText"_s, {13, 400}},      {u"scrollCounter"_s, {13, 600}},    {u"rowTitle"_s, {14, 400}},
        {u"rowSubtitle"_s, {13, 400}},     {u"rowValue"_s, {14, 400}},         {u"dialogTitle"_s, {15, 600}},
        {u"dialogBody"_s, {14, 400}},      {u"dialogButton"_s, {13, 600}},     {u"sectionHeader"_s, {13, 600}},
        {u"composerSection"_s, {13, 600}}, {u"composerEmoji"_s, {20, 400}},
    };
    return table;
}

}  // namespace

TextStyle TextStyle::withColor(const QColor& c) const {
    // Each with* helper changes a copy and leaves this style untouched.
    TextStyle s = *this;
    s.color = c;
    return s;
}

TextStyle TextStyle::withSize(double v) const {
    TextStyle s = *this;
    s.size = v;
    return s;
}

TextStyle TextStyle::withWeight(int w) const {
    TextStyle s = *this;
    s.weight = w;
    return s;
}

TextStyle TextStyle::over(const TextStyle& base) const {
    // Only open members come from base. fallback and features count as open when empty, so an
    // empty list never replaces base's.
    TextStyle s = *this;
    if (!s.family) s.family = base.family;
    if (s.fallback.isEmpty()) s.fallback = base.fallback;
    if (!s.size) s.size = base.size;
    if (!s.weight) s.weight = base.weight;
    if (!s.height) s.height = base.height;
    if (!s.letterSpacing) s.letterSpacing = base.letterSpacing;
    if (!s.color) s.color = base.color;
    if (s.features.isEmpty()) s.features = base.features;
    return s;
}

QFont TextStyle::font() const {
    QFont f;
    QStringList families;
    // The family comes first, then the fallback; with neither, QFont keeps its default family.
    if (family) families.append(*family);
    families.append(fallback);
    if (!families.isEmpty()) f.setFamilies(families);
    // Sizes are logical pixels; QFont takes fractional sizes only as points (72 per 96 pixels).
    if (size) f.setPointSizeF(*size * 72.0 / 96.0);
    // The weight is clamped into QFont's 1..1000 before the cast.
    if (weight) f.setWeight(QFont::Weight(std::clamp(*weight, 1, 1000)));
    // AbsoluteSpacing adds this many pixels between characters.
    if (letterSpacing) f.setLetterSpacing(QFont::AbsoluteSpacing, *letterSpacing);
    return f;
}

double TextStyle::lineHeight() const {
    // With both size and height the result is exact, e.g. bubbleText gives 16 × 1.171875 = 18.75;
    // otherwise the font is measured.
    if (size && height) return *size * *height;
    return QFontMetricsF(font()).lineSpacing();
}

TextStyle TextStyle::lerp(const TextStyle& a, const TextStyle& b, double t) {
    const bool second = t >= 0.5;
    const auto number = [&](const std::optional<double>& x, const std::optional<double>& y) -> std::optional<double> {
        // E.g. a size of 12 towards 16 at t 0.25 gives 13. If only a has a size, a's is kept below
        // 0.5; from 0.5 on, b's open size is taken.
        if (x && y) return *x + (*y - *x) * t;
        return second ? y : x;
    };
    // Starting from the nearer side gives the family, fallback and features, and also the weight
    // and colour unless both sides set them.
    TextStyle s = second ? b : a;
    s.size = number(a.size, b.size);
    s.height = number(a.height, b.height);
    s.letterSpacing = number(a.letterSpacing, b.letterSpacing);
    if (a.weight && b.weight)
        s.weight = std::clamp(int(std::lround((*a.weight + (*b.weight - *a.weight) * t) / 100.0)) * 100, 100, 900);
    if (a.color && b.color) s.color = theme::lerpColor(*a.color, *b.color, t);
    return s;
}

size_t qHash(const TextStyle& s, size_t seed) {
    // Open members hash as markers (-1, -1e9, colour 0). The presence flag keeps an open colour
    // apart from transparent black, whose rgba is also 0.
    seed = qHashMulti(seed, s.family.value_or(QString()), s.fallback, s.features);
    seed = qHashMulti(seed, s.size.value_or(-1), s.weight.value_or(-1), s.height.value_or(-1),
                      s.letterSpacing.value_or(-1e9), s.color ? s.color->rgba() : 0u, bool(s.color));
    return seed;
}

bool RavlenText::operator==(const RavlenText& o) const {
#define RAVLEN_TEXT_SAME(name, size, weight, height, spacing, colour, feature)                                         \
    if (!(name == o.name)) return false;
    RAVLEN_TEXT_STYLES(RAVLEN_TEXT_SAME)
#undef RAVLEN_TEXT_SAME
    return true;
}

RavlenText RavlenText::withColors(const RavlenColors& colors) {
    // Only the spacing is filled in; otherwise the phone look is the table as given.
    return baseSet(colors).map([](QStringView, const TextStyle& s) { return spacedOrZero(s); });
}

RavlenText RavlenText::desktop(const RavlenColors& colors) {
    const RavlenText base = baseSet(colors).map([](QStringView, const TextStyle& s) { return spacedOrZero(s); });
    // Mapping over the spaced base lets chatTimeUnread copy base.chatTime.
    return base.map([&base](QStringView name, const TextStyle& style) {
        // The unread time looks like the plain time on the desktop, colour included.
        const bool unreadTime = name == u"chatTimeUnread";
        // chatTimeUnread takes both chatTime's style and its table entry, so its colour and weight
        // become the plain time's.
        const QString lookup = unreadTime ? u"chatTime"_s : name.toString();
        TextStyle s = unreadTime ? base.chatTime : style;
        if (const auto it = desktopTable().constFind(lookup); it != desktopTable().cend()) {
            s.size = it->size;
            s.weight = it->weight;
            s.height = typography::kDesktopHeight;
        } else {
            // Styles outside the table keep their phone line height; only their size and weight
            // are folded. E.g. profileName at 22/500 becomes 15/600.
            s.size = typography::desktopSize(s.size);
            s.weight = typography::desktopWeight(s.weight);
        }
        s.family = u"Open Sans"_s;
        if (!s.letterSpacing) s.letterSpacing = 0.0;
        return s;
    });
}

RavlenText RavlenText::map(const std::function<TextStyle(QStringView, const TextStyle&)>& f) const {
    RavlenText out;
// u"" #name turns each macro name into the style name passed to f.
#define RAVLEN_TEXT_MAP(name, size, weight, height, spacing, colour, feature) out.name = f(u"" #name, name);
    RAVLEN_TEXT_STYLES(RAVLEN_TEXT_MAP)
#undef RAVLEN_TEXT_MAP
    return out;
}

RavlenText RavlenText::lerp(const ThemeExtension* other, double t) const {
    const auto* o = dynamic_cast<const RavlenText*>(other);
    // Any other extension type, or a null pointer, returns this set unchanged.
    if (!o) return *this;
    RavlenText out;
#define RAVLEN_TEXT_LERP(name, size, weight, height, spacing, colour, feature)                                         \
    out.name = TextStyle::lerp(name, o->name, t);
    RAVLEN_TEXT_STYLES(RAVLEN_TEXT_LERP)
#undef RAVLEN_TEXT_LERP
    return out;
}

const TextStyle* RavlenText::find(QStringView wanted) const {
#define RAVLEN_TEXT_FIND(name, size, weight, height, spacing, colour, feature)                                         \
    if (wanted == u"" #name) return &name;
    RAVLEN_TEXT_STYLES(RAVLEN_TEXT_FIND)
#undef RAVLEN_TEXT_FIND
    return nullptr;
}

size_t qHash(const RavlenText& text, size_t seed) {
#define RAVLEN_TEXT_HASH(name, size, weight, height, spacing, colour, feature) seed = qHash(text.name, seed);
    RAVLEN_TEXT_STYLES(RAVLEN_TEXT_HASH)
#undef RAVLEN_TEXT_HASH
    return seed;
}

namespace typography {

double desktopSize(std::optional<double> size) {
    // E.g. 28 gives round(22.4) = 22, 30 gives 24, 22 gives 15, 17.5 gives 13 and 12 stays 12.
    const double s = size.value_or(14.0);
    if (s >= 24) return std::round(s * 0.8);  // std::round takes halves away from zero
    if (s >= 18) return 15;
    if (s >= 13) return 13;
    return s;
}

int desktopWeight(std::optional<int> weight) {
    // Exactly 500 already maps to 600.
    return weight.value_or(400) < 500 ? 400 : 600;
}

}  // namespace typography
