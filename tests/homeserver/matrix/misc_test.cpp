/*
 * Integration tests for the Matrix client's smaller APIs on a live homeserver: delayed events,
 * profiles, presence, devices, search, server info and room creators. Each test signs in fresh
 * accounts with signIn. signIn registers a user under a prefix, opens a client whose store and
 * outbox sit in the account's own temporary folder, and logs in by password. The helpers create
 * private rooms, build text content, find a delayed event by id and turn a MatrixError into its
 * errcode. Sync is started only where a test waits for state from it; the other calls go straight
 * to the server.
 */
#include "platform/json/json.h"
#include "platform/matrix/api/rooms.h"
#include "platform/matrix/client.h"
#include "platform/matrix/creators.h"
#include "platform/matrix/delayed_events.h"
#include "platform/matrix/devices.h"
#include "platform/matrix/matrix_error.h"
#include "platform/matrix/presence.h"
#include "platform/matrix/profile.h"
#include "platform/matrix/room_ops.h"
#include "platform/matrix/search.h"
#include "platform/matrix/server_info.h"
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
namespace ops = matrix::room_ops;
namespace bj = boost::json;

// Members are destroyed in reverse order, so the client goes before the folder that holds its
// store.
struct Account {
    QTemporaryDir dir;
    testsupport::TestUser user;
    std::shared_ptr<matrix::Client> client;
};

std::shared_ptr<matrix::Client> openClient(const testsupport::Homeserver& server, const QTemporaryDir& dir,
                                           const QString& name) {
    matrix::ClientSettings settings;
    // Files are named after the client, so a second client can share the folder, as the devices
    // test does.
    settings.storePath = dir.filePath(name + u".sqlite"_s);
    settings.outboxFolder = dir.filePath(name + u"-outbox"_s);
    settings.homeserver = server.url();
    // Short sync intervals keep the waits on sync-driven changes short.
    settings.sync.minInterval = 50ms;
    settings.sync.pollTimeout = 1000ms;
    return runTask(matrix::Client::open(settings));
}

std::unique_ptr<Account> signIn(const testsupport::Homeserver& server, const QString& prefix) {
    auto account = std::make_unique<Account>();
    account->user = runTask(server.registerUser(prefix));
    account->client = openClient(server, account->dir, u"matrix"_s);
    runTask(account->client->loginWithPassword(account->user.userId, account->user.password, u"misc test"_s), 20s);
    return account;
}

template <typename T>
std::optional<QString> errcodeOf(QCoro::Task<T> task) {
    try {
        runTask(std::move(task), 20s);
    } catch (const matrix::MatrixError& e) {
        return e.errcode();
    }
    return std::nullopt;
}

// A private_chat room with the given users invited; returns the new room id.
QString roomOf(Account& a, QStringList invite = {}) {
    api::CreateRoomRequest request;
    request.preset = u"private_chat"_s;
    request.invite = invite;
    return runTask(ops::createRoom(a.client, request), 20s);
}

bj::object text(const QString& body) {
    return bj::object{{"msgtype", "m.text"}, {"body", json::toValue(body)}};
}

// Fetches the full list on every call; nothing comes back once the event was sent or cancelled.
std::optional<matrix::DelayedEvent> listed(Account& a, const QString& delayId) {
    for (const auto& e : runTask(matrix::delayed_events::list(a.client), 20s))
        if (e.delayId == delayId) return e;
    return std::nullopt;
}

}  // namespace

