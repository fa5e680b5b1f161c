/*
 * Checks the settings record's text form and its helpers. everyFieldChanged builds a record that
 * differs from the defaults in every field. That record drives a round trip through encode and
 * decode, a check of the written key order and number formats, and the field-list macro that keeps
 * the record and these checks in step. Decoding is fed unreadable texts and bad per-field values:
 * each refused value leaves its default, and a few numbers are clamped instead. Legacy
 * notification keys are read but never written. Further cases cover set versus list equality,
 * copyWith, the night window behind darkAt, and the byte and age limits of the media enums.
 */
#include "data/stores/app_settings.h"

#include "platform/json/json.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// A record in which every field differs from the defaults.
AppSettings everyFieldChanged() {
    Wallpaper colours;
    colours.colors = {0xFF010203u, 0xFF040506u};
    colours.pattern = false;
    Wallpaper photo;
    photo.photo = u"bg.jpg"_s;
    photo.pattern = false;
    photo.blurred = true;
    Wallpaper one;
    one.colors = {0xFF00FF00u};
    Wallpaper two;
    two.photo = u"dark.png"_s;
    two.pattern = false;

    AutoDownload download;
    download.mobile = AutoDownloadRule{}.copyWith(false, false);
    download.wifi.videoLimit = 123456;

    AppSettings s;
    s.themeMode = AppThemeMode::scheduled;
    s.language = AppLanguage::ru;
    s.messageTextSize = 18.5;
    s.bubbleRadius = 3.25;
    // nightFrom above nightTo makes a window that runs past midnight; both stay inside 0..1439,
    // the range decoding accepts.
    s.nightFrom = 1300;
    s.nightTo = 420;
    s.notify = NotifyRules::uniform(false, true, false).withAlways(u"!a"_s, true);
    s.chatSwipe = ChatSwipe::delete_;
    s.keepMedia = KeepMedia::threeDays;
    s.cacheLimit = CacheLimit::gb20;
    s.autoDownload = download;
    s.powerSaverLevel = 35;
    // Written as seconds in this order, as the mutePeriods check in the key-order test expects.
    s.mutePeriods = {8h, 1h};
    s.wallpaperLight = colours;
    s.wallpaperDark = photo;
    s.appBackgroundLight = one;
    s.appBackgroundDark = two;
    s.appBackgroundLightOn = true;
    s.appBackgroundDarkOn = true;
    s.desktopListRatio = 0.5;
    s.noWarningExtensions = {u"zip"_s, u"pdf"_s};
    // A negative x and a fractional y must survive the round trip; the width is non-zero because
    // decoding refuses a zero width.
    s.windowBounds = WindowBounds{-10, 20.5, 800, 600, true};
    s.thirdColumnWidth = 320;
    s.thirdExtendedBy = 40;
    s.interfaceScale = 125;
    s.quickReaction = u"🔥"_s;
    s.translateTo = u"pt-BR"_s;
    s.ratesPeriod = RatePeriod::year;
    s.voiceSpeed = 1.5;
    s.translateHintsShown = 2;
    // Every flag flipped.
    for (bool* flag : {&s.showOnline,
                       &s.stayConnected,
                       &s.notificationPermissionAsked,
                       &s.batteryOffered,
                       &s.miuiLockScreenAsked,
                       &s.fullScreenCallsAsked,
                       &s.telegramNotifications,
                       &s.whatsappNotifications,
                       &s.instagramNotifications,
                       &s.archiveHidden,
                       &s.sendByEnter,
                       &s.largeEmoji,
                       &s.chatListThreeLines,
                       &s.inAppSound,
                       &s.inAppPreview,
                       &s.autoplayGif,
                       &s.autoplayVideo,
                       &s.animateStickers,
                       &s.animateEmoji,
                       &s.animateSpoilers,
                       &s.chatBlur,
                       &s.trayIcon,
                       &s.startMinimized,
                       &s.sendByCtrlEnter,
                       &s.doubleClickReaction,
                       &s.flashTaskbar,
                       &s.desktopNotifications,
                       &s.windowsNotifications,
                       &s.ipRevealWarning,
                       &s.adaptiveWide,
                       &s.tabbedSection,
                       &s.raiseToListen})
        *flag = !*flag;
    return s;
}

