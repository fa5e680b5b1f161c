#pragma once

// The one record of every user option and a few remembered facts (window bounds,
// prompts already shown, recent mute periods). Kept as one JSON text under the
// preference key "settings"; a stored text is read back field by field, each
// unreadable field falling back to its default, so a damaged text never loses the
// others. Changes go through SettingsController (settings_controller.h).

#include "data/model/rates.h"
#include "data/stores/auto_download.h"
#include "data/stores/notify_rules.h"
#include "data/stores/wallpaper.h"

#include <QDateTime>
#include <QList>
#include <QRegularExpression>
#include <QSet>
#include <QString>

#include <boost/json/fwd.hpp>

#include <chrono>
#include <optional>

enum class AppThemeMode { dark, light, system, scheduled };  // scheduled: dark inside the night window
enum class AppLanguage { system, ru, en };
enum class ChatSwipe { pin, read, archive, mute, delete_, folders };  // "delete" in JSON
enum class KeepMedia { threeDays, week, month, forever };
enum class CacheLimit { gb1, gb5, gb20, none };

namespace app_settings {

QString name(AppThemeMode v);
QString name(AppLanguage v);
QString name(ChatSwipe v);
QString name(KeepMedia v);
QString name(CacheLimit v);
QString name(RatePeriod v);

// How long downloaded media stays; none for forever.
std::optional<std::chrono::seconds> maxAge(KeepMedia v);
// The cache size limit; none for no limit.
std::optional<qint64> bytes(CacheLimit v);

// Night when the time of day (hours and minutes) lies in [from, to), wrapping past
// midnight when from > to; never when from == to.
bool isNightAt(const QDateTime& time, int from, int to);

}  // namespace app_settings

// Last bounds of the main window, logical pixels; x and y are the top-left corner.
struct WindowBounds {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool maximized = false;

    bool operator==(const WindowBounds&) const = default;

    // A list of four numbers and a bool, width and height above 0; else none.
    [[nodiscard]] static std::optional<WindowBounds> fromJson(const boost::json::value& v);
    boost::json::array toJson() const;
};

