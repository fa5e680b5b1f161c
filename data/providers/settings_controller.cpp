/*
 * Implements the settings controller and its providers. Each option setter builds a changes
 * record, and change() lays it over the current state. set() then publishes the record and hands
 * it to a save line that writes it to the store in the background. drain() holds its own shared
 * pointers to the line and the store, so a save in progress keeps both alive even if the
 * controller is gone. At the end, the providers give the controller a store, chat-service links
 * read on demand, and a rebuild whenever the store provider changes.
 */
#include "data/providers/settings_controller.h"

#include "data/providers/providers.h"

#include <QDebug>

#include <algorithm>
#include <cmath>

// The queue between set() and drain(): at most one record waits, and a newer record replaces it.
struct SettingsController::SaveLine {
    std::optional<AppSettings> waiting;  // the newest record not yet handed to the store
    // True while a drain coroutine runs; set() starts a new one only when it is false, so two
    // saves never run at once.
    bool writing = false;
};

// Base classes are built before members, so store->initial() is read before store is moved into
// store_.
SettingsController::SettingsController(std::shared_ptr<SettingsStore> store, SettingsChatLinks links)
    : prov::Notifier<AppSettings>(store->initial()), store_(std::move(store)), links_(std::move(links)),
      line_(std::make_shared<SaveLine>()) {}

void SettingsController::set(AppSettings next) {
    // An equal record stops here: no notification and no save.
    if (next == state()) return;
    setState(next);
    // Overwrites any record still waiting. Example: changes A, B and C made while one write runs
    // end in a single further save, of C.
    line_->waiting = std::move(next);
    if (line_->writing) return;
    line_->writing = true;
    drain(line_, store_);  // not awaited: the state is the truth, the text follows
}

QCoro::Task<void> SettingsController::drain(std::shared_ptr<SaveLine> line, std::shared_ptr<SettingsStore> store) {
    while (line->waiting) {
        auto record = std::move(*line->waiting);
        // Cleared before the await, so a set() made during the write queues a fresh record and the
        // next pass of the loop saves it.
        line->waiting.reset();
        try {
            co_await store->save(std::move(record));
        } catch (const prefs::PrefsError& e) {
            qWarning().noquote() << "settings: save failed:" << e.message();
        } catch (const std::exception& e) {
            qWarning().noquote() << "settings: save failed:" << e.what();
        } catch (...) {
            qWarning() << "settings: save failed";
        }
    }
    // Reached only when the loop finds nothing waiting, so a record set during the last write is
    // saved before the line counts as idle.
    line->writing = false;
}

void SettingsController::setThemeMode(AppThemeMode mode) {
    change({.themeMode = mode});
}
void SettingsController::setLanguage(AppLanguage language) {
    change({.language = language});
}

void SettingsController::setMessageTextSize(double size) {
    // Example: 14.5 rounds to 15; 8.2 rounds to 8 and is then clamped to 12; 40 is clamped to 30.
    change({.messageTextSize = std::clamp(std::round(size), 12.0, 30.0)});  // std::round: halves away from zero
}

