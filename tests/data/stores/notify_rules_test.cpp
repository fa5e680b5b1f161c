/*
 * Checks NotifyRules: one setting per chat type (private, groups, channels) plus an "always" list
 * of chat ids. The tests cover how notifies picks a type and uses the list, how withType and
 * withAlways return changed copies, and how equality and hashing ignore the list's order. They
 * also cover reading and writing JSON, and notifyExceptions, which lists the chats of one type
 * that are muted or in the always list.
 */
#include "data/stores/notify_rules.h"

#include "platform/json/json.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Parses the text and dereferences the result without a check, so every test input must be valid
// JSON.
NotifyRules rulesFrom(const char* text) {
    return NotifyRules::fromJson(*json::parse(text));
}

// With the default flags this builds a plain, unmuted group chat.
ChatSummary chat(QString id, bool direct = false, bool broadcast = false, bool muted = false) {
    ChatSummary c;
    c.id = std::move(id);
    c.isDirect = direct;
    c.isBroadcast = broadcast;
    c.isMuted = muted;
    return c;
}

}  // namespace

TEST(NotifyRules, ChatTypeAndAlwaysSetDecideWhoNotifies) {
    // Fields are enabled, preview and sound, in that order (the same order as the written JSON),
    // so this turns off only enabled.
    const NotifyTypeSettings off{false, true, true};
    auto groupsOff = NotifyRules{}.withType(NotifyType::groups, off).withAlways(u"!kept"_s, true);
    struct Case {
        const char* id;
        bool broadcast, direct;
        bool notifies;
    };
    // With groups off, the plain group "!other" stays silent and "!kept" is let through by the
    // always list. The chats marked direct and broadcast use their own type's rule, which is still
    // on.
    const Case cases[] = {
        {"!kept", false, false, true},  // in the always set
        {"!other", false, false, false},
        {"!dm", true, true, true},  // direct comes first: never a channel
        {"!chan", true, false, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(groupsOff.notifies(QString::fromUtf8(c.id), c.broadcast, c.direct), c.notifies) << c.id;
    // Default rules have every type enabled.
    EXPECT_TRUE(NotifyRules{}.notifies(u"!other"_s, false, false));

    auto dmOff = NotifyRules{}.withType(NotifyType::privateChats, off);
    EXPECT_FALSE(dmOff.of(true, true).enabled);  // a direct chat marked broadcast takes the private rule
    // A broadcast chat that is not direct takes the channels rule, which is still on.
    EXPECT_TRUE(dmOff.of(true, false).enabled);
}

TEST(NotifyRules, WithAlwaysKeepsOrderAndReturnsTheSameRulesWhenNothingChanges) {
    auto rules = NotifyRules{}.withAlways(u"a"_s, true).withAlways(u"b"_s, true).withAlways(u"c"_s, true);
    EXPECT_EQ(rules.always, (QStringList{u"a"_s, u"b"_s, u"c"_s}));
    // Adding an id already present, or removing one that is absent, leaves the list unchanged.
    EXPECT_EQ(rules.withAlways(u"b"_s, true).always, rules.always);
    EXPECT_EQ(rules.withAlways(u"zz"_s, false).always, rules.always);
    EXPECT_EQ(rules.withAlways(u"b"_s, false).always, (QStringList{u"a"_s, u"c"_s}));
    // Adding an id again after removing it puts it at the end, not back in its old place.
    EXPECT_EQ(rules.withAlways(u"b"_s, false).withAlways(u"b"_s, true).always, (QStringList{u"a"_s, u"c"_s, u"b"_s}));
}

TEST(NotifyRules, EqualityAndHashIgnoreTheOrderOfTheAlwaysSet) {
    NotifyRules ab, ba;
    ab.always = {u"a"_s, u"b"_s};
    ba.always = {u"b"_s, u"a"_s};
    EXPECT_EQ(ab, ba);
    // The hash has to match equality, so it too ignores the order of the list.
    EXPECT_EQ(qHash(ab), qHash(ba));
    NotifyRules a;
    a.always = {u"a"_s};
    EXPECT_NE(ab, a);
    // A difference in one type's settings makes the rules unequal.
    EXPECT_NE(NotifyRules{}, NotifyRules{}.withType(NotifyType::channels, {true, false, true}));
}

TEST(NotifyRules, Reading) {
    struct Case {
        const char* json;
        NotifyTypeSettings privateChats, groups, channels;
        QStringList always;
    };
    const NotifyTypeSettings on{}, off{false, true, true};
    // JSON that is not an object gives the defaults. Missing "channels" copies groups, but null
    // turns every channel setting on. An "enabled" value that is not a boolean keeps the default
    // while "preview" is still read. "always" keeps only strings, once each, and a value that is
    // not an array is ignored.
    const Case cases[] = {
        {R"("text")", on, on, on, {}},
        {R"({"groups":{"enabled":false}})", on, off, off, {}},                 // no "channels": follows groups
        {R"({"groups":{"enabled":false},"channels":null})", on, off, on, {}},  // present but null: all on
        {R"({"private":{"enabled":"no","preview":false}})", {true, false, true}, on, on, {}},
        {R"({"always":[5,null,"!a","!a"]})", on, on, on, {u"!a"_s}},
        {R"({"always":"!a"})", on, on, on, {}},
    };
    for (const auto& c : cases) {
        const auto r = rulesFrom(c.json);
        EXPECT_EQ(r.privateChats, c.privateChats) << c.json;
        EXPECT_EQ(r.groups, c.groups) << c.json;
        EXPECT_EQ(r.channels, c.channels) << c.json;
        EXPECT_EQ(r.always, c.always) << c.json;
    }
}

TEST(NotifyRules, WritesKeysInOrderAndReadsBack) {
    auto rules = NotifyRules{}.withType(NotifyType::channels, {true, false, false}).withAlways(u"!b"_s, true);
    const auto text = json::write(rules.toJson());
    // Keys are written in the order private, groups, channels, always, and each type in the order
    // enabled, preview, sound.
    EXPECT_EQ(text, R"({"private":{"enabled":true,"preview":true,"sound":true},)"
                    R"("groups":{"enabled":true,"preview":true,"sound":true},)"
                    R"("channels":{"enabled":true,"preview":false,"sound":false},"always":["!b"]})");
    // Reading the written text gives back equal rules.
    EXPECT_EQ(rulesFrom(text.c_str()), rules);
}

TEST(NotifyExceptions, ListsMutedAndAlwaysChatsOfOneType) {
    auto saved = chat(u"!saved"_s, false, false, true);
    saved.isSaved = true;
    auto tgSaved = chat(u"!tgsaved"_s, false, false, true);
    tgSaved.isTelegramSaved = true;
    // The chat helper's arguments after id are direct, broadcast and muted.
    const QList<ChatSummary> chats{
        chat(u"!g1"_s, false, false, true),  // muted on the server
        saved,
        tgSaved,
        chat(u"!g2"_s),                    // in the always set
        chat(u"!g3"_s),                    // plain
        chat(u"!dm"_s, true, true, true),  // direct, so not a group or channel
        chat(u"!c1"_s, false, true, true),
    };
    const auto rules = NotifyRules{}.withAlways(u"!g2"_s, true).withAlways(u"!dm"_s, true);
    // Only "!g1" (muted) and "!g2" (always) qualify as group exceptions. The saved chats are
    // skipped even though muted, "!g3" has nothing special, "!dm" is direct and "!c1" is a
    // channel.
    const auto groups = notify_rules::notifyExceptions(NotifyType::groups, chats, rules);
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0].chat.id, u"!g1"_s);
    EXPECT_FALSE(groups[0].alwaysNotify);
    EXPECT_EQ(groups[1].chat.id, u"!g2"_s);
    EXPECT_TRUE(groups[1].alwaysNotify);

    const auto direct = notify_rules::notifyExceptions(NotifyType::privateChats, chats, rules);
    ASSERT_EQ(direct.size(), 1);
    EXPECT_FALSE(direct[0].alwaysNotify);  // muted wins over the always set
    // Of these chats, only "!c1" is a channel, and it is muted.
    EXPECT_EQ(notify_rules::notifyExceptions(NotifyType::channels, chats, rules).size(), 1);
}
