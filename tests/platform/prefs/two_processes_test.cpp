// Two processes on one preference file: the test program runs itself a second
// time as the other process.
#include "prefs_test_support.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using prefstest::openStore;
using testsupport::runTask;

namespace {

constexpr char otherProcessFile[] = "RAVLEN_PREFS_OTHER_PROCESS_FILE";
constexpr int keysEach = 20;

// The other process's side; skipped in an ordinary run.
TEST(PrefsOtherProcess, AnswersAndWritesItsKeys) {
    const QString path = qEnvironmentVariable(otherProcessFile);
    if (path.isEmpty()) GTEST_SKIP() << "runs only as the other process";
    auto store = openStore(path);
    const auto greeting = store->getString(u"parent"_s);
    ASSERT_TRUE(greeting);
    runTask(store->setString(u"child"_s, *greeting + u" back"_s));
    for (int i = 0; i < keysEach; ++i) runTask(store->setInt(u"c%1"_s.arg(i), i));
}

TEST(PrefsTwoProcesses, SeeEachOthersWritesAfterReload) {
    QTemporaryDir folder;
    const QString path = folder.path() + u"/preferences.json"_s;
    auto store = openStore(path);
    runTask(store->setString(u"parent"_s, u"hello"_s));

    QProcess other;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(otherProcessFile), path);
    other.setProcessEnvironment(environment);
    other.setProcessChannelMode(QProcess::MergedChannels);
    other.start(QCoreApplication::applicationFilePath(), {u"--gtest_filter=PrefsOtherProcess.*"_s});
    ASSERT_TRUE(other.waitForStarted(10000));
    // Both write at the same time; neither may erase the other's keys.
    for (int i = 0; i < keysEach; ++i) runTask(store->setInt(u"p%1"_s.arg(i), i));
    // The event loop above may already have seen it finish, so no waitForFinished.
    ASSERT_TRUE(
        testsupport::spinUntil([&] { return other.state() == QProcess::NotRunning; }, std::chrono::seconds(30)));
    const QByteArray output = other.readAll();
    ASSERT_EQ(other.exitCode(), 0) << output.constData();
    ASSERT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.constData();

    EXPECT_EQ(store->getString(u"child"_s), std::nullopt);  // memory until a reload
    runTask(store->reload());
    EXPECT_EQ(store->getString(u"child"_s), u"hello back"_s);
    for (int i = 0; i < keysEach; ++i) {
        EXPECT_EQ(store->getInt(u"p%1"_s.arg(i)), i);
        EXPECT_EQ(store->getInt(u"c%1"_s.arg(i)), i);
    }
}

}  // namespace
