#pragma once

#include "platform/engine/messenger.h"
#include "platform/engine/standard_codec.h"

#include <QString>
#include <QVariant>
#include <qcoro/qcorotask.h>

namespace engine {

// The answer side of one call: success, error or not-implemented, exactly once.
// An answer after the first is dropped; a reply dropped unanswered answers not-implemented.
class MethodReply {
public:
    explicit MethodReply(BinaryReply reply) : reply_(std::move(reply)) {}

    bool success(QVariant value = {}) const { return answer(MethodResponse::success(std::move(value))); }
    bool error(QString code, QString message = {}, QVariant details = {}) const {
        return answer(MethodResponse::error(std::move(code), std::move(message), std::move(details)));
    }
    bool notImplemented() const { return answer(MethodResponse::notImplemented()); }
    bool answer(const MethodResponse& response) const;
    bool isAnswered() const { return reply_.isAnswered(); }

private:
    BinaryReply reply_;
};

// A named channel over one side of a messenger. Both sides may call and serve:
// the program answers the application's calls and sends its events the other way.
class MethodChannel {
public:
    using CallHandler = std::function<void(const MethodCall& call, MethodReply reply)>;

    MethodChannel(BinaryMessenger& messenger, QString name) : messenger_(&messenger), name_(std::move(name)) {}

    const QString& name() const { return name_; }

    // Never throws: a value that cannot be encoded answers the error "bad-value",
    // an answer that cannot be decoded the error "bad-answer".
    QCoro::Task<MethodResponse> invoke(QString method, QVariant arguments = {}) const;
    // A call whose answer nobody waits for (an event).
    void notify(QString method, QVariant arguments = {}) const;

    void setCallHandler(CallHandler handler) const;

private:
    BinaryMessenger* messenger_;
    QString name_;
};

}  // namespace engine
