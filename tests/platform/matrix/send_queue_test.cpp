/*
 * Tests the per-room send queue with no server to reach: a closed port or a listener that never
 * answers. Every request fails or hangs, so what remains to check is the queue's order, its local
 * echoes, their send statuses and the store's unsent rows. Each test sets up a temporary store
 * through the fixture: openSignedIn seeds a session, optional extra rows and two known rooms, and
 * reopen replaces the client as on a restart. The cases cover completion order, cancel and resend,
 * refused sends, echoes retired by a sync, resuming left-over sends in their stored order, and a
 * child process killed right after queuing.
 */
#include "platform/http/http_types.h"
#include "platform/json/json.h"
#include "platform/matrix/client.h"
#include "platform/matrix/matrix_error.h"
#include "platform/matrix/send_queue.h"
#include "platform/matrix/store.h"
#include "tests/support/run_task.h"

#include <QCoreApplication>
#include <QDir>
#include <QHostAddress>
#include <QProcess>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <cstdio>
#include <gtest/gtest.h>
#include <thread>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace matrix;
using testsupport::runTask;

// These tests need no homeserver: the stored session points at a closed local port, so every
// request fails at once and what is left to see is the queue's own order and bookkeeping.
namespace {

// plainRoom has only a create event. secretRoom carries m.room.encryption, so message sends there
// are refused with encryptedRoom.
const QString plainRoom = u"!plain:x"_s;
const QString secretRoom = u"!secret:x"_s;

// Content of a plain text message with the given body.
bj::object text(const char* body) {
    return bj::object{{"msgtype", "m.text"}, {"body", body}};
}

QStringList txnsOf(const QList<EventPtr>& events) {
    QStringList out;
    for (const auto& e : events) out.append(e->transactionId);
    return out;
}

QList<SendStatus> statusesOf(const QList<EventPtr>& events) {
    QList<SendStatus> out;
    for (const auto& e : events) out.append(e->sendStatus);
    return out;
}

// The store's unsent rows for a room as transaction ids, in the order the store returns them, to
// compare with the queue's order.
QStringList storedTxns(const Store& store, const QString& roomId) {
    QStringList out;
    for (const auto& u : store.unsentEvents(roomId)) out.append(u.transactionId);
    return out;
}

// Ends the task and tells how: the event id, "none", or the failure's kind.
// With `watched`, the label notes the send status that echo had when this task ended.
QCoro::Task<QString> outcomeOf(QCoro::Task<std::optional<QString>> task, std::shared_ptr<QStringList> finished,
                               QString label, std::shared_ptr<SendQueue> queue = {}, QString watched = {}) {
    QString outcome;
    try {
        auto id = co_await std::move(task);
        outcome = id ? *id : u"none"_s;
    } catch (const ClientError& e) {
        // The kind's number is appended so that different ClientError kinds stay distinguishable
        // in comparisons.
        outcome = u"client error "_s + QString::number(int(e.kind()));
    } catch (const http::HttpError&) {
        outcome = u"http error"_s;
    } catch (const MatrixError& e) {
        outcome = e.errcode();
    }
    // The watched echo's status is read at the moment this task resumes, or reads "gone" if the
    // echo was removed. This is how a test shows which earlier send had already ended.
    if (queue) {
        const auto echo = queue->localEcho(watched);
        label += u" after "_s + watched + u':' + (echo ? QString::number(int(echo->sendStatus)) : u"gone"_s);
    }
    // `finished` records the order in which the tasks ended. It is shared, so the test sees
    // appends made when these coroutines resume.
    finished->append(label);
    co_return outcome;
}

// Holds the temporary folder, the per-case prefix and the client. Each test builds its own state
// through openSignedIn or Client::open, and TearDown disposes of whatever client is left.
struct SendQueueFixture : ::testing::Test {
    QTemporaryDir dir;
    QString prefix;  // one store per case of a table
    QString folder;  // the stores' folder when not `dir`
    std::shared_ptr<Client> client;
    QUrl homeserver{u"http://127.0.0.1:1"_s};  // closed: every request fails at once

