/*
 * Declares the coroutine calls that write and read a user's account data, either globally or for
 * one room, and that set or remove room tags. Each runs on the given Transport and finishes once
 * the server has answered.
 */
#pragma once

#include "platform/matrix/api/transport.h"

namespace matrix::api {

[[nodiscard]] QCoro::Task<void> putAccountData(const Transport& t, QString userId, QString type, bj::object content);
// None when the server has none of that type (404 M_NOT_FOUND).
[[nodiscard]] QCoro::Task<std::optional<bj::object>> getAccountData(const Transport& t, QString userId, QString type);
[[nodiscard]] QCoro::Task<void> putRoomAccountData(const Transport& t, QString userId, QString roomId, QString type,
                                                   bj::object content);
// As getAccountData: none when the room holds no entry of that type.
[[nodiscard]] QCoro::Task<std::optional<bj::object>> getRoomAccountData(const Transport& t, QString userId,
                                                                        QString roomId, QString type);
[[nodiscard]] QCoro::Task<void> putTag(const Transport& t, QString userId, QString roomId, QString tag,
                                       bj::object content);
// Removes the tag and sends no content.
[[nodiscard]] QCoro::Task<void> deleteTag(const Transport& t, QString userId, QString roomId, QString tag);

}  // namespace matrix::api
