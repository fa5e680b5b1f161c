#pragma once

#include "platform/async/stream.h"
#include "platform/providers/async_value.h"
#include "platform/providers/graph.h"
#include "platform/providers/nodes.h"
#include "platform/providers/ref.h"

#include <QAnyStringView>
#include <QString>

#include <concepts>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

// Declaring providers. Each kind is a cheap copyable handle onto one immutable definition; the
// definition's identity is the provider's identity in every container. Declare them as globals:
//
//   const prov::Provider<Clock> clockProvider{"clockProvider", [](prov::Ref) { return systemClock(); }};
//   const prov::Provider<std::shared_ptr<ChatService>> chatServiceProvider{"chatServiceProvider"};  // must be overridden
//   const prov::StreamProvider<bool> loggedInProvider{"loggedInProvider", [](prov::Ref ref) {
//       return ref.watch(chatServiceProvider)->loggedIn();
//   }};
//
// A provider declared with a name only has no working default: using it without an override
// fails at once with Unimplemented("<name> must be overridden").

namespace prov {

// A replacement for one provider's function, given when a container is built.
class Override {
public:
    Override(std::shared_ptr<const void> target, std::shared_ptr<const void> replacement, QString name)
        : target_(std::move(target)), replacement_(std::move(replacement)), name_(std::move(name)) {}

    const std::shared_ptr<const void>& target() const { return target_; }
    const std::shared_ptr<const void>& replacement() const { return replacement_; }
    const QString& name() const { return name_; }

private:
    std::shared_ptr<const void> target_;
    std::shared_ptr<const void> replacement_;
    QString name_;
};

namespace detail {

struct FromDef {};
inline constexpr FromDef fromDef{};

template <typename V>
const V* peekValue(NodeBase& node) {
    return static_cast<TypedNode<V>&>(node).peek();
}

template <typename V, typename S>
class SelectedPart final : public SelectorState {
public:
    SelectedPart(std::function<S(const V&)> select, std::optional<S> last)
        : select_(std::move(select)), last_(std::move(last)) {}

    bool update(NodeBase& from) override {
        std::optional<S> now;
        try {
            if (const V* v = peekValue<V>(from)) now.emplace(select_(*v));
        } catch (...) {
            // The dependent is computed again and meets the failure itself.
        }
        if (now && now == last_) return false;
        last_ = std::move(now);
        return true;
    }

private:
    std::function<S(const V&)> select_;
    std::optional<S> last_;
};

template <typename V, typename S>
class TypedListener final : public ListenerBase {
public:
    TypedListener(std::function<S(const V&)> select, std::function<void(const S&)> callback, NodeBase& node)
        : select_(std::move(select)), callback_(std::move(callback)) {
        last_ = selectFrom(node);
    }

    std::function<void()> changed(NodeBase& from) override {
        auto now = selectFrom(from);
        if (!now || (last_ && sameValue(*last_, *now))) {
            last_ = std::move(now);
            return {};
        }
        last_ = now;
        auto self = std::static_pointer_cast<TypedListener>(shared_from_this());
        return [self, value = std::move(*now)] {
            if (self->active) self->callback_(value);
        };
    }

private:
    std::optional<S> selectFrom(NodeBase& node) const {
        try {
            if (const V* v = peekValue<V>(node)) return select_(*v);
        } catch (...) {}
        return std::nullopt;
    }

    std::function<S(const V&)> select_;
    std::function<void(const S&)> callback_;
    std::optional<S> last_;
};

template <typename H, typename F>
class Selected;

// What every kind of provider shares. R is what the provider's function returns.
template <typename R, typename Node>
class Handle {
public:
    using Value = typename Node::Value;  // what watch and read give
    using Result = R;
    using Compute = std::function<R(Ref)>;

    Handle(QAnyStringView name, Compute compute, Lifetime lifetime = Lifetime::container)
        : def_(makeDef<R>(name.toString(), std::move(compute), lifetime)) {}
    // No working default: must be overridden.
    explicit Handle(QAnyStringView name, Lifetime lifetime = Lifetime::container)
        : def_(makeDef<R>(name.toString(), mustBeOverridden<R>(name.toString()), lifetime)) {}
    Handle(FromDef, std::shared_ptr<const Def<R>> def) : def_(std::move(def)) {}

    const QString& name() const { return def_->name; }

    Override overrideWith(Compute compute) const {
        return Override(def_, makeDef<R>(def_->name, std::move(compute), def_->lifetime), def_->name);
    }

    // Watching or listening through the result counts only a change of f's result (by ==).
    template <typename F>
    Selected<Handle, F> select(F f) const {
        return Selected<Handle, F>(*this, std::move(f));
    }

