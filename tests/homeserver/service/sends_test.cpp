#include "service_account.h"

#include "platform/matrix/send_queue.h"
#include "platform/matrix/store.h"

using namespace servicetest;
using testsupport::runTask;
using testsupport::spinUntil;

namespace {

bj::object text(const QString& body) {
    return bj::object{{"msgtype", "m.text"}, {"body", json::toValue(body)}};
}

// A text sent through the core's ordered send, as the sending parts do.
QCoro::Task<std::optional<QString>> sendText(Core& core, QString roomId, QString body) {
    const auto queue = core.client->sendQueue(roomId);
    const QString txn = matrix::SendQueue::newTransactionId();
    // Built outside the co_await: this compiler destroys a lambda argument there twice.
    Core::SendOperation operation = [queue, body, txn] { return queue->send(u"m.room.message"_s, text(body), txn); };
    auto sending = core.send(core.client->room(roomId), txn, std::move(operation));
    co_return co_await std::move(sending);
}

// A stored unsent text, as an earlier run leaves it when it stops before the server took it.
matrix::UnsentEvent leftover(const QString& roomId, const QString& sender, const QString& body, qint64 order,
                             const char* type = "m.room.message") {
    const QString txn = matrix::SendQueue::newTransactionId();
    bj::object e{{"type", type},
                 {"sender", json::toValue(sender)},
                 {"room_id", json::toValue(roomId)},
                 {"origin_server_ts", QDateTime::currentMSecsSinceEpoch()},
                 {"content", text(body)},
                 {"unsigned",
                  {{"transaction_id", json::toValue(txn)}, {matrix::sendStatusKey, int(matrix::SendStatus::sending)}}}};
    return matrix::UnsentEvent{roomId, txn, order, matrix::Event::fromJson(std::move(e), roomId)};
}

}  // namespace

TEST(ServiceSends, OneSendPerTransactionIdAndTheWatchdogLetsAStillHeadGo) {
    REQUIRE_HOMESERVER(server);
    useTestServer(server);
    auto account = signedInService(server, u"sender"_s);
    Core& core = account->service->core();
    const Caller me{server.url(), account->client->accessToken(), {}};
    const QString roomId = me.createRoom(bj::object{{"name", "Queue"}});
    ASSERT_TRUE(account->waitForRoom(roomId, matrix::Membership::join));

    // The same transaction id twice at once: the second answers none and sends nothing.
    const auto queue = account->client->sendQueue(roomId);
    const QString txn = matrix::SendQueue::newTransactionId();
    auto first = core.send(core.client->room(roomId), txn,
                           [queue, txn] { return queue->send(u"m.room.message"_s, text(u"once"_s), txn); });
    auto second = core.send(core.client->room(roomId), txn,
                            [queue, txn] { return queue->send(u"m.room.message"_s, text(u"twice"_s), txn); });
    EXPECT_EQ(runTask(std::move(second)), std::nullopt);
    EXPECT_TRUE(runTask(std::move(first), 20s).has_value());

    // A head seen for 180 s is let go at the next tick, and the next send of the room goes out.
    QStringList reports;
    queueErrorHook() = [&](const QString& error, const QString&) { reports.append(error); };
    QDateTime clock = QDateTime::currentDateTimeUtc();
    core.now = [&clock] { return clock; };
    auto a = sendText(core, roomId, u"a"_s);
    auto b = sendText(core, roomId, u"b"_s);
    ASSERT_TRUE(core.queueWatchdog);  // started by the sends
    EXPECT_EQ(core.unstickSendQueues(), 0);
    clock = clock.addSecs(180);
    EXPECT_EQ(core.unstickSendQueues(), 1);
    EXPECT_EQ(reports, QStringList{u"the sending queue of a chat stood still for 180 s; let go"_s});
    EXPECT_EQ(queue->transactionIds().size(), 1);  // only b waits now
    EXPECT_TRUE(runTask(std::move(b), 20s).has_value());
    EXPECT_TRUE(runTask(std::move(a), 20s).has_value());
    queueErrorHook() = {};

    const QStringList bodies = me.messageBodies(roomId);
    EXPECT_EQ(bodies.count(u"once"_s), 1);
    EXPECT_FALSE(bodies.contains(u"twice"_s));
    EXPECT_TRUE(bodies.contains(u"a"_s) && bodies.contains(u"b"_s));
}

