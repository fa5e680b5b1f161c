/*
 * Tests three parts of the core's call and delivery handling. noteCall folds each call event into
 * facts keyed by room and call id, so that the result does not depend on the order of arrival.
 * Deliveries keeps a bounded log of Telegram send statuses, dropping the entry updated longest
 * ago. The core records a delivery report only when the bridge's bot sends it in a room that
 * carries a bridge state.
 */
#include "service_fixture.h"

#include "data/matrix/call_facts.h"

using namespace servicetest;
using namespace matrix_chat_service;

// The events arrive out of time order. The answer is the earlier of 2000 and 3000. The end is the
// 5000 hangup, with its reason and sender, ahead of the 7000 reject. The 1000 hangup that carries
// a conf_id is not taken as the end.
TEST(CallFacts, TheEarliestEndWinsWhateverTheOrder) {
    const QString room = u"!call-order:x"_s;
    noteCall(room, u"m.call.reject"_s, u"@b:x"_s, json::parseObject(R"({"call_id": "c1", "reason": "busy"})").value(),
             7000);
    noteCall(room, u"m.call.hangup"_s, u"@a:x"_s,
             json::parseObject(R"({"call_id": "c1", "reason": "user_hangup"})").value(), 5000);
    noteCall(room, u"m.call.hangup"_s, u"@a:x"_s, json::parseObject(R"({"call_id": "c1", "conf_id": "g"})").value(),
             1000);
    noteCall(room, u"m.call.answer"_s, u"@b:x"_s, json::parseObject(R"({"call_id": "c1"})").value(), 3000);
    noteCall(room, u"m.call.answer"_s, u"@b:x"_s, json::parseObject(R"({"call_id": "c1"})").value(), 2000);
    const CallFacts facts = callFacts().value(callKey(room, u"c1"_s));
    EXPECT_EQ(facts, (CallFacts{2000, 5000, u"user_hangup"_s, u"@a:x"_s, false}));
}

TEST(Deliveries, TheOldestUpdateGoesFirstAndUnknownStatusesChangeNothing) {
    // Fills the log to its limit. Noting $first again makes it the newest update, so the extra
    // entry pushes out $m0 instead of $first.
    Deliveries deliveries;
    deliveries.note(u"$first"_s, TelegramDelivery::pending);
    for (int i = 0; i < Deliveries::limit - 1; ++i)
        deliveries.note(u"$m"_s + QString::number(i), TelegramDelivery::pending);
    deliveries.note(u"$first"_s, TelegramDelivery::delivered);  // updated last now
    deliveries.note(u"$one-more"_s, TelegramDelivery::failed);
    EXPECT_EQ(deliveries.size(), Deliveries::limit);
    EXPECT_EQ(deliveries.of(u"$first"_s), TelegramDelivery::delivered);
    EXPECT_EQ(deliveries.of(u"$m0"_s), std::nullopt);

    // An unknown status string maps to nothing, while FAIL_RETRIABLE maps to failed.
    EXPECT_EQ(telegram::deliveryOf(json::parseObject(R"({"status": "DELIVERED_SOMEHOW"})").value()), std::nullopt);
    EXPECT_EQ(telegram::deliveryOf(json::parseObject(R"({"status": "FAIL_RETRIABLE"})").value()),
              TelegramDelivery::failed);
}

TEST_F(CoreFixture, DeliveriesComeOnlyFromTheBotOfABridgedRoom) {
    // Both rooms were created by the bot, but only !portal:x has an m.bridge state event.
    apply(R"({"rooms": {"join": {
        "!portal:x": {"state": {"events": [
            {"type": "m.room.create", "state_key": "", "sender": "@telegram=bot:ravlen.test", "event_id": "$c", "content": {}},
            {"type": "m.bridge", "state_key": "ravlen.test/telegram", "sender": "@telegram=bot:ravlen.test", "event_id": "$b",
             "content": {"protocol": {"id": "telegram"}, "channel": {"id": "user:1"}}}]}},
        "!plain:x": {"state": {"events": [
            {"type": "m.room.create", "state_key": "", "sender": "@telegram=bot:ravlen.test", "event_id": "$c2", "content": {}}]}}
    }}})");
    // Builds a sync whose one timeline event is a SUCCESS send status referencing the target, with
    // event id "$r" plus the target.
    const auto report = [](const char* room, const char* sender, const char* target) {
        bj::object relation{{"rel_type", "m.reference"}, {"event_id", target}};
        bj::object content{{"status", "SUCCESS"}, {"m.relates_to", relation}};
        bj::object e{{"type", "com.beeper.message_send_status"},
                     {"sender", sender},
                     {"event_id", std::string("$r") + target},
                     {"content", content}};
        bj::object join;
        join[room] = bj::object{{"timeline", {{"events", bj::array{e}}}}};
        return matrix::parseSyncUpdate(bj::object{{"next_batch", "n"}, {"rooms", {{"join", std::move(join)}}}});
    };
    // Only the first report counts: it comes from the bot in a bridged room. The second comes from
    // a puppet account, and the third from a room without a bridge.
    core->noteDeliveries(*report("!portal:x", "@telegram=bot:ravlen.test", "$mine"));
    core->noteDeliveries(*report("!portal:x", "@telegram=_5:ravlen.test", "$ghosted"));
    core->noteDeliveries(*report("!plain:x", "@telegram=bot:ravlen.test", "$plain"));
    // A SUCCESS status is recorded as delivered.
    EXPECT_EQ(core->deliveries.of(u"$mine"_s), TelegramDelivery::delivered);
    EXPECT_EQ(core->deliveries.of(u"$ghosted"_s), std::nullopt);
    EXPECT_EQ(core->deliveries.of(u"$plain"_s), std::nullopt);
}
