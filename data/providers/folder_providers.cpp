/*
 * Builds the folders the screens show from the stored folders document by adding preset folders
 * for networks that have chats and folders for accounts, and lets folder changes show at once
 * while they are written to the server. foldersProvider prefers the pending state of FolderChanges
 * and otherwise runs shownFolders over the settled stored document. shownFolders takes a Getting,
 * so the same computation can subscribe to its inputs inside a provider or read them once inside a
 * change.
 */
#include "data/providers/folder_providers.h"

#include "data/model/folder_tabs.h"

using namespace Qt::StringLiterals;

namespace providers {
namespace {

// Until the chat list has settled, this is an empty list, so the has-chats providers are false.
QList<ChatSummary> settledChats(const prov::AsyncValue<QList<ChatSummary>>& chats) {
    return chats.settled().value_or(QList<ChatSummary>{});
}

bool hasChatsOn(const prov::AsyncValue<QList<ChatSummary>>& chats, ChatNetwork network) {
    for (const auto& chat : settledChats(chats))
        if (chat.network == network) return true;
    return false;
}

template <typename H>
auto get(const prov::Ref& ref, const H& provider, Getting getting) {
    // watch subscribes the caller to rebuilds, while read takes the current value once.
    return getting == Getting::watch ? ref.watch(provider) : ref.read(provider);
}

prov::Provider<bool> hasChatsProvider(const char* name, ChatNetwork network) {
    return prov::Provider<bool>{
        name, [network](prov::Ref ref) {
            // Selecting the bool means dependents rebuild only when the answer changes, not on
            // every chat list update.
            return ref.watch(chatsProvider.select(
                [network](const prov::AsyncValue<QList<ChatSummary>>& chats) { return hasChatsOn(chats, network); }));
        }};
}

prov::Provider<QStringList> pinsProvider(const char* name, ChatNetwork network) {
    return prov::Provider<QStringList>{
        name, [network](prov::Ref ref) { return bridgePins(ref.watch(chatsProvider).settled(), network); }};
}

}  // namespace

QStringList bridgePins(const std::optional<QList<ChatSummary>>& chats, ChatNetwork network) {
    QStringList ids;
    if (!chats) return ids;
    // The default folders are used: no stored document, every network preset off and no pins.
    const auto tab =
        chat_folders::mainTab(*chats, chat_folders::withPresets(std::nullopt, false, false, false, {}, {}, {}));
    for (const auto& chat : tab.pinned)
        if (chat.network == network) ids.append(chat.id);
    return ids;
}

ChatFolders shownFolders(const std::optional<ChatFolders>& stored, const prov::Ref& ref, Getting getting) {
    auto folders = chat_folders::withPresets(
        stored, get(ref, hasInstagramChatsProvider, getting), get(ref, hasTelegramChatsProvider, getting),
        get(ref, hasWhatsAppChatsProvider, getting), get(ref, instagramPinsProvider, getting),
        get(ref, telegramPinsProvider, getting), get(ref, whatsappPinsProvider, getting));
    // The accounts are applied after the presets, one network after another in this order.
    for (auto network : {ChatNetwork::telegram, ChatNetwork::whatsapp, ChatNetwork::instagram})
        folders = chat_folders::withAccounts(folders, network, get(ref, networkAccountsProvider(network), getting));
    return folders;
}

const prov::StreamProvider<std::optional<ChatFolders>> storedFoldersProvider{
    "storedFoldersProvider", [](prov::Ref ref) {
        // Watching the signed-in flag restarts the stream at sign-in and sign-out.
        ref.watch(loggedInProvider.select(signedIn));
        return ref.watch(chatServiceProvider)->watchFolders();
    }};

const prov::NotifierProvider<FolderChanges> folderChangesProvider{"folderChangesProvider", [](prov::Ref ref) {
                                                                      ref.watch(loggedInProvider.select(signedIn));
                                                                      // A new notifier at each sign-in and sign-out drops
                                                                      // any pending state.
                                                                      return std::make_shared<FolderChanges>(ref);
                                                                  }};

const prov::Provider<ChatFolders> foldersProvider{
    "foldersProvider", [](prov::Ref ref) {
        // A pending value wins over the stored document.
        if (auto pending = ref.watch(folderChangesProvider)) return *pending;
        return shownFolders(ref.watch(storedFoldersProvider).settled().value_or(std::nullopt), ref, Getting::watch);
    }};

const prov::Provider<bool> hasTelegramChatsProvider =
    hasChatsProvider("hasTelegramChatsProvider", ChatNetwork::telegram);
const prov::Provider<bool> hasWhatsAppChatsProvider =
    hasChatsProvider("hasWhatsAppChatsProvider", ChatNetwork::whatsapp);
const prov::Provider<bool> hasInstagramChatsProvider =
    hasChatsProvider("hasInstagramChatsProvider", ChatNetwork::instagram);
const prov::Provider<QStringList> telegramPinsProvider = pinsProvider("telegramPinsProvider", ChatNetwork::telegram);
const prov::Provider<QStringList> whatsappPinsProvider = pinsProvider("whatsappPinsProvider", ChatNetwork::whatsapp);
const prov::Provider<QStringList> instagramPinsProvider = pinsProvider("instagramPinsProvider", ChatNetwork::instagram);

const prov::Provider<std::shared_ptr<TelegramFoldersStore>> telegramFoldersStoreProvider{
    "telegramFoldersStoreProvider",
    [](prov::Ref) -> std::shared_ptr<TelegramFoldersStore> { return std::make_shared<MemoryTelegramFoldersStore>(); }};

}  // namespace providers

QCoro::Task<void> FolderChanges::change(Change change) {
    // The static run holds a shared_ptr, so the notifier outlives the awaited write.
    return run(shared_from_this(), std::move(change));
}

namespace {

// The server's latest document made shown and changed, as the change was applied locally.
std::function<ChatFolders(const std::optional<ChatFolders>&)> onServer(prov::Ref ref, FolderChanges::Change change) {
    // Providers are read when the service calls this, so the change is applied to the server's
    // document with current presets and accounts.
    return [ref, change](const std::optional<ChatFolders>& stored) {
        return change(providers::shownFolders(stored, ref, providers::Getting::read));
    };
}

}  // namespace

QCoro::Task<void> FolderChanges::run(std::shared_ptr<FolderChanges> self, Change change) {
    // While a change is pending, the next one builds on the pending state, so overlapping changes
    // stack instead of undoing each other.
    const ChatFolders base =
        self->state() ? *self->state()
                      : providers::shownFolders(
                            self->ref_.read(providers::storedFoldersProvider).settled().value_or(std::nullopt),
                            self->ref_, providers::Getting::read);
    self->setState(change(base));
    ++self->inProgress_;
    std::exception_ptr failure;
    try {
        const auto service = self->ref_.read(providers::chatServiceProvider);
        auto write = onServer(self->ref_, change);
        co_await service->updateFolders(write);
    } catch (...) {
        failure = std::current_exception();
    }
    // Only the last overlapping change clears the state. With two running, the counter goes 2→1
    // with the state kept, then 1→0 with the state cleared, after which foldersProvider falls back
    // to the stored document.
    if (--self->inProgress_ == 0) self->setState(std::nullopt);
    // The failure is rethrown only after the counter and state are settled.
    if (failure) std::rethrow_exception(failure);
}
