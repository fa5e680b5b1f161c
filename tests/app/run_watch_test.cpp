/*
 * Checks the run diagnostics. RunJournal decides at begin whether the last run ended badly, from
 * its heartbeat and clean-exit files, and keeps a capped, newest-first list of bad runs. Heartbeat
 * round-trips through JSON, and WatchdogLog folds watchdog event lines into freezes and crashes.
 * RunWatch arms a watchdog through a window channel, writes heartbeats carrying a trend of earlier
 * beats, pings on a period and marks the clean exit only once; FrameCounter sums frame timings.
 * RecordedRunner stands in for the channel and records every call with its argument.
 */
#include "app/run_journal.h"
#include "app/run_watch.h"
#include "platform/json/json.h"
#include "tests/support/run_task.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using testsupport::runTask;
using testsupport::spinUntil;

namespace {

// ASSERT_TRUE in this void helper returns only from the helper, so a failed open does not stop the
// calling test.
void write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A missing or unreadable file reads as an empty array, so callers can parse it without checking
// for the file first.
QByteArray read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A minimal heartbeat line: only time varies, and started and version are fixed.
QByteArray beatLine(qint64 time) {
    return "{\"time\":" + QByteArray::number(time) + ",\"started\":1700000000000,\"version\":\"2.1.70\"}";
}

// The window channel as a program with a watchdog answers it, or as none (no handler).
struct RecordedRunner {
    // The lists are shared, so the lambdas handed out by call() append to the same lists the test
    // reads.
    std::shared_ptr<QStringList> calls = std::make_shared<QStringList>();
    std::shared_ptr<QVariantList> arguments = std::make_shared<QVariantList>();
    bool served = true;

    // Captures by value, so the call stays valid after the runner is copied into the setup. With
    // served false, every method answers notImplemented. processCounters answers two integers and
    // one string, and RunWatch must drop the string.
    desktop_window::RunnerCall call() const {
        return [calls = calls, arguments = arguments, served = served](
                   QString method, QVariant argument) -> QCoro::Task<engine::MethodResponse> {
            calls->append(method);
            arguments->append(argument);
            if (!served) co_return engine::MethodResponse::notImplemented();
            if (method == u"processCounters"_s)
                co_return engine::MethodResponse::success(
                    QVariantMap{{u"ws"_s, qint64(1000)}, {u"threads"_s, qint64(9)}, {u"odd"_s, u"x"_s}});
            co_return engine::MethodResponse::success();
        };
    }
};

}  // namespace

TEST(RunJournal, BeginKeepsOnlyARunThatEndedWithoutAnExit) {
    struct Case {
        const char* name;
        const char* heartbeat;  // none: no file
        bool cleanExit;
        int badRunsBefore;
        int badRunsAfter;
        bool badRun;
    };
    // A heartbeat of nullptr means no file, and "beat" is replaced by beatLine(1700000100000).
    // Unreadable or empty heartbeats do not count as a bad run. With five runs kept before, a new
    // bad run still leaves five.
    const Case cases[] = {
        {"first start", nullptr, false, 0, 0, false},
        {"clean", "beat", true, 0, 0, false},
        {"crashed", "beat", false, 0, 1, true},
        {"crashed with five kept", "beat", false, 5, 5, true},
        {"empty object", "{}", false, 0, 0, false},
        {"a list", "[]", false, 0, 0, false},
        {"broken text", "{\"time\":", false, 0, 0, false},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        RunJournal journal(dir.filePath(u"diagnostics"_s));
        // The folder is made only when some file has to be written; otherwise begin must create it
        // itself.
        if (c.heartbeat || c.cleanExit || c.badRunsBefore) QDir().mkpath(journal.folder());
        if (c.heartbeat)
            write(journal.heartbeatFile(), qstrcmp(c.heartbeat, "beat") == 0 ? beatLine(1700000100000) : QByteArray(c.heartbeat));
        if (c.cleanExit) write(journal.cleanExitFile(), "{\"time\":1,\"how\":\"quit\"}");
        QByteArray kept;
        // Kept runs are written with times 1600000000000 up to +4. After begin the new run heads
        // the list and the last one is +1, so +0 was dropped.
        for (int i = 0; i < c.badRunsBefore; ++i) kept += beatLine(1600000000000 + i) + '\n';
        if (c.badRunsBefore) write(journal.badRunsFile(), kept);

        const auto bad = runTask(journal.begin(), 10s);
        EXPECT_EQ(bad.has_value(), c.badRun) << c.name;
        EXPECT_TRUE(QDir(journal.folder()).exists()) << c.name;
        // In every case begin removes both the heartbeat and the clean-exit file, so the next
        // start judges only this run.
        EXPECT_FALSE(QFile::exists(journal.heartbeatFile())) << c.name;
        EXPECT_FALSE(QFile::exists(journal.cleanExitFile())) << c.name;
        const auto runs = runTask(journal.badRuns(), 10s);
        EXPECT_EQ(runs.size(), c.badRunsAfter) << c.name;
        // Newest first: the run that just ended badly heads the list, the oldest kept one went.
        if (c.badRun) {
            EXPECT_EQ(runs.first().time.toMSecsSinceEpoch(), 1700000100000) << c.name;
        }
        if (c.badRunsBefore == 5) {
            EXPECT_EQ(runs.last().time.toMSecsSinceEpoch(), 1600000000001) << c.name;
        }
    }
}

