/*
 * Integration tests that room state in the client stays correct through sync and after a restart
 * on the same store. One test redacts a topic and a member event and checks that both are stripped
 * in the live snapshot and in the store. Another checks that an invited user keeps the inviter and
 * room name. A third checks that state keys made only of dots stay distinct on the server. The
 * restart helper opens a new client that is never synced, so checks after it read only what the
 * store kept.
 */
#include "platform/json/json.h"
#include "platform/matrix/api/rooms.h"
#include "platform/matrix/client.h"
#include "platform/matrix/room_ops.h"
#include "platform/matrix/store.h"
#include "tests/homeserver/matrix/signed_in_account.h"
#include "tests/support/homeserver.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using testsupport::runTask;
using testsupport::spinUntil;

namespace {

namespace api = matrix::api;
namespace ops = matrix::room_ops;
namespace bj = boost::json;

using testsupport::signIn;

// Opens the account's store again, as the next start of the program does.
void restart(testsupport::SignedInAccount& account, const testsupport::Homeserver& server) {
    // The old client is disposed and released before a new one opens the same store path, so the
    // two never hold it at the same time.
    runTask(account.client->dispose());
    account.client.reset();
    matrix::ClientSettings settings;
    settings.storePath = account.dir.filePath(u"matrix.sqlite"_s);
    settings.outboxFolder = account.dir.filePath(u"outbox"_s);
    settings.homeserver = server.url();
    account.client = runTask(matrix::Client::open(settings));
}

}  // namespace

// A redacted topic and a redacted member event are stripped in the room's snapshot and store,
// and stay stripped after a restart.
TEST(MatrixRoomState, RedactedStateIsStrippedInSnapshotAndStore) {
    REQUIRE_HOMESERVER(server);
    auto anna = signIn(server, u"anna"_s);
    auto boris = signIn(server, u"boris"_s);
    api::CreateRoomRequest request;
    request.preset = u"private_chat"_s;
    const QString roomId = runTask(ops::createRoom(anna->client, request), 20s);
    const QString topic = runTask(
        ops::putState(anna->client, roomId, u"m.room.topic"_s, QString(), bj::object{{"topic", "Secret plans"}}), 20s);
    runTask(ops::invite(anna->client, roomId, boris->user.userId), 20s);
    runTask(ops::join(boris->client, roomId), 20s);
    const QString member = runTask(ops::putState(boris->client, roomId, u"m.room.member"_s, boris->user.userId,
                                                 bj::object{{"membership", "join"}, {"displayname", "Rude name"}}),
                                   20s);

    anna->client->startSync();
    // A missing room gives a null member.
    auto memberOf = [&](const matrix::RoomPtr& room) { return room ? room->member(boris->user.userId) : nullptr; };
    // Waits until anna's snapshot holds boris's renamed member event, so the redaction below hits
    // the event the snapshot stores.
    ASSERT_TRUE(spinUntil(
        [&] {
            const auto m = memberOf(anna->client->room(roomId));
            return m && m->eventId == member;
        },
        20s));
    runTask(ops::redact(anna->client, roomId, topic, u"too much"_s), 20s);
    runTask(ops::redact(anna->client, roomId, member, u"rude"_s), 20s);
    ASSERT_TRUE(spinUntil(
        [&] {
            const auto room = anna->client->room(roomId);
            const auto t = room ? room->stateEvent(u"m.room.topic"_s) : nullptr;
            const auto m = memberOf(room);
            return t && t->redacted && m && m->redacted;
        },
        20s));
    // Sync is stopped so the state cannot change between the checks before and after the restart.
    anna->client->stopSync();

    // After redaction a member event keeps only its membership. A redacted topic keeps no content
    // at all.
    const bj::object strippedMember{{"membership", "join"}};
    struct Case {
        const char* name;
        QString type, stateKey, eventId;
        bj::object content;
    } cases[] = {
        {"topic", u"m.room.topic"_s, QString(), topic, bj::object{}},
        {"member", u"m.room.member"_s, boris->user.userId, member, strippedMember},
    };
    auto check = [&](const char* when) {
        const auto room = anna->client->room(roomId);
        ASSERT_TRUE(room) << when;
        const auto store = anna->client->store();
        for (const auto& c : cases) {
            // Members are stored per user id; other state is stored per type and state key.
            const auto stored = c.type == u"m.room.member" ? store->loadMembers(roomId).value(c.stateKey)
                                                           : store->loadState(roomId).value({c.type, c.stateKey});
            // The snapshot and the store must agree on each field.
            for (const auto& [where, e] :
                 {std::pair{"snapshot", room->stateEvent(c.type, c.stateKey)}, std::pair{"store", stored}}) {
                ASSERT_TRUE(e) << c.name << " in the " << where << " " << when;
                EXPECT_EQ(e->eventId, c.eventId) << c.name << " in the " << where << " " << when;
                EXPECT_TRUE(e->redacted) << c.name << " in the " << where << " " << when;
                EXPECT_EQ(e->content(), c.content) << c.name << " in the " << where << " " << when;
            }
        }
    };
    check("after the sync");
    restart(*anna, server);
    check("after a restart");
}