TEST(MatrixDelayedEvents, ListRestartSendNowAndCancel) {
    REQUIRE_HOMESERVER(server);
    auto anna = signIn(server, u"delay"_s);
    const QString roomId = roomOf(*anna);
    namespace de = matrix::delayed_events;

    // Both events wait an hour, so neither fires during the test unless it is sent now.
    const QString later = runTask(de::send(anna->client, roomId, u"m.room.message"_s, text(u"later"_s), 3600s), 20s);
    const QString other = runTask(de::send(anna->client, roomId, u"m.room.message"_s, text(u"never"_s), 3600s), 20s);
    auto first = listed(*anna, later);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->roomId, roomId);
    EXPECT_EQ(first->type, u"m.room.message"_s);
    // 3600s is 3,600,000 ms.
    EXPECT_EQ(first->delayMs, 3600000);
    EXPECT_EQ(json::readString(first->content, "body").valueOr({}), u"later"_s);
    EXPECT_GT(first->runningSinceMs, 0);

    runTask(de::restart(anna->client, later), 20s);
    // GE rather than GT, since a restart within the same millisecond can keep the same start time.
    EXPECT_GE(listed(*anna, later)->runningSinceMs, first->runningSinceMs);

    // Sending now takes the event off the list and posts it as the room's newest message.
    runTask(de::sendNow(anna->client, later), 20s);
    EXPECT_FALSE(listed(*anna, later));
    // Backward with limit 10, filtered to messages, so front() is the newest message.
    auto page = runTask(matrix::search::messages(anna->client, roomId, {}, api::Direction::backward, 10,
                                                 bj::object{{"types", bj::array{"m.room.message"}}}),
                        20s);
    ASSERT_FALSE(page.chunk.empty());
    const auto& newest = page.chunk.front().as_object();
    EXPECT_EQ(json::readString(*json::readObject(newest, "content"), "body").valueOr({}), u"later"_s);

    runTask(de::cancel(anna->client, other), 20s);
    EXPECT_FALSE(listed(*anna, other));
    // Gone already: the server says so, the caller decides whether that matters.
    EXPECT_EQ(errcodeOf(de::cancel(anna->client, other)), std::optional<QString>(u"M_NOT_FOUND"_s));
}

TEST(MatrixDelayedEvents, RefusedIntoAnEncryptedRoom) {
    REQUIRE_HOMESERVER(server);
    auto anna = signIn(server, u"delayenc"_s);
    api::CreateRoomRequest request;
    request.preset = u"private_chat"_s;
    // Encryption is switched on at creation through initial state.
    request.initialState.push_back(bj::object{
        {"type", "m.room.encryption"}, {"state_key", ""}, {"content", {{"algorithm", "m.megolm.v1.aes-sha2"}}}});
    const QString roomId = runTask(ops::createRoom(anna->client, request), 20s);
    // Sync is needed before the client can see that the room is encrypted.
    anna->client->startSync();
    ASSERT_TRUE(spinUntil(
        [&] {
            auto r = anna->client->room(roomId);
            return r && r->isEncrypted();
        },
        15s));
    try {
        runTask(matrix::delayed_events::send(anna->client, roomId, u"m.room.message"_s, text(u"x"_s), 3600s));
        FAIL() << "sent into an encrypted room";
    } catch (const matrix::ClientError& e) {
        EXPECT_EQ(e.kind(), matrix::ClientError::Kind::encryptedRoom);
    }
    EXPECT_TRUE(runTask(matrix::delayed_events::list(anna->client), 20s).isEmpty());
}

