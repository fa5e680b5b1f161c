/*
 * Tests how a client keeps room state in its in-memory snapshot and its SQLite store, against a
 * loopback server. It covers which content a redaction keeps for each room version, and redactions
 * of current state surviving a restart. It also covers invitations rebuilt from stripped state,
 * and trimming or forgetting queued in order with syncs. A final test checks that slow /members
 * and /state answers cannot undo a newer sync. The fixture writes a session into a fresh store
 * before opening the client, and reopen simulates a restart from that store. HeldWriter blocks the
 * store's writer so that queued writes run in a chosen order.
 */
#include "platform/json/json.h"
#include "platform/matrix/client.h"
#include "platform/matrix/room_ops.h"
#include "platform/matrix/store.h"
#include "platform/matrix/sync_update.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/run_task.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace matrix;
using testsupport::runTask;
using testsupport::spinUntil;

namespace {

// Parses a test literal. A failure is recorded with the text, and an empty object is returned so
// the test continues.
bj::object obj(const char* text) {
    auto o = json::parseObject(text);
    EXPECT_TRUE(o) << text;
    return o ? *o : bj::object{};
}

const QString roomA = u"!a:x"_s;
const QString me = u"@me:x"_s;

// A client signed in as @me:x against a loopback server, with a store of its own.
struct RoomStateFixture : ::testing::Test {
    // Holds the store and outbox files for all cases of one test.
    QTemporaryDir dir;
    testsupport::LoopbackHttpServer server;
    // Table-driven tests extend this after each case, so every case opens new store and outbox
    // files in the same directory.
    QString prefix;  // one store per case of a table
    std::shared_ptr<Client> client;

    // Paths are built from prefix on every call, so open and reopen after a prefix change use that
    // case's files.
    ClientSettings settings() const {
        ClientSettings s;
        s.storePath = dir.filePath(prefix + u"matrix.sqlite"_s);
        s.outboxFolder = dir.filePath(prefix + u"outbox"_s);
        s.homeserver = server.url();
        return s;
    }
    // The session for @me:x is saved through a separate store handle in an inner scope. That
    // handle is out of scope before Client::open opens the same path.
    void open() {
        {
            auto store = runTask(Store::open(settings().storePath));
            runTask(store->saveSession(Session{me, u"DEV"_s, u"token"_s, server.url()}));
        }
        client = runTask(Client::open(settings()));
    }
    // Disposes the client and opens a new one on the same files. Anything checked after this must
    // have come from the store.
    void reopen() {
        runTask(client->dispose());
        client.reset();
        client = runTask(Client::open(settings()));
    }
    // Runs a sync body through applyLocalSync and waits until it has been applied.
    void apply(const char* syncJson) { runTask(client->applyLocalSync(obj(syncJson))); }
    // Table loops dispose and reset the client themselves, so client may already be null here.
    void TearDown() override {
        if (client) runTask(client->dispose());
    }
};

// Holds the store's writer until released: every write asked for meanwhile waits behind it.
struct HeldWriter {
    // The flag is shared with the write lambda through a shared_ptr, so the lambda reads a live
    // flag independent of the HeldWriter object's address.
    std::shared_ptr<std::atomic<bool>> released = std::make_shared<std::atomic<bool>>(false);
    QCoro::Task<void> holding;
    // Queues a store write whose body sleeps in 1 ms steps until released, giving up after 5 s.
    // Writes requested meanwhile queue behind it in the order they were asked for.
    explicit HeldWriter(Store& store)
        : holding(store.write([r = released](StoreWriter&) {
              QElapsedTimer clock;
              clock.start();
              while (!*r && clock.elapsed() < 5000) QThread::msleep(1);
          })) {}
    // Sets the flag and then waits for the holding write to finish, so queued writes can run once
    // this returns.
    void release() {
        *released = true;
        runTask(std::move(holding));
    }
};

// A room as far as these tests compare it: gone, or its member ids.
std::string describe(const RoomPtr& room) {
    if (!room) return "gone";
    QStringList ids = room->members.keys();
    ids.sort();
    return ids.join(u' ').toStdString();
}

}  // namespace

