/*
 * Opens and saves the small stores that each keep one preference key. Each `open` builds a read
 * lambda for its key and hands it to `openKept`. That helper awaits the preference source, runs
 * the read and wraps the result in the preference-backed store. Otherwise it logs a warning and
 * returns the memory store holding its default. The preference-backed `save` methods write or
 * remove their key through the kept `prefs_`, while every memory store's `save` discards the
 * value. Stories travel as a JSON object with a "peers" array, and the three providers build
 * memory stores.
 */
#include "data/stores/kept_stores.h"

#include "platform/json/json.h"

#include <QDebug>

using namespace Qt::StringLiterals;

namespace {

// Opens a preference-backed store with what `read` takes from the preferences, or
// gives the memory twin when the preferences cannot be used or reading fails.
template <typename Store, typename Kept, typename Memory, typename Read>
QCoro::Task<std::shared_ptr<Store>> openKept(kept_value::PreferenceSource source, Read read, const char* what) {
    // Any exception from the source or from `read` ends in the empty catch below, so a failing
    // preference store and a failing read both lead to the memory store.
    try {
        auto prefs = co_await source();
        // A null store from the source is no exception, but it takes the same fallback path
        // without entering the catch.
        if (prefs) {
            auto initial = read(*prefs);
            co_return std::make_shared<Kept>(std::move(prefs), std::move(initial));
        }
    } catch (...) {}
    // Reached after a caught exception and after a null store alike; `what` prefixes the message,
    // for example "telegram folders:".
    qWarning().noquote() << what << "the preference store cannot be used, the value lives in memory";
    // The memory store is default-constructed, so callers see the empty value and later saves
    // change nothing on disk.
    co_return std::make_shared<Memory>();
}

}  // namespace

namespace telegram_stories {

TelegramStories decodeTelegramStories(const std::optional<QString>& text) {
    TelegramStories stories;
    // An absent key gives stories with no peers, and so does text that does not parse into an
    // object.
    if (!text) return stories;
    const auto object = json::parseObject(*text);
    if (!object) return stories;
    // A missing or non-array "peers" leaves the list empty; array items that are not objects are
    // skipped, and each object becomes one peer in array order.
    if (const auto* peers = json::readArray(*object, "peers"))
        for (const auto& peer : *peers)
            if (const auto* o = peer.if_object()) stories.peers.append(TelegramStoryPeer{*o});
    return stories;
}

// Writes each peer's JSON back into a "peers" array in list order, the shape the decoder above
// reads.
QString encodeTelegramStories(const TelegramStories& stories) {
    boost::json::array peers;
    for (const auto& peer : stories.peers) peers.push_back(peer.json);
    return json::writeString(boost::json::object{{"peers", std::move(peers)}});
}

}  // namespace telegram_stories

// ---- Telegram folders --------------------------------------------------------

QCoro::Task<void> MemoryTelegramFoldersStore::save(TelegramFolders) {
    // The memory twin keeps nothing, and its `initial` stays what it was built with.
    co_return;
}

QCoro::Task<std::shared_ptr<TelegramFoldersStore>>
SharedPrefsTelegramFoldersStore::open(kept_value::PreferenceSource source) {
    // Runs inside `openKept` once the store is obtained, so a throw here also yields the memory
    // store.
    auto read = [](const prefs::PreferenceStore& prefs) {
        return telegram_folders::decodeTelegramFolders(prefs.getString(key));
    };
    return openKept<TelegramFoldersStore, SharedPrefsTelegramFoldersStore, MemoryTelegramFoldersStore>(
        std::move(source), read, "telegram folders:");
}

QCoro::Task<void> SharedPrefsTelegramFoldersStore::save(TelegramFolders folders) {
    // An empty folder list removes the key instead of storing an empty value, so the next open
    // finds the key absent.
    if (folders.folders.isEmpty()) co_await prefs_->remove(key);
    else co_await prefs_->setString(key, telegram_folders::encodeTelegramFolders(folders));
}

// ---- Telegram stories --------------------------------------------------------

QCoro::Task<void> MemoryTelegramStoriesStore::save(TelegramStories) {
    co_return;
}

QCoro::Task<std::shared_ptr<TelegramStoriesStore>>
SharedPrefsTelegramStoriesStore::open(kept_value::PreferenceSource source) {
    auto read = [](const prefs::PreferenceStore& prefs) {
        return telegram_stories::decodeTelegramStories(prefs.getString(key));
    };
    return openKept<TelegramStoriesStore, SharedPrefsTelegramStoriesStore, MemoryTelegramStoriesStore>(
        std::move(source), read, "telegram stories:");
}

QCoro::Task<void> SharedPrefsTelegramStoriesStore::save(TelegramStories stories) {
    // As with folders, stories with no peers remove the key rather than writing an empty array.
    if (stories.peers.isEmpty()) co_await prefs_->remove(key);
    else co_await prefs_->setString(key, telegram_stories::encodeTelegramStories(stories));
}

// ---- Bot chats ---------------------------------------------------------------

QCoro::Task<void> MemoryBotChatStore::save(QString) {
    co_return;
}

QCoro::Task<std::shared_ptr<BotChatStore>> SharedPrefsBotChatStore::open(kept_value::PreferenceSource source) {
    // The text is kept as read with no decoding, so `initial` holds whatever was last saved.
    auto read = [](const prefs::PreferenceStore& prefs) { return prefs.getString(key); };
    return openKept<BotChatStore, SharedPrefsBotChatStore, MemoryBotChatStore>(std::move(source), read, "bot chats:");
}

QCoro::Task<void> SharedPrefsBotChatStore::save(QString encoded) {
    // Unlike the other stores, nothing here removes the key; even an empty text is written as it
    // is.
    co_await prefs_->setString(key, encoded);
}

// ---- Admin account -----------------------------------------------------------

QCoro::Task<void> MemoryAdminStore::save(std::optional<QString>) {
    co_return;
}

QCoro::Task<std::shared_ptr<AdminStore>> SharedPrefsAdminStore::open(kept_value::PreferenceSource source) {
    auto read = [](const prefs::PreferenceStore& prefs) { return prefs.getString(key); };
    return openKept<AdminStore, SharedPrefsAdminStore, MemoryAdminStore>(std::move(source), read, "admin account:");
}

QCoro::Task<void> SharedPrefsAdminStore::save(std::optional<QString> userId) {
    // A user id is written as given; none removes the key, so the next open reads none.
    if (userId) co_await prefs_->setString(key, *userId);
    else co_await prefs_->remove(key);
}

namespace telegram_stories_provider {
// The factory builds a memory store holding empty stories, which keeps nothing until start-up puts
// the opened store in its place.
const prov::Provider<std::shared_ptr<TelegramStoriesStore>> telegramStoriesStoreProvider{
    "telegramStoriesStoreProvider",
    [](prov::Ref) -> std::shared_ptr<TelegramStoriesStore> { return std::make_shared<MemoryTelegramStoriesStore>(); }};
}
namespace telegram_bot_provider {
const prov::Provider<std::shared_ptr<BotChatStore>> botChatStoreProvider{
    "botChatStoreProvider",
    [](prov::Ref) -> std::shared_ptr<BotChatStore> { return std::make_shared<MemoryBotChatStore>(); }};
}
namespace admin_access {
const prov::Provider<std::shared_ptr<AdminStore>> adminStoreProvider{
    "adminStoreProvider",
    [](prov::Ref) -> std::shared_ptr<AdminStore> { return std::make_shared<MemoryAdminStore>(); }};
}
