/*
 * Runs sign-in, session persistence and sync against a live homeserver. A JWT login is stored and
 * restored without the network. A bad JWT is rejected. Sync delivers another user's invite,
 * messages, receipts and account data. A local update applies like a sync but keeps the sync
 * position. A locked account keeps its session. A stored filter the server does not know is made
 * again. Each test keeps its store in a temporary directory through settingsIn, and the second
 * user acts through a bare Transport with its own token.
 */
#include "platform/json/json.h"
#include "platform/matrix/api/account_data.h"
#include "platform/matrix/api/rooms.h"
#include "platform/matrix/client.h"
#include "platform/matrix/matrix_error.h"
#include "platform/matrix/store.h"
#include "platform/matrix/sync_loop.h"
#include "tests/support/homeserver.h"
#include "tests/support/run_task.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using testsupport::runTask;
using testsupport::spinUntil;

namespace {

namespace api = matrix::api;
namespace bj = boost::json;

// Drops the leading sigil and everything from the first colon: "@anna:example.org" becomes
// "anna:example.org", then "anna".
QString localpartOf(const QString& userId) {
    return userId.mid(1).section(u':', 0, 0);
}

// The sync settings here are also used to build the filter record in the filter test.
matrix::ClientSettings settingsIn(const QTemporaryDir& dir, const QUrl& server) {
    matrix::ClientSettings s;
    s.storePath = dir.filePath(u"matrix.sqlite"_s);
    s.outboxFolder = dir.filePath(u"outbox"_s);
    s.homeserver = server;
    s.sync.minInterval = 200ms;
    s.sync.pollTimeout = 2s;
    return s;
}

// Queries the homeserver before signing in, then logs in with a JWT the test server issues for the
// user's localpart.
std::shared_ptr<matrix::Client> jwtClient(const QTemporaryDir& dir, const testsupport::Homeserver& server,
                                          const testsupport::TestUser& user) {
    auto client = runTask(matrix::Client::open(settingsIn(dir, server.url())));
    runTask(client->checkHomeserver(server.url()));
    runTask(client->loginWithJwt(server.jwtFor(localpartOf(user.userId)), u"Test device"_s));
    return client;
}

// The second user acts through the routes directly, with its own token.
api::Transport transportOf(const testsupport::Homeserver& server, const testsupport::TestUser& user) {
    api::Transport t(server.url(), nullptr);
    t.setAccessToken(user.accessToken);
    return t;
}

// True only when the room is known and the given event is its latest one. A later event from
// anyone makes it false again.
bool roomHasEvent(const matrix::Client& client, const QString& roomId, const QString& eventId) {
    auto room = client.room(roomId);
    return room && room->lastEvent && room->lastEvent->eventId == eventId;
}

}  // namespace

TEST(MatrixSession, JwtLoginIsStoredAndRestoredWithoutTheServer) {
    REQUIRE_HOMESERVER(server);
    const auto user = runTask(server.registerUser(u"jwt"_s));
    QTemporaryDir dir;
    {
        // The block scope disposes and destroys this client before another one opens the same
        // store.
        auto client = jwtClient(dir, server, user);
        EXPECT_EQ(client->userId(), user.userId);
        EXPECT_FALSE(client->deviceId().isEmpty());
        const auto info = runTask(client->checkHomeserver(server.url()));
        EXPECT_TRUE(info.supportsLogin(u"org.matrix.login.jwt"_s));
        // A session description must not leak the access token.
        EXPECT_FALSE(client->session()->describe().contains(client->accessToken())) << "the token is never described";
        runTask(client->dispose());
    }
    // The stored session comes back even with an address where nothing listens: no request is made.
    auto settings = settingsIn(dir, QUrl(u"http://127.0.0.1:9"_s));
    auto restored = runTask(matrix::Client::open(settings));
    EXPECT_TRUE(restored->isSignedIn());
    EXPECT_EQ(restored->userId(), user.userId);
    EXPECT_EQ(restored->loginState().current(), matrix::LoginState::signedIn);
    // The restored token works against the server it was issued by.
    restored->startSync();
    // Sync succeeding shows the restored token is still accepted by the server.
    EXPECT_TRUE(runTask(restored->waitForSync(20s), 25s));
    runTask(restored->logout(), 20s);
    EXPECT_FALSE(restored->isSignedIn());
    // Logging out also clears the session from the store, so a later open would not sign in.
    EXPECT_FALSE(restored->store()->session());
}

TEST(MatrixSession, ARejectedTokenIsAMatrixError) {
    REQUIRE_HOMESERVER(server);
    QTemporaryDir dir;
    auto client = runTask(matrix::Client::open(settingsIn(dir, server.url())));
    try {
        runTask(client->loginWithJwt(u"not-a-jwt"_s, u"Test device"_s));
        FAIL() << "a bad token signed in";
    } catch (const matrix::MatrixError& e) {
        // Either errcode is accepted as the rejection; the message shows the server's text when
        // neither matches.
        EXPECT_TRUE(e.errcode() == u"M_FORBIDDEN" || e.errcode() == u"M_UNAUTHORIZED") << e.what();
    }
    EXPECT_FALSE(client->isSignedIn());
}

