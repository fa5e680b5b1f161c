/*
 * Reads and writes the diagnostics folder: JSON for heartbeats and frame figures, the merging of
 * watchdog log lines into freeze and crash records, and the RunJournal operations. Each operation
 * does its file work on a thread-pool thread through QtConcurrent and hands the result back as a
 * QCoro task. begin() must run once per start: when no clean_exit file sits beside the previous
 * heartbeat, it keeps that heartbeat as a bad run, then removes both files and trims the kept
 * logs. beat() and markCleanExit() replace their files whole through QSaveFile, and the readers
 * return newest-first lists.
 */
#include "app/run_journal.h"

#include "platform/json/json.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;
namespace bj = boost::json;

namespace {

// The counter fields a watchdog line may carry; countersOf keeps them in this order and leaves out
// the ones it gets no value for.
constexpr const char* counterKeys[] = {"ws", "peak_ws", "private", "handles", "gdi", "user", "threads"};

// Rounds to one decimal for the JSON. For example, 12.345 becomes 123.45, which rounds to 123 and
// gives 12.3.
double oneDecimal(double ms) {
    return std::round(ms * 10) / 10;  // std::round goes half away from zero
}

qint64 epochMs(const QDateTime& t) {
    return t.toMSecsSinceEpoch();
}

// The counterpart of epochMs: stored epoch milliseconds come back as local time without losing
// milliseconds.
QDateTime localOf(qint64 ms) {
    return QDateTime::fromMSecsSinceEpoch(ms);
}

// The file's lines without the blank ones; none for a missing or unreadable file.
QList<QByteArray> linesOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QList<QByteArray> lines;
    // A trailing CR is cut, so files with CRLF line ends parse the same, and lines of only
    // whitespace are dropped.
    for (const QByteArray& line : file.readAll().split('\n'))
        if (!line.trimmed().isEmpty()) lines.append(line.endsWith('\r') ? line.chopped(1) : line);
    return lines;
}

// QSaveFile writes to a temporary file and only replaces the target on commit, so a reader never
// sees half a file. Gives false when opening or committing fails; the callers here ignore it.
bool replaceWith(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(bytes);
    return file.commit();
}

void keepLast(const QString& path, QList<QByteArray> lines, int keep) {
    if (lines.size() > keep) lines = lines.mid(lines.size() - keep);
    replaceWith(path, lines.join('\n') + '\n');
}

ProcessFigures countersOf(const bj::object& o) {
    ProcessFigures counters;
    for (const char* key : counterKeys)
        if (auto v = json::roundedInt64Of(o, key)) counters.append({QString::fromLatin1(key), *v});
    return counters;
}

}  // namespace

// ---- Records -------------------------------------------------------------------------

bj::object FrameStats::toJson() const {
    // Durations are rounded to one decimal, so a round trip through of() may differ by up to 0.05
    // ms.
    return bj::object{{"count", count},
                      {"slow", slow},
                      {"build_avg", oneDecimal(buildAverage)},
                      {"build_max", oneDecimal(buildMaximum)},
                      {"raster_avg", oneDecimal(rasterAverage)},
                      {"raster_max", oneDecimal(rasterMaximum)}};
}

// A null or non-object value gives all-zero figures, the same as a period without frames. Each
// missing field is zero on its own.
FrameStats FrameStats::of(const bj::value* v) {
    if (!v || !v->is_object()) return {};
    const bj::object& o = v->as_object();
    const auto real = [&](const char* key) { return json::numberOf(o, key).value_or(0); };
    return {json::roundedInt64Of(o, "count").value_or(0),
            json::roundedInt64Of(o, "slow").value_or(0),
            real("build_avg"),
            real("build_max"),
            real("raster_avg"),
            real("raster_max")};
}

// Drops the memory report and the trend, so beats nested in a trend stay small and never nest
// further.
Heartbeat Heartbeat::compact() const {
    Heartbeat copy = *this;
    copy.memory.clear();
    copy.trend.clear();
    return copy;
}

// Times are written as epoch milliseconds. rss, max_rss, process, memory and trend are written
// only when set, and of() reads their absence back as empty.
bj::object Heartbeat::toJson() const {
    bj::object o;
    o["time"] = epochMs(time);
    o["started"] = epochMs(started);
    o["version"] = json::fromQString(version);
    o["build"] = json::fromQString(build);
    if (rss) o["rss"] = *rss;
    if (maxRss) o["max_rss"] = *maxRss;
    if (!process.isEmpty()) {
        bj::object figures;
        for (const auto& [key, value] : process) figures[json::fromQString(key)] = value;
        o["process"] = std::move(figures);
    }
    o["frames"] = frames.toJson();
    if (!memory.isEmpty()) o["memory"] = json::fromQString(memory);
    if (!trend.isEmpty()) {
        bj::array earlier;
        // Each earlier beat is compacted again here, so the written trend is one level deep even
        // if the list held full beats.
        for (const auto& beat : trend) earlier.push_back(beat.compact().toJson());
        o["trend"] = std::move(earlier);
    }
    return o;
}