// An invitation shows who invited and the room's name after a restart as it did after the sync.
TEST(MatrixRoomState, AnInvitationKeepsInviterAndNameAcrossARestart) {
    REQUIRE_HOMESERVER(server);
    auto anna = signIn(server, u"anna"_s);
    auto boris = signIn(server, u"boris"_s);
    api::CreateRoomRequest request;
    request.preset = u"private_chat"_s;
    request.name = u"Plans"_s;
    const QString roomId = runTask(ops::createRoom(anna->client, request), 20s);
    runTask(ops::invite(anna->client, roomId, boris->user.userId), 20s);

    boris->client->startSync();
    ASSERT_TRUE(spinUntil(
        [&] {
            const auto room = boris->client->room(roomId);
            return room && room->membership == matrix::Membership::invite;
        },
        20s));
    // Stopped once the invite is known, so the restart check reads only stored data.
    boris->client->stopSync();

    auto check = [&](const char* when) {
        const auto room = boris->client->room(roomId);
        ASSERT_TRUE(room) << when;
        EXPECT_EQ(room->membership, matrix::Membership::invite) << when;
        // The invitation event must survive the restart along with its sender.
        ASSERT_TRUE(room->inviteEvent) << when;
        EXPECT_EQ(room->inviteEvent->sender, anna->user.userId) << when;
        const auto name = room->stateEvent(u"m.room.name"_s);
        ASSERT_TRUE(name) << when;
        EXPECT_EQ(json::readString(name->content(), "name").valueOr({}), u"Plans"_s) << when;
        const auto own = room->member(boris->user.userId);
        ASSERT_TRUE(own) << when;
        EXPECT_EQ(json::readString(own->content(), "membership").valueOr({}), u"invite"_s) << when;
    };
    check("after the sync");
    restart(*boris, server);
    check("after a restart");
}

// State keys of only dots are names on the real server too: each is kept and read back apart.
TEST(MatrixRoomState, StateKeysOfDotsAreKeptApart) {
    REQUIRE_HOMESERVER(server);
    auto anna = signIn(server, u"anna"_s);
    api::CreateRoomRequest request;
    request.preset = u"private_chat"_s;
    const QString roomId = runTask(ops::createRoom(anna->client, request), 20s);
    const QString type = u"org.example.marker"_s;
    // Three distinct keys, the empty one included. Each event's content repeats its own key, so a
    // mix-up shows as a mismatch.
    const QStringList keys = {u"."_s, u".."_s, QString()};
    for (const auto& key : keys)
        runTask(ops::putState(anna->client, roomId, type, key, bj::object{{"key", json::toValue(key)}}), 20s);
    for (const auto& key : keys) {
        // Read back straight from the server, not from the client's snapshot.
        const auto content = runTask(api::getState(anna->client->transport(), roomId, type, key), 20s);
        // "?" as the default never equals any of the keys, so a missing field always fails.
        EXPECT_EQ(json::readString(content, "key").valueOr(u"?"_s), key) << key.toStdString();
    }
}
