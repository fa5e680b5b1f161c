/*
 * The typed nodes that hold each provider's value: a plain function's result, the latest event of
 * a stream, the answer of a coroutine, or the state of a notifier object. Each fills in NodeBase's
 * compute, stopWork and release for the Graph to drive, and compute's result tells the Graph
 * whether the exposed value changed. Stream and future nodes stamp each computation with a
 * generation number, so events from a replaced stream or task are ignored. Events that arrive
 * outside a computation, and notifier state changes, open a Batch and report through
 * Graph::changed.
 */
#pragma once

#include "platform/async/stream.h"
#include "platform/providers/async_value.h"
#include "platform/providers/graph.h"
#include "platform/providers/provider_errors.h"
#include "platform/providers/ref.h"

#include <qcoro/qcorotask.h>

#include <concepts>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

// The typed nodes behind each kind of provider. Internal to the container.

namespace prov {

template <typename S>
class Notifier;

namespace detail {

// Values without == count as changed every time they are computed.
template <typename T>
bool sameValue(const T& a, const T& b) {
    // The choice is made at compile time, so T needs no operator== to be used here.
    if constexpr (std::equality_comparable<T>) return a == b;
    else return false;
}

template <typename R>
struct Def : DefBase {
    std::function<R(Ref)> compute;
};

template <typename R>
std::shared_ptr<const Def<R>> makeDef(QString name, std::function<R(Ref)> compute, Lifetime lifetime) {
    auto def = std::make_shared<Def<R>>();
    def->name = std::move(name);
    def->lifetime = lifetime;
    def->compute = std::move(compute);
    return def;
}

// The function of a provider that has no working default.
template <typename R>
std::function<R(Ref)> mustBeOverridden(const QString& name) {
    // The message is built once, when the function is made, so every call throws the same text.
    return [message = QString(name + QStringLiteral(" must be overridden")).toStdString()](Ref) -> R {
        throw Unimplemented(message);
    };
}

// A node that exposes a value of type V, or the failure of its last computation.
template <typename V>
class TypedNode : public NodeBase {
public:
    using Value = V;
    using NodeBase::NodeBase;

    virtual const V* peek() const = 0;  // null when the last computation failed
    virtual std::exception_ptr failure() const = 0;

    const V& get() const {
        // The value wins over the failure, and a node with neither throws Disposed naming itself.
        if (const V* v = peek()) return *v;
        if (auto e = failure()) std::rethrow_exception(e);
        throw Disposed(QString(name + QStringLiteral(" has no value")).toStdString());
    }
};

// A value computed by a function.
template <typename T>
class PlainNode final : public TypedNode<T> {
public:
    PlainNode(Graph& graph, std::shared_ptr<const Def<T>> def) : TypedNode<T>(graph, *def), def_(std::move(def)) {}

    bool compute(Ref ref) override {
        std::optional<T> next;
        std::exception_ptr error;
        try {
            next.emplace(def_->compute(std::move(ref)));
        } catch (...) {
            error = std::current_exception();
        }
        // Any failure, before or now, counts as a change. Example: 3 then 3 gives false; 3 then a
        // throw gives true; a throw then 3 gives true. So dependents also hear of a second failure
        // in a row.
        const bool same = !error && !failure_ && value_ && sameValue(*value_, *next);
        value_ = std::move(next);
        failure_ = error;
        return !same;
    }
    // Only the value goes; failure_ is kept, so get() still rethrows it.
    void release() override { value_.reset(); }
    const T* peek() const override { return value_ ? &*value_ : nullptr; }
    std::exception_ptr failure() const override { return failure_; }

private:
    std::shared_ptr<const Def<T>> def_;
    std::optional<T> value_;
    std::exception_ptr failure_;
};

// Shared by the stream and future nodes: the loading / data / error state and its updates.
template <typename T, typename R>
class AsyncNode : public TypedNode<AsyncValue<T>> {
public:
    AsyncNode(Graph& graph, std::shared_ptr<const Def<R>> def)
        : TypedNode<AsyncValue<T>>(graph, *def), def_(std::move(def)) {}

    // Never null: failures live inside the AsyncValue state, which is why failure() is always
    // null.
    const AsyncValue<T>* peek() const override { return &state_; }
    std::exception_ptr failure() const override { return nullptr; }
    void release() override { state_ = {}; }

protected:
    // Takes an event of the computation numbered `generation`; a later computation drops it.
    void accept(std::uint64_t generation, AsyncValue<T> next) {
        // A disposed node, or an event stamped with an older generation, changes nothing.
        if (this->disposed || generation != generation_) return;
        // An event delivered synchronously while start() runs only sets the state; run() then
        // reports it through its before/after comparison.
        if (this->computing) {
            state_ = std::move(next);
            return;
        }
        if (sameValue(state_, next)) return;
        // The Batch makes the dirtying and listener calls that changed() starts settle when this
        // scope ends.
        Batch batch(this->graph);
        state_ = std::move(next);
        this->graph.changed(*this);
    }

    // The node is held weakly, so a subscription or coroutine that outlives it does nothing.
    static void acceptValue(const std::weak_ptr<NodeBase>& weak, std::uint64_t generation, const T& value) {
        if (auto node = weak.lock()) static_cast<AsyncNode&>(*node).accept(generation, AsyncValue<T>::data(value));
    }
    static void acceptError(const std::weak_ptr<NodeBase>& weak, std::uint64_t generation, std::exception_ptr e) {
        if (auto node = weak.lock()) {
            auto& self = static_cast<AsyncNode&>(*node);
            self.accept(generation, self.state_.failed(std::move(e)));
        }
    }

