/*
 * `outcomeOf` runs a task to its end with `runTask` and turns the returned value, or one of four
 * caught exception types, into an `Outcome`. Tests can then compare outcomes with `==` and print a
 * mismatch through `operator<<`. A void task is first turned into a bool task so that the same
 * template serves it.
 */
#pragma once

// How one call of a bridge client ended, as one comparable value, so the tests of
// routes, refusals and time-outs can be tables.

#include "data/bridges/bridge_http.h"
#include "data/model/chat_error.h"
#include "tests/support/run_task.h"

#include <QString>
#include <optional>
#include <ostream>
#include <qcoro/qcorotask.h>

namespace bridgetest {

struct Outcome {
    QString ended;                  // "ok", "chat", "device required", "bad token", "timed out"
    // Set only for the "chat" ending.
    std::optional<ChatError> kind;  // of a ChatException
    std::optional<QString> message;

    // Compares all three members, so a different message alone makes two outcomes unequal.
    bool operator==(const Outcome&) const = default;

    static Outcome ok() { return {QStringLiteral("ok"), {}, {}}; }
    static Outcome chat(ChatError kind, std::optional<QString> message) {
        return {QStringLiteral("chat"), kind, std::move(message)};
    }
    static Outcome deviceRequired() { return {QStringLiteral("device required"), {}, {}}; }
    static Outcome badToken() { return {QStringLiteral("bad token"), {}, {}}; }
};

inline std::ostream& operator<<(std::ostream& out, const Outcome& o) {
    out << o.ended.toStdString();
    if (o.kind) out << " " << chat_error::name(*o.kind).toStdString();
    if (o.message) out << " \"" << o.message->toStdString() << "\"";
    return out;
}

template <typename T>
Outcome outcomeOf(QCoro::Task<T> task, std::optional<T>* result = nullptr) {
    try {
        auto value = testsupport::runTask(std::move(task));
        if (result) result->emplace(std::move(value));
        return Outcome::ok();
    } catch (const ChatException& e) {
        return Outcome::chat(e.error(), e.message());
    } catch (const BridgeDeviceRequired&) {
        return Outcome::deviceRequired();
    } catch (const BridgeBadLoginToken&) {
        return Outcome::badToken();
    } catch (const testsupport::TaskTimedOut&) {
        return {QStringLiteral("timed out"), {}, {}};
    }
}

inline Outcome outcomeOf(QCoro::Task<void> task) {
    return outcomeOf<bool>(testsupport::detail::asBool(std::move(task)));
}

}  // namespace bridgetest
