/*
 * Runs the per-room send queue against a live homeserver. The tests cover the order of sends,
 * resuming unsent events stored by an earlier run, cancelling, failing and resending, refusing
 * plain sends into encrypted rooms, and retiring local echoes once the synced event arrives. Each
 * test signs in a fresh user with its own temporary store and outbox, then creates a room through
 * the raw API transport. Most tests start sync and wait until the client knows the room before
 * driving the queue. Results are checked against what the server's messages route returns, and
 * each test disposes its clients at the end.
 */
#include "platform/http/http_client.h"
#include "platform/json/json.h"
#include "platform/matrix/api/rooms.h"
#include "platform/matrix/client.h"
#include "platform/matrix/matrix_error.h"
#include "platform/matrix/send_queue.h"
#include "platform/matrix/store.h"
#include "platform/matrix/timeline.h"
#include "tests/support/homeserver.h"
#include "tests/support/run_task.h"

#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using testsupport::runTask;
using testsupport::spinUntil;

namespace {

namespace api = matrix::api;
namespace bj = boost::json;
using matrix::SendStatus;

// Members are destroyed in reverse order, so the client goes before the temporary directory that
// holds its store and outbox.
struct Account {
    QTemporaryDir dir;
    testsupport::TestUser user;
    std::shared_ptr<matrix::Client> client;

    // Paths come from the account's directory, so a client reopened from these settings finds the
    // same store and outbox. The short sync interval and poll timeout keep the tests' waits brief.
    matrix::ClientSettings settings(const testsupport::Homeserver& server) const {
        matrix::ClientSettings s;
        s.storePath = dir.filePath(u"matrix.sqlite"_s);
        s.outboxFolder = dir.filePath(u"outbox"_s);
        s.homeserver = server.url();
        s.sync.minInterval = 50ms;
        s.sync.pollTimeout = 2000ms;
        return s;
    }
    std::shared_ptr<matrix::SendQueue> queue(const QString& roomId) const { return client->sendQueue(roomId); }
};

// Registers a user whose name starts with the prefix, opens a client on fresh settings, then signs
// in by password. The login alone may take up to 20s.
std::unique_ptr<Account> signIn(const testsupport::Homeserver& server, const QString& prefix) {
    auto account = std::make_unique<Account>();
    account->user = runTask(server.registerUser(prefix));
    account->client = runTask(matrix::Client::open(account->settings(server)));
    runTask(account->client->loginWithPassword(account->user.userId, account->user.password, u"send queue test"_s),
            20s);
    return account;
}

// With the private_chat preset, only the listed users are invited. When encrypted is set, an
// m.room.encryption state event with the megolm algorithm goes into the initial state, so the room
// is encrypted from its creation.
QString createRoom(const api::Transport& t, bool encrypted = false, QStringList invite = {}) {
    api::CreateRoomRequest request;
    request.preset = u"private_chat"_s;
    request.invite = invite;
    if (encrypted) {
        request.initialState.push_back(bj::object{
            {"type", "m.room.encryption"}, {"state_key", ""}, {"content", {{"algorithm", "m.megolm.v1.aes-sha2"}}}});
    }
    return runTask(api::createRoom(t, request), 20s);
}

bj::object text(const QString& body) {
    return bj::object{{"msgtype", "m.text"}, {"body", json::toValue(body)}};
}

// Bodies of the room's messages as the server has them, oldest first.
QStringList serverBodies(const api::Transport& t, const QString& roomId) {
    // An empty from token with a backward direction pages from the newest event, so the chunk
    // comes newest first. Prepending reverses it: for a chunk of m2, m1, create, the result is m1,
    // m2. State events such as the room creation are skipped.
    auto page = runTask(api::messages(t, roomId, QString(), api::Direction::backward, 100), 20s);
    QStringList out;
    for (const auto& v : page.chunk) {
        const auto& e = v.as_object();
        if (json::readString(e, "type").valueOr({}) != u"m.room.message") continue;
        out.prepend(json::readString(*json::readObject(e, "content"), "body").valueOr({}));
    }
    return out;
}

// Unlike serverBodies, this keeps every event type, state included, in newest-first order.
QStringList typesOf(const api::Transport& t, const QString& roomId) {
    auto page = runTask(api::messages(t, roomId, QString(), api::Direction::backward, 100), 20s);
    QStringList out;
    for (const auto& v : page.chunk) out.append(json::readString(v.as_object(), "type").valueOr({}));
    return out;
}

// Returns false if sync has not brought the room into the client within 20s.
bool waitForRoom(const Account& a, const QString& roomId) {
    return spinUntil([&] { return a.client->room(roomId) != nullptr; }, 20s);
}

}  // namespace

