/*
 * Tests how a Matrix client session reacts to server answers, using LoopbackClientFixture, whose
 * scripted `server` answers each request path the way a case sets it with `server.on`. Most tests
 * run a table of cases: each sets `prefix`, scripts the answers, opens a signed-in client
 * (sometimes seeding its store through keepFailedSend), starts sync or logs in, and spins the
 * event loop until a state is reached. It then checks the login state, the in-memory rooms and the
 * store, and calls closeClient before the next case. The last two tests start work first (a large
 * local update, a queued sync, a delayed page), run clearSession while that work is in flight, and
 * check that none of it lands in the store.
 */
#include "platform/matrix/matrix_error.h"
#include "platform/matrix/timeline.h"
#include "tests/platform/matrix/loopback_client.h"

#include <gtest/gtest.h>

using namespace matrixtest;
using matrix::LoginState;
using matrix::SyncStatus;
using testsupport::runTask;
using testsupport::spinFor;
using testsupport::spinUntil;

namespace {

// A failed send of an earlier run: kept until the account's data is cleared.
void keepFailedSend(matrix::StoreWriter& w) {
    // An outgoing echo with transaction id t-left for knownRoom; its row and the old token s_old
    // are what the cases check to tell a kept account from a cleared one.
    bj::object json{{"type", "m.room.message"},
                    {"sender", "@me:x"},
                    {"content", {{"body", "unsent"}}},
                    {"unsigned", {{"transaction_id", "t-left"}, {matrix::sendStatusKey, -2}}}};
    // Queued with order 1 in the writer's transaction, so it is on disk before the client starts.
    w.putUnsent(matrix::UnsentEvent{knownRoom, u"t-left"_s, 1, matrix::Event::fromJson(json, knownRoom)});
    // A non-empty token, so after a clear syncToken() reads as an empty QString and the two
    // outcomes differ.
    w.setSyncToken(u"s_old"_s);
}

// Reads the rooms back from the store rather than from the client's in-memory list, so it shows
// whether a clear reached the database.
bool storedRoom(const matrix::Client& client, const QString& roomId) {
    return client.store()->loadRooms({}).contains(roomId);
}

// Both helpers dereference current() without a check, so they read the value the client holds at
// the moment of the call.
LoginState loginStateOf(const matrix::Client& client) {
    return *client.loginState().current();
}
SyncStatus syncStatusOf(const matrix::Client& client) {
    return *client.syncStatus().current();
}

}  // namespace

