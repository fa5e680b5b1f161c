/*
 * Tests the helpers that sort rooms for the chat list: who a direct chat is with, whether a room
 * is a Telegram bridge portal or a broadcast channel, how push rules mute a chat, which avatar
 * references are kept, how a room's name is found, which groups count as the user's own, and which
 * events count as messages. The helpers at the top build room snapshots from state events through
 * the fixture's stateEvent and roomOf. Each test feeds small hand-written JSON or snapshots and
 * checks one helper's answer case by case.
 */
#include "service_fixture.h"

#include "data/matrix/classification.h"

using namespace servicetest;
using namespace matrix_chat_service;

namespace {

// The portal helpers make this sender the creator of every room and, by default, the author of the
// m.bridge state, so a bridge check that wants both to match passes unless a test swaps the
// author.
const QString telegramBot = u"@telegram=bot:ravlen.test"_s;

// The channel id shapes the later cases: "channel:5" is a channel, "channel:5:3" a forum topic and
// "chat:5" a basic group.
bj::object telegramBridge(const char* portal) {
    return bj::object{{"protocol", {{"id", "telegram"}}}, {"channel", {{"id", portal}}}};
}

// Passing std::nullopt for eventsDefault leaves the room with no power-levels event at all.
// bridgeSender lets a test give the bridge state an author other than the creator.
matrix::RoomSnapshot telegramPortal(const char* portal, std::optional<qint64> eventsDefault,
                                    const QString& bridgeSender = telegramBot) {
    QList<matrix::EventPtr> state = {
        stateEvent(u"m.room.create"_s, {}, telegramBot, {}),
        stateEvent(u"m.bridge"_s, u"ravlen.test/telegram"_s, bridgeSender, telegramBridge(portal)),
    };
    // A power-levels event is added only when a value is given, and it carries just
    // events_default.
    if (eventsDefault)
        state.append(stateEvent(u"m.room.power_levels"_s, {}, telegramBot, {{"events_default", *eventsDefault}}));
    return roomOf(state);
}

// Wraps parsed JSON as account data of the given type, the form ruleMuted reads.
matrix::AccountDataPtr data(const char* type, const char* content) {
    return matrix::AccountData::make(QString::fromUtf8(type), json::parseObject(content).value());
}

}  // namespace

// Some rooms are listed more than once: !b:x appears under both @anna:x and @boris:x, and the
// expected partner is @anna:x, the one written first.
TEST(RoomClassification, DirectIndexTakesTheFirstValidEntryOfARoom) {
    const auto index = directIndex(json::parseObject(R"({
        "not a user": ["!a:x"],
        "@anna:x": ["!a:x", "!b:x"],
        "@ravlen=bots:ravlen.test": ["!c:x"],
        "@boris:x": ["!b:x", "!d:x"],
        "@carl:x": "!e:x"
    })")
                                       .value());
    // The default "?" would come back for a missing key, so getting std::nullopt shows that !a:x
    // is present with an empty partner.
    EXPECT_EQ(index.value(u"!a:x"_s, u"?"_s),
              std::nullopt);  // first entry's id is invalid: no partner, and it stays so
    EXPECT_EQ(index.value(u"!b:x"_s), u"@anna:x"_s);
    // Both the bots' entry and the "not a user" key are skipped, yet only the latter still claims
    // its room.
    EXPECT_FALSE(index.contains(u"!c:x"_s));  // the project bots' entry is ignored
    EXPECT_EQ(index.value(u"!d:x"_s), u"@boris:x"_s);
    EXPECT_FALSE(index.contains(u"!e:x"_s));  // not a list
}

// The same portal is accepted when the bridge bot wrote the m.bridge event and refused when
// another user wrote it.
TEST(RoomClassification, BridgeFactsNeedTheBridgeBotAsCreatorAndAuthorOfTheBridgeState) {
    EXPECT_TRUE(bridgeRoom(telegramPortal("chat:1", std::nullopt)).has_value());
    EXPECT_FALSE(bridgeRoom(telegramPortal("chat:1", std::nullopt, u"@mallory:ravlen.test"_s)).has_value());
}