TEST(MatrixSync, MessagesReceiptsAndAccountDataOfAnotherUserArrive) {
    REQUIRE_HOMESERVER(server);
    const auto anna = runTask(server.registerUser(u"anna"_s));
    const auto boris = runTask(server.registerUser(u"boris"_s));
    QTemporaryDir dir;
    auto client = jwtClient(dir, server, anna);
    std::vector<matrix::SyncStatus> statuses;
    // The listener records every sync status. Its handle is kept in a named variable, so it lives
    // until the end of the test.
    auto watching = client->syncStatus().listen([&](const matrix::SyncStatus& s) { statuses.push_back(s); });
    client->startSync();

    const auto b = transportOf(server, boris);
    api::CreateRoomRequest create;
    create.preset = u"private_chat"_s;
    create.invite = {anna.userId};
    // Boris creates the room and invites Anna through his own transport. Anna's client must see
    // the invite through sync alone.
    const QString roomId = runTask(api::createRoom(b, create));
    ASSERT_TRUE(spinUntil(
        [&] {
            auto r = client->room(roomId);
            return r && r->membership == matrix::Membership::invite;
        },
        20s));
    EXPECT_EQ(client->room(roomId)->inviteEvent->sender, boris.userId);

    // Anna joins through her own client's transport; her membership is expected to turn to join
    // through sync.
    runTask(api::join(client->transport(), roomId));
    const QString eventId = runTask(
        api::sendEvent(b, roomId, u"m.room.message"_s, u"t-1"_s, bj::object{{"msgtype", "m.text"}, {"body", "hello"}}));
    ASSERT_TRUE(spinUntil([&] { return roomHasEvent(*client, roomId, eventId); }, 20s));
    EXPECT_EQ(client->room(roomId)->membership, matrix::Membership::join);
    EXPECT_EQ(json::readString(client->room(roomId)->lastEvent->content(), "body").value, u"hello"_s);

    // A read receipt from Boris must show on Anna's copy of the room under his user id.
    runTask(api::sendReceipt(b, roomId, u"m.read"_s, eventId));
    ASSERT_TRUE(spinUntil(
        [&] {
            auto r = client->room(roomId)->receiptOf(boris.userId);
            return r && r->eventId == eventId;
        },
        20s));

    // Anna writes her own account data; sync must bring it back to her client.
    runTask(api::putAccountData(client->transport(), anna.userId, u"org.example.settings"_s, bj::object{{"n", 1}}));
    ASSERT_TRUE(spinUntil([&] { return client->accountData(u"org.example.settings"_s) != nullptr; }, 20s));
    EXPECT_EQ(client->accountData(u"org.example.settings"_s)->content.at("n"), 1);

    // What the sync brought is in the store with the position, for the next start.
    EXPECT_FALSE(client->store()->syncToken().isEmpty());
    EXPECT_TRUE(client->store()->event(roomId, eventId));
    // Passes if at least one recorded status was running after the first sync had finished.
    const bool sawRunning = std::any_of(statuses.begin(), statuses.end(), [](const auto& s) {
        return s.state == matrix::SyncStatus::State::running && s.firstSyncDone;
    });
    EXPECT_TRUE(sawRunning);
    runTask(client->dispose());
    // Disposing the client leaves its sync status as stopped.
    EXPECT_EQ(client->syncStatus().current()->state, matrix::SyncStatus::State::stopped);
}

TEST(MatrixSync, ALocalUpdateIsAppliedLikeASyncButKeepsThePosition) {
    REQUIRE_HOMESERVER(server);
    const auto anna = runTask(server.registerUser(u"local"_s));
    QTemporaryDir dir;
    auto client = jwtClient(dir, server, anna);
    const QString roomId = runTask(api::createRoom(client->transport(), api::CreateRoomRequest{}));
    client->startSync();
    ASSERT_TRUE(spinUntil([&] { return client->room(roomId) != nullptr; }, 20s));
    client->stopSync();  // no server sync may move the position while we look
    const QString position = client->store()->syncToken();
    const auto before = client->room(roomId);

    std::vector<matrix::SyncUpdatePtr> seen;
    // Only local updates are recorded, so a stray server sync cannot add to the count.
    auto listening = client->syncs().listen([&](const matrix::SyncUpdatePtr& u) {
        if (u->isLocal()) seen.push_back(u);
    });
    // A sync-shaped object that only adds an m.tag favourite to the room's account data.
    auto local = json::parseObject(uR"({"rooms": {"join": {")"_s + roomId + uR"(": {
        "account_data": {"events": [{"type": "m.tag", "content": {"tags": {"m.favourite": {"order": 0.1}}}}]}}}}})"_s);
    runTask(client->applyLocalSync(*local));
    ASSERT_EQ(seen.size(), 1u) << "listeners see a local update like a server one";
    // Applying the update replaces the room snapshot instead of changing the one held earlier.
    EXPECT_NE(client->room(roomId), before) << "the room is a new snapshot";
    EXPECT_TRUE(client->room(roomId)->tags.contains(u"m.favourite"_s));
    EXPECT_TRUE(client->store()->loadRooms({}).value(roomId)->tags.contains(u"m.favourite"_s)) << "stored too";
    // The store keeps the earlier, non-empty sync token despite the applied update.
    EXPECT_EQ(client->store()->syncToken(), position);
    EXPECT_FALSE(position.isEmpty());

    // A local update that carries a next batch token would move the position, so it is refused
    // with a ClientError.
    auto withPosition = std::make_shared<matrix::SyncUpdate>();
    withPosition->nextBatch = u"made-up"_s;
    EXPECT_THROW(runTask(client->applyLocalSync(withPosition)), matrix::ClientError);
    runTask(client->dispose());
}

