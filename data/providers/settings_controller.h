#pragma once

// The single writer of the settings record: one operation per option, each making
// a new record; a record that differs from the current one becomes the state at
// once and is saved without waiting. Screens read app_settings::settingsProvider and
// change settings only here.
//
// Saves go out one at a time in the order of the changes, and while one is being
// written only the newest waiting record follows it, so an older record finishing
// late can never land over a newer one.

#include "data/model/chat_service.h"
#include "data/stores/app_settings.h"
#include "data/stores/settings_store.h"
#include "platform/providers/provider.h"

#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// What the operations that reach the chat service need beyond the settings.
struct SettingsChatLinks {
    // Throws when there is no chat service.
    std::function<std::shared_ptr<ChatService>()> chatService;
    // Whether the chat is a broadcast channel in the server chat list (false when unknown).
    std::function<bool(const QString& chatId)> isChannel;
    std::function<QDateTime()> now;
};

class SettingsController final : public prov::Notifier<AppSettings>,
                                 public std::enable_shared_from_this<SettingsController> {
public:
    using Duration = std::chrono::milliseconds;

    // Starts from the store's initial record. Make it with std::make_shared: the chat
    // operations keep the controller alive while they wait.
    SettingsController(std::shared_ptr<SettingsStore> store, SettingsChatLinks links);

    // Nothing happens when `next` equals the current state.
    void set(AppSettings next);

    void setThemeMode(AppThemeMode mode);
    void setLanguage(AppLanguage language);
    void setMessageTextSize(double size);  // nearest whole number, then 12..30
    void setBubbleRadius(double radius);   // 0..17
    void setNight(std::optional<int> from = std::nullopt, std::optional<int> to = std::nullopt);
    void setStayConnected(bool on);
    void setNotifyType(NotifyType type, NotifyTypeSettings settings);
    void setTelegramNotifications(bool on);
    void setWhatsAppNotifications(bool on);
    void setInstagramNotifications(bool on);
    void setInAppSound(bool on);
    void setInAppPreview(bool on);
    void setDesktopNotifications(bool on);
    void setWindowsNotifications(bool on);
    void setFlashTaskbar(bool on);
    void markNotificationPermissionAsked();
    void markBatteryOffered();
    void markMiuiLockScreenAsked();
    void markFullScreenCallsAsked();
    void setArchiveHidden(bool on);
    void setChatSwipe(ChatSwipe swipe);
    void setChatListThreeLines(bool on);
    void setSendByEnter(bool on);
    void setSendByCtrlEnter(bool on);
    void setDoubleClickReaction(bool on);
    void setLargeEmoji(bool on);
    void setQuickReaction(QString reaction);
    void setKeepMedia(KeepMedia keep);
    void setCacheLimit(CacheLimit limit);
    void setAutoDownload(NetworkKind kind, AutoDownloadRule rule);
    void resetAutoDownload();
    void setAutoplayGif(bool on);
    void setAutoplayVideo(bool on);
    void setPowerSaverLevel(int level);  // 0..100
    void setAnimateStickers(bool on);
    void setAnimateEmoji(bool on);
    void setAnimateSpoilers(bool on);
    void setChatBlur(bool on);
    void setWallpaper(Wallpaper wallpaper, bool dark);
    void resetWallpapers();
    void setAppBackground(Wallpaper wallpaper, bool dark);  // and shows it
    void clearAppBackgrounds();
    void setTrayIcon(bool on);
    void setStartMinimized(bool on);
    void setWindowBounds(WindowBounds bounds);
    void setDesktopListRatio(double ratio);  // 0..0.99

    struct ThirdColumn {
        std::optional<double> width = std::nullopt;
        std::optional<double> extendedBy = std::nullopt;
        std::optional<double> listRatio = std::nullopt;  // 0..0.99
        std::optional<bool> tabbedSection = std::nullopt;
    };
    void setThirdColumn(ThirdColumn changes);

    void setInterfaceScale(int percent);  // 0 is automatic
    void setIpRevealWarning(bool on);
    void allowExtension(const QString& extension);   // lower-cased
    void forbidExtension(const QString& extension);  // lower-cased
    void setTranslateTo(QString language);
    void setTranslateHintsShown(int count);
    void setRatesPeriod(RatePeriod period);
    void setVoiceSpeed(double speed);
    void setRaiseToListen(bool on);

    // Operations that also change state kept by the chat service (settings_chat_operations.cpp).
    // The mute operations change the rules only after their awaited call succeeded and
    // read the rules again after it, so a change made meanwhile is kept.

    // Starts ChatService::setPresenceSharing without waiting.
    void setShowOnline(bool on);
    QCoro::Task<void> setChatMuted(QString chatId, bool isDirect, bool muted);
    QCoro::Task<void> muteChatFor(QString chatId, Duration duration, bool remember);
    QCoro::Task<void> clearChatException(QString chatId);
    // Unmutes the chats one after another; the first failure stops and leaves the rules.
    QCoro::Task<void> resetNotifications(QStringList chatIds);

private:
    struct SaveLine;
    static QCoro::Task<void> drain(std::shared_ptr<SaveLine> line, std::shared_ptr<SettingsStore> store);
    void change(const AppSettingsChanges& changes) { set(state().copyWith(changes)); }

    std::shared_ptr<SettingsStore> store_;
    SettingsChatLinks links_;
    std::shared_ptr<SaveLine> line_;
};

namespace app_settings {

// The store; the memory twin with the defaults until start-up overrides it.
extern const prov::Provider<std::shared_ptr<SettingsStore>> settingsStoreProvider;
// How the controller reaches the chat service, the server chat list and the clock:
// by default through the service providers.
extern const prov::Provider<SettingsChatLinks> settingsChatLinksProvider;
// The current settings; notifier() gives the controller. Starts again when the store changes.
extern const prov::NotifierProvider<SettingsController> settingsProvider;

}  // namespace app_settings