// What a redaction keeps depends on the room's version; "" is a room whose version is not known.
TEST(RedactionRules, KeepWhatTheRoomVersionKeeps) {
    // Worked cases. Version 10 power levels keep ban but drop invite and notifications; version 11
    // keeps invite but still drops notifications. Version 10 keeps origin, membership and the
    // top-level redacts but empties the redaction's content. Version 11 drops those keys but keeps
    // content.redacts. A non-numeric version such as "org.example.x" follows the newest rules, so
    // additional_creators is kept.
    struct Case {
        const char* name;
        const char* version;
        const char* event;     // type, content and any extra top-level keys
        const char* expected;  // the same after redaction, "unsigned" left out
    } cases[] = {
        {"v10 create keeps only its creator", "10",
         R"({"type":"m.room.create","state_key":"","content":{"creator":"@a:x","room_version":"10","m.federate":false,"type":"m.space"}})",
         R"({"type":"m.room.create","state_key":"","content":{"creator":"@a:x"}})"},
        {"v11 create keeps its whole content", "11",
         R"({"type":"m.room.create","state_key":"","content":{"room_version":"11","m.federate":false,"type":"m.space"}})",
         R"({"type":"m.room.create","state_key":"","content":{"room_version":"11","m.federate":false,"type":"m.space"}})"},
        {"v12 create keeps the additional creators", "12",
         R"({"type":"m.room.create","state_key":"","content":{"room_version":"12","additional_creators":["@b:x"]}})",
         R"({"type":"m.room.create","state_key":"","content":{"room_version":"12","additional_creators":["@b:x"]}})"},
        {"a version not known by number gets the newest rules", "org.example.x",
         R"({"type":"m.room.create","state_key":"","content":{"additional_creators":["@b:x"]}})",
         R"({"type":"m.room.create","state_key":"","content":{"additional_creators":["@b:x"]}})"},
        {"v10 power levels lose invite", "10",
         R"({"type":"m.room.power_levels","state_key":"","content":{"ban":50,"invite":0,"notifications":{"room":50}}})",
         R"({"type":"m.room.power_levels","state_key":"","content":{"ban":50}})"},
        {"v11 power levels keep invite", "11",
         R"({"type":"m.room.power_levels","state_key":"","content":{"ban":50,"invite":0,"notifications":{"room":50}}})",
         R"({"type":"m.room.power_levels","state_key":"","content":{"ban":50,"invite":0}})"},
        {"v7 join rules lose allow", "7",
         R"({"type":"m.room.join_rules","state_key":"","content":{"join_rule":"restricted","allow":[]}})",
         R"({"type":"m.room.join_rules","state_key":"","content":{"join_rule":"restricted"}})"},
        {"v8 join rules keep allow", "8",
         R"({"type":"m.room.join_rules","state_key":"","content":{"join_rule":"restricted","allow":[]}})",
         R"({"type":"m.room.join_rules","state_key":"","content":{"join_rule":"restricted","allow":[]}})"},
        {"v8 member loses the authorising server", "8",
         R"({"type":"m.room.member","state_key":"@b:x","content":{"membership":"join","join_authorised_via_users_server":"@a:x","displayname":"B"}})",
         R"({"type":"m.room.member","state_key":"@b:x","content":{"membership":"join"}})"},
        {"v9 member keeps the authorising server", "9",
         R"({"type":"m.room.member","state_key":"@b:x","content":{"membership":"join","join_authorised_via_users_server":"@a:x","displayname":"B"}})",
         R"({"type":"m.room.member","state_key":"@b:x","content":{"membership":"join","join_authorised_via_users_server":"@a:x"}})"},
        {"v10 member loses a third-party invite", "10",
         R"({"type":"m.room.member","state_key":"@b:x","content":{"membership":"invite","third_party_invite":{"display_name":"b","signed":{"token":"t"}}}})",
         R"({"type":"m.room.member","state_key":"@b:x","content":{"membership":"invite"}})"},
        {"v11 member keeps only the signed part of a third-party invite", "11",
         R"({"type":"m.room.member","state_key":"@b:x","content":{"membership":"invite","third_party_invite":{"display_name":"b","signed":{"token":"t"}}}})",
         R"({"type":"m.room.member","state_key":"@b:x","content":{"membership":"invite","third_party_invite":{"signed":{"token":"t"}}}})"},
        {"v5 aliases keep their list", "5",
         R"({"type":"m.room.aliases","state_key":"x","content":{"aliases":["#a:x"]}})",
         R"({"type":"m.room.aliases","state_key":"x","content":{"aliases":["#a:x"]}})"},
        {"v6 aliases lose it", "6", R"({"type":"m.room.aliases","state_key":"x","content":{"aliases":["#a:x"]}})",
         R"({"type":"m.room.aliases","state_key":"x","content":{}})"},
        {"v10 keeps the old top-level keys and drops redacts from the content", "10",
         R"({"type":"m.room.redaction","origin":"x","membership":"join","redacts":"$t","content":{"redacts":"$t","reason":"r"}})",
         R"({"type":"m.room.redaction","origin":"x","membership":"join","content":{}})"},
        {"v11 drops them and keeps redacts in the content", "11",
         R"({"type":"m.room.redaction","origin":"x","membership":"join","redacts":"$t","content":{"redacts":"$t","reason":"r"}})",
         R"({"type":"m.room.redaction","content":{"redacts":"$t"}})"},
        {"a topic keeps nothing", "1", R"({"type":"m.room.topic","state_key":"","content":{"topic":"t"}})",
         R"({"type":"m.room.topic","state_key":"","content":{}})"},
    };
    // Each event gets roomA. redactedCopy is called with a null second argument and the version
    // string. Its output must contain "unsigned", which is erased before the remaining JSON is
    // compared exactly.
    for (const auto& c : cases) {
        const auto event = Event::fromJson(obj(c.event), roomA);
        ASSERT_TRUE(event) << c.name;
        auto redacted = redactedCopy(*event, nullptr, QString::fromUtf8(c.version))->json;
        EXPECT_TRUE(redacted.contains("unsigned")) << c.name;
        redacted.erase("unsigned");
        EXPECT_EQ(redacted, obj(c.expected)) << c.name;
    }
}

// A redacted state event that is the room's current state is stripped (by the room's version)
// in the snapshot and in the store, and stays so after a restart; one no longer current is not
// brought back.
TEST_F(RoomStateFixture, RedactionsOfStateReachTheCurrentState) {
    open();
    // Version 10 rooms: power levels lose invite, members keep the authorising server.
    apply(R"({"rooms": {"join": {
      "!t:x": {"state": {"events": [
        {"type": "m.room.create", "state_key": "", "sender": "@a:x", "event_id": "$c1", "content": {"room_version": "10"}},
        {"type": "m.room.topic", "state_key": "", "sender": "@a:x", "event_id": "$t1", "content": {"topic": "secret"}}]}},
      "!s:x": {"state": {"events": [
        {"type": "m.room.create", "state_key": "", "sender": "@a:x", "event_id": "$c2", "content": {"room_version": "10"}}]}},
      "!m:x": {"state": {"events": [
        {"type": "m.room.create", "state_key": "", "sender": "@a:x", "event_id": "$c3", "content": {"room_version": "10"}},
        {"type": "m.room.member", "state_key": "@b:x", "sender": "@b:x", "event_id": "$m1",
         "content": {"membership": "join", "displayname": "Rude name", "join_authorised_via_users_server": "@a:x"}}]}},
      "!p:x": {"state": {"events": [
        {"type": "m.room.create", "state_key": "", "sender": "@a:x", "event_id": "$c4", "content": {"room_version": "10"}},
        {"type": "m.room.power_levels", "state_key": "", "sender": "@a:x", "event_id": "$p1",
         "content": {"ban": 50, "invite": 0, "users": {"@a:x": 100}}}]}},
      "!o:x": {"state": {"events": [
        {"type": "m.room.create", "state_key": "", "sender": "@a:x", "event_id": "$c5", "content": {"room_version": "10"}},
        {"type": "m.room.topic", "state_key": "", "sender": "@a:x", "event_id": "$old", "content": {"topic": "old"}}]}}
    }}})");
    // !s:x sets and redacts a topic within one timeline. !o:x first replaces its topic with $new
    // and then redacts the older $old, so the current topic must stay "new" and unredacted.
    apply(R"({"rooms": {"join": {
      "!t:x": {"timeline": {"events": [
        {"type": "m.room.redaction", "sender": "@a:x", "event_id": "$r1", "redacts": "$t1", "content": {}}]}},
      "!s:x": {"timeline": {"events": [
        {"type": "m.room.topic", "state_key": "", "sender": "@a:x", "event_id": "$t2", "content": {"topic": "oops"}},
        {"type": "m.room.redaction", "sender": "@a:x", "event_id": "$r2", "redacts": "$t2", "content": {}}]}},
      "!m:x": {"timeline": {"events": [
        {"type": "m.room.redaction", "sender": "@a:x", "event_id": "$r3", "redacts": "$m1", "content": {}}]}},
      "!p:x": {"timeline": {"events": [
        {"type": "m.room.redaction", "sender": "@a:x", "event_id": "$r4", "redacts": "$p1", "content": {}}]}},
      "!o:x": {"timeline": {"events": [
        {"type": "m.room.topic", "state_key": "", "sender": "@a:x", "event_id": "$new", "content": {"topic": "new"}},
        {"type": "m.room.redaction", "sender": "@a:x", "event_id": "$r5", "redacts": "$old", "content": {}}]}}
    }}})");

    struct Case {
        const char* name;
        const char* room;
        const char* type;
        const char* stateKey;
        const char* content;  // expected
        bool redacted;
    } cases[] = {
        {"a topic from the state section", "!t:x", "m.room.topic", "", "{}", true},
        {"a topic set and redacted in one timeline", "!s:x", "m.room.topic", "", "{}", true},
        {"a member keeps what its room version keeps", "!m:x", "m.room.member", "@b:x",
         R"({"membership":"join","join_authorised_via_users_server":"@a:x"})", true},
        {"power levels by the room's version", "!p:x", "m.room.power_levels", "", R"({"ban":50,"users":{"@a:x":100}})",
         true},
        {"a topic replaced before its redaction stays replaced", "!o:x", "m.room.topic", "", R"({"topic":"new"})",
         false},
    };
    // Checks each expected state in both places. Members are read from the store through
    // loadMembers, and other state through loadState keyed by StateKey. Content and the redacted
    // flag must agree in the snapshot and the store.
    auto check = [&](const char* when) {
        for (const auto& c : cases) {
            const QString roomId = QString::fromUtf8(c.room), type = QString::fromUtf8(c.type),
                          key = QString::fromUtf8(c.stateKey);
            const auto room = client->room(roomId);
            ASSERT_TRUE(room) << c.name;
            const auto inMemory = room->stateEvent(type, key);
            const auto stored = type == u"m.room.member"
                                    ? client->store()->loadMembers(roomId).value(key)
                                    : client->store()->loadState(roomId).value(StateKey{type, key});
            for (const auto& [where, e] : {std::pair{"snapshot", inMemory}, std::pair{"store", stored}}) {
                ASSERT_TRUE(e) << c.name << " in the " << where << " " << when;
                EXPECT_EQ(e->content(), obj(c.content)) << c.name << " in the " << where << " " << when;
                EXPECT_EQ(e->redacted, c.redacted) << c.name << " in the " << where << " " << when;
            }
        }
    };
    check("after the sync");
    // After reopen the snapshot is rebuilt from the store, so a redaction kept only in memory
    // would fail this second check.
    reopen();
    check("after a restart");
}

