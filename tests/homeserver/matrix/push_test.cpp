/*
 * Integration tests that check the client's push-rule handling against a live homeserver. The
 * first test gives one account four rooms, each with a different notification state, plus a
 * keyword rule and an override rule. Another user then sends a table of events, and for each event
 * the client's local evaluation is compared with the server's notification list, with the expected
 * flags in the table, with the room counts that sync delivers, and with the stream of notifying
 * events. The second test moves one room through every notification state and checks that the
 * server's rules and the synced account data agree after each step, then edits a default rule and
 * deletes a missing one. The third test sets, lists and deletes an HTTP pusher and checks that
 * unusable gateway URLs are refused.
 */
#include "platform/json/json.h"
#include "platform/matrix/api/push.h"
#include "platform/matrix/api/rooms.h"
#include "platform/matrix/api/paths.h"
#include "platform/matrix/client.h"
#include "platform/matrix/matrix_error.h"
#include "platform/matrix/push_rules.h"
#include "platform/matrix/pushers.h"
#include "tests/support/homeserver.h"
#include "tests/support/run_task.h"

#include <QSet>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using testsupport::runTask;
using testsupport::spinUntil;

namespace {

namespace api = matrix::api;
namespace bj = boost::json;
using matrix::PushRuleKind;
using matrix::RoomNotificationState;

// Drops the leading sigil and keeps the text before the first colon, so "@ann:hs" gives "ann", the
// name the JWT is issued for.
QString localpartOf(const QString& userId) {
    return userId.mid(1).section(u':', 0, 0);
}

// One signed-in account with its own store and kept push rules.
struct Account {
    // Declared first so it is destroyed last, after the client whose store and outbox live inside
    // it.
    QTemporaryDir dir;
    testsupport::TestUser user;
    std::shared_ptr<matrix::Client> client;
    std::shared_ptr<matrix::PushRules> rules;
};

// Registers a user, opens a client on a fresh store in the account's own directory, logs in with a
// JWT for that user, and builds the push rules on top of the signed-in client.
std::unique_ptr<Account> signIn(const testsupport::Homeserver& server, const QString& prefix) {
    auto a = std::make_unique<Account>();
    a->user = runTask(server.registerUser(prefix));
    matrix::ClientSettings s;
    s.storePath = a->dir.filePath(u"matrix.sqlite"_s);
    s.outboxFolder = a->dir.filePath(u"outbox"_s);
    s.homeserver = server.url();
    // A short minimum interval and poll timeout keep the tests' waits for new events short.
    s.sync.minInterval = 100ms;
    s.sync.pollTimeout = 2s;
    a->client = runTask(matrix::Client::open(s));
    runTask(a->client->loginWithJwt(server.jwtFor(localpartOf(a->user.userId)), u"Push test"_s), 20s);
    a->rules = matrix::PushRules::create(a->client);
    return a;
}

// A bare transport carrying only an access token, for users who send events but need no client,
// store or sync.
api::Transport transportOf(const testsupport::Homeserver& server, const testsupport::TestUser& user) {
    api::Transport t(server.url(), nullptr);
    t.setAccessToken(user.accessToken);
    return t;
}

// An unparsable literal becomes an empty object instead of an error.
bj::object obj(const char* text) {
    return json::parseObject(text).value_or(bj::object{});
}

// A new 128-bit transaction id on every call, so two sends with the same content make two events
// rather than one repeated request.
QString send(const api::Transport& t, const QString& roomId, const QString& type, bj::object content) {
    return runTask(api::sendEvent(t, roomId, type, QUuid::createUuid().toString(QUuid::Id128), std::move(content)),
                   20s);
}

// The server's own verdict: the events it listed as notifications, with their actions.
QHash<QString, matrix::PushActions> serverNotifications(const api::Transport& t) {
    // A limit of 100 is well above the number of events the test sends, so one page lists all of
    // them.
    const auto answer = runTask(t.call("GET", api::paths::v3({u"notifications"_s}), {{u"limit"_s, u"100"_s}}), 20s);
    QHash<QString, matrix::PushActions> out;
    for (const auto& n : api::paths::arrayOf(answer, "notifications")) {
        const auto& o = n.as_object();
        const auto* event = json::readObject(o, "event");
        const auto* actions = json::readArray(o, "actions");
        // Entries without an event or actions are skipped. An event without an id is stored under
        // an empty key.
        if (event && actions)
            out.insert(json::readString(*event, "event_id").valueOr(QString()),
                       matrix::PushActions::fromJson(*actions));
    }
    return out;
}

// One row for each event the first test sends. The rows are read in order, and cases[i] pairs with
// ids[i].
struct SentCase {
    const char* name;
    int room;  // index into the rooms below
    const char* type;
    const char* content;  // JSON; %NAME%, %USER%, %FIRST%: display name, user id, first event
    bool notify;          // what the rules set up here must give
    bool highlight;
};

}  // namespace

