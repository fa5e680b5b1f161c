/*
 * Keeps watch over the running app. RunnerWatchdog sends calls to the program's watchdog through
 * the runner call, FrameCounter sums frame times between heartbeats, and RunWatch ties both to a
 * RunJournal. start() must come first: it records the start time, collects the previous bad run,
 * starts the watchdog on the diagnostics folder, starts the alive and beat timers, and writes a
 * first heartbeat. ending() stops the timers and the watchdog and then marks a clean exit; after
 * it, beats write nothing.
 */
#include "app/run_watch.h"

#include "platform/async/detach.h"

#include <QDir>
#include <QFile>

#include <sys/resource.h>

using namespace Qt::StringLiterals;

// ---- The program's watchdog ------------------------------------------------------------

QCoro::Task<std::optional<QVariant>> RunnerWatchdog::call(QString method, QVariant argument) {
    // Gives none when there is no call function or the answer is not a success; callers treat none
    // as "no answer".
    if (!call_) co_return std::nullopt;
    const engine::MethodResponse answer = co_await call_(std::move(method), std::move(argument));
    if (!answer.isSuccess()) co_return std::nullopt;
    co_return answer.value;
}

QCoro::Task<void> RunnerWatchdog::start(QString folder) {
    co_await call(u"watchdogStart"_s, folder);
}

void RunnerWatchdog::alive() {
    // Not awaited: a blocked UI thread stops these, which is what the watchdog measures.
    async::detach(call(u"alive"_s));
}

QCoro::Task<void> RunnerWatchdog::stop() {
    co_await call(u"watchdogStop"_s);
}

// Only a map answer gives figures, and entries whose values are not Int or LongLong are skipped.
// The order follows QVariantMap, which sorts by key.
QCoro::Task<ProcessFigures> RunnerWatchdog::counters() {
    const auto answer = co_await call(u"processCounters"_s);
    ProcessFigures figures;
    if (!answer || answer->metaType().id() != QMetaType::QVariantMap) co_return figures;
    const QVariantMap map = answer->toMap();
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const int type = it.value().metaType().id();
        if (type == QMetaType::LongLong || type == QMetaType::Int) figures.append({it.key(), it.value().toLongLong()});
    }
    co_return figures;
}

// ---- Frames ------------------------------------------------------------------------------

void FrameCounter::add(qint64 buildUs, qint64 rasterUs) {
    // A frame counts as slow when either its build time or its raster time is above this many
    // microseconds.
    constexpr qint64 slowUs = 33000;
    ++frames_;
    buildSum_ += buildUs;
    rasterSum_ += rasterUs;
    buildMax_ = std::max(buildMax_, buildUs);
    rasterMax_ = std::max(rasterMax_, rasterUs);
    if (buildUs > slowUs || rasterUs > slowUs) ++slow_;
}

// Averages are in milliseconds: 4 frames with a build sum of 40000 µs give 40000 / 4 / 1000 = 10
// ms. The counter is then reset, so each period starts from zero; a period without frames gives
// all zeros.
FrameStats FrameCounter::take() {
    FrameStats stats;
    if (frames_ > 0) {
        const double n = double(frames_);
        stats = {frames_,          slow_, buildSum_ / n / 1000, buildMax_ / 1000.0, rasterSum_ / n / 1000,
                 rasterMax_ / 1000.0};
    }
    *this = FrameCounter();
    return stats;
}

// ---- The watch ---------------------------------------------------------------------------

RunWatch::RunWatch(Setup setup)
    : setup_(std::move(setup)), journal_(setup_.journal), watchdog_(setup_.call) {
    // The timers are configured here but started only in start(), after the watchdog has been
    // started.
    aliveTimer_.setInterval(setup_.alivePeriod);
    beatTimer_.setInterval(setup_.beatPeriod);
    QObject::connect(&aliveTimer_, &QTimer::timeout, [this] { watchdog_.alive(); });
    QObject::connect(&beatTimer_, &QTimer::timeout, [this] { async::detach(beat()); });
}

