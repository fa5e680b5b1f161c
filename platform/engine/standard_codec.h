#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <optional>

namespace engine {

// The value kinds that cross a method channel, as QVariant:
// null (invalid QVariant), bool, qint64 (any integer), double, QString, QByteArray,
// QVariantList (also QStringList) and QVariantMap (string keys).
// Integers always decode as qint64.
bool isCodecValue(const QVariant& value);
std::optional<QByteArray> encodeValue(const QVariant& value);
std::optional<QVariant> decodeValue(const QByteArray& bytes);

struct MethodCall {
    QString method;
    QVariant arguments;

    bool operator==(const MethodCall&) const = default;
};

// The answer to one call. Not-implemented travels as an empty reply.
struct MethodResponse {
    enum class Kind { success, error, notImplemented };
    Kind kind = Kind::notImplemented;
    QVariant value;    // success
    QString code;      // error
    QString message;   // error
    QVariant details;  // error, optional

    static MethodResponse success(QVariant value = {}) { return {Kind::success, std::move(value), {}, {}, {}}; }
    static MethodResponse error(QString code, QString message = {}, QVariant details = {}) {
        return {Kind::error, {}, std::move(code), std::move(message), std::move(details)};
    }
    static MethodResponse notImplemented() { return {}; }

    bool isSuccess() const { return kind == Kind::success; }
    bool operator==(const MethodResponse&) const = default;
};

std::optional<QByteArray> encodeMethodCall(const MethodCall& call);
std::optional<MethodCall> decodeMethodCall(const QByteArray& bytes);
std::optional<QByteArray> encodeResponse(const MethodResponse& response);
// An empty envelope is the not-implemented answer; a malformed one is nullopt.
std::optional<MethodResponse> decodeResponse(const QByteArray& bytes);

}  // namespace engine
