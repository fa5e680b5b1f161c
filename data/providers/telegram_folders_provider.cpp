/*
 * Loads one Telegram account's folders through the chat service on demand, with one notifier per
 * account in the family. Each notifier keeps in loadedAt_ when its last load began and skips
 * reloads within 60 s of it.
 */
#include "data/providers/telegram_folders_provider.h"

#include "data/providers/providers.h"

#include <memory>

QCoro::Task<void> TelegramFoldersNotifier::refresh(bool now) {
    const auto at = std::chrono::steady_clock::now();
    if (!now && loadedAt_ && at - *loadedAt_ < staleAfter) co_return;
    // Stamped before the load, so a second refresh during a slow load is skipped, and a failed
    // load still counts as fresh for 60 s.
    loadedAt_ = at;
    const auto self = shared_from_this();  // alive until the load ends
    try {
        const auto service = ref_.read(providers::chatServiceProvider);
        auto loading = service->telegramFolders(account_);
        set(co_await loading);
    } catch (const ChatException& e) {
        // Any other ChatException leaves the shown folders as they were.
        if (e.error() == ChatError::telegramNoAccount) set({});
    }
}

namespace providers {

const prov::NotifierFamily<std::optional<QString>, TelegramFoldersNotifier> telegramFoldersProvider{
    "telegramFoldersProvider", [](prov::Ref ref, const std::optional<QString>& account) {
        return std::make_shared<TelegramFoldersNotifier>(std::move(ref), account);
    }};

}  // namespace providers