TEST(MatrixPushRules, EvaluationAgreesWithWhatTheServerCounts) {
    REQUIRE_HOMESERVER(server);
    // Only anna has a client and push rules; boris and carol act only through transports.
    auto anna = signIn(server, u"pushanna"_s);
    const auto boris = runTask(server.registerUser(u"pushboris"_s));
    const auto carol = runTask(server.registerUser(u"pushcarol"_s));
    const auto annaT = anna->client->transport();
    const auto borisT = transportOf(server, boris);
    const auto carolT = transportOf(server, carol);
    const QString name = u"Anna Pushkina"_s;
    // Anna's display name must be set on the server before the display-name mention row is sent.
    runTask(annaT.call("PUT", api::paths::v3({u"profile"_s, anna->user.userId, u"displayname"_s}), {},
                       bj::value(bj::object{{"displayname", json::toValue(name)}})),
            20s);

    // 0: a pair; 1: a pair set to mentions only; 2: a muted pair; 3: a group of three.
    QStringList rooms;
    // Rooms 0 to 2 have anna and boris only; room 3 also invites and joins carol.
    for (int i = 0; i < 4; ++i) {
        api::CreateRoomRequest request;
        request.preset = u"private_chat"_s;
        request.invite = {boris.userId};
        if (i == 3) request.invite.append(carol.userId);
        rooms.append(runTask(api::createRoom(annaT, request), 20s));
        runTask(api::join(borisT, rooms.last()), 20s);
        if (i == 3) runTask(api::join(carolT, rooms.last()), 20s);
    }
    // Rules are changed only after the first sync, which is what brings anna's rule set. The
    // second test checks that it does.
    anna->client->startSync();
    ASSERT_TRUE(runTask(anna->client->waitForSync(20s), 25s));
    runTask(anna->rules->setRoomState(rooms[1], RoomNotificationState::mentionsOnly), 20s);
    runTask(anna->rules->setRoomState(rooms[2], RoomNotificationState::mute), 20s);
    matrix::PushRule keyword;
    keyword.kind = PushRuleKind::content;
    keyword.ruleId = u"cake"_s;
    keyword.pattern = u"cake"_s;
    // The keyword notifies without highlighting, so the keyword rows expect highlight false.
    keyword.actions = bj::array{"notify", bj::object{{"set_tweak", "highlight"}, {"value", false}}};
    runTask(anna->rules->putRule(keyword), 20s);
    matrix::PushRule urgent;
    urgent.kind = PushRuleKind::override;
    urgent.ruleId = u"urgent"_s;
    urgent.conditions = {
        matrix::PushCondition{obj(R"({"kind": "event_property_is", "key": "content.urgent", "value": true})")}};
    urgent.actions = bj::array{"notify", bj::object{{"set_tweak", "highlight"}}};
    runTask(anna->rules->putRule(urgent), 20s);
    // Evaluation below is local, so the override rule must already be in the local rule set before
    // anything is sent.
    ASSERT_TRUE(anna->rules->ruleSet() && anna->rules->ruleSet()->find(PushRuleKind::override, u"urgent"_s));

    QList<matrix::NotifyingEvent> reported;
    // Gathers every event the rules report, so the end of the test can check that each one comes
    // once.
    auto sub = anna->rules->notifyingEvents().listen([&](const matrix::NotifyingEvent& e) { reported.append(e); });
    QHash<QString, matrix::EventPtr> seen;
    // Keeps each timeline event of joined rooms by id, so the test can wait for all sent events
    // and evaluate those same objects.
    auto syncSub = anna->client->syncs().listen([&](const matrix::SyncUpdatePtr& u) {
        for (const auto& r : u->join)
            for (const auto& e : r.timeline) seen.insert(e->eventId, e);
    });

    // The reaction row points at the first row's event through %FIRST%, so the first row must stay
    // first and must not itself use %FIRST%.
    const SentCase cases[] = {
        {"plain message in a pair", 0, "m.room.message", R"({"msgtype": "m.text", "body": "hello"})", true, false},
        {"notice", 0, "m.room.message", R"({"msgtype": "m.notice", "body": "bot says hi"})", false, false},
        {"keyword", 0, "m.room.message", R"({"msgtype": "m.text", "body": "I baked a Cake today"})", true, false},
        {"keyword inside a word", 0, "m.room.message", R"({"msgtype": "m.text", "body": "pancakes"})", true, false},
        {"own override rule", 0, "m.room.message", R"({"msgtype": "m.text", "body": "now", "urgent": true})", true,
         true},
        {"reaction", 0, "m.reaction",
         R"({"m.relates_to": {"rel_type": "m.annotation", "event_id": "%FIRST%", "key": "+"}})", false, false},
        {"mentions-only room, plain", 1, "m.room.message", R"({"msgtype": "m.text", "body": "hello all"})", false,
         false},
        {"mentions-only room, display name", 1, "m.room.message",
         R"({"msgtype": "m.text", "body": "hey %NAME%, look"})", true, true},
        {"mentions-only room, m.mentions", 1, "m.room.message",
         R"({"msgtype": "m.text", "body": "look", "m.mentions": {"user_ids": ["%USER%"]}})", true, true},
        {"mentions-only room, @room without power", 1, "m.room.message",
         R"({"msgtype": "m.text", "body": "@room wake up"})", false, false},
        {"mentions-only room, name with m.mentions empty", 1, "m.room.message",
         R"({"msgtype": "m.text", "body": "hey %NAME%", "m.mentions": {}})", false, false},
        {"muted room, plain", 2, "m.room.message", R"({"msgtype": "m.text", "body": "hello"})", false, false},
        {"muted room, mention", 2, "m.room.message",
         R"({"msgtype": "m.text", "body": "hey", "m.mentions": {"user_ids": ["%USER%"]}})", false, false},
        {"group message", 3, "m.room.message", R"({"msgtype": "m.text", "body": "hi all"})", true, false},
        {"group member change", 3, "m.room.member", R"({"membership": "join", "displayname": "Boris B"})", false,
         false},
    };
    QStringList ids;
    for (const auto& c : cases) {
        QString text = QString::fromUtf8(c.content);
        text.replace(u"%NAME%"_s, name).replace(u"%USER%"_s, anna->user.userId);
        // %FIRST% can be filled in only once one event has been sent.
        if (!ids.isEmpty()) text.replace(u"%FIRST%"_s, ids.first());
        auto content = json::parseObject(text).value_or(bj::object{});
        const QString type = QString::fromUtf8(c.type);
        const QString roomId = rooms[c.room];
        // Membership is state, so the member row is put as a state event with boris's own user id
        // as its key.
        if (type == u"m.room.member")
            ids.append(runTask(api::putState(borisT, roomId, type, boris.userId, content), 20s));
        else ids.append(send(borisT, roomId, type, content));
    }
    // Waits until sync has delivered every sent event before the server's notification list is
    // read.
    ASSERT_TRUE(spinUntil(
        [&] { return std::all_of(ids.begin(), ids.end(), [&](const QString& id) { return seen.contains(id); }); },
        30s));
    const auto server_ = serverNotifications(annaT);

    QHash<QString, matrix::UnreadCounts> localCounts;
    for (qsizetype i = 0; i < ids.size(); ++i) {
        const auto& c = cases[i];
        const auto event = seen.value(ids[i]);
        ASSERT_TRUE(event) << c.name;
        // An event notifies only if some rule matched and its actions say notify. Highlight counts
        // only when it also notifies.
        const auto match = anna->rules->evaluate(*event, rooms[c.room]);
        const bool notify = match && match->actions.notify;
        const bool highlight = notify && match->actions.highlight;
        const bool serverNotify = server_.contains(ids[i]);
        // The failure message names the matching rule, or "none", to show which rule decided.
        EXPECT_EQ(notify, serverNotify) << c.name << " (rule " << (match ? match->ruleId.toStdString() : "none") << ")";
        // Highlight can be compared with the server only for events the server listed.
        if (serverNotify) {
            EXPECT_EQ(highlight, server_.value(ids[i]).highlight) << c.name;
        }
        // The table is checked too, so that a verdict shared wrongly by client and server still
        // fails.
        EXPECT_EQ(notify, c.notify) << c.name;
        EXPECT_EQ(highlight, c.highlight) << c.name;
        // Every room has at least one row, so each room gets an entry, even one whose counts stay
        // at zero.
        auto& counts = localCounts[rooms[c.room]];
        counts.notifications += notify;
        counts.highlights += highlight;
    }
    // The sync's counts are the server's count of the same events (anna read nothing).
    ASSERT_TRUE(spinUntil(
        [&] {
            for (const auto& roomId : rooms) {
                const auto room = anna->client->room(roomId);
                // A room not yet known, or with different counts, keeps the wait going until the
                // 20 s run out.
                if (!room || room->counts != localCounts.value(roomId)) return false;
            }
            return true;
        },
        20s))
        << "room counts differ from the local evaluation";

    // The notifying events of the syncs: exactly those, each once, none from the muted room.
    QSet<QString> reportedIds;
    for (const auto& e : reported) {
        // An event reported twice means some sync handled it twice.
        EXPECT_FALSE(reportedIds.contains(e.event->eventId)) << "reported twice";
        reportedIds.insert(e.event->eventId);
    }
    // Reported exactly when the server listed it. The muted room's events are never listed, so
    // none may be reported.
    for (qsizetype i = 0; i < ids.size(); ++i)
        EXPECT_EQ(reportedIds.contains(ids[i]), server_.contains(ids[i])) << cases[i].name;
    runTask(anna->client->dispose());
}