// A 401 that is not M_UNKNOWN_TOKEN leaves the session: the account is locked for now, and once
// it is unlocked the same session syncs on.
TEST(MatrixSession, ALockedAccountKeepsItsSessionAndDataUntilUnlocked) {
    REQUIRE_HOMESERVER(server);
    const auto admin = runTask(server.registerUser(u"admin"_s, true));
    const auto anna = runTask(server.registerUser(u"locked"_s));
    QTemporaryDir dir;
    auto client = jwtClient(dir, server, anna);
    const QString roomId = runTask(api::createRoom(client->transport(), api::CreateRoomRequest{}), 20s);
    client->startSync();
    ASSERT_TRUE(spinUntil([&] { return client->room(roomId) != nullptr; }, 20s));

    const auto adminApi = transportOf(server, admin);
    // Locks or unlocks Anna's account through the Synapse admin v2 users route, using the admin's
    // token.
    auto setLocked = [&](bool locked) {
        runTask(adminApi.call("PUT", {u"_synapse"_s, u"admin"_s, u"v2"_s, u"users"_s, anna.userId}, {},
                              bj::value(bj::object{{"locked", locked}})),
                20s);
    };
    setLocked(true);
    try {
        // A direct request confirms the server now answers with a 401 other than M_UNKNOWN_TOKEN.
        runTask(api::getState(client->transport(), roomId, u"m.room.create"_s, QString()), 20s);
        FAIL() << "a locked account was answered";
    } catch (const matrix::MatrixError& e) {
        ASSERT_EQ(e.status(), 401);
        ASSERT_NE(e.errcode(), u"M_UNKNOWN_TOKEN"_s) << "the case needs another 401";
    }
    // The wait ends either after two failed syncs or once the client signs out. The checks that
    // follow tell which happened.
    ASSERT_TRUE(spinUntil([&] { return client->syncStatus().current()->failures >= 2 || !client->isSignedIn(); }, 30s));
    EXPECT_EQ(client->loginState().current(), matrix::LoginState::signedIn);
    EXPECT_TRUE(client->isSignedIn());
    EXPECT_TRUE(client->room(roomId));
    EXPECT_TRUE(client->store()->loadRooms({}).contains(roomId));
    EXPECT_FALSE(client->store()->syncToken().isEmpty());

    // Once unlocked, the same session sends a message and must see it arrive through sync.
    setLocked(false);
    const QString eventId = runTask(api::sendEvent(client->transport(), roomId, u"m.room.message"_s, u"t-unlocked"_s,
                                                   bj::object{{"msgtype", "m.text"}, {"body", "back"}}),
                                    20s);
    EXPECT_TRUE(spinUntil([&] { return roomHasEvent(*client, roomId, eventId); }, 30s));
    runTask(client->dispose());
}

TEST(MatrixSync, AFilterTheServerDoesNotKnowIsMadeAgain) {
    REQUIRE_HOMESERVER(server);
    const auto anna = runTask(server.registerUser(u"filter"_s));
    QTemporaryDir dir;
    auto client = jwtClient(dir, server, anna);
    // The id of a filter the server never made (its data was reset since, say).
    const QString key = u"filter:"_s + anna.userId;
    // The record pairs the id with the filter built from this test's sync settings, so only the id
    // differs from what the client would make.
    const bj::value record =
        bj::object{{"id", "987654"}, {"filter", matrix::syncFilter(settingsIn(dir, server.url()).sync)}};
    // Written before sync starts, so the first sync uses the stored filter id.
    runTask(client->store()->write([key, record](matrix::StoreWriter& w) { w.setValue(key, record); }));
    client->startSync();
    EXPECT_TRUE(runTask(client->waitForSync(20s), 25s));
    const auto kept = client->store()->value(key);
    ASSERT_TRUE(kept && kept->is_object());
    const QString id = json::readString(kept->get_object(), "id").valueOr({});
    EXPECT_FALSE(id.isEmpty());
    // After sync succeeds, the stored id is one the server made, replacing the unknown one.
    EXPECT_NE(id, u"987654"_s);
    runTask(client->dispose());
}