// An invitation is kept as its stripped state only; after a restart the room must still show
// who invited and the room's name, as right after the sync.
TEST_F(RoomStateFixture, InvitationsKeepInviterAndNameAcrossARestart) {
    open();
    // !re:x was left before with another name: the invite's state goes over what is stored.
    apply(R"({"rooms": {"leave": {"!re:x": {"state": {"events": [
        {"type": "m.room.name", "state_key": "", "sender": "@a:x", "event_id": "$n0", "content": {"name": "Old name"}}]}}}}})");
    // Stripped invite events carry no event_id. The inviter is the sender of the member event
    // whose state_key is @me:x.
    apply(R"({"rooms": {"invite": {
      "!new:x": {"invite_state": {"events": [
        {"type": "m.room.name", "state_key": "", "sender": "@c:x", "content": {"name": "Plans"}},
        {"type": "m.room.join_rules", "state_key": "", "sender": "@c:x", "content": {"join_rule": "invite"}},
        {"type": "m.room.member", "state_key": "@c:x", "sender": "@c:x", "content": {"membership": "join", "displayname": "Cleo"}},
        {"type": "m.room.member", "state_key": "@me:x", "sender": "@c:x", "content": {"membership": "invite", "reason": "come"}}]}},
      "!re:x": {"invite_state": {"events": [
        {"type": "m.room.name", "state_key": "", "sender": "@a:x", "content": {"name": "New name"}},
        {"type": "m.room.member", "state_key": "@me:x", "sender": "@a:x", "content": {"membership": "invite"}}]}}
    }}})");

    struct Case {
        const char* room;
        const char* inviter;
        const char* name;
        QStringList members;
    } cases[] = {
        {"!new:x", "@c:x", "Plans", {u"@c:x"_s, u"@me:x"_s}},
        {"!re:x", "@a:x", "New name", {u"@me:x"_s}},
    };
    // For each invite: membership invite, the inviter taken from inviteEvent, the name from
    // stripped state, and the sorted member ids. For !re:x only @me:x is a member, since its
    // stripped state lists no one else.
    auto check = [&](const char* when) {
        for (const auto& c : cases) {
            const auto room = client->room(QString::fromUtf8(c.room));
            ASSERT_TRUE(room) << c.room << " " << when;
            EXPECT_EQ(room->membership, Membership::invite) << c.room << " " << when;
            ASSERT_TRUE(room->inviteEvent) << c.room << " " << when;
            EXPECT_EQ(room->inviteEvent->sender, QString::fromUtf8(c.inviter)) << c.room << " " << when;
            const auto name = room->stateEvent(u"m.room.name"_s);
            ASSERT_TRUE(name) << c.room << " " << when;
            EXPECT_EQ(json::readString(name->content(), "name").valueOr({}), QString::fromUtf8(c.name))
                << c.room << " " << when;
            QStringList members = room->members.keys();
            members.sort();
            EXPECT_EQ(members, c.members) << c.room << " " << when;
            // Our own member event must still read invite, not a membership left over from earlier
            // stored state.
            EXPECT_EQ(json::readString(room->member(me)->content(), "membership").valueOr({}), u"invite"_s) << c.room;
        }
    };
    check("after the sync");
    reopen();
    check("after a restart");
}

