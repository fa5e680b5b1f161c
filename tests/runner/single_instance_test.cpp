#include "runner/single_instance.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

QString program() { return QStringLiteral(RAVLEN_BUILD_DIR) + u"/RavlenChat"_s; }

QProcessEnvironment environmentWith(const QString& runtime) {
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    env.insert(u"XDG_RUNTIME_DIR"_s, runtime);
    return env;
}

}  // namespace

TEST(HandOverMessage, LimitsWhatItCarries) {
    const QStringList arguments{u"--autostart"_s, u"com.ravlen.chat://join/abc"_s, QString()};
    const QByteArray bytes = encodeHandOver(arguments);
    bool invalid = true;
    EXPECT_EQ(decodeHandOver(bytes, &invalid), arguments);
    EXPECT_FALSE(decodeHandOver(bytes.left(bytes.size() - 3), &invalid));   // incomplete: wait for more
    EXPECT_FALSE(invalid);
    struct Case { const char* why; QByteArray bytes; };
    const Case refused[] = {
        {"another header", "GET / HTTP/1.1\r\n"_ba},
        {"too many arguments", encodeHandOver(QStringList(maxHandOverArguments + 1, u"x"_s))},
        {"an argument too long", encodeHandOver({QString(maxHandOverArgumentBytes + 1, u'x')})},
        {"bytes after the end", bytes + "x"},
    };
    for (const auto& c : refused) {
        EXPECT_FALSE(decodeHandOver(c.bytes, &invalid)) << c.why;
        EXPECT_TRUE(invalid) << c.why;
    }
}

TEST(SingleInstance, FolderOpenToOthersIsRefused) {
    QTemporaryDir runtime;
    QDir(runtime.path()).mkdir(u"RavlenChat"_s);
    ::chmod(QFile::encodeName(runtime.filePath(u"RavlenChat"_s)).constData(), 0755);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    QString why;
    EXPECT_FALSE(instanceFolder(&why));
    EXPECT_TRUE(why.contains(u"open to other users"_s));
    ::chmod(QFile::encodeName(runtime.filePath(u"RavlenChat"_s)).constData(), 0700);
    EXPECT_EQ(instanceFolder(&why), runtime.filePath(u"RavlenChat"_s));
    qunsetenv("XDG_RUNTIME_DIR");
}

TEST(SingleInstance, SecondStartHandsOverAndEnds) {
    QTemporaryDir runtime;
    QProcess first;
    first.setProcessEnvironment(environmentWith(runtime.path()));
    first.start(program(), {u"--autostart"_s});
    ASSERT_TRUE(first.waitForStarted(5000));
    // The hand-over is what is tested here, not how long a loaded machine takes to start the first.
    const QString socket = runtime.filePath(u"RavlenChat/instance.sock"_s);
    QElapsedTimer waited;
    waited.start();
    while (!QFile::exists(socket) && waited.elapsed() < 30000) QThread::msleep(20);
    ASSERT_TRUE(QFile::exists(socket)) << "the first start never listened";
    QProcess second;
    second.setProcessEnvironment(environmentWith(runtime.path()));
    second.start(program(), {u"com.ravlen.chat://join/abc"_s});
    ASSERT_TRUE(second.waitForFinished(8000)) << "the second start did not end";
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);
    ::kill(pid_t(first.processId()), SIGTERM);
    EXPECT_TRUE(first.waitForFinished(10000));
}

TEST(SingleInstance, NoSecondInstanceWhileTheLockIsHeld) {
    QTemporaryDir runtime;
    QString why;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    const auto folder = instanceFolder(&why);
    qunsetenv("XDG_RUNTIME_DIR");
    ASSERT_TRUE(folder);
    // Another process holds the lock and never answers on the socket.
    QProcess holder;
    holder.start(u"flock"_s, {*folder + u"/instance.lock"_s, u"sleep"_s, u"30"_s});
    ASSERT_TRUE(holder.waitForStarted(5000));
    QThread::msleep(300);
    QProcess second;
    second.setProcessEnvironment(environmentWith(runtime.path()));
    QElapsedTimer clock;
    clock.start();
    second.start(program(), {});
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_NE(second.exitCode(), 0);
    EXPECT_GE(clock.elapsed(), 4500);   // fifty tries, 100 ms apart
    EXPECT_TRUE(second.readAllStandardError().contains("did not take"));
    holder.kill();
    holder.waitForFinished(5000);
}
