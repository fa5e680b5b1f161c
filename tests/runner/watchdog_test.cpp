/*
 * Tests Watchdog through a fixture that replaces its clocks, process counters, debugger check and
 * dump writer with fakes and turns its own thread off, so each test steps time with advance and
 * makes the watchdog check with look(). Results are read back from freezes.log and clean_exit in
 * the folder passed to start. The cases cover the five-second threshold, the freeze lines at 5, 15
 * and 60 s with one dump at 15, the end line after a ping, disarming, the first clean-exit reason
 * winning, moving the folder on a later start, calls made before any start, and file permissions.
 */
#include "runner/watchdog.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// A watchdog on a fake clock whose watch thread the test plays, one look at a time.
struct FakeClockWatchdog : ::testing::Test {
    QTemporaryDir dir;
    // Both clocks start at fixed values and advance moves them together, so a freeze's unix start
    // is known exactly.
    std::int64_t monotonic = 1'000'000;
    std::uint64_t unix = 1'700'000'000'000;
    // Counts writeFreezeDump calls, to check how many dumps a freeze caused.
    int dumps = 0;
    std::unique_ptr<Watchdog> watchdog;

    void SetUp() override {
        Watchdog::Environment env;
        env.monotonicMs = [this] { return monotonic; };
        env.unixMs = [this] { return unix; };
        env.counters = [] { return ProcessCounters{1, 2, 3, 4, 0, 0, 5}; };
        env.debuggerAttached = [] { return false; };
        env.writeFreezeDump = [this](const std::string&) {
            // ++dumps is at least 1, so the second field is always true here.
            return FreezeDump{"freeze-20240101-120000.dmp", ++dumps > 0};
        };
        // No background thread runs; look() happens only when a test calls it.
        env.runThread = false;
        watchdog = std::make_unique<Watchdog>(env);
        watchdog->start(dir.path().toStdString());
        // The ping sets the reference point at the initial monotonic time, so every freeze below
        // is measured from here.
        watchdog->ping();
    }
    void advance(std::int64_t ms) {
        monotonic += ms;
        unix += std::uint64_t(ms);
    }
    // Looks every 500 ms over the given span.
    void freezeFor(std::int64_t ms) {
        // Advances before each look, so a span of 20000 ms makes 40 looks, the last at exactly
        // +20000 ms; a span that is not a multiple of 500 is rounded up by one more look.
        for (std::int64_t t = 0; t < ms; t += 500) {
            advance(500);
            watchdog->look();
        }
    }
    QStringList lines() const {
        QFile log(dir.filePath(u"freezes.log"_s));
        if (!log.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
};

const QString counters = u"\"ws\":1,\"peak_ws\":2,\"private\":3,\"handles\":4,\"gdi\":0,\"user\":0,\"threads\":5"_s;

}  // namespace

// 4999 ms writes nothing, and one more millisecond reaches 5000 and writes the first line with
// after 5.0, so the threshold is inclusive.
TEST_F(FakeClockWatchdog, GapJustUnderFiveSecondsWritesNothing) {
    advance(4999);
    watchdog->look();
    EXPECT_TRUE(lines().isEmpty());
    advance(1);
    watchdog->look();
    ASSERT_EQ(lines().size(), 1);
    EXPECT_TRUE(lines()[0].contains(u"\"after\":5.0,"_s)) << lines()[0].toStdString();
}

TEST_F(FakeClockWatchdog, LongFreezeWritesItsFourLinesWithOneStart) {
    // No time has passed since the ping in SetUp, so this is the freeze's start as every line
    // reports it.
    const std::uint64_t start = unix;
    const QString thread = QString::number(watchdog->uiThread());
    freezeFor(70000);
    // The ping comes at +70000 ms and the look at +70500, yet the end line says 70.0, so the
    // freeze ends at the ping rather than at the look that notices it.
    watchdog->ping();
    advance(500);
    watchdog->look();
    const QString s = QString::number(start);
    const QStringList expected{
        u"{\"event\":\"freeze\",\"start\":%1,\"after\":5.0,\"thread\":%2,%3}"_s.arg(s, thread, counters),
        u"{\"event\":\"freeze\",\"start\":%1,\"after\":15.0,\"thread\":%2,%3,\"dump\":\"freeze-20240101-120000.dmp\"}"_s
            .arg(s, thread, counters),
        u"{\"event\":\"freeze\",\"start\":%1,\"after\":60.0,\"thread\":%2,%3}"_s.arg(s, thread, counters),
        u"{\"event\":\"end\",\"start\":%1,\"seconds\":70.0,%2}"_s.arg(s, counters),
    };
    EXPECT_EQ(lines(), expected);
    // 140 looks ran past the 15 s mark, yet only one dump was written.
    EXPECT_EQ(dumps, 1);
}

TEST_F(FakeClockWatchdog, ShortFreezeStopsTheSequenceWhereItEnds) {
    // At 20 s the freeze passed the 5 and 15 s marks but not 60, so exactly three lines are
    // expected, the last being the end line.
    freezeFor(20000);
    watchdog->ping();
    advance(500);
    watchdog->look();
    const QStringList written = lines();
    ASSERT_EQ(written.size(), 3);
    EXPECT_TRUE(written[1].contains(u"\"after\":15.0"_s));
    EXPECT_TRUE(written[2].startsWith(u"{\"event\":\"end\""_s));
    EXPECT_TRUE(written[2].contains(u"\"seconds\":20.0,"_s)) << written[2].toStdString();
}

TEST_F(FakeClockWatchdog, DisarmWritesOnceAndSilencesFreezes) {
    // Only the first disarm is written; the second, with another reason, adds nothing.
    watchdog->disarm(Watchdog::appStopReason);
    watchdog->disarm("window-destroyed");
    watchdog->stop();
    freezeFor(20000);
    // The time is unix - 20000 because freezeFor moved the clock 20 s after the disarm; that
    // freeze, after disarm and stop, adds no line.
    EXPECT_EQ(lines(), QStringList{u"{\"event\":\"disarm\",\"time\":%1,\"how\":\"app-stop\"}"_s.arg(unix - 20000)});
}

TEST_F(FakeClockWatchdog, CleanExitKeepsTheFirstReason) {
    watchdog->recordCleanExit("session-end");
    watchdog->recordCleanExit("loop-end");
    QFile file(dir.filePath(u"clean_exit"_s));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The second recordCleanExit with another reason leaves the file as the first wrote it, with
    // the time of that first call.
    EXPECT_EQ(file.readAll(), u"{\"time\":%1,\"how\":\"session-end\"}\n"_s.arg(unix).toUtf8());
}

TEST_F(FakeClockWatchdog, LaterStartOnlyMovesTheFolder) {
    QTemporaryDir second;
    watchdog->start(second.path().toStdString());
    freezeFor(5000);
    // The 5000 ms freeze reaches the threshold, yet the first folder stays empty because the log
    // now goes to the second one.
    EXPECT_TRUE(lines().isEmpty());
    EXPECT_TRUE(QFile::exists(second.filePath(u"freezes.log"_s)));
}

TEST(Watchdog, NothingWrittenBeforeStartAndStopReturnsAtOnce) {
    auto env = Watchdog::systemEnvironment();
    env.installCrashHooks = nullptr;
    Watchdog watchdog(env);
    // -1 means no ping has been seen.
    EXPECT_EQ(watchdog.pingAge(), -1);
    watchdog.disarm("loop-end");
    watchdog.recordCleanExit("loop-end");
    watchdog.stop();
    // disarm before start is not recorded, and stop without a start still returns.
    EXPECT_FALSE(watchdog.isDisarmed());
}

namespace {

// Keeps the permission bits including setuid, setgid and sticky, dropping the file type; a failed
// stat gives 0, which matches no expected mode.
unsigned modeOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

}  // namespace

TEST_F(FakeClockWatchdog, TheFolderAndTheLogAreTheUsersAloneEvenWhenTheyWereOpenBefore) {
    // As an older version left them: a folder and a log every user could read.
    QTemporaryDir older;
    const QString log = older.filePath(u"freezes.log"_s);
    ::chmod(QFile::encodeName(older.path()).constData(), 0755);
    // The temporary QFile creates an empty log and closes it when destroyed, so the chmod below
    // finds the file.
    QFile(log).open(QIODevice::WriteOnly);
    ::chmod(QFile::encodeName(log).constData(), 0644);
    watchdog->start(older.path().toStdString());
    watchdog->disarm(Watchdog::appStopReason);
    watchdog->recordCleanExit("loop-end");
    // start narrows the folder from 0755 to 0700 and the existing log from 0644 to 0600, and
    // clean_exit is created at 0600.
    EXPECT_EQ(modeOf(older.path()), 0700u);
    EXPECT_EQ(modeOf(log), 0600u);
    EXPECT_EQ(modeOf(older.filePath(u"clean_exit"_s)), 0600u);
}
