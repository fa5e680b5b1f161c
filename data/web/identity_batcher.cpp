/*
 * Collects identity lookups into batches. get() records each new id once, in pending_ and in
 * order_, and the first id of an empty batch queues one flush() on the application's event loop.
 * flush() takes both containers out and runs the fetch with the ids in their order. It then
 * settles each shared Answer with the identity, with nothing, or with the fetch's failure. A
 * settled Answer resumes the coroutines waiting on it, and later awaiters read its stored result
 * at once.
 */
#include "data/web/identity_batcher.h"

#include "platform/async/detach.h"

#include <QCoreApplication>
#include <QMetaObject>

std::shared_ptr<IdentityBatcher> IdentityBatcher::create(Fetch fetch) {
    return std::shared_ptr<IdentityBatcher>(new IdentityBatcher(std::move(fetch)));
}

void IdentityBatcher::Answer::complete(std::optional<UserIdentity> value) {
    // Only the first settlement counts; a later complete() or fail() leaves the stored result as
    // it is.
    if (done_) return;
    value_ = std::move(value);
    wake();
}

void IdentityBatcher::Answer::fail(std::exception_ptr error) {
    if (done_) return;
    error_ = std::move(error);
    wake();
}

void IdentityBatcher::Answer::wake() {
    done_ = true;
    // The list is moved out before resuming, so a resumed coroutine that awaits this answer again
    // finds done_ true and never pushes into the list being walked.
    auto waiters = std::move(waiters_);
    for (auto h : waiters) h.resume();
}

namespace {

QCoro::Task<std::optional<UserIdentity>> awaitAnswer(std::shared_ptr<IdentityBatcher::Answer> answer) {
    co_return co_await *answer;
}

}  // namespace

QCoro::Task<std::optional<UserIdentity>> IdentityBatcher::get(QString userId) {
    // A second get() for an id already in the batch waits on the same Answer, so the fetch sees
    // each id once.
    if (auto it = pending_.find(userId); it != pending_.end()) return awaitAnswer(*it);
    auto answer = std::make_shared<Answer>();
    pending_.insert(userId, answer);
    order_.append(userId);
    if (order_.size() == 1) {
        // Right after the current synchronous work: every get() until then joins this batch.
        // Held strongly, so that callers are answered even when the batcher is let go meanwhile.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [self = shared_from_this()] { async::detach(flush(self)); },
            Qt::QueuedConnection);
    }
    return awaitAnswer(answer);
}

QCoro::Task<void> IdentityBatcher::flush(std::shared_ptr<IdentityBatcher> self) {
    // Both containers are emptied before the fetch. Ids asked for while it runs therefore find
    // order_ empty and start a new batch with its own flush.
    const QList<QString> ids = std::exchange(self->order_, {});
    const auto answers = std::exchange(self->pending_, {});
    QMap<QString, UserIdentity> found;
    std::exception_ptr error;
    try {
        found = co_await self->fetch_(ids);
    } catch (...) {
        error = std::current_exception();
    }
    for (const QString& id : ids) {
        const auto& answer = answers.value(id);
        if (error) answer->fail(error);
        else if (auto it = found.constFind(id); it != found.constEnd()) answer->complete(*it);
        else answer->complete(std::nullopt);
    }
}
