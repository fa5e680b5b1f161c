#pragma once

#include <QtGlobal>
#include <cstdint>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <type_traits>
#include <utility>

namespace async {

// Drops late answers: each call takes a ticket, and only the newest ticket is current.
// A ticket outlives its Generation safely (it is then never current), so a coroutine that
// resumes after its owner is gone can still ask.
class Generation {
public:
    class Ticket {
    public:
        Ticket() = default;
        bool isCurrent() const {
            auto latest = latest_.lock();
            return latest && *latest == number_;
        }

    private:
        friend class Generation;
        Ticket(std::weak_ptr<const std::uint64_t> latest, std::uint64_t number)
            : latest_(std::move(latest)), number_(number) {}
        std::weak_ptr<const std::uint64_t> latest_;
        std::uint64_t number_ = 0;
    };

    Generation() : latest_(std::make_shared<std::uint64_t>(0)) {}
    Generation(const Generation&) = delete;
    Generation& operator=(const Generation&) = delete;

    // A new call: every earlier ticket stops being current.
    Ticket begin() { return Ticket(latest_, ++*latest_); }
    bool isCurrent(const Ticket& ticket) const {
        return ticket.latest_.lock() == latest_ && ticket.number_ == *latest_;
    }

private:
    std::shared_ptr<std::uint64_t> latest_;
};

// The task's answer while its ticket is still current when it arrives; nothing once a newer
// call began, a late failure included (an old error must not override newer state).
template <typename T>
requires(!std::is_void_v<T>) QCoro::Task<std::optional<T>> ifCurrent(Generation::Ticket ticket, QCoro::Task<T> task) {
    std::optional<T> answer;
    try {
        answer.emplace(co_await std::move(task));
    } catch (...) {
        if (ticket.isCurrent()) throw;
        co_return std::nullopt;
    }
    if (!ticket.isCurrent()) co_return std::nullopt;
    co_return answer;
}

// For a task without an answer: true when it finished while still current.
inline QCoro::Task<bool> ifCurrent(Generation::Ticket ticket, QCoro::Task<void> task) {
    try {
        co_await std::move(task);
    } catch (...) {
        if (ticket.isCurrent()) throw;
        co_return false;
    }
    co_return ticket.isCurrent();
}

}  // namespace async
