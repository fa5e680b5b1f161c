#pragma once

#include <concepts>
#include <exception>
#include <optional>
#include <utility>

namespace prov {

enum class AsyncState { loading, data, error };

// The state of a stream or future provider. A provider that is computed again, or fails,
// still carries the last value it had: current() keeps it, settled() does not.
template <typename T>
class AsyncValue {
public:
    AsyncValue() = default;  // loading, nothing earlier

    static AsyncValue loading() { return {}; }
    static AsyncValue data(T value) {
        AsyncValue v;
        v.state_ = AsyncState::data;
        v.value_.emplace(std::move(value));
        return v;
    }
    static AsyncValue error(std::exception_ptr error) {
        AsyncValue v;
        v.state_ = AsyncState::error;
        v.error_ = std::move(error);
        return v;
    }

    // Loading again, keeping the value this one carries.
    AsyncValue reloading() const {
        AsyncValue v;
        v.value_ = value_;
        return v;
    }
    // Failed, keeping the value this one carries.
    AsyncValue failed(std::exception_ptr error) const {
        AsyncValue v;
        v.state_ = AsyncState::error;
        v.value_ = value_;
        v.error_ = std::move(error);
        return v;
    }

    AsyncState state() const { return state_; }
    bool isLoading() const { return state_ == AsyncState::loading; }
    bool hasData() const { return state_ == AsyncState::data; }
    bool hasError() const { return state_ == AsyncState::error; }
    std::exception_ptr error() const { return error_; }

    // The value, or the earlier one while reloading or after a failure.
    const std::optional<T>& current() const { return value_; }
    // The value only when the state is data: none while loading, reloading or failed.
    std::optional<T> settled() const { return state_ == AsyncState::data ? value_ : std::nullopt; }

    bool operator==(const AsyncValue& other) const requires std::equality_comparable<T> {
        return state_ == other.state_ && value_ == other.value_ && error_ == other.error_;
    }

private:
    AsyncState state_ = AsyncState::loading;
    std::optional<T> value_;
    std::exception_ptr error_;
};

}  // namespace prov
