/*
 * Tests the single-instance machinery from its message format up to whole started programs. The
 * first test checks encodeHandOver and decodeHandOver on a round trip, on input cut short and on
 * input that must be refused; the second points XDG_RUNTIME_DIR at a temporary folder to check
 * that instanceFolder refuses a folder other users can enter. Two process tests start the built
 * program in a ProgramWorld: a second start must hand its arguments over and exit 0, and it must
 * give up with an error while a foreign process holds the lock. The last bounds the total wait of
 * claimInstance against a listener that never reads.
 */
#include "program_world.h"
#include "runner/single_instance.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using runnertest::program;
using runnertest::ProgramWorld;

namespace {

// Resolves the instance folder inside the given temporary runtime folder; an empty optional means
// instanceFolder refused it, and the reason it wrote is dropped.
std::optional<QString> folderIn(const QTemporaryDir& runtime) {
    QString why;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    auto folder = instanceFolder(&why);
    // Cleared again at once so later tests in the same process do not resolve into a folder that
    // is about to be deleted.
    qunsetenv("XDG_RUNTIME_DIR");
    return folder;
}

// Waits until someone else holds the instance lock of the folder.
bool lockTakenElsewhere(const QString& folder) {
    // Polls every 20 ms for up to 20 s.
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 20000) {
        // A failed take means another holder has the lock; a successful one only means the holder
        // has not got there yet, so the loop tries again.
        if (!InstanceLock::tryTake(folder)) return true;
        QThread::msleep(20);
    }
    return false;
}

}  // namespace

// The arguments include an empty string so the round trip shows that empty arguments survive
// encoding.
TEST(HandOverMessage, LimitsWhatItCarries) {
    const QStringList arguments{u"--autostart"_s, u"com.ravlen.chat://join/abc"_s, QString()};
    const QByteArray bytes = encodeHandOver(arguments);
    // Starts true so that the check below proves decodeHandOver clears it on input that is merely
    // incomplete.
    bool invalid = true;
    EXPECT_EQ(decodeHandOver(bytes, &invalid), arguments);
    // Dropping the last three bytes leaves a message that is cut short, which must yield no
    // arguments without being marked invalid.
    EXPECT_FALSE(decodeHandOver(bytes.left(bytes.size() - 3), &invalid));  // incomplete: wait for more
    EXPECT_FALSE(invalid);
    struct Case {
        const char* why;
        QByteArray bytes;
    };
    const Case refused[] = {
        {"another header", "GET / HTTP/1.1\r\n"_ba},
        {"too many arguments", encodeHandOver(QStringList(maxHandOverArguments + 1, u"x"_s))},
        {"an argument too long", encodeHandOver({QString(maxHandOverArgumentBytes + 1, u'x')})},
        {"bytes after the end", bytes + "x"},
    };
    // Each refused case must both yield no arguments and set invalid, unlike the truncated message
    // above.
    for (const auto& c : refused) {
        EXPECT_FALSE(decodeHandOver(c.bytes, &invalid)) << c.why;
        EXPECT_TRUE(invalid) << c.why;
    }
}

// Mode 0755 must be refused with a reason naming other users; after narrowing to 0700 the same
// call returns the folder's path. Both checks are EXPECTs, so the variable is always unset at the
// end.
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
    ProgramWorld world;
    QProcess first;
    first.setProcessEnvironment(world.environment());
    first.start(program(), {u"--autostart"_s});
    // Only shows the program was launched; whether it serves is checked separately below.
    ASSERT_TRUE(first.waitForStarted(5000));
    // The hand-over is what is tested here, not how long a loaded machine takes to start the first.
    ASSERT_TRUE(world.waitUntilServing()) << "the first start never served";
    QProcess second;
    second.setProcessEnvironment(world.environment());
    second.start(program(), {u"com.ravlen.chat://join/abc"_s});
    // The second start must end by itself within 8 s; its stderr is printed below if it exits with
    // a nonzero code.
    ASSERT_TRUE(second.waitForFinished(8000)) << "the second start did not end";
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    // The first must still be running, so the hand-over did not end it; it is then sent SIGTERM
    // and given up to 30 s to finish.
    EXPECT_EQ(first.state(), QProcess::Running);
    ::kill(pid_t(first.processId()), SIGTERM);
    EXPECT_TRUE(first.waitForFinished(30000));
}

// Without a ProgramWorld program running first, the instance folder is made by hand with mode
// 0700, since instanceFolder refuses one open to others.
TEST(SingleInstance, NoSecondInstanceWhileTheLockIsHeld) {
    ProgramWorld world;
    QDir().mkpath(world.instanceFolder());
    ::chmod(QFile::encodeName(world.instanceFolder()).constData(), 0700);
    // Another process holds the lock and never answers on the socket.
    QProcess holder;
    // The flock utility takes the lock on instance.lock and then runs sleep 60, so the lock stays
    // held until the holder is killed at the end.
    holder.start(u"flock"_s, {world.instanceFolder() + u"/instance.lock"_s, u"sleep"_s, u"60"_s});
    ASSERT_TRUE(holder.waitForStarted(5000));
    // waitForStarted returns before flock has the lock, so the test waits until a take from here
    // actually fails.
    ASSERT_TRUE(lockTakenElsewhere(world.instanceFolder()));
    QProcess second;
    second.setProcessEnvironment(world.environment());
    QElapsedTimer clock;
    clock.start();
    second.start(program(), {});
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_NE(second.exitCode(), 0);
    // Fifty tries have 49 gaps of 100 ms, about 4.9 s, so 4.5 s leaves room for timer slack while
    // still proving the program waited rather than giving up at once.
    EXPECT_GE(clock.elapsed(), 4500);  // fifty tries, 100 ms apart
    EXPECT_TRUE(second.readAllStandardError().contains("did not take"));
    holder.kill();
    holder.waitForFinished(5000);
}

// The lock is taken in this test and a raw socket listens at the socket path without ever
// accepting, so connections complete into the backlog but no answer comes. claimInstance must
// report refused, hand back no lock, and finish within handOverLimit plus 2 s in total.
TEST(SingleInstance, AnInstanceThatNeverAnswersCostsTheLimitNotEveryTrysWait) {
    QTemporaryDir runtime;
    const auto folder = folderIn(runtime);
    ASSERT_TRUE(folder);
    // The lock is held and the socket takes connections into its backlog, but nobody reads.
    auto held = InstanceLock::tryTake(*folder);
    // Held for the whole test so claimInstance cannot take the lock itself.
    ASSERT_TRUE(held);
    const QByteArray path = QFile::encodeName(instanceSocketPath(*folder));
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // address was zero-initialised and only the path bytes are copied, so sun_path stays
    // terminated as long as the path is shorter than it.
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // A backlog of 128 lets connects succeed without any accept, which is what makes this listener
    // look alive yet silent.
    ASSERT_EQ(::listen(listener, 128), 0);
    std::optional<InstanceLock> lock;
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(claimInstance(*folder, {u"--autostart"_s}, &lock), InstanceStart::refused);
    EXPECT_FALSE(lock);
    // The bound is the overall limit plus 2 s, not a per-try wait multiplied by the number of
    // tries.
    EXPECT_LT(clock.elapsed(), handOverLimit.count() + 2000);
    ::close(listener);
}
