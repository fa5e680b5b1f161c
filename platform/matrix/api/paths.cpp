/*
 * Small helpers shared by the route files: requireString throws badAnswer naming the missing key.
 * arrayOf returns a copy of the array, or an empty one when readArray finds none.
 */
#include "platform/matrix/api/paths.h"

#include "platform/json/json.h"
#include "platform/matrix/matrix_error.h"

using namespace Qt::StringLiterals;

namespace matrix::api::paths {

QString requireString(const bj::object& body, const char* key) {
    auto value = json::readString(body, key);
    if (!value.ok()) throw ClientError(ClientError::Kind::badAnswer, u"the answer has no "_s + QString::fromUtf8(key));
    return *value.value;
}

bj::array arrayOf(const bj::object& body, const char* key) {
    const auto* a = json::readArray(body, key);
    return a ? *a : bj::array{};
}

bj::object withReason(const QString& reason) {
    bj::object body;
    // An empty reason leaves the body as {}.
    if (!reason.isEmpty()) body["reason"] = json::toValue(reason);
    return body;
}

}  // namespace matrix::api::paths
