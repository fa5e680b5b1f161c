// The providers derived from the chat service (the service's own are in providers.cpp).

#include "data/providers/providers.h"

#include "data/providers/drafts_controller.h"
#include "data/providers/settings_controller.h"
#include "data/providers/spans.h"

using namespace Qt::StringLiterals;

namespace providers {
namespace {

NotifyRules notifyOf(const AppSettings& settings) {
    return settings.notify;
}

bool showOnlineOf(const AppSettings& settings) {
    return settings.showOnline;
}

// No current value counts as disconnected.
bool connectedNow(const prov::AsyncValue<bool>& state) {
    return state.current().value_or(false);
}

// What one computation of the chat list keeps between emissions.
struct Overlay {
    // Empty until the chat service sends its first list; emitOverlay emits nothing before then.
    std::optional<QList<ChatSummary>> last;
    NotifyRules rules;
    QMap<QString, ChatDraft> drafts;
    // Shared so that the dispose callback can close it after the listeners are gone.
    std::shared_ptr<async::StreamController<QList<ChatSummary>>> out;
    // Set at disposal so that callbacks arriving late neither emit nor add errors to the closed
    // stream.
    bool closed = false;
};

// Rebuilds the whole list from the last service list with the current rules and drafts. Each of
// the three listeners calls it, so a change of any one input re-emits.
void emitOverlay(Overlay& o) {
    if (!o.last || o.closed) return;
    Spans& spans = spans::spans();
    const qint64 start = spans.now();
    QList<ChatSummary> next;
    next.reserve(o.last->size());
    for (const auto& chat : *o.last) {
        ChatSummary shown = chat;
        // Saved chats are never muted by the rules, and a chat muted on the server keeps its mute,
        // so the rules can only add one.
        if (!chat.isSaved && !chat.isTelegramSaved && !chat.isMuted &&
            mutedBy(o.rules, chat.id, chat.isBroadcast, chat.isDirect, chat.isMuted))
            shown.isMuted = true;  // rules can only add a mute
        const auto it = o.drafts.constFind(chat.id);
        const std::optional<ChatDraft> draft = it != o.drafts.constEnd() ? std::optional(*it) : std::nullopt;
        // The summary is copied only when the draft differs from what the chat already carries.
        if (draft != shown.draft) {
            ChatSummary::Changes changes;
            changes.draft = [draft] { return draft; };
            shown = shown.copyWith(changes);
        }
        next << shown;
    }
    o.out->add(next);
    // The time spent building the list is recorded under chats.overlay.
    spans.add(u"chats.overlay"_s, start, spans.now() - start);
}

// A ChatException gives an empty list; any other exception reaches the future.
QCoro::Task<QList<Person>> everybodyOf(std::shared_ptr<DirectoryService> service) {
    try {
        co_return co_await service->everybody();
    } catch (const ChatException&) {
        co_return QList<Person>{};
    }
}

QCoro::Task<UserIdentity> ownIdentityOf(std::shared_ptr<DirectoryService> service) {
    co_return co_await service->getOwnIdentity();
}

QCoro::Task<std::optional<UserIdentity>> identityOf(std::shared_ptr<IdentityBatcher> batcher, QString userId) {
    co_return co_await batcher->get(std::move(userId));
}

// A stream whose one event is `value`, kept open while the computation lasts.
template <typename T>
async::Stream<T> just(const prov::Ref& ref, T value) {
    // The controller is created with the value as its one event.
    auto controller = std::make_shared<async::StreamController<T>>(std::move(value));
    // The callback only captures the controller, which keeps it alive until the computation is
    // disposed.
    ref.onDispose([controller] {});
    return controller->stream();
}

}  // namespace

const prov::StreamProvider<QList<ChatSummary>> chatsProvider{
    "chatsProvider", [](prov::Ref ref) {
        // Ties the list to the signed-in state, so signing in or out starts it over.
        ref.watch(loggedInProvider.select(signedIn));
        auto service = ref.watch(chatServiceProvider);
        auto o = std::make_shared<Overlay>();
        o->out = std::make_shared<async::StreamController<QList<ChatSummary>>>();
        // Rules and drafts are read once here and kept current by the listeners below, which
        // re-emit the last list without restarting the chat subscription.
        o->rules = ref.read(app_settings::settingsProvider).notify;
        o->drafts = ref.read(drafts_provider::draftsProvider);
        // The callbacks hold only weak pointers, so the subscription does not keep the overlay
        // alive after disposal.
        std::weak_ptr<Overlay> weak = o;
        auto subscription = std::make_shared<async::Subscription>(service->watchChats().listen(
            [weak](const QList<ChatSummary>& chats) {
                if (auto s = weak.lock()) {
                    s->last = chats;
                    emitOverlay(*s);
                }
            },
            [weak](std::exception_ptr error) {
                if (auto s = weak.lock(); s && !s->closed) s->out->addError(error);
            }));
        ref.listen(app_settings::settingsProvider.select(notifyOf), [weak](const NotifyRules& rules) {
            if (auto s = weak.lock()) {
                s->rules = rules;
                emitOverlay(*s);
            }
        });
        ref.listen(drafts_provider::draftsProvider, [weak](const QMap<QString, ChatDraft>& drafts) {
            if (auto s = weak.lock()) {
                s->drafts = drafts;
                emitOverlay(*s);
            }
        });
        // The subscription is cancelled before the stream is closed, and closed is set in between,
        // so no event lands on a closed stream.
        ref.onDispose([o, subscription] {
            subscription->cancel();
            o->closed = true;
            o->out->close();
        });
        return o->out->stream();
    }};

const prov::StreamFamily<QString, QList<ChatMessage>> messagesProvider{
    "messagesProvider",
    [](prov::Ref ref, const QString& chatId) { return ref.watch(chatServiceProvider)->watchMessages(chatId); }};

const prov::StreamFamily<QString, std::optional<ChatDetails>> chatDetailsProvider{
    "chatDetailsProvider", [](prov::Ref ref, const QString& chatId) {
        const NotifyRules rules = ref.watch(app_settings::settingsProvider.select(notifyOf));
        // Whether the chat is a channel is taken from the server chat list, because the rules need
        // it and the details do not carry it.
        const bool channel =
            ref.watch(serverChatsProvider.select([chatId](const prov::AsyncValue<QList<ChatSummary>>& chats) {
                return isChannelIn(chats.current(), chatId);
            }));
        return ref.watch(chatServiceProvider)
            ->watchChatDetails(chatId)
            .map([rules, channel](const std::optional<ChatDetails>& details) -> std::optional<ChatDetails> {
                if (!details) return std::nullopt;
                // The rules are applied to every details event; since rules and channel are
                // watched, a change in either rebuilds the stream.
                return details->withMuted(mutedBy(rules, details->id, channel, details->isDirect, details->isMuted));
            });
    }};

const prov::StreamFamily<QString, PinnedMessages> pinnedMessagesProvider{
    "pinnedMessagesProvider",
    [](prov::Ref ref, const QString& chatId) { return ref.watch(chatServiceProvider)->watchPinnedMessages(chatId); }};

const prov::StreamFamily<QString, std::optional<RatesWidget>> ratesWidgetProvider{
    "ratesWidgetProvider",
    [](prov::Ref ref, const QString& chatId) { return ref.watch(chatServiceProvider)->watchRatesWidget(chatId); }};

const prov::StreamFamily<QString, std::optional<UserPresence>> presenceProvider{
    "presenceProvider", [](prov::Ref ref, const QString& userId) -> async::Stream<std::optional<UserPresence>> {
        // With online status hidden, the stream yields a single absent presence and the service is
        // never asked.
        if (!ref.watch(app_settings::settingsProvider.select(showOnlineOf)))
            return just<std::optional<UserPresence>>(ref, std::nullopt);
        return ref.watch(chatServiceProvider)->watchPresence(userId);
    }};

const prov::StreamProvider<QSet<QString>> blockedUsersProvider{
    "blockedUsersProvider", [](prov::Ref ref) {
        ref.watch(loggedInProvider.select(signedIn));
        return ref.watch(chatServiceProvider)->watchBlockedUsers();
    }};

const prov::StreamProvider<QMap<QString, ContactName>> contactNamesProvider{
    "contactNamesProvider", [](prov::Ref ref) {
        ref.watch(loggedInProvider.select(signedIn));
        return ref.watch(chatServiceProvider)->watchContactNames();
    }};

const prov::StreamProvider<UserProfile> ownProfileProvider{"ownProfileProvider", [](prov::Ref ref) {
                                                               ref.watch(loggedInProvider.select(signedIn));
                                                               return ref.watch(chatServiceProvider)->watchOwnProfile();
                                                           }};

const prov::StreamProvider<GroupInvites> groupInvitesProvider{
    "groupInvitesProvider", [](prov::Ref ref) {
        ref.watch(loggedInProvider.select(signedIn));
        return ref.watch(chatServiceProvider)->watchGroupInvites();
    }};

const prov::StreamProvider<std::shared_ptr<const CallInfo>> currentCallProvider{
    "currentCallProvider", [](prov::Ref ref) {
        auto calls = ref.watch(callServiceProvider);
        // Seeded with the call in progress, so listeners see it before any change event.
        auto out = std::make_shared<async::StreamController<std::shared_ptr<const CallInfo>>>(calls->call());
        // The listener holds only a weak pointer; the dispose callback owns the controller until
        // it closes it.
        std::weak_ptr<async::StreamController<std::shared_ptr<const CallInfo>>> weak = out;
        auto subscription = std::make_shared<async::Subscription>(
            calls->changes().listen([weak](const std::shared_ptr<const CallInfo>& call) {
                if (auto o = weak.lock()) o->add(call);
            }));
        ref.onDispose([out, subscription] {
            subscription->cancel();
            out->close();
        });
        return out->stream();
    }};

const prov::FutureProvider<QList<Person>> everybodyProvider{"everybodyProvider", [](prov::Ref ref) {
                                                                ref.watch(loggedInProvider.select(signedIn));
                                                                // Watching the connection makes the list fetch again
                                                                // when the connected flag flips.
                                                                ref.watch(connectedProvider.select(connectedNow));
                                                                return everybodyOf(ref.watch(chatServiceProvider));
                                                            }};

const prov::FutureProvider<UserIdentity> ownIdentityProvider{"ownIdentityProvider", [](prov::Ref ref) {
                                                                 ref.watch(loggedInProvider.select(signedIn));
                                                                 ref.watch(connectedProvider.select(connectedNow));
                                                                 return ownIdentityOf(ref.watch(chatServiceProvider));
                                                             }};

const prov::Provider<std::shared_ptr<IdentityBatcher>> identityBatcherProvider{
    "identityBatcherProvider", [](prov::Ref ref) {
        ref.watch(loggedInProvider.select(signedIn));
        auto service = ref.watch(chatServiceProvider);
        // Lookups go through the batcher, which passes lists of ids to the service in one request.
        return IdentityBatcher::create(
            [service](QList<QString> ids) { return service->getIdentities(std::move(ids)); });
    }};

const prov::FutureFamily<QString, std::optional<UserIdentity>> identityProvider{
    "identityProvider",
    [](prov::Ref ref, const QString& userId) { return identityOf(ref.watch(identityBatcherProvider), userId); },
    prov::Lifetime::whileListened};

const prov::Provider<QList<Person>> contactsProvider{
    "contactsProvider", [](prov::Ref ref) {
        // The chats count only once settled, while everybody uses any current value; both fall
        // back to empty lists, so contacts appear even before loading ends.
        const auto chats = ref.watch(chatsProvider).settled().value_or(QList<ChatSummary>{});
        const auto everybody = ref.watch(everybodyProvider).current().value_or(QList<Person>{});
        const auto ownUserId = ref.watch(ownUserIdProvider);
        return models::withEverybody(models::contactsOf(chats), everybody, ownUserId);
    }};

const prov::NotifierProvider<ChatLanguages> chatLanguagesProvider{
    "chatLanguagesProvider", [](prov::Ref) { return std::make_shared<ChatLanguages>(); }};

}  // namespace providers
