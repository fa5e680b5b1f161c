/*
 * Tests other Matrix helpers: room creators by room version, the profile route and profile
 * changes, delayed events, password auth and device lists, server capabilities, presence, and
 * search results. Most tests parse literal JSON and run a table of cases. The last one uses the
 * loopback fixture to race a slow presence fetch against a sync.
 */
#include "platform/json/json.h"
#include "platform/matrix/creators.h"
#include "platform/matrix/delayed_events.h"
#include "platform/matrix/devices.h"
#include "platform/matrix/presence.h"
#include "platform/matrix/profile.h"
#include "platform/matrix/search.h"
#include "platform/matrix/server_info.h"
#include "tests/platform/matrix/loopback_client.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

namespace bj = boost::json;

// Records a failure for text that does not parse, then returns an empty object so the test can
// continue.
bj::object obj(const char* text) {
    auto o = json::parseObject(text);
    EXPECT_TRUE(o) << text;
    return o ? *o : bj::object{};
}
bj::array arr(const char* text) {
    auto v = json::parse(text);
    EXPECT_TRUE(v && v->is_array()) << text;
    return v && v->is_array() ? v->get_array() : bj::array{};
}

TEST(MatrixCreators, ByRoomVersion) {
    struct Case {
        const char* name;
        const char* create;
        QStringList creators;
    } cases[] = {
        {"v1 names its creator in the content", R"({"sender":"@a:x","content":{"creator":"@c:x"}})", {u"@c:x"_s}},
        {"v11 has only the sender", R"({"sender":"@a:x","content":{"room_version":"11"}})", {u"@a:x"_s}},
        {"v11 ignores additional creators",
         R"({"sender":"@a:x","content":{"room_version":"11","additional_creators":["@b:x"]}})",
         {u"@a:x"_s}},
        {"v12 sender first, then the additional ones without repeats or junk",
         R"({"sender":"@a:x","content":{"room_version":"12",
             "additional_creators":["@b:x","@a:x","@b:x",5,"nobody","@:x","@c:y"]}})",
         {u"@a:x"_s, u"@b:x"_s, u"@c:y"_s}},
        {"v12 without additional creators", R"({"sender":"@a:x","content":{"room_version":"12"}})", {u"@a:x"_s}},
        {"a later numeric version keeps the rule",
         R"({"sender":"@a:x","content":{"room_version":"13",
             "additional_creators":["@b:x"]}})",
         {u"@a:x"_s, u"@b:x"_s}},
        {"an unknown named version is not privileged",
         R"({"sender":"@a:x","content":{"room_version":"org.example.12",
             "additional_creators":["@b:x"]}})",
         {u"@a:x"_s}},
    };
    for (const auto& c : cases) {
        auto json = obj(c.create);
        // Adds the type and state_key so fromJson reads the object as a room create state event.
        json["type"] = "m.room.create";
        json["state_key"] = "";
        auto e = matrix::Event::fromJson(json, u"!r:x"_s);
        ASSERT_TRUE(e) << c.name;
        EXPECT_EQ(matrix::roomCreators(*e), c.creators) << c.name;
    }
    // An empty snapshot yields no creators.
    EXPECT_TRUE(matrix::roomCreators(matrix::RoomSnapshot{}).isEmpty());
}

// v1.16 gives the stable route. On v1.12 the unstable route is chosen only when the unstable
// feature is true and the .stable feature is absent; false or missing features give stable.
TEST(MatrixProfile, FieldRouteFromVersions) {
    struct Case {
        QStringList versions;
        QHash<QString, bool> features;
        matrix::api::ProfileRoute route;
    } cases[] = {
        {{u"v1.15"_s, u"v1.16"_s}, {}, matrix::api::ProfileRoute::stable},
        {{u"v1.12"_s},
         {{u"uk.tcpip.msc4133"_s, true}, {u"uk.tcpip.msc4133.stable"_s, true}},
         matrix::api::ProfileRoute::stable},
        {{u"v1.12"_s}, {{u"uk.tcpip.msc4133"_s, true}}, matrix::api::ProfileRoute::unstable},
        {{u"v1.12"_s}, {{u"uk.tcpip.msc4133"_s, false}}, matrix::api::ProfileRoute::stable},
        {{u"v1.12"_s}, {}, matrix::api::ProfileRoute::stable},
    };
    for (const auto& c : cases) {
        matrix::api::Versions v{c.versions, c.features};
        EXPECT_EQ(matrix::profileRouteFor(v), c.route) << c.versions.join(u',').toStdString();
    }
}

