/*
 * Drives the directory client against a loopback HTTP server that records every request and
 * answers from scripted replies, checking batching, caching, token handling, status mapping and
 * the parsing of answers. The DirectoryTest fixture builds each client with a clock and a token it
 * reads through lambdas, so a test can move time or switch accounts between calls. routes() ties
 * each client operation to the method and path it must hit, which lets the status and
 * malformed-answer tables run one case per operation through chatFailure. runTask waits for a
 * coroutine's result, and spinUntil polls for a condition within a time limit.
 */
#include "data/content/own_group.h"
#include "data/web/directory_client.h"
#include "platform/json/json.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using testsupport::LoopbackHttpServer;
using testsupport::RecordedRequest;
using testsupport::runTask;
using testsupport::ScriptedAnswer;
using testsupport::spinUntil;

namespace {

// The link checks accept a token of this length; the form tests shorten it or lengthen it by one
// character to get tokens that must be refused.
const QString inviteToken = u"AbCdEfGhIjKlMnOpQrStUv"_s;  // 22 characters

// Builds a minimal user object. extra is pasted raw before the closing brace, so it must start
// with a comma: identityJson("@a:x", 1, ",\"verified\":true") gives
// {"user_id":"@a:x","id":1,"verified":true}. userId is not escaped, so it must not hold quotes or
// backslashes.
QByteArray identityJson(const QString& userId, int id, const char* extra = "") {
    return (u"{\"user_id\":\""_s + userId + u"\",\"id\":"_s + QString::number(id) + QString::fromUtf8(extra) + u'}')
        .toUtf8();
}

// Answers every asked id whose number is even; odd ones are unknown to the directory.
ScriptedAnswer usersAnswer(const RecordedRequest& request, int delayMs) {
    QByteArrayList found;
    for (const auto& id : request.query.allQueryItemValues(u"user_id"_s, QUrl::FullyDecoded))
        if (id.mid(2).section(u':', 0, 0).toInt() % 2 == 0) found << identityJson(id, 1);
    auto answer = ScriptedAnswer::json("{\"users\":[" + found.join(',') + "]}");
    // The delay holds back the head of the answer, so a test can see several requests in flight at
    // once.
    answer.headDelayMs = delayMs;
    return answer;
}

// Makes count ids numbered from first; idsFrom(0, 3) gives @u0, @u1 and @u2 on the test domain.
QStringList idsFrom(int first, int count) {
    QStringList ids;
    for (int i = first; i < first + count; ++i) ids << u"@u%1:ravlen.test"_s.arg(i);
    return ids;
}

struct DirectoryTest : ::testing::Test {
    LoopbackHttpServer server;
    std::optional<QString> token = u"secret-token-1"_s;
    QDateTime now = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    int usersDelayMs = 0;
    // Declared last because members initialise in declaration order, and make() reads server, now
    // and token through this.
    std::unique_ptr<DirectoryClient> client = make(5s);

    // Lets a test build a second client with another timeout against the same server, clock and
    // token.
    std::unique_ptr<DirectoryClient> make(std::chrono::milliseconds timeout) {
        DirectoryClient::Options options;
        options.base = server.url(u"/api/v1"_s);
        options.timeout = timeout;
        options.now = [this] { return now; };
        return std::make_unique<DirectoryClient>([this] { return token; }, options);
    }

    void SetUp() override {
        // The lambda reads usersDelayMs each time a request arrives, so a test may change the
        // delay before making its calls.
        server.on("GET", u"/api/v1/users"_s, [this](const RecordedRequest& r) { return usersAnswer(r, usersDelayMs); });
    }

    // Runs the task and returns the ChatException it ends with. A task that succeeds fails the
    // test through ADD_FAILURE, and the cancelled error returned then only satisfies the
    // signature; an exception of another type escapes to GoogleTest.
    template <typename T>
    static ChatException chatFailure(QCoro::Task<T> task) {
        try {
            runTask(std::move(task));
        } catch (const ChatException& e) {
            return e;
        }
        ADD_FAILURE() << "no ChatException";
        return ChatException(ChatError::cancelled);
    }