// Every field of AppSettings: (type, name, default), in the record's order. F marks
// the one field that copyWith does not change.
#define RAVLEN_APP_SETTINGS_FIELDS(X, F)                                                                               \
    X(AppThemeMode, themeMode, AppThemeMode::dark)                                                                     \
    X(AppLanguage, language, AppLanguage::system)                                                                      \
    X(double, messageTextSize, 16.0)                                                                                   \
    X(double, bubbleRadius, 17.0)                                                                                      \
    X(int, nightFrom, 1320)                                                                                            \
    X(int, nightTo, 480)                                                                                               \
    X(bool, showOnline, true)                                                                                          \
    X(NotifyRules, notify, NotifyRules{})                                                                              \
    X(bool, stayConnected, true)                                                                                       \
    X(bool, notificationPermissionAsked, false)                                                                        \
    X(bool, batteryOffered, false)                                                                                     \
    X(bool, miuiLockScreenAsked, false)                                                                                \
    X(bool, fullScreenCallsAsked, false)                                                                               \
    X(bool, telegramNotifications, true)                                                                               \
    X(bool, whatsappNotifications, true)                                                                               \
    X(bool, instagramNotifications, true)                                                                              \
    X(bool, archiveHidden, false)                                                                                      \
    X(ChatSwipe, chatSwipe, ChatSwipe::archive)                                                                        \
    X(KeepMedia, keepMedia, KeepMedia::forever)                                                                        \
    X(CacheLimit, cacheLimit, CacheLimit::none)                                                                        \
    X(bool, sendByEnter, false)                                                                                        \
    X(bool, largeEmoji, true)                                                                                          \
    X(bool, chatListThreeLines, false)                                                                                 \
    X(bool, inAppSound, true)                                                                                          \
    X(bool, inAppPreview, true)                                                                                        \
    X(AutoDownload, autoDownload, AutoDownload{})                                                                      \
    X(bool, autoplayGif, true)                                                                                         \
    X(bool, autoplayVideo, true)                                                                                       \
    X(int, powerSaverLevel, 10)                                                                                        \
    X(QList<std::chrono::milliseconds>, mutePeriods, {})                                                               \
    X(bool, animateStickers, true)                                                                                     \
    X(bool, animateEmoji, true)                                                                                        \
    X(bool, animateSpoilers, true)                                                                                     \
    X(bool, chatBlur, true)                                                                                            \
    X(Wallpaper, wallpaperLight, Wallpaper{})                                                                          \
    X(Wallpaper, wallpaperDark, Wallpaper{})                                                                           \
    X(Wallpaper, appBackgroundLight, Wallpaper{})                                                                      \
    X(Wallpaper, appBackgroundDark, Wallpaper{})                                                                       \
    X(bool, appBackgroundLightOn, false)                                                                               \
    X(bool, appBackgroundDarkOn, false)                                                                                \
    X(double, desktopListRatio, 5.0 / 14.0)                                                                            \
    X(bool, trayIcon, true)                                                                                            \
    X(bool, startMinimized, false)                                                                                     \
    X(bool, sendByCtrlEnter, false)                                                                                    \
    X(bool, doubleClickReaction, false)                                                                                \
    X(bool, flashTaskbar, true)                                                                                        \
    X(bool, desktopNotifications, true)                                                                                \
    X(bool, windowsNotifications, false)                                                                               \
    X(QSet<QString>, noWarningExtensions, {})                                                                          \
    X(bool, ipRevealWarning, true)                                                                                     \
    F(bool, adaptiveWide, true)                                                                                        \
    X(std::optional<WindowBounds>, windowBounds, std::nullopt)                                                         \
    X(bool, tabbedSection, false)                                                                                      \
    X(double, thirdColumnWidth, 0.0)                                                                                   \
    X(double, thirdExtendedBy, -1.0)                                                                                   \
    X(int, interfaceScale, 0)                                                                                          \
    X(QString, quickReaction, QStringLiteral("\U0001F44D"))                                                            \
    X(QString, translateTo, QStringLiteral("en"))                                                                      \
    X(RatePeriod, ratesPeriod, RatePeriod::day)                                                                        \
    X(double, voiceSpeed, 1.0)                                                                                         \
    X(bool, raiseToListen, true)                                                                                       \
    X(int, translateHintsShown, 0)

// The changes of AppSettings::copyWith: an absent member keeps the field. Every
// field but adaptiveWide, which no operation changes. A given windowBounds replaces
// the bounds; none cannot be set back through it.
struct AppSettingsChanges {
#define RAVLEN_CHANGE_FIELD(type, field, def) std::optional<type> field = std::nullopt;
#define RAVLEN_NO_FIELD(type, field, def)
    RAVLEN_APP_SETTINGS_FIELDS(RAVLEN_CHANGE_FIELD, RAVLEN_NO_FIELD)
#undef RAVLEN_CHANGE_FIELD
#undef RAVLEN_NO_FIELD
};

struct AppSettings {
#define RAVLEN_SETTINGS_FIELD(type, field, def) type field = def;
    RAVLEN_APP_SETTINGS_FIELDS(RAVLEN_SETTINGS_FIELD, RAVLEN_SETTINGS_FIELD)
#undef RAVLEN_SETTINGS_FIELD

    // Every field by value: sets and the always set ignore order, doubles compare numerically.
    bool operator==(const AppSettings& other) const;

    // Copies with the given fields replaced, without any check or clamp (the
    // controller's operations check). adaptiveWide is always copied.
    AppSettings copyWith(const AppSettingsChanges& changes) const;

    // An absent text, a text that is not JSON or not an object gives the defaults.
    [[nodiscard]] static AppSettings decode(const std::optional<QString>& text);
    QString encode() const;

    // true or false for a fixed theme, the night window for scheduled, none to follow the system.
    std::optional<bool> darkAt(const QDateTime& time) const;

    // "^[a-z]{2,3}(-[A-Za-z]{2,4})?\z", case-sensitive.
    static const QRegularExpression& languageCode();
};

size_t qHash(const AppSettings& s, size_t seed = 0);
