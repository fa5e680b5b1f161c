#pragma once

#include <QString>
#include <chrono>
#include <optional>

namespace matrix {

// The sync connection as the connection monitor sees it.
struct SyncStatus {
    enum class State {
        stopped,     // not syncing (signed out, not started, disposed)
        connecting,  // a sync is under way and none has succeeded since start or the last failure
        running,     // the last sync succeeded
        retrying,    // the last sync failed; the next try waits `retryIn`
    };
    State state = State::stopped;
    bool firstSyncDone = false;  // a sync succeeded since the client started
    int failures = 0;            // failures in a row
    QString lastError;           // text of the last failure ("" after a success)
    std::optional<std::chrono::milliseconds> retryIn;

    bool operator==(const SyncStatus&) const = default;
};

struct SyncSettings {
    // Least time between the starts of two syncs; also the first wait after a failure.
    std::chrono::milliseconds minInterval{3000};
    std::chrono::milliseconds pollTimeout{30000};  // the server holds a long poll this long
    std::chrono::milliseconds maxBackoff{60000};   // doubling waits after failures stop here
    // Timeline events per room in the filter; members are always lazy-loaded.
    int timelineLimit = 20;
    // The presence each sync reports for the user ("offline", "unavailable"); "" = the server's default.
    QString setPresence;
    // The most bytes a sync answer may have once decoded: a compressed answer read into memory
    // is bounded, and one beyond this fails the sync with the reason in SyncStatus::lastError.
    qint64 maxBodyBytes = 512LL * 1024 * 1024;
};

}  // namespace matrix