    // Counts the user_id values of each recorded users request, in the order requestsTo lists
    // them, so a test can see how the client split its lookups.
    QList<int> batchSizes() const {
        QList<int> sizes;
        for (const auto& r : server.requestsTo(u"/api/v1/users"_s))
            sizes << r.query.allQueryItemValues(u"user_id"_s).size();
        return sizes;
    }
};

// Wraps a typed task so operations with different results share one Operation signature; the
// result is discarded, but an exception still propagates out of the co_await.
template <typename T>
QCoro::Task<void> dropResult(QCoro::Task<T> task) {
    co_await std::move(task);
}

using Operation = std::function<QCoro::Task<void>(DirectoryClient&)>;

// Each op* calls one client method with fixed arguments that match its path in routes(), such as
// "anna" for /usernames/anna and "DEV" for /me/devices/DEV.
Operation opMe() {
    return [](DirectoryClient& c) { return dropResult(c.me()); };
}
Operation opUsers() {
    return [](DirectoryClient& c) { return dropResult(c.users({u"@u2:ravlen.test"_s})); };
}
Operation opPeople() {
    return [](DirectoryClient& c) { return dropResult(c.people()); };
}
Operation opResolve() {
    return [](DirectoryClient& c) { return dropResult(c.resolve(u"anna"_s)); };
}
Operation opSearch() {
    return [](DirectoryClient& c) { return dropResult(c.search(u"anna"_s)); };
}
Operation opVerified() {
    return [](DirectoryClient& c) { return dropResult(c.verified()); };
}
Operation opCheckName() {
    return [](DirectoryClient& c) { return dropResult(c.checkUsername(u"anna"_s)); };
}
Operation opSetName() {
    return [](DirectoryClient& c) { return dropResult(c.setUsername(u"anna"_s)); };
}
Operation opEndDevice() {
    return [](DirectoryClient& c) { return dropResult(c.endDevice(u"DEV"_s)); };
}
Operation opLink() {
    return [](DirectoryClient& c) { return dropResult(c.groupLink(u"!g:ravlen.test"_s)); };
}
Operation opRevoke() {
    return [](DirectoryClient& c) { return dropResult(c.revokeGroupLink(u"!g:ravlen.test"_s)); };
}
Operation opCheckLink() {
    return [](DirectoryClient& c) { return dropResult(c.checkGroupLink(inviteToken)); };
}

// The table tests look up name with qstrcmp; method and path tell server.on where to script the
// answer.
struct Route {
    const char* name;
    QByteArray method;
    QString path;
    Operation op;
};

// Twelve entries, one per client operation; a row naming a route that is not here stops the table
// test at ASSERT_NE.
QList<Route> routes() {
    return {
        {"me", "GET", u"/api/v1/me"_s, opMe()},
        {"users", "GET", u"/api/v1/users"_s, opUsers()},
        {"people", "GET", u"/api/v1/people"_s, opPeople()},
        {"resolve", "GET", u"/api/v1/resolve"_s, opResolve()},
        {"search", "GET", u"/api/v1/search"_s, opSearch()},
        {"verified", "GET", u"/api/v1/verified"_s, opVerified()},
        {"checkUsername", "GET", u"/api/v1/usernames/anna"_s, opCheckName()},
        {"setUsername", "PUT", u"/api/v1/me/username"_s, opSetName()},
        {"endDevice", "DELETE", u"/api/v1/me/devices/DEV"_s, opEndDevice()},
        {"groupLink", "POST", u"/api/v1/groups/links"_s, opLink()},
        {"revokeGroupLink", "POST", u"/api/v1/groups/links/revoke"_s, opRevoke()},
        {"checkGroupLink", "POST", u"/api/v1/groups/links/check"_s, opCheckLink()},
    };
}

}  // namespace