TEST(RunJournal, HeartbeatsReadBackAsWritten) {
    Heartbeat beat;
    beat.time = QDateTime::fromMSecsSinceEpoch(1700000030000);
    beat.started = QDateTime::fromMSecsSinceEpoch(1700000000000);
    beat.version = u"2.1.70"_s;
    beat.build = u"118"_s;
    // rss is set here, so max_rss is missing from the text for lack of its own figure, not for
    // lack of any memory value.
    beat.rss = 1 << 20;
    beat.process = {{u"ws"_s, 5}, {u"handles"_s, 7}};
    beat.frames = {3, 1, 2.25, 40.0, 1.0, 2.0};
    beat.memory = u"line one\nline two"_s;
    Heartbeat earlier = beat;
    earlier.time = beat.started;
    // The trend holds the compact form of a beat whose time equals started.
    beat.trend = {earlier.compact()};
    const std::string text = json::write(beat.toJson());
    // Frame times keep one decimal, half away from zero; no max_rss without a figure.
    EXPECT_NE(text.find("\"build_avg\":2.3"), std::string::npos) << text;
    EXPECT_EQ(text.find("max_rss"), std::string::npos) << text;
    const auto back = Heartbeat::parse(QByteArray::fromStdString(text));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->process, beat.process);
    EXPECT_EQ(back->memory, beat.memory);
    EXPECT_EQ(back->trend.size(), 1);
    // uptimeMs is time minus started: 1700000030000 − 1700000000000 = 30000.
    EXPECT_EQ(back->uptimeMs(), 30000);
    // A real number of milliseconds reads as that integer.
    EXPECT_EQ(Heartbeat::parse("{\"time\":1.7e12,\"started\":1.7e12}")->time.toMSecsSinceEpoch(), 1700000000000);
}

TEST(WatchdogLog, MergesTheLinesOfOneFreezeAndReadsCrashes) {
    const QList<QByteArray> lines{
        R"({"event":"watch","time":1})",
        R"({"event":"freeze","start":5000,"after":5.0,"ws":100})",
        R"({"event":"freeze","start":5000,"after":15.0,"no_dump":"one an hour"})",
        R"({"event":"end","start":5000,"seconds":17.5})",
        R"({"event":"freeze","start":5000,"after":60.0})",  // after its end: changes nothing
        R"({"event":"freeze","start":9000,"after":5.1,"dump":"freeze-1.dmp"})",
        R"({"event":"crash","time":7000,"code":"0xc0000005","module":"libapp.so+0x10","ws":1,"ending":true,"dump":"crash-1.dmp"})",
        R"({"event":"crash","code":"abort"})",  // no time: skipped
        R"({"event":"crash","time":8000})",
        "not json",
    };
    // Lines are grouped by start: the freeze at 5000 takes ws from its first line and the no-dump
    // reason from its second, and the end line sets seconds 17.5. Freezes and crashes both come
    // out newest first. A crash without time is skipped, a missing code reads "?", and ending true
    // becomes whileQuitting.
    const WatchdogLog log = WatchdogLog::parse(lines);
    ASSERT_EQ(log.freezes.size(), 2);
    EXPECT_EQ(log.freezes[0].start.toMSecsSinceEpoch(), 9000);
    EXPECT_FALSE(log.freezes[0].ended);
    EXPECT_EQ(log.freezes[0].dump, u"freeze-1.dmp"_s);
    const FreezeRecord& first = log.freezes[1];
    EXPECT_TRUE(first.ended);
    EXPECT_DOUBLE_EQ(first.seconds, 17.5);
    EXPECT_EQ(first.counters, (ProcessFigures{{u"ws"_s, 100}}));  // kept from the line that had them
    EXPECT_EQ(first.noDumpReason, u"one an hour"_s);
    ASSERT_EQ(log.crashes.size(), 2);
    EXPECT_EQ(log.crashes[0].time.toMSecsSinceEpoch(), 8000);
    EXPECT_EQ(log.crashes[0].code, u"?"_s);
    EXPECT_TRUE(log.crashes[1].whileQuitting);
    EXPECT_EQ(log.crashes[1].module, u"libapp.so+0x10"_s);
    EXPECT_EQ(log.crashes[1].dump, u"crash-1.dmp"_s);
}