    // Store and outbox live in `folder` when set, else in `dir`, both named with `prefix`, so each
    // case of a table gets its own files.
    ClientSettings settings() const {
        ClientSettings s;
        const QDir in(folder.isEmpty() ? dir.path() : folder);
        s.storePath = in.filePath(prefix + u"matrix.sqlite"_s);
        s.outboxFolder = in.filePath(prefix + u"outbox"_s);
        s.homeserver = homeserver;
        return s;
    }

    // The session, and any rows from `more`, are written through a store handle that the inner
    // scope drops before the client opens the same file. A local sync then makes both rooms known,
    // so sends have a room to go to.
    void openSignedIn(const std::function<void(StoreWriter&)>& more = {}) {
        {
            auto store = runTask(Store::open(settings().storePath));
            runTask(store->saveSession(Session{u"@me:x"_s, u"DEV"_s, u"token"_s, homeserver}));
            if (more) runTask(store->write(more));
        }
        client = runTask(Client::open(settings()));
        // One plain room and one encrypted room the client knows.
        runTask(client->applyLocalSync(json::parseObject(R"({"rooms": {"join": {
            "!plain:x": {"state": {"events": [{"type": "m.room.create", "state_key": "", "sender": "@me:x",
                                               "event_id": "$c1", "content": {}}]}},
            "!secret:x": {"state": {"events": [{"type": "m.room.encryption", "state_key": "", "sender": "@me:x",
                                                "event_id": "$e1", "content": {"algorithm": "m.megolm.v1.aes-sha2"}}]}}
        }}})")
                                           .value()));
    }

    // Disposes the old client before opening a new one over the same settings, so the new client
    // loads only what the old one stored.
    void reopen() {
        runTask(client->dispose());
        client.reset();
        client = runTask(Client::open(settings()));
    }

    // Tests that reset `client` themselves leave nothing to dispose here.
    void TearDown() override {
        if (client) runTask(client->dispose());
    }
};

}  // namespace

TEST_F(SendQueueFixture, SendsEndInTheirOrderAndFailedOnesStayStoredAsFailed) {
    openSignedIn();
    auto queue = client->sendQueue(plainRoom);
    auto finished = std::make_shared<QStringList>();
    // a, b and c are created without being awaited; queuing happens in the send calls themselves,
    // as the checks right after them show.
    auto a = outcomeOf(queue->send(u"m.room.message"_s, text("a"), u"ta"_s), finished, u"a"_s);
    auto b = outcomeOf(queue->send(u"m.room.message"_s, text("b"), u"tb"_s), finished, u"b"_s);
    auto c = outcomeOf(queue->sendState(u"m.room.topic"_s, QString(), bj::object{{"topic", "t"}}, u"tc"_s), finished,
                       u"c"_s);
    // Queued at once, before anything was awaited, with their echoes.
    EXPECT_EQ(queue->transactionIds(), (QStringList{u"ta"_s, u"tb"_s, u"tc"_s}));
    EXPECT_EQ(statusesOf(queue->localEchoes()), QList<SendStatus>(3, SendStatus::sending));
    EXPECT_EQ(queue->localEcho(u"tc"_s)->stateKey, QString());
    EXPECT_EQ(queue->localEcho(u"ta"_s)->sender, u"@me:x"_s);

    // c is awaited first yet ends last: `finished` below shows completion follows queue order, not
    // the order of awaiting.
    EXPECT_EQ(runTask(std::move(c)), u"http error"_s);
    EXPECT_EQ(runTask(std::move(a)), u"http error"_s);
    EXPECT_EQ(runTask(std::move(b)), u"http error"_s);
    EXPECT_EQ(*finished, (QStringList{u"a"_s, u"b"_s, u"c"_s}));
    EXPECT_TRUE(queue->transactionIds().isEmpty());
    EXPECT_EQ(txnsOf(queue->localEchoes()), (QStringList{u"ta"_s, u"tb"_s, u"tc"_s}));
    // Failed sends leave their echoes in place, marked `error`, rather than removing them.
    EXPECT_EQ(statusesOf(queue->localEchoes()), QList<SendStatus>(3, SendStatus::error));
    // Store writes are asynchronous, so the test waits for the rows before checking their order.
    EXPECT_TRUE(testsupport::spinUntil([&] { return storedTxns(*client->store(), plainRoom).size() == 3; }, 5s));
    EXPECT_EQ(storedTxns(*client->store(), plainRoom), (QStringList{u"ta"_s, u"tb"_s, u"tc"_s}));

    // After a restart the failed echoes show again, in order, and are not sent by themselves.
    reopen();
    // Failed rows are loaded back as echoes but not queued again, which the empty transactionIds
    // below confirms.
    resumeStoredSends(client);
    auto again = client->sendQueue(plainRoom);
    EXPECT_TRUE(again->transactionIds().isEmpty());
    EXPECT_EQ(txnsOf(again->localEchoes()), (QStringList{u"ta"_s, u"tb"_s, u"tc"_s}));
    EXPECT_EQ(statusesOf(again->localEchoes()), QList<SendStatus>(3, SendStatus::error));
    // The topic event's empty state key is still present after the reload, which keeps it a state
    // event.
    ASSERT_TRUE(again->localEcho(u"tc"_s)->stateKey.has_value());

    // A re-send goes through the queue again under its transaction id; unknown ids send nothing.
    auto resent = again->resend(u"tb"_s);
    EXPECT_EQ(again->transactionIds(), QStringList{u"tb"_s});
    EXPECT_EQ(again->localEcho(u"tb"_s)->sendStatus, SendStatus::sending);
    EXPECT_THROW(runTask(std::move(resent)), http::HttpError);
    EXPECT_EQ(again->localEcho(u"tb"_s)->sendStatus, SendStatus::error);
    // An unknown transaction id resolves at once with nullopt.
    EXPECT_EQ(runTask(again->resend(u"nothing"_s)), std::nullopt);
}