// Turns a UTF-8 test text into the string that AppSettings::decode takes.
AppSettings decode(const char* text) {
    return AppSettings::decode(QString::fromUtf8(text));
}

}  // namespace

TEST(AppSettingsRecord, EveryFieldSurvivesARoundTrip) {
    const auto changed = everyFieldChanged();
    const AppSettings defaults;
// The field list is given this check for both of its macro parameters, so every listed field gets
// one expectation. A field added to the list but not changed in everyFieldChanged fails here, and
// the failure names the field.
#define CHECK_FIELD_CHANGED(type, field, def) EXPECT_FALSE(changed.field == defaults.field) << #field;
    RAVLEN_APP_SETTINGS_FIELDS(CHECK_FIELD_CHANGED, CHECK_FIELD_CHANGED)
#undef CHECK_FIELD_CHANGED

    const auto back = AppSettings::decode(changed.encode());
// The per-field comparison comes first so a failure names the field; the whole-record equality
// follows.
#define CHECK_FIELD_BACK(type, field, def) EXPECT_TRUE(back.field == changed.field) << #field;
    RAVLEN_APP_SETTINGS_FIELDS(CHECK_FIELD_BACK, CHECK_FIELD_BACK)
#undef CHECK_FIELD_BACK
    EXPECT_EQ(back, changed);
    // Equal records must hash equally, or they would be treated as different keys in hashed
    // containers.
    EXPECT_EQ(qHash(back), qHash(changed));
    EXPECT_NE(changed, defaults);

    // The defaults round trip too. Their window bounds are unset, so the key is left out of the
    // text.
    const auto text = AppSettings{}.encode();
    EXPECT_EQ(AppSettings::decode(text), AppSettings{});
    EXPECT_FALSE(text.contains(u"windowBounds"_s));
}

TEST(AppSettingsRecord, WritesKeysInTheirOrder) {
    // The test relies on the parsed object keeping the keys in the order they were written.
    const auto o = *json::parseObject(everyFieldChanged().encode());
    QStringList keys;
    for (const auto& kv : o) keys << json::toQString(kv.key());
    const QStringList head{u"themeMode"_s,
                           u"language"_s,
                           u"messageTextSize"_s,
                           u"bubbleRadius"_s,
                           u"nightFrom"_s,
                           u"nightTo"_s,
                           u"chatSwipe"_s,
                           u"keepMedia"_s,
                           u"cacheLimit"_s,
                           u"autoDownload"_s,
                           u"powerSaverLevel"_s,
                           u"mutePeriods"_s,
                           u"notify"_s,
                           u"wallpaperLight"_s,
                           u"wallpaperDark"_s,
                           u"appBackgroundLight"_s,
                           u"appBackgroundDark"_s,
                           u"appBackgroundLightOn"_s,
                           u"appBackgroundDarkOn"_s,
                           u"desktopListRatio"_s,
                           u"noWarningExtensions"_s,
                           u"windowBounds"_s,
                           u"thirdColumnWidth"_s,
                           u"thirdExtendedBy"_s,
                           u"interfaceScale"_s,
                           u"quickReaction"_s,
                           u"translateTo"_s,
                           u"translateHintsShown"_s,
                           u"ratesPeriod"_s,
                           u"voiceSpeed"_s,
                           u"showOnline"_s};
    // The 31 named keys open the text, ending with the first flag.
    EXPECT_EQ(keys.mid(0, head.size()), head);
    // 31 more keys follow showOnline, one for each of the other 31 of the 32 flags flipped in
    // everyFieldChanged. That makes 62 keys, with raiseToListen last.
    EXPECT_EQ(keys.size(), head.size() + 31);
    EXPECT_EQ(keys.last(), u"raiseToListen"_s);
    const auto text = everyFieldChanged().encode();
    // Doubles keep a decimal form: 18.5 and 3.25 exactly, and the default text size 16 as 16.0.
    EXPECT_TRUE(text.contains(u"\"messageTextSize\":18.5,\"bubbleRadius\":3.25,"_s)) << text.toStdString();
    EXPECT_TRUE(AppSettings{}.encode().contains(u"\"messageTextSize\":16.0,"_s));
    // 8h and 1h become 28800 and 3600 seconds, in list order.
    EXPECT_TRUE(text.contains(u"\"mutePeriods\":[28800,3600]"_s));
    // The set {zip, pdf} is written sorted, so the text does not depend on hash order.
    EXPECT_TRUE(text.contains(u"\"noWarningExtensions\":[\"pdf\",\"zip\"]"_s));
    // Either number style is accepted for the four bounds; the fifth entry stays a JSON boolean.
    EXPECT_TRUE(text.contains(u"\"windowBounds\":[-1E1,2.05E1,8E2,6E2,true]"_s) ||
                text.contains(u"\"windowBounds\":[-10.0,20.5,800.0,600.0,true]"_s))
        << text.toStdString();
    // The enum value delete_ is written without its trailing underscore.
    EXPECT_TRUE(text.contains(u"\"chatSwipe\":\"delete\""_s));
}

