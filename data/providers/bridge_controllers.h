#pragma once

// The sign-in state of the user's account on each bridged network, as last reported
// by the chat service, refreshed on demand, after each sign-in or sign-out, and when
// the connection returns; and the user's accounts of each network named from it.

#include "data/model/bridges.h"
#include "data/model/chat_error.h"
#include "data/model/chat_folders.h"
#include "data/providers/providers.h"
#include "platform/async/single_flight.h"
#include "platform/providers/family.h"
#include "platform/providers/provider.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

// The last status received (none before the first answer) and the failure of the last
// request (none when it succeeded). Compared by value.
struct BridgeView {
    std::optional<BridgeStatus> status;
    std::optional<ChatError> error;

    bool operator==(const BridgeView&) const = default;
    static const BridgeView& empty();
};

// One network's controller. A rebuild makes a new controller; an answer that reaches
// a controller after its build ended is dropped.
class BridgeController : public prov::Notifier<BridgeView>, public std::enable_shared_from_this<BridgeController> {
public:
    explicit BridgeController(prov::Ref ref) : Notifier(BridgeView::empty()), ref_(std::move(ref)) {}

    // One request at a time: callers during a request share it and its outcome. A
    // ChatException becomes the view's error and completes normally; other failures fail.
    QCoro::Task<void> refresh();

    // Called by the providers when the build ends.
    void retire() { alive_ = false; }

protected:
    virtual QCoro::Task<BridgeStatus> askStatus(std::shared_ptr<ChatService> service) = 0;

private:
    static QCoro::Task<void> request(std::shared_ptr<BridgeController> self);

    prov::Ref ref_;
    bool alive_ = true;
    async::SingleFlight<void> pending_;
};

class TelegramController final : public BridgeController {
public:
    using BridgeController::BridgeController;

protected:
    QCoro::Task<BridgeStatus> askStatus(std::shared_ptr<ChatService> service) override;
};

class WhatsAppController final : public BridgeController {
public:
    using BridgeController::BridgeController;

protected:
    QCoro::Task<BridgeStatus> askStatus(std::shared_ptr<ChatService> service) override;
};

class InstagramController final : public BridgeController {
public:
    using BridgeController::BridgeController;

protected:
    QCoro::Task<BridgeStatus> askStatus(std::shared_ptr<ChatService> service) override;
};

namespace providers {

extern const prov::NotifierProvider<TelegramController> telegramProvider;
extern const prov::NotifierProvider<WhatsAppController> whatsappProvider;
extern const prov::NotifierProvider<InstagramController> instagramProvider;

// The controller of a network; none for the own network.
std::shared_ptr<BridgeController> bridgeControllerOf(const prov::Ref& ref, ChatNetwork network);
// Watches the network's controller; the empty view for the own network, watching nothing.
BridgeView bridgeView(const prov::Ref& ref, ChatNetwork network);

// The distinct bridgeReceiver ids of the network's chats, sorted by code units and
// joined by ","; none while the chat list has no settled value.
std::optional<QString> accountIds(const prov::AsyncValue<QList<ChatSummary>>& chats, ChatNetwork network);

// The accounts of the network that chats carry, named from the bridge's logins;
// none while the chat list has no settled value.
extern const prov::ProviderFamily<ChatNetwork, std::optional<QList<NetworkAccount>>> networkAccountsProvider;

}  // namespace providers
