/*
 * Checks push rule handling. It covers each condition kind against one fixed context and sample
 * message, glob matching where a character takes two UTF-16 units, and the order in which rule
 * kinds are evaluated. It also covers room notification states read from a rule set and the
 * reading of action tweaks. Two client fixtures then drive a loopback server through real syncs.
 * The first checks that notifying events do not keep their sync's JSON storage. The second checks
 * that a locally applied account data change survives a slower, older sync. Most tests loop over a
 * case table and stream the case name into each failure message.
 */
#include "platform/json/json.h"
#include "platform/matrix/push_rules.h"
#include "tests/platform/matrix/loopback_client.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

namespace bj = boost::json;
using matrix::PushCondition;
using matrix::PushContext;
using matrix::PushRuleKind;
using matrix::RoomNotificationState;

// Parses a test literal into an object. A parse failure is recorded as a test failure showing the
// text, and an empty object is returned, so the case runs on and fails on its own expectations
// instead of stopping the table.
bj::object obj(const char* text) {
    auto o = json::parseObject(text);
    EXPECT_TRUE(o) << text;
    return o.value_or(bj::object{});
}

// Builds the context every condition case runs in: user, room, display name "Anna K" and two
// members. The power levels give @mod 50, @big 100 and everyone else 0, with notifications.room at
// 60. hasPowerLevels is set together with powerLevels; the privileged-sender test clears both.
PushContext context() {
    PushContext c;
    c.userId = u"@anna:ravlen.test"_s;
    c.roomId = u"!room:ravlen.test"_s;
    c.displayName = u"Anna K"_s;
    c.memberCount = 2;
    // The sender_notification_permission cases rest on these numbers. @mod at 50 is below the
    // room's 60, @big at 100 is above it, and a sender not listed falls to users_default 0.
    c.powerLevels = obj(R"({"users": {"@mod:ravlen.test": 50, "@big:ravlen.test": 100},
                            "users_default": 0, "notifications": {"room": 60}})");
    c.hasPowerLevels = true;
    return c;
}

// The shared sample event. The body holds "Anna K" and "rooms" as whole words. "n" is a number,
// not a string. "tags" mixes a string, a number and null. The keys "a.b" and "c\d" contain a dot
// and a backslash, to exercise escaping in dotted key paths.
const char* message = R"({"type": "m.room.message", "sender": "@boris:ravlen.test",
    "content": {"msgtype": "m.text", "body": "Hello, Anna K! See rooms.", "m.federate": true, "n": 7,
                "m.mentions": {"user_ids": ["@anna:ravlen.test"]}, "tags": ["a", 3, null],
                "a.b": {"c\\d": "dotted"}}})";

// One row of the condition table. event defaults to the shared message, and a non-null sender
// overwrites the event's sender before matching.
struct ConditionCase {
    const char* name;
    const char* condition;
    bool matches;
    const char* event = message;
    const char* sender = nullptr;  // replaces the event's sender
};

