#pragma once

// The run watch: arms the program's freeze watchdog with the diagnostics folder, tells it
// every second that the UI thread is alive, writes a heartbeat every 30 s, and marks the
// clean exit when the user quits. The entry point starts one for the whole process.

#include "app/run_journal.h"
#include "features/desktop/desktop_window.h"
#include "platform/providers/provider.h"

#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// The watchdog methods of the program's window channel. A runner that answers with an error,
// or does not serve the channel, gives no answer; those are never failures here.
class RunnerWatchdog {
public:
    explicit RunnerWatchdog(desktop_window::RunnerCall call) : call_(std::move(call)) {}

    QCoro::Task<void> start(QString folder);
    void alive();
    QCoro::Task<void> stop();
    QCoro::Task<ProcessFigures> counters();

private:
    QCoro::Task<std::optional<QVariant>> call(QString method, QVariant argument = {});
    desktop_window::RunnerCall call_;
};

// Frame times summed between two heartbeats (µs); a frame over 33 ms is slow.
class FrameCounter {
public:
    void add(qint64 buildUs, qint64 rasterUs);
    FrameStats take();

private:
    qint64 frames_ = 0, slow_ = 0, buildSum_ = 0, buildMax_ = 0, rasterSum_ = 0, rasterMax_ = 0;
};

class RunWatch {
public:
    struct Setup {
        std::shared_ptr<RunJournal> journal;
        desktop_window::RunnerCall call;
        std::function<QDateTime()> clock = &QDateTime::currentDateTime;
        std::function<std::optional<qint64>()> currentRss;
        std::function<std::optional<qint64>()> maxRss;
        std::chrono::milliseconds alivePeriod{1000};
        std::chrono::milliseconds beatPeriod{30000};
    };
    static constexpr int trendLength = 10;

    explicit RunWatch(Setup setup);

    // Keeps the last run's heartbeat when it ended badly, arms the watchdog, starts the timers;
    // done once the first heartbeat is written.
    QCoro::Task<void> start();
    QCoro::Task<void> beat();
    // Only the first call acts: timers off, watchdog disarmed, clean_exit written.
    QCoro::Task<void> ending();

    const RunJournal& journal() const { return *journal_; }
    // The last run when it ended without exiting (a crash, a kill, a freeze ended by force).
    const std::optional<Heartbeat>& lastBadRun() const { return lastBadRun_; }
    const std::optional<Heartbeat>& lastHeartbeat() const { return last_; }
    FrameCounter& frames() { return frames_; }
    // Where the watch asks for the app's memory report; none: an empty report.
    void setMemoryDescriber(std::function<QString()> describer) { describer_ = std::move(describer); }

private:
    Setup setup_;
    std::shared_ptr<RunJournal> journal_;
    RunnerWatchdog watchdog_;
    QDateTime started_;
    std::function<QString()> describer_;
    QList<Heartbeat> history_;
    FrameCounter frames_;
    QTimer aliveTimer_, beatTimer_;
    bool ended_ = false;
    std::optional<Heartbeat> lastBadRun_;
    std::optional<Heartbeat> last_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

public:
    ~RunWatch() { *alive_ = false; }
};

namespace run_watch {

// The process's resident set and its peak, in bytes; none when the system does not say.
std::optional<qint64> currentRss();
std::optional<qint64> maxRss();

// The watch over the diagnostics folder inside `dataHome`, started; none on any failure
// (the app then runs without one).
QCoro::Task<std::shared_ptr<RunWatch>> startRunWatch(QString dataHome, desktop_window::RunnerCall call);

extern const prov::Provider<std::shared_ptr<RunWatch>> runWatchProvider;  // none by default

}  // namespace run_watch
