#pragma once

// Directory identities looked up in batches: every get() made in one synchronous run
// joins one fetch, and callers of the same id share its answer.

#include "data/model/identity.h"

#include <QList>
#include <QMap>
#include <QString>

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class IdentityBatcher : public std::enable_shared_from_this<IdentityBatcher> {
public:
    using Fetch = std::function<QCoro::Task<QMap<QString, UserIdentity>>(QList<QString>)>;

    static std::shared_ptr<IdentityBatcher> create(Fetch fetch);

    // The identity of the user id, or nothing when the directory does not know it;
    // fails with the failure of its batch.
    [[nodiscard]] QCoro::Task<std::optional<UserIdentity>> get(QString userId);

    // An answer many callers wait for.
    class Answer {
    public:
        void complete(std::optional<UserIdentity> value);
        void fail(std::exception_ptr error);
        bool done() const { return done_; }

        auto operator co_await() {
            struct Awaiter {
                Answer* answer;
                bool await_ready() const noexcept { return answer->done_; }
                void await_suspend(std::coroutine_handle<> h) { answer->waiters_.push_back(h); }
                std::optional<UserIdentity> await_resume() const {
                    if (answer->error_) std::rethrow_exception(answer->error_);
                    return answer->value_;
                }
            };
            return Awaiter{this};
        }

    private:
        void wake();

        bool done_ = false;
        std::optional<UserIdentity> value_;
        std::exception_ptr error_;
        std::vector<std::coroutine_handle<>> waiters_;
    };

private:
    explicit IdentityBatcher(Fetch fetch) : fetch_(std::move(fetch)) {}
    [[nodiscard]] static QCoro::Task<void> flush(std::shared_ptr<IdentityBatcher> self);

    Fetch fetch_;
    QList<QString> order_;  // pending ids in insertion order
    QMap<QString, std::shared_ptr<Answer>> pending_;
};