TEST(PushConditions, MatchAsTheServerDoes) {
    // Worked cases. In "escaped dots" the JSON key decodes to content.a\.b.c\\d: "\." keeps "a.b"
    // as one key and "\\" gives the key "c\d", which holds "dotted". In "power default 50" the key
    // "other" is absent from notifications, so the needed level is 50, which @mod's 50 reaches. In
    // "power users_default" the sender @boris has 0. In "count <=1" the 2 members fail.
    const ConditionCase cases[] = {
        // event_match: whole value, case-insensitive, globs; absent or non-string values never match.
        {"type exact", R"({"kind": "event_match", "key": "type", "pattern": "m.room.message"})", true},
        {"type case", R"({"kind": "event_match", "key": "type", "pattern": "M.ROOM.MESSAGE"})", true},
        {"type part is no match", R"({"kind": "event_match", "key": "type", "pattern": "m.room"})", false},
        {"star", R"({"kind": "event_match", "key": "type", "pattern": "m.room.*"})", true},
        {"question mark", R"({"kind": "event_match", "key": "content.msgtype", "pattern": "m.te?t"})", true},
        {"question mark needs one", R"({"kind": "event_match", "key": "content.msgtype", "pattern": "m.tex?t"})",
         false},
        {"regex characters are literal", R"({"kind": "event_match", "key": "type", "pattern": "(m).room.message"})",
         false},
        {"dot is literal", R"({"kind": "event_match", "key": "type", "pattern": "m_room_message"})", false},
        {"absent key", R"({"kind": "event_match", "key": "content.nothing", "pattern": "*"})", false},
        {"number value", R"({"kind": "event_match", "key": "content.n", "pattern": "*"})", false},
        {"missing pattern", R"({"kind": "event_match", "key": "type"})", false},
        {"escaped dots", R"({"kind": "event_match", "key": "content.a\\.b.c\\\\d", "pattern": "dotted"})", true},
        // content.body matches on word boundaries.
        {"body word", R"({"kind": "event_match", "key": "content.body", "pattern": "rooms"})", true},
        {"body inside a word", R"({"kind": "event_match", "key": "content.body", "pattern": "room"})", false},
        {"body glob word", R"({"kind": "event_match", "key": "content.body", "pattern": "roo*"})", true},
        {"body case", R"({"kind": "event_match", "key": "content.body", "pattern": "HELLO"})", true},
        // contains_display_name: the user's name in the room, on word boundaries.
        {"display name", R"({"kind": "contains_display_name"})", true},
        {"display name inside a word", R"({"kind": "contains_display_name"})", false,
         R"({"type": "m.room.message", "sender": "@b:x", "content": {"body": "xAnna Kx"}})"},
        {"display name without body", R"({"kind": "contains_display_name"})", false,
         R"({"type": "m.room.message", "sender": "@b:x", "content": {}})"},
        // room_member_count with every operator; a bare number means equal.
        {"count bare", R"({"kind": "room_member_count", "is": "2"})", true},
        {"count ==", R"({"kind": "room_member_count", "is": "==3"})", false},
        {"count <", R"({"kind": "room_member_count", "is": "<3"})", true},
        {"count <=", R"({"kind": "room_member_count", "is": "<=1"})", false},
        {"count >", R"({"kind": "room_member_count", "is": ">1"})", true},
        {"count >=", R"({"kind": "room_member_count", "is": ">=2"})", true},
        {"count garbage", R"({"kind": "room_member_count", "is": "two"})", false},
        // sender_notification_permission against notifications.room (60 here, default 50).
        {"power below", R"({"kind": "sender_notification_permission", "key": "room"})", false, message,
         "@mod:ravlen.test"},
        {"power above", R"({"kind": "sender_notification_permission", "key": "room"})", true, message,
         "@big:ravlen.test"},
        {"power default 50", R"({"kind": "sender_notification_permission", "key": "other"})", true, message,
         "@mod:ravlen.test"},
        {"power users_default", R"({"kind": "sender_notification_permission", "key": "other"})", false},
        // event_property_is: exact scalar values.
        {"is bool", R"({"kind": "event_property_is", "key": "content.m\\.federate", "value": true})", true},
        {"is bool differs", R"({"kind": "event_property_is", "key": "content.m\\.federate", "value": false})", false},
        {"is int", R"({"kind": "event_property_is", "key": "content.n", "value": 7})", true},
        {"is string is exact", R"({"kind": "event_property_is", "key": "content.msgtype", "value": "M.TEXT"})", false},
        {"is string vs int", R"({"kind": "event_property_is", "key": "content.n", "value": "7"})", false},
        {"is absent", R"({"kind": "event_property_is", "key": "content.none", "value": null})", false},
        // event_property_contains: an array holding the value.
        {"contains user",
         R"({"kind": "event_property_contains", "key": "content.m\\.mentions.user_ids", "value": "@anna:ravlen.test"})",
         true},
        {"contains other",
         R"({"kind": "event_property_contains", "key": "content.m\\.mentions.user_ids", "value": "@x:ravlen.test"})",
         false},
        {"contains null", R"({"kind": "event_property_contains", "key": "content.tags", "value": null})", true},
        {"contains on non-array", R"({"kind": "event_property_contains", "key": "content.body", "value": "Hello"})",
         false},
        // Kinds we do not know never match.
        {"unknown kind", R"({"kind": "org.example.future"})", false},
    };
    // The context is shared by all cases, but each case parses its own event, so a replaced sender
    // never carries into the next row.
    const auto ctx = context();
    for (const auto& c : cases) {
        auto event = obj(c.event);
        // Assignment overwrites the existing sender key; the rest of the event stays as parsed.
        if (c.sender) event["sender"] = c.sender;
        // Conditions are built straight from raw JSON, so malformed ones, such as one with a
        // missing pattern or an unknown kind, still reach conditionMatches and must come out as no
        // match.
        EXPECT_EQ(matrix::push::conditionMatches(PushCondition{obj(c.condition)}, event, ctx), c.matches) << c.name;
    }
}

