#pragma once

// The guard every chat service operation runs under: whatever goes wrong inside
// reaches the caller as one ChatException with an exact kind.
//
// The Matrix and HTTP layers have their own failure types; the live service hands
// the guard a classifier that describes each caught failure as a LowerFailure, so
// that the mapping itself stays here, pure and testable.

#include "data/model/chat_enums.h"
#include "data/model/chat_error.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <type_traits>

namespace chat_guard {

// One failure from below the chat service, as the classifier saw it.
struct LowerFailure {
    enum class Kind {
        fileTooLarge,       // the homeserver's size limit
        matrixAnswer,       // a Matrix error answer with errcode
        transport,          // sockets, HTTP, TLS, timeouts, malformed data, the sync connection
        bridgeUnavailable,  // a bridge's device sign-in is missing or its login token refused
        other,
    };
    Kind kind = Kind::other;
    QString errcode;
    QString message;  // the answer's error message, or the failure's text form
    std::optional<std::chrono::milliseconds> retryAfter;
};

using Classify = std::function<LowerFailure(std::exception_ptr)>;
// Whether the user is no longer in the chat (answers false on any doubt).
using IsGone = std::function<QCoro::Task<bool>(QString chatId)>;

// Knows failures of the HTTP client and JSON format errors (transport) and the text of any
// std::exception; the rest is other. The live service adds the Matrix client's failures.
LowerFailure defaultClassify(std::exception_ptr failure);

struct Options {
    std::optional<QString> chatId;  // given by operations that act on one chat
    bool signingIn = false;         // given only by the sign-in operation
};

// Whether the mapping needs to know if the chat is gone before it can decide.
bool needsGoneCheck(const LowerFailure& failure, const Options& options);

// The failure of a guarded operation of the Matrix side.
ChatException mapFailure(const LowerFailure& failure, const Options& options, bool chatIsGone);

// The failure of a guarded bridge operation of the given network.
ChatException mapBridgeFailure(ChatNetwork network, const LowerFailure& failure);

// The exception a guarded operation ends with: a ChatException as it was, else the mapped one.
struct Outcome {
    std::exception_ptr failure;
};
QCoro::Task<Outcome> failureOf(std::exception_ptr failure, Options options, Classify classify, IsGone isGone);
std::exception_ptr bridgeFailureOf(std::exception_ptr failure, ChatNetwork network, Classify classify);

// Runs work (a callable giving a QCoro::Task) under the guard of the Matrix side.
template <typename Work>
auto guard(Work work, Options options, Classify classify, IsGone isGone) -> decltype(work()) {
    using Result = typename decltype(work())::value_type;
    std::exception_ptr failure;
    try {
        if constexpr (std::is_void_v<Result>) {
            co_await work();
            co_return;
        } else {
            co_return co_await work();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    const Outcome outcome = co_await failureOf(failure, std::move(options), std::move(classify), std::move(isGone));
    std::rethrow_exception(outcome.failure);
}

// Runs work under the guard of one bridged network.
template <typename Work>
auto bridgeGuard(Work work, ChatNetwork network, Classify classify) -> decltype(work()) {
    using Result = typename decltype(work())::value_type;
    std::exception_ptr failure;
    try {
        if constexpr (std::is_void_v<Result>) {
            co_await work();
            co_return;
        } else {
            co_return co_await work();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    std::rethrow_exception(bridgeFailureOf(failure, network, std::move(classify)));
}

}  // namespace chat_guard
