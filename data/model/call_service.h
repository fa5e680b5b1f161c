#pragma once

// The call service as the chat model sees it, and the no-op service used where
// calls are not available. The given call service is always the Matrix call
// service, the call router or NoCallService.

#include "platform/async/stream.h"

#include <qcoro/qcorotask.h>

#include <memory>

struct CallInfo;

class CallService {
public:
    virtual ~CallService() = default;

    // The current call, or nothing.
    virtual std::shared_ptr<const CallInfo> call() const = 0;
    // One event (the call or nothing) per change of the current call.
    virtual async::Stream<std::shared_ptr<const CallInfo>> changes() const = 0;

    [[nodiscard]] virtual QCoro::Task<void> expectAnswer() = 0;
    [[nodiscard]] virtual QCoro::Task<void> flipCamera() = 0;
};

// Answers everything at once without effect; its changes never carry an event.
class NoCallService final : public CallService {
public:
    std::shared_ptr<const CallInfo> call() const override { return nullptr; }
    async::Stream<std::shared_ptr<const CallInfo>> changes() const override { return {}; }
    [[nodiscard]] QCoro::Task<void> expectAnswer() override { co_return; }
    [[nodiscard]] QCoro::Task<void> flipCamera() override { co_return; }
};
