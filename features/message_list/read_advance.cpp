/*
 * Turns sightings into read receipts. `seen` records the newest id or a read-all and arms the
 * timers. Each timer ends in `send`, which picks one `Request` and hands it to `run`; `run` awaits
 * `readUpTo_` or `readAll_` in a detached task. `setWatching` and `dispose` flush through `send`.
 * A failed first try is stored in `failed_` for one more try.
 */
#include "features/message_list/read_advance.h"

#include "platform/async/detach.h"

ReadAdvance::ReadAdvance(FrameClock& clock, ReadUpTo readUpTo, ReadAll readAll)
    : clock_(clock), readUpTo_(std::move(readUpTo)), readAll_(std::move(readAll)) {}

// `alive_` is cleared first, so a detached run that finishes later sees the object gone and leaves
// it alone.
ReadAdvance::~ReadAdvance() {
    *alive_ = false;
    stopTimers();
}

void ReadAdvance::seen(const QString& messageId, bool all) {
    if (disposed_) return;
    pendingId_ = messageId;
    if (all) {
        pendingAll_ = true;
        if (watching_) send();
    } else if (!pendingAll_ && watching_) {
        startTimers();
    }
}

void ReadAdvance::setWatching(bool watching) {
    if (watching == watching_ || disposed_) return;
    if (watching) {
        watching_ = true;
        if (pendingAll_) send();
        else if (pendingId_ || failed_) startTimers();
    } else {
        // The flush comes before `watching_` turns false, because `send` does not look at
        // `watching_`.
        send();
        watching_ = false;
    }
}

void ReadAdvance::dispose() {
    if (disposed_) return;
    // While unwatched, pending sightings are dropped with their timers rather than sent.
    if (watching_) send();
    else stopTimers();
    disposed_ = true;
}

void ReadAdvance::startTimers() {
    clock_.cancelTimer(debounce_);
    debounce_ = clock_.startTimer(kDebounceMs, [this] { send(); });
    // `maxWait_` runs from the first sighting of a burst and is not restarted. With a sighting
    // every 0.5 s the debounce never fires, but a receipt still goes out at 5 s.
    if (!clock_.timerRunning(maxWait_)) maxWait_ = clock_.startTimer(kMaxWaitMs, [this] { send(); });
}

void ReadAdvance::stopTimers() {
    clock_.cancelTimer(debounce_);
    clock_.cancelTimer(maxWait_);
    debounce_ = maxWait_ = 0;
}

void ReadAdvance::send() {
    stopTimers();
    const auto id = std::exchange(pendingId_, std::nullopt);
    const bool all = std::exchange(pendingAll_, false);
    // The failed request is taken out in every case. Example: a failed up-to for m5 plus a new
    // sighting of m9 sends m9 only, and the m5 request is dropped.
    auto retry = std::exchange(failed_, std::nullopt);
    if (all) run({true, {}, false});
    // A failed read-all is owed until some read-all goes out; an up-to never takes its place.
    else if (retry && retry->all) run(*retry);
    else if (id) run({false, *id, false});
    else if (retry) run(*retry);
}

void ReadAdvance::run(Request request) {
    auto alive = alive_;
    auto task = [](ReadAdvance* self, std::shared_ptr<bool> alive, Request request) -> QCoro::Task<void> {
        bool ok = true;
        try {
            if (request.all) co_await self->readAll_();
            else co_await self->readUpTo_(request.id);
        } catch (...) {
            ok = false;
        }
        // Only a failed first try on a live, undisposed object is kept; a second failure is given
        // up.
        if (ok || !*alive || request.retry || self->disposed_) co_return;
        request.retry = true;
        self->failed_ = request;
        if (self->watching_) {
            self->clock_.cancelTimer(self->debounce_);
            // Only the debounce timer is armed, so the retry waits for a quiet second. While
            // unwatched, the retry waits in `failed_` until `setWatching` starts the timers.
            self->debounce_ = self->clock_.startTimer(kDebounceMs, [self] { self->send(); });
        }
    };
    async::detach(task(this, std::move(alive), std::move(request)));
}
