#pragma once

// Which Telegram account the chat list shows, for the parts of the app that offer making
// Telegram groups and channels (the desktop main menu): set while the list shows a Telegram
// network folder of an account that can make them, none otherwise.

#include "platform/providers/family.h"
#include "platform/providers/provider.h"

#include <QString>

#include <optional>

namespace create_chat {

// One Telegram account; none is the primary one.
struct TelegramTab {
    std::optional<QString> account;

    bool operator==(const TelegramTab&) const = default;
};

class TelegramTabNotifier final : public prov::Notifier<std::optional<TelegramTab>> {
public:
    TelegramTabNotifier() : Notifier(std::nullopt) {}
    void show(std::optional<TelegramTab> tab) { setState(std::move(tab)); }
};

extern const prov::NotifierProvider<TelegramTabNotifier> telegramTabProvider;

// Whether the account can make Telegram chats: the bridge status, once known, has a login for it.
extern const prov::ProviderFamily<std::optional<QString>, bool> offersTelegramChats;

}  // namespace create_chat