// No text, empty text, non-JSON, a JSON array or number, and cut-off JSON all give the default
// record rather than a failure.
TEST(AppSettingsRecord, UnreadableTextsGiveTheDefaults) {
    EXPECT_EQ(AppSettings::decode(std::nullopt), AppSettings{});
    for (const char* text : {"", "not json", "[1,2]", "5", "{\"themeMode\":"})
        EXPECT_EQ(decode(text), AppSettings{}) << text;
}

// Each expected record is the defaults plus only the listed changes, so an empty change set means
// every value in the text was refused or matched its default. Wrong-case enum names and numbers in
// place of names are refused. A text size of 100 is clamped to 30 and 8 up to 12, and a radius of
// -3 to 0. Night minutes must be whole numbers in 0..1439. Power saver 101, scale 49 or 301, ratio
// 1 and voice speed 3 are refused, while their in-range neighbours pass. Flags accept only JSON
// booleans.
TEST(AppSettingsRecord, ReadingChecksAndClampsEachField) {
    struct Case {
        const char* json;
        AppSettingsChanges expected;  // over the defaults
    };
    // From [3600,0,60] only 3600 survives, and from [60,120,180] only the first two; a list with a
    // fraction or a string leaves the default. Extensions are lowercased, empty and non-string
    // entries are dropped, and PDF and pdf merge into one; a bare string is refused. Window bounds
    // need five entries, a non-zero width and a boolean fifth entry. A quick reaction must be 1 to
    // 16 UTF-16 units, and translateTo refuses EN and a trailing newline.
    const Case cases[] = {
        {R"({"themeMode":"light","language":"en"})", {.themeMode = AppThemeMode::light, .language = AppLanguage::en}},
        {R"({"themeMode":"Light","chatSwipe":3})", {}},
        {R"({"messageTextSize":100,"bubbleRadius":-3})", {.messageTextSize = 30.0, .bubbleRadius = 0.0}},
        {R"({"messageTextSize":8})", {.messageTextSize = 12.0}},
        {R"({"messageTextSize":"20"})", {}},
        {R"({"nightFrom":1440,"nightTo":-1})", {}},
        {R"({"nightFrom":600.5})", {}},
        {R"({"nightFrom":0,"nightTo":1439})", {.nightFrom = 0, .nightTo = 1439}},
        {R"({"powerSaverLevel":101})", {}},
        {R"({"powerSaverLevel":100})", {.powerSaverLevel = 100}},
        {R"({"interfaceScale":49})", {}},
        {R"({"interfaceScale":301})", {}},
        {R"({"interfaceScale":125})", {.interfaceScale = 125}},
        {R"({"desktopListRatio":1})", {}},
        {R"({"desktopListRatio":0})", {.desktopListRatio = 0.0}},
        {R"({"thirdExtendedBy":-2,"thirdColumnWidth":-1})", {}},
        {R"({"thirdExtendedBy":-1.0,"thirdColumnWidth":0})", {}},
        {R"({"voiceSpeed":3})", {}},
        {R"({"voiceSpeed":2.5})", {.voiceSpeed = 2.5}},
        {R"({"voiceSpeed":0.2})", {.voiceSpeed = 0.2}},
        {R"({"quickReaction":""})", {}},
        {R"({"quickReaction":"12345678901234567"})", {}},  // 17 code units
        {R"({"quickReaction":"1234567890123456"})", {.quickReaction = u"1234567890123456"_s}},
        {R"({"translateTo":"pt-BR"})", {.translateTo = u"pt-BR"_s}},
        {R"({"translateTo":"EN"})", {}},
        {R"({"translateTo":"de\n"})", {}},
        {R"({"translateHintsShown":-1})", {}},
        {R"({"translateHintsShown":7})", {.translateHintsShown = 7}},
        {R"({"mutePeriods":[3600,0,60]})", {.mutePeriods = QList<std::chrono::milliseconds>{3600s}}},
        {R"({"mutePeriods":[60,120,180]})", {.mutePeriods = QList<std::chrono::milliseconds>{60s, 120s}}},
        {R"({"mutePeriods":[1.5,"60"]})", {}},
        {R"({"noWarningExtensions":["PDF","",3,"pdf"]})", {.noWarningExtensions = QSet<QString>{u"pdf"_s}}},
        {R"({"noWarningExtensions":"pdf"})", {}},
        {R"({"windowBounds":[10,20,0,300,false]})", {}},
        {R"({"windowBounds":[10,20,800,600]})", {}},
        {R"({"windowBounds":[10,20,800,600,1]})", {}},
        {R"({"windowBounds":[10,20,800,600,true]})", {.windowBounds = WindowBounds{10, 20, 800, 600, true}}},
        {R"({"appBackgroundDarkOn":1,"appBackgroundLightOn":"true"})", {}},
        {R"({"showOnline":false,"adaptiveWide":"x","trayIcon":0})", {.showOnline = false}},
        {R"({"ratesPeriod":"month","keepMedia":"week","cacheLimit":"gb1"})",
         {.keepMedia = KeepMedia::week, .cacheLimit = CacheLimit::gb1, .ratesPeriod = RatePeriod::month}},
    };
    // copyWith fills only the members set in the changes, leaving every other field at its
    // default.
    for (const auto& c : cases) EXPECT_EQ(decode(c.json), AppSettings{}.copyWith(c.expected)) << c.json;

    // Merged extensions are written back as one entry.
    EXPECT_TRUE(decode(R"({"noWarningExtensions":["PDF","pdf"]})").encode().contains(u"[\"pdf\"]"_s));
}

