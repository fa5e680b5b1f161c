#include "program_world.h"

#include <QDir>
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

Run runProgram(const QString& program, const ProgramWorld& world) {
    QProcess process;
    process.setProcessEnvironment(world.environment());
    process.start(program, {});
    EXPECT_TRUE(process.waitForFinished(15000)) << "the program did not end";
    return {process.exitCode(), process.exitStatus(), QString::fromLocal8Bit(process.readAllStandardError())};
}

// A copy of the program alone in a folder, so it looks for the library beside itself.
QString copyProgramInto(const QTemporaryDir& dir) {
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
    EXPECT_FALSE(process.waitForFinished(1500)) << process.readAllStandardError().toStdString();
    ::kill(pid_t(process.processId()), SIGTERM);
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
}
