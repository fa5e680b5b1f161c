#include "data/providers/bridge_controllers.h"

#include <QStringList>
#include <QTimer>

#include <algorithm>

using namespace Qt::StringLiterals;

const BridgeView& BridgeView::empty() {
    static const BridgeView view;
    return view;
}

QCoro::Task<void> BridgeController::refresh() {
    auto start = [self = shared_from_this()] { return request(self); };
    return pending_.run(start);
}

QCoro::Task<void> BridgeController::request(std::shared_ptr<BridgeController> self) {
    const auto service = self->ref_.read(providers::chatServiceProvider);
    BridgeView next;
    try {
        next.status = co_await self->askStatus(service);
    } catch (const ChatException& e) {
        next.status = self->state().status;
        next.error = e.error();
    }
    if (self->alive_) self->setState(std::move(next));
}

QCoro::Task<BridgeStatus> TelegramController::askStatus(std::shared_ptr<ChatService> service) {
    co_return co_await service->telegramStatus();
}

QCoro::Task<BridgeStatus> WhatsAppController::askStatus(std::shared_ptr<ChatService> service) {
    co_return co_await service->whatsappStatus();
}

QCoro::Task<BridgeStatus> InstagramController::askStatus(std::shared_ptr<ChatService> service) {
    co_return co_await service->instagramStatus();
}

namespace providers {
namespace {

QCoro::Task<void> refreshQuietly(std::shared_ptr<BridgeController> controller) {
    try {
        co_await controller->refresh();
    } catch (...) {
        // Nobody waits for these refreshes; the state stays as it was.
    }
}

template <typename C>
std::shared_ptr<C> buildController(prov::Ref ref) {
    ref.watch(loggedInProvider.select(signedIn));
    auto controller = std::make_shared<C>(ref);
    std::weak_ptr<C> weak = controller;
    ref.onDispose([weak] {
        if (auto c = weak.lock()) c->retire();
    });
    // Only a change from false to true, both known, asks again.
    auto previous = std::make_shared<std::optional<bool>>(ref.read(connectedProvider).settled());
    ref.listen(connectedProvider, [weak, previous](const prov::AsyncValue<bool>& value) {
        const auto now = value.settled();
        const bool back = *previous && !**previous && now && *now;
        if (now) *previous = now;
        if (!back) return;
        if (auto c = weak.lock()) refreshQuietly(c);
    });
    // After the build, not inside it.
    QTimer::singleShot(0, [weak] {
        if (auto c = weak.lock()) refreshQuietly(c);
    });
    return controller;
}

}  // namespace

const prov::NotifierProvider<TelegramController> telegramProvider{
    "telegramProvider", [](prov::Ref ref) { return buildController<TelegramController>(std::move(ref)); }};
const prov::NotifierProvider<WhatsAppController> whatsappProvider{
    "whatsappProvider", [](prov::Ref ref) { return buildController<WhatsAppController>(std::move(ref)); }};
const prov::NotifierProvider<InstagramController> instagramProvider{
    "instagramProvider", [](prov::Ref ref) { return buildController<InstagramController>(std::move(ref)); }};

std::shared_ptr<BridgeController> bridgeControllerOf(const prov::Ref& ref, ChatNetwork network) {
    switch (network) {
    case ChatNetwork::ravlen: return nullptr;
    case ChatNetwork::telegram: return ref.notifier(telegramProvider);
    case ChatNetwork::whatsapp: return ref.notifier(whatsappProvider);
    case ChatNetwork::instagram: return ref.notifier(instagramProvider);
    }
    return nullptr;
}

BridgeView bridgeView(const prov::Ref& ref, ChatNetwork network) {
    switch (network) {
    case ChatNetwork::ravlen: return BridgeView::empty();
    case ChatNetwork::telegram: return ref.watch(telegramProvider);
    case ChatNetwork::whatsapp: return ref.watch(whatsappProvider);
    case ChatNetwork::instagram: return ref.watch(instagramProvider);
    }
    return BridgeView::empty();
}

std::optional<QString> accountIds(const prov::AsyncValue<QList<ChatSummary>>& chats, ChatNetwork network) {
    const auto list = chats.settled();
    if (!list) return std::nullopt;
    QStringList ids;
    for (const auto& chat : *list)
        if (chat.network == network && chat.bridgeReceiver && !ids.contains(*chat.bridgeReceiver))
            ids.append(*chat.bridgeReceiver);
    std::sort(ids.begin(), ids.end());  // QString's operator< compares code units
    return ids.join(u',');
}

const prov::ProviderFamily<ChatNetwork, std::optional<QList<NetworkAccount>>> networkAccountsProvider{
    "networkAccountsProvider", [](prov::Ref ref, const ChatNetwork& network) -> std::optional<QList<NetworkAccount>> {
        const auto ids = ref.watch(chatsProvider.select(
            [network](const prov::AsyncValue<QList<ChatSummary>>& chats) { return accountIds(chats, network); }));
        if (!ids) return std::nullopt;
        if (ids->isEmpty()) return QList<NetworkAccount>{};
        const auto status = bridgeView(ref, network).status;
        const QList<BridgeLogin> logins = status ? status->logins() : QList<BridgeLogin>{};
        QList<NetworkAccount> accounts;
        for (const auto& id : ids->split(u',')) {
            QString name;
            for (const auto& login : logins) {
                if (login.id == id) {
                    name = login.name;
                    break;
                }
            }
            accounts.append({id, name});
        }
        return accounts;
    }};

}  // namespace providers
