#pragma once

// The clock of the message list: time, timers, per-frame tickers and work queued for after
// the next frame. The window's clock follows real time and the toolkit's repaint cadence;
// tests use a manual clock and step frames and time themselves, so every animation and
// timer of the list runs deterministically.

#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <vector>

class FrameClock {
public:
    using Id = int;

    virtual ~FrameClock() = default;

    virtual double nowMs() const = 0;

    // Runs `fire` once after `ms`; cancelling an id that already fired does nothing.
    Id startTimer(double ms, std::function<void()> fire);
    void cancelTimer(Id id);
    bool timerRunning(Id id) const { return timers_.count(id) > 0; }

    // Called on every frame with the frame's time while registered; keeps frames coming.
    Id addTicker(std::function<void(double nowMs)> tick);
    void removeTicker(Id id);

    // Layout and paint of the views on this clock, run on every frame after the tickers.
    Id addFrameListener(std::function<void()> onFrame);
    void removeFrameListener(Id id);

    // Queued work runs once after the next frame has been drawn; asks for that frame.
    void afterFrame(std::function<void()> work);
    void requestFrame();
    bool frameRequested() const { return frameRequested_; }

    // Finishes after `ms` of this clock's time, or after the end of the next frame.
    QCoro::Task<void> sleep(double ms);
    QCoro::Task<void> endOfFrame();

    // One frame: tickers, then layout and paint, then the work queued for after it.
    void frame();

protected:
    // Fires the timers due by now, in the order of their due times.
    void fireDueTimers();
    double nextDue() const;
    virtual void frameWanted() {}
    virtual void timerWanted(double /*dueMs*/) {}

private:
    struct Timer {
        double due = 0;
        std::function<void()> fire;
    };
    Id nextId_ = 1;
    std::map<Id, Timer> timers_;
    std::map<Id, std::function<void(double)>> tickers_;
    std::map<Id, std::function<void()>> frameListeners_;
    std::vector<std::function<void()>> afterFrame_;
    bool frameRequested_ = false;
};

// Time moves only when the test says so.
class ManualFrameClock final : public FrameClock {
public:
    double nowMs() const override { return now_; }
    // Moves time on by `ms`, firing due timers on the way (no frames).
    void advance(double ms);
    // Moves time on by `ms` in 16 ms steps, running a frame at each step that wants one.
    void pump(double ms);

private:
    double now_ = 0;
};

// Real time; frames at about 60 per second while anything asks for them, nothing when idle.
class QtFrameClock final : public FrameClock {
public:
    QtFrameClock();
    ~QtFrameClock() override;
    double nowMs() const override;

    // The one clock of the process's views.
    static QtFrameClock& shared();

protected:
    void frameWanted() override;
    void timerWanted(double dueMs) override;

private:
    struct Impl;
    Impl* impl_;
};
