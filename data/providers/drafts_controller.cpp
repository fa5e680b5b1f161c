/*
 * Keeps the signed-in user's per-chat drafts in memory, mirrors them into a shared JSON object
 * saved through a DraftStore, and reconciles them with the server's draft stream. build wires the
 * controller to its providers and to disposal, and start loads the user's kept entries, subscribes
 * to server drafts and watches reconnects. save, fromServer and sendPass all change kept_ and
 * order_ only through put and drop, then call persist to write the whole object and publish to
 * push the shown map. Only one send pass runs at a time, guarded by sending_, and none starts
 * before the first server list has arrived (heard_).
 */
#include "data/providers/drafts_controller.h"

#include "data/model/chat_error.h"
#include "data/providers/providers.h"
#include "platform/json/json.h"

using namespace Qt::StringLiterals;

// A null preference store or any exception yields a MemoryDraftStore, so callers always get a
// usable store. The stored text is read once here and later served by keptText.
QCoro::Task<std::shared_ptr<DraftStore>> SharedPrefsDraftStore::open(kept_value::PreferenceSource source) {
    try {
        auto prefs = co_await source();
        if (!prefs) co_return std::make_shared<MemoryDraftStore>();
        auto kept = prefs->getString(key);
        co_return std::make_shared<SharedPrefsDraftStore>(std::move(prefs), std::move(kept));
    } catch (...) {
        co_return std::make_shared<MemoryDraftStore>();
    }
}

QCoro::Task<void> SharedPrefsDraftStore::save(QString text) {
    // Failures propagate to the caller; persist goes through saveQuietly, which swallows them.
    co_await prefs_->setString(key, std::move(text));
}

namespace {

// Missing text and text that does not parse as a JSON object both give an empty object, so the
// drafts then start from nothing.
boost::json::object decodeKept(const std::optional<QString>& text) {
    if (!text) return {};
    auto parsed = json::parseObject(*text);
    return parsed ? std::move(*parsed) : boost::json::object{};
}

// Internal: the kept value lives as long as the container, across builds of the controller.
const prov::Provider<std::shared_ptr<KeptDrafts>> keptDraftsProvider{"keptDraftsProvider", [](prov::Ref ref) {
                                                                         // The controller only reads this provider, so its
                                                                         // rebuilds at sign-in and sign-out reuse this
                                                                         // object; a change of store provider rebuilds it
                                                                         // from that store's text.
                                                                         auto store = ref.watch(
                                                                             drafts_provider::draftStoreProvider);
                                                                         auto kept = std::make_shared<KeptDrafts>();
                                                                         kept->value = decodeKept(store->keptText());
                                                                         kept->store = std::move(store);
                                                                         return kept;
                                                                     }};

// persist calls this without awaiting; the store is held by shared_ptr, so it stays alive until
// the write ends.
QCoro::Task<void> saveQuietly(std::shared_ptr<DraftStore> store, QString text) {
    try {
        co_await store->save(std::move(text));
    } catch (...) {
        // A failed save is not reported; the drafts stay in memory.
    }
}

}  // namespace

namespace drafts_provider {

// The default keeps nothing between runs, so without an override drafts live only in memory.
const prov::Provider<std::shared_ptr<DraftStore>> draftStoreProvider{
    "draftStoreProvider",
    [](prov::Ref) -> std::shared_ptr<DraftStore> { return std::make_shared<MemoryDraftStore>(); }};

const prov::NotifierProvider<DraftsController> draftsProvider{
    "draftsProvider", [](prov::Ref ref) { return DraftsController::build(std::move(ref)); }};

}  // namespace drafts_provider

// Watching the signed-in flag, the service and the user id rebuilds the controller when any of
// them changes, while the kept value is only read.
std::shared_ptr<DraftsController> DraftsController::build(prov::Ref ref) {
    ref.watch(providers::loggedInProvider.select(providers::signedIn));
    auto service = ref.watch(providers::chatServiceProvider);
    auto userId = ref.watch(providers::ownUserIdProvider);
    auto kept = ref.read(keptDraftsProvider);
    // The constructor is private, which make_shared cannot reach.
    auto self = std::shared_ptr<DraftsController>(new DraftsController(ref, std::move(kept)));
    self->service_ = std::move(service);
    self->userId_ = std::move(userId);
    std::weak_ptr<DraftsController> weak = self;
    // The handler holds a weak pointer so it does not keep the controller alive; ended_ makes
    // running passes and late callbacks stop.
    ref.onDispose([weak] {
        if (auto c = weak.lock()) {
            c->ended_ = true;
            c->serverDrafts_.cancel();
        }
    });
    // start needs the shared_ptr to exist, because it uses weak_from_this and startPass uses
    // shared_from_this.
    self->start();
    return self;
}