    // The container's side.
    NodeBase& nodeIn(Graph& graph) const {
        return graph.locate(def_.get(), [&]() -> std::shared_ptr<NodeBase> {
            auto replacement = graph.overrideOf(def_.get());
            auto def = replacement ? std::static_pointer_cast<const Def<R>>(replacement) : def_;
            return std::make_shared<Node>(graph, std::move(def));
        });
    }
    Value valueIn(NodeBase& node) const { return static_cast<Node&>(node).get(); }
    std::unique_ptr<SelectorState> edgeSelector(NodeBase&) const { return nullptr; }
    template <typename C>
    std::shared_ptr<ListenerBase> listener(NodeBase& node, C callback) const {
        return std::make_shared<TypedListener<Value, Value>>(
            [](const Value& v) { return v; }, std::function<void(const Value&)>(std::move(callback)), node);
    }

protected:
    std::shared_ptr<const Def<R>> def_;
};

// A provider seen through a selector.
template <typename H, typename F>
class Selected {
public:
    using Source = typename H::Value;
    using Value = std::decay_t<std::invoke_result_t<const F&, const Source&>>;
    static_assert(std::equality_comparable<Value>, "a selected part is compared with ==");

    Selected(H source, F select) : source_(std::move(source)), select_(std::move(select)) {}

    NodeBase& nodeIn(Graph& graph) const { return source_.nodeIn(graph); }
    Value valueIn(NodeBase& node) const { return std::invoke(select_, source_.valueIn(node)); }
    std::unique_ptr<SelectorState> edgeSelector(NodeBase& node) const {
        std::optional<Value> last;
        try {
            if (const Source* v = peekValue<Source>(node)) last.emplace(std::invoke(select_, *v));
        } catch (...) {}
        return std::make_unique<SelectedPart<Source, Value>>(select_, std::move(last));
    }
    template <typename C>
    std::shared_ptr<ListenerBase> listener(NodeBase& node, C callback) const {
        return std::make_shared<TypedListener<Source, Value>>(
            select_, std::function<void(const Value&)>(std::move(callback)), node);
    }

private:
    H source_;
    F select_;
};

}  // namespace detail

// A value computed by a function of other providers.
template <typename T>
class Provider : public detail::Handle<T, detail::PlainNode<T>> {
public:
    using detail::Handle<T, detail::PlainNode<T>>::Handle;

    Override overrideWithValue(T value) const {
        return this->overrideWith([value = std::move(value)](Ref) { return value; });
    }
};

// The latest event of a stream, as loading / data / error. Computed again, it cancels its old
// subscription and asks for a new stream, keeping the earlier value while the new one loads.
template <typename T>
class StreamProvider : public detail::Handle<async::Stream<T>, detail::StreamNode<T>> {
public:
    using detail::Handle<async::Stream<T>, detail::StreamNode<T>>::Handle;
};

// The answer of one asynchronous call, as loading / data / error. Computed again, it calls again;
// the answer of a call still running from before is dropped. Its coroutine takes Ref by value.
template <typename T>
class FutureProvider : public detail::Handle<QCoro::Task<T>, detail::FutureNode<T>> {
public:
    using detail::Handle<QCoro::Task<T>, detail::FutureNode<T>>::Handle;
};

// Base of the objects of notifier providers: a state that the object's own operations change.
template <typename S>
class Notifier {
public:
    using State = S;

    explicit Notifier(S initial) : state_(std::move(initial)) {}
    virtual ~Notifier() = default;
    Notifier(const Notifier&) = delete;
    Notifier& operator=(const Notifier&) = delete;

    const S& state() const { return state_; }

protected:
    // Watchers and listeners hear of the new state when it differs (by == where S has it).
    void setState(S next) {
        if (detail::sameValue(state_, next)) return;
        state_ = std::move(next);
        if (auto hook = hook_) hook();
    }

private:
    template <typename>
    friend class detail::NotifierNode;

    std::function<void()> hook_;
    S state_;
};

// A provider whose value is the state of a notifier object; the function makes the object.
// watch and read give the state; notifier() gives the object to call its operations.
template <typename N>
class NotifierProvider : public detail::Handle<std::shared_ptr<N>, detail::NotifierNode<N>> {
    static_assert(std::is_base_of_v<Notifier<typename N::State>, N>, "N derives from Notifier<State>");

public:
    using detail::Handle<std::shared_ptr<N>, detail::NotifierNode<N>>::Handle;

    std::shared_ptr<N> notifierIn(detail::NodeBase& node) const {
        return static_cast<detail::NotifierNode<N>&>(node).object();
    }
};

}  // namespace prov