TEST(MatrixProfile, NameAvatarAndCustomFields) {
    REQUIRE_HOMESERVER(server);
    auto anna = signIn(server, u"prof"_s);
    auto boris = signIn(server, u"profb"_s);
    auto profiles = std::make_shared<matrix::Profiles>(anna->client);
    QStringList updates;
    // Each change to the own profile emits the own user id.
    auto sub = profiles->updates().listen([&](const QString& id) { updates.append(id); });
    const QString me = anna->user.userId;
    const QString key = u"com.example.about"_s;

    runTask(profiles->setDisplayName(u"Anna K"_s), 20s);
    runTask(profiles->setAvatarUrl(u"mxc://example.org/abc"_s), 20s);
    runTask(profiles->setField(key, json::toValue(u"hello"_s)), 20s);
    // Three setters give three updates, each with the own id.
    EXPECT_EQ(updates, (QStringList{me, me, me}));

    // Another user reads the fields through the same routes.
    matrix::Profiles seenByBoris(boris->client);
    // A maximum age of 0ms forces a fresh read from the server.
    auto p = runTask(seenByBoris.profile(me, 0ms), 20s);
    EXPECT_EQ(p->displayName, u"Anna K"_s);
    EXPECT_EQ(p->avatarUrl, u"mxc://example.org/abc"_s);
    EXPECT_EQ(json::readString(p->fields, "com.example.about").valueOr({}), u"hello"_s);
    auto field = runTask(seenByBoris.field(me, key), 20s);
    ASSERT_TRUE(field);
    EXPECT_EQ(json::readString(&*field).valueOr({}), u"hello"_s);

    // The first delete reports true because the field was there.
    EXPECT_TRUE(runTask(profiles->deleteField(key), 20s));
    // Not there any more: no failure, whichever way the server says it.
    EXPECT_NO_THROW(runTask(profiles->deleteField(key), 20s));
    EXPECT_FALSE(runTask(seenByBoris.field(me, key), 20s));
    // A fresh read sees the deletion; a cached copy young enough serves without asking.
    EXPECT_FALSE(runTask(seenByBoris.profile(me, 0ms), 20s)->fields.contains("com.example.about"));
    runTask(profiles->setDisplayName(u"Anna L"_s), 20s);
    // A 1h maximum age is served from the copy read above, so it still shows the old name.
    EXPECT_EQ(runTask(seenByBoris.profile(me, 1h), 20s)->displayName, u"Anna K"_s);
    EXPECT_EQ(runTask(seenByBoris.profile(me, 0ms), 20s)->displayName, u"Anna L"_s);

    // No copy kept of a user the server does not know: its refusal passes.
    EXPECT_THROW(runTask(seenByBoris.profile(server.userId(u"nobody-here"_s), 0ms), 20s), matrix::MatrixError);
}

TEST(MatrixProfile, RenameSeenInAnotherMembersSync) {
    REQUIRE_HOMESERVER(server);
    auto anna = signIn(server, u"profsync"_s);
    auto boris = signIn(server, u"profsyncb"_s);
    const QString roomId = roomOf(*anna, {boris->user.userId});
    runTask(ops::join(boris->client, roomId), 20s);
    matrix::Profiles borisProfiles(boris->client);
    QStringList updates;
    auto sub = borisProfiles.updates().listen([&](const QString& id) { updates.append(id); });
    boris->client->startSync();
    // The first sync must finish before the rename, so the change arrives in a later sync.
    ASSERT_TRUE(runTask(boris->client->waitForSync(15s), 20s));
    matrix::Profiles annaProfiles(anna->client);
    runTask(annaProfiles.setDisplayName(u"Renamed"_s), 20s);
    EXPECT_TRUE(spinUntil([&] { return updates.contains(anna->user.userId); }, 15s));
}

TEST(MatrixPresence, SetOwnReadAndWatchFromSync) {
    REQUIRE_HOMESERVER(server);
    auto anna = signIn(server, u"pres"_s);
    auto boris = signIn(server, u"presb"_s);
    const QString roomId = roomOf(*anna, {boris->user.userId});
    runTask(ops::join(boris->client, roomId), 20s);

    matrix::PresenceTracker annaPresence(anna->client);
    runTask(annaPresence.setOwn(u"online"_s, u"at work"_s), 20s);
    matrix::PresenceTracker watching(boris->client);
    // fetch asks the server directly, without sync.
    auto read = runTask(watching.fetch(anna->user.userId), 20s);
    EXPECT_TRUE(read.isOnline());
    EXPECT_EQ(read.statusMsg, u"at work"_s);

    QList<matrix::PresenceRecord> changes;
    // Only changes for the watched user are kept.
    auto sub = watching.changes().listen([&](const matrix::PresenceRecord& r) {
        if (r.userId == anna->user.userId) changes.append(r);
    });
    boris->client->startSync();
    ASSERT_TRUE(runTask(boris->client->waitForSync(15s), 20s));
    runTask(annaPresence.setOwn(u"unavailable"_s), 20s);
    ASSERT_TRUE(spinUntil([&] { return !changes.isEmpty() && changes.last().presence == u"unavailable"; }, 20s));
    // current holds the latest state that sync delivered.
    EXPECT_EQ(watching.current(anna->user.userId)->presence, u"unavailable"_s);
}