TEST_F(DirectoryTest, UsersGoOutInBatchesOfFiftyAllAtOnceAndAreRememberedTenMinutes) {
    // The 300 ms head delay outlasts the 250 ms window below, so seeing three requests there shows
    // the batches were sent without waiting on each other.
    usersDelayMs = 300;
    const auto ids = idsFrom(0, 120);
    auto first = client->users(ids);
    // All three requests reach the server before the first answer comes back.
    EXPECT_TRUE(spinUntil([&] { return server.requestsTo(u"/api/v1/users"_s).size() == 3; }, 250ms));
    const auto found = runTask(std::move(first));
    // The 120 ids split into 50 + 50 + 20, and usersAnswer finds the even ones, 0 to 118, which
    // gives 60.
    EXPECT_EQ(found.size(), 60);
    EXPECT_TRUE(found.contains(u"@u118:ravlen.test"_s));
    EXPECT_FALSE(found.contains(u"@u1:ravlen.test"_s));
    auto sizes = batchSizes();
    std::sort(sizes.begin(), sizes.end());
    EXPECT_EQ(sizes, (QList<int>{20, 50, 50}));

    // Found and missing ids alike cost nothing for 600 s.
    usersDelayMs = 0;
    // Moving the clock 599 s stays inside the 600 s limit, so the same ids, found and missing
    // alike, are answered from memory and the request count stays 3.
    now = now.addSecs(599);
    EXPECT_EQ(runTask(client->users(ids)), found);
    EXPECT_EQ(server.requestsTo(u"/api/v1/users"_s).size(), 3);

    // Two more seconds put the clock at 601 s, past the limit: ids 0 to 2 go out again in one
    // batch of 3, and only 0 and 2 come back.
    now = now.addSecs(2);
    EXPECT_EQ(runTask(client->users(idsFrom(0, 3))).size(), 2);
    EXPECT_EQ(batchSizes().last(), 3);
}

TEST_F(DirectoryTest, OverlappingCallsAskForEachIdOnce) {
    usersDelayMs = 200;
    // b overlaps a in u3 and u4 and names u6 twice; the sorted asked list below shows that each id
    // went out once across all requests.
    auto a = client->users({u"@u2:ravlen.test"_s, u"@u3:ravlen.test"_s, u"@u4:ravlen.test"_s});
    auto b = client->users({u"@u4:ravlen.test"_s, u"@u3:ravlen.test"_s, u"@u6:ravlen.test"_s, u"@u6:ravlen.test"_s});
    const auto fromA = runTask(std::move(a));
    const auto fromB = runTask(std::move(b));
    // Each caller gets only its own ids that were found, since u3 is odd, and u6 appears once
    // despite the duplicate; QMap keys come back sorted.
    EXPECT_EQ(fromA.keys(), (QList<QString>{u"@u2:ravlen.test"_s, u"@u4:ravlen.test"_s}));
    EXPECT_EQ(fromB.keys(), (QList<QString>{u"@u4:ravlen.test"_s, u"@u6:ravlen.test"_s}));
    QStringList asked;
    for (const auto& r : server.requestsTo(u"/api/v1/users"_s))
        asked << r.query.allQueryItemValues(u"user_id"_s, QUrl::FullyDecoded);
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(asked,
              (QStringList{u"@u2:ravlen.test"_s, u"@u3:ravlen.test"_s, u"@u4:ravlen.test"_s, u"@u6:ravlen.test"_s}));
}

TEST_F(DirectoryTest, ATokenChangeForgetsEverythingLearntBefore) {
    server.on("GET", u"/api/v1/me"_s, ScriptedAnswer::json(identityJson(u"@me:ravlen.test"_s, 1)));
    runTask(client->users({u"@u2:ravlen.test"_s, u"@u3:ravlen.test"_s}));
    runTask(client->me());
    // Switching the token before the second round must make both lookups go out again, which is
    // why the batch sizes are 2 and 2 and me is fetched twice.
    token = u"secret-token-2"_s;
    runTask(client->users({u"@u2:ravlen.test"_s, u"@u3:ravlen.test"_s}));
    runTask(client->me());
    EXPECT_EQ(batchSizes(), (QList<int>{2, 2}));
    ASSERT_EQ(server.requestsTo(u"/api/v1/me"_s).size(), 2);
    EXPECT_EQ(server.requestsTo(u"/api/v1/me"_s).last().header("authorization"), QByteArray("Bearer secret-token-2"));

    // A lookup still in flight under the old token is not joined by the new account.
    usersDelayMs = 200;
    // old is still in flight for 200 ms when the token changes. fresh must start its own request
    // rather than wait on old's, which gives a fourth users request carrying the newest token.
    auto old = client->users({u"@u8:ravlen.test"_s});
    token = u"secret-token-3"_s;
    auto fresh = client->users({u"@u8:ravlen.test"_s});
    EXPECT_EQ(runTask(std::move(old)).size(), 1);  // the old caller still gets its answer
    EXPECT_EQ(runTask(std::move(fresh)).size(), 1);
    EXPECT_EQ(server.requestsTo(u"/api/v1/users"_s).last().header("authorization"),
              QByteArray("Bearer secret-token-3"));
    EXPECT_EQ(batchSizes().size(), 4);
}

