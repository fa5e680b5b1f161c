/*
 * Reads and writes the settings record as one JSON object and provides its equality, hash and
 * partial copy. Decoding reads the stored object key by key: enum names go through the name
 * tables, numbers through range checks that clamp or fall back, flags through the flag table, and
 * nested values through their own fromJson. Encoding writes the same keys back, sorting sets so an
 * equal record gives equal text. Equality, hashing and copyWith are expanded from the field list
 * macro, so a field added there reaches all three.
 */
#include "data/stores/app_settings.h"

#include "platform/json/json.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// The flags of the record with their keys, in the order they are written.
struct FlagField {
    const char* key;
    bool AppSettings::*field;
};

// decodeObject and encode both loop over this table, so a boolean field gets a JSON key only by
// appearing here; each missing or non-boolean key keeps that field's default.
const std::array<FlagField, 32> flagTable{{
    {"showOnline", &AppSettings::showOnline},
    {"stayConnected", &AppSettings::stayConnected},
    {"notificationPermissionAsked", &AppSettings::notificationPermissionAsked},
    {"batteryOffered", &AppSettings::batteryOffered},
    {"miuiLockScreenAsked", &AppSettings::miuiLockScreenAsked},
    {"fullScreenCallsAsked", &AppSettings::fullScreenCallsAsked},
    {"telegramNotifications", &AppSettings::telegramNotifications},
    {"whatsappNotifications", &AppSettings::whatsappNotifications},
    {"instagramNotifications", &AppSettings::instagramNotifications},
    {"archiveHidden", &AppSettings::archiveHidden},
    {"sendByEnter", &AppSettings::sendByEnter},
    {"largeEmoji", &AppSettings::largeEmoji},
    {"chatListThreeLines", &AppSettings::chatListThreeLines},
    {"inAppSound", &AppSettings::inAppSound},
    {"inAppPreview", &AppSettings::inAppPreview},
    {"autoplayGif", &AppSettings::autoplayGif},
    {"autoplayVideo", &AppSettings::autoplayVideo},
    {"animateStickers", &AppSettings::animateStickers},
    {"animateEmoji", &AppSettings::animateEmoji},
    {"animateSpoilers", &AppSettings::animateSpoilers},
    {"chatBlur", &AppSettings::chatBlur},
    {"trayIcon", &AppSettings::trayIcon},
    {"startMinimized", &AppSettings::startMinimized},
    {"sendByCtrlEnter", &AppSettings::sendByCtrlEnter},
    {"doubleClickReaction", &AppSettings::doubleClickReaction},
    {"flashTaskbar", &AppSettings::flashTaskbar},
    {"desktopNotifications", &AppSettings::desktopNotifications},
    {"windowsNotifications", &AppSettings::windowsNotifications},
    {"ipRevealWarning", &AppSettings::ipRevealWarning},
    {"adaptiveWide", &AppSettings::adaptiveWide},
    {"tabbedSection", &AppSettings::tabbedSection},
    {"raiseToListen", &AppSettings::raiseToListen},
}};

// Each table pairs an enum value with its JSON name; lookups in both directions scan it in order.
template <typename E, std::size_t N>
using NameTable = std::array<std::pair<E, const char16_t*>, N>;

const NameTable<AppThemeMode, 4> themeNames{{{AppThemeMode::dark, u"dark"},
                                             {AppThemeMode::light, u"light"},
                                             {AppThemeMode::system, u"system"},
                                             {AppThemeMode::scheduled, u"scheduled"}}};
const NameTable<AppLanguage, 3> languageNames{
    {{AppLanguage::system, u"system"}, {AppLanguage::ru, u"ru"}, {AppLanguage::en, u"en"}}};
const NameTable<ChatSwipe, 6> swipeNames{{{ChatSwipe::pin, u"pin"},
                                          {ChatSwipe::read, u"read"},
                                          {ChatSwipe::archive, u"archive"},
                                          {ChatSwipe::mute, u"mute"},
                                          {ChatSwipe::delete_, u"delete"},
                                          {ChatSwipe::folders, u"folders"}}};
const NameTable<KeepMedia, 4> keepNames{{{KeepMedia::threeDays, u"threeDays"},
                                         {KeepMedia::week, u"week"},
                                         {KeepMedia::month, u"month"},
                                         {KeepMedia::forever, u"forever"}}};
const NameTable<CacheLimit, 4> limitNames{
    {{CacheLimit::gb1, u"gb1"}, {CacheLimit::gb5, u"gb5"}, {CacheLimit::gb20, u"gb20"}, {CacheLimit::none, u"none"}}};
