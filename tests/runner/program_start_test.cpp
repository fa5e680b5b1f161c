#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QString buildDir() { return QStringLiteral(RAVLEN_BUILD_DIR); }

struct Run {
    int exitCode = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
    QString standardError;
};

Run runProgram(const QString& program) {
    QProcess process;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    process.setProcessEnvironment(env);
    process.start(program, {});
    EXPECT_TRUE(process.waitForFinished(15000)) << "the program did not end";
    return {process.exitCode(), process.exitStatus(), QString::fromLocal8Bit(process.readAllStandardError())};
}

// A copy of the program alone in a folder, so it looks for the library beside itself.
QString copyProgramInto(const QTemporaryDir& dir) {
    const QString copy = dir.filePath(u"RavlenChat"_s);
    EXPECT_TRUE(QFile::copy(buildDir() + u"/RavlenChat"_s, copy));
    return copy;
}

}  // namespace

TEST(ProgramStart, MissingLibraryEndsWithAMessage) {
    QTemporaryDir dir;
    const auto run = runProgram(copyProgramInto(dir));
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
    const auto run = runProgram(program);
    EXPECT_EQ(run.status, QProcess::NormalExit);
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(run.standardError.contains(u"cannot be loaded"_s)) << run.standardError.toStdString();
}

TEST(ProgramStart, StaysUpUntilAskedToQuit) {
    QProcess process;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    process.setProcessEnvironment(env);
    process.start(buildDir() + u"/RavlenChat"_s, {u"--autostart"_s});
    ASSERT_TRUE(process.waitForStarted(5000));
    EXPECT_FALSE(process.waitForFinished(1500)) << process.readAllStandardError().toStdString();
    ::kill(pid_t(process.processId()), SIGTERM);
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
}
