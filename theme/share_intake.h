#pragma once

// Files and texts shared from other applications. A desktop has no such intake: its
// receiver never delivers anything, and the host shows the home screen unchanged.

#include "platform/async/stream.h"
#include "platform/providers/container.h"
#include "platform/providers/provider.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

// One share: the files and the text handed over.
struct SharedItems {
    QStringList files;
    QString text;
    bool operator==(const SharedItems&) const = default;
};

class ShareReceiver {
public:
    virtual ~ShareReceiver() = default;
    // The items shared before the application ran, once; none when nothing waits.
    virtual QCoro::Task<std::optional<SharedItems>> takePending() = 0;
    // Items shared while the application runs.
    virtual async::Stream<SharedItems> shares() = 0;
};

class NoShareReceiver final : public ShareReceiver {
public:
    QCoro::Task<std::optional<SharedItems>> takePending() override;
    async::Stream<SharedItems> shares() override { return {}; }  // empty and already done
};

namespace share_receiver {
extern const prov::Provider<std::shared_ptr<ShareReceiver>> shareReceiverProvider;  // NoShareReceiver
}  // namespace share_receiver

// Shows its child unchanged and hands every share, pending or live, to `handle`.
class ShareHost final : public QWidget {
public:
    using Handle = std::function<void(const SharedItems&)>;

    ShareHost(prov::Container& container, QWidget* child, Handle handle, QWidget* parent = nullptr);
    ~ShareHost() override;

private:
    QCoro::Task<void> takePending(std::shared_ptr<ShareReceiver> receiver);

    Handle handle_;
    async::Subscription subscription_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
