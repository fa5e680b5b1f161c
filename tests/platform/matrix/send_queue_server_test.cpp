/*
 * Tests the per-room send queue against a scripted loopback server and checks what the server's
 * requests show. The cases cover a 429 refusal, which makes the head send wait in place and holds
 * back every send behind it; a server that keeps refusing, which fails the send after
 * SendQueue::maxRateLimitedTries; and cancelling, which ends a wait. They also cover the session
 * ending, which lets the send already under way finish and cancels the rest, and a SIGKILL, after
 * which sends that were waited for are still stored. Each test registers its handlers on `server`
 * before openSignedIn, queues sends, then drives the event loop through runTask, spinUntil and
 * spinFor.
 */
#include "platform/http/http_types.h"
#include "platform/matrix/matrix_error.h"
#include "platform/matrix/send_queue.h"
#include "tests/platform/matrix/loopback_client.h"

#include <QElapsedTimer>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>

using namespace matrixtest;
using matrix::SendStatus;
using testsupport::runTask;
using testsupport::spinFor;
using testsupport::spinUntil;

namespace {

// Content of a plain text message with the given body.
bj::object text(const char* body) {
    return bj::object{{"msgtype", "m.text"}, {"body", body}};
}

// The event id, or what the send failed with.
QCoro::Task<QString> outcomeOf(QCoro::Task<std::optional<QString>> task) {
    try {
        auto id = co_await std::move(task);
        co_return id ? *id : u"none"_s;
    } catch (const matrix::ClientError& e) {
        co_return e.kind() == matrix::ClientError::Kind::cancelled ? u"cancelled"_s : u"client error"_s;
    } catch (const matrix::MatrixError& e) {
        co_return e.errcode();
    } catch (const http::HttpError&) {
        co_return u"http error"_s;
    }
}

// One request as the server saw it: the transaction id, the authorization header (empty if absent)
// and the milliseconds since the test's clock started.
struct Sent {
    QString txn;
    QByteArray authorization;
    qint64 atMs = 0;
};

}  // namespace

// Only the first try of ta is refused, with a 300 ms retry_after. The test expects ta to stay
// `sending` while it waits, tb to be held behind it, and then the order ta, ta, tb, with the retry
// coming no sooner than the server asked.
TEST_F(LoopbackClientFixture, ARateLimitedSendWaitsAndGoesOutInItsPlace) {
    QElapsedTimer clock;
    clock.start();
    QList<Sent> sent;
    auto record = [&](const testsupport::RecordedRequest& r) {
        // The last path segment is the transaction id, as the comparisons with "ta" and "tb" below
        // rely on.
        sent.append(Sent{r.path.section(u'/', -1), r.header("authorization").value_or(""), clock.elapsed()});
    };
    int triesOfA = 0;
    server.on("PUT", sendPath(u"ta"_s), [&](const testsupport::RecordedRequest& r) {
        record(r);
        // Only the first attempt is refused; the retry is answered with an event id.
        if (++triesOfA == 1)
            return jsonAnswer(R"({"errcode": "M_LIMIT_EXCEEDED", "error": "slow down", "retry_after_ms": 300})", 429);
        return jsonAnswer(R"({"event_id": "$a"})");
    });
    server.on("PUT", sendPath(u"tb"_s), [&](const testsupport::RecordedRequest& r) {
        record(r);
        return jsonAnswer(R"({"event_id": "$b"})");
    });
    openSignedIn();
    auto queue = client->sendQueue(knownRoom);
    auto a = outcomeOf(queue->send(u"m.room.message"_s, text("a"), u"ta"_s));
    auto b = outcomeOf(queue->send(u"m.room.message"_s, text("b"), u"tb"_s));

    // Waiting for the refusal and then 100 ms more stays well inside the 300 ms wait, so the retry
    // must not have gone out yet.
    ASSERT_TRUE(spinUntil([&] { return triesOfA == 1; }, 5s));
    spinFor(100ms);
    EXPECT_EQ(queue->localEcho(u"ta"_s)->sendStatus, SendStatus::sending) << "waiting is not failing";
    // tb is never refused, yet it has not gone out: the queue sends strictly in order, even while
    // the head only waits.
    EXPECT_EQ(sent.size(), 1) << "the send behind it waits too";

    EXPECT_EQ(runTask(std::move(a)), u"$a"_s);
    EXPECT_EQ(runTask(std::move(b)), u"$b"_s);
    ASSERT_EQ(sent.size(), 3);
    EXPECT_EQ((QStringList{sent[0].txn, sent[1].txn, sent[2].txn}), (QStringList{u"ta"_s, u"ta"_s, u"tb"_s}));
    // The bound of 280 rather than 300 leaves 20 ms of slack for timer granularity between the
    // refusal and the retry.
    EXPECT_GE(sent[1].atMs - sent[0].atMs, 280) << "the server's wait was kept";
    spinFor(50ms);
    // Once both are sent, neither is left in the store as unsent; the short spin lets the removal
    // write land first.
    EXPECT_TRUE(client->store()->unsentEvents(knownRoom).isEmpty());
}

