#pragma once

#include "platform/matrix/api/transport.h"

#include <chrono>
#include <optional>

namespace matrix::api {

// Delayed events under the unstable prefix org.matrix.msc4140: the server keeps the event and
// sends it when the delay has run out, unless it is cancelled, restarted or sent at once.

// PUT /rooms/{roomId}/send/{type}/{txnId}?org.matrix.msc4140.delay=ms; answers the delay id.
[[nodiscard]] QCoro::Task<QString> sendDelayed(const Transport& t, QString roomId, QString type, QString txnId,
                                               bj::object content, std::chrono::milliseconds delay);
// PUT /rooms/{roomId}/state/{type}/{stateKey} with the same delay query.
[[nodiscard]] QCoro::Task<QString> putStateDelayed(const Transport& t, QString roomId, QString type, QString stateKey,
                                                   bj::object content, std::chrono::milliseconds delay);
// GET .../delayed_events; when that does not answer 200, .../delayed_events/scheduled.
// Every page of the listing (next_batch followed), the raw answers' entries in order.
[[nodiscard]] QCoro::Task<bj::array> listDelayed(const Transport& t);
// POST .../delayed_events/{delayId} {"action": "cancel" | "restart" | "send"}.
[[nodiscard]] QCoro::Task<void> updateDelayed(const Transport& t, QString delayId, QString action);

// The query key a delayed send carries.
inline constexpr const char* delayQueryKey = "org.matrix.msc4140.delay";

}  // namespace matrix::api