TEST_F(SendQueueFixture, CancelledWaitingSendIsNeverSentAndTheNextKeepsItsPlace) {
    openSignedIn();
    auto queue = client->sendQueue(plainRoom);
    QStringList changes;
    // `changes` is subscribed to so the test can check that the cancel was announced under tb's
    // transaction id.
    auto subscription = queue->changes().listen([&](const QString& txn) { changes.append(txn); });
    auto finished = std::make_shared<QStringList>();
    auto a = outcomeOf(queue->send(u"m.room.message"_s, text("a"), u"ta"_s), finished, u"a"_s);
    auto b = outcomeOf(queue->send(u"m.room.message"_s, text("b"), u"tb"_s), finished, u"b"_s, queue, u"ta"_s);
    auto c = outcomeOf(queue->send(u"m.room.message"_s, text("c"), u"tc"_s), finished, u"c"_s);
    // Cancelling takes tb out of the queue and drops its echo as soon as it is called, before the
    // returned task runs.
    auto cancelling = queue->cancel(u"tb"_s);
    EXPECT_EQ(queue->transactionIds(), (QStringList{u"ta"_s, u"tc"_s}));
    EXPECT_EQ(queue->localEcho(u"tb"_s), nullptr);
    runTask(std::move(cancelling));

    EXPECT_EQ(runTask(std::move(c)), u"http error"_s);
    // The cancelled send resolves as "none", not as an error.
    EXPECT_EQ(runTask(std::move(b)), u"none"_s);
    EXPECT_EQ(runTask(std::move(a)), u"http error"_s);
    // The cancelled one answers only once the one before it has ended (its label shows ta
    // already failed); which of the two continuations runs first is the event loop's choice.
    EXPECT_EQ(QSet<QString>(finished->begin(), finished->begin() + 2), (QSet<QString>{u"b after ta:-2"_s, u"a"_s}));
    EXPECT_EQ(finished->at(2), u"c"_s);
    EXPECT_EQ(txnsOf(queue->localEchoes()), (QStringList{u"ta"_s, u"tc"_s}));
    EXPECT_TRUE(testsupport::spinUntil([&] { return storedTxns(*client->store(), plainRoom).size() == 2; }, 5s));
    EXPECT_EQ(storedTxns(*client->store(), plainRoom), (QStringList{u"ta"_s, u"tc"_s}));
    EXPECT_TRUE(changes.contains(u"tb"_s));

    // A send queued after a cancelled last entry still waits its turn.
    auto d = outcomeOf(queue->send(u"m.room.message"_s, text("d"), u"td"_s), finished, u"d"_s);
    auto e = outcomeOf(queue->send(u"m.room.message"_s, text("e"), u"te"_s), finished, u"e"_s, queue, u"td"_s);
    runTask(queue->cancel(u"te"_s));
    auto f = outcomeOf(queue->send(u"m.room.message"_s, text("f"), u"tf"_s), finished, u"f"_s);
    EXPECT_EQ(runTask(std::move(f)), u"http error"_s);
    EXPECT_EQ(runTask(std::move(e)), u"none"_s);
    EXPECT_EQ(runTask(std::move(d)), u"http error"_s);
    EXPECT_EQ(QSet<QString>(finished->begin() + 3, finished->begin() + 5), (QSet<QString>{u"e after td:-2"_s, u"d"_s}));
    EXPECT_EQ(finished->at(5), u"f"_s);

    // Cancelling a failed echo removes it and its stored copy.
    runTask(queue->cancel(u"ta"_s));
    EXPECT_EQ(queue->localEcho(u"ta"_s), nullptr);
    EXPECT_FALSE(storedTxns(*client->store(), plainRoom).contains(u"ta"_s));
}

