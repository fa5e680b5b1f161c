#pragma once

#include "platform/async/stream.h"
#include "platform/http/http_types.h"
#include "platform/matrix/sync_status.h"

#include <QString>
#include <boost/json.hpp>
#include <chrono>
#include <memory>
#include <qcoro/qcorotask.h>

namespace matrix {

class Client;

// The filter every sync uses: members lazy-loaded (with redundant ones left out), a bounded
// timeline per room. Built here so tests and the store agree on it.
boost::json::object syncFilter(const SyncSettings& settings);

// Wait before the next try after `failures` failures in a row (1 = the first): the least interval,
// doubling, capped at maxBackoff; a server's retry-after is used when it is longer.
std::chrono::milliseconds backoffAfter(int failures, const SyncSettings& settings,
                                       std::optional<std::chrono::milliseconds> retryAfter = std::nullopt);

// The long-poll loop of one client: /sync with the stored position, parse on a worker, apply
// through the client, wait so two starts are at least minInterval apart, back off on failures.
// A token the server no longer knows (M_UNKNOWN_TOKEN) ends the loop and changes the login
// state; a stored filter the server refuses is made again once.
class SyncLoop {
public:
    explicit SyncLoop(std::weak_ptr<Client> client);
    ~SyncLoop();

    void start();
    void stop();  // the running poll is cancelled; status becomes stopped
    bool isRunning() const { return running_; }
    void setSettings(SyncSettings settings) { settings_ = settings; }
    const SyncSettings& settings() const { return settings_; }

    async::Stream<SyncStatus> status() const { return status_.stream(); }
    SyncStatus currentStatus() const { return *status_.value(); }

private:
    [[nodiscard]] static QCoro::Task<void> run(std::shared_ptr<SyncLoop> self, int generation);
    void setStatus(SyncStatus status);

    std::weak_ptr<Client> client_;
    SyncSettings settings_;
    async::StreamController<SyncStatus> status_{SyncStatus{}};
    bool running_ = false;
    int generation_ = 0;
    http::CancelToken cancel_;
    friend class Client;
};

}  // namespace matrix
