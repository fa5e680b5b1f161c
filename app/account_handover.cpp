/*
 * Publishes which user is signed in only after the values kept for the previous account have been
 * handed over to that user, and makes the kept stores follow that published user. SignedInAccount
 * listens to the logged-in state. Each change either clears the user at once or starts a hand-over
 * in the background, and only the latest change may publish. The hand-over can open the stores
 * again into the shared AccountStores. overrides() installs the setup, makes the own user id read
 * the published user, and makes each store provider watch it so that it reads the possibly
 * replaced store.
 */
#include "app/account_handover.h"

#include "data/providers/folder_providers.h"
#include "data/providers/providers.h"
#include "data/stores/account_values.h"

using namespace Qt::StringLiterals;

namespace {

// Given by the composition root; a container without one has nobody signed in.
const prov::Provider<std::shared_ptr<AccountSetup>> accountSetupProvider{
    "accountSetupProvider", [](prov::Ref) { return std::shared_ptr<AccountSetup>(); }};

// Opens each store again from the same preference source, one after the other, and overwrites its
// pointer in the shared AccountStores. The store overrides pick up the new objects only when
// signedInAccountProvider changes next.
QCoro::Task<void> reopen(std::shared_ptr<AccountSetup> setup) {
    const auto& source = setup->preferences;
    auto& stores = *setup->stores;
    stores.composer = co_await SharedPrefsComposerStore::open(source);
    stores.hiddenPins = co_await SharedPrefsHiddenPinsStore::open(source);
    stores.drafts = co_await SharedPrefsDraftStore::open(source);
    stores.admin = co_await SharedPrefsAdminStore::open(source);
    stores.botChats = co_await SharedPrefsBotChatStore::open(source);
    stores.telegramFolders = co_await SharedPrefsTelegramFoldersStore::open(source);
    stores.telegramStories = co_await SharedPrefsTelegramStoriesStore::open(source);
}

// Every failure is swallowed, so the sign-in is still published. With no preferences nothing is
// handed over. The stores are reopened only when account_values::handOver reports true.
QCoro::Task<void> handOver(std::shared_ptr<AccountSetup> setup, QString userId) {
    try {
        auto prefs = co_await setup->preferences();
        if (!prefs) co_return;
        if (co_await account_values::handOver(prefs, userId, setup->notificationsFile)) co_await reopen(setup);
    } catch (...) {
        // The values stay as they were; the sign-in itself goes on.
    }
}

}  // namespace

// Without a setup nothing is listened to, and the state stays empty for good.
SignedInAccount::SignedInAccount(prov::Ref ref, std::shared_ptr<AccountSetup> setup)
    : Notifier(std::nullopt), setup_(std::move(setup)) {
    if (!setup_) return;
    // The callbacks and the detached task check this shared flag before touching the object. Once
    // the notifier is destroyed, alive_ is released and lock() yields null.
    std::weak_ptr<bool> alive = alive_;
    ref.listen(providers::loggedInProvider, [this, alive](const prov::AsyncValue<bool>& state) {
        if (alive.lock()) follow(providers::signedIn(state));
    });
    // Applies the logged-in state as it is now, besides the changes the listener reports.
    follow(providers::signedIn(ref.read(providers::loggedInProvider)));
}

void SignedInAccount::follow(bool signedIn) {
    // Bumped on every call, sign-out included. Example: A signs in (generation 1) and then signs
    // out (generation 2). When A's hand-over ends, 2 ≠ 1, so A is not published.
    const int generation = ++generation_;
    const QString userId = signedIn ? setup_->userId() : QString();
    if (userId.isEmpty()) {
        setState(std::nullopt);
        return;
    }
    // The same user is already published, so no second hand-over runs. The bump above still stops
    // any earlier pending one from publishing.
    if (state() == userId) return;
    std::weak_ptr<bool> alive = alive_;
    auto task = handOver(setup_, userId);
    // A coroutine started here whose task is dropped. Its arguments are held in its frame, and
    // self is used only after the alive and generation checks.
    [](QCoro::Task<void> t, SignedInAccount* self, std::weak_ptr<bool> alive, int generation,
       QString userId) -> QCoro::Task<void> {
        co_await std::move(t);
        if (alive.lock() && self->generation_ == generation) self->setState(userId);
    }(std::move(task), this, alive, generation, userId);
}

namespace account_handover {

// Watching the setup makes a new setup rebuild the notifier.
const prov::NotifierProvider<SignedInAccount> signedInAccountProvider{"signedInAccountProvider", [](prov::Ref ref) {
                                                                          auto setup = ref.watch(accountSetupProvider);
                                                                          return std::make_shared<SignedInAccount>(
                                                                              ref, std::move(setup));
                                                                      }};

namespace {

// Returns the store through the member pointer at each evaluation. Watching
// signedInAccountProvider re-evaluates it whenever the published user changes.
template <typename Store>
prov::Override followingAccount(const prov::Provider<std::shared_ptr<Store>>& provider,
                                std::shared_ptr<AccountStores> stores, std::shared_ptr<Store> AccountStores::*store) {
    return provider.overrideWith([stores, store](prov::Ref ref) {
        ref.watch(signedInAccountProvider);
        return (*stores).*store;
    });
}

}  // namespace

std::vector<prov::Override> overrides(std::shared_ptr<AccountSetup> setup) {
    std::vector<prov::Override> out;
    out.push_back(accountSetupProvider.overrideWithValue(setup));
    // While signed out or handing over, the own user id is empty.
    out.push_back(
        providers::ownUserIdProvider.overrideWith([](prov::Ref ref) { return ref.watch(signedInAccountProvider); }));
    // Each store is read again when the signed-in account changes: the same object unless the
    // hand-over opened it again, so only then do the notifiers over it start over.
    const auto stores = setup->stores;
    out.push_back(followingAccount(composer_memory::composerStoreProvider, stores, &AccountStores::composer));
    out.push_back(followingAccount(hidden_pins::hiddenPinsStoreProvider, stores, &AccountStores::hiddenPins));
    out.push_back(followingAccount(drafts_provider::draftStoreProvider, stores, &AccountStores::drafts));
    out.push_back(followingAccount(admin_access::adminStoreProvider, stores, &AccountStores::admin));
    out.push_back(followingAccount(telegram_bot_provider::botChatStoreProvider, stores, &AccountStores::botChats));
    out.push_back(followingAccount(providers::telegramFoldersStoreProvider, stores, &AccountStores::telegramFolders));
    out.push_back(followingAccount(telegram_stories_provider::telegramStoriesStoreProvider, stores,
                                   &AccountStores::telegramStories));
    return out;
}

}  // namespace account_handover
