/*
 * Turns failures from lower layers into the ChatException values callers see. A failure that
 * already is a ChatException passes through unchanged. Any other is first classified into a
 * LowerFailure, by the caller's classifier or else by defaultClassify, and then mapped to a
 * ChatError. For a Matrix answer on a known chat, failureOf can first ask isGone asynchronously
 * and report chatGone instead. bridgeFailureOf names the network when its bridge is unavailable.
 */
#include "data/model/chat_guard.h"

#include "data/model/matrix_errors.h"
#include "platform/http/http_types.h"

#include <boost/json/error.hpp>
#include <boost/system/system_error.hpp>

using namespace Qt::StringLiterals;

namespace chat_guard {
namespace {

// Rethrowing is the only way to test the type behind an exception_ptr; every other exception type
// gives false.
bool isChatException(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const ChatException&) {
        return true;
    } catch (...) {
        return false;
    }
}

// A classifier that throws falls back to defaultClassify, so a faulty classifier cannot replace
// the original failure.
LowerFailure classified(const Classify& classify, std::exception_ptr failure) {
    try {
        return classify ? classify(failure) : defaultClassify(failure);
    } catch (...) {
        return defaultClassify(failure);
    }
}

}  // namespace

LowerFailure defaultClassify(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const http::HttpError& e) {
        return {LowerFailure::Kind::transport, {}, QString::fromUtf8(e.what()), std::nullopt};
    } catch (const boost::system::system_error& e) {
        // JSON parse errors share the boost::json error category, so malformed answers count as
        // transport failures; other system errors count as other.
        const bool format = e.code().category() == boost::json::make_error_code(boost::json::error::syntax).category();
        return {format ? LowerFailure::Kind::transport : LowerFailure::Kind::other,
                {},
                QString::fromUtf8(e.what()),
                std::nullopt};
    } catch (const std::exception& e) {
        return {LowerFailure::Kind::other, {}, QString::fromUtf8(e.what()), std::nullopt};
    } catch (...) {
        return {LowerFailure::Kind::other, {}, u"unknown failure"_s, std::nullopt};
    }
}

bool needsGoneCheck(const LowerFailure& failure, const Options& options) {
    return failure.kind == LowerFailure::Kind::matrixAnswer && options.chatId &&
           matrix_errors::mayMeanNotInRoom(failure.errcode);
}

ChatException mapFailure(const LowerFailure& failure, const Options& options, bool chatIsGone) {
    using Kind = LowerFailure::Kind;
    switch (failure.kind) {
    case Kind::fileTooLarge: return ChatException(ChatError::fileTooLarge, failure.message);
    case Kind::matrixAnswer:
        // chatGone is reported only when the gone check applies and it answered yes; otherwise the
        // errcode is mapped as usual, with signingIn and retryAfter passed on.
        if (chatIsGone && needsGoneCheck(failure, options)) return ChatException(ChatError::chatGone, failure.message);
        return ChatException(matrix_errors::mapMatrixErrcode(failure.errcode, options.signingIn), failure.message,
                             failure.retryAfter);
    case Kind::transport: return ChatException(ChatError::network, failure.message);
    // Here bridgeUnavailable ends as unknown; only mapBridgeFailure turns it into a
    // network-specific error.
    case Kind::bridgeUnavailable:
    case Kind::other: break;
    }
    return ChatException(ChatError::unknown, failure.message);
}

ChatException mapBridgeFailure(ChatNetwork network, const LowerFailure& failure) {
    if (failure.kind == LowerFailure::Kind::bridgeUnavailable) {
        switch (network) {
        case ChatNetwork::telegram: return ChatException(ChatError::telegramUnavailable, failure.message);
        case ChatNetwork::whatsapp: return ChatException(ChatError::whatsappUnavailable, failure.message);
        case ChatNetwork::instagram: return ChatException(ChatError::instagramUnavailable, failure.message);
        // ravlen has no unavailable error, so it ends as network, like every other kind.
        case ChatNetwork::ravlen: break;
        }
    }
    return ChatException(ChatError::network, failure.message);
}

QCoro::Task<Outcome> failureOf(std::exception_ptr failure, Options options, Classify classify, IsGone isGone) {
    if (isChatException(failure)) co_return Outcome{failure};  // kept whole, a TelegramRefusal included
    const LowerFailure lower = classified(classify, failure);
    bool gone = false;
    // Without an isGone callback, or when the check does not apply, gone stays false.
    if (needsGoneCheck(lower, options) && isGone) {
        try {
            gone = co_await isGone(*options.chatId);
        } catch (...) {
            gone = false;  // a failed check must not hide the original failure
        }
    }
    // The mapped exception is handed back inside Outcome rather than thrown.
    co_return Outcome{std::make_exception_ptr(mapFailure(lower, options, gone))};
}

std::exception_ptr bridgeFailureOf(std::exception_ptr failure, ChatNetwork network, Classify classify) {
    if (isChatException(failure)) return failure;
    return std::make_exception_ptr(mapBridgeFailure(network, classified(classify, failure)));
}

}  // namespace chat_guard