const NameTable<RatePeriod, 4> periodNames{{{RatePeriod::day, u"day"},
                                            {RatePeriod::week, u"week"},
                                            {RatePeriod::month, u"month"},
                                            {RatePeriod::year, u"year"}}};

// A value missing from the table gives an empty string, which byName would not read back.
template <typename E, std::size_t N>
QString nameIn(const NameTable<E, N>& table, E value) {
    for (const auto& [v, n] : table)
        if (v == value) return QString::fromUtf16(n);
    return {};
}

// A missing key, a non-string or an unknown name gives the fallback; names match exactly, so
// "Dark" for themeMode falls back to the default dark.
template <typename E, std::size_t N>
E byName(const NameTable<E, N>& table, const boost::json::object& o, std::string_view key, E fallback) {
    const auto text = json::readString(o, key);
    if (!text.ok()) return fallback;
    for (const auto& [v, n] : table)
        if (*text.value == QStringView(n)) return v;
    return fallback;
}

// The static null value lets every fromJson take a reference even for a missing key, and each of
// them then sees null.
const boost::json::value& member(const boost::json::object& o, std::string_view key) {
    static const boost::json::value missing;
    const auto* found = o.if_contains(key);
    return found ? *found : missing;
}

// Out-of-range numbers are clamped, not dropped: a messageTextSize of 40 reads as 30, while a
// non-number keeps the fallback.
double clamped(const boost::json::object& o, std::string_view key, double min, double max, double fallback) {
    const auto d = json::readDouble(o, key);
    return d.ok() ? std::clamp(*d.value, min, max) : fallback;
}

// Any number inside [min, max] (each end included when asked), else the fallback.
double within(const boost::json::object& o, std::string_view key, double min, double maxBelow, bool maxIncluded,
              double fallback) {
    const auto d = json::readDouble(o, key);
    if (!d.ok()) return fallback;
    const double v = *d.value;
    // With desktopListRatio the upper end is excluded, so a stored 1.0 falls back to 5/14, while
    // voiceSpeed includes its end and keeps 2.5.
    if (v < min || (maxIncluded ? v > maxBelow : v >= maxBelow)) return fallback;
    return v;
}

// The bounds are handed to readInt; each range passed in this file lies within int, so the cast
// keeps the value.
int integer(const boost::json::object& o, std::string_view key, qint64 min, qint64 max, int fallback) {
    const auto i = json::readInt(o, key, min, max);
    return i.ok() ? int(*i.value) : fallback;
}

QList<std::chrono::milliseconds> readMutePeriods(const boost::json::value& v) {
    QList<std::chrono::milliseconds> periods;
    const auto* list = v.if_array();
    if (!list) return periods;
    // Only the first two items are examined: [60, "x", 120] gives one period of 60 seconds, as "x"
    // is dropped and 120 is never read.
    for (std::size_t i = 0; i < std::min<std::size_t>(2, list->size()); ++i) {
        // The upper bound keeps the later multiplication by 1000 into milliseconds within qint64.
        const auto seconds = json::readInt(&(*list)[i], 1, std::numeric_limits<qint64>::max() / 1000);
        if (seconds.ok()) periods.append(std::chrono::seconds(*seconds.value));
    }
    return periods;
}

QSet<QString> readExtensions(const boost::json::value& v) {
    QSet<QString> found;
    const auto* list = v.if_array();
    if (!list) return found;
    for (const auto& item : *list) {
        if (!item.is_string() || item.get_string().empty()) continue;
        // Lowercased, so ["PDF", "pdf"] becomes the single entry "pdf"; empty and non-string items
        // are skipped.
        found.insert(json::toQString(item.get_string()).toLower());
    }
    return found;
}

NotifyRules readNotify(const boost::json::object& o) {
    // A present "notify" key is always handed to NotifyRules::fromJson, even when it is malformed;
    // the legacy flags are then ignored.
    if (const auto* notify = o.if_contains("notify")) return NotifyRules::fromJson(*notify);
    // Texts from before per-type rules kept three flags for every chat.
    const auto legacy = [&o](std::string_view key) { return json::readBool(o, key).valueOr(true); };
    // Each of the three legacy keys that is missing or not a boolean counts as true.
    return NotifyRules::uniform(legacy("notifications"), legacy("notificationPreview"), legacy("notificationSound"));
}

