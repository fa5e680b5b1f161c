#pragma once

// The connection state the app shows, derived from the sync loop's progress and from whether
// the device has a network at all. When a sync fails, one probe asks whether the homeserver
// answers at all: then the next sync is only catching up ("updating"), else it is connecting.

#include "data/model/chat_enums.h"
#include "platform/async/stream.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class ConnectionMonitor {
public:
    using Probe = std::function<QCoro::Task<bool>()>;

    explicit ConnectionMonitor(Probe probe);
    ~ConnectionMonitor();
    ConnectionMonitor(const ConnectionMonitor&) = delete;
    ConnectionMonitor& operator=(const ConnectionMonitor&) = delete;

    ConnectionStatus status() const;
    async::Stream<ConnectionStatus> changes() const;  // every change, no current value

    void syncStarted(bool syncedBefore);
    void syncAnswered();
    void syncSucceeded();
    void syncFailed();
    void setNetworkAvailable(bool available);
    // Stops the probe's effect and closes the stream; later calls do nothing.
    void dispose();

    struct State;

private:
    std::shared_ptr<State> state_;
};
