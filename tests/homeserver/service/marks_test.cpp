/*
 * Tests the service's per-room marks against a live homeserver: clearing history up to a timestamp
 * kept in room account data, marking a room unread, unpinning every message, and refusing to clear
 * a bridge portal. The service is driven through its API while a raw Caller for the same user
 * reads account data and state straight from the server, so each test checks what was actually
 * written there. The local sync copy is checked where the service has to build on it.
 */
#include "service_account.h"

using namespace servicetest;
using testsupport::runTask;
using testsupport::spinUntil;

namespace {

QString sendText(const Caller& caller, const QString& roomId, const char* body) {
    const auto answer = caller.call(
        "PUT", u"/rooms/%1/send/m.room.message/%2"_s.arg(roomId, QUuid::createUuid().toString(QUuid::Id128)),
        bj::object{{"msgtype", "m.text"}, {"body", body}});
    return json::readString(answer, "event_id").valueOr({});
}

// Reads one event's origin_server_ts, which the cleared mark is compared against.
qint64 serverTs(const Caller& caller, const QString& roomId, const QString& eventId) {
    const auto e = caller.call("GET", u"/rooms/%1/event/%2"_s.arg(roomId, eventId));
    return e.at("origin_server_ts").to_number<qint64>();
}

}  // namespace

TEST(ServiceMarks, ClearingHidesEverythingUpToTheNewestMessageAndNeverMovesBack) {
    REQUIRE_HOMESERVER(server);
    useTestServer(server);
    auto account = signedInService(server, u"clearer"_s);
    const Caller me = userCaller(server, account->user);
    const QString roomId = me.createRoom(bj::object{{"name", "Noisy"}});
    sendText(me, roomId, "one");
    // Waits until the room's last event is two, so that clearHistory sees it as the newest
    // message.
    const QString last = sendText(me, roomId, "two");
    ASSERT_TRUE(spinUntil(
        [&] {
            const auto r = account->client->room(roomId);
            return r && r->lastEvent && r->lastEvent->eventId == last;
        },
        20s));

    QList<ChatMessage> shown;
    auto subscription = account->service->watchMessages(roomId).listen([&](const QList<ChatMessage>& m) { shown = m; });
    ASSERT_TRUE(spinUntil([&] { return shown.size() >= 2; }, 20s));
    EXPECT_TRUE(runTask(account->service->clearHistory(roomId, true), 20s));
    const auto path = u"/user/%1/rooms/%2/account_data/com.ravlen.cleared"_s.arg(account->user.userId, roomId);
    // The stored mark equals the newest message's server timestamp, not the phone's clock.
    const qint64 mark = me.call("GET", path).at("ts").to_number<qint64>();
    EXPECT_EQ(mark, serverTs(me, roomId, last));
    // Hiding is checked through the watched list: both messages at or before the mark have to drop
    // out of it.
    ASSERT_TRUE(spinUntil(
        [&] {
            for (const auto& m : shown)
                if (m.text == u"one"_s || m.text == u"two"_s) return false;
            return true;
        },
        20s));

    // A mark set later elsewhere is never moved back by a clear from here.
    const qint64 later = mark + 3600000;
    // Written straight to the server. The wait below lasts until sync brings it into the local
    // account data, so the next clear compares against the larger value.
    me.call("PUT", path, bj::object{{"ts", later}});
    ASSERT_TRUE(spinUntil(
        [&] {
            const auto data = account->client->room(roomId)->accountData.value(u"com.ravlen.cleared"_s);
            return data && data->content.contains("ts") && data->content.at("ts").to_number<qint64>() == later;
        },
        20s));
    // The clear still reports true, but the stored ts keeps the larger value written from
    // elsewhere.
    EXPECT_TRUE(runTask(account->service->clearHistory(roomId, false), 20s));
    EXPECT_EQ(me.call("GET", path).at("ts").to_number<qint64>(), later);
}

TEST(ServiceMarks, MarkedUnreadAndUnpinningEveryMessageAndATelegramChatWithoutTheClearRoute) {
    REQUIRE_HOMESERVER(server);
    useTestServer(server);
    auto account = signedInService(server, u"marker"_s);
    const Caller me = userCaller(server, account->user);
    const QString roomId = me.createRoom(bj::object{{"name", "Marked"}});
    const QString first = sendText(me, roomId, "pin me");
    ASSERT_TRUE(account->waitForRoom(roomId, matrix::Membership::join));

    runTask(account->service->markUnread(roomId, true), 20s);
    const auto marked =
        me.call("GET", u"/user/%1/rooms/%2/account_data/m.marked_unread"_s.arg(account->user.userId, roomId));
    // readBool yields an optional, so comparing with optional<bool>(true) also fails when the key
    // is missing.
    EXPECT_EQ(json::readBool(marked, "unread").value, std::optional<bool>(true));
    // The local account data is checked without waiting, so it has to be updated by the time
    // markUnread completes.
    const auto local = account->client->room(roomId)->accountData.value(u"m.marked_unread"_s);
    ASSERT_TRUE(local);
    EXPECT_EQ(json::readBool(local->content, "unread").value, std::optional<bool>(true));

    runTask(account->service->setMessagePinned(roomId, first, true), 20s);
    runTask(account->service->unpinAllMessages(roomId), 20s);
    const auto pins = me.call("GET", u"/rooms/%1/state/m.room.pinned_events/"_s.arg(roomId));
    // The non-empty default makes a missing pinned key fail the comparison, so the state has to
    // exist and hold an empty list.
    EXPECT_EQ(json::readStringList(pins, "pinned").valueOr({u"x"_s}), QStringList{});
    // An unknown room completes without throwing.
    runTask(account->service->unpinAllMessages(u"!unknown:ravlen.test"_s), 20s);  // nothing to do

    const auto bot = bridgeCaller(server, u"telegram"_s, u"telegram=bot"_s);
    const QString portal = bot.createRoom(bj::object{
        {"initial_state", bj::array{bj::object{{"type", "m.bridge"},
                                               {"state_key", "ravlen.test/telegram"},
                                               {"content",
                                                {{"protocol", {{"id", "telegram"}}},
                                                 {"channel", {{"id", "user:9"}, {"fi.mau.receiver", "1"}}}}}}}},
        {"invite", bj::array{json::toValue(account->user.userId)}}});
    ASSERT_TRUE(account->waitForRoom(portal, matrix::Membership::join));
    // For the portal, clearHistory answers false and writes no mark; the GET that follows demands
    // a 404.
    EXPECT_FALSE(runTask(account->service->clearHistory(portal, true), 20s));
    me.call("GET", u"/user/%1/rooms/%2/account_data/com.ravlen.cleared"_s.arg(account->user.userId, portal),
            std::nullopt, 404);
}