TEST(MatrixPushRules, RoomStatesAndRuleChangesRoundTrip) {
    REQUIRE_HOMESERVER(server);
    auto anna = signIn(server, u"pushstates"_s);
    const auto annaT = anna->client->transport();
    api::CreateRoomRequest request;
    request.preset = u"private_chat"_s;
    const QString roomId = runTask(api::createRoom(annaT, request), 20s);
    anna->client->startSync();
    ASSERT_TRUE(runTask(anna->client->waitForSync(20s), 25s));
    // The loop below reads the local rule set, so it must be present first.
    ASSERT_TRUE(spinUntil([&] { return anna->rules->ruleSet() != nullptr; }, 20s)) << "the first sync brings the rules";

    // The steps go in both directions between every pair of states and end by setting "all" twice
    // in a row.
    const RoomNotificationState steps[] = {RoomNotificationState::mute, RoomNotificationState::mentionsOnly,
                                           RoomNotificationState::all,  RoomNotificationState::mentionsOnly,
                                           RoomNotificationState::mute, RoomNotificationState::all,
                                           RoomNotificationState::all};
    for (const auto state : steps) {
        runTask(anna->rules->setRoomState(roomId, state), 20s);
        EXPECT_EQ(anna->rules->roomState(roomId), state);
        // A fresh reading of the server, and the account data the next sync brings, agree.
        const auto fetched = matrix::PushRuleSet::fromJson(runTask(api::getPushRules(annaT), 20s));
        EXPECT_EQ(matrix::roomNotificationState(*fetched, roomId), state);
        const bool hasOverride = fetched->find(PushRuleKind::override, roomId);
        const bool hasRoom = fetched->find(PushRuleKind::room, roomId);
        // A room override rule exists only while the room is muted.
        EXPECT_EQ(hasOverride, state == RoomNotificationState::mute);
        if (state == RoomNotificationState::all) {
            EXPECT_FALSE(hasRoom);
        }
        if (state == RoomNotificationState::mentionsOnly) {
            // Mentions only is a room-kind rule with no actions.
            EXPECT_TRUE(hasRoom && fetched->find(PushRuleKind::room, roomId)->actions.empty());
        }
        // The synced m.push_rules account data must give the same state the server does.
        EXPECT_TRUE(spinUntil(
            [&] {
                const auto data = anna->client->accountData(u"m.push_rules"_s);
                return data &&
                       matrix::roomNotificationState(*matrix::PushRuleSet::fromJson(data->content), roomId) == state;
            },
            20s));
    }

    // Actions and the enabled flag of a default rule.
    const QString message = u".m.rule.message"_s;
    bj::array loud{"notify", bj::object{{"set_tweak", "sound"}, {"value", "default"}}};
    runTask(anna->rules->setRuleActions(PushRuleKind::underride, message, loud), 20s);
    // Read straight after the call, with no wait for a sync, so the local rule set must already
    // hold the new actions.
    const auto* rule = anna->rules->ruleSet()->find(PushRuleKind::underride, message);
    ASSERT_TRUE(rule);
    EXPECT_EQ(matrix::PushActions::fromJson(rule->actions).sound, u"default"_s);
    runTask(anna->rules->setRuleEnabled(PushRuleKind::underride, message, false), 20s);
    EXPECT_FALSE(anna->rules->ruleSet()->find(PushRuleKind::underride, message)->enabled);
    // Re-enabled so the account ends with the default rule switched on again.
    runTask(anna->rules->setRuleEnabled(PushRuleKind::underride, message, true), 20s);
    EXPECT_TRUE(anna->rules->ruleSet()->find(PushRuleKind::underride, message)->enabled);

    // A rule that is not there is the server's refusal, not a silent success.
    try {
        // A missing rule must give a MatrixError with status 404. Reaching the next line means the
        // call succeeded.
        runTask(anna->rules->deleteRule(PushRuleKind::override, u"no.such.rule"_s), 20s);
        ADD_FAILURE() << "deleting a missing rule succeeded";
    } catch (const matrix::MatrixError& e) {
        EXPECT_EQ(e.status(), 404);
    }
    runTask(anna->client->dispose());
}

