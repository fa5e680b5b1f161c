#pragma once

#include "platform/providers/graph.h"
#include "platform/providers/provider.h"

#include <exception>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace prov {

// RAII handle of a listener added to a container: destruction or cancel() stops the calls.
// While active it keeps the provider's entry alive.
class Listening {
public:
    Listening() = default;
    explicit Listening(std::shared_ptr<detail::ListenerBase> listener) : listener_(std::move(listener)) {}
    Listening(Listening&&) noexcept = default;
    Listening& operator=(Listening&& other) noexcept {
        if (this != &other) {
            cancel();
            listener_ = std::move(other.listener_);
        }
        return *this;
    }
    ~Listening() { cancel(); }

    void cancel() {
        if (auto l = std::move(listener_); l && l->node) l->node->graph.removeListener(*l);
    }
    bool active() const { return listener_ && listener_->active && listener_->node; }

private:
    std::shared_ptr<detail::ListenerBase> listener_;
};

// Holds the entries of providers: each computed on first use and kept for the container's life
// (or while listened, for providers declared so). Everything runs on the event loop's thread.
// Disposal, at the latest in the destructor, ends every entry once, the newest first.
class Container {
public:
    Container() : graph_(std::make_unique<detail::Graph>()) {}
    // Overrides replace providers' functions for this container; a provider overridden twice is refused.
    explicit Container(std::vector<Override> overrides) : Container() {
        for (auto& o : overrides) graph_->addOverride(o.target(), o.replacement(), o.name());
    }
    Container(std::initializer_list<Override> overrides) : Container(std::vector<Override>(overrides)) {}
    ~Container() { dispose(); }
    Container(const Container&) = delete;
    Container& operator=(const Container&) = delete;

    // The provider's value (for a selected provider, the selected part). A failed value provider throws its failure.
    template <typename H>
    typename H::Value read(const H& provider) {
        std::optional<typename H::Value> value;
        std::exception_ptr error;
        {
            detail::Batch batch(live());
            detail::NodeBase& node = provider.nodeIn(*graph_);
            try {
                graph_->checkCycle(node);
                graph_->refresh(node);
                value.emplace(provider.valueIn(node));
            } catch (...) {
                error = std::current_exception();
            }
        }
        if (error) std::rethrow_exception(error);
        return std::move(*value);
    }

    // Calls `onChange` with every new value (or selected part); not with the value at the time of the call.
    template <typename H, typename F>
    [[nodiscard]] Listening listen(const H& provider, F onChange) {
        detail::Batch batch(live());
        detail::NodeBase& node = provider.nodeIn(*graph_);
        graph_->checkCycle(node);
        graph_->refresh(node);
        auto listener = provider.listener(node, std::move(onChange));
        graph_->addListener(node, listener, nullptr);
        return Listening(std::move(listener));
    }

    // The object of a notifier provider.
    template <typename H>
    auto notifier(const H& provider) {
        decltype(provider.notifierIn(std::declval<detail::NodeBase&>())) object;
        std::exception_ptr error;
        {
            detail::Batch batch(live());
            detail::NodeBase& node = provider.nodeIn(*graph_);
            try {
                graph_->checkCycle(node);
                graph_->refresh(node);
                object = provider.notifierIn(node);
            } catch (...) {
                error = std::current_exception();
            }
        }
        if (error) std::rethrow_exception(error);
        return object;
    }

    void dispose() { graph_->dispose(); }
    bool isDisposed() const { return graph_->isDisposed(); }

private:
    detail::Graph& live() {
        graph_->requireLive();
        return *graph_;
    }

    std::unique_ptr<detail::Graph> graph_;
};

}  // namespace prov
