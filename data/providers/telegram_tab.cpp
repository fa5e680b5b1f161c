/*
 * Builds the providers the header declares: the tab notifier starts with no tab, and the
 * per-account flag follows the bridge status through watch.
 */
#include "data/providers/telegram_tab.h"

#include "data/providers/bridge_controllers.h"

#include <memory>

namespace create_chat {

const prov::NotifierProvider<TelegramTabNotifier> telegramTabProvider{
    "telegramTabProvider", [](prov::Ref) { return std::make_shared<TelegramTabNotifier>(); }};

const prov::ProviderFamily<std::optional<QString>, bool> offersTelegramChats{
    "offersTelegramChats", [](prov::Ref ref, const std::optional<QString>& account) {
        const auto status = ref.watch(providers::telegramProvider).status;
        // While the status is still none, the answer is false.
        return status && status->loginFor(account).has_value();
    }};

}  // namespace create_chat