// A send refused before it is queued must throw a ClientError of the expected kind and leave no
// echo, no queue entry and no stored row. The cases are an encrypted room while signed in, and a
// known room with no session.
TEST_F(SendQueueFixture, RefusedSendsLeaveNothingBehind) {
    struct Case {
        const char* name;
        bool signedIn;
        QString roomId;
        ClientError::Kind kind;
    };
    const Case cases[] = {
        {"encrypted room", true, secretRoom, ClientError::Kind::encryptedRoom},
        {"signed out", false, plainRoom, ClientError::Kind::notSignedIn},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prefix = QString::fromUtf8(c.name).replace(u' ', u'-') + u'-';
        if (c.signedIn) openSignedIn();
        else client = runTask(Client::open(settings()));
        auto queue = client->sendQueue(c.roomId);
        try {
            runTask(queue->send(u"m.room.message"_s, text("secret"), u"t1"_s));
            ADD_FAILURE() << "the send was not refused";
        } catch (const ClientError& e) {
            EXPECT_EQ(e.kind(), c.kind);
        }
        EXPECT_TRUE(queue->localEchoes().isEmpty());
        EXPECT_TRUE(queue->transactionIds().isEmpty());
        // The short spin gives any stray store write time to land before the store is checked.
        testsupport::spinFor(50ms);
        EXPECT_TRUE(client->store()->unsentEvents(c.roomId).isEmpty());
        // Each case disposes its client, so the next one opens on its own prefix.
        runTask(client->dispose());
        client.reset();
    }
}

// State events are queued even in an encrypted room. A second sendState with the same transaction
// id adds no entry and resolves with nullopt, while the first try fails on the closed port.
TEST_F(SendQueueFixture, StateEventsGoOutInEncryptedRoomsAndDuplicatesAreNotQueued) {
    openSignedIn();
    auto queue = client->sendQueue(secretRoom);
    // State is never encrypted: it is queued (and fails here only for want of a server).
    auto topic = queue->sendState(u"m.room.topic"_s, QString(), bj::object{{"topic", "t"}}, u"t1"_s);
    auto twice = queue->sendState(u"m.room.topic"_s, QString(), bj::object{{"topic", "t"}}, u"t1"_s);
    EXPECT_EQ(queue->transactionIds(), QStringList{u"t1"_s});
    EXPECT_EQ(runTask(std::move(twice)), std::nullopt);
    EXPECT_THROW(runTask(std::move(topic)), http::HttpError);
}

