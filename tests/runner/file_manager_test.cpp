// The file manager's calls against a bus of the test's own, with the file manager served on
// the same thread: an answer can only arrive while the caller's loop runs.

#include "platform/desktop/file_manager.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Handles only ShowItems: it records the first argument's string list and sends an empty reply.
// Returning false for anything else leaves that message unhandled.
class FakeFileManager final : public QDBusVirtualObject {
public:
    QStringList shown;
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() != u"ShowItems"_s) return false;
        shown += message.arguments().value(0).toStringList();
        connection.send(message.createReply());
        return true;
    }
};

struct FileManagerCalls : ::testing::Test {
    QProcess daemon;
    FakeFileManager manager;
    QTemporaryDir dir;

    // Starts a private bus daemon and reads its address from standard output up to the first
    // newline, skipping the test when no daemon can be started.
    void SetUp() override {
        daemon.start(u"dbus-daemon"_s, {u"--session"_s, u"--nofork"_s, u"--print-address=1"_s});
        if (!daemon.waitForStarted(5000)) GTEST_SKIP() << "no dbus-daemon";
        QByteArray address;
        while (!address.contains('\n') && daemon.waitForReadyRead(5000)) address += daemon.readAllStandardOutput();
        ASSERT_FALSE(address.trimmed().isEmpty());
        // Before anything in this process opens the session bus.
        qputenv("DBUS_SESSION_BUS_ADDRESS", address.trimmed());
        // The service sits on this same thread, so it can reply only while the caller's event loop
        // runs.
        auto service = QDBusConnection::connectToBus(QString::fromUtf8(address.trimmed()), u"file-manager"_s);
        ASSERT_TRUE(service.isConnected());
        ASSERT_TRUE(service.registerVirtualObject(u"/org/freedesktop/FileManager1"_s, &manager));
        ASSERT_TRUE(service.registerService(u"org.freedesktop.FileManager1"_s));
    }
    void TearDown() override {
        QDBusConnection::disconnectFromBus(u"file-manager"_s);
        daemon.kill();
        daemon.waitForFinished(2000);
    }

    // Pumps events in slices of up to 10 ms for at most 5 s, because that is the only way the
    // reply can be handled here, and returns the answer or nullopt.
    static std::optional<bool> waitFor(std::optional<bool>& answer) {
        QElapsedTimer clock;
        clock.start();
        while (!answer && clock.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return answer;
    }
};

}  // namespace

TEST_F(FileManagerCalls, ShowInFolderReturnsAtOnceAndAnswersWhenTheManagerReplies) {
    const QString file = dir.filePath(u"report.pdf"_s);
    QFile(file).open(QIODevice::WriteOnly);
    std::optional<bool> answer;
    QElapsedTimer clock;
    clock.start();
    desktop::showInFolder(file, [&](bool ok) { answer = ok; });
    EXPECT_LT(clock.elapsed(), 1000);  // a blocking call would wait here for the whole timeout
    // The callback must not have run before showInFolder returned.
    EXPECT_FALSE(answer);
    EXPECT_EQ(waitFor(answer), true);
    // The item is sent as a file URL, not as a bare path.
    EXPECT_EQ(manager.shown, QStringList{QUrl::fromLocalFile(file).toString()});
}

// For a missing file both calls still answer only later, through the event loop, and the manager
// receives nothing.
TEST_F(FileManagerCalls, RefusalsAnswerFalseAfterTheCallReturned) {
    std::optional<bool> shown, opened;
    desktop::showInFolder(dir.filePath(u"missing"_s), [&](bool ok) { shown = ok; });
    desktop::openWith(dir.filePath(u"missing"_s), 0, [&](bool ok) { opened = ok; });
    EXPECT_FALSE(shown);
    EXPECT_FALSE(opened);
    EXPECT_EQ(waitFor(shown), false);
    EXPECT_EQ(waitFor(opened), false);
    EXPECT_TRUE(manager.shown.isEmpty());
}