    // Runs one computation: `start` calls the provider's function and hooks up its answer.
    template <typename Start>
    bool run(Start start) {
        // The generation is raised before start(), so the callbacks it installs carry the new
        // number. A throw from start() becomes the failed state. The result compares the state
        // before and after the whole step.
        const AsyncValue<T> before = state_;
        state_ = state_.reloading();
        const auto generation = ++generation_;
        try {
            start(generation);
        } catch (...) {
            state_ = state_.failed(std::current_exception());
        }
        return !sameValue(before, state_);
    }

    // Raising the generation makes accept() reject every event still coming from the current
    // computation.
    void drop() { ++generation_; }

    std::shared_ptr<const Def<R>> def_;
    AsyncValue<T> state_;
    std::uint64_t generation_ = 0;
};

// The latest event of a stream.
template <typename T>
class StreamNode final : public AsyncNode<T, async::Stream<T>> {
public:
    using AsyncNode<T, async::Stream<T>>::AsyncNode;

    // Assigning subscription_ replaces the previous subscription; events from the older stream are
    // already rejected by their generation.
    bool compute(Ref ref) override {
        return this->run([&](std::uint64_t generation) {
            auto stream = this->def_->compute(std::move(ref));
            std::weak_ptr<NodeBase> weak = this->weak_from_this();
            subscription_ = stream.listen(
                [weak, generation](const T& v) { StreamNode::acceptValue(weak, generation, v); },
                [weak, generation](std::exception_ptr e) { StreamNode::acceptError(weak, generation, std::move(e)); });
        });
    }
    void stopWork() override {
        // The generation is dropped first, so an event delivered during cancel() is rejected.
        this->drop();
        subscription_.cancel();
    }

private:
    async::Subscription subscription_;
};

// The answer of one asynchronous call; the answer of a call that a newer one replaced is dropped.
template <typename T>
class FutureNode final : public AsyncNode<T, QCoro::Task<T>> {
public:
    using AsyncNode<T, QCoro::Task<T>>::AsyncNode;

    bool compute(Ref ref) override {
        return this->run([&](std::uint64_t generation) {
            auto task = this->def_->compute(std::move(ref));
            awaitAnswer(this->weak_from_this(), generation, std::move(task));  // runs on by itself
        });
    }
    void stopWork() override { this->drop(); }

private:
    // All arguments are taken by value so they stay in the coroutine frame across co_await. The
    // result is delivered after the try block, so accept() does not run inside the handler.
    static QCoro::Task<void> awaitAnswer(std::weak_ptr<NodeBase> weak, std::uint64_t generation, QCoro::Task<T> task) {
        std::optional<T> value;
        std::exception_ptr error;
        try {
            value.emplace(co_await task);
        } catch (...) {
            error = std::current_exception();
        }
        if (value) FutureNode::acceptValue(weak, generation, *value);
        else FutureNode::acceptError(weak, generation, error);
    }
};

// An object holding a state that changes through its own operations.
template <typename N>
class NotifierNode final : public TypedNode<typename N::State> {
public:
    using State = typename N::State;

    NotifierNode(Graph& graph, std::shared_ptr<const Def<std::shared_ptr<N>>> def)
        : TypedNode<State>(graph, *def), def_(std::move(def)) {}

    bool compute(Ref ref) override {
        // lastState_ holds the state saved by stopWork(); it is cleared here so it only serves
        // this comparison.
        auto before = std::exchange(lastState_, std::nullopt);
        const bool hadFailure = failure_ != nullptr;
        failure_ = nullptr;
        try {
            auto made = def_->compute(std::move(ref));
            // A null object becomes this computation's failure instead of a crash on later use.
            if (!made) throw std::logic_error(QString(this->name + QStringLiteral(" made no notifier")).toStdString());
            std::weak_ptr<NodeBase> weak = this->weak_from_this();
            // The hook keeps the object's raw pointer, so a call from an object that is no longer
            // the node's current notifier is ignored.
            made->hook_ = [weak, object = made.get()] {
                auto node = weak.lock();
                if (!node) return;
                auto& self = static_cast<NotifierNode&>(*node);
                if (self.disposed || self.computing || self.notifier_.get() != object) return;
                Batch batch(self.graph);
                self.graph.changed(self);
            };
            notifier_ = std::move(made);
        } catch (...) {
            failure_ = std::current_exception();
        }
        // A failure now or before, or no saved state (the first computation), counts as a change.
        // Otherwise the saved state is compared with the new object's state: saved 5 and new
        // initial 5 gives false, so dependents stay clean.
        if (failure_ || hadFailure || !before) return true;
        return !sameValue(*before, notifier_->state());
    }
    void stopWork() override {
        if (!notifier_) return;
        // The hook is cleared so the old object cannot report after it is replaced; its state is
        // kept for the next compute's comparison.
        notifier_->hook_ = nullptr;
        lastState_ = notifier_->state();
        notifier_.reset();
    }
    void release() override { lastState_.reset(); }
    const State* peek() const override { return notifier_ ? &notifier_->state() : nullptr; }
    std::exception_ptr failure() const override { return failure_; }

    std::shared_ptr<N> object() const {
        // get() rethrows the failure, or throws Disposed when there is neither object nor failure,
        // so a null object is never returned.
        if (!notifier_) this->get();  // rethrows the failure
        return notifier_;
    }

private:
    std::shared_ptr<const Def<std::shared_ptr<N>>> def_;
    std::shared_ptr<N> notifier_;
    std::optional<State> lastState_;
    std::exception_ptr failure_;
};

}  // namespace detail
}  // namespace prov