// Every sync gets a 401. Only M_UNKNOWN_TOKEN leaves signedIn, and soft_logout decides whether the
// account's rooms, unsent events and token survive.
TEST_F(LoopbackClientFixture, OnlyAnUnknownTokenEndsTheSession) {
    struct Case {
        const char* name;
        const char* body;  // the 401 answer of every sync
        LoginState state;
        bool dataKept;
    };
    const Case cases[] = {
        {"unknown token", R"({"errcode": "M_UNKNOWN_TOKEN", "error": "gone"})", LoginState::signedOut, false},
        {"unknown token, soft", R"({"errcode": "M_UNKNOWN_TOKEN", "error": "gone", "soft_logout": true})",
         LoginState::softSignedOut, true},
        // Locked for now: the session is still the account's, so the loop tries again.
        {"locked account", R"({"errcode": "M_USER_LOCKED", "error": "locked", "soft_logout": true})",
         LoginState::signedIn, true},
        {"no error code", R"({})", LoginState::signedIn, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Example: "unknown token, soft" becomes "unknown-token,-soft" after the replace,
        // "unknown-token-soft" after the remove, then "unknown-token-soft-".
        prefix = QString::fromUtf8(c.name).replace(u' ', u'-').remove(u',') + u'-';
        server.on("GET", clientPath(u"sync"_s), jsonAnswer(c.body, 401));
        openSignedIn(keepFailedSend);
        client->startSync();
        // Stops either when the login state changes or after two failed syncs; the second
        // condition ends the wait for the cases that keep the session, where the loop only
        // retries.
        ASSERT_TRUE(spinUntil(
            [&] { return loginStateOf(*client) != LoginState::signedIn || syncStatusOf(*client).failures >= 2; }, 5s));
        EXPECT_EQ(loginStateOf(*client), c.state);
        EXPECT_EQ(client->room(knownRoom) != nullptr, c.dataKept);
        spinFor(50ms);  // a clear would be committed by now
        EXPECT_EQ(storedRoom(*client, knownRoom), c.dataKept);
        EXPECT_EQ(client->store()->unsentEvents(knownRoom).size(), c.dataKept ? 1 : 0) << "unsent messages";
        EXPECT_EQ(client->store()->syncToken(), c.dataKept ? u"s_old"_s : QString());
        // Only the cases that stay signed in are expected to keep retrying sync.
        if (c.state == LoginState::signedIn) {
            EXPECT_EQ(syncStatusOf(*client).state, SyncStatus::State::retrying);
        }
        // Closed each time, because the next case opens a fresh client with its own prefix.
        closeClient();
    }
}

// After a soft logout, a password login as the same user keeps rooms and the s_old position; a
// login as another user starts from an empty store.
TEST_F(LoopbackClientFixture, ALoginAfterASoftLogoutClearsOnlyAnotherAccountsData) {
    struct Case {
        const char* name;
        QString user;
        bool dataKept;
    };
    const Case cases[] = {
        {"same user", me, true},
        {"another user", u"@other:x"_s, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prefix = QString::fromUtf8(c.name).replace(u' ', u'-') + u'-';
        server.on("GET", clientPath(u"sync"_s),
                  jsonAnswer(R"({"errcode": "M_UNKNOWN_TOKEN", "error": "gone", "soft_logout": true})", 401));
        // The login answer names the case's user, with the new token tokB.
        server.on("POST", clientPath(u"login"_s),
                  testsupport::ScriptedAnswer::json(json::writeBytes(loginAnswer(c.user, u"tokB"_s))));
        openSignedIn(keepFailedSend);
        client->startSync();
        // The login runs only once the soft logout has been seen.
        ASSERT_TRUE(spinUntil([&] { return loginStateOf(*client) == LoginState::softSignedOut; }, 5s));

        runTask(client->loginWithPassword(c.user, u"secret"_s, u"dev"_s));
        EXPECT_EQ(client->userId(), c.user);
        EXPECT_EQ(client->room(knownRoom) != nullptr, c.dataKept);
        EXPECT_EQ(storedRoom(*client, knownRoom), c.dataKept);
        EXPECT_EQ(client->store()->syncToken(), c.dataKept ? u"s_old"_s : QString()) << "where the next sync starts";
        // The stored session must name the new user as well as the live client.
        EXPECT_EQ(client->store()->session()->userId, c.user);
        closeClient();
    }
}

TEST_F(LoopbackClientFixture, ALoginAnswerMovesTheClientOnlyToATrustedServer) {
    struct Case {
        const char* baseUrl;  // the answer's well_known m.homeserver
        bool taken;
    };
    const Case cases[] = {
        {"https://matrix.example.org", true},
        {"https://matrix.example.org:8448/base", true},
        {"http://matrix.example.org", false},  // the token would cross the network in the clear
        {"http://127.0.0.1:8008", true},       // this machine, and the login went over http too
        {"http://localhost:8008", true},
        {"http://[::1]:8008", true},
        {"http://127.0.0.1.example.org", false},
        {"http://10.0.0.1:8008", false},
        {"ftp://matrix.example.org", false},
        {"https://", false},
        {"https://user:pw@matrix.example.org", false},
        {"matrix.example.org", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.baseUrl);
        // The prefix here is the decimal qHash of the URL followed by a dash.
        prefix = QString::number(qHash(QString::fromUtf8(c.baseUrl))) + u'-';
        bj::object answer = loginAnswer(me, u"tokA"_s);
        answer["well_known"] = bj::object{{"m.homeserver", {{"base_url", c.baseUrl}}}};
        server.on("POST", clientPath(u"login"_s), testsupport::ScriptedAnswer::json(json::writeBytes(answer)));
        // A fresh client with no session, so this login is the first one that sets the homeserver.
        client = runTask(matrix::Client::open(settings()));
        runTask(client->loginWithPassword(me, u"secret"_s, u"dev"_s));
        // Refused cases must stay on the server the login went to.
        const QUrl expected = c.taken ? QUrl(QString::fromUtf8(c.baseUrl)) : server.url();
        EXPECT_EQ(client->session()->homeserver, expected);
        EXPECT_EQ(client->transport().homeserver(), expected);
        EXPECT_EQ(client->store()->session()->homeserver, expected);
        closeClient();
    }
}

// The sync answers 400 M_INVALID_PARAM to any filter but f2. The client must POST one new filter,
// not one per retry, whether or not the server then accepts it.
TEST_F(LoopbackClientFixture, AFilterTheServerForgotIsMadeAgainOnce) {
    struct Case {
        const char* name;
        bool serverTakesNewFilter;
    };
    const Case cases[] = {
        {"the new filter works", true},
        {"every filter is refused", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prefix = QString::fromUtf8(c.name).replace(u' ', u'-') + u'-';
        const QString filterPath = clientPath(u"user/@me:x/filter"_s);
        // The recorded requests are counted before the case, so the check at the end sees only
        // this case's filter POSTs.
        const int filtersBefore = int(server.requestsTo(filterPath).size());
        server.on("POST", filterPath, jsonAnswer(R"({"filter_id": "f2"})"));
        const bool takes = c.serverTakesNewFilter;
        // Captures `takes` by value, so the handler does not depend on the loop variable `c`.
        server.on("GET", clientPath(u"sync"_s), [takes](const testsupport::RecordedRequest& r) {
            if (takes && r.query.queryItemValue(u"filter"_s) == u"f2") return jsonAnswer(R"({"next_batch": "s1"})");
            return jsonAnswer(R"({"errcode": "M_INVALID_PARAM", "error": "No such filter"})", 400);
        });
        openSignedIn();
        client->startSync();
        if (takes) {
            ASSERT_TRUE(spinUntil([&] { return syncStatusOf(*client).state == SyncStatus::State::running; }, 5s));
            EXPECT_EQ(client->store()->syncToken(), u"s1"_s);
            // The new filter is kept in the store under filter:@me:x as an object whose id is f2.
            const auto kept = client->store()->value(u"filter:@me:x"_s);
            ASSERT_TRUE(kept && kept->is_object());
            EXPECT_EQ(json::readString(kept->get_object(), "id").valueOr({}), u"f2"_s);
        } else {
            // Four failures give the client several retries in which it could wrongly POST the
            // filter again.
            ASSERT_TRUE(spinUntil([&] { return syncStatusOf(*client).failures >= 4; }, 5s));
        }
        EXPECT_EQ(server.requestsTo(filterPath).size() - filtersBefore, 1) << "a new filter once, not at every try";
        EXPECT_TRUE(client->isSignedIn());
        closeClient();
    }
}

namespace {

// `rooms` rooms of `events` messages each, none of them !a:x.
bj::object manyRooms(int rooms, int events) {
    bj::object join;
    for (int r = 0; r < rooms; ++r) {
        bj::array timeline;
        for (int e = 0; e < events; ++e)
            timeline.push_back(bj::object{{"type", "m.room.message"},
                                          {"sender", "@b:x"},
                                          {"event_id", json::toValue(u"$%1_%2"_s.arg(r).arg(e))},
                                          {"content", {{"body", "hello"}}}});
        join[json::fromQString(u"!r%1:x"_s.arg(r))] = bj::object{{"timeline", {{"events", std::move(timeline)}}}};
    }
    return bj::object{{"rooms", {{"join", std::move(join)}}}};
}

}  // namespace

// A local update still being read and a server sync waiting behind it in the apply chain, both
// asked for before the clear: neither may bring the old account's rooms or position back.
TEST_F(LoopbackClientFixture, NothingOfAClearedSessionIsAppliedAfterTheClear) {
    // The sync answer is small: one room !late:x and the position s_old.
    server.on("GET", clientPath(u"sync"_s), jsonAnswer(R"({"next_batch": "s_old", "rooms": {"join": {"!late:x": {
        "timeline": {"events": [{"type": "m.room.message", "sender": "@b:x", "event_id": "$late",
                                 "content": {"body": "late"}}]}}}}})"));
    openSignedIn();
    // Kept as an unawaited task, so the clear below is asked for while this update is still in
    // progress.
    auto large = client->applyLocalSync(manyRooms(1000, 40));
    client->startSync();
    // A sync request reaching the server means the small answer will queue behind the large
    // update.
    ASSERT_TRUE(spinUntil([&] { return !server.requestsTo(clientPath(u"sync"_s)).isEmpty(); }, 5s));
    spinFor(100ms);  // the small answer is read and waits for its turn
    ASSERT_EQ(client->rooms().size(), 1) << "the large update was applied before the clear; the case shows nothing";

    runTask(client->clearSession());
    // The large update is awaited with a longer timeout because of its size.
    runTask(std::move(large), 30s);
    // Gives the queued sync answer its turn after the clear.
    spinFor(200ms);
    EXPECT_TRUE(client->rooms().isEmpty());
    EXPECT_TRUE(client->store()->loadRooms({}).isEmpty());
    EXPECT_EQ(client->store()->syncToken(), QString());
    EXPECT_FALSE(client->store()->event(u"!late:x"_s, u"$late"_s));
}