TEST(SendQueueHomeserver, SendsOfARoomArriveInTheOrderAsked) {
    REQUIRE_HOMESERVER(server);
    auto me = signIn(server, u"sq-order"_s);
    const QString roomId = createRoom(me->client->transport());
    me->client->startSync();
    ASSERT_TRUE(waitForRoom(*me, roomId));
    auto queue = me->queue(roomId);
    auto timeline = me->client->openTimeline(roomId);

    // All six sends are started before any is awaited, so they sit in the queue together.
    std::vector<QCoro::Task<std::optional<QString>>> sends;
    for (int i = 0; i < 6; ++i) sends.push_back(queue->send(u"m.room.message"_s, text(u"m"_s + QString::number(i))));
    // None has been awaited yet, so all six transaction ids are still queued, in the order asked.
    const QStringList txns = queue->transactionIds();
    ASSERT_EQ(txns.size(), 6);
    // The open timeline shows the echoes at once, newest first.
    ASSERT_FALSE(timeline->events().isEmpty());
    // Newest first: the last send asked, m5, heads the timeline while still sending.
    EXPECT_EQ(timeline->events().first()->transactionId, txns[5]);
    EXPECT_EQ(timeline->events().first()->sendStatus, SendStatus::sending);
    QStringList eventIds;
    for (int i = 5; i >= 0; --i) {  // awaited in reverse: the order is the queue's, not the caller's
        auto id = runTask(std::move(sends[i]), 30s);
        ASSERT_TRUE(id.has_value());
        // Prepending while walking backwards keeps eventIds[i] paired with sends[i].
        eventIds.prepend(*id);
    }
    EXPECT_EQ(serverBodies(me->client->transport(), roomId),
              (QStringList{u"m0"_s, u"m1"_s, u"m2"_s, u"m3"_s, u"m4"_s, u"m5"_s}));
    EXPECT_TRUE(me->client->store()->unsentEvents(roomId).isEmpty());

    // A sent echo carries its event id until the sync brings the event, which retires it.
    if (auto echo = queue->localEcho(txns[5])) {
        EXPECT_EQ(echo->sendStatus, SendStatus::sent);
        EXPECT_EQ(echo->eventId, eventIds[5]);
    }
    EXPECT_TRUE(spinUntil([&] { return queue->localEchoes().isEmpty(); }, 20s));
    // Each message shows once: its remote event took the echo's place.
    QStringList shown;
    // Counting by txnOrEventId shows each transaction id exactly once: a leftover echo beside its
    // remote event would give a count of 2.
    for (const auto& e : timeline->events())
        if (e->type == u"m.room.message") shown.append(e->txnOrEventId());
    EXPECT_EQ(shown.size(), 6);
    for (const auto& txn : txns) EXPECT_EQ(shown.count(txn), 1) << txn.toStdString();
    runTask(me->client->dispose());
}