// Trimming and forgetting change the snapshot and the store in one order with syncs: whichever
// comes first, both end the same and show the change.
TEST_F(RoomStateFixture, TrimAndForgetKeepSnapshotAndStoreInStep) {
    // The two flags give four orders: trim or forget, each asked for either after or before an
    // unrelated room's sync is queued. All four must end with the same room in snapshot and store.
    struct Case {
        const char* name;
        bool forget;     // else trim to @keep:x
        bool syncFirst;  // another room's sync is applying when the change is asked for
        const char* expected;
    } cases[] = {
        {"trim while another room's sync applies", false, true, "@keep:x @me:x"},
        {"trim before another room's sync", false, false, "@keep:x @me:x"},
        {"forget while another room's sync applies", true, true, "gone"},
        {"forget before another room's sync", true, false, "gone"},
    };
    // The forget endpoint answers with an empty object, so forgetting gets through its server step
    // in every case.
    server.on("POST", u"/_matrix/client/v3/rooms/!a:x/forget"_s, testsupport::ScriptedAnswer::json("{}"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case opens a new client on its own files, because prefix grows at the end of the
        // loop.
        open();
        // Three joined members. Trimming to @keep:x is expected to leave @keep:x and our own
        // @me:x, removing only @b:x.
        apply(R"({"rooms": {"join": {"!a:x": {"state": {"events": [
          {"type": "m.room.member", "state_key": "@me:x", "sender": "@me:x", "event_id": "$1", "content": {"membership": "join"}},
          {"type": "m.room.member", "state_key": "@keep:x", "sender": "@keep:x", "event_id": "$2", "content": {"membership": "join"}},
          {"type": "m.room.member", "state_key": "@b:x", "sender": "@b:x", "event_id": "$3", "content": {"membership": "join"}}]}}}}})");
        const auto other = parseSyncUpdate(obj(
            R"({"rooms": {"join": {"!other:x": {"timeline": {"events": [
              {"type": "m.room.message", "sender": "@b:x", "event_id": "$o", "content": {"body": "hi"}}]}}}}})"));

        // The writer is held before either operation is asked for, so both queue behind it and
        // their order is fixed by the order of the calls below.
        std::optional<HeldWriter> held;
        held.emplace(*client->store());
        std::optional<QCoro::Task<void>> sync, change;
        if (c.syncFirst) sync.emplace(client->applyLocalSync(other));
        if (c.forget) {
            // Counts forget requests already made, then waits until the new one reaches the
            // server. This ensures that forget's server round trip has happened before the other
            // sync is queued in the second order.
            const auto forgets = server.requestsTo(u"/_matrix/client/v3/rooms/!a:x/forget"_s).size();
            change.emplace(room_ops::forget(client, roomA));
            ASSERT_TRUE(spinUntil(
                [&] { return server.requestsTo(u"/_matrix/client/v3/rooms/!a:x/forget"_s).size() > forgets; }));
            // The always-false condition makes this a fixed 100 ms wait, giving the forget answer
            // time to arrive and its store work to be requested.
            spinUntil([] { return false; }, 100ms);  // the answer is in and its consequences asked for
        } else {
            change.emplace(client->trimMembers(roomA, {u"@keep:x"_s}));
        }
        if (!c.syncFirst) sync.emplace(client->applyLocalSync(other));
        // Lets the queued writes run, then waits for both operations. The change is awaited first,
        // but both were already queued in the chosen order.
        held->release();
        runTask(std::move(*change));
        runTask(std::move(*sync));

        // The snapshot, the store and the other room are checked separately. The change must show
        // in both places, and the unrelated sync must not be lost whichever ran first.
        EXPECT_EQ(describe(client->room(roomA)), c.expected) << "in the snapshot";
        EXPECT_TRUE(client->room(u"!other:x"_s)) << "the other room's sync is applied";
        const auto stored = client->store()->loadRooms(client->keptStateTypes());
        EXPECT_EQ(describe(stored.value(roomA)), c.expected) << "in the store";
        // Disposes and resets here rather than in TearDown, because the next case opens a fresh
        // client on a longer prefix.
        runTask(client->dispose());
        client.reset();
        prefix += u'x';
    }
}