// Characters outside the Basic Multilingual Plane are two UTF-16 units but one character.
TEST(PushGlobs, CharactersOutsideTheBasicPlane) {
    // Each literal is four UTF-8 bytes, so each QString holds a surrogate pair: two UTF-16 units
    // for one character.
    const QString face = QString::fromUtf8("\xF0\x9F\x98\x80");   // U+1F600
    const QString upper = QString::fromUtf8("\xF0\x90\x90\x80");  // U+10400, with a lower-case form
    const QString lower = QString::fromUtf8("\xF0\x90\x90\xA8");  // U+10428
    // whole is the expected result of matching the pattern against the entire value. words is the
    // expected result of matching it as a word inside the value.
    struct Case {
        const char* name;
        QString pattern, value;
        bool whole, words;
    };
    const Case cases[] = {
        {"literal", face, face, true, true},
        {"literal in text", u"hi "_s + face, u"hi "_s + face, true, true},
        {"other character", face, QString::fromUtf8("\xF0\x9F\x98\x81"), false, false},
        {"question mark is one character", u"a?b"_s, u"a"_s + face + u"b"_s, true, true},
        {"question mark is not two", u"a??b"_s, u"a"_s + face + u"b"_s, false, false},
        {"star runs over them", u"a*"_s + face, u"ab"_s + face + face, true, true},
        {"case folds", upper, lower, true, true},
        {"a word of its own", u"x"_s + face, u"say x"_s + face + u" now"_s, false, true},
        {"half a pair never matches", QString(face.at(0)), face, false, false},
    };
    // Both functions run on every row, so each case pins down whole-value and word-boundary
    // behaviour together.
    for (const auto& c : cases) {
        EXPECT_EQ(matrix::push::globMatches(c.pattern, c.value), c.whole) << c.name;
        EXPECT_EQ(matrix::push::globMatchesWords(c.pattern, c.value), c.words) << c.name;
    }

    // Through a rule's condition, on the event as it comes.
    auto event = obj(R"({"type": "m.room.message", "sender": "@b:x", "content": {"body": "nice \ud83d\ude00"}})");
    EXPECT_TRUE(matrix::push::conditionMatches(
        PushCondition{obj(R"({"kind": "event_match", "key": "content.body", "pattern": "nice ?"})")}, event,
        context()));
    EXPECT_TRUE(matrix::push::conditionMatches(
        PushCondition{obj(R"({"kind": "event_match", "key": "content.body", "pattern": "\ud83d\ude00"})")}, event,
        context()));
}

// Without power levels, sender_notification_permission matches only senders in ctx.privileged.
// Both powerLevels and hasPowerLevels are cleared, so neither can leave a level to compare
// against.
TEST(PushConditions, PrivilegedSendersAndRoomsWithoutPowerLevels) {
    auto ctx = context();
    ctx.powerLevels = {};
    ctx.hasPowerLevels = false;
    ctx.privileged = {u"@creator:ravlen.test"_s};
    const PushCondition c{obj(R"({"kind": "sender_notification_permission", "key": "room"})")};
    auto event = obj(message);
    // The message's sender @boris is not in the privileged list, so the condition fails.
    EXPECT_FALSE(matrix::push::conditionMatches(c, event, ctx));
    event["sender"] = "@creator:ravlen.test";
    EXPECT_TRUE(matrix::push::conditionMatches(c, event, ctx));
}