// A server that keeps refusing: the send fails after a bounded number of tries, the next goes out.
TEST_F(LoopbackClientFixture, ASendTheServerKeepsRateLimitingFailsAndTheNextGoesOut) {
    // Every try of ta is refused with a 50 ms wait. ta must end with the errcode after exactly
    // maxRateLimitedTries requests and stay as a failed echo. tb is then sent normally.
    int triesOfA = 0;
    server.on("PUT", sendPath(u"ta"_s), [&](const testsupport::RecordedRequest&) {
        ++triesOfA;
        return jsonAnswer(R"({"errcode": "M_LIMIT_EXCEEDED", "error": "slow down", "retry_after_ms": 50})", 429);
    });
    server.on("PUT", sendPath(u"tb"_s), jsonAnswer(R"({"event_id": "$b"})"));
    openSignedIn();
    auto queue = client->sendQueue(knownRoom);
    auto a = outcomeOf(queue->send(u"m.room.message"_s, text("a"), u"ta"_s));
    auto b = outcomeOf(queue->send(u"m.room.message"_s, text("b"), u"tb"_s));

    EXPECT_EQ(runTask(std::move(a)), u"M_LIMIT_EXCEEDED"_s);
    EXPECT_EQ(triesOfA, matrix::SendQueue::maxRateLimitedTries);
    ASSERT_TRUE(queue->localEcho(u"ta"_s));
    EXPECT_EQ(queue->localEcho(u"ta"_s)->sendStatus, SendStatus::error) << "shown as failed, to be sent again";
    EXPECT_EQ(runTask(std::move(b)), u"$b"_s);
}

// The 30 s retry_after is far longer than the 3 s allowed below, so tb can only finish in time if
// cancelling ta cuts ta's wait short.
TEST_F(LoopbackClientFixture, CancellingARateLimitedSendEndsItsWait) {
    int triesOfA = 0;
    server.on("PUT", sendPath(u"ta"_s), [&](const testsupport::RecordedRequest&) {
        ++triesOfA;
        return jsonAnswer(R"({"errcode": "M_LIMIT_EXCEEDED", "error": "slow down", "retry_after_ms": 30000})", 429);
    });
    server.on("PUT", sendPath(u"tb"_s), jsonAnswer(R"({"event_id": "$b"})"));
    openSignedIn();
    auto queue = client->sendQueue(knownRoom);
    auto a = outcomeOf(queue->send(u"m.room.message"_s, text("a"), u"ta"_s));
    auto b = outcomeOf(queue->send(u"m.room.message"_s, text("b"), u"tb"_s));
    ASSERT_TRUE(spinUntil(
        [&] {
            const auto entries = queue->entries();
            // The test takes a set `wake` on the head entry as the sign that it is waiting out the
            // refusal.
            return !entries.isEmpty() && entries.first()->wake.has_value();
        },
        5s))
        << "the first send waits out the server's refusal";

    runTask(queue->cancel(u"ta"_s));
    // A cancelled send resolves with no event id rather than throwing.
    EXPECT_EQ(runTask(std::move(a), 3s), u"none"_s);
    EXPECT_EQ(runTask(std::move(b), 3s), u"$b"_s) << "the send behind it no longer waits";
    // A count of 1 shows the cancel ended the wait before any retry was made.
    EXPECT_EQ(triesOfA, 1) << "a cancelled send is not tried again";
    EXPECT_FALSE(queue->localEcho(u"ta"_s));
}