TEST(MatrixDevices, ListRenameAndDeleteWithPassword) {
    REQUIRE_HOMESERVER(server);
    auto anna = signIn(server, u"dev"_s);
    // A second client for the same user gives a second device to manage.
    auto second = openClient(server, anna->dir, u"second"_s);
    runTask(second->loginWithPassword(anna->user.userId, anna->user.password, u"second device"_s), 20s);
    const QString secondId = second->deviceId();
    namespace dv = matrix::devices;

    auto list = runTask(dv::list(anna->client), 20s);
    QStringList ids;
    for (const auto& d : list) ids.append(d.deviceId);
    EXPECT_TRUE(ids.contains(anna->client->deviceId()));
    EXPECT_TRUE(ids.contains(secondId));

    runTask(dv::rename(anna->client, secondId, u"Old laptop"_s), 20s);
    bool renamed = false;
    for (const auto& d : runTask(dv::list(anna->client), 20s))
        renamed |= d.deviceId == secondId && d.displayName == u"Old laptop";
    EXPECT_TRUE(renamed);

    // A step that cannot answer, then a wrong password, leave the device in place.
    try {
        // A callback that answers with nothing cancels the authentication step, and the client
        // raises a cancelled ClientError.
        runTask(dv::remove(anna->client, secondId,
                           [](const matrix::AuthChallenge&) { return std::optional<bj::object>(); }),
                20s);
        FAIL() << "deleted without authentication";
    } catch (const matrix::ClientError& e) {
        EXPECT_EQ(e.kind(), matrix::ClientError::Kind::cancelled);
    }
    // A wrong password makes the server refuse with M_FORBIDDEN.
    EXPECT_EQ(errcodeOf(dv::remove(anna->client, secondId, matrix::passwordAuth(anna->user.userId, u"wrong"_s))),
              std::optional<QString>(u"M_FORBIDDEN"_s));
    runTask(dv::remove(anna->client, secondId, matrix::passwordAuth(anna->user.userId, anna->user.password)), 20s);
    for (const auto& d : runTask(dv::list(anna->client), 20s)) EXPECT_NE(d.deviceId, secondId);
}

