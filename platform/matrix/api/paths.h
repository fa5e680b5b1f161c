#pragma once

// Inside the library only. GCC 12 breaks on string literals and braced lists inside coroutine
// bodies, so every route builds its request and reads its answer in plain functions here and
// in each route file; the coroutines only await.

#include "platform/matrix/api/transport.h"

#include <QString>
#include <QStringList>

namespace matrix::api::paths {

inline QStringList v3(const QStringList& rest) {
    return QStringList{QStringLiteral("_matrix"), QStringLiteral("client"), QStringLiteral("v3")} + rest;
}
inline QStringList room(const QString& roomId, const QStringList& rest) {
    return v3(QStringList{QStringLiteral("rooms"), roomId} + rest);
}
inline QStringList user(const QString& userId, const QStringList& rest) {
    return v3(QStringList{QStringLiteral("user"), userId} + rest);
}
// A string member the answer must have; ClientError::badAnswer otherwise.
QString requireString(const bj::object& body, const char* key);
bj::array arrayOf(const bj::object& body, const char* key);
bj::object withReason(const QString& reason);

}  // namespace matrix::api::paths
