/*
 * Defines the provider graph's root entries (chat service, clock, call service, window state) and
 * the values derived from the service. The derived entries watch chatServiceProvider, so a new
 * service re-runs them. serverChatsProvider and ownUserIdProvider also watch
 * loggedInProvider.select(signedIn), so they re-run when the user signs in or out.
 */
#include "data/providers/providers.h"

using namespace Qt::StringLiterals;

namespace providers {

const prov::Provider<std::shared_ptr<ChatService>> chatServiceProvider{"chatServiceProvider"};

const prov::Provider<Clock> clockProvider{
    "clockProvider", [](prov::Ref) -> Clock { return [] { return QDateTime::currentDateTime(); }; }};

const prov::Provider<std::shared_ptr<CallService>> callServiceProvider{
    "callServiceProvider", [](prov::Ref) -> std::shared_ptr<CallService> { return std::make_shared<NoCallService>(); }};

const prov::NotifierProvider<AppInFront> appInFrontProvider{"appInFrontProvider",
                                                            [](prov::Ref) { return std::make_shared<AppInFront>(); }};

const prov::StreamProvider<bool> loggedInProvider{
    "loggedInProvider", [](prov::Ref ref) { return ref.watch(chatServiceProvider)->loggedIn(); }};

const prov::StreamProvider<ConnectionStatus> connectionStatusProvider{
    "connectionStatusProvider", [](prov::Ref ref) { return ref.watch(chatServiceProvider)->connectionStatus(); }};

const prov::StreamProvider<bool> connectedProvider{
    "connectedProvider", [](prov::Ref ref) {
        // Maps each status to a flag and drops repeats, so a move from connected to updating sends
        // nothing new to consumers.
        return ref.watch(chatServiceProvider)
            ->connectionStatus()
            .map([](ConnectionStatus s) { return s == ConnectionStatus::connected || s == ConnectionStatus::updating; })
            .distinct();
    }};

bool signedIn(const prov::AsyncValue<bool>& state) {
    // value_or(false): a state with no value yet, such as the first load or a failure, counts as
    // signed out.
    return state.current().value_or(false);
}

const prov::StreamProvider<QList<ChatSummary>> serverChatsProvider{
    "serverChatsProvider", [](prov::Ref ref) {
        // The result is unused: the watch only makes a sign-in or sign-out rebuild this entry, so
        // it asks the service for a fresh chat stream.
        ref.watch(loggedInProvider.select(signedIn));
        return ref.watch(chatServiceProvider)->watchChats();
    }};

const prov::Provider<std::optional<QString>> ownUserIdProvider{
    "ownUserIdProvider", [](prov::Ref ref) -> std::optional<QString> {
        ref.watch(loggedInProvider.select(signedIn));
        const auto service = ref.watch(chatServiceProvider);
        // Only a service that also implements SignedInUser can name the user; any other service
        // gives none.
        if (const auto* user = dynamic_cast<const SignedInUser*>(service.get())) return user->signedInUserId();
        return std::nullopt;
    }};

bool isChannelIn(const std::optional<QList<ChatSummary>>& chats, const QString& chatId) {
    if (!chats) return false;
    for (const auto& c : *chats)
        if (c.id == chatId) return c.isBroadcast;
    return false;
}

bool mutedBy(const NotifyRules& rules, const QString& chatId, bool isChannel, bool isDirect, bool isMuted) {
    // Example: an unmuted direct chat whose type is switched off in the rules gives true; a muted
    // chat gives true without asking the rules.
    return isMuted || !rules.notifies(chatId, isChannel, isDirect);
}

}  // namespace providers
