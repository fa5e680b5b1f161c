#pragma once

#include "platform/matrix/api/transport.h"

#include <optional>

namespace matrix::api {

// GET /v3/devices: the "devices" list as the server gives it.
[[nodiscard]] QCoro::Task<bj::array> devices(const Transport& t);
// PUT /v3/devices/{deviceId} {"display_name"}.
[[nodiscard]] QCoro::Task<void> renameDevice(const Transport& t, QString deviceId, QString displayName);

// The answer to DELETE /v3/devices/{deviceId}: done, or the server asks for (more) interactive
// authentication: the 401 body with "flows", "params", "completed", "session" (and maybe an
// "errcode" when the last try was refused).
struct DeleteDeviceAnswer {
    bool done = false;
    bj::object authChallenge;
};
// `auth` is the "auth" object of this round; none on the first try.
[[nodiscard]] QCoro::Task<DeleteDeviceAnswer> deleteDevice(const Transport& t, QString deviceId,
                                                           std::optional<bj::object> auth);

}  // namespace matrix::api
