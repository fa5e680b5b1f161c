/*
 * Keeps timers, per-frame tickers, frame listeners and after-frame work, each in a map keyed by an
 * id from one counter. Subclasses supply the time and are told through frameWanted and timerWanted
 * when something is waiting. They must then call frame() and fireDueTimers(). ManualFrameClock
 * does this itself when told to move time. QtFrameClock uses two single-shot QTimers, one for
 * frames and one for timers.
 */
#include "widgets/frame_clock.h"

#include "platform/async/promise.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <limits>

FrameClock::Id FrameClock::startTimer(double ms, std::function<void()> fire) {
    const Id id = nextId_++;
    // A negative delay becomes 0, so the timer is due at once.
    const double due = nowMs() + std::max(0.0, ms);
    timers_[id] = Timer{due, std::move(fire)};
    // Only this timer's due time is passed on; the Qt clock keeps whichever wait is shorter.
    timerWanted(due);
    return id;
}

void FrameClock::cancelTimer(Id id) {
    timers_.erase(id);
}

FrameClock::Id FrameClock::addTicker(std::function<void(double)> tick) {
    const Id id = nextId_++;
    tickers_[id] = std::move(tick);
    requestFrame();
    return id;
}

void FrameClock::removeTicker(Id id) {
    tickers_.erase(id);
}

FrameClock::Id FrameClock::addFrameListener(std::function<void()> onFrame) {
    const Id id = nextId_++;
    frameListeners_[id] = std::move(onFrame);
    return id;
}

void FrameClock::removeFrameListener(Id id) {
    frameListeners_.erase(id);
}

void FrameClock::afterFrame(std::function<void()> work) {
    afterFrame_.push_back(std::move(work));
    requestFrame();
}

void FrameClock::requestFrame() {
    // frameRequested_ holds back repeated frameWanted calls until frame() clears it.
    if (frameRequested_) return;
    frameRequested_ = true;
    frameWanted();
}

QCoro::Task<void> FrameClock::sleep(double ms) {
    async::Promise<void> done;
    // The timer's id is not kept, so a sleep cannot be cancelled through the clock.
    startTimer(ms, [done]() mutable { done.resolve(); });
    co_await done;
}

QCoro::Task<void> FrameClock::endOfFrame() {
    async::Promise<void> done;
    afterFrame([done]() mutable { done.resolve(); });
    co_await done;
}

void FrameClock::frame() {
    // Cleared first, so a tick or queued work in this frame can ask for the next frame.
    frameRequested_ = false;
    const double now = nowMs();
    // Copies: a tick may add or remove tickers.
    const auto tickers = tickers_;
    for (const auto& [id, tick] : tickers)
        if (tickers_.count(id)) tick(now);
    const auto listeners = frameListeners_;
    for (const auto& [id, onFrame] : listeners)
        if (frameListeners_.count(id)) onFrame();
    // Moved out first, so work queued by this work waits for the next frame.
    auto work = std::move(afterFrame_);
    afterFrame_.clear();
    for (auto& w : work) w();
    // Live tickers keep frames coming.
    if (!tickers_.empty()) requestFrame();
}

void FrameClock::fireDueTimers() {
    for (;;) {
        auto next = timers_.end();
        for (auto it = timers_.begin(); it != timers_.end(); ++it)
            if (it->second.due <= nowMs() && (next == timers_.end() || it->second.due < next->second.due)) next = it;
        if (next == timers_.end()) return;
        auto fire = std::move(next->second.fire);
        timers_.erase(next);
        fire();
    }
}

double FrameClock::nextDue() const {
    double due = std::numeric_limits<double>::infinity();
    for (const auto& [id, t] : timers_) due = std::min(due, t.due);
    return due;
}

void ManualFrameClock::advance(double ms) {
    const double end = now_ + ms;
    // Timers fire at their own due times, so one timer's work sees the time it was due.
    while (nextDue() <= end) {
        // Example: at 0, advance(40) with timers due at 10 and 25 sets the time to 10, then to 25,
        // then to 40. max stops an overdue timer from moving time back.
        now_ = std::max(now_, nextDue());
        fireDueTimers();
    }
    now_ = end;
}

void ManualFrameClock::pump(double ms) {
    double left = ms;
    do {
        // pump(40) steps 16, 16 and 8. pump(0) still advances by 0 and runs one frame if one is
        // wanted.
        const double step = std::min(16.0, left);
        advance(step);
        left -= step;
        if (frameRequested()) frame();
    } while (left > 0);
}

struct QtFrameClock::Impl {
    QElapsedTimer elapsed;
    QTimer frameTimer;
    QTimer timerTimer;
};

QtFrameClock::QtFrameClock() : impl_(new Impl) {
    impl_->elapsed.start();
    impl_->frameTimer.setSingleShot(true);
    impl_->frameTimer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&impl_->frameTimer, &QTimer::timeout, [this] {
        // Timers due by now fire before the frame, so their effects show in it.
        fireDueTimers();
        frame();
    });
    impl_->timerTimer.setSingleShot(true);
    QObject::connect(&impl_->timerTimer, &QTimer::timeout, [this] {
        fireDueTimers();
        const double due = nextDue();
        // The timer is single-shot and timerWanted only ever shortens the wait, so it is re-armed
        // here for the next timer left.
        if (due != std::numeric_limits<double>::infinity()) timerWanted(due);
    });
}

QtFrameClock::~QtFrameClock() {
    delete impl_;
}

double QtFrameClock::nowMs() const {
    return double(impl_->elapsed.nsecsElapsed()) / 1e6;
}

QtFrameClock& QtFrameClock::shared() {
    static QtFrameClock* clock = new QtFrameClock;  // lives as long as the process
    return *clock;
}

void QtFrameClock::frameWanted() {
    // A pending frame is not pushed back, so frames come at most every 16 ms.
    if (!impl_->frameTimer.isActive()) impl_->frameTimer.start(16);
}

void QtFrameClock::timerWanted(double dueMs) {
    // Rounds up to whole milliseconds: due in 3.2 ms waits 4, so the timer never wakes before
    // anything is due.
    const int wait = std::max(0, int(dueMs - nowMs() + 0.999));
    if (!impl_->timerTimer.isActive() || impl_->timerTimer.remainingTime() > wait) impl_->timerTimer.start(wait);
}