TEST_F(DirectoryTest, OwnIdentityIsOneRequestAtATimeAndRefreshedBySetUsername) {
    // The 150 ms delay keeps the first me request open while the second call starts, so a single
    // recorded request shows that the second call joined it.
    auto slow = ScriptedAnswer::json(identityJson(u"@me:ravlen.test"_s, 1, R"(,"username":"old","verified":true)"));
    slow.headDelayMs = 150;
    server.on("GET", u"/api/v1/me"_s, slow);
    auto one = client->me();
    auto two = client->me();
    const auto mine = runTask(std::move(one));
    EXPECT_EQ(runTask(std::move(two)), mine);
    EXPECT_EQ(mine.username, u"old"_s);
    EXPECT_TRUE(mine.verified);
    EXPECT_EQ(server.requestsTo(u"/api/v1/me"_s).size(), 1);

    server.on("PUT", u"/api/v1/me/username"_s,
              ScriptedAnswer::json(identityJson(u"@me:ravlen.test"_s, 1, R"(,"username":null)")));
    // setUsername with nullopt sends an explicit JSON null. Its answer replaces the remembered
    // identity, so the next me() is served without a new GET.
    const auto renamed = runTask(client->setUsername(std::nullopt));
    EXPECT_EQ(server.requestsTo(u"/api/v1/me/username"_s).last().body, R"({"username":null})");
    EXPECT_EQ(renamed.username, std::nullopt);
    EXPECT_EQ(runTask(client->me()), renamed);
    EXPECT_EQ(server.requestsTo(u"/api/v1/me"_s).size(), 1);

    // 600 s on, the remembered identity no longer serves, and me() makes a second GET.
    now = now.addSecs(600);
    runTask(client->me());
    EXPECT_EQ(server.requestsTo(u"/api/v1/me"_s).size(), 2);
}

TEST_F(DirectoryTest, RequestsCarryTheTokenAndKeepEachSegmentWhole) {
    // The fixture shows the path decoded: a "?" left unencoded would have started the query.
    server.on("GET", u"/api/v1/usernames/a/b?c#d"_s, ScriptedAnswer::json(R"({"available":true})"));
    // The username must travel percent-encoded as one path segment, keeping its slash, question
    // mark and hash inside it.
    EXPECT_EQ(runTask(client->checkUsername(u"a/b?c#d"_s)), UsernameAvailability::available);
    const auto& seen = server.requests().last();
    EXPECT_TRUE(seen.query.isEmpty());
    EXPECT_EQ(seen.header("authorization"), QByteArray("Bearer secret-token-1"));
    EXPECT_EQ(seen.header("accept"), QByteArray("application/json"));
    // A GET carries no body and so no content-type header; the POST below must carry one with a
    // charset.
    EXPECT_FALSE(seen.header("content-type"));

    server.on("POST", u"/api/v1/groups/links"_s,
              ScriptedAnswer::json((u"{\"token\":\""_s + inviteToken + u"\",\"link\":\""_s +
                                    own_group::groupLinkOf(inviteToken) + u"\"}"_s)
                                       .toUtf8()));
    // The answer's link is exactly groupLinkOf(token), the form this call returns as is.
    EXPECT_EQ(runTask(client->groupLink(u"!g:ravlen.test"_s)), own_group::groupLinkOf(inviteToken));
    EXPECT_EQ(server.requests().last().header("content-type"), QByteArray("application/json; charset=utf-8"));
    EXPECT_EQ(server.requests().last().body, R"({"room_id":"!g:ravlen.test"})");
}