// A rule set shaped like the server's defaults, with user rules of each kind.
const char* ruleSetJson = R"({"global": {
  "override": [
    {"rule_id": ".m.rule.suppress_notices", "default": true, "enabled": true, "actions": ["dont_notify"],
     "conditions": [{"kind": "event_match", "key": "content.msgtype", "pattern": "m.notice"}]},
    {"rule_id": ".m.rule.master", "default": true, "enabled": false, "actions": [], "conditions": []},
    {"rule_id": ".m.rule.is_user_mention", "default": true, "enabled": true,
     "actions": ["notify", {"set_tweak": "sound", "value": "default"}, {"set_tweak": "highlight"}],
     "conditions": [{"kind": "event_property_contains", "key": "content.m\\.mentions.user_ids", "value": "@anna:ravlen.test"}]},
    {"rule_id": ".m.rule.contains_display_name", "default": true, "enabled": true,
     "actions": ["notify", {"set_tweak": "highlight"}], "conditions": [{"kind": "contains_display_name"}]},
    {"rule_id": "!muted:ravlen.test", "default": false, "enabled": true, "actions": [],
     "conditions": [{"kind": "event_match", "key": "room_id", "pattern": "!muted:ravlen.test"}]}
  ],
  "content": [
    {"rule_id": "cake", "default": false, "enabled": true, "pattern": "cake", "actions": ["notify", {"set_tweak": "highlight", "value": false}]},
    {"rule_id": "off", "default": false, "enabled": false, "pattern": "pie", "actions": ["notify"]}
  ],
  "room": [{"rule_id": "!quiet:ravlen.test", "default": false, "enabled": true, "actions": ["dont_notify"]}],
  "sender": [{"rule_id": "@loud:ravlen.test", "default": false, "enabled": true, "actions": ["notify", {"set_tweak": "sound", "value": "ring"}]}],
  "underride": [
    {"rule_id": ".m.rule.room_one_to_one", "default": true, "enabled": true,
     "actions": ["notify", {"set_tweak": "sound", "value": "default"}],
     "conditions": [{"kind": "room_member_count", "is": "2"}, {"kind": "event_match", "key": "type", "pattern": "m.room.message"}]},
    {"rule_id": ".m.rule.message", "default": true, "enabled": true, "actions": ["notify"],
     "conditions": [{"kind": "event_match", "key": "type", "pattern": "m.room.message"}]}
  ]}})";

// One evaluation row. A null ruleId means no rule may match. notify, highlight and sound default
// to off and empty. members defaults to 2, which is what the one-to-one underride rule asks for.
struct EvalCase {
    const char* name;
    const char* room;
    const char* event;
    const char* ruleId;  // nullptr: nothing matched
    bool notify = false;
    bool highlight = false;
    const char* sound = "";
    qint64 members = 2;
};