// ta's answer is held back 300 ms, so the session ends while ta is in flight and tb waits behind
// it. In both cases ta completes with the old token and tb is cancelled. After a soft logout tb
// stays stored as `sending`; after signing in as someone else nothing of it is left.
TEST_F(LoopbackClientFixture, AQueuedSendGoesOutOnlyInTheSessionItWasQueuedIn) {
    struct Case {
        const char* name;
        bool softLogout;  // else: signed out, then in as another user
    };
    const Case cases[] = {
        {"signed in as another user", false},
        {"soft logout", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prefix = QString::fromUtf8(c.name).replace(u' ', u'-') + u'-';
        QList<Sent> sent;
        auto answerSend = [&](const char* eventId) {
            return [&sent, eventId](const testsupport::RecordedRequest& r) {
                sent.append(Sent{r.path.section(u'/', -1), r.header("authorization").value_or(""), 0});
                auto answer = testsupport::ScriptedAnswer::json(QByteArray(R"({"event_id": ")") + eventId + "\"}");
                answer.headDelayMs = sent.last().txn == u"ta" ? 300 : 0;  // the session ends meanwhile
                return answer;
            };
        };
        server.on("PUT", sendPath(u"ta"_s), answerSend("$a"));
        server.on("PUT", sendPath(u"tb"_s), answerSend("$b"));
        // Only startSync reaches this 401 with soft_logout, so it matters only in the soft logout
        // case.
        server.on("GET", clientPath(u"sync"_s),
                  jsonAnswer(R"({"errcode": "M_UNKNOWN_TOKEN", "error": "gone", "soft_logout": true})", 401));
        // The login answer for the second account, with token tokB, is used only by the other-user
        // case.
        server.on("POST", clientPath(u"login"_s),
                  testsupport::ScriptedAnswer::json(json::writeBytes(loginAnswer(u"@other:x"_s, u"tokB"_s))));
        openSignedIn();
        auto queue = client->sendQueue(knownRoom);
        auto a = outcomeOf(queue->send(u"m.room.message"_s, text("a"), u"ta"_s));
        auto b = outcomeOf(queue->send(u"m.room.message"_s, text("b"), u"tb"_s));
        // Both conditions must hold before the session ends: tb is stored and ta's request has
        // reached the server.
        runTask(queue->waitStored(u"tb"_s));
        ASSERT_TRUE(spinUntil([&] { return !sent.isEmpty(); }, 5s));

        if (c.softLogout) {
            client->startSync();
            ASSERT_TRUE(
                spinUntil([&] { return *client->loginState().current() == matrix::LoginState::softSignedOut; }, 5s));
        } else {
            runTask(client->clearSession());
            runTask(client->loginWithPassword(u"@other:x"_s, u"secret"_s, u"dev"_s));
        }
        EXPECT_EQ(runTask(std::move(a)), u"$a"_s) << "already under way";
        EXPECT_EQ(runTask(std::move(b)), u"cancelled"_s);
        EXPECT_EQ(sent.size(), 1) << "the waiting send never went out";
        // Every request that reached the server carried the first session's token; none went out
        // under tokB.
        for (const auto& s : sent) EXPECT_EQ(s.authorization, "Bearer tokA") << s.txn.toStdString();
        spinFor(50ms);
        const auto stored = client->store()->unsentEvents(knownRoom);
        if (c.softLogout) {
            // Kept for the account's next session, still to be sent.
            EXPECT_EQ(stored.size(), 1);
            for (const auto& u : stored) {
                EXPECT_EQ(u.transactionId, u"tb"_s);
                EXPECT_EQ(u.event->sendStatus, SendStatus::sending);
            }
        } else {
            EXPECT_TRUE(stored.isEmpty()) << "nothing of the old account in the new one's store";
        }
        // The client is closed before the next case reopens with a fresh setup.
        closeClient();
    }
}

// A child process queues sends behind a large write, waits until each is stored and is killed at
// once: the next start finds every one of them.
TEST_F(LoopbackClientFixture, ASendWaitedForUntilStoredSurvivesAKill) {
    // EXPECT_EXIT with the threadsafe style runs this test again from the start in a child
    // process. The environment variable carries the parent's folder to the child, so what the
    // child stores is opened afterwards by the parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    constexpr int count = 20;
    // The child runs this test again from the start and uses the parent's folder.
    const char* folderVariable = "RAVLEN_SEND_KILL_FOLDER";
    const QString inherited = qEnvironmentVariable(folderVariable);
    // A non-empty value means this is the child: it writes into the parent's folder. The parent
    // sets the variable before forking.
    if (!inherited.isEmpty()) folder = inherited;
    else qputenv(folderVariable, dir.path().toLocal8Bit());

    auto sendAndDie = [&] {
        openSignedIn();
        // The writer is busy when the sends are queued, as behind a large sync.
        auto busy = client->store()->write([](matrix::StoreWriter&) { QThread::msleep(300); });
        auto queue = client->sendQueue(knownRoom);
        QStringList txns;
        for (int i = 0; i < count; ++i) {
            txns.append(u"k%1"_s.arg(i));
            auto sending = queue->send(u"m.room.message"_s, text("kept"), txns.last());
        }
        for (const auto& txn : txns) runTask(queue->waitStored(txn));
        // SIGKILL skips destructors, so the child removes its own unused temporary folder here.
        if (!inherited.isEmpty()) dir.remove();  // the child's own folder, unused
        std::raise(SIGKILL);
    };
    // The empty regex accepts any stderr output; only death by SIGKILL is checked.
    EXPECT_EXIT(sendAndDie(), ::testing::KilledBySignal(SIGKILL), "");
    // Unsetting the variable keeps later tests in the parent from acting as the child.
    qunsetenv(folderVariable);

    // The store is opened on its own, without a client, so that only what reached disk is counted.
    auto store = runTask(matrix::Store::open(settings().storePath));
    EXPECT_EQ(store->unsentEvents(knownRoom).size(), count);
}
