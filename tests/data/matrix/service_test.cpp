/*
 * Tests a MatrixChatService built over a client whose store holds no session. It starts signed out
 * and clears the cached media and the outbox, and calls that have no implementation fail with a
 * named error.
 */
#include "service_fixture.h"

#include "data/matrix/matrix_chat_service.h"

using namespace servicetest;
using testsupport::runTask;

namespace {

std::shared_ptr<matrix::Client> openClient(const QTemporaryDir& dir) {
    matrix::ClientSettings settings;
    settings.storePath = dir.filePath(u"matrix.sqlite"_s);
    settings.outboxFolder = dir.filePath(u"cache/outbox"_s);
    settings.homeserver = QUrl(u"http://127.0.0.1:1"_s);
    // Settings pass through MatrixChatService::clientSettings before the client is opened, and no
    // session is saved first.
    return runTask(matrix::Client::open(MatrixChatService::clientSettings(settings)));
}

}  // namespace

TEST(MatrixChatService, StartsSignedOutWithoutAStoredSessionAndClearsItsCache) {
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(u"cache/media/avatars"_s);
    QDir(dir.path()).mkpath(u"cache/outbox"_s);
    // Leftovers from an earlier account, which must be gone after init.
    QFile(dir.filePath(u"cache/outbox/part"_s)).open(QIODevice::WriteOnly);
    MatrixChatService service({openClient(dir),
                               dir.filePath(u"cache"_s),
                               ClientInfo::current(),
                               dir.filePath(u"cache/media"_s),
                               nullptr,
                               {}});
    runTask(service.init());
    QList<bool> loggedIn;
    auto subscription = service.loggedIn().listen([&](bool v) { loggedIn.append(v); });
    // The listener is called during listen with the current state, so one false is recorded at
    // once.
    EXPECT_EQ(loggedIn, QList<bool>{false});
    // Signed out: nothing of an account is kept, the media cache and the outbox included.
    EXPECT_TRUE(testsupport::spinUntil([&] {
        return !QFileInfo::exists(dir.filePath(u"cache/media"_s)) &&
               !QFileInfo::exists(dir.filePath(u"cache/outbox/part"_s));
    }));
    runTask(service.dispose());
}

TEST(MatrixChatService, TopicsNotBuiltYetFailClearly) {
    QTemporaryDir dir;
    MatrixChatService service({openClient(dir),
                               dir.filePath(u"cache"_s),
                               ClientInfo::current(),
                               dir.filePath(u"cache/media"_s),
                               nullptr,
                               {}});
    try {
        runTask(service.adminSummary());
        ADD_FAILURE() << "no failure";
    } catch (const ChatException& e) {
        EXPECT_EQ(e.error(), ChatError::unknown);
        EXPECT_EQ(e.message(), u"adminSummary: not built yet"_s);
    }
    bool failed = false, done = false;
    // Both the error and the completion callbacks must have run by the time listen returns.
    auto subscription = service.telegramCallRings().listen(
        [](const auto&) {}, [&](std::exception_ptr) { failed = true; }, [&] { done = true; });
    EXPECT_TRUE(failed && done);
    runTask(service.dispose());
}