TEST_F(LoopbackClientFixture, APageThatArrivesAfterAClearIsNotStored) {
    // headDelayMs delays the answer's head, so the clear can run while the request is still open.
    auto page = jsonAnswer(R"({"start": "p1", "end": "p0", "chunk": [
        {"type": "m.room.message", "sender": "@b:x", "event_id": "$old", "content": {"body": "old"}}]})");
    page.headDelayMs = 300;
    server.on("GET", clientPath(u"rooms/!a:x/messages"_s), page);
    openSignedIn();
    // A limited timeline with prev_batch p1, so paging back must ask the server's /messages
    // endpoint.
    runTask(client->applyLocalSync(json::parseObject(R"({"rooms": {"join": {"!a:x": {"timeline": {
        "limited": true, "prev_batch": "p1",
        "events": [{"type": "m.room.message", "sender": "@b:x", "event_id": "$new", "content": {"body": "new"}}]}}}}})")
                                       .value()));
    auto timeline = client->openTimeline(knownRoom);
    auto paging = timeline->paginateBack(10);
    // Waits until the request is in flight before clearing.
    ASSERT_TRUE(spinUntil([&] { return !server.requestsTo(clientPath(u"rooms/!a:x/messages"_s)).isEmpty(); }, 5s));
    runTask(client->clearSession());
    // The paging task fails with ClientError instead of storing a page of the cleared account.
    EXPECT_THROW(runTask(std::move(paging)), matrix::ClientError);
    spinFor(50ms);
    EXPECT_FALSE(client->store()->event(knownRoom, u"$old"_s));
    EXPECT_TRUE(client->store()->loadRooms({}).isEmpty());
}