TEST(MatrixProfile, ChangesSeenInSyncsAreNameOrAvatarChangesOfJoinedMembers) {
    auto update = matrix::parseSyncUpdate(obj(R"({"next_batch":"s1","rooms":{"join":{"!r:x":{"timeline":{"events":[
        {"type":"m.room.member","state_key":"@renamed:x","sender":"@renamed:x","event_id":"$1",
         "content":{"membership":"join","displayname":"New"},
         "unsigned":{"prev_content":{"membership":"join","displayname":"Old"}}},
        {"type":"m.room.member","state_key":"@avatar:x","sender":"@avatar:x","event_id":"$2",
         "content":{"membership":"join","displayname":"Same","avatar_url":"mxc://x/b"},
         "unsigned":{"prev_content":{"membership":"join","displayname":"Same","avatar_url":"mxc://x/a"}}},
        {"type":"m.room.member","state_key":"@joined:x","sender":"@joined:x","event_id":"$3",
         "content":{"membership":"join","displayname":"Fresh"},
         "unsigned":{"prev_content":{"membership":"invite"}}},
        {"type":"m.room.member","state_key":"@same:x","sender":"@same:x","event_id":"$4",
         "content":{"membership":"join","displayname":"S"},
         "unsigned":{"prev_content":{"membership":"join","displayname":"S"}}},
        {"type":"m.room.member","state_key":"@left:x","sender":"@left:x","event_id":"$5",
         "content":{"membership":"leave"},
         "unsigned":{"prev_content":{"membership":"join","displayname":"L"}}}
    ]}}}}})"));
    // @joined was invited before, @same changed nothing, and @left left, so only the rename and
    // the avatar change count.
    EXPECT_EQ(matrix::profileChangesIn(*update), (QStringList{u"@renamed:x"_s, u"@avatar:x"_s}));
}

// Entries without a delay_id or room_id, and the "junk" string, are dropped. sendAtMs is
// running_since + delay: 1000 + 5000 = 6000 and 7 + 10 = 17.
TEST(MatrixDelayedEvents, ListingKeepsOrderAndSkipsUnusableEntries) {
    const auto list = matrix::parseDelayedEvents(arr(R"([
        {"delay_id":"d1","room_id":"!a:x","type":"m.room.message","delay":5000,"running_since":1000,
         "content":{"body":"hi"}},
        {"room_id":"!a:x","type":"m.room.message","delay":1},
        {"delay_id":"d2","room_id":"!b:x","type":"m.room.topic","state_key":"","delay":10,"running_since":7},
        {"delay_id":"d3","type":"m.room.message"},
        "junk"
    ])"));
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].delayId, u"d1"_s);
    EXPECT_EQ(list[0].sendAtMs(), 6000);
    EXPECT_EQ(json::readString(list[0].content, "body").valueOr({}), u"hi"_s);
    // d1 has no state_key, so it reads as none; d2's "" reads as an empty key.
    EXPECT_FALSE(list[0].stateKey);
    EXPECT_EQ(list[1].stateKey, std::optional<QString>(QString()));
    EXPECT_EQ(list[1].sendAtMs(), 17);
}

