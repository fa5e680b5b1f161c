#pragma once

// The recording and scripting behind the chat service test double: every call with
// its arguments, the answers a test scripted per operation (a value, a failure, a
// computed answer, or a call held until the test lets it go), and the streams a test
// pushes events into. An operation with nothing scripted gives its empty result (a
// default-constructed value, nothing for an optional). A fake of a chat service topic
// derives from it and answers each operation through answer, now or watch.

#include "platform/async/promise.h"
#include "platform/async/stream.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <any>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

namespace testsupport {

// One call: the operation's name and its arguments in the interface's order.
struct FakeCall {
    QString name;
    std::vector<std::any> args;

    // The argument at `index` as a T; std::bad_any_cast when it is not one.
    template <typename T>
    const T& arg(std::size_t index) const {
        return std::any_cast<const T&>(args.at(index));
    }
};

// A call held by FakeScript::willHold: it waits until the test opens or fails it.
class FakeGate {
public:
    // Whether the held call has been made and is waiting.
    bool reached() const { return state_->reached; }
    // The call goes on and gives its empty result.
    void open() { state_->promise.resolve(true); }
    template <typename E>
    void fail(E failure) {
        state_->promise.reject(std::make_exception_ptr(std::move(failure)));
    }

private:
    friend class FakeScript;
    struct State {
        bool reached = false;
        async::Promise<bool> promise;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

class FakeScript {
public:
    FakeScript() = default;
    FakeScript(const FakeScript&) = delete;
    FakeScript& operator=(const FakeScript&) = delete;

    // ---- What was called -------------------------------------------------------

    const QList<FakeCall>& calls() const { return calls_; }
    QList<FakeCall> callsOf(const QString& operation) const;
    QStringList callNames() const;
    void clearCalls() { calls_.clear(); }

    // ---- Scripted answers --------------------------------------------------------
    // Queued answers of an operation are used one per call, in order; after them the
    // standing answer (always...), else the empty result. A value of the wrong type
    // fails the call with std::logic_error.

    template <typename T>
    void willReturn(const QString& operation, T value) {
        queued_[operation].push_back(Outcome{valueAnswer(std::move(value)), nullptr});
    }
    template <typename E>
    void willFail(const QString& operation, E failure) {
        queued_[operation].push_back(Outcome{failureAnswer(std::move(failure)), nullptr});
    }
    // `answer` takes the FakeCall and returns the result (or nothing, for an operation
    // without one); it may throw to fail the call. Give it the result type
    // (`-> QString`): a string concatenation is not a QString.
    template <typename F>
    void willAnswer(const QString& operation, F answer) {
        queued_[operation].push_back(Outcome{computedAnswer(std::move(answer)), nullptr});
    }
    // The next call waits for the gate; once opened it gives the empty result.
    FakeGate willHold(const QString& operation);

    template <typename T>
    void alwaysReturn(const QString& operation, T value) {
        standing_[operation] = Outcome{valueAnswer(std::move(value)), nullptr};
    }
    template <typename E>
    void alwaysFail(const QString& operation, E failure) {
        standing_[operation] = Outcome{failureAnswer(std::move(failure)), nullptr};
    }
    template <typename F>
    void alwaysAnswer(const QString& operation, F answer) {
        standing_[operation] = Outcome{computedAnswer(std::move(answer)), nullptr};
    }

    // ---- Streams -----------------------------------------------------------------
    // One stream per operation and key (the chat id or user id the operation takes,
    // empty for the others), shared by every call of it: a test pushes into it.

    template <typename T>
    async::StreamController<T>& controller(const QString& operation, const QString& key = {}) {
        auto& slot = streams_[{operation, key}];
        if (!slot.has_value()) slot = std::make_shared<async::StreamController<T>>();
        auto* held = std::any_cast<std::shared_ptr<async::StreamController<T>>>(&slot);
        if (!held) throw std::logic_error("FakeChatService: stream of another type for " + operation.toStdString());
        return **held;
    }
    // Makes the stream hold a current value that every new listener gets at once;
    // call it before the stream is listened to.
    template <typename T>
    void seed(const QString& operation, const QString& key, T value) {
        streams_[{operation, key}] = std::make_shared<async::StreamController<T>>(std::move(value));
    }
    template <typename T>
    void push(const QString& operation, const QString& key, T value) {
        controller<T>(operation, key).add(std::move(value));
    }
    template <typename T>
    void push(const QString& operation, T value) {
        push<T>(operation, QString(), std::move(value));
    }
    template <typename T, typename E>
    void pushError(const QString& operation, const QString& key, E failure) {
        controller<T>(operation, key).addError(std::make_exception_ptr(std::move(failure)));
    }
    template <typename T>
    void closeStream(const QString& operation, const QString& key = {}) {
        controller<T>(operation, key).close();
    }
    template <typename T>
    bool isListened(const QString& operation, const QString& key = {}) {
        return controller<T>(operation, key).hasListeners();
    }

protected:
    using Answer = std::function<std::any(const FakeCall&)>;
    struct Outcome {
        Answer answer;  // none: the empty result
        std::shared_ptr<FakeGate::State> gate;
    };

    template <typename T>
    static Answer valueAnswer(T value) {
        return [value = std::move(value)](const FakeCall&) { return std::any(value); };
    }
    template <typename E>
    static Answer failureAnswer(E failure) {
        return [failure = std::move(failure)](const FakeCall&) -> std::any { throw failure; };
    }
    template <typename F>
    static Answer computedAnswer(F answer) {
        return [answer = std::move(answer)](const FakeCall& call) -> std::any {
            if constexpr (std::is_void_v<std::invoke_result_t<F&, const FakeCall&>>) {
                answer(call);
                return {};
            } else {
                return std::any(answer(call));
            }
        };
    }

    template <typename... A>
    FakeCall record(QString name, A... args) {
        FakeCall call{std::move(name), {}};
        call.args.reserve(sizeof...(A));
        (call.args.emplace_back(std::move(args)), ...);
        calls_.append(call);
        return call;
    }

    Outcome take(const QString& operation);

    template <typename T>
    static T resultOf(const Outcome& outcome, const FakeCall& call) {
        if constexpr (std::is_void_v<T>) {
            if (outcome.answer) outcome.answer(call);
        } else {
            if (!outcome.answer) return T{};
            std::any result = outcome.answer(call);
            if (auto* value = std::any_cast<T>(&result)) return std::move(*value);
            throw std::logic_error("FakeChatService: scripted answer of another type for " + call.name.toStdString());
        }
    }

    template <typename T, typename... A>
    QCoro::Task<T> answer(QString name, A... args) {
        const FakeCall call = record(std::move(name), std::move(args)...);
        const Outcome outcome = take(call.name);
        if (outcome.gate) {
            outcome.gate->reached = true;
            co_await outcome.gate->promise;
        }
        if constexpr (std::is_void_v<T>) {
            resultOf<void>(outcome, call);
            co_return;
        } else {
            co_return resultOf<T>(outcome, call);
        }
    }

    template <typename T, typename... A>
    T now(QString name, A... args) {
        const FakeCall call = record(std::move(name), std::move(args)...);
        return resultOf<T>(take(call.name), call);
    }

    template <typename T, typename... A>
    async::Stream<T> watch(QString name, QString key, A... args) {
        record(name, std::move(args)...);
        return controller<T>(name, key).stream();
    }

private:
    QList<FakeCall> calls_;
    std::map<QString, std::deque<Outcome>> queued_;
    std::map<QString, Outcome> standing_;
    std::map<std::pair<QString, QString>, std::any> streams_;
};

}  // namespace testsupport
