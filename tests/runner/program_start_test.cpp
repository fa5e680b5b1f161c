/*
 * Runs the built program as its own process inside a ProgramWorld, whose environment puts its home
 * under world.dir. The tests cover a missing or unloadable data/libapp.so, which must end with a
 * message; staying up until SIGTERM; and a crash that leaves a record, which the next start turns
 * into one bad_runs.jsonl line.
 */
#include "program_world.h"

#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using runnertest::ProgramWorld;

namespace {

struct Run {
    int exitCode = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
    QString standardError;
};

// A run that does not end within 15 s fails the expectation, but the function still returns
// whatever QProcess reports.
Run runProgram(const QString& program, const ProgramWorld& world) {
    QProcess process;
    process.setProcessEnvironment(world.environment());
    process.start(program, {});
    EXPECT_TRUE(process.waitForFinished(15000)) << "the program did not end";
    return {process.exitCode(), process.exitStatus(), QString::fromLocal8Bit(process.readAllStandardError())};
}

// A copy of the program alone in a folder, so it looks for the library beside itself.
QString copyProgramInto(const QTemporaryDir& dir) {
    // Alone in the temporary folder, the copy finds no data folder beside it unless the test makes
    // one.
    const QString copy = dir.filePath(u"RavlenChat"_s);
    EXPECT_TRUE(QFile::copy(runnertest::program(), copy));
    return copy;
}

}  // namespace

TEST(ProgramStart, MissingLibraryEndsWithAMessage) {
    QTemporaryDir dir;
    ProgramWorld world;
    const auto run = runProgram(copyProgramInto(dir), world);
    EXPECT_EQ(run.status, QProcess::NormalExit);
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(run.standardError.contains(u"data/libapp.so is missing"_s)) << run.standardError.toStdString();
}

TEST(ProgramStart, BrokenLibraryEndsWithAMessage) {
    QTemporaryDir dir;
    const auto program = copyProgramInto(dir);
    QDir(dir.path()).mkdir(u"data"_s);
    QFile broken(dir.filePath(u"data/libapp.so"_s));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // The file exists at the expected path but is not a loadable library.
    broken.write("not a library");
    broken.close();
    ProgramWorld world;
    const auto run = runProgram(program, world);
    EXPECT_EQ(run.status, QProcess::NormalExit);
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(run.standardError.contains(u"cannot be loaded"_s)) << run.standardError.toStdString();
}

TEST(ProgramStart, StaysUpUntilAskedToQuit) {
    ProgramWorld world;
    QProcess process;
    process.setProcessEnvironment(world.environment());
    process.start(runnertest::program(), {u"--autostart"_s});
    ASSERT_TRUE(process.waitForStarted(5000));
    // Up means serving: a hand-over is answered only from the running event loop, however
    // long a loaded machine takes to get there.
    ASSERT_TRUE(world.waitUntilServing()) << process.readAllStandardError().toStdString();
    // The program must still be running 1.5 s after it started serving.
    EXPECT_FALSE(process.waitForFinished(1500)) << process.readAllStandardError().toStdString();
    ::kill(pid_t(process.processId()), SIGTERM);
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
}

namespace {

// The diagnostics folder the program and the app share, in this world's data home.
QString diagnosticsOf(const ProgramWorld& world) {
    return world.dir.filePath(u"home/.local/share/Ravlen/RavlenChat/diagnostics"_s);
}

QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Polls every 50 ms up to limitMs, then checks once more so that the answer reflects the final
// state.
bool waitForFile(const QString& path, int limitMs = 60000) {
    QElapsedTimer waited;
    waited.start();
    while (!QFile::exists(path) && waited.elapsed() < limitMs) QThread::msleep(50);
    return QFile::exists(path);
}

}  // namespace

// The app arms the program's watchdog as it starts, so a crash leaves its record, and the next
// start keeps the run that ended without exiting.
TEST(ProgramStart, ACrashLeavesItsRecordForTheNextStart) {
    ProgramWorld world;
    const QString diagnostics = diagnosticsOf(world);
    {
        QProcess process;
        process.setProcessEnvironment(world.environment());
        process.start(runnertest::program(), {u"--autostart"_s});
        ASSERT_TRUE(process.waitForStarted(5000));
        ASSERT_TRUE(world.waitUntilServing()) << process.readAllStandardError().toStdString();
        // heartbeat.json appears once the app has armed the watchdog, and by then freezes.log
        // already holds a watch event.
        ASSERT_TRUE(waitForFile(diagnostics + u"/heartbeat.json"_s)) << process.readAllStandardError().toStdString();
        EXPECT_TRUE(contentOf(diagnostics + u"/freezes.log"_s).contains("\"event\":\"watch\""));
        ::kill(pid_t(process.processId()), SIGSEGV);
        ASSERT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitStatus(), QProcess::CrashExit);
    }
    const QByteArray log = contentOf(diagnostics + u"/freezes.log"_s);
    EXPECT_TRUE(log.contains("\"event\":\"crash\"")) << log.toStdString();
    // The crashing run itself does not write bad_runs.jsonl.
    EXPECT_FALSE(QFile::exists(diagnostics + u"/bad_runs.jsonl"_s));

    QProcess again;
    again.setProcessEnvironment(world.environment());
    again.start(runnertest::program(), {u"--autostart"_s});
    ASSERT_TRUE(again.waitForStarted(5000));
    ASSERT_TRUE(world.waitUntilServing()) << again.readAllStandardError().toStdString();
    // The next start writes exactly one line for the run that ended without exiting.
    ASSERT_TRUE(waitForFile(diagnostics + u"/bad_runs.jsonl"_s));
    EXPECT_EQ(contentOf(diagnostics + u"/bad_runs.jsonl"_s).count('\n'), 1);
    ::kill(pid_t(again.processId()), SIGTERM);
    ASSERT_TRUE(again.waitForFinished(30000));
}
