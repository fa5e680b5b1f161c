/*
 * Supplies the desktop's empty share receiver and its provider, and a widget that wraps a child
 * and forwards shares to a callback. ShareHost reads the receiver from the container, subscribes
 * to live shares, then starts the pending-share coroutine without awaiting it. A shared alive
 * flag, cleared in the destructor, lets that coroutine know whether the host still exists when it
 * resumes.
 */
#include "theme/share_intake.h"

#include <QVBoxLayout>

QCoro::Task<std::optional<SharedItems>> NoShareReceiver::takePending() {
    co_return std::nullopt;
}

namespace share_receiver {
const prov::Provider<std::shared_ptr<ShareReceiver>> shareReceiverProvider{
    "shareReceiverProvider",
    [](prov::Ref) -> std::shared_ptr<ShareReceiver> { return std::make_shared<NoShareReceiver>(); }};
}  // namespace share_receiver

ShareHost::ShareHost(prov::Container& container, QWidget* child, Handle handle, QWidget* parent)
    : QWidget(parent), handle_(std::move(handle)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
    auto receiver = container.read(share_receiver::shareReceiverProvider);
    // The subscription is a member, so it lasts as long as the host. handle_ is tested first
    // because calling an empty std::function throws.
    subscription_ = receiver->shares().listen([this](const SharedItems& items) {
        if (handle_) handle_(items);
    });
    takePending(std::move(receiver));  // not awaited: the host shows its child meanwhile
}

// Clears the flag the pending coroutine holds, so a late result no longer touches this host.
ShareHost::~ShareHost() {
    *alive_ = false;
}

QCoro::Task<void> ShareHost::takePending(std::shared_ptr<ShareReceiver> receiver) {
    // Copied before the first suspension; the coroutine owns this reference, so reading the flag
    // stays valid after the host is destroyed.
    auto alive = alive_;
    std::optional<SharedItems> items;
    try {
        items = co_await receiver->takePending();
    } catch (...) {
        co_return;  // a failed intake is no share
    }
    // alive is tested first because handle_ belongs to the host and is gone once it is destroyed.
    if (*alive && items && handle_) handle_(*items);
}
