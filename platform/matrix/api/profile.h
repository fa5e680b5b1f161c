#pragma once

#include "platform/matrix/api/transport.h"

#include <optional>

namespace matrix::api {

// Where single profile fields live: the stable route (/v3/profile/{userId}/{key}) or the
// unstable one of custom profile fields (uk.tcpip.msc4133) on servers that only offer that.
enum class ProfileRoute { stable, unstable };

// GET /v3/profile/{userId}: every field of the profile (displayname, avatar_url, custom keys).
[[nodiscard]] QCoro::Task<bj::object> profile(const Transport& t, QString userId);
// One field: the value under `key`; none when the server answers M_NOT_FOUND.
[[nodiscard]] QCoro::Task<std::optional<bj::value>> profileField(const Transport& t, QString userId, QString key,
                                                                 ProfileRoute route = ProfileRoute::stable);
[[nodiscard]] QCoro::Task<void> setProfileField(const Transport& t, QString userId, QString key, bj::value value,
                                                ProfileRoute route = ProfileRoute::stable);
// False when the server answers M_NOT_FOUND (the field was not there), true otherwise.
[[nodiscard]] QCoro::Task<bool> deleteProfileField(const Transport& t, QString userId, QString key,
                                                   ProfileRoute route = ProfileRoute::stable);

// GET / PUT /v3/presence/{userId}/status.
[[nodiscard]] QCoro::Task<bj::object> presence(const Transport& t, QString userId);
[[nodiscard]] QCoro::Task<void> setPresence(const Transport& t, QString userId, QString presence,
                                            std::optional<QString> statusMsg);

}  // namespace matrix::api