TEST(RunWatch, ArmsTheWatchdogPingsItAndMarksTheCleanExitOnce) {
    QTemporaryDir dir;
    RecordedRunner runner;
    RunWatch::Setup setup;
    setup.journal = std::make_shared<RunJournal>(dir.filePath(u"diagnostics"_s));
    setup.call = runner.call();
    // A 20 ms period lets two pings arrive well within the 5 s spin.
    setup.alivePeriod = 20ms;
    RunWatch watch(setup);
    // start must call watchdogStart first, with the journal folder's absolute path, and write the
    // first heartbeat before it returns.
    runTask(watch.start(), 10s);

    ASSERT_FALSE(runner.calls->isEmpty());
    EXPECT_EQ(runner.calls->first(), u"watchdogStart"_s);
    EXPECT_EQ(runner.arguments->first().toString(), QDir(setup.journal->folder()).absolutePath());
    // The first heartbeat is there at once, with the program's integer counters only.
    const auto first = Heartbeat::parse(read(setup.journal->heartbeatFile()));
    ASSERT_TRUE(first);
    // The "odd" string counter from the runner is dropped, and the integers are kept.
    EXPECT_EQ(first->process, (ProcessFigures{{u"threads"_s, 9}, {u"ws"_s, 1000}}));
    EXPECT_TRUE(first->trend.isEmpty());
    EXPECT_TRUE(spinUntil([&] { return runner.calls->count(u"alive"_s) >= 2; }, 5s));

    // ending is called twice to show that watchdogStop goes out only once and the clean exit is
    // written as quit.
    runTask(watch.ending(), 10s);
    runTask(watch.ending(), 10s);
    EXPECT_EQ(runner.calls->count(u"watchdogStop"_s), 1);
    const auto clean = json::parseObject(read(setup.journal->cleanExitFile()));
    ASSERT_TRUE(clean);
    EXPECT_EQ(json::stringOf(*clean, "how"), u"quit"_s);
    // Ended: no more pings, and a beat writes nothing.
    const qsizetype pings = runner.calls->count(u"alive"_s);
    // The heartbeat file is removed first, so its absence after beat shows the ended watch wrote
    // nothing.
    QFile::remove(setup.journal->heartbeatFile());
    runTask(watch.beat(), 10s);
    EXPECT_FALSE(QFile::exists(setup.journal->heartbeatFile()));
    EXPECT_FALSE(spinUntil([&] { return runner.calls->count(u"alive"_s) > pings; }, 100ms));
}

TEST(RunWatch, TheTrendHoldsTheTenBeatsBefore) {
    QTemporaryDir dir;
    RecordedRunner runner;
    runner.served = false;  // no program: no counters, and no failure either
    RunWatch::Setup setup;
    setup.journal = std::make_shared<RunJournal>(dir.filePath(u"diagnostics"_s));
    setup.call = runner.call();
    RunWatch watch(setup);
    runTask(watch.start(), 10s);
    // start writes one beat and these make eleven more. The twelfth holds a trend of trendLength
    // earlier beats, ten by the test's name.
    for (int i = 0; i < 11; ++i) runTask(watch.beat(), 10s);
    const auto twelfth = Heartbeat::parse(read(setup.journal->heartbeatFile()));
    ASSERT_TRUE(twelfth);
    EXPECT_EQ(twelfth->trend.size(), RunWatch::trendLength);
    // With the channel unserved there are no counters, so the process key is left out of the JSON,
    // not written empty.
    EXPECT_TRUE(twelfth->process.isEmpty());
    EXPECT_FALSE(read(setup.journal->heartbeatFile()).contains("\"process\""));
    EXPECT_EQ(twelfth->frames, FrameStats{});
}

TEST(FrameCounter, CountsFramesOver33MsAsSlow) {
    FrameCounter counter;
    // Timings are in microseconds: 33001 reads as 33.001 ms. A frame of exactly 33 ms is not slow,
    // and the raster average is (1000 + 3000) / 2 = 2.0 ms.
    counter.add(33000, 1000);
    counter.add(33001, 3000);
    const FrameStats stats = counter.take();
    EXPECT_EQ(stats.count, 2);
    EXPECT_EQ(stats.slow, 1);
    EXPECT_DOUBLE_EQ(stats.rasterAverage, 2.0);
    EXPECT_DOUBLE_EQ(stats.buildMaximum, 33.001);
    // take resets the counter, so a second take is empty.
    EXPECT_EQ(counter.take(), FrameStats{});
}
