#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

// Broadcast streams on the event-loop thread.
//
// Delivery is synchronous but never re-entrant: an add() made inside a callback is queued and
// delivered after the current event has reached every listener, so each listener sees events
// in the order they were added. A listener only gets events added after it joined.
// Callbacks must not throw.

namespace async {

namespace detail {

// What a Subscription points at: one listener of one source.
class SubscriptionNode {
public:
    virtual ~SubscriptionNode() = default;
    virtual void cancel() noexcept = 0;
    virtual bool active() const noexcept = 0;
};

}  // namespace detail

// RAII handle: destruction or cancel() stops delivery; move-only; default-constructed is inactive.
class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::shared_ptr<detail::SubscriptionNode> node) : node_(std::move(node)) {}
    Subscription(Subscription&& other) noexcept = default;
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            cancel();
            node_ = std::move(other.node_);
        }
        return *this;
    }
    ~Subscription() { cancel(); }

    void cancel() noexcept {
        // Taken out first: cancelling may run code that touches this handle again.
        if (auto node = std::move(node_)) node->cancel();
    }
    bool active() const noexcept { return node_ && node_->active(); }

private:
    std::shared_ptr<detail::SubscriptionNode> node_;
};

namespace detail {

template <typename T>
class StreamImpl {
public:
    virtual ~StreamImpl() = default;
    virtual Subscription listen(std::function<void(const T&)> onValue, std::function<void(std::exception_ptr)> onError,
                                std::function<void()> onDone) = 0;
    virtual bool isClosed() const = 0;
    virtual std::optional<T> current() const = 0;
};

template <typename T>
class Source;

template <typename T>
class Listener final : public SubscriptionNode {
public:
    std::function<void(const T&)> onValue;
    std::function<void(std::exception_ptr)> onError;
    std::function<void()> onDone;
    std::uint64_t joinedAt = 0;  // events numbered below this were added before it joined
    bool live = true;
    std::weak_ptr<Source<T>> source;

    void cancel() noexcept override {
        if (!live) return;
        live = false;
        if (auto s = source.lock()) s->remove(this);
    }
    bool active() const noexcept override { return live; }
};

// The broadcast source a StreamController owns and its streams point at.
template <typename T>
class Source final : public StreamImpl<T>, public std::enable_shared_from_this<Source<T>> {
public:
    explicit Source(std::optional<T> initial) : current_(std::move(initial)) {}

    Subscription listen(std::function<void(const T&)> onValue, std::function<void(std::exception_ptr)> onError,
                        std::function<void()> onDone) override {
        if (closed_) {
            if (onDone) onDone();
            return {};
        }
        auto listener = std::make_shared<Listener<T>>();
        listener->onValue = std::move(onValue);
        listener->onError = std::move(onError);
        listener->onDone = std::move(onDone);
        listener->joinedAt = nextSeq_;
        listener->source = this->weak_from_this();
        listeners_.push_back(listener);
        if (current_ && listener->onValue) {
            auto self = this->shared_from_this();
            // A copy: the callback may add() and replace the current value while it reads this one.
            const T initial = *current_;
            if (dispatching_) {
                listener->onValue(initial);
            } else {
                {
                    DispatchScope scope(*this);
                    listener->onValue(initial);
                }
                drain();
            }
        }
        return Subscription(listener);
    }

    bool isClosed() const override { return closed_; }
    std::optional<T> current() const override { return current_; }
    bool hasListeners() const { return !listeners_.empty(); }

    void add(T value) {
        if (closed_) return;
        if (current_) current_ = value;
        queue_.push_back(Event{nextSeq_++, std::move(value), nullptr, false});
        drain();
    }
    void addError(std::exception_ptr error) {
        if (closed_) return;
        queue_.push_back(Event{nextSeq_++, std::nullopt, std::move(error), false});
        drain();
    }
    void close() {
        if (closed_) return;
        closed_ = true;
        queue_.push_back(Event{nextSeq_++, std::nullopt, nullptr, true});
        drain();
    }

    void remove(const Listener<T>* listener) noexcept {
        auto it = std::find_if(listeners_.begin(), listeners_.end(),
                               [listener](const auto& l) { return l.get() == listener; });
        if (it == listeners_.end()) return;
        // Kept until the vector is consistent again: its destruction may cancel other listeners here.
        auto keep = std::move(*it);
        listeners_.erase(it);
    }

private:
    struct Event {
        std::uint64_t seq;
        std::optional<T> value;
        std::exception_ptr error;
        bool done;
    };

    struct DispatchScope {
        explicit DispatchScope(Source& s) : source(s) { source.dispatching_ = true; }
        ~DispatchScope() { source.dispatching_ = false; }
        Source& source;
    };

    void drain() {
        if (dispatching_) return;
        auto self = this->shared_from_this();  // a callback may destroy the controller
        DispatchScope scope(*this);
        while (!queue_.empty()) {
            Event event = std::move(queue_.front());
            queue_.pop_front();
            // A snapshot keeps each listener (and the callback running) alive through cancellation.
            auto targets = listeners_;
            if (event.done) listeners_.clear();
            for (const auto& l : targets) {
                if (!l->live || l->joinedAt > event.seq) continue;
                if (event.done) {
                    l->live = false;
                    auto onDone = std::move(l->onDone);
                    l->onValue = nullptr;
                    l->onError = nullptr;
                    if (onDone) onDone();
                } else if (event.value) {
                    if (l->onValue) l->onValue(*event.value);
                } else if (l->onError) {
                    l->onError(event.error);
                }
            }
        }
    }