// Only time and started are required; a beat lacking either is rejected. Missing version and build
// read back as "?", the same as the defaults.
std::optional<Heartbeat> Heartbeat::of(const bj::value& v) {
    if (!v.is_object()) return std::nullopt;
    const bj::object& o = v.as_object();
    const auto time = json::roundedInt64Of(o, "time");
    const auto started = json::roundedInt64Of(o, "started");
    if (!time || !started) return std::nullopt;
    Heartbeat beat;
    beat.time = localOf(*time);
    beat.started = localOf(*started);
    beat.version = json::stringOf(o, "version").value_or(u"?"_s);
    beat.build = json::stringOf(o, "build").value_or(u"?"_s);
    beat.rss = json::roundedInt64Of(o, "rss");
    beat.maxRss = json::roundedInt64Of(o, "max_rss");
    // Process members whose values give no number are skipped; the rest keep the object's member
    // order.
    if (const auto* process = json::presentOf(o, "process"); process && process->is_object())
        for (const auto& member : process->as_object())
            if (auto value = json::roundedInt64Of(&member.value()))
                beat.process.append({json::toQString(member.key()), *value});
    beat.frames = FrameStats::of(json::presentOf(o, "frames"));
    beat.memory = json::stringOf(o, "memory").value_or(QString());
    // A trend item that fails to parse is dropped instead of failing the whole beat.
    if (const auto* trend = json::presentOf(o, "trend"); trend && trend->is_array())
        for (const auto& item : trend->as_array())
            if (auto earlier = Heartbeat::of(item)) beat.trend.append(*earlier);
    return beat;
}

// Gives none when the text is not JSON or not a valid beat.
std::optional<Heartbeat> Heartbeat::parse(const QByteArray& text) {
    const auto value = json::parse(text);
    return value ? Heartbeat::of(*value) : std::nullopt;
}

WatchdogLog WatchdogLog::parse(const QList<QByteArray>& lines) {
    QMap<qint64, FreezeRecord> freezes;
    QList<CrashRecord> crashes;
    for (const QByteArray& line : lines) {
        // Skipped: lines that are not JSON objects, crashes without a time, and other events or
        // lines without a start.
        const auto decoded = json::parseObject(line);
        if (!decoded) continue;
        const bj::object& o = *decoded;
        const ProcessFigures counters = countersOf(o);
        const auto event = json::stringOf(o, "event");
        // Crashes are not merged; each crash line is its own record.
        if (event == u"crash"_s) {
            const auto time = json::roundedInt64Of(o, "time");
            if (!time) continue;
            crashes.append({localOf(*time), json::isTrue(o, "ending"), json::stringOf(o, "code").value_or(u"?"_s),
                            json::stringOf(o, "module"), json::stringOf(o, "dump"), counters});
            continue;
        }
        const auto start = json::roundedInt64Of(o, "start");
        if (!start || (event != u"freeze"_s && event != u"end"_s)) continue;
        const bool end = event == u"end"_s;
        const std::optional<FreezeRecord> earlier =
            freezes.contains(*start) ? std::optional(freezes.value(*start)) : std::nullopt;
        // Nothing changes a freeze after its end line.
        if (earlier && earlier->ended) continue;
        // An end line gives the total under "seconds" and replaces the earlier value even when
        // smaller; a freeze line gives the time so far under "after".
        double seconds = json::numberOf(o, end ? "seconds" : "after").value_or(0);
        if (!end && earlier) seconds = std::max(seconds, earlier->seconds);
        FreezeRecord record;
        record.start = localOf(*start);
        record.seconds = seconds;
        record.ended = end;
        // Counters, dump and no-dump reason fall back to the earlier line's values when this line
        // lacks them.
        record.counters = !counters.isEmpty() ? counters : earlier ? earlier->counters : ProcessFigures{};
        record.dump = json::stringOf(o, "dump");
        if (!record.dump && earlier) record.dump = earlier->dump;
        record.noDumpReason = json::stringOf(o, "no_dump");
        if (!record.noDumpReason && earlier) record.noDumpReason = earlier->noDumpReason;
        freezes.insert(*start, record);
    }
    WatchdogLog log;
    // QMap gives its values in ascending start order, which the reversal below turns around.
    log.freezes = freezes.values();
    std::reverse(log.freezes.begin(), log.freezes.end());  // newest start first
    // A stable sort keeps crashes with equal times in file order.
    std::stable_sort(crashes.begin(), crashes.end(),
                     [](const CrashRecord& a, const CrashRecord& b) { return a.time > b.time; });
    log.crashes = crashes;
    return log;
}

// ---- The journal ---------------------------------------------------------------------

RunJournal::RunJournal(QString folder, std::function<QDateTime()> clock)
    : folder_(std::move(folder)), clock_(std::move(clock)) {}