void SettingsController::setBubbleRadius(double radius) {
    change({.bubbleRadius = std::clamp(radius, 0.0, 17.0)});
}
void SettingsController::setNight(std::optional<int> from, std::optional<int> to) {
    change({.nightFrom = from, .nightTo = to});
}
void SettingsController::setStayConnected(bool on) {
    change({.stayConnected = on});
}
void SettingsController::setNotifyType(NotifyType type, NotifyTypeSettings settings) {
    change({.notify = state().notify.withType(type, settings)});
}
void SettingsController::setTelegramNotifications(bool on) {
    change({.telegramNotifications = on});
}
void SettingsController::setWhatsAppNotifications(bool on) {
    change({.whatsappNotifications = on});
}
void SettingsController::setInstagramNotifications(bool on) {
    change({.instagramNotifications = on});
}
void SettingsController::setInAppSound(bool on) {
    change({.inAppSound = on});
}
void SettingsController::setInAppPreview(bool on) {
    change({.inAppPreview = on});
}
void SettingsController::setDesktopNotifications(bool on) {
    change({.desktopNotifications = on});
}
void SettingsController::setWindowsNotifications(bool on) {
    change({.windowsNotifications = on});
}
void SettingsController::setFlashTaskbar(bool on) {
    change({.flashTaskbar = on});
}
void SettingsController::markNotificationPermissionAsked() {
    change({.notificationPermissionAsked = true});
}
void SettingsController::markBatteryOffered() {
    change({.batteryOffered = true});
}
void SettingsController::markMiuiLockScreenAsked() {
    change({.miuiLockScreenAsked = true});
}
void SettingsController::markFullScreenCallsAsked() {
    change({.fullScreenCallsAsked = true});
}
void SettingsController::setArchiveHidden(bool on) {
    change({.archiveHidden = on});
}
void SettingsController::setChatSwipe(ChatSwipe swipe) {
    change({.chatSwipe = swipe});
}
void SettingsController::setChatListThreeLines(bool on) {
    change({.chatListThreeLines = on});
}
void SettingsController::setSendByEnter(bool on) {
    change({.sendByEnter = on});
}
void SettingsController::setSendByCtrlEnter(bool on) {
    change({.sendByCtrlEnter = on});
}
void SettingsController::setDoubleClickReaction(bool on) {
    change({.doubleClickReaction = on});
}
void SettingsController::setLargeEmoji(bool on) {
    change({.largeEmoji = on});
}
void SettingsController::setQuickReaction(QString reaction) {
    change({.quickReaction = std::move(reaction)});
}
void SettingsController::setKeepMedia(KeepMedia keep) {
    change({.keepMedia = keep});
}
void SettingsController::setCacheLimit(CacheLimit limit) {
    change({.cacheLimit = limit});
}
void SettingsController::setAutoDownload(NetworkKind kind, AutoDownloadRule rule) {
    change({.autoDownload = state().autoDownload.withRule(kind, rule)});
}
void SettingsController::resetAutoDownload() {
    change({.autoDownload = AutoDownload{}});
}
void SettingsController::setAutoplayGif(bool on) {
    change({.autoplayGif = on});
}
void SettingsController::setAutoplayVideo(bool on) {
    change({.autoplayVideo = on});
}
void SettingsController::setPowerSaverLevel(int level) {
    change({.powerSaverLevel = std::clamp(level, 0, 100)});
}
void SettingsController::setAnimateStickers(bool on) {
    change({.animateStickers = on});
}
void SettingsController::setAnimateEmoji(bool on) {
    change({.animateEmoji = on});
}
void SettingsController::setAnimateSpoilers(bool on) {
    change({.animateSpoilers = on});
}
void SettingsController::setChatBlur(bool on) {
    change({.chatBlur = on});
}

void SettingsController::setWallpaper(Wallpaper wallpaper, bool dark) {
    // Only the chosen light or dark variant changes; the other keeps its wallpaper.
    if (dark) change({.wallpaperDark = std::move(wallpaper)});
    else change({.wallpaperLight = std::move(wallpaper)});
}

void SettingsController::resetWallpapers() {
    change({.wallpaperLight = Wallpaper{}, .wallpaperDark = Wallpaper{}});
}

void SettingsController::setAppBackground(Wallpaper wallpaper, bool dark) {
    // Setting a background also switches its flag on; clearAppBackgrounds() empties both and
    // switches both flags off.
    if (dark) change({.appBackgroundDark = std::move(wallpaper), .appBackgroundDarkOn = true});
    else change({.appBackgroundLight = std::move(wallpaper), .appBackgroundLightOn = true});
}