TEST_F(SendQueueFixture, SyncsMarkAndRetireEchoes) {
    // Left-overs of an earlier run, still marked as being sent.
    auto leftovers = [](StoreWriter& w) {
        for (int i = 1; i <= 2; ++i) {
            const QString txn = u"left"_s + QString::number(i);
            bj::object json{{"type", "m.room.message"},
                            {"sender", "@me:x"},
                            {"content", text("old")},
                            {"unsigned", bj::object{{"transaction_id", json::toValue(txn)}, {sendStatusKey, 0}}}};
            w.putUnsent(UnsentEvent{u"!plain:x"_s, txn, i, Event::fromJson(json, u"!plain:x"_s)});
        }
    };
    openSignedIn(leftovers);
    auto queue = client->sendQueue(plainRoom);
    // Left-over rows are shown as echoes as soon as the room's queue exists, but none is queued.
    ASSERT_EQ(txnsOf(queue->localEchoes()), (QStringList{u"left1"_s, u"left2"_s}));
    EXPECT_TRUE(queue->transactionIds().isEmpty());  // nobody sends them until asked

    // A local update marks one failed; the server's copy of the other retires its echo.
    runTask(client->applyLocalSync(json::parseObject(R"({"rooms": {"join": {"!plain:x": {"timeline": {"events": [
        {"type": "m.room.message", "sender": "@me:x", "content": {"body": "old"},
         "unsigned": {"transaction_id": "left1", "local_send_status": -2}},
        {"type": "m.room.message", "sender": "@me:x", "event_id": "$sent", "content": {"body": "old"},
         "unsigned": {"transaction_id": "left2"}}
    ]}}}}})")
                                       .value()));
    EXPECT_EQ(txnsOf(queue->localEchoes()), QStringList{u"left1"_s});
    EXPECT_EQ(queue->localEcho(u"left1"_s)->sendStatus, SendStatus::error);
    EXPECT_TRUE(testsupport::spinUntil(
        [&] {
            const auto stored = client->store()->unsentEvents(plainRoom);
            return stored.size() == 1 && stored[0].event->sendStatus == SendStatus::error;
        },
        5s));
}

TEST_F(SendQueueFixture, LeftOversResumeRoomByRoomInTheirStoredOrder) {
    // Rows are written out of order and across two rooms; resuming must sort each room by the
    // stored order (10, 20, 30), not by insertion.
    auto leftovers = [](StoreWriter& w) {
        const struct {
            const char* room;
            const char* txn;
            qint64 order;
        } rows[] = {{"!plain:x", "p2", 20}, {"!other:x", "o1", 15}, {"!plain:x", "p1", 10}, {"!plain:x", "p3", 30}};
        for (const auto& r : rows) {
            bj::object json{{"type", "m.room.message"},
                            {"sender", "@me:x"},
                            {"content", text(r.txn)},
                            {"unsigned", bj::object{{"transaction_id", r.txn}, {sendStatusKey, 0}}}};
            const QString room = QString::fromUtf8(r.room);
            w.putUnsent(UnsentEvent{room, QString::fromUtf8(r.txn), r.order, Event::fromJson(json, room)});
        }
    };
    openSignedIn(leftovers);
    resumeStoredSends(client);
    EXPECT_EQ(client->sendQueue(plainRoom)->transactionIds(), (QStringList{u"p1"_s, u"p2"_s, u"p3"_s}));
    EXPECT_EQ(client->sendQueue(u"!other:x"_s)->transactionIds(), QStringList{u"o1"_s});
    // They fail here; each ends as a failed echo, still stored.
    EXPECT_TRUE(testsupport::spinUntil([&] { return client->sendQueue(plainRoom)->transactionIds().isEmpty(); }, 5s));
    EXPECT_EQ(statusesOf(client->sendQueue(plainRoom)->localEchoes()), QList<SendStatus>(3, SendStatus::error));
    EXPECT_TRUE(testsupport::spinUntil(
        [&] {
            const auto stored = client->store()->unsentEvents(plainRoom);
            // p3 is the last to be tried, so once its row is `error` the other two have been
            // written as well.
            return stored.size() == 3 && stored.back().event->sendStatus == SendStatus::error;
        },
        5s));
    EXPECT_EQ(storedTxns(*client->store(), plainRoom), (QStringList{u"p1"_s, u"p2"_s, u"p3"_s}));
}

