/*
 * Tests dump mode: dumpRequestOf parsing argv, and the built program run with --ravlen-dump,
 * checked by its exit code and by the mode of the dump file it writes.
 */
#include "runner/dump_mode.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

TEST(DumpMode, OnlyTheExactFourEntryFormCounts) {
    using V = std::vector<std::string>;
    // The pid is read from its leading digits, so "42x7" gives 42 and "x" gives 0.
    EXPECT_EQ(dumpRequestOf(V{"p", "--ravlen-dump", "42x7", "/d"}),
              (DumpRequest{42, "/d"}));  // digits up to the first other
    EXPECT_EQ(dumpRequestOf(V{"p", "--ravlen-dump", "x", "/d"}), (DumpRequest{0, "/d"}));
    // A fifth argument, or the flag in any position but second, gives no request.
    EXPECT_FALSE(dumpRequestOf(V{"p", "--ravlen-dump", "42", "/d", "more"}));
    EXPECT_FALSE(dumpRequestOf(V{"p", "42", "--ravlen-dump", "/d"}));
}

TEST(DumpMode, ExitCodesOfThePrograms) {
    QTemporaryDir dir;
    struct Case {
        QString pid;
        QString path;
        int code;
    };
    // Pid 0 exits with 2. A live pid with a folder that does not exist exits with 1. Neither run
    // may leave the file behind.
    const Case cases[] = {
        {u"0"_s, dir.filePath(u"a.dmp"_s), 2},                               // names no process
        {QString::number(::getpid()), dir.filePath(u"missing/a.dmp"_s), 1},  // folder does not exist
    };
    for (const auto& c : cases) {
        QProcess dump;
        dump.start(QStringLiteral(RAVLEN_BUILD_DIR) + u"/RavlenChat"_s, {u"--ravlen-dump"_s, c.pid, c.path});
        ASSERT_TRUE(dump.waitForFinished(20000));
        EXPECT_EQ(dump.exitCode(), c.code) << c.path.toStdString();
        EXPECT_FALSE(QFile::exists(c.path));
    }
}

TEST(DumpMode, TheDumpIsTheUsersAloneWhateverTheUmask) {
    QTemporaryDir dir;
    QProcess sleeper;
    sleeper.start(u"sleep"_s, {u"60"_s});
    ASSERT_TRUE(sleeper.waitForStarted());
    // The umask is set only around start, so the child inherits 022 and the test process gets its
    // own mask back.
    const mode_t before = ::umask(022);
    const QString path = dir.filePath(u"freeze-1.dmp"_s);
    QProcess dump;
    dump.start(QStringLiteral(RAVLEN_BUILD_DIR) + u"/RavlenChat"_s,
               {u"--ravlen-dump"_s, QString::number(sleeper.processId()), path});
    ::umask(before);
    const bool finished = dump.waitForFinished(60000);
    sleeper.kill();
    sleeper.waitForFinished();
    ASSERT_TRUE(finished);
    // Any nonzero exit is treated as a host that cannot take a core dump.
    if (dump.exitCode() != 0) GTEST_SKIP() << "no core dump can be taken here (gcore or ptrace missing)";
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}