TEST(SendQueueHomeserver, UnsentEventsLeftByAnEarlierRunAreSentInOrderAfterOpening) {
    REQUIRE_HOMESERVER(server);
    auto me = signIn(server, u"sq-restart"_s);
    // No sync runs here: one could retire the stored copy of "second" before the restart.
    const QString roomId = createRoom(me->client->transport());
    // The room is new and no sync runs, so the queue sends without the client knowing the room.
    ASSERT_TRUE(runTask(me->queue(roomId)->send(u"m.room.message"_s, text(u"first"_s)), 30s).has_value());
    // The run ended mid-queue: "second" had reached the server but the answer was lost; the others
    // were still waiting.
    runTask(api::sendEvent(me->client->transport(), roomId, u"m.room.message"_s, u"txn-second"_s, text(u"second"_s)),
            20s);
    // Stores three unsent events with orders 101, 102 and 103 (incremented before use), each
    // marked as sending under the client's send-status key, as a run cut short would leave them.
    auto leftovers = [roomId](matrix::StoreWriter& w) {
        qint64 order = 100;
        for (const QString& body : {u"second"_s, u"third"_s, u"fourth"_s}) {
            const QString txn = u"txn-"_s + body;
            bj::object json{{"type", "m.room.message"},
                            {"content", text(body)},
                            {"unsigned", bj::object{{"transaction_id", json::toValue(txn)},
                                                    {matrix::sendStatusKey, int(SendStatus::sending)}}}};
            w.putUnsent(matrix::UnsentEvent{roomId, txn, ++order, matrix::Event::fromJson(json, roomId)});
        }
    };
    runTask(me->client->store()->write(leftovers));
    runTask(me->client->dispose());
    // The client is dropped so that the reopened one loads everything from the store in the same
    // directory.
    me->client.reset();

    me->client = runTask(matrix::Client::open(me->settings(server)));
    // The reopened client's queue is filled from the store; the expected order is the stored
    // order.
    matrix::resumeStoredSends(me->client);
    auto queue = me->queue(roomId);
    EXPECT_EQ(queue->transactionIds(), (QStringList{u"txn-second"_s, u"txn-third"_s, u"txn-fourth"_s}));
    ASSERT_TRUE(spinUntil([&] { return queue->transactionIds().isEmpty(); }, 30s));
    // The store is emptied separately and may lag behind the queue, hence its own wait.
    ASSERT_TRUE(spinUntil([&] { return me->client->store()->unsentEvents(roomId).isEmpty(); }, 10s));
    // The same transaction id made no second copy of "second".
    EXPECT_EQ(serverBodies(me->client->transport(), roomId),
              (QStringList{u"first"_s, u"second"_s, u"third"_s, u"fourth"_s}));
    runTask(me->client->dispose());
}

TEST(SendQueueHomeserver, CancelledSendNeverReachesTheServer) {
    REQUIRE_HOMESERVER(server);
    auto me = signIn(server, u"sq-cancel"_s);
    const QString roomId = createRoom(me->client->transport());
    me->client->startSync();
    ASSERT_TRUE(waitForRoom(*me, roomId));
    auto queue = me->queue(roomId);
    // Explicit transaction ids let the test cancel and look up each send by name.
    auto a = queue->send(u"m.room.message"_s, text(u"a"_s), u"ta"_s);
    auto b = queue->send(u"m.room.message"_s, text(u"b"_s), u"tb"_s);
    auto c = queue->send(u"m.room.message"_s, text(u"c"_s), u"tc"_s);
    // Cancelling "b" while "a" is still ahead of it means "b" is never sent, and "c" moves up
    // behind "a".
    runTask(queue->cancel(u"tb"_s));
    EXPECT_TRUE(runTask(std::move(a), 30s).has_value());
    // A cancelled send completes with no event id instead of throwing.
    EXPECT_EQ(runTask(std::move(b), 30s), std::nullopt);
    EXPECT_TRUE(runTask(std::move(c), 30s).has_value());
    EXPECT_EQ(serverBodies(me->client->transport(), roomId), (QStringList{u"a"_s, u"c"_s}));
    // Cancelling also drops the echo and the stored copy, not just the request.
    EXPECT_EQ(queue->localEcho(u"tb"_s), nullptr);
    EXPECT_TRUE(me->client->store()->unsentEvents(roomId).isEmpty());
    runTask(me->client->dispose());
}

