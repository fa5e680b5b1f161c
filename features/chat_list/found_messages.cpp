/*
 * Runs the message search behind a debounce. search() resets the state and asks the scheduler for
 * the first request, more() asks for the next page by the saved token, and ask() merges each
 * answer into found_. A generation counter and a shared alive flag make answers that arrive after
 * a newer search, or after dispose(), get dropped.
 */
#include "features/chat_list/found_messages.h"

#include "platform/async/detach.h"

#include <QPointer>
#include <QSet>
#include <QTimer>

Scheduler timerScheduler(QObject* context) {
    // Each call makes a single-shot timer owned by the context, and the timer deletes itself after
    // it fires. The returned cancel schedules the timer's deletion, and QPointer makes it do
    // nothing once the timer is already gone.
    return [context = QPointer<QObject>(context)](std::chrono::milliseconds delay, std::function<void()> run) {
        auto* timer = new QTimer(context.data());
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, run = std::move(run)] {
            timer->deleteLater();
            run();
        });
        timer->start(delay);
        QPointer<QTimer> held(timer);
        return std::function<void()>([held] {
            if (held) held->deleteLater();
        });
    };
}

FoundMessagesController::FoundMessagesController(std::shared_ptr<MessageSearchService> service, Scheduler scheduler,
                                                 QObject* parent)
    : QObject(parent), service_(std::move(service)), scheduler_(std::move(scheduler)) {}

FoundMessagesController::~FoundMessagesController() {
    dispose();
}

void FoundMessagesController::dispose() {
    *alive_ = false;
    if (cancelDebounce_) std::exchange(cancelDebounce_, {})();
}

void FoundMessagesController::search(const QString& text) {
    const QString trimmed = text.trimmed();
    // The same trimmed text as before is ignored, so "cat " after "cat" sends nothing.
    if (trimmed == query_ || !*alive_) return;
    query_ = trimmed;
    if (cancelDebounce_) std::exchange(cancelDebounce_, {})();
    // Bumping the generation makes any request still in flight drop its answer.
    ++generation_;
    nextBatch_.reset();
    found_.clear();
    failure_.reset();
    loading_ = !query_.isEmpty();
    Q_EMIT changed();
    if (query_.isEmpty()) return;
    cancelDebounce_ = scheduler_(debounce, [this] {
        cancelDebounce_ = {};
        async::detach(ask(std::nullopt));
    });
}

void FoundMessagesController::more() {
    if (!nextBatch_ || loading_ || !*alive_) return;
    loading_ = true;
    Q_EMIT changed();
    async::detach(ask(nextBatch_));
}

QCoro::Task<void> FoundMessagesController::ask(std::optional<QString> token) {
    // These copies are taken before the await because the controller may be disposed while the
    // request runs, and the shared alive flag can still be read then.
    const quint64 generation = generation_;
    const auto alive = alive_;
    const auto service = service_;
    std::optional<FoundInChats> answer;
    std::optional<SearchFailure> failure;
    try {
        answer = co_await service->searchAllMessages(query_, token);
    } catch (const ChatException& e) {
        failure = SearchFailure{e.error(), e.retryAfter()};
    }
    if (!*alive || generation != generation_) co_return;
    loading_ = false;
    if (answer) {
        // Only ids not yet shown are appended: with a and b found and an answer of b, c, c, a
        // single c is added.
        QSet<QString> seen;
        for (const auto& f : found_) seen.insert(f.message.id);
        auto next = found_;
        for (const auto& entry : answer->entries)
            if (!seen.contains(entry.message.id)) {
                seen.insert(entry.message.id);
                next << entry;
            }
        found_ = std::move(next);
        nextBatch_ = answer->next;
    } else {
        // No further page after a failure; what was found stays.
        nextBatch_.reset();
        failure_ = failure;
    }
    Q_EMIT changed();
}
