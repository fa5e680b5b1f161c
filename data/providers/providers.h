#pragma once

// The provider graph: the one place where screens, notifiers and other modules get the
// chat service and every piece of state derived from it. None of these entries is dropped
// when unwatched, except identityProvider's.
//
// Which value of an async provider a consumer takes matters: current() keeps the earlier
// value while the provider reloads, settled() counts a reloading or failed state as none.

#include "data/model/call_service.h"
#include "data/model/chat_service.h"
#include "data/stores/notify_rules.h"
#include "data/strings/chat_languages.h"
#include "data/web/identity_batcher.h"
#include "platform/providers/family.h"
#include "platform/providers/provider.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// What a chat service adds to say who is signed in; the chat service interface itself
// does not tell it.
class SignedInUser {
public:
    virtual ~SignedInUser() = default;
    virtual std::optional<QString> signedInUserId() const = 0;
};

namespace providers {

using Clock = std::function<QDateTime()>;

// Whether the application window is in front; starts true.
class AppInFront final : public prov::Notifier<bool> {
public:
    AppInFront() : Notifier(true) {}
    void set(bool inFront) { setState(inFront); }
};

// ---- The service and its connection ------------------------------------------

// No working default: start-up overrides it with the live chat service.
extern const prov::Provider<std::shared_ptr<ChatService>> chatServiceProvider;
extern const prov::Provider<Clock> clockProvider;
extern const prov::Provider<std::shared_ptr<CallService>> callServiceProvider;  // NoCallService by default
extern const prov::NotifierProvider<AppInFront> appInFrontProvider;
extern const prov::StreamProvider<bool> loggedInProvider;
extern const prov::StreamProvider<ConnectionStatus> connectionStatusProvider;
// True while connected or updating; repeated equal values are not passed on.
extern const prov::StreamProvider<bool> connectedProvider;
// The chat list exactly as the service gives it: no rules, no drafts.
extern const prov::StreamProvider<QList<ChatSummary>> serverChatsProvider;
// The signed-in user's Matrix id, or none: from a service that is also a SignedInUser.
extern const prov::Provider<std::optional<QString>> ownUserIdProvider;

// The isBroadcast flag of the first chat with the id; false when none (or no list).
bool isChannelIn(const std::optional<QList<ChatSummary>>& chats, const QString& chatId);
// Whether a chat is shown muted: its own mute, or its type switched off in the rules.
bool mutedBy(const NotifyRules& rules, const QString& chatId, bool isChannel, bool isDirect, bool isMuted);
// The sign-in state for watching: a change of it, not of the loading state, recomputes.
bool signedIn(const prov::AsyncValue<bool>& state);

// ---- State derived from it ---------------------------------------------------------

// The service's chat list with the notification rules and drafts laid over it.
extern const prov::StreamProvider<QList<ChatSummary>> chatsProvider;
extern const prov::StreamFamily<QString, QList<ChatMessage>> messagesProvider;
extern const prov::StreamFamily<QString, std::optional<ChatDetails>> chatDetailsProvider;
extern const prov::StreamFamily<QString, PinnedMessages> pinnedMessagesProvider;
extern const prov::StreamFamily<QString, std::optional<RatesWidget>> ratesWidgetProvider;
// Nothing for everyone while the user does not share their own presence.
extern const prov::StreamFamily<QString, std::optional<UserPresence>> presenceProvider;
extern const prov::StreamProvider<QSet<QString>> blockedUsersProvider;
extern const prov::StreamProvider<QMap<QString, ContactName>> contactNamesProvider;
extern const prov::StreamProvider<UserProfile> ownProfileProvider;
extern const prov::StreamProvider<GroupInvites> groupInvitesProvider;
// Null while there is no call.
extern const prov::StreamProvider<std::shared_ptr<const CallInfo>> currentCallProvider;
// Empty when the directory fails with ChatException.
extern const prov::FutureProvider<QList<Person>> everybodyProvider;
extern const prov::FutureProvider<UserIdentity> ownIdentityProvider;
extern const prov::Provider<std::shared_ptr<IdentityBatcher>> identityBatcherProvider;
// Dropped as soon as nothing watches it.
extern const prov::FutureFamily<QString, std::optional<UserIdentity>> identityProvider;
// The partners of own direct chats, then everybody else, by lower-cased name.
extern const prov::Provider<QList<Person>> contactsProvider;
extern const prov::NotifierProvider<ChatLanguages> chatLanguagesProvider;

}  // namespace providers