TEST(PushEvaluation, KindsInOrderFirstEnabledRuleWins) {
    // Worked cases. "notice before everything" hits suppress_notices, the first override, although
    // the body also holds a keyword and the display name. In "content before room" the body
    // "cake!" still matches the word "cake", and its highlight tweak with value false leaves
    // highlight off. In "m.mentions turns off the legacy name rule" the rule set gives
    // .m.rule.contains_display_name no m.mentions condition. Evaluation must therefore skip it on
    // its own, falling through to room_one_to_one.
    const EvalCase cases[] = {
        {"one to one message", "!a:ravlen.test",
         R"({"type": "m.room.message", "sender": "@b:x", "content": {"body": "hi"}})", ".m.rule.room_one_to_one", true,
         false, "default"},
        {"group message", "!a:ravlen.test",
         R"({"type": "m.room.message", "sender": "@b:x", "content": {"body": "hi"}})", ".m.rule.message", true, false,
         "", 5},
        {"notice before everything", "!a:ravlen.test",
         R"({"type": "m.room.message", "sender": "@loud:ravlen.test", "content": {"msgtype": "m.notice", "body": "Anna K cake"}})",
         ".m.rule.suppress_notices", false},
        {"intentional mention highlights", "!a:ravlen.test",
         R"({"type": "m.room.message", "sender": "@b:x", "content": {"body": "yo", "m.mentions": {"user_ids": ["@anna:ravlen.test"]}}})",
         ".m.rule.is_user_mention", true, true, "default"},
        {"display name without m.mentions", "!a:ravlen.test",
         R"({"type": "m.room.message", "sender": "@b:x", "content": {"body": "hey Anna K"}})",
         ".m.rule.contains_display_name", true, true},
        {"m.mentions turns off the legacy name rule", "!a:ravlen.test",
         R"({"type": "m.room.message", "sender": "@b:x", "content": {"body": "hey Anna K", "m.mentions": {}}})",
         ".m.rule.room_one_to_one", true, false, "default"},
        {"override mute beats a keyword", "!muted:ravlen.test",
         R"({"type": "m.room.message", "sender": "@b:x", "content": {"body": "cake"}})", "!muted:ravlen.test", false},
        {"content before room", "!quiet:ravlen.test",
         R"({"type": "m.room.message", "sender": "@b:x", "content": {"body": "cake!"}})", "cake", true, false},
        {"disabled content rule skipped", "!quiet:ravlen.test",
         R"({"type": "m.room.message", "sender": "@b:x", "content": {"body": "pie"}})", "!quiet:ravlen.test", false},
        {"room before sender", "!quiet:ravlen.test",
         R"({"type": "m.room.message", "sender": "@loud:ravlen.test", "content": {"body": "x"}})", "!quiet:ravlen.test",
         false},
        {"sender rule", "!a:ravlen.test",
         R"({"type": "m.room.message", "sender": "@loud:ravlen.test", "content": {"body": "x"}})", "@loud:ravlen.test",
         true, false, "ring"},
        {"nothing matches", "!a:ravlen.test", R"({"type": "m.reaction", "sender": "@b:x", "content": {}})", nullptr},
    };
    // The rule set is parsed once and shared by all rows.
    const auto rules = matrix::PushRuleSet::fromJson(obj(ruleSetJson));
    for (const auto& c : cases) {
        // A fresh context per row. roomId feeds room rules and room_id conditions, and memberCount
        // decides between the one-to-one rule and .m.rule.message.
        auto ctx = context();
        ctx.roomId = QString::fromUtf8(c.room);
        ctx.memberCount = c.members;
        const auto match = matrix::push::evaluate(*rules, obj(c.event), ctx);
        // The streamed rule id is evaluated only when the assertion fails, which is exactly when
        // match holds a value.
        if (!c.ruleId) {
            EXPECT_FALSE(match) << c.name << ": matched " << match->ruleId.toStdString();
            continue;
        }
        // ASSERT, not EXPECT, because the lines after it dereference match.
        ASSERT_TRUE(match) << c.name;
        EXPECT_EQ(match->ruleId, QString::fromUtf8(c.ruleId)) << c.name;
        EXPECT_EQ(match->actions.notify, c.notify) << c.name;
        EXPECT_EQ(match->actions.highlight, c.highlight) << c.name;
        EXPECT_EQ(match->actions.sound, QString::fromUtf8(c.sound)) << c.name;
    }
}