// Only the first case is a broadcast channel: a "channel:" portal with no topic part,
// events_default of 50 and no forum given. Each other case changes exactly one of these.
TEST(RoomClassification, BroadcastChannels) {
    const auto forum = roomOf({});
    struct Case {
        const char* name;
        matrix::RoomSnapshot room;
        // A non-null forum snapshot marks the room as part of a forum, which rules out broadcast.
        const matrix::RoomSnapshot* forum;
        bool broadcast;
    };
    const Case cases[] = {
        {"channel where members may not post", telegramPortal("channel:5", 50), nullptr, true},
        {"a topic of a forum", telegramPortal("channel:5:3", 50), nullptr, false},
        {"given with its forum space", telegramPortal("channel:5", 50), &forum, false},
        {"members may post", telegramPortal("channel:5", 0), nullptr, false},
        {"no power levels", telegramPortal("channel:5", std::nullopt), nullptr, false},
        {"a basic group", telegramPortal("chat:5", 50), nullptr, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isBroadcast(c.room, bridgeRoom(c.room), c.forum), c.broadcast) << c.name;
    }
    // Built without power levels, so this insert adds the key instead of meeting an existing one.
    auto fractional = telegramPortal("channel:5", std::nullopt);
    fractional.state.insert({u"m.room.power_levels"_s, {}},
                            stateEvent(u"m.room.power_levels"_s, {}, telegramBot, {{"events_default", 50.0}}));
    // events_default written as the float 50.0 is not read as the integer 50, so the channel is
    // not broadcast.
    EXPECT_FALSE(isBroadcast(fractional, bridgeRoom(fractional), nullptr));
}

// Override rules are read before room rules. A room rule counts as mentions-only whether its
// actions are empty or dont_notify, and an override that notifies leaves the room out of the
// index.
TEST(RoomClassification, PushRuleStatesByRule) {
    const auto rules = matrix::PushRuleSet::fromJson(json::parseObject(R"({"global": {
        "override": [
            {"rule_id": "!muted:x", "enabled": true, "actions": ["dont_notify"], "conditions": []},
            {"rule_id": "!off:x", "enabled": false, "actions": ["dont_notify"], "conditions": []},
            {"rule_id": "!loud:x", "enabled": true, "actions": ["notify"], "conditions": []}
        ],
        "room": [
            {"rule_id": "!muted:x", "enabled": true, "actions": []},
            {"rule_id": "!quiet:x", "enabled": true, "actions": ["dont_notify"]},
            {"rule_id": "!off:x", "enabled": true, "actions": []}
        ]}})")
                                                         .value());
    const auto index = ruleIndex(rules.get());
    EXPECT_EQ(index.value(u"!muted:x"_s), PushRuleState::dontNotify);  // the override was taken first
    EXPECT_EQ(index.value(u"!quiet:x"_s), PushRuleState::mentionsOnly);
    // A disabled rule silences nothing, so the room rule of the same id decides.
    EXPECT_EQ(index.value(u"!off:x"_s), PushRuleState::mentionsOnly);
    EXPECT_FALSE(index.contains(u"!loud:x"_s));
}

// ruleMuted reads the rules from account data and looks only at enabled overrides.
TEST(RoomClassification, ADisabledMuteRuleDoesNotShowTheChatMuted) {
    const auto rules = data("m.push_rules", R"({"global": {"override": [
        {"rule_id": "!r:x", "enabled": false, "actions": ["dont_notify"],
         "conditions": [{"kind": "event_match", "key": "room_id", "pattern": "!r:x"}]}]}})");
    EXPECT_FALSE(ruleMuted(u"!r:x"_s, rules));
    const auto enabled = data("m.push_rules", R"({"global": {"override": [
        {"rule_id": "!r:x", "enabled": true, "actions": ["dont_notify"],
         "conditions": [{"kind": "event_match", "key": "room_id", "pattern": "!r:x"}]}]}})");
    EXPECT_TRUE(ruleMuted(u"!r:x"_s, enabled));  // a new account-data object gets a new index
}

// An override mutes a chat here only if it is enabled, has no actions and has exactly one room_id
// condition. !b:x has a second condition, !c:x notifies, !d:x is disabled, and !left:x is not
// among the rooms asked about, so only !a:x remains.
TEST(RoomClassification, OverrideMutedChatsHaveOneRoomCondition) {
    const auto rules = matrix::PushRuleSet::fromJson(json::parseObject(R"({"global": {"override": [
        {"rule_id": "!a:x", "enabled": true, "actions": [],
         "conditions": [{"kind": "event_match", "key": "room_id", "pattern": "!a:x"}]},
        {"rule_id": "!b:x", "enabled": true, "actions": [],
         "conditions": [{"kind": "event_match", "key": "room_id", "pattern": "!b:x"},
                        {"kind": "event_match", "key": "sender", "pattern": "@x:x"}]},
        {"rule_id": "!c:x", "enabled": true, "actions": ["notify"],
         "conditions": [{"kind": "event_match", "key": "room_id", "pattern": "!c:x"}]},
        {"rule_id": "!d:x", "enabled": false, "actions": [],
         "conditions": [{"kind": "event_match", "key": "room_id", "pattern": "!d:x"}]},
        {"rule_id": "!left:x", "enabled": true, "actions": [],
         "conditions": [{"kind": "event_match", "key": "room_id", "pattern": "!left:x"}]}
    ]}})")
                                                         .value());
    EXPECT_EQ(overrideMutedChats(*rules, {u"!a:x"_s, u"!b:x"_s, u"!c:x"_s, u"!d:x"_s}), QStringList{u"!a:x"_s});
}