// The step answers only when m.login.password is a stage of an offered flow and is not already
// listed in completed.
TEST(MatrixDevices, PasswordStepAnswersOnlyAnOfferedOpenStage) {
    const auto step = matrix::passwordAuth(u"@me:x"_s, u"secret"_s);
    struct Case {
        const char* name;
        const char* challenge;
        bool answers;
    } cases[] = {
        {"offered", R"({"flows":[{"stages":["m.login.sso"]},{"stages":["m.login.password"]}],"session":"s"})", true},
        {"not offered", R"({"flows":[{"stages":["m.login.sso"]}],"session":"s"})", false},
        {"already done", R"({"flows":[{"stages":["m.login.password","m.login.email.identity"]}],
                             "completed":["m.login.password"],"session":"s"})",
         false},
    };
    for (const auto& c : cases) {
        const auto challenge = matrix::parseAuthChallenge(obj(c.challenge));
        const auto auth = step(challenge);
        EXPECT_EQ(auth.has_value(), c.answers) << c.name;
        if (!auth) continue;
        EXPECT_EQ(json::readString(*auth, "type").valueOr({}), u"m.login.password"_s);
        EXPECT_EQ(json::readString(*auth, "password").valueOr({}), u"secret"_s);
        const auto* id = json::readObject(*auth, "identifier");
        ASSERT_TRUE(id);
        EXPECT_EQ(json::readString(*id, "user").valueOr({}), u"@me:x"_s);
    }
    // A refusal with no flows still parses and keeps its errcode.
    const auto refused =
        matrix::parseAuthChallenge(obj(R"({"flows":[],"errcode":"M_FORBIDDEN","error":"Invalid password"})"));
    EXPECT_EQ(refused.errcode, u"M_FORBIDDEN"_s);
}

// The entry without a device_id is dropped; B keeps an empty display name and no last-seen time.
TEST(MatrixDevices, ListSkipsEntriesWithoutId) {
    const auto list = matrix::parseDevices(arr(R"([{"device_id":"A","display_name":"Laptop","last_seen_ts":5},
        {"display_name":"ghost"},{"device_id":"B"}])"));
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].lastSeenTs, std::optional<qint64>(5));
    EXPECT_EQ(list[1].displayName, QString());
    EXPECT_FALSE(list[1].lastSeenTs);
}

// An empty object allows the field. So does the unstable key with enabled true. A stable key that
// is disabled, that has an allowed list without the field, or that has the field in disallowed
// refuses it.
TEST(MatrixServerInfo, ProfileFieldsCapability) {
    struct Case {
        const char* capabilities;
        const char* key;
        bool allowed;
    } cases[] = {
        {R"({})", "com.example.about", true},
        {R"({"m.profile_fields":{"enabled":false}})", "com.example.about", false},
        {R"({"m.profile_fields":{"enabled":true,"allowed":["displayname"]}})", "com.example.about", false},
        {R"({"m.profile_fields":{"enabled":true,"disallowed":["com.example.about"]}})", "com.example.about", false},
        {R"({"uk.tcpip.msc4133.profile_fields":{"enabled":true}})", "com.example.about", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(matrix::parseCapabilities(obj(c.capabilities)).profileFieldAllowed(QString::fromUtf8(c.key)),
                  c.allowed)
            << c.capabilities;
    const auto caps =
        matrix::parseCapabilities(obj(R"({"m.room_versions":{"default":"10","available":{"10":"stable","12":"stable"}},
        "m.change_password":{"enabled":false}})"));
    EXPECT_EQ(caps.defaultRoomVersion, u"10"_s);
    EXPECT_EQ(caps.roomVersions.value(u"12"_s), u"stable"_s);
    EXPECT_FALSE(caps.changePassword);
    // setDisplayName stays true when the capabilities do not mention it.
    EXPECT_TRUE(caps.setDisplayName);
}

TEST(MatrixPresence, RecordsFromSyncsAnnounceOnlyChanges) {
    // No client is given; take() works on sync updates alone.
    matrix::PresenceTracker tracker(nullptr);
    QList<matrix::PresenceRecord> seen;
    auto sub = tracker.changes().listen([&](const matrix::PresenceRecord& r) { seen.append(r); });
    const char* body = R"({"next_batch":"s","presence":{"events":[
        {"type":"m.presence","sender":"@a:x","content":{"presence":"online","currently_active":true}},
        {"type":"m.presence","sender":"@b:x","content":{"presence":"offline","last_active_ago":60000}},
        {"type":"m.presence","sender":"@c:x","content":{}}]}})";
    // @c:x has an empty content, so only two records are announced.
    tracker.take(*matrix::parseSyncUpdate(obj(body)));
    tracker.take(*matrix::parseSyncUpdate(obj(body)));  // the same again: no news
    ASSERT_EQ(seen.size(), 2);
    EXPECT_TRUE(seen[0].isOnline());
    // currently_active with no last_active_ago gives no last-active time.
    EXPECT_FALSE(seen[0].lastActiveAtMs);
    ASSERT_TRUE(tracker.current(u"@b:x"_s));
    ASSERT_TRUE(tracker.current(u"@b:x"_s)->lastActiveAtMs);
    // last_active_ago of 60000 becomes now minus 60 s, with 5 s of slack for the test's running
    // time.
    EXPECT_NEAR(double(QDateTime::currentMSecsSinceEpoch() - *tracker.current(u"@b:x"_s)->lastActiveAtMs), 60000.0,
                5000.0);
    EXPECT_FALSE(tracker.current(u"@c:x"_s));
}