TEST_F(DirectoryTest, WithoutATokenNothingIsSent) {
    // A missing token and an empty one both count as no token: every route fails with
    // signInRejected and no message before any request is made, as the empty request list at the
    // end confirms.
    for (const auto& missing : {std::optional<QString>(), std::optional<QString>(u""_s)}) {
        token = missing;
        for (const auto& route : routes()) {
            const auto e = chatFailure(route.op(*client));
            EXPECT_EQ(e.error(), ChatError::signInRejected) << route.name;
            EXPECT_FALSE(e.message()) << route.name;
        }
    }
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(DirectoryTest, StatusesMapToTheirKinds) {
    struct Case {
        const char* route;
        int status;
        ChatError kind;
    };
    // Each row scripts one status for one route and expects its error kind. Routes read some
    // statuses differently: 429 is rateLimited for checkUsername but usernameChangeLimit for
    // setUsername, and 404 is userNotFound for verified but a link error for groupLink.
    const Case cases[] = {
        {"me", 204, ChatError::unknown},  // only 200 is success
        {"me", 401, ChatError::notAllowed},
        {"users", 403, ChatError::notAllowed},
        {"verified", 404, ChatError::userNotFound},
        {"checkUsername", 429, ChatError::rateLimited},
        {"me", 500, ChatError::network},
        {"me", 503, ChatError::network},
        {"me", 418, ChatError::unknown},
        {"resolve", 403, ChatError::notAllowed},
        {"setUsername", 400, ChatError::usernameInvalid},
        {"setUsername", 409, ChatError::usernameTaken},
        {"setUsername", 429, ChatError::usernameChangeLimit},
        {"setUsername", 404, ChatError::userNotFound},
        {"endDevice", 403, ChatError::notAllowed},
        {"groupLink", 404, ChatError::telegramNoRoute},
        {"revokeGroupLink", 405, ChatError::telegramNoRoute},
        {"groupLink", 400, ChatError::unknown},
        {"checkGroupLink", 400, ChatError::telegramLinkGone},
        {"checkGroupLink", 404, ChatError::telegramLinkGone},
        {"checkGroupLink", 405, ChatError::telegramLinkGone},
        {"checkGroupLink", 429, ChatError::rateLimited},
    };
    const auto all = routes();
    for (const auto& c : cases) {
        const auto route =
            std::find_if(all.begin(), all.end(), [&](const Route& r) { return qstrcmp(r.name, c.route) == 0; });
        ASSERT_NE(route, all.end());
        // Each row relies on server.on replacing the previous answer for the same method and path.
        server.on(route->method, route->path, ScriptedAnswer::json(R"({"errcode":"X"})", c.status));
        const auto e = chatFailure(route->op(*client));
        EXPECT_EQ(e.error(), c.kind) << c.route << " " << c.status;
        // Every status failure carries the same message form, for example "directory: HTTP 418".
        EXPECT_EQ(e.message(), u"directory: HTTP %1"_s.arg(c.status)) << c.route;
    }
}

TEST_F(DirectoryTest, RefusalsThatMeanNothingFound) {
    // For resolve, search and people, these statuses mean nothing was found, so they give an empty
    // result instead of an exception.
    server.on("GET", u"/api/v1/resolve"_s, ScriptedAnswer::json("{}", 400));
    EXPECT_EQ(runTask(client->resolve(u"nobody"_s)), std::nullopt);
    server.on("GET", u"/api/v1/resolve"_s, ScriptedAnswer::json("{}", 404));
    EXPECT_EQ(runTask(client->resolve(u"nobody"_s)), std::nullopt);
    server.on("GET", u"/api/v1/search"_s, ScriptedAnswer::json("{}", 400));
    EXPECT_TRUE(runTask(client->search(u"nobody"_s)).isEmpty());
    server.on("GET", u"/api/v1/people"_s, ScriptedAnswer::json("{}", 404));
    EXPECT_TRUE(runTask(client->people()).isEmpty());

    struct Case {
        int status;
        bool ended;
    };
    // endDevice reports whether the device was ended: 200 gives true, and 404 and 405 give false
    // without throwing. The id D/1 must stay one path segment. The loop depends on each server.on
    // replacing the last answer.
    for (const auto c : {Case{200, true}, Case{404, false}, Case{405, false}}) {
        server.on("DELETE", u"/api/v1/me/devices/D/1"_s, ScriptedAnswer::json("{}", c.status));
        EXPECT_EQ(runTask(client->endDevice(u"D/1"_s)), c.ended) << c.status;
    }
}

TEST_F(DirectoryTest, MalformedAnswersFailWithTheirTexts) {
    struct Case {
        const char* route;
        QByteArray body;
        const char* message;
    };
    // A room id of 256 characters, one over the 255 that the GroupLinkInfo test accepts, so
    // checkGroupLink must refuse it.
    const QByteArray longRoom = "!" + QByteArray(255, 'r');
    // Each row gives a route, a 200 body and the message its parse failure must carry, and every
    // row maps to ChatError::unknown. The numeric fields are strict: an id given as the string "7"
    // or the float 7.0 fails as not a user.
    const Case cases[] = {
        {"me", "", "directory: not JSON"},
        {"me", "<html>", "directory: not JSON"},
        {"me", "{\"user_id\":\"@a:x\",\"id\":1,\"username\":\"\xff\"}", "directory: not JSON"},  // not UTF-8
        {"me", "[]", "directory: not an object"},
        {"me", R"({"user_id":"@a:x","id":"7"})", "directory: not a user"},
        {"me", R"({"user_id":"@a:x","id":7.0})", "directory: not a user"},
        {"me", R"({"id":7})", "directory: not a user"},
        {"me", R"({"user_id":"@a:x","id":7,"username":5})", "directory: not a user"},
        {"users", R"({"users":{}})", "directory: no users"},
        {"users", R"({"users":[{"id":1}]})", "directory: not a user"},
        {"users", R"([1])", "directory: not an object"},
        {"verified", R"({})", "directory: no users"},
        {"search", R"({"users":null})", "directory: no users"},
        {"people", R"({})", "directory: no people"},
        {"people", R"({"people":[{"user_id":"@a:x","id":1},{"user_id":"@b:x"}]})", "directory: not a user"},
        {"checkUsername", R"("available")", "directory: not an object"},
        {"setUsername", R"({"user_id":"@a:x"})", "directory: not a user"},
        {"groupLink", R"({"token":"AbCdEfGhIjKlMnOpQrStUv","link":"https://evil.test/j/AbCdEfGhIjKlMnOpQrStUv"})",
         "directory: not a link"},
        {"revokeGroupLink", R"({"token":"short","link":"https://chat.ravlen.test/j/short"})", "directory: not a link"},
        {"groupLink", R"({"link":"https://chat.ravlen.test/j/AbCdEfGhIjKlMnOpQrStUv"})", "directory: not a link"},
        {"checkGroupLink", R"({"room_id":")" + longRoom + R"(","title":"G"})", "directory: not a group"},
        {"checkGroupLink", R"({"room_id":"#g:x","title":"G"})", "directory: not a group"},
        {"checkGroupLink", R"({"room_id":"!g:x","title":"   "})", "directory: not a group"},
    };
    const auto all = routes();
    for (const auto& c : cases) {
        const auto route =
            std::find_if(all.begin(), all.end(), [&](const Route& r) { return qstrcmp(r.name, c.route) == 0; });
        ASSERT_NE(route, all.end());
        server.on(route->method, route->path, ScriptedAnswer::json(c.body));
        const auto e = chatFailure(route->op(*client));
        EXPECT_EQ(e.error(), ChatError::unknown) << c.route << " " << c.body.constData();
        EXPECT_EQ(e.message(), QString::fromUtf8(c.message)) << c.route << " " << c.body.constData();
    }
}

TEST_F(DirectoryTest, TimeoutsAndBrokenConnectionsAreNetworkFailures) {
    auto slow = ScriptedAnswer::json(identityJson(u"@me:ravlen.test"_s, 1));
    slow.headDelayMs = 1000;
    server.on("GET", u"/api/v1/me"_s, slow);
    // A separate client whose 150 ms timeout is far shorter than the 1000 ms head delay, so me()
    // gives up and reports a timeout.
    const auto quick = make(150ms);
    auto e = chatFailure(quick->me());
    EXPECT_EQ(e.error(), ChatError::network);
    EXPECT_EQ(e.message(), u"directory: timeout"_s);

    // A dropped connection also maps to network. Its message is only checked to start with the
    // directory prefix and to leave out the token.
    ScriptedAnswer dropped;
    dropped.dropConnection = true;
    server.on("GET", u"/api/v1/verified"_s, dropped);
    e = chatFailure(client->verified());
    EXPECT_EQ(e.error(), ChatError::network);
    ASSERT_TRUE(e.message());
    EXPECT_TRUE(e.message()->startsWith(u"directory: "_s));
    EXPECT_FALSE(e.message()->contains(u"secret-token"_s));
}

TEST_F(DirectoryTest, SearchTestsItsLengthBeforeAnything) {
    token.reset();  // the length test comes before the token
    // Each of these texts is too short once trimmed, so search returns empty without needing a
    // token or sending a request.
    for (const auto& text : {u" @a "_s, u"@"_s, u"  "_s, u"x"_s})
        EXPECT_TRUE(runTask(client->search(text)).isEmpty()) << text.toStdString();
    EXPECT_TRUE(server.requests().isEmpty());

    token = u"secret-token-1"_s;
    server.on(
        "GET", u"/api/v1/search"_s,
        ScriptedAnswer::json("{\"users\":[" + identityJson(u"@ab:x"_s, 3, R"(,"username":"ab","official":1)") + "]}"));
    const auto found = runTask(client->search(u"  @ab "_s));
    // The query goes out trimmed but keeps its @.
    EXPECT_EQ(server.requests().last().query.queryItemValue(u"q"_s, QUrl::FullyDecoded), u"@ab"_s);
    ASSERT_EQ(found.size(), 1);
    // official must be JSON true; the number 1 leaves it false.
    EXPECT_FALSE(found.first().official);  // only true counts
    // What search learnt serves a later lookup.
    EXPECT_EQ(runTask(client->users({u"@ab:x"_s})).value(u"@ab:x"_s), found.first());
    EXPECT_TRUE(server.requestsTo(u"/api/v1/users"_s).isEmpty());
}

TEST_F(DirectoryTest, PeopleSkipNonObjectsAndKeepOnlyNonBlankNames) {
    // The non-object entry is skipped. A blank displayname becomes nullopt while a non-blank one
    // is kept untrimmed, and an avatar that is not a string becomes nullopt.
    server.on("GET", u"/api/v1/people"_s, ScriptedAnswer::json(R"({"people":["x",
        {"user_id":"@a:x","id":1,"displayname":"   ","avatar_url":"mxc://x/a"},
        {"user_id":"@b:x","id":2,"displayname":" Bo ","avatar_url":7}]})"));
    const auto people = runTask(client->people());
    ASSERT_EQ(people.size(), 2);
    EXPECT_EQ(people[0].displayName, std::nullopt);
    EXPECT_EQ(people[0].avatar, u"mxc://x/a"_s);
    EXPECT_EQ(people[1].displayName, u" Bo "_s);
    EXPECT_EQ(people[1].avatar, std::nullopt);
}

TEST_F(DirectoryTest, UsernameAvailabilityByReason) {
    struct Case {
        QByteArray body;
        UsernameAvailability expected;
    };
    // Only available: true counts as available. With false, the reason picks invalid or reserved;
    // here a non-boolean available with reason taken, and an empty object, both read as taken.
    const Case cases[] = {
        {R"({"available":true})", UsernameAvailability::available},
        {R"({"available":false,"reason":"invalid"})", UsernameAvailability::invalid},
        {R"({"available":false,"reason":"reserved"})", UsernameAvailability::reserved},
        {R"({"available":"yes","reason":"taken"})", UsernameAvailability::taken},
        {R"({})", UsernameAvailability::taken},
    };
    for (const auto& c : cases) {
        server.on("GET", u"/api/v1/usernames/anna"_s, ScriptedAnswer::json(c.body));
        EXPECT_EQ(runTask(client->checkUsername(u"anna"_s)), c.expected) << c.body.constData();
    }
}

TEST_F(DirectoryTest, GroupLinkCheckTestsTheTokenFormFirst) {
    // Tokens of 21 characters, 23 characters, or 22 ending in a slash are refused with the
    // link-gone error and no message, before any request is made.
    for (const QString& bad : QStringList{inviteToken.left(21), inviteToken + u'x', inviteToken.left(21) + u'/'}) {
        const auto e = chatFailure(client->checkGroupLink(bad));
        EXPECT_EQ(e.error(), ChatError::telegramLinkGone);
        EXPECT_FALSE(e.message());
    }
    EXPECT_TRUE(server.requests().isEmpty());

    server.on(
        "POST", u"/api/v1/groups/links/check"_s,
        ScriptedAnswer::json(R"({"room_id":"!g:x","title":" Team ","avatar":"mxc://x/a","members":4,"joined":true})"));
    const auto info = runTask(client->checkGroupLink(inviteToken));
    // The title comes back trimmed, unlike people's display names, while avatar, members and
    // joined are kept as sent.
    EXPECT_EQ(info, (GroupLinkInfo{u"!g:x"_s, u"Team"_s, u"mxc://x/a"_s, 4, true}));
    EXPECT_EQ(server.requests().last().body, R"({"token":"AbCdEfGhIjKlMnOpQrStUv"})");
}

TEST(GroupLinkInfo, ReadsEachFieldByItsRule) {
    struct Case {
        const char* body;
        std::optional<GroupLinkInfo> expected;
    };
    const QString room255 = u'!' + QString(254, u'r');
    // Optional fields fall back instead of failing: an https avatar becomes nullopt, the string
    // "true" for joined becomes false, and members of 2.0 or -3 become 0. A missing title, a
    // non-string room id or a non-object gives nullopt.
    const Case cases[] = {
        {R"({"room_id":"!g:x","title":"T"})", GroupLinkInfo{u"!g:x"_s, u"T"_s, std::nullopt, 0, false}},
        {R"({"room_id":"!g:x","title":"T","members":0,"avatar":"https://x/a","joined":"true"})",
         GroupLinkInfo{u"!g:x"_s, u"T"_s, std::nullopt, 0, false}},
        {R"({"room_id":"!g:x","title":"T","members":2.0})", GroupLinkInfo{u"!g:x"_s, u"T"_s, std::nullopt, 0, false}},
        {R"({"room_id":"!g:x","title":"T","members":-3})", GroupLinkInfo{u"!g:x"_s, u"T"_s, std::nullopt, 0, false}},
        {R"({"room_id":"!g:x"})", std::nullopt},
        {R"({"room_id":5,"title":"T"})", std::nullopt},
        {R"(["!g:x"])", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(GroupLinkInfo::tryParse(*json::parse(c.body)), c.expected) << c.body;
    // 255 characters is accepted; the 256-character room id in the malformed-answer table is
    // refused.
    const auto longest = json::parse((u"{\"room_id\":\""_s + room255 + u"\",\"title\":\"T\"}"_s).toUtf8());
    EXPECT_TRUE(GroupLinkInfo::tryParse(*longest));
}

TEST(OwnGroupLinks, ReadTheTokenOnlyFromTheTwoLinkForms) {
    const QString t = inviteToken;
    struct Case {
        QString link;
        std::optional<QString> token;
    };
    // Only the https form on the app host, which accepts an upper-case host and the default port,
    // and the app scheme's join path with one token parameter yield the token. Another port, a
    // query, a fragment, user info, an extra segment, plain http, another host, a short token, an
    // encoded line feed or extra parameters give nullopt.
    const Case cases[] = {
        {u"https://chat.ravlen.test/j/"_s + t, t},
        {u"https://CHAT.ravlen.test:443/j/"_s + t, t},
        {u"com.ravlen.chat://join?token="_s + t, t},
        {u"com.ravlen.chat://join/?token="_s + t, t},
        {u"https://chat.ravlen.test:8443/j/"_s + t, std::nullopt},
        {u"https://chat.ravlen.test/j/"_s + t + u"?x=1"_s, std::nullopt},
        {u"https://chat.ravlen.test/j/"_s + t + u"#f"_s, std::nullopt},
        {u"https://me@chat.ravlen.test/j/"_s + t, std::nullopt},
        {u"https://chat.ravlen.test/j/"_s + t + u"/x"_s, std::nullopt},
        {u"http://chat.ravlen.test/j/"_s + t, std::nullopt},
        {u"https://other.test/j/"_s + t, std::nullopt},
        {u"https://chat.ravlen.test/j/"_s + t.left(21), std::nullopt},
        {u"https://chat.ravlen.test/j/"_s + t + u"%0A"_s, std::nullopt},  // a decoded final line feed
        {u"com.ravlen.chat://join?token="_s + t + u"%0A"_s, std::nullopt},
        {u"com.ravlen.chat://join?token="_s + t + u"&token="_s + t, std::nullopt},
        {u"com.ravlen.chat://join?token="_s + t + u"&x=1"_s, std::nullopt},
        {u"com.ravlen.chat://open?token="_s + t, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(own_group::groupLinkToken(c.link), c.token) << c.link.toStdString();
    // groupLinkOf builds only the https form.
    EXPECT_EQ(own_group::groupLinkOf(t), u"https://chat.ravlen.test/j/"_s + t);
}