AppSettings decodeObject(const boost::json::object& o) {
    // d stays at every default and supplies the fallbacks; s starts as defaults too, so a field
    // not assigned below keeps its default.
    const AppSettings d;
    AppSettings s;
    s.themeMode = byName(themeNames, o, "themeMode", d.themeMode);
    s.language = byName(languageNames, o, "language", d.language);
    s.messageTextSize = clamped(o, "messageTextSize", 12, 30, d.messageTextSize);
    s.bubbleRadius = clamped(o, "bubbleRadius", 0, 17, d.bubbleRadius);
    // Minutes after midnight, 0 for 00:00 through 1439 for 23:59.
    s.nightFrom = integer(o, "nightFrom", 0, 1439, d.nightFrom);
    s.nightTo = integer(o, "nightTo", 0, 1439, d.nightTo);
    for (const auto& flag : flagTable) s.*flag.field = json::readBool(o, flag.key).valueOr(d.*flag.field);
    s.notify = readNotify(o);
    s.chatSwipe = byName(swipeNames, o, "chatSwipe", d.chatSwipe);
    s.keepMedia = byName(keepNames, o, "keepMedia", d.keepMedia);
    s.cacheLimit = byName(limitNames, o, "cacheLimit", d.cacheLimit);
    s.autoDownload = AutoDownload::fromJson(member(o, "autoDownload"));
    s.powerSaverLevel = integer(o, "powerSaverLevel", 0, 100, d.powerSaverLevel);
    s.mutePeriods = readMutePeriods(member(o, "mutePeriods"));
    s.wallpaperLight = Wallpaper::fromJson(member(o, "wallpaperLight"));
    s.wallpaperDark = Wallpaper::fromJson(member(o, "wallpaperDark"));
    s.appBackgroundLight = Wallpaper::fromJson(member(o, "appBackgroundLight"));
    s.appBackgroundDark = Wallpaper::fromJson(member(o, "appBackgroundDark"));
    s.appBackgroundLightOn = json::readBool(o, "appBackgroundLightOn").valueOr(false);
    s.appBackgroundDarkOn = json::readBool(o, "appBackgroundDarkOn").valueOr(false);
    s.desktopListRatio = within(o, "desktopListRatio", 0, 1, false, d.desktopListRatio);
    s.noWarningExtensions = readExtensions(member(o, "noWarningExtensions"));
    s.windowBounds = WindowBounds::fromJson(member(o, "windowBounds"));
    s.thirdColumnWidth = within(o, "thirdColumnWidth", 0, HUGE_VAL, true, d.thirdColumnWidth);
    s.thirdExtendedBy = within(o, "thirdExtendedBy", -1, HUGE_VAL, true, d.thirdExtendedBy);
    // 0 is outside 50..300, so the default 0 that encode writes reads back through the fallback
    // and the round trip holds.
    s.interfaceScale = integer(o, "interfaceScale", 50, 300, 0);
    // Accepted only with 1 to 16 UTF-16 code units; otherwise the default reaction stays.
    if (const auto r = json::readString(o, "quickReaction"); r.ok() && !r.value->isEmpty() && r.value->size() <= 16)
        s.quickReaction = *r.value;
    // A code that fails the pattern, such as "EN" or "en-", leaves the default "en".
    if (const auto t = json::readString(o, "translateTo");
        t.ok() && AppSettings::languageCode().match(*t.value).hasMatch())
        s.translateTo = *t.value;
    s.ratesPeriod = byName(periodNames, o, "ratesPeriod", d.ratesPeriod);
    s.voiceSpeed = within(o, "voiceSpeed", 0.2, 2.5, true, d.voiceSpeed);
    s.translateHintsShown = integer(o, "translateHintsShown", 0, std::numeric_limits<int>::max(), 0);
    return s;
}

template <typename T>
size_t hashField(const T& v) {
    // Enums hash through their underlying integer.
    if constexpr (std::is_enum_v<T>) return qHash(static_cast<std::underlying_type_t<T>>(v));
    else if constexpr (std::is_same_v<T, double>) return qHash(v == 0 ? 0.0 : v);  // 0.0 == -0.0
    else return qHash(v);
}
// Order-dependent, matching list equality: [60s, 120s] and [120s, 60s] hash differently.
size_t hashField(const QList<std::chrono::milliseconds>& v) {
    size_t h = 0;
    for (const auto& d : v) h = h * 31 + qHash(qint64(d.count()));
    return h;
}
// A sum, so the set's iteration order does not change the result, as set equality ignores order.
size_t hashField(const QSet<QString>& v) {
    size_t h = 0;
    for (const auto& s : v) h += qHash(s);
    return h;
}
size_t hashField(const std::optional<WindowBounds>& v) {
    if (!v) return 0;
    // The leading 1 separates a present value from none, which hashes to 0.
    return qHashMulti(1, hashField(v->x), hashField(v->y), hashField(v->width), hashField(v->height), v->maximized);
}
size_t hashField(const AutoDownload& v) {
    const auto rule = [](const AutoDownloadRule& r) {
        // An absent videoLimit is folded in as -1.
        return qHashMulti(0, r.enabled, r.photos, r.videos, r.stories, r.videoLimit.value_or(-1));
    };
    return qHashMulti(0, rule(v.mobile), rule(v.wifi));
}

}  // namespace