TEST(PushEvaluation, MasterRuleFirstAndUserRulesBeforeDefaults) {
    // The input lists master third, puts a default rule before a user rule, and includes a rule
    // with no rule_id. The check below shows that fromJson moves master first, keeps the user rule
    // ahead of the default one, and drops the rule without an id.
    auto rules = matrix::PushRuleSet::fromJson(obj(R"({"global": {"override": [
        {"rule_id": ".m.rule.suppress_notices", "default": true, "enabled": true, "actions": ["dont_notify"], "conditions": []},
        {"rule_id": "mine", "default": false, "enabled": true, "actions": ["notify"], "conditions": []},
        {"rule_id": ".m.rule.master", "default": true, "enabled": true, "actions": [], "conditions": []},
        {"actions": ["notify"]}]}})"));
    QStringList ids;
    for (const auto& r : rules->override) ids.append(r.ruleId);
    EXPECT_EQ(ids, (QStringList{u".m.rule.master"_s, u"mine"_s, u".m.rule.suppress_notices"_s}))
        << "a rule without id is dropped";
    // Master is enabled with empty actions and no conditions, so it matches any event before
    // anything else does, and the result does not notify.
    const auto match = matrix::push::evaluate(*rules, obj(message), context());
    ASSERT_TRUE(match);
    EXPECT_EQ(match->ruleId, u".m.rule.master"_s);
    EXPECT_FALSE(match->actions.notify);
}

TEST(PushRoomStates, ReadFromRoomAndOverrideRules) {
    // In the expectations below, only an enabled override rule with a single room_id condition and
    // empty actions counts as muting. A disabled one, one with two conditions or one that notifies
    // leaves the state at all. An enabled room rule with empty or dont_notify actions gives
    // mentionsOnly. A room rule that notifies, a disabled one, or no rule at all gives all.
    // !mute:x has both kinds of rule, and the override decides.
    const auto rules = matrix::PushRuleSet::fromJson(obj(R"({"global": {
      "override": [
        {"rule_id": "!mute:x", "enabled": true, "actions": [], "conditions": [{"kind": "event_match", "key": "room_id", "pattern": "!mute:x"}]},
        {"rule_id": "!off:x", "enabled": false, "actions": [], "conditions": [{"kind": "event_match", "key": "room_id", "pattern": "!off:x"}]},
        {"rule_id": "!two:x", "enabled": true, "actions": [], "conditions": [
            {"kind": "event_match", "key": "room_id", "pattern": "!two:x"}, {"kind": "event_match", "key": "sender", "pattern": "@a:x"}]},
        {"rule_id": "!loud:x", "enabled": true, "actions": ["notify"], "conditions": [{"kind": "event_match", "key": "room_id", "pattern": "!loud:x"}]}
      ],
      "room": [
        {"rule_id": "!mentions:x", "enabled": true, "actions": []},
        {"rule_id": "!mute:x", "enabled": true, "actions": []},
        {"rule_id": "!dont:x", "enabled": true, "actions": ["dont_notify"]},
        {"rule_id": "!all:x", "enabled": true, "actions": ["notify"]},
        {"rule_id": "!disabled:x", "enabled": false, "actions": []}
      ]}})"));
    const struct {
        const char* room;
        RoomNotificationState state;
    } cases[] = {
        {"!mute:x", RoomNotificationState::mute},
        {"!off:x", RoomNotificationState::all},
        {"!two:x", RoomNotificationState::all},
        {"!loud:x", RoomNotificationState::all},
        {"!mentions:x", RoomNotificationState::mentionsOnly},
        {"!dont:x", RoomNotificationState::mentionsOnly},
        {"!all:x", RoomNotificationState::all},
        {"!disabled:x", RoomNotificationState::all},
        {"!none:x", RoomNotificationState::all},
    };
    // roomNotificationState takes only the rule set and a room id; no event or context is
    // involved.
    for (const auto& c : cases)
        EXPECT_EQ(matrix::roomNotificationState(*rules, QString::fromUtf8(c.room)), c.state) << c.room;
}