TEST(SendQueueHomeserver, FailedSendShowsAsFailedAndIsSentAgain) {
    REQUIRE_HOMESERVER(server);
    auto owner = signIn(server, u"sq-owner"_s);
    auto me = signIn(server, u"sq-resend"_s);
    const QString roomId = createRoom(owner->client->transport(), false, {me->user.userId});
    me->client->startSync();
    ASSERT_TRUE(waitForRoom(*me, roomId));  // invited, not joined: the server refuses the send

    auto queue = me->queue(roomId);
    try {
        runTask(queue->send(u"m.room.message"_s, text(u"hello"_s), u"t-hello"_s), 30s);
        ADD_FAILURE() << "a send before joining was taken";
    } catch (const matrix::MatrixError& e) {
        EXPECT_EQ(e.errcode(), u"M_FORBIDDEN"_s);
    }
    // After a failure the echo stays, marked as error, so it can be shown and resent.
    ASSERT_NE(queue->localEcho(u"t-hello"_s), nullptr);
    EXPECT_EQ(queue->localEcho(u"t-hello"_s)->sendStatus, SendStatus::error);
    // The stored copy is updated asynchronously, hence the wait. It must be the only one, and
    // marked as error.
    ASSERT_TRUE(spinUntil(
        [&] {
            const auto stored = me->client->store()->unsentEvents(roomId);
            return stored.size() == 1 && stored[0].event->sendStatus == SendStatus::error;
        },
        10s));

    runTask(api::join(me->client->transport(), roomId), 20s);
    // Resending uses the failed transaction id. The owner then sees "hello" exactly once.
    const auto eventId = runTask(queue->resend(u"t-hello"_s), 30s);
    ASSERT_TRUE(eventId.has_value());
    EXPECT_EQ(serverBodies(owner->client->transport(), roomId), QStringList{u"hello"_s});
    EXPECT_TRUE(spinUntil([&] { return me->client->store()->unsentEvents(roomId).isEmpty(); }, 10s));
    EXPECT_TRUE(spinUntil([&] { return queue->localEchoes().isEmpty(); }, 20s));
    runTask(owner->client->dispose());
    runTask(me->client->dispose());
}

TEST(SendQueueHomeserver, NothingIsSentInClearIntoAnEncryptedRoom) {
    REQUIRE_HOMESERVER(server);
    auto me = signIn(server, u"sq-e2e"_s);
    const QString roomId = createRoom(me->client->transport(), true);
    // Each call expects the send to be refused locally, before any echo or queue entry is made.
    // SCOPED_TRACE tags a failure with the stage it happened in.
    auto refused = [&](const char* when) {
        SCOPED_TRACE(when);
        auto queue = me->queue(roomId);
        try {
            runTask(queue->send(u"m.room.message"_s, text(u"secret"_s)), 30s);
            ADD_FAILURE() << "the send was not refused";
        } catch (const matrix::ClientError& e) {
            EXPECT_EQ(e.kind(), matrix::ClientError::Kind::encryptedRoom);
        }
        EXPECT_TRUE(queue->localEchoes().isEmpty());
        EXPECT_TRUE(queue->transactionIds().isEmpty());
    };
    // Before the first sync the client does not know the room: the server's state decides.
    ASSERT_EQ(me->client->room(roomId), nullptr);
    refused("room not synced yet");
    me->client->startSync();
    ASSERT_TRUE(waitForRoom(*me, roomId));
    refused("room known");

    // Neither a plain message nor an encrypted one reached the server.
    const QStringList types = typesOf(me->client->transport(), roomId);
    EXPECT_FALSE(types.contains(u"m.room.message"_s));
    EXPECT_FALSE(types.contains(u"m.room.encrypted"_s));
    runTask(me->client->dispose());  // what the writer had queued is in the store now
    EXPECT_TRUE(me->client->store()->unsentEvents(roomId).isEmpty());
}

