#include "service_account.h"

#include "data/model/bridges.h"
#include "data/matrix/classification.h"
#include "platform/matrix/push_rules.h"

using namespace servicetest;
using testsupport::runTask;
using testsupport::spinUntil;

namespace {

bj::object bridgeState(const char* portal) {
    return bj::object{{"type", "m.bridge"},
                      {"state_key", "ravlen.test/telegram"},
                      {"content",
                       {{"protocol", {{"id", "telegram"}}},
                        {"channel", {{"id", portal}, {"fi.mau.receiver", "42"}}},
                        {"com.beeper.room_type", "dm"}}}};
}

}  // namespace

// A portal the Telegram bridge made is recognised from its m.bridge state; its ghost speaks
// for the Telegram user, and only the bridge bot's delivery reports count.
TEST(ServiceBridgedRooms, PortalsGhostsAndDeliveryReports) {
    REQUIRE_HOMESERVER(server);
    useTestServer(server);
    auto account = signedInService(server, u"bridged"_s);
    const QString me = account->user.userId;
    Core& core = account->service->core();

    const auto bot = bridgeCaller(server, u"telegram"_s, u"telegram=bot"_s);
    const auto ghost = bridgeCaller(server, u"telegram"_s, u"telegram=_777"_s);
    const QString portal =
        bot.createRoom(bj::object{{"initial_state", bj::array{bridgeState("user:777")}},
                                  {"invite", bj::array{json::toValue(me), json::toValue(ghost.asUser)}}});
    ghost.join(portal);

    // Somebody else's room with the same state is not a portal.
    const auto anna = userCaller(server, runTask(server.registerUser(u"anna"_s)));
    const QString fake = anna.createRoom(
        bj::object{{"initial_state", bj::array{bridgeState("user:777")}}, {"invite", bj::array{json::toValue(me)}}});
    anna.send(fake, u"m.room.message"_s, bj::object{{"msgtype", "m.text"}, {"body", "hi"}});

    const auto room = account->waitForRoom(portal, matrix::Membership::join);
    ASSERT_TRUE(room);
    const auto facts = matrix_chat_service::bridgeRoom(*room);
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->network, ChatNetwork::telegram);
    EXPECT_EQ(facts->receiver, u"42"_s);
    EXPECT_EQ(facts->dmPartner(), ghost.asUser);
    ghost.send(portal, u"m.room.message"_s, bj::object{{"msgtype", "m.text"}, {"body", "privet"}});
    ASSERT_TRUE(spinUntil(
        [&] {
            const auto r = core.client->room(portal);
            return r && r->lastEvent && r->lastEvent->type == u"m.room.message"_s;
        },
        20s));
    const auto last = core.client->room(portal)->lastEvent;
    EXPECT_EQ(last->sender, ghost.asUser);
    ASSERT_TRUE(bridges::bridgeOfGhost(last->sender));
    EXPECT_EQ(bridges::bridgeOfGhost(last->sender)->network, ChatNetwork::telegram);

    // The invitation was Anna's (not the bridge bot's) into a room the bridge did not create:
    // it is joined by the group-invite setting (everybody by default), but it is no portal.
    const auto fakeRoom = account->waitForRoom(fake, matrix::Membership::join);
    ASSERT_TRUE(fakeRoom);
    EXPECT_FALSE(matrix_chat_service::bridgeRoom(*fakeRoom));

    // With a bridged chat joined, the sticker rule is put once.
    ASSERT_TRUE(spinUntil(
        [&] {
            const auto rules = core.pushRules->ruleSet();
            return rules && rules->find(matrix::PushRuleKind::underride, u"com.ravlen.sticker"_s);
        },
        20s));

    // Delivery reports of an own message: the bot's counts, the ghost's does not.
    const Caller own{server.url(), account->client->accessToken(), {}};
    const auto sent = own.call("PUT", u"/rooms/%1/send/m.room.message/t1"_s.arg(portal),
                               bj::object{{"msgtype", "m.text"}, {"body", "mine"}});
    const QString mine = json::readString(sent, "event_id").valueOr({});
    const auto report = [&](const char* status) {
        return bj::object{{"status", status},
                          {"m.relates_to", {{"rel_type", "m.reference"}, {"event_id", json::toValue(mine)}}}};
    };
    ghost.send(portal, u"com.beeper.message_send_status"_s, report("FAIL_PERMANENT"));
    bot.send(portal, u"com.beeper.message_send_status"_s, report("PENDING"));
    ASSERT_TRUE(spinUntil([&] { return core.deliveries.of(mine).has_value(); }, 20s));
    EXPECT_EQ(core.deliveries.of(mine), TelegramDelivery::pending);
    bot.send(portal, u"com.beeper.message_send_status"_s, report("SUCCESS"));
    ASSERT_TRUE(spinUntil([&] { return core.deliveries.of(mine) == TelegramDelivery::delivered; }, 20s));
}
