// The settings operations that also change state kept by the chat service.

#include "data/providers/settings_controller.h"

#include <QDebug>

namespace {

// The newly chosen period first, then the newest of the old ones: two at the most.
QList<std::chrono::milliseconds> rememberedMutePeriods(const QList<std::chrono::milliseconds>& old,
                                                       std::chrono::milliseconds chosen) {
    QList<std::chrono::milliseconds> next{chosen};
    if (!old.isEmpty()) next.append(old.front());
    return next;
}

// Bridged-network follow-ups report nothing back: their failure is only logged.
QCoro::Task<void> unawaited(QCoro::Task<void> task, const char* what) {
    try {
        co_await std::move(task);
    } catch (const ChatException& e) {
        qWarning().noquote() << "settings:" << what << "failed:" << e.message().value_or(QString());
    } catch (...) {
        qWarning().noquote() << "settings:" << what << "failed";
    }
}

}  // namespace

void SettingsController::setShowOnline(bool on) {
    change({.showOnline = on});
    try {
        auto service = links_.chatService();
        unawaited(service->setPresenceSharing(on), "presence sharing");
    } catch (const ChatException& e) {
        qWarning().noquote() << "settings: presence sharing not sent:" << e.message().value_or(QString());
    } catch (const std::exception& e) {
        qWarning().noquote() << "settings: presence sharing not sent:" << e.what();
    }
}

QCoro::Task<void> SettingsController::setChatMuted(QString chatId, bool isDirect, bool muted) {
    auto self = shared_from_this();
    auto service = links_.chatService();
    const bool isChannel = links_.isChannel(chatId);
    const bool typeOn = state().notify.of(isChannel, isDirect).enabled;
    // A chat whose type is already off is not muted on the server, only taken out of the always set.
    co_await service->setMuted(chatId, muted ? typeOn : false);
    // The rules as they are now: a change made while the call ran is kept.
    set(state().copyWith({.notify = state().notify.withAlways(chatId, muted ? false : !typeOn)}));
    unawaited(service->telegramMuteChat(chatId, muted, std::nullopt), "bridged mute");
}

QCoro::Task<void> SettingsController::muteChatFor(QString chatId, Duration duration, bool remember) {
    auto self = shared_from_this();
    auto service = links_.chatService();
    const QDateTime until = links_.now().addMSecs(duration.count());
    co_await service->muteFor(chatId, duration);
    unawaited(service->telegramMuteChat(chatId, true, until), "bridged mute");
    if (remember) set(state().copyWith({.mutePeriods = rememberedMutePeriods(state().mutePeriods, duration)}));
}

QCoro::Task<void> SettingsController::clearChatException(QString chatId) {
    auto self = shared_from_this();
    auto service = links_.chatService();
    co_await service->setMuted(chatId, false);
    set(state().copyWith({.notify = state().notify.withAlways(chatId, false)}));
}

QCoro::Task<void> SettingsController::resetNotifications(QStringList chatIds) {
    auto self = shared_from_this();
    auto service = links_.chatService();
    for (const auto& id : chatIds) co_await service->setMuted(id, false);
    set(state().copyWith({.notify = NotifyRules{}}));
}