// A /members or /state answer asked for before a sync and landing after it never undoes what
// the sync changed, in the snapshot or the store; the rest of the answer lands.
TEST_F(RoomStateFixture, AnAnswerOlderThanASyncDoesNotUndoIt) {
    // Each row pairs a load call with its endpoint and answer, and a sync that changes one state
    // entry while the answer is delayed. changedContent is the sync's value, which must survive.
    // landedKey is a member only the answer knows, which must still be added.
    struct Case {
        const char* name;
        const char* path;
        const char* answer;
        std::function<QCoro::Task<RoomPtr>(std::shared_ptr<Client>)> load;
        const char* sync;  // applied while the answer is on its way
        const char* changedType;
        const char* changedKey;
        const char* changedContent;  // as the sync left it
        const char* landedKey;       // a member only the answer brings
    } cases[] = {
        {"members", "/_matrix/client/v3/rooms/!a:x/members",
         R"({"chunk": [
           {"type": "m.room.member", "state_key": "@b:x", "sender": "@b:x", "event_id": "$b1", "content": {"membership": "join"}},
           {"type": "m.room.member", "state_key": "@c:x", "sender": "@c:x", "event_id": "$c1", "content": {"membership": "join"}}]})",
         [](std::shared_ptr<Client> c) { return c->loadMembers(roomA); },
         R"({"rooms": {"join": {"!a:x": {"timeline": {"events": [
           {"type": "m.room.member", "state_key": "@b:x", "sender": "@b:x", "event_id": "$b2", "content": {"membership": "leave"}}]}}}}})",
         "m.room.member", "@b:x", R"({"membership":"leave"})", "@c:x"},
        {"joined members", "/_matrix/client/v3/rooms/!a:x/joined_members",
         R"({"joined": {"@b:x": {"display_name": "B"}, "@c:x": {}}})",
         [](std::shared_ptr<Client> c) { return c->loadMembers(roomA, true); },
         R"({"rooms": {"join": {"!a:x": {"timeline": {"events": [
           {"type": "m.room.member", "state_key": "@b:x", "sender": "@b:x", "event_id": "$b2", "content": {"membership": "leave"}}]}}}}})",
         "m.room.member", "@b:x", R"({"membership":"leave"})", "@c:x"},
        {"full state", "/_matrix/client/v3/rooms/!a:x/state",
         R"([{"type": "m.room.topic", "state_key": "", "sender": "@b:x", "event_id": "$t1", "content": {"topic": "before"}},
             {"type": "m.room.member", "state_key": "@c:x", "sender": "@c:x", "event_id": "$c1", "content": {"membership": "join"}}])",
         [](std::shared_ptr<Client> c) { return c->loadFullState(roomA); },
         R"({"rooms": {"join": {"!a:x": {"timeline": {"events": [
           {"type": "m.room.topic", "state_key": "", "sender": "@b:x", "event_id": "$t2", "content": {"topic": "after"}}]}}}}})",
         "m.room.topic", "", R"({"topic":"after"})", "@c:x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open();
        // Starting state: topic "first" and @b:x joined. Each sync then changes one of these, and
        // each delayed answer still carries the older value of that same entry.
        apply(R"({"rooms": {"join": {"!a:x": {"state": {"events": [
          {"type": "m.room.topic", "state_key": "", "sender": "@b:x", "event_id": "$t0", "content": {"topic": "first"}},
          {"type": "m.room.member", "state_key": "@b:x", "sender": "@b:x", "event_id": "$b0", "content": {"membership": "join"}}]}}}}})");
        auto answer = testsupport::ScriptedAnswer::json(c.answer);
        // The 400 ms delay keeps the answer in flight while the sync below is applied.
        answer.headDelayMs = 400;
        server.on("GET", QString::fromUtf8(c.path), answer);
        const auto asked = server.requestsTo(QString::fromUtf8(c.path)).size();
        auto loading = c.load(client);
        // Waits until the request has reached the server, so the request is older than the sync
        // that follows.
        ASSERT_TRUE(spinUntil([&] { return server.requestsTo(QString::fromUtf8(c.path)).size() > asked; }));
        apply(c.sync);
        const auto landed = runTask(std::move(loading));
        ASSERT_TRUE(landed);

        const QString type = QString::fromUtf8(c.changedType), key = QString::fromUtf8(c.changedKey);
        const bool member = type == u"m.room.member";
        const auto room = client->room(roomA);
        // The load returns the same room object the client publishes, not a separate copy.
        EXPECT_EQ(landed, room) << "the answer is the room as published";
        const auto stored = member ? client->store()->loadMembers(roomA).value(key)
                                   : client->store()->loadState(roomA).value(StateKey{type, key});
        // The sync's value must win in both the snapshot and the store. In the joined-members row
        // the answer even lists @b:x as joined with a display name, yet leave must stay.
        for (const auto& [where, e] :
             {std::pair{"snapshot", room->stateEvent(type, key)}, std::pair{"store", stored}}) {
            ASSERT_TRUE(e) << where;
            EXPECT_EQ(e->content(), obj(c.changedContent)) << where;
        }
        const QString landedKey = QString::fromUtf8(c.landedKey);
        // The answer's other members are not thrown away along with the stale entry; @c:x lands in
        // both the snapshot and the store.
        EXPECT_TRUE(room->member(landedKey)) << "the rest of the answer lands";
        EXPECT_TRUE(client->store()->loadMembers(roomA).contains(landedKey));
        runTask(client->dispose());
        client.reset();
        prefix += u'x';
    }
}