void DraftsController::start() {
    // Without a user nothing is loaded or subscribed, and the state stays the empty map given to
    // the constructor.
    if (!userId_) return;
    if (const auto* mine = keptValue_->value.if_contains(json::fromQString(*userId_)); mine && mine->is_object()) {
        for (const auto& entry : mine->as_object()) {
            if (!entry.value().is_object()) continue;
            const auto& o = entry.value().as_object();
            const auto* content = o.if_contains("draft");
            if (!content || !content->is_object()) continue;
            const auto draft = drafts::draftOf(&content->as_object());
            if (!draft) continue;
            const auto* unsent = o.if_contains("unsent");
            const bool isUnsent = unsent && unsent->is_bool() && unsent->as_bool();
            // An empty draft is restored only when still unsent, so a cleared draft that has not
            // reached the server keeps its slot. For example, empty content with "unsent": true is
            // kept, while empty content without it is skipped.
            if (!draft->isEmpty() || isUnsent) put(json::toQString(entry.key()), Kept{*draft, isUnsent});
        }
    }
    std::weak_ptr<DraftsController> weak = weak_from_this();
    // Errors on the server stream are ignored.
    serverDrafts_ = service_->watchDrafts().listen(
        [weak](const QMap<QString, ChatDraft>& server) {
            if (auto c = weak.lock()) c->fromServer(server);
        },
        [](std::exception_ptr) {});  // the last published drafts stay
    lastConnected_ = ref_.read(providers::connectedProvider).current();
    ref_.listen(providers::connectedProvider, [weak](const prov::AsyncValue<bool>& state) {
        auto c = weak.lock();
        if (!c) return;
        const auto now = state.current();
        // Only a change to true counts: false→true and unknown→true start a pass, true→true does
        // not.
        const bool cameBack = now == true && c->lastConnected_ != true;
        c->lastConnected_ = now;
        if (cameBack) c->startPass();
    });
    publish();
}

void DraftsController::save(const QString& chatId, const ChatDraft& draft, bool release) {
    if (ended_ || !userId_) return;
    const auto it = kept_.constFind(chatId);
    // With no kept entry, only a non-empty draft counts as a change, so saving an empty draft for
    // a chat with none does nothing.
    const bool changed = it != kept_.constEnd() ? !it->draft.sameAs(draft) : !draft.isEmpty();
    if (changed) {
        // A changed draft is marked unsent and held, which keeps it out of the shown list and out
        // of send passes until it is released.
        put(chatId, Kept{draft, true});
        held_.insert(chatId);
        persist();
    }
    // Publishing and a new pass happen only when the chat was actually held.
    if (release && held_.remove(chatId)) {
        publish();
        startPass();
    }
}

std::optional<ChatDraft> DraftsController::of(const QString& chatId) const {
    const auto it = kept_.constFind(chatId);
    if (it == kept_.constEnd() || it->draft.isEmpty()) return std::nullopt;
    return it->draft;
}

std::optional<DraftsController::Kept> DraftsController::kept(const QString& chatId) const {
    const auto it = kept_.constFind(chatId);
    if (it == kept_.constEnd()) return std::nullopt;
    return *it;
}

// Each server draft is compared with the local one; the result goes to disk and to listeners once,
// after the whole map has been handled.
void DraftsController::fromServer(const QMap<QString, ChatDraft>& server) {
    if (ended_) return;
    heard_ = true;
    bool changed = false;
    for (auto s = server.constBegin(); s != server.constEnd(); ++s) {
        const QString& chatId = s.key();
        const ChatDraft& draft = s.value();
        // Server entries unchanged since they were last seen are skipped, so a repeated emission
        // cannot override a newer local edit.
        if (const auto copy = serverCopies_.constFind(chatId); copy != serverCopies_.constEnd() && *copy == draft)
            continue;
        serverCopies_.insert(chatId, draft);
        const auto local = kept_.constFind(chatId);
        // Same time and content means the server holds this draft, so an unsent mark is cleared.
        if (local != kept_.constEnd() && local->draft.time == draft.time && local->draft.sameAs(draft)) {
            if (local->unsent) {
                put(chatId, Kept{local->draft, false});
                changed = true;
            }
            continue;
        }
        const bool wasKept = local != kept_.constEnd();
        const std::optional<ChatDraft> localDraft = wasKept ? std::optional(local->draft) : std::nullopt;
        const bool unsent = wasKept && local->unsent;
        // An empty server draft for a chat that is not kept is ignored. A winning server draft
        // also ends any hold.
        if (drafts::serverDraftWins(localDraft, draft, unsent) && (wasKept || !draft.isEmpty())) {
            if (draft.isEmpty()) drop(chatId);
            else put(chatId, Kept{draft, false});
            held_.remove(chatId);
            changed = true;
        }
    }
    if (changed) {
        persist();
        publish();
    }
    // Called every time, because heard_ may have only just become true.
    startPass();
}