void SettingsController::clearAppBackgrounds() {
    change({.appBackgroundLight = Wallpaper{},
            .appBackgroundDark = Wallpaper{},
            .appBackgroundLightOn = false,
            .appBackgroundDarkOn = false});
}

void SettingsController::setTrayIcon(bool on) {
    change({.trayIcon = on});
}
void SettingsController::setStartMinimized(bool on) {
    change({.startMinimized = on});
}
void SettingsController::setWindowBounds(WindowBounds bounds) {
    change({.windowBounds = bounds});
}
void SettingsController::setDesktopListRatio(double ratio) {
    change({.desktopListRatio = std::clamp(ratio, 0.0, 0.99)});
}

void SettingsController::setThirdColumn(ThirdColumn c) {
    // An unset listRatio stays unset in the changes record. A set one is clamped, for example 1.5
    // becomes 0.99. The other three fields pass through as given, unset ones included.
    std::optional<double> ratio;
    if (c.listRatio) ratio = std::clamp(*c.listRatio, 0.0, 0.99);
    change({.desktopListRatio = ratio,
            .tabbedSection = c.tabbedSection,
            .thirdColumnWidth = c.width,
            .thirdExtendedBy = c.extendedBy});
}

void SettingsController::setInterfaceScale(int percent) {
    change({.interfaceScale = percent});
}
void SettingsController::setIpRevealWarning(bool on) {
    change({.ipRevealWarning = on});
}

void SettingsController::allowExtension(const QString& extension) {
    // The set is copied and edited, then passed through change(). Example: allowing "PDF" stores
    // "pdf"; allowing it again yields an equal record, which set() ignores.
    auto next = state().noWarningExtensions;
    next.insert(extension.toLower());
    change({.noWarningExtensions = std::move(next)});
}

void SettingsController::forbidExtension(const QString& extension) {
    auto next = state().noWarningExtensions;
    // Removing an extension that is not in the set yields an equal record, so set() does nothing.
    next.remove(extension.toLower());
    change({.noWarningExtensions = std::move(next)});
}

void SettingsController::setTranslateTo(QString language) {
    change({.translateTo = std::move(language)});
}
void SettingsController::setTranslateHintsShown(int count) {
    change({.translateHintsShown = count});
}
void SettingsController::setRatesPeriod(RatePeriod period) {
    change({.ratesPeriod = period});
}
void SettingsController::setVoiceSpeed(double speed) {
    change({.voiceSpeed = speed});
}
void SettingsController::setRaiseToListen(bool on) {
    change({.raiseToListen = on});
}

namespace app_settings {

const prov::Provider<std::shared_ptr<SettingsStore>> settingsStoreProvider{
    "settingsStoreProvider",
    [](prov::Ref) -> std::shared_ptr<SettingsStore> { return std::make_shared<MemorySettingsStore>(); }};

const prov::Provider<SettingsChatLinks> settingsChatLinksProvider{
    "settingsChatLinksProvider", [](prov::Ref ref) {
        // Read when an operation runs, so each sees the service and chat list of that moment.
        SettingsChatLinks links;
        links.chatService = [ref] { return ref.read(providers::chatServiceProvider); };
        links.isChannel = [ref](const QString& chatId) {
            // Uses current(), so during a reload the earlier chat list answers; with no list yet
            // isChannelIn() gives false.
            return providers::isChannelIn(ref.read(providers::serverChatsProvider).current(), chatId);
        };
        links.now = [ref] { return ref.read(providers::clockProvider)(); };
        return links;
    }};

const prov::NotifierProvider<SettingsController> settingsProvider{
    "settingsProvider", [](prov::Ref ref) {
        // Watching the store rebuilds the controller when the store provider changes. The links
        // are only read, so a change to settingsChatLinksProvider alone does not rebuild it.
        auto store = ref.watch(settingsStoreProvider);
        return std::make_shared<SettingsController>(std::move(store), ref.read(settingsChatLinksProvider));
    }};

}  // namespace app_settings