TEST(MatrixPushers, HttpPusherSetListedAndDeleted) {
    REQUIRE_HOMESERVER(server);
    auto anna = signIn(server, u"pushers"_s);
    matrix::HttpPusher p;
    p.appId = u"com.example.chat"_s;
    p.pushkey = u"token-1"_s;
    p.appDisplayName = u"Example Chat"_s;
    p.deviceDisplayName = u"Test device"_s;
    p.lang = u"en"_s;
    p.url = QUrl(u"http://127.0.0.1:5000/_matrix/push/v1/notify"_s);
    p.format = u"event_id_only"_s;
    runTask(matrix::pushers::setHttpPusher(anna->client, p), 20s);
    auto listed = runTask(matrix::pushers::httpPushers(anna->client), 20s);
    ASSERT_EQ(listed.size(), 1);
    // Every field set above must come back unchanged in the listing.
    EXPECT_EQ(listed.front(), p);

    // Refused before anything is sent: no gateway to send pushes to.
    for (const auto* url : {"ftp://127.0.0.1/notify", "http:///_matrix/push/v1/notify", ""}) {
        auto bad = p;
        // A different pushkey, so an accepted bad pusher would add a second entry and the count
        // check after the loop would fail.
        bad.pushkey = u"token-2"_s;
        bad.url = QUrl(QString::fromUtf8(url));
        EXPECT_THROW(runTask(matrix::pushers::setHttpPusher(anna->client, bad), 20s), std::invalid_argument) << url;
    }
    EXPECT_EQ(runTask(matrix::pushers::httpPushers(anna->client), 20s).size(), 1);

    // A pusher is identified by its app id and pushkey together.
    runTask(matrix::pushers::deletePusher(anna->client, p.appId, p.pushkey), 20s);
    EXPECT_TRUE(runTask(matrix::pushers::httpPushers(anna->client), 20s).isEmpty());
    runTask(anna->client->dispose());
}