namespace app_settings {

// Each name function looks its value up in the matching table; the same tables are used to decode.
QString name(AppThemeMode v) {
    return nameIn(themeNames, v);
}
QString name(AppLanguage v) {
    return nameIn(languageNames, v);
}
QString name(ChatSwipe v) {
    return nameIn(swipeNames, v);
}
QString name(KeepMedia v) {
    return nameIn(keepNames, v);
}
QString name(CacheLimit v) {
    return nameIn(limitNames, v);
}
QString name(RatePeriod v) {
    return nameIn(periodNames, v);
}

std::optional<std::chrono::seconds> maxAge(KeepMedia v) {
    using namespace std::chrono;
    switch (v) {
    // Counted in whole days: threeDays is 72 hours, week 168 hours, or 604800 seconds.
    case KeepMedia::threeDays: return hours(24 * 3);
    case KeepMedia::week: return hours(24 * 7);
    // A month is fixed at 30 days whatever the calendar month.
    case KeepMedia::month: return hours(24 * 30);
    case KeepMedia::forever: break;
    }
    return std::nullopt;
}

std::optional<qint64> bytes(CacheLimit v) {
    // gib is 2^30 bytes; gb20 is 21474836480 bytes, beyond the range of a 32-bit int.
    constexpr qint64 gib = qint64(1) << 30;
    switch (v) {
    case CacheLimit::gb1: return gib;
    case CacheLimit::gb5: return 5 * gib;
    case CacheLimit::gb20: return 20 * gib;
    case CacheLimit::none: break;
    }
    return std::nullopt;
}

bool isNightAt(const QDateTime& time, int from, int to) {
    const auto t = time.time();
    // Seconds are ignored: 07:59:59 counts as minute 479.
    const int m = t.hour() * 60 + t.minute();
    if (from == to) return false;
    // Wrapping window: with the defaults 1320 to 480, 23:30 is minute 1410 and is night, 07:59 is
    // minute 479 and is night, 08:00 is minute 480 and is not.
    if (from > to) return m >= from || m < to;
    return from <= m && m < to;
}

}  // namespace app_settings

std::optional<WindowBounds> WindowBounds::fromJson(const boost::json::value& v) {
    const auto* list = v.if_array();
    // A list of any other length, or any non-list including the null of a missing key, gives none.
    if (!list || list->size() != 5) return std::nullopt;
    std::array<double, 4> n{};
    for (std::size_t i = 0; i < 4; ++i) {
        const auto d = json::readDouble(&(*list)[i]);
        if (!d.ok()) return std::nullopt;
        n[i] = *d.value;
    }
    // The negated comparisons also reject a NaN width or height, since every comparison with NaN
    // is false.
    if (!(*list)[4].is_bool() || !(n[2] > 0) || !(n[3] > 0)) return std::nullopt;
    return WindowBounds{n[0], n[1], n[2], n[3], (*list)[4].get_bool()};
}

boost::json::array WindowBounds::toJson() const {
    // Written in the order fromJson reads: x, y, width, height, maximized.
    return {x, y, width, height, maximized};
}

bool AppSettings::operator==(const AppSettings& other) const {
#define RAVLEN_SAME_FIELD(type, field, def) &&field == other.field
    // Both macro slots expand to the comparison, so adaptiveWide is compared like every other
    // field; the result is one chain of field comparisons.
    return true RAVLEN_APP_SETTINGS_FIELDS(RAVLEN_SAME_FIELD, RAVLEN_SAME_FIELD);
#undef RAVLEN_SAME_FIELD
}

size_t qHash(const AppSettings& s, size_t seed) {
    size_t h = seed;
// Folds each field's hash in record order, starting from the seed.
#define RAVLEN_HASH_FIELD(type, field, def) h = qHashMulti(h, hashField(s.field));
    RAVLEN_APP_SETTINGS_FIELDS(RAVLEN_HASH_FIELD, RAVLEN_HASH_FIELD)
#undef RAVLEN_HASH_FIELD
    return h;
}

