#pragma once

// Who is signed in, as the screens and the kept stores see it: a user counts as signed in once
// the values kept for the previous account were handed over to them (account_values), so that
// nothing of another account is read first. When the hand-over removed values, the kept stores
// are opened again, and every notifier built over them starts empty.

#include "data/providers/drafts_controller.h"
#include "data/stores/composer_memory.h"
#include "data/stores/hidden_pins.h"
#include "data/stores/kept_stores.h"
#include "data/stores/kept_value.h"
#include "platform/providers/provider.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct AccountStores {
    std::shared_ptr<ComposerStore> composer;
    std::shared_ptr<HiddenPinsStore> hiddenPins;
    std::shared_ptr<DraftStore> drafts;
    std::shared_ptr<AdminStore> admin;
    std::shared_ptr<BotChatStore> botChats;
    std::shared_ptr<TelegramFoldersStore> telegramFolders;
    std::shared_ptr<TelegramStoriesStore> telegramStories;
};

struct AccountSetup {
    kept_value::PreferenceSource preferences;
    QString notificationsFile;
    std::shared_ptr<AccountStores> stores;
    std::function<QString()> userId;  // the Matrix client's; "" when signed out
};

// The signed-in user whose kept values are in place; none while signed out or handing over.
class SignedInAccount final : public prov::Notifier<std::optional<QString>> {
public:
    SignedInAccount(prov::Ref ref, std::shared_ptr<AccountSetup> setup);

private:
    void follow(bool signedIn);

    std::shared_ptr<AccountSetup> setup_;
    int generation_ = 0;  // a hand-over that a later change overtook does not publish
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

namespace account_handover {

extern const prov::NotifierProvider<SignedInAccount> signedInAccountProvider;

// The overrides that put the stores and the signed-in user behind the hand-over.
std::vector<prov::Override> overrides(std::shared_ptr<AccountSetup> setup);

}  // namespace account_handover