// Without a notify key, the three separate keys feed NotifyRules::uniform. The first value comes
// from notifications and the second from notificationPreview, while a non-boolean
// notificationSound leaves the third at true. Any notify key, even null or a string, takes
// precedence and gives the default rules when unreadable. A partial notify object changes only
// what it names: private with enabled false gives the private-chat rule {false, true, true}.
TEST(AppSettingsRecord, LegacyNotificationKeys) {
    struct Case {
        const char* json;
        NotifyRules rules;
    };
    const Case cases[] = {
        {R"({"notifications":false})", NotifyRules::uniform(false, true, true)},
        {R"({"notifications":false,"notificationPreview":false,"notificationSound":"no"})",
         NotifyRules::uniform(false, false, true)},
        {R"({"notifications":false,"notify":null})", NotifyRules{}},  // "notify" wins even when null
        {R"({"notifications":false,"notify":"x"})", NotifyRules{}},
        {R"({"notify":{"private":{"enabled":false}}})",
         NotifyRules{}.withType(NotifyType::privateChats, {false, true, true})},
    };
    for (const auto& c : cases) EXPECT_EQ(decode(c.json).notify, c.rules) << c.json;
    // The legacy keys are never written back.
    EXPECT_FALSE(decode(R"({"notifications":false})").encode().contains(u"\"notifications\""_s));
}