void DraftsController::startPass() {
    if (sending_ || !heard_ || !userId_ || ended_) return;
    sending_ = true;
    // The task is not awaited; its shared_ptr keeps the controller alive while it runs.
    sendPass(shared_from_this());
}

bool DraftsController::stillCurrent(const std::optional<QString>& userId) const {
    return !ended_ && userId_ == userId;
}

// True when the failure is a ChatException with chatGone, or when the settled server chat list
// lacks the chat. An unknown list, or a failure while reading it, gives false.
bool DraftsController::chatIsGone(const QString& chatId, std::exception_ptr failure) const {
    try {
        std::rethrow_exception(failure);
    } catch (const ChatException& e) {
        if (e.error() == ChatError::chatGone) return true;
    } catch (...) {}
    // The server list, when known, no longer holding the chat means it is gone for good.
    try {
        const auto chats = ref_.read(providers::serverChatsProvider).current();
        if (!chats) return false;
        for (const auto& c : *chats)
            if (c.id == chatId) return false;
        return true;
    } catch (...) {
        return false;
    }
}

QCoro::Task<void> DraftsController::sendPass(std::shared_ptr<DraftsController> self) {
    // The user is captured here so that every later stillCurrent check also stops the pass after a
    // change of user.
    const auto userId = self->userId_;
    QSet<QString> failed;  // tried and failed in this pass: moved behind the others
    while (self->stillCurrent(userId)) {
        std::optional<QString> next;
        // Picks the first chat in order_ that is unsent, not held and has not failed in this pass.
        // Failed drafts stay unsent and are tried again in a later pass.
        for (const QString& id : self->order_) {
            if (self->kept_.value(id).unsent && !self->held_.contains(id) && !failed.contains(id)) {
                next = id;
                break;
            }
        }
        if (!next) break;
        const QString chatId = *next;
        // Copied before the await, since kept_ may change while the write runs.
        const ChatDraft written = self->kept_.value(chatId).draft;
        std::exception_ptr failure;
        try {
            co_await self->service_->setDraft(chatId, written);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self->stillCurrent(userId)) break;
        if (failure) {
            if (self->chatIsGone(chatId, failure)) {
                self->drop(chatId);
                self->held_.remove(chatId);
                self->persist();
                self->publish();
            } else {
                failed.insert(chatId);
                const auto kept = self->kept_.value(chatId);
                self->drop(chatId);
                // Dropping and putting again moves the chat to the end of order_.
                self->put(chatId, kept);  // behind the others
                self->persist();
            }
            continue;
        }
        // Recording what was written lets fromServer skip the server's echo of it.
        self->serverCopies_.insert(chatId, written);
        const auto it = self->kept_.constFind(chatId);
        // The entry is settled only when it did not change during the write. A newer edit stays
        // unsent and is sent on a following loop.
        if (it != self->kept_.constEnd() && it->draft.time == written.time && it->draft.sameAs(written)) {
            // A written draft with no text and no reply is removed rather than kept as sent.
            if (written.text.isEmpty() && !written.replyTo) self->drop(chatId);
            else self->put(chatId, Kept{written, false});
            self->persist();
        }
    }
    self->sending_ = false;
}

void DraftsController::put(const QString& chatId, Kept kept) {
    // Replacing an existing entry keeps its place in order_.
    if (!kept_.contains(chatId)) order_.append(chatId);
    kept_.insert(chatId, std::move(kept));
}

void DraftsController::drop(const QString& chatId) {
    if (kept_.remove(chatId)) order_.removeAll(chatId);
}

void DraftsController::persist() {
    // Only this user's key is rewritten, and it is erased when no drafts remain. The whole object,
    // other users included, is then saved.
    if (!userId_) return;
    const auto key = json::fromQString(*userId_);
    auto& value = keptValue_->value;
    if (order_.isEmpty()) {
        value.erase(key);
    } else {
        boost::json::object mine;
        for (const QString& id : order_) {
            const Kept& k = kept_.value(id);
            boost::json::object entry;
            entry["draft"] = drafts::draftContent(k.draft);
            if (k.unsent) entry["unsent"] = true;
            mine[json::fromQString(id)] = std::move(entry);
        }
        value[key] = std::move(mine);
    }
    saveQuietly(keptValue_->store, json::writeString(value));
}

void DraftsController::publish() {
    QMap<QString, ChatDraft> shown;
    for (const QString& id : order_) {
        const Kept& k = kept_.value(id);
        // Held and empty drafts are left out; the QMap holds them keyed by chat id.
        if (!k.draft.isEmpty() && !held_.contains(id)) shown.insert(id, k.draft);
    }
    setState(std::move(shown));
}