    std::optional<T> current_;
    std::vector<std::shared_ptr<Listener<T>>> listeners_;
    std::deque<Event> queue_;
    std::uint64_t nextSeq_ = 0;
    bool dispatching_ = false;
    bool closed_ = false;
};

template <typename T, typename R, typename F>
class MappedStream;
template <typename T>
class DistinctStream;

}  // namespace detail

// Cheap copyable handle onto a broadcast source; default-constructed = a closed empty stream.
template <typename T>
class Stream {
public:
    Stream() = default;
    explicit Stream(std::shared_ptr<detail::StreamImpl<T>> impl) : impl_(std::move(impl)) {}

    // onValue for each value; onError for an error event (the stream stays open); onDone once when closed.
    // A source holding a current value delivers it to the new listener synchronously inside listen().
    Subscription listen(std::function<void(const T&)> onValue, std::function<void(std::exception_ptr)> onError = {},
                        std::function<void()> onDone = {}) const {
        if (!impl_) {
            if (onDone) onDone();
            return {};
        }
        return impl_->listen(std::move(onValue), std::move(onError), std::move(onDone));
    }

    // Each listener of the result holds its own upstream subscription, so upstream is
    // listened to exactly while the result has listeners. A throwing f becomes an error event.
    template <typename F>
    auto map(F f) const {
        using R = std::decay_t<std::invoke_result_t<F&, const T&>>;
        return Stream<R>(std::make_shared<detail::MappedStream<T, R, F>>(*this, std::move(f)));
    }

    // Drops a value == the previous one delivered to that listener.
    Stream<T> distinct() const;

    bool isClosed() const { return !impl_ || impl_->isClosed(); }
    std::optional<T> current() const { return impl_ ? impl_->current() : std::nullopt; }

private:
    std::shared_ptr<detail::StreamImpl<T>> impl_;
};

namespace detail {

template <typename T, typename R, typename F>
class MappedStream final : public StreamImpl<R> {
public:
    MappedStream(Stream<T> upstream, F f) : upstream_(std::move(upstream)), f_(std::make_shared<F>(std::move(f))) {}

    Subscription listen(std::function<void(const R&)> onValue, std::function<void(std::exception_ptr)> onError,
                        std::function<void()> onDone) override {
        std::function<void(const T&)> forward;
        if (onValue) {
            forward = [f = f_, onValue = std::move(onValue), onError](const T& value) {
                std::optional<R> mapped;
                try {
                    mapped.emplace(std::invoke(*f, value));
                } catch (...) {
                    if (onError) onError(std::current_exception());
                    return;
                }
                onValue(*mapped);
            };
        }
        return upstream_.listen(std::move(forward), std::move(onError), std::move(onDone));
    }
    bool isClosed() const override { return upstream_.isClosed(); }
    std::optional<R> current() const override {
        auto value = upstream_.current();
        if (!value) return std::nullopt;
        return std::invoke(*f_, *value);
    }

private:
    Stream<T> upstream_;
    std::shared_ptr<F> f_;
};

template <typename T>
class DistinctStream final : public StreamImpl<T> {
public:
    explicit DistinctStream(Stream<T> upstream) : upstream_(std::move(upstream)) {}

    Subscription listen(std::function<void(const T&)> onValue, std::function<void(std::exception_ptr)> onError,
                        std::function<void()> onDone) override {
        std::function<void(const T&)> forward;
        if (onValue) {
            forward = [last = std::optional<T>(), onValue = std::move(onValue)](const T& value) mutable {
                if (last && *last == value) return;
                last = value;
                onValue(value);
            };
        }
        return upstream_.listen(std::move(forward), std::move(onError), std::move(onDone));
    }
    bool isClosed() const override { return upstream_.isClosed(); }
    std::optional<T> current() const override { return upstream_.current(); }

private:
    Stream<T> upstream_;
};

}  // namespace detail

template <typename T>
Stream<T> Stream<T>::distinct() const {
    return Stream<T>(std::make_shared<detail::DistinctStream<T>>(*this));
}

// The owner side; owns the source; destroying it closes the stream.
template <typename T>
class StreamController {
public:
    StreamController() : source_(std::make_shared<detail::Source<T>>(std::nullopt)) {}  // holds no current value
    explicit StreamController(T initial)  // holds a current value (behaviour-subject style)
        : source_(std::make_shared<detail::Source<T>>(std::optional<T>(std::move(initial)))) {}
    StreamController(const StreamController&) = delete;
    StreamController& operator=(const StreamController&) = delete;
    StreamController(StreamController&& other) noexcept = default;
    StreamController& operator=(StreamController&& other) noexcept {
        if (this != &other) {
            if (source_) source_->close();
            source_ = std::move(other.source_);
        }
        return *this;
    }
    ~StreamController() {
        if (source_) source_->close();
    }

    // Delivered synchronously to every listener, in subscription order.
    void add(T value) {
        if (source_) source_->add(std::move(value));
    }
    void addError(std::exception_ptr error) {
        if (source_) source_->addError(std::move(error));
    }
    // onDone to all; later add() is ignored.
    void close() {
        if (source_) source_->close();
    }

    Stream<T> stream() const { return source_ ? Stream<T>(source_) : Stream<T>(); }
    std::optional<T> value() const { return source_ ? source_->current() : std::nullopt; }
    bool hasListeners() const { return source_ && source_->hasListeners(); }

private:
    std::shared_ptr<detail::Source<T>> source_;
};

}  // namespace async
