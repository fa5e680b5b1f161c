#pragma once

// The Telegram folders of each Telegram account (none: the primary account), loaded from
// the chat service when a screen asks and kept while anyone watches them. Empty until the
// first load, and whenever the account has no Telegram sign-in.

#include "data/model/telegram_folders.h"
#include "platform/providers/family.h"
#include "platform/providers/provider.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

class TelegramFoldersNotifier final : public prov::Notifier<TelegramFolders>,
                                      public std::enable_shared_from_this<TelegramFoldersNotifier> {
public:
    TelegramFoldersNotifier(prov::Ref ref, std::optional<QString> account)
        : Notifier({}), ref_(std::move(ref)), account_(std::move(account)) {}

    // Loads again when `now` is set or the last load began 60 s ago or more. No Telegram
    // account empties the value; other failures keep what is shown.
    QCoro::Task<void> refresh(bool now = false);
    // The value as the bridge reported it elsewhere.
    void set(TelegramFolders folders) { setState(std::move(folders)); }

    static constexpr std::chrono::seconds staleAfter{60};

private:
    prov::Ref ref_;
    std::optional<QString> account_;
    std::optional<std::chrono::steady_clock::time_point> loadedAt_;
};

namespace providers {

extern const prov::NotifierFamily<std::optional<QString>, TelegramFoldersNotifier> telegramFoldersProvider;

}  // namespace providers