QCoro::Task<void> RunWatch::start() {
    started_ = setup_.clock();
    // The previous run's bad heartbeat must be collected before this run's first beat overwrites
    // heartbeat.json.
    lastBadRun_ = co_await journal_->begin();
    co_await watchdog_.start(QDir(journal_->folder()).absolutePath());
    aliveTimer_.start();
    beatTimer_.start();
    co_await beat();
}

QCoro::Task<void> RunWatch::beat() {
    if (ended_) co_return;
    // The flag is copied before any await, so the check after the counters reads this copy, not a
    // member. When it reads false, or ending() ran in the meantime, the beat stops before taking
    // frames or writing.
    const auto alive = alive_;
    QString memory;
    if (describer_) {
        try {
            memory = describer_();
        } catch (...) {
            // A report that fails leaves this beat without one.
        }
    }
    Heartbeat heartbeat;
    heartbeat.time = setup_.clock();
    heartbeat.started = started_;
    heartbeat.version = u"2.1.70"_s;
    heartbeat.build = u"118"_s;
    if (setup_.currentRss) heartbeat.rss = setup_.currentRss();
    if (setup_.maxRss) heartbeat.maxRss = setup_.maxRss();
    heartbeat.process = co_await watchdog_.counters();
    if (!*alive || ended_) co_return;
    heartbeat.frames = frames_.take();
    heartbeat.memory = memory;
    // The trend holds up to the last trendLength beats before this one, oldest first. History
    // keeps at most trendLength + 1 entries: with a length of 3, history [a, b, c, d] gives a
    // trend of b, c, d.
    const qsizetype from = std::max<qsizetype>(0, history_.size() - trendLength);
    for (qsizetype i = from; i < history_.size(); ++i) heartbeat.trend.append(history_[i].compact());
    history_.append(heartbeat.compact());
    if (history_.size() > trendLength + 1) history_.removeFirst();
    last_ = heartbeat;
    co_await journal_->beat(heartbeat);
}

QCoro::Task<void> RunWatch::ending() {
    // ended_ is set before any await, so timer ticks and beats still running write nothing. The
    // journal pointer is copied to keep it alive across the awaits.
    if (ended_) co_return;
    ended_ = true;
    aliveTimer_.stop();
    beatTimer_.stop();
    const auto journal = journal_;
    co_await watchdog_.stop();
    co_await journal->markCleanExit();
}

namespace run_watch {

namespace {

// A "Vm…:  1234 kB" line of /proc/self/status, in bytes.
std::optional<qint64> statusFigure(QByteArrayView name) {
    // For "VmRSS:  1234 kB" this gives 1234 * 1024 = 1263616. A matching line whose number does
    // not parse is passed over and the search goes on.
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly)) return std::nullopt;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (!line.startsWith(name)) continue;
        bool ok = false;
        const qint64 kb = line.mid(name.size()).trimmed().split(' ').value(0).toLongLong(&ok);
        if (ok) return kb * 1024;
    }
    return std::nullopt;
}

}  // namespace

std::optional<qint64> currentRss() {
    return statusFigure("VmRSS:");
}

std::optional<qint64> maxRss() {
    // A failing getrusage gives none.
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0) return std::nullopt;
    return qint64(usage.ru_maxrss) * 1024;  // kilobytes on Linux
}

// The journal lives in a "diagnostics" folder under dataHome. Any exception while setting up or
// starting gives an empty pointer instead.
QCoro::Task<std::shared_ptr<RunWatch>> startRunWatch(QString dataHome, desktop_window::RunnerCall call) {
    try {
        RunWatch::Setup setup;
        setup.journal = std::make_shared<RunJournal>(QDir(dataHome).filePath(u"diagnostics"_s));
        setup.call = std::move(call);
        setup.currentRss = &currentRss;
        setup.maxRss = &maxRss;
        auto watch = std::make_shared<RunWatch>(std::move(setup));
        co_await watch->start();
        co_return watch;
    } catch (...) {
        co_return std::shared_ptr<RunWatch>();
    }
}

// The provider's own value is an empty pointer, so readers must handle having no watch.
const prov::Provider<std::shared_ptr<RunWatch>> runWatchProvider{
    "runWatchProvider", [](prov::Ref) { return std::shared_ptr<RunWatch>(); }};

}  // namespace run_watch
