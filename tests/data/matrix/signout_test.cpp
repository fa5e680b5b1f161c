/*
 * Tests signing out while the homeserver cannot be reached. A local sign-out still signs this
 * device out and deletes its files, while signing out everywhere signs out here and then fails
 * with a network error. The helper builds a service over a stored session and initializes it. Only
 * then does it write an avatar file, whose removal shows that the sign-out cleared the cache.
 */
#include "service_fixture.h"

#include "data/matrix/matrix_chat_service.h"
#include "platform/matrix/store.h"

using namespace servicetest;
using testsupport::runTask;

namespace {

// A service over a stored session whose homeserver nobody answers for.
struct UnreachableService {
    QTemporaryDir dir;
    std::unique_ptr<MatrixChatService> service;

    UnreachableService() {
        const QString path = dir.filePath(u"matrix.sqlite"_s);
        {
            auto store = runTask(matrix::Store::open(path));
            runTask(store->saveSession(
                matrix::Session{me, u"DEV"_s, u"token"_s, QUrl(u"http://127.0.0.1:1"_s), std::nullopt}));
        }
        matrix::ClientSettings settings;
        settings.storePath = path;
        settings.outboxFolder = dir.filePath(u"cache/outbox"_s);
        settings.homeserver = QUrl(u"http://127.0.0.1:1"_s);
        auto client = runTask(matrix::Client::open(MatrixChatService::clientSettings(settings)));
        service = std::make_unique<MatrixChatService>(MatrixChatService::Setup{
            client, dir.filePath(u"cache"_s), ClientInfo::current(), dir.filePath(u"cache/media"_s), nullptr, {}});
        runTask(service->init());
        QDir(dir.path()).mkpath(u"cache/media/avatars"_s);
        QFile(dir.filePath(u"cache/media/avatars/a"_s)).open(QIODevice::WriteOnly);
    }
    // Disposes with a 20-second limit on the wait.
    ~UnreachableService() { runTask(service->dispose(), std::chrono::seconds(20)); }
    bool signedIn() {
        bool in = true;
        // The listener runs during listen with the current state. The subscription is a local that
        // goes out of scope on return.
        auto subscription = service->loggedIn().listen([&](bool v) { in = v; });
        return in;
    }
};

}  // namespace

TEST(SignOut, WithTheServerUnreachableThisDeviceSignsOutAndItsFilesGo) {
    UnreachableService s;
    ASSERT_TRUE(s.signedIn());
    // Allows up to 30 seconds for the sign-out to finish.
    runTask(s.service->logout(), std::chrono::seconds(30));
    EXPECT_FALSE(s.signedIn());
    EXPECT_TRUE(testsupport::spinUntil([&] { return !QFileInfo::exists(s.dir.filePath(u"cache/media/avatars/a"_s)); }));
}

// Signing out everywhere that only reached this device is no success: the other devices are
// still signed in.
TEST(SignOut, EverywhereThatReachedNoServerSignsOutHereAndSaysSo) {
    UnreachableService s;
    try {
        runTask(s.service->logoutEverywhere(), std::chrono::seconds(30));
        ADD_FAILURE() << "no failure";
    } catch (const ChatException& e) {
        EXPECT_EQ(e.error(), ChatError::network);
    }
    // This device is signed out even though the call failed.
    EXPECT_FALSE(s.signedIn());
    EXPECT_TRUE(testsupport::spinUntil([&] { return !QFileInfo::exists(s.dir.filePath(u"cache/media/avatars/a"_s)); }));
}