TEST(ServiceSends, LeftoversAreSentAgainAtStartInOrderRoomByRoom) {
    REQUIRE_HOMESERVER(server);
    useTestServer(server);
    auto account = signedInService(server, u"leftovers"_s);
    const QString me = account->user.userId;
    const Caller own{server.url(), account->client->accessToken(), {}};
    const QString busy = own.createRoom(bj::object{{"name", "Busy"}});
    const QString quiet = own.createRoom(bj::object{{"name", "Quiet"}});
    const QString left = own.createRoom(bj::object{{"name", "Left"}});
    // A room where the user may not post messages: that leftover fails, the one after it still goes.
    const auto anna = userCaller(server, runTask(server.registerUser(u"anna"_s)));
    const QString readOnly = anna.createRoom(bj::object{
        {"preset", "public_chat"}, {"power_level_content_override", {{"events", {{"m.room.message", 50}}}}}});
    own.join(readOnly);
    for (const auto& room : {busy, quiet, left, readOnly})
        ASSERT_TRUE(account->waitForRoom(room, matrix::Membership::join));
    own.call("POST", u"/rooms/%1/leave"_s.arg(left), bj::object{});
    ASSERT_TRUE(account->waitForRoom(left, matrix::Membership::leave));
    account->close();

    {
        auto store = runTask(matrix::Store::open(account->dir.filePath(u"matrix.sqlite"_s)));
        const QList<matrix::UnsentEvent> unsent = {
            leftover(busy, me, u"one"_s, 1),
            leftover(busy, me, u"two"_s, 2),
            leftover(busy, me, u"three"_s, 3),
            leftover(quiet, me, u"alone"_s, 1),
            leftover(left, me, u"too late"_s, 1),
            leftover(readOnly, me, u"refused"_s, 1),
            leftover(readOnly, me, u"after refused"_s, 2, "com.ravlen.note"),
        };
        runTask(store->write([unsent](matrix::StoreWriter& w) {
            for (const auto& u : unsent) w.putUnsent(u);
        }));
    }
    account->open(server);

    ASSERT_TRUE(spinUntil([&] { return own.messageBodies(busy).size() == 3; }, 30s));
    EXPECT_EQ(own.messageBodies(busy), (QStringList{u"one"_s, u"two"_s, u"three"_s}));
    ASSERT_TRUE(spinUntil([&] { return own.messageBodies(quiet).size() == 1; }, 30s));
    // The refused one shows as failed; the one after it still went out.
    const auto echoes = [&] { return account->client->sendQueue(readOnly)->localEchoes(); };
    ASSERT_TRUE(spinUntil(
        [&] {
            const auto list = echoes();
            return list.size() == 1 && list.first()->sendStatus == matrix::SendStatus::error;
        },
        30s));
    EXPECT_EQ(json::readString(echoes().first()->content(), "body").value, u"refused"_s);
    ASSERT_TRUE(spinUntil([&] { return own.messageBodies(readOnly, u"com.ravlen.note"_s).size() == 1; }, 30s));
    EXPECT_FALSE(own.messageBodies(left).contains(u"too late"_s));
}

// A text that mentions everybody, or answers a message that must be fetched first, keeps its
// place: it is queued (and stored) at once, and the texts after it reach the server after it.
TEST(ServiceSends, ATextThatWaitsForMembersOrItsTargetKeepsItsPlace) {
    REQUIRE_HOMESERVER(server);
    useTestServer(server);
    auto account = signedInService(server, u"announcer"_s);
    const auto friendUser = runTask(server.registerUser(u"listener"_s));
    const Caller me = userCaller(server, account->user);
    const Caller other = userCaller(server, friendUser);
    const QString roomId =
        me.createRoom(bj::object{{"name", "All"}, {"invite", bj::array{json::toValue(friendUser.userId)}}});
    other.join(roomId);
    ASSERT_TRUE(account->waitForRoom(roomId, matrix::Membership::join));
    // An old message of the friend's that this device has not loaded.
    const auto answer = other.call(
        "PUT", u"/rooms/%1/send/m.room.message/%2"_s.arg(roomId, QUuid::createUuid().toString(QUuid::Id128)),
        text(u"question"_s));
    const QString question = json::readString(answer, "event_id").valueOr({});
    account->service->core().recentEvents.clear();

    SendTextOptions everybody;
    everybody.mentions = {Mention{u"@all"_s, mentions::everybody}};
    SendTextOptions reply;
    reply.replyToId = question;
    auto first = account->service->sendText(roomId, u"@all listen"_s, everybody);
    auto second = account->service->sendText(roomId, u"the answer"_s, reply);
    auto third = account->service->sendText(roomId, u"plain"_s, {});
    // Queued at once, all three, in order.
    EXPECT_EQ(account->client->sendQueue(roomId)->entries().size(), 3);
    runTask(std::move(first), 20s);
    runTask(std::move(second), 20s);
    runTask(std::move(third), 20s);

    EXPECT_EQ(me.messageBodies(roomId), (QStringList{u"question"_s, u"@all listen"_s, u"the answer"_s, u"plain"_s}));
    const auto events = me.call("GET", u"/rooms/%1/messages?dir=f&limit=100"_s.arg(roomId));
    for (const auto& e : *json::readArray(events, "chunk")) {
        const auto& event = e.as_object();
        const auto* content = json::readObject(event, "content");
        if (!content) continue;
        const QString body = json::readString(*content, "body").valueOr({});
        const auto* mentioned = json::readObject(*content, "m.mentions");
        if (body == u"@all listen"_s) {
            ASSERT_TRUE(mentioned);
            EXPECT_NE(json::writeString(*mentioned).indexOf(friendUser.userId), -1) << "the members were filled in";
        }
        if (body == u"the answer"_s) {
            const auto* relates = json::readObject(*content, "m.relates_to");
            ASSERT_TRUE(relates) << "the fetched target was filled in";
            EXPECT_NE(json::writeString(*relates).indexOf(question), -1);
        }
    }
}