TEST(PushActions, TweaksRead) {
    const struct {
        const char* actions;
        matrix::PushActions expected;
    } cases[] = {
        {R"(["notify"])", {true, false, u""_s}},
        {R"(["notify", {"set_tweak": "highlight"}])", {true, true, u""_s}},
        {R"(["notify", {"set_tweak": "highlight", "value": false}, {"set_tweak": "sound", "value": "ring"}])",
         {true, false, u"ring"_s}},
        {R"(["dont_notify", {"set_tweak": "highlight", "value": "yes"}])", {false, false, u""_s}},
        {R"([])", {false, false, u""_s}},
    };
    for (const auto& c : cases) {
        // json::parse yields a generic value, so the array shape is asserted before as_array is
        // called.
        const auto v = json::parse(c.actions);
        ASSERT_TRUE(v && v->is_array()) << c.actions;
        EXPECT_EQ(matrix::PushActions::fromJson(v->as_array()), c.expected) << c.actions;
    }
}

}  // namespace

// A notification is kept while it is shown: the event must not hold its sync's whole body.
using NotifyingEvents = matrixtest::LoopbackClientFixture;

// The first sync installs a push rule that notifies on every m.room.message. The second brings two
// messages, and every later sync is idle. Each event shown must use the default JSON storage,
// compared against a default-constructed storage_ptr, rather than a resource shared with the sync
// body it came from.
TEST_F(NotifyingEvents, DoNotHoldTheirSyncsStorage) {
    using namespace std::chrono_literals;
    int syncs = 0;
    // The handler counts requests and chooses the answer by that count, so the order of answers is
    // fixed.
    server.on("GET", matrixtest::clientPath(u"sync"_s), [&](const testsupport::RecordedRequest&) {
        ++syncs;
        if (syncs == 1)
            return matrixtest::jsonAnswer(R"({"next_batch": "s1", "account_data": {"events": [{"type": "m.push_rules",
              "content": {"global": {"underride": [{"rule_id": "msg", "default": false, "enabled": true,
                "conditions": [{"kind": "event_match", "key": "type", "pattern": "m.room.message"}],
                "actions": ["notify"]}]}}}]}})");
        if (syncs == 2)
            return matrixtest::jsonAnswer(R"({"next_batch": "s2", "rooms": {"join": {"!a:x": {
              "unread_notifications": {"notification_count": 2},
              "timeline": {"events": [
                {"type": "m.room.message", "event_id": "$1", "sender": "@b:x", "content": {"body": "one"}},
                {"type": "m.room.message", "event_id": "$2", "sender": "@b:x", "content": {"body": "two"}}]}}}}})");
        return matrixtest::jsonAnswer(R"({"next_batch": "s3"})");
    });
    openSignedIn();
    // The rules object and its listener are set up before startSync, so both messages from the
    // second sync reach the listener.
    auto rules = matrix::PushRules::create(client);
    QList<matrix::NotifyingEvent> shown;
    auto sub = rules->notifyingEvents().listen([&](const matrix::NotifyingEvent& e) { shown.append(e); });
    client->startSync();
    // Waits up to five seconds for exactly the two messages. Fewer would mean the rules from the
    // first sync were not applied in time.
    ASSERT_TRUE(testsupport::spinUntil([&] { return shown.size() == 2; }, 5s));
    for (const auto& e : shown)
        EXPECT_EQ(e.event->json.storage().get(), bj::storage_ptr().get()) << e.event->eventId.toStdString();
}

// Account data the client changed itself: every reader has the new value at once, and a sync
// asked for before the change, answered after it, cannot bring the old value back.
using LocalAccountData = matrixtest::LoopbackClientFixture;