TEST(MatrixSearch, RoomEventsTimestampsDirectoryAndServerFacts) {
    REQUIRE_HOMESERVER(server);
    auto anna = signIn(server, u"srch"_s);
    auto boris = signIn(server, u"srchb"_s);
    const QString roomId = roomOf(*anna, {boris->user.userId});
    const QString otherRoom = roomOf(*anna);
    runTask(ops::join(boris->client, roomId), 20s);
    // One second before now, so events sent from here on are later than this time.
    const qint64 before = QDateTime::currentMSecsSinceEpoch() - 1000;
    int txn = 0;
    // Each send gets a new transaction id, so the server does not treat it as a repeat of an
    // earlier one.
    auto post = [&](const QString& room, const QString& body) {
        runTask(api::sendEvent(anna->client->transport(), room, u"m.room.message"_s, u"t"_s + QString::number(++txn),
                               text(body)),
                20s);
    };
    post(roomId, u"the blue whale"_s);
    post(roomId, u"a red fox"_s);
    post(roomId, u"blue sky"_s);
    post(otherRoom, u"blue elsewhere"_s);

    api::RoomEventsSearch request;
    request.searchTerm = u"blue"_s;
    request.keys = {u"content.body"_s};
    request.orderBy = u"recent"_s;
    // The rooms filter leaves out the other room.
    request.filter = bj::object{{"limit", 20}, {"rooms", bj::array{json::toValue(roomId)}}};
    matrix::SearchPage page;
    // The search index may trail the send by a moment.
    ASSERT_TRUE(spinUntil(
        [&] {
            page = runTask(matrix::search::roomEvents(anna->client, request), 20s);
            return page.results.size() >= 2;
        },
        15s));
    // Exactly two: "the blue whale" and "blue sky"; "a red fox" lacks the term, and "blue
    // elsewhere" is in the other room.
    ASSERT_EQ(page.results.size(), 2);
    for (const auto& r : page.results) EXPECT_EQ(r.event->roomId, roomId);
    // Ordered by recent, so the last of these sends comes first.
    EXPECT_EQ(json::readString(page.results[0].event->content(), "body").valueOr({}), u"blue sky"_s);

    auto found = runTask(matrix::search::timestampToEvent(anna->client, roomId, before, true), 20s);
    ASSERT_TRUE(found);
    EXPECT_FALSE(found->eventId.isEmpty());
    // 86,400,000 ms is one day; no event lies that far past the start time.
    EXPECT_FALSE(runTask(matrix::search::timestampToEvent(anna->client, roomId, before + 86'400'000LL, true), 20s));

    // The directory learns of a shared room a moment after the join.
    const QString borisLocal = boris->user.userId.mid(1).section(u':', 0, 0);
    EXPECT_TRUE(spinUntil(
        [&] {
            auto directory = runTask(matrix::search::userDirectory(anna->client, borisLocal), 20s);
            bool seen = false;
            for (const auto& u : directory.users) seen |= u.userId == boris->user.userId;
            return seen;
        },
        15s));

    // Previews are off on the test server: an error answer, and no request for other schemes.
    EXPECT_THROW(runTask(matrix::search::urlPreview(anna->client, u"https://example.org/"_s), 20s),
                 matrix::MatrixError);
    EXPECT_THROW(runTask(matrix::search::urlPreview(anna->client, u"file:///etc/passwd"_s), 20s), matrix::ClientError);
    // The test server gives no TURN server, so the answer is empty.
    EXPECT_FALSE(runTask(matrix::search::turnServer(anna->client), 20s));

    matrix::ServerInfo info(anna->client);
    // A maximum age of 0ms forces a fresh request.
    auto versions = runTask(info.versions(0ms), 20s);
    EXPECT_FALSE(versions.versions.isEmpty());
    auto caps = runTask(info.capabilities(0ms), 20s);
    EXPECT_FALSE(caps.defaultRoomVersion.isEmpty());
    // Room version 12 must be offered, since the creators test relies on it.
    EXPECT_TRUE(caps.roomVersions.contains(u"12"_s));
}

TEST(MatrixCreators, VersionTwelveRoomReportsAdditionalCreators) {
    REQUIRE_HOMESERVER(server);
    auto anna = signIn(server, u"creat"_s);
    auto boris = signIn(server, u"creatb"_s);
    api::CreateRoomRequest request;
    request.preset = u"private_chat"_s;
    request.roomVersion = u"12"_s;
    // additional_creators in the creation content names the second user as a co-creator.
    request.creationContent = bj::object{{"additional_creators", bj::array{json::toValue(boris->user.userId)}}};
    const QString roomId = runTask(ops::createRoom(anna->client, request), 20s);
    anna->client->startSync();
    // Sync must deliver the room before its full state can be loaded.
    ASSERT_TRUE(spinUntil([&] { return anna->client->room(roomId) != nullptr; }, 15s));
    auto room = runTask(anna->client->loadFullState(roomId), 20s);
    // The creating user comes first, then the additional creator.
    EXPECT_EQ(matrix::roomCreators(*room), (QStringList{anna->user.userId, boris->user.userId}));
}