AppSettings AppSettings::copyWith(const AppSettingsChanges& changes) const {
    auto next = *this;
#define RAVLEN_COPY_FIELD(type, field, def)                                                                            \
    if (changes.field) next.field = *changes.field;
#define RAVLEN_KEEP_FIELD(type, field, def)
    // adaptiveWide expands to nothing, as AppSettingsChanges has no member for it.
    RAVLEN_APP_SETTINGS_FIELDS(RAVLEN_COPY_FIELD, RAVLEN_KEEP_FIELD)
#undef RAVLEN_COPY_FIELD
#undef RAVLEN_KEEP_FIELD
    return next;
}

AppSettings AppSettings::decode(const std::optional<QString>& text) {
    // Each failure here gives every field its default; failures inside one field are handled per
    // field in decodeObject.
    if (!text) return {};
    const auto parsed = json::parseObject(*text);
    if (!parsed) return {};
    return decodeObject(*parsed);
}

QString AppSettings::encode() const {
    boost::json::object o;
    o["themeMode"] = json::toValue(app_settings::name(themeMode));
    o["language"] = json::toValue(app_settings::name(language));
    o["messageTextSize"] = messageTextSize;
    o["bubbleRadius"] = bubbleRadius;
    o["nightFrom"] = nightFrom;
    o["nightTo"] = nightTo;
    o["chatSwipe"] = json::toValue(app_settings::name(chatSwipe));
    o["keepMedia"] = json::toValue(app_settings::name(keepMedia));
    o["cacheLimit"] = json::toValue(app_settings::name(cacheLimit));
    o["autoDownload"] = autoDownload.toJson();
    o["powerSaverLevel"] = powerSaverLevel;
    boost::json::array periods;
    for (const auto& p : mutePeriods)
        periods.push_back(std::int64_t(std::chrono::duration_cast<std::chrono::seconds>(p).count()));
    o["mutePeriods"] = std::move(periods);
    o["notify"] = notify.toJson();
    o["wallpaperLight"] = wallpaperLight.toJson();
    o["wallpaperDark"] = wallpaperDark.toJson();
    o["appBackgroundLight"] = appBackgroundLight.toJson();
    o["appBackgroundDark"] = appBackgroundDark.toJson();
    o["appBackgroundLightOn"] = appBackgroundLightOn;
    o["appBackgroundDarkOn"] = appBackgroundDarkOn;
    o["desktopListRatio"] = desktopListRatio;
    QStringList extensions(noWarningExtensions.cbegin(), noWarningExtensions.cend());
    // Sorted so an equal set always encodes to the same text.
    std::sort(extensions.begin(), extensions.end());
    boost::json::array extensionList;
    for (const auto& e : extensions) extensionList.push_back(json::toValue(e));
    o["noWarningExtensions"] = std::move(extensionList);
    // Omitted when none; decoding then sees a null member and gives none again.
    if (windowBounds) o["windowBounds"] = windowBounds->toJson();
    o["thirdColumnWidth"] = thirdColumnWidth;
    o["thirdExtendedBy"] = thirdExtendedBy;
    o["interfaceScale"] = interfaceScale;
    o["quickReaction"] = json::toValue(quickReaction);
    o["translateTo"] = json::toValue(translateTo);
    o["translateHintsShown"] = translateHintsShown;
    o["ratesPeriod"] = json::toValue(app_settings::name(ratesPeriod));
    o["voiceSpeed"] = voiceSpeed;
    // The flags follow the other keys, written from the same table that decodes them.
    for (const auto& flag : flagTable) o[flag.key] = this->*flag.field;
    return json::writeString(o);
}

std::optional<bool> AppSettings::darkAt(const QDateTime& time) const {
    switch (themeMode) {
    case AppThemeMode::dark: return true;
    case AppThemeMode::light: return false;
    case AppThemeMode::system: return std::nullopt;
    case AppThemeMode::scheduled: return app_settings::isNightAt(time, nightFrom, nightTo);
    }
    // Reached only for a value outside the four enumerators.
    return std::nullopt;
}

const QRegularExpression& AppSettings::languageCode() {
    // \z, not $: $ would also accept a code followed by a newline.
    static const QRegularExpression pattern(u"^[a-z]{2,3}(-[A-Za-z]{2,4})?\\z"_s);
    return pattern;
}