// All four files lie directly in the folder; filePath only joins the names and creates nothing.
QString RunJournal::heartbeatFile() const {
    return QDir(folder_).filePath(u"heartbeat.json"_s);
}
QString RunJournal::cleanExitFile() const {
    return QDir(folder_).filePath(u"clean_exit"_s);
}
QString RunJournal::badRunsFile() const {
    return QDir(folder_).filePath(u"bad_runs.jsonl"_s);
}
QString RunJournal::freezesFile() const {
    return QDir(folder_).filePath(u"freezes.log"_s);
}

// The worker lambda uses only copies of the paths taken here.
QCoro::Task<std::optional<Heartbeat>> RunJournal::begin() {
    const QString folder = folder_, heartbeat = heartbeatFile(), cleanExit = cleanExitFile(),
                  badRuns = badRunsFile(), freezes = freezesFile();
    // The futures are named before the wait: this compiler mishandles temporaries inside an
    // awaited expression.
    auto beginning = QtConcurrent::run([=]() -> std::optional<Heartbeat> {
        // If the folder cannot be made or a file cannot be removed, begin gives none and skips
        // every later step.
        if (!QDir().mkpath(folder)) return std::nullopt;
        const bool clean = QFile::exists(cleanExit);
        std::optional<Heartbeat> bad;
        if (QFile::exists(heartbeat)) {
            QFile file(heartbeat);
            std::optional<Heartbeat> last;
            if (file.open(QIODevice::ReadOnly)) last = Heartbeat::parse(file.readAll());
            file.close();
            // With clean_exit present, the last heartbeat came from a run that quit normally and
            // is discarded. Otherwise the parsed beat, or none if it did not parse, is the bad
            // run.
            if (!clean) bad = last;
            // A heartbeat that does not parse is dropped too, so it never becomes a bad run.
            if (!QFile::remove(heartbeat)) return std::nullopt;
        }
        // Removing clean_exit makes the run now starting count as unclean until markCleanExit
        // writes the file again.
        if (clean && !QFile::remove(cleanExit)) return std::nullopt;
        if (bad) {
            QList<QByteArray> lines = linesOf(badRuns);
            lines.append(QByteArray::fromStdString(json::write(bad->toJson())));
            keepLast(badRuns, lines, keptBadRuns);
        }
        const QList<QByteArray> freezeLines = linesOf(freezes);
        // freezes.log is rewritten only when it holds more than 400 lines, keeping the newest 400.
        // bad_runs.jsonl is cut to 5 lines on every append.
        if (freezeLines.size() > keptFreezeLines) keepLast(freezes, freezeLines, keptFreezeLines);
        return bad;
    });
    co_return co_await beginning;
}

// The heartbeat is turned into JSON on the calling thread; only the file write runs on the pool,
// and its result is ignored.
QCoro::Task<void> RunJournal::beat(Heartbeat heartbeat) {
    const QString path = heartbeatFile();
    const QByteArray bytes = QByteArray::fromStdString(json::write(heartbeat.toJson()));
    auto writing = QtConcurrent::run([path, bytes] { return replaceWith(path, bytes); });
    co_await writing;
}

// begin only checks that this file exists; its time and "how" fields are never read back here.
QCoro::Task<void> RunJournal::markCleanExit() {
    const QString path = cleanExitFile();
    const QByteArray bytes =
        QByteArray::fromStdString(json::write(bj::object{{"time", epochMs(clock_())}, {"how", "quit"}}));
    auto writing = QtConcurrent::run([path, bytes] { return replaceWith(path, bytes); });
    co_await writing;
}

// The file holds the oldest run first, so walking it backwards gives the newest first. Lines that
// do not parse are skipped.
QCoro::Task<QList<Heartbeat>> RunJournal::badRuns() {
    const QString path = badRunsFile();
    auto reading = QtConcurrent::run([path] {
        QList<Heartbeat> runs;
        const QList<QByteArray> lines = linesOf(path);
        for (auto it = lines.crbegin(); it != lines.crend(); ++it)
            if (auto beat = Heartbeat::parse(*it)) runs.append(*beat);
        return runs;
    });
    co_return co_await reading;
}

QCoro::Task<WatchdogLog> RunJournal::watchdog() {
    const QString path = freezesFile();
    auto reading = QtConcurrent::run([path] { return WatchdogLog::parse(linesOf(path)); });
    co_return co_await reading;
}

// Only files directly in the folder whose names end exactly in ".dmp" (case-sensitive), sorted
// newest first by modification time.
QCoro::Task<QList<DumpFile>> RunJournal::dumps() {
    const QString folder = folder_;
    auto listing = QtConcurrent::run([folder] {
        QList<DumpFile> files;
        for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::Files))
            if (info.fileName().endsWith(u".dmp"_s, Qt::CaseSensitive))
                files.append({info.fileName(), info.size(), info.lastModified()});
        std::stable_sort(files.begin(), files.end(),
                         [](const DumpFile& a, const DumpFile& b) { return a.modified > b.modified; });
        return files;
    });
    co_return co_await listing;
}
