#pragma once

#include "platform/matrix/api/transport.h"

#include <chrono>

namespace matrix::api {

// POST /user/{userId}/filter: the filter id to pass to sync.
[[nodiscard]] QCoro::Task<QString> createFilter(const Transport& t, QString userId, bj::object filter);

struct SyncRequest {
    QString filter;  // filter id or inline JSON text
    QString since;   // "" for the first sync
    std::chrono::milliseconds timeout{30000};
    bool fullState = false;
    QString setPresence;  // "" = server default
    http::CancelToken cancel;
    std::optional<qint64> maxBodyBytes;  // the answer once decoded; a longer one fails (tooLarge)
};
// GET /sync: the raw body (parsed by the caller off the UI thread). The request's total limit
// is the poll time-out plus the transport's head limit, so a dead connection ends the call.
[[nodiscard]] QCoro::Task<QByteArray> sync(const Transport& t, SyncRequest request);

}  // namespace matrix::api
