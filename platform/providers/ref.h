#pragma once

#include "platform/providers/graph.h"
#include "platform/providers/provider_errors.h"

#include <functional>
#include <memory>
#include <utility>

namespace prov {

// What a provider's function gets to reach other providers. A cheap handle: take it by value
// (a future provider's coroutine keeps its copy across awaits). It works while its computation
// is the provider's current one; after a recompute or disposal every call throws Disposed.
class Ref {
public:
    explicit Ref(std::shared_ptr<detail::RefState> state) : state_(std::move(state)) {}

    // The provider's value, and a dependency: when it changes this provider is computed again
    // from scratch. Through select(), only a change of the selected part counts.
    template <typename H>
    typename H::Value watch(const H& provider) const;

    // The provider's value once, without a dependency.
    template <typename H>
    typename H::Value read(const H& provider) const;

    // Calls `onChange` with each new value (or selected part) without computing this provider again.
    // Ends when this computation ends.
    template <typename H, typename F>
    void listen(const H& provider, F onChange) const;

    // The object of a notifier provider, to call its operations (no dependency).
    template <typename H>
    auto notifier(const H& provider) const;

    // Runs when this computation ends: before the provider is computed again, or at disposal.
    // Registered after the end, it runs at once.
    void onDispose(std::function<void()> hook) const;

private:
    detail::Graph& graph() const;
    detail::NodeBase& self() const;

    std::shared_ptr<detail::RefState> state_;
};

template <typename H>
typename H::Value Ref::watch(const H& provider) const {
    detail::Graph& g = graph();
    detail::NodeBase& me = self();
    detail::NodeBase& source = provider.nodeIn(g);
    g.checkCycle(source, &me);
    g.refresh(source);
    g.addEdge(source, me, provider.edgeSelector(source));
    return provider.valueIn(source);
}

template <typename H>
typename H::Value Ref::read(const H& provider) const {
    detail::Graph& g = graph();
    self();
    detail::NodeBase& source = provider.nodeIn(g);
    g.checkCycle(source);
    g.refresh(source);
    return provider.valueIn(source);
}

template <typename H, typename F>
void Ref::listen(const H& provider, F onChange) const {
    detail::Graph& g = graph();
    detail::NodeBase& me = self();
    detail::NodeBase& source = provider.nodeIn(g);
    g.checkCycle(source);
    g.refresh(source);
    g.addListener(source, provider.listener(source, std::move(onChange)), &me);
}

template <typename H>
auto Ref::notifier(const H& provider) const {
    detail::Graph& g = graph();
    self();
    detail::NodeBase& source = provider.nodeIn(g);
    g.checkCycle(source);
    g.refresh(source);
    return provider.notifierIn(source);
}

}  // namespace prov