TEST_F(SendQueueFixture, SendsStillWaitingWhenTheClientClosesAreSentAtTheNextStart) {
    auto leftovers = [](StoreWriter& w) {
        for (int i = 1; i <= 3; ++i) {
            const QString txn = u"w"_s + QString::number(i);
            bj::object json{{"type", "m.room.message"},
                            {"sender", "@me:x"},
                            {"content", text("w")},
                            {"unsigned", bj::object{{"transaction_id", json::toValue(txn)}, {sendStatusKey, 0}}}};
            w.putUnsent(UnsentEvent{u"!plain:x"_s, txn, i, Event::fromJson(json, u"!plain:x"_s)});
        }
    };
    // A server that takes the connection and never answers: the first send is still under way
    // when the client closes, however fast or slow the machine is.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    homeserver = QUrl(u"http://127.0.0.1:"_s + QString::number(silent.serverPort()));
    openSignedIn(leftovers);
    resumeStoredSends(client);
    // A pending connection shows that w1's request is under way.
    ASSERT_TRUE(testsupport::spinUntil([&] { return silent.hasPendingConnections(); }, 5s));
    // The first is under way when the client closes; the last has not had its turn.
    runTask(client->dispose());
    // Now the first one fails; the closed client lets none of the others go.
    while (auto* connection = silent.nextPendingConnection()) connection->abort();
    auto queue = client->sendQueue(plainRoom);
    ASSERT_TRUE(testsupport::spinUntil([&] { return queue->transactionIds().isEmpty(); }, 5s));
    // w3's echo remains even though the queue is empty, because it was never tried and never
    // cancelled.
    EXPECT_NE(queue->localEcho(u"w3"_s), nullptr);

    client.reset();
    client = runTask(Client::open(settings()));
    const auto stored = client->store()->unsentEvents(plainRoom);
    ASSERT_EQ(stored.size(), 3);
    // w3 was never tried, so its row still reads `sending`, and that is what lets
    // resumeStoredSends queue it again.
    EXPECT_EQ(stored.back().event->sendStatus, SendStatus::sending);
    resumeStoredSends(client);
    EXPECT_TRUE(client->sendQueue(plainRoom)->transactionIds().contains(u"w3"_s));
}

