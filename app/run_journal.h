#pragma once

// The app's side of the freeze and crash records: the diagnostics folder it shares with the
// program's watchdog. The app writes heartbeat.json while it runs and clean_exit when the user
// quits; at the next start a heartbeat without a clean exit is kept as a bad run. The program
// writes freezes.log (freezes, crashes) and the dump files; the journal reads them.
//
// No operation throws: readers give empty values, writers stay silent.

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>

#include <boost/json.hpp>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

// Frame figures of one period between heartbeats; all zero for a period without frames.
struct FrameStats {
    qint64 count = 0;
    qint64 slow = 0;
    double buildAverage = 0, buildMaximum = 0;    // ms
    double rasterAverage = 0, rasterMaximum = 0;  // ms

    bool operator==(const FrameStats&) const = default;
    boost::json::object toJson() const;
    static FrameStats of(const boost::json::value* v);
};

// The program's process counters, in the order it answered them.
using ProcessFigures = QList<QPair<QString, qint64>>;

struct Heartbeat {
    QDateTime time;
    QDateTime started;
    QString version = QStringLiteral("?");
    QString build = QStringLiteral("?");
    std::optional<qint64> rss;
    std::optional<qint64> maxRss;
    ProcessFigures process;
    FrameStats frames;
    QString memory;
    QList<Heartbeat> trend;  // earlier beats of the run, oldest first, without memory or trend

    bool operator==(const Heartbeat&) const = default;
    qint64 uptimeMs() const { return started.msecsTo(time); }
    Heartbeat compact() const;
    boost::json::object toJson() const;
    static std::optional<Heartbeat> of(const boost::json::value& v);
    static std::optional<Heartbeat> parse(const QByteArray& text);
};

struct FreezeRecord {
    QDateTime start;  // also the freeze's identity
    double seconds = 0;
    bool ended = false;
    ProcessFigures counters;
    std::optional<QString> dump;
    std::optional<QString> noDumpReason;

    bool operator==(const FreezeRecord&) const = default;
};

struct CrashRecord {
    QDateTime time;
    bool whileQuitting = false;
    QString code = QStringLiteral("?");
    std::optional<QString> module;
    std::optional<QString> dump;
    ProcessFigures counters;

    bool operator==(const CrashRecord&) const = default;
};

// freezes.log as read: one record per freeze (its lines merged) and per crash, newest first.
struct WatchdogLog {
    QList<FreezeRecord> freezes;
    QList<CrashRecord> crashes;

    static WatchdogLog parse(const QList<QByteArray>& lines);
};

struct DumpFile {
    QString name;
    qint64 size = 0;
    QDateTime modified;
};

class RunJournal {
public:
    explicit RunJournal(QString folder, std::function<QDateTime()> clock = &QDateTime::currentDateTime);

    const QString& folder() const { return folder_; }
    QString heartbeatFile() const;
    QString cleanExitFile() const;
    QString badRunsFile() const;
    QString freezesFile() const;

    // Once at start, before the watchdog is armed: the previous run's last heartbeat when that
    // run ended without a clean exit (it is also kept in bad_runs.jsonl), else none.
    QCoro::Task<std::optional<Heartbeat>> begin();
    QCoro::Task<void> beat(Heartbeat heartbeat);
    QCoro::Task<void> markCleanExit();

    QCoro::Task<QList<Heartbeat>> badRuns();  // newest first
    QCoro::Task<WatchdogLog> watchdog();
    QCoro::Task<QList<DumpFile>> dumps();  // newest first

    static constexpr int keptBadRuns = 5;
    static constexpr int keptFreezeLines = 400;

private:
    QString folder_;
    std::function<QDateTime()> clock_;
};
