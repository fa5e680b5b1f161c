/*
 * Carries method calls over one channel of a messenger in the standard codec. invoke encodes the
 * call, waits for the raw answer and decodes it into a MethodResponse; notify sends the same
 * encoding without waiting. setCallHandler decodes incoming calls for a handler, which answers
 * through a MethodReply that encodes the response back.
 */
#include "platform/engine/method_channel.h"

#include "platform/async/promise.h"

#include <QtDebug>

using namespace Qt::StringLiterals;

namespace engine {

bool MethodReply::answer(const MethodResponse& response) const {
    auto bytes = encodeResponse(response);
    // A success or error whose value cannot be encoded is replaced by a bad-value error, so the
    // caller still gets an answer.
    if (!bytes) {
        qWarning("engine: an answer holds a value the codec cannot carry");
        return reply_.send(encodeResponse(MethodResponse::error(u"bad-value"_s, u"the answer cannot be encoded"_s)));
    }
    // Not-implemented travels as no bytes at all, the same as a channel nobody serves.
    if (response.kind == MethodResponse::Kind::notImplemented) return reply_.send(std::nullopt);
    return reply_.send(std::move(*bytes));
}

QCoro::Task<MethodResponse> MethodChannel::invoke(QString method, QVariant arguments) const {
    const auto message = encodeMethodCall({method, arguments});
    if (!message) co_return MethodResponse::error(u"bad-value"_s, u"the arguments cannot be encoded"_s);

    // The reply callback resolves the promise from the event loop, and the coroutine resumes from
    // there.
    async::Promise<std::optional<QByteArray>> answered;
    messenger_->send(name_, *message,
                     [answered](std::optional<QByteArray> bytes) mutable { answered.resolve(std::move(bytes)); });
    const auto bytes = co_await answered;
    // No bytes means nobody served the channel, or the handler dropped its reply unanswered.
    if (!bytes) co_return MethodResponse::notImplemented();
    if (auto response = decodeResponse(*bytes)) co_return *response;
    co_return MethodResponse::error(u"bad-answer"_s, u"the answer cannot be decoded"_s);
}

void MethodChannel::notify(QString method, QVariant arguments) const {
    if (const auto message = encodeMethodCall({method, arguments})) messenger_->send(name_, *message, {});
    else qWarning("engine: an event holds a value the codec cannot carry");
}

void MethodChannel::setCallHandler(CallHandler handler) const {
    if (!handler) {
        messenger_->setHandler(name_, {});
        return;
    }
    messenger_->setHandler(name_, [handler = std::move(handler)](QByteArray message, BinaryReply reply) {
        MethodReply methodReply(std::move(reply));
        const auto call = decodeMethodCall(message);
        // A call that fails to decode is answered here, and the handler never sees it.
        if (!call) {
            methodReply.error(u"bad-call"_s, u"the call cannot be decoded"_s);
            return;
        }
        handler(*call, methodReply);
    });
}

}  // namespace engine