// Extension sets compare by content whatever their insertion order, while mutePeriods is a list
// whose order counts.
TEST(AppSettingsRecord, EqualityTreatsSetsAsSets) {
    auto a = AppSettings{}, b = AppSettings{};
    a.noWarningExtensions = {u"a"_s, u"b"_s};
    b.noWarningExtensions = {u"b"_s, u"a"_s};
    EXPECT_EQ(a, b);
    b.mutePeriods = {1h};
    EXPECT_NE(a, b);
    a.mutePeriods = {1h};
    EXPECT_EQ(a, b);
    a.mutePeriods = {1h, 2h};
    b.mutePeriods = {2h, 1h};
    EXPECT_NE(a, b);  // the list keeps its order
}

// An unset member of the changes means keep. Once windowBounds is set, a later copyWith that names
// only the theme leaves it in place, and the changes offer no way to clear it.
TEST(AppSettingsRecord, CopyWithKeepsAbsentFieldsAndCannotClearBounds) {
    auto s = AppSettings{}.copyWith({.windowBounds = WindowBounds{1, 2, 3, 4, false}, .voiceSpeed = 9.0});
    EXPECT_EQ(s.voiceSpeed, 9.0);  // no check in the copy
    EXPECT_TRUE(s.windowBounds);
    const auto again = s.copyWith({.themeMode = AppThemeMode::light});
    EXPECT_EQ(again.windowBounds, s.windowBounds);
    EXPECT_EQ(again.themeMode, AppThemeMode::light);
    EXPECT_EQ(again.voiceSpeed, 9.0);
}

TEST(AppSettingsNight, WindowsAndThemes) {
    const auto at = [](int h, int m) { return QDateTime(QDate(2024, 5, 1), QTime(h, m, 59)); };
    struct Case {
        int from, to, h, m;
        bool night;
    };
    // Times are minutes of the day. 1320..480 is 22:00 to 08:00, wrapping past midnight, with the
    // start minute inside and the end minute outside. 480..1320 is a daytime window without wrap,
    // and equal ends make an empty window.
    const Case cases[] = {
        {1320, 480, 23, 30, true}, {1320, 480, 7, 59, true}, {1320, 480, 8, 0, false},  {1320, 480, 21, 59, false},
        {1320, 480, 22, 0, true},  {480, 1320, 12, 0, true}, {480, 1320, 22, 0, false}, {600, 600, 10, 0, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(app_settings::isNightAt(at(c.h, c.m), c.from, c.to), c.night)
            << c.from << ".." << c.to << " " << c.h << ":" << c.m;

    // With the default mode, darkAt says dark even at noon. The scheduled mode over the same
    // default window says light at noon and dark at 23:00, light mode gives false, and system mode
    // gives no answer.
    AppSettings s;
    EXPECT_EQ(s.darkAt(at(12, 0)), true);
    EXPECT_EQ(s.copyWith({.themeMode = AppThemeMode::light}).darkAt(at(23, 0)), false);
    EXPECT_EQ(s.copyWith({.themeMode = AppThemeMode::system}).darkAt(at(23, 0)), std::nullopt);
    EXPECT_EQ(s.copyWith({.themeMode = AppThemeMode::scheduled}).darkAt(at(12, 0)), false);
    EXPECT_EQ(s.copyWith({.themeMode = AppThemeMode::scheduled}).darkAt(at(23, 0)), true);
}

TEST(AppSettingsEnums, MediaLimits) {
    // gb5 is 5 × 1024³ = 5368709120 bytes and gb20 is 20 × 1024³ = 21474836480. none means no byte
    // limit, month is 30 days of 24 hours, and forever means no age limit.
    EXPECT_EQ(app_settings::bytes(CacheLimit::gb5), 5368709120);
    EXPECT_EQ(app_settings::bytes(CacheLimit::gb20), 21474836480);
    EXPECT_EQ(app_settings::bytes(CacheLimit::none), std::nullopt);
    EXPECT_EQ(app_settings::maxAge(KeepMedia::month), std::chrono::hours(24 * 30));
    EXPECT_EQ(app_settings::maxAge(KeepMedia::forever), std::nullopt);
}