// The sync can bring an event before the answer to its send, under no transaction id: a state
// event, or a send repeated under the same transaction id. Its echo must not wait for ever.
TEST(SendQueueHomeserver, AnEchoWhoseEventWasSyncedFirstLeaves) {
    REQUIRE_HOMESERVER(server);
    auto me = signIn(server, u"sq-first"_s);
    const QString roomId = createRoom(me->client->transport());
    me->client->startSync();
    ASSERT_TRUE(waitForRoom(*me, roomId));
    auto queue = me->queue(roomId);
    auto timeline = me->client->openTimeline(roomId);
    // Inside this test, api:: still names the namespace, because a name followed by :: is looked
    // up ignoring variables.
    const auto api = me->client->transport();

    struct Case {
        const char* what;
        // Puts the event straight through the API, then through the queue (same event both times).
        std::function<QString()> direct;
        std::function<QCoro::Task<std::optional<QString>>()> queued;
    };
    const bj::object topic{{"topic", "the same"}};
    // Both cases first put an event straight through the API, then send the same event through the
    // queue. The test expects the server to answer the second time with the first event's id.
    const Case cases[] = {
        {"state event of the same content",
         [&] { return runTask(api::putState(api, roomId, u"m.room.topic"_s, QString(), topic), 20s); },
         [&] { return queue->sendState(u"m.room.topic"_s, QString(), topic); }},
        {"message under the same transaction id",
         [&] { return runTask(api::sendEvent(api, roomId, u"m.room.message"_s, u"t-again"_s, text(u"again"_s)), 20s); },
         [&] { return queue->send(u"m.room.message"_s, text(u"again"_s), u"t-again"_s); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString eventId = c.direct();
        // The direct event must reach the timeline through sync before the queued copy is sent.
        ASSERT_TRUE(spinUntil([&] { return timeline->loadedEvent(eventId) != nullptr; }, 20s));
        EXPECT_EQ(runTask(c.queued(), 30s), std::optional<QString>(eventId)) << "the server gave the same event";
        // The echo must leave within 5s, and the timeline's head must be the remote event, with no
        // send status.
        EXPECT_TRUE(spinUntil([&] { return queue->localEchoes().isEmpty(); }, 5s));
        ASSERT_FALSE(timeline->events().isEmpty());
        EXPECT_EQ(timeline->events().first()->eventId, eventId);
        EXPECT_EQ(timeline->events().first()->sendStatus, SendStatus::none);
    }
    runTask(me->client->dispose());
}

// A sent message followed by more than a sync's timeline of others: the next sync is limited and
// the message lies in its gap. Its echo must not stay at the head above the newer messages.
TEST(SendQueueHomeserver, ASentEchoSkippedByALimitedSyncLeaves) {
    REQUIRE_HOMESERVER(server);
    auto me = signIn(server, u"sq-gap"_s);
    const auto other = runTask(server.registerUser(u"sq-gap-other"_s));
    // The other user gets its own transport, HTTP client and token, so its sends do not touch my
    // client.
    api::Transport otherApi(server.url(), std::make_shared<http::Client>());
    otherApi.setAccessToken(other.accessToken);
    const QString roomId = createRoom(me->client->transport(), false, {other.userId});
    runTask(api::join(otherApi, roomId), 20s);
    me->client->startSync();
    ASSERT_TRUE(waitForRoom(*me, roomId));
    auto timeline = me->client->openTimeline(roomId);
    // Sync is stopped so that my message and the 25 that follow pile up unseen.
    me->client->stopSync();

    auto queue = me->queue(roomId);
    // The queue sends even while sync is stopped.
    const auto mine = runTask(queue->send(u"m.room.message"_s, text(u"mine"_s)), 30s);
    ASSERT_TRUE(mine.has_value());
    QString newest;
    // Only the id of the last message is kept, to tell when sync has caught up.
    for (int i = 0; i < 25; ++i)
        newest = runTask(api::sendEvent(otherApi, roomId, u"m.room.message"_s, u"t-gap-"_s + QString::number(i),
                                        text(u"other "_s + QString::number(i))),
                         20s);
    me->client->startSync();
    ASSERT_TRUE(spinUntil([&] { return timeline->loadedEvent(newest) != nullptr; }, 20s));
    // If the message had reached the store, the sync was not limited and the case would not be
    // tested.
    ASSERT_FALSE(me->client->store()->event(roomId, *mine)) << "the message was expected in the gap";
    EXPECT_TRUE(spinUntil([&] { return queue->localEchoes().isEmpty(); }, 5s));
    EXPECT_EQ(timeline->events().first()->eventId, newest);
    // Paging back through the gap brings the message itself.
    for (int i = 0; i < 5 && !timeline->loadedEvent(*mine); ++i) runTask(timeline->paginateBack(), 30s);
    EXPECT_TRUE(timeline->loadedEvent(*mine));
    runTask(me->client->dispose());
}