// The first sync answer is delayed 600 ms, so the local change below is applied while that request
// is still in flight. The stale value in that answer must not replace the new one. The second
// answer carries a genuinely newer value, which must be taken.
TEST_F(LocalAccountData, AnOlderSyncDoesNotPutTheReplacedValueBack) {
    using namespace std::chrono_literals;
    int syncs = 0;
    server.on("GET", matrixtest::clientPath(u"sync"_s), [&](const testsupport::RecordedRequest&) {
        ++syncs;
        if (syncs == 1) {
            // Made before the change below reached the server, answered after it.
            auto answer = matrixtest::jsonAnswer(R"({"next_batch": "s1",
              "account_data": {"events": [{"type": "com.x.setting", "content": {"v": "old"}},
                                          {"type": "com.x.other", "content": {"v": "server"}}]},
              "rooms": {"join": {"!a:x": {"account_data": {"events": [
                {"type": "m.marked_unread", "content": {"unread": true}}]}}}}})");
            // The delay is what places the local change between the request and its answer;
            // without it the race under test would not occur.
            answer.headDelayMs = 600;
            return answer;
        }
        if (syncs == 2) {
            auto later = matrixtest::jsonAnswer(R"({"next_batch": "s2",
              "account_data": {"events": [{"type": "com.x.setting", "content": {"v": "later"}}]}})");
            later.headDelayMs = 300;
            return later;
        }
        auto idle = matrixtest::jsonAnswer(R"({"next_batch": "s3"})");
        idle.headDelayMs = 200;
        return idle;
    });
    // The pushrules endpoint returns an enabled room rule for !a:x with empty actions, which reads
    // as mentionsOnly.
    server.on("GET", matrixtest::clientPath(u"pushrules/"_s),
              matrixtest::jsonAnswer(R"({"global": {"room": [{"rule_id": "!a:x", "default": false,
                                        "enabled": true, "actions": []}]}})"));
    openSignedIn();
    // Reads the "v" string from the client's account data of that type, or an empty string when
    // the type or key is absent.
    const auto valueOf = [&](const QString& type) {
        const auto data = client->accountData(type);
        return data ? json::readString(data->content, "v").valueOr({}) : QString();
    };
    int applied = 0;
    // Only server syncs are counted, skipping local ones, so applied reaching 1 means the delayed
    // first answer has been applied.
    auto counting = client->syncs().listen([&](const matrix::SyncUpdatePtr& u) {
        if (!u->isLocal()) ++applied;
    });
    client->startSync();
    // Waits until the first sync request reaches the server, then applies the local change while
    // its answer is held back.
    ASSERT_TRUE(testsupport::spinUntil([&] { return syncs == 1; }, 5s));
    testsupport::runTask(client->applyLocalSync(json::parseObject(R"({
      "account_data": {"events": [{"type": "com.x.setting", "content": {"v": "new"}}]},
      "rooms": {"join": {"!a:x": {"account_data": {"events": [
        {"type": "m.marked_unread", "content": {"unread": false}}]}}}}})")
                                                    .value()));
    ASSERT_TRUE(testsupport::spinUntil([&] { return applied >= 1; }, 5s));
    EXPECT_EQ(valueOf(u"com.x.setting"_s), u"new"_s);
    // com.x.other was not changed locally, so the server's value from the same delayed answer is
    // taken.
    EXPECT_EQ(valueOf(u"com.x.other"_s), u"server"_s) << "what was not changed here is taken";
    const auto marked = client->room(u"!a:x"_s)->accountData.value(u"m.marked_unread"_s);
    ASSERT_TRUE(marked);
    // Room account data follows the same rule: the delayed answer's unread true does not replace
    // the local false.
    EXPECT_EQ(json::readBool(marked->content, "unread").value, false);
    // A sync asked for after the change brings what changed since.
    ASSERT_TRUE(testsupport::spinUntil([&] { return valueOf(u"com.x.setting"_s) == u"later"_s; }, 5s));

    // Rules fetched after a change are the client's account data at once, not only the rules'.
    auto rules = matrix::PushRules::create(client);
    // refresh fetches the rules from the server. The fetched set must equal ruleSet(), and the
    // client's own m.push_rules account data must already hold the same rules, readable straight
    // away.
    const auto got = testsupport::runTask(rules->refresh());
    EXPECT_EQ(got, rules->ruleSet());
    EXPECT_EQ(rules->roomState(u"!a:x"_s), matrix::RoomNotificationState::mentionsOnly);
    const auto stored = client->accountData(u"m.push_rules"_s);
    ASSERT_TRUE(stored);
    EXPECT_EQ(matrix::roomNotificationState(*matrix::PushRuleSet::fromJson(stored->content), u"!a:x"_s),
              matrix::RoomNotificationState::mentionsOnly);
}