TEST(MatrixSearch, PageSkipsResultsWithoutEvents) {
    const auto page = matrix::parseRoomEventsSearch(obj(R"({"count":7,"next_batch":"nb","highlights":["cat"],"results":[
        {"rank":1.5,"result":{"type":"m.room.message","event_id":"$1","room_id":"!r:x","sender":"@a:x",
                              "content":{"body":"cat"}}},
        {"rank":1.0},
        {"rank":0.5,"result":{"event_id":"$nope"}}]})"));
    // The result without an event, and the one whose event has only an id, are dropped.
    ASSERT_EQ(page.results.size(), 1);
    EXPECT_EQ(page.results[0].event->roomId, u"!r:x"_s);
    EXPECT_EQ(page.count, std::optional<qint64>(7));
    EXPECT_EQ(page.nextBatch, u"nb"_s);
    // An empty object gives no TURN server.
    EXPECT_FALSE(matrix::parseTurnServer(obj(R"({})")));
}

}  // namespace

// A fetch answered after a sync told of a newer presence does not put the older one back.
using PresenceFetch = matrixtest::LoopbackClientFixture;

TEST_F(PresenceFetch, AnAnswerOlderThanASyncIsNotKept) {
    using namespace std::chrono_literals;
    auto slow = matrixtest::jsonAnswer(R"({"presence": "offline", "last_active_ago": 600000})");
    // The answer's head is sent 400 ms late, so the sync below arrives while the fetch is still
    // waiting.
    slow.headDelayMs = 400;
    server.on("GET", matrixtest::clientPath(u"presence/@b:x/status"_s), slow);
    openSignedIn();
    // Made with the client so fetch can send its request to the loopback server.
    matrix::PresenceTracker tracker(client);
    auto fetching = tracker.fetch(u"@b:x"_s);
    // Lets the request go out before the sync is taken.
    testsupport::spinFor(100ms);
    tracker.take(*matrix::parseSyncUpdate(obj(R"({"next_batch":"s","presence":{"events":[
        {"type":"m.presence","sender":"@b:x","content":{"presence":"online","currently_active":true}}]}})")));
    const auto answer = testsupport::runTask(std::move(fetching), 5s);
    // The fetch returns the newer record from the sync, not the server's older offline answer.
    EXPECT_TRUE(answer.isOnline());
    ASSERT_TRUE(tracker.current(u"@b:x"_s));
    EXPECT_TRUE(tracker.current(u"@b:x"_s)->isOnline());
}