// An mxc URI with an empty host is dropped, and so is any other scheme.
TEST(RoomClassification, AvatarReferencesAreMxcWithAHost) {
    struct Case {
        const char* uri;
        bool kept;
    };
    const Case cases[] = {{"mxc://ravlen.test/abc", true}, {"mxc:///abc", false}, {"https://ravlen.test/a.png", false}};
    for (const auto& c : cases) EXPECT_EQ(avatarRef(QUrl(QString::fromUtf8(c.uri))).has_value(), c.kept) << c.uri;
    EXPECT_EQ(avatarRef(std::nullopt), std::nullopt);
}

// The room name wins. Without one, the heroes other than the user are joined with ", ", using a
// member's displayname where the state has one and the bare id otherwise. With neither, the name
// is "Empty Room".
TEST(RoomClassification, DisplayNames) {
    const auto named = roomOf({stateEvent(u"m.room.name"_s, {}, me, {{"name", "Books"}})});
    EXPECT_EQ(displayNameOf(named, me, nullptr), u"Books"_s);

    auto heroes = roomOf({stateEvent(u"m.room.member"_s, u"@anna:x"_s, u"@anna:x"_s,
                                     {{"membership", "join"}, {"displayname", "Anna"}})});
    heroes.summary.heroes = {me, u"@anna:x"_s, u"@boris:x"_s};
    // The displayname is taken only for @anna:x, since @boris:x has no member event.
    EXPECT_EQ(displayNameOf(heroes, me, nullptr), u"Anna, @boris:x"_s);

    EXPECT_EQ(displayNameOf(roomOf({}), me, nullptr), u"Empty Room"_s);
}

// Each group is joined and named by its creator. The cases refuse rooms made by accounts whose ids
// carry the service or bridge-ghost prefixes, the saved-messages room marked in its create
// content, a name of only spaces, and a space.
TEST(RoomClassification, OwnGroups) {
    const auto group = [](const QString& creator, bj::object createContent = {}, const char* name = "Friends") {
        auto room = roomOf({stateEvent(u"m.room.create"_s, {}, creator, std::move(createContent)),
                            stateEvent(u"m.room.name"_s, {}, creator, {{"name", name}})});
        room.membership = matrix::Membership::join;
        return room;
    };
    struct Case {
        const char* name;
        matrix::RoomSnapshot room;
        bool own;
    };
    const Case cases[] = {
        {"made by a person", group(u"@anna:ravlen.test"_s), true},
        {"made by a service account", group(u"@ravlen=news:ravlen.test"_s), false},
        {"made by a bridge ghost", group(u"@telegram=_123:ravlen.test"_s), false},
        {"the saved messages", group(me, {{"com.ravlen.saved", true}}), false},
        {"without a name", group(me, {}, "  "), false},
        {"a space", group(me, {{"type", "m.space"}}), false},
    };
    for (const auto& c : cases) EXPECT_EQ(isOwnGroup(c.room, nullptr, std::nullopt), c.own) << c.name;
    // Here the saved-messages chat is given by id instead of by a flag in the create content, and
    // the group is refused as well.
    EXPECT_FALSE(isOwnGroup(group(me), nullptr, u"!r:ravlen.test"_s)) << "the saved-messages chat by id";
}

// Plain messages and stickers count. An m.replace edit, a redacted message and a reaction do not.
TEST(RoomClassification, CountableMessages) {
    struct Case {
        const char* json;
        bool counts;
    };
    const Case cases[] = {
        {R"({"type": "m.room.message", "sender": "@a:x", "event_id": "$1", "content": {"body": "hi"}})", true},
        {R"({"type": "m.sticker", "sender": "@a:x", "event_id": "$2", "content": {}})", true},
        {R"({"type": "m.room.message", "sender": "@a:x", "event_id": "$3",
             "content": {"body": "* hi", "m.relates_to": {"rel_type": "m.replace", "event_id": "$1"}}})",
         false},
        {R"({"type": "m.room.message", "sender": "@a:x", "event_id": "$4", "content": {},
             "unsigned": {"redacted_because": {"type": "m.room.redaction"}}})",
         false},
        {R"({"type": "m.reaction", "sender": "@a:x", "event_id": "$5", "content": {}})", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isMessage(*event(c.json)), c.counts) << c.json;
}