TEST_F(SendQueueFixture, AResentEventGoesToTheBackOfTheQueue) {
    // In each case ta, tb and tc all fail, then one is resent. The resent one moves to the back of
    // the echoes and of the stored rows, and keeps that place after a restart; resending the last
    // one leaves the order as it was.
    struct Case {
        const char* resent;
        QStringList order;
    };
    const Case cases[] = {
        {"ta", {u"tb"_s, u"tc"_s, u"ta"_s}},
        {"tb", {u"ta"_s, u"tc"_s, u"tb"_s}},
        {"tc", {u"ta"_s, u"tb"_s, u"tc"_s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.resent);
        prefix = QString::fromUtf8(c.resent) + u'-';
        openSignedIn();
        auto queue = client->sendQueue(plainRoom);
        for (const char* txn : {"ta", "tb", "tc"})
            EXPECT_THROW(runTask(queue->send(u"m.room.message"_s, text(txn), QString::fromUtf8(txn))), http::HttpError);
        EXPECT_THROW(runTask(queue->resend(QString::fromUtf8(c.resent))), http::HttpError);
        EXPECT_EQ(txnsOf(queue->localEchoes()), c.order);
        EXPECT_TRUE(testsupport::spinUntil(
            [&] { return client->store()->unsentEvents(plainRoom).last().event->sendStatus == SendStatus::error; },
            5s));
        EXPECT_EQ(storedTxns(*client->store(), plainRoom), c.order);
        // The next start shows them in the same order.
        reopen();
        EXPECT_EQ(txnsOf(client->sendQueue(plainRoom)->localEchoes()), c.order);
        runTask(client->dispose());
        client.reset();
    }
}

namespace {
// Names the environment variable that carries the parent's folder to the child process.
constexpr char killedSenderFolder[] = "RAVLEN_KILLED_SENDER_FOLDER";
// The marker line the child prints once every send is queued.
constexpr char allQueued[] = "all sends queued";
constexpr int killedSends = 20;
}  // namespace

// The side of the process that is killed; skipped in an ordinary run.
TEST_F(SendQueueFixture, KilledSenderQueuesItsSendsAndWaits) {
    folder = qEnvironmentVariable(killedSenderFolder);
    if (folder.isEmpty()) GTEST_SKIP() << "runs only as the process that is killed";
    QTcpServer silent;  // takes the requests and never answers
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    homeserver = QUrl(u"http://127.0.0.1:%1"_s.arg(silent.serverPort()));
    openSignedIn();
    // The writer is held up as by a large sync while the sends are queued in one turn.
    auto busy = client->store()->write([](StoreWriter&) { std::this_thread::sleep_for(60s); });
    auto queue = client->sendQueue(plainRoom);
    // The send tasks are kept in the vector so that none of them is destroyed before the kill.
    std::vector<QCoro::Task<std::optional<QString>>> sends;
    for (int i = 0; i < killedSends; ++i) {
        const std::string body = std::to_string(i);
        sends.push_back(queue->send(u"m.room.message"_s, text(body.c_str()), u"k%1"_s.arg(i)));
    }
    std::printf("%s\n", allQueued);
    // Flushing makes the marker reach the parent's pipe at once instead of waiting in the stdio
    // buffer.
    std::fflush(stdout);
    std::this_thread::sleep_for(60s);
}

TEST_F(SendQueueFixture, SendsQueuedRightBeforeAKillAreStoredInTheirOrder) {
    QProcess killed;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(killedSenderFolder), dir.path());
    killed.setProcessEnvironment(environment);
    // Starts the same test binary, filtered to the child test, with the variable pointing at this
    // test's folder.
    killed.start(QCoreApplication::applicationFilePath(),
                 {u"--gtest_filter=SendQueueFixture.KilledSenderQueuesItsSendsAndWaits"_s});
    ASSERT_TRUE(killed.waitForStarted(10000));
    QByteArray output;
    const bool queued = testsupport::spinUntil(
        [&] {
            output += killed.readAllStandardOutput();
            // Waiting also stops if the child exits early, so the failure below can report its
            // output.
            return output.contains(allQueued) || killed.state() == QProcess::NotRunning;
        },
        30s);
    // The kill comes after the marker is seen, when the child is still sleeping.
    killed.kill();  // SIGKILL: nothing of the process runs after it
    killed.waitForFinished(10000);
    // On failure, the child's stdout and stderr are shown with the message.
    ASSERT_TRUE(queued && output.contains(allQueued)) << output.constData() << killed.readAllStandardError().constData();

    auto store = runTask(Store::open(settings().storePath));
    const auto stored = store->unsentEvents(plainRoom);
    QStringList expected, bodies;
    for (int i = 0; i < killedSends; ++i) expected.append(u"k%1"_s.arg(i));
    for (const auto& u : stored) {
        // Each row must still read `sending`: no request was answered before the kill.
        EXPECT_EQ(u.event->sendStatus, SendStatus::sending) << u.transactionId.toStdString();
        bodies.append(json::readString(u.event->content(), "body").valueOr({}));
    }
    EXPECT_EQ(storedTxns(*store, plainRoom), expected);
    // Each body was the loop index as text, so the bodies must also run from 0 to killedSends - 1
    // in order.
    for (int i = 0; i < killedSends; ++i) expected[i] = QString::number(i);
    EXPECT_EQ(bodies, expected);
}
