/*
 * Tests cover OwnLevels, which reads room power-levels JSON, and the own_group helpers. They check
 * the default levels, the member and admin rights derived from levels, and how a member's level
 * and flags become a Telegram-style member record. They also check the rewrites that grant or
 * remove admins, set member rights and tidy the power-levels entry. Written JSON is compared as
 * compact text, so the key order in the expected strings matters.
 */
#include "data/content/own_group.h"

#include "platform/json/json.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using A = TelegramAdminRight;
using M = TelegramMemberRight;

namespace {

// Dereferences the parse result without a check, so every fixture passed here must be valid JSON
// object text.
OwnLevels levelsOf(const char* content) {
    return OwnLevels(*json::parseObject(content));
}

std::string written(const boost::json::object& o) {
    return json::write(o);
}

}  // namespace

// A default-constructed OwnLevels gives 0 for state, send, invite and users_default and 50 for
// ban, kick and redact. A parsed content without state_default gives 50 for state events instead,
// so the two empty forms differ. Without event overrides, profile and promote follow
// state_default.
TEST(OwnLevels, ReadsTheMatrixDefaults) {
    const OwnLevels absent;
    EXPECT_EQ(absent.state(u"m.room.name"_s), 0);
    EXPECT_EQ(absent.send(), 0);
    EXPECT_EQ(absent.invite(), 0);
    EXPECT_EQ(absent.usersDefault(), 0);
    EXPECT_EQ(absent.ban(), 50);
    EXPECT_EQ(absent.kick(), 50);
    EXPECT_EQ(absent.redact(), 50);

    const auto stateOnly = levelsOf(R"({"state_default":75})");
    EXPECT_EQ(stateOnly.profile(), 75);
    EXPECT_EQ(stateOnly.promote(), 75);
    EXPECT_EQ(stateOnly.state(u"m.room.pinned_events"_s), 75);
    EXPECT_EQ(levelsOf("{}").state(u"m.room.name"_s), 50);  // a content without state_default

    // A real number is no level, even when whole.
    struct Case {
        const char* content;
        int ban;
        int send;
    };
    // Only JSON integers count: 50.5, 50.0 and the string "70" fall back to the defaults. A level
    // for m.room.message overrides events_default for send, and an events array in place of an
    // object is ignored.
    const Case cases[] = {
        {R"({"ban":50.5})", 50, 0},
        {R"({"ban":50.0,"events_default":10.0})", 50, 0},
        {R"({"ban":"70"})", 50, 0},
        {R"({"ban":70,"events_default":10,"events":{"m.room.message":20}})", 70, 20},
        {R"({"events_default":10,"events":[]})", 50, 10},
    };
    for (const auto& c : cases) {
        const auto levels = levelsOf(c.content);
        EXPECT_EQ(levels.ban(), c.ban) << c.content;
        EXPECT_EQ(levels.send(), c.send) << c.content;
    }
}

// Admin rights come from comparing a level with each action's required level in newGroupLevels. At
// 50 an admin holds every right except promote, which appears at 90, while level 0 keeps only
// invite. myRights at 50 gives the ordinary user abilities but not promote, topics or polls.
TEST(OwnLevels, RightsOfLevels) {
    const OwnLevels fresh(own_group::newGroupLevels());
    EXPECT_EQ(fresh.memberRights(), (TelegramMemberRights{M::send, M::invite}));
    EXPECT_EQ(fresh.adminRights(50),
              (TelegramAdminRights{A::changeInfo, A::deleteMessages, A::ban, A::invite, A::pin}));
    EXPECT_EQ(fresh.adminRights(90), fresh.adminRights(50).withRight(A::promote, true));
    EXPECT_EQ(fresh.adminRights(0), (TelegramAdminRights{A::invite}));

    const auto mine = fresh.myRights(50);
    EXPECT_TRUE(mine.send && mine.media && mine.invite && mine.inviteLink && mine.pin);
    EXPECT_FALSE(mine.promote || mine.topics || mine.createTopics || mine.polls);
    EXPECT_FALSE(fresh.myRights(0).inviteLink);  // join rules need 50
    // Ban needs both kick and ban.
    EXPECT_FALSE(levelsOf(R"({"kick":50,"ban":60})").adminRights(55).has(A::ban));
}

// ownMember lets the banned flag override everything. Otherwise the creator flag or level 100
// gives the creator role, 99 gives admin and 49 gives member. Only admins and creators keep the
// rank. A creator at level 0 still gets all six admin rights and keeps its given power level. Both
// peer and matrixId hold the user id, and the status is longAgo. Level 10 gets no admin rights.
TEST(OwnLevels, MembersAsTelegramMembers) {
    const OwnLevels levels(own_group::newGroupLevels());
    struct Case {
        int level;
        bool banned;
        bool creator;
        TelegramMemberRole role;
    };
    const Case cases[] = {
        {99, false, false, TelegramMemberRole::admin},  {100, false, false, TelegramMemberRole::creator},
        {49, false, false, TelegramMemberRole::member}, {0, false, true, TelegramMemberRole::creator},
        {100, true, true, TelegramMemberRole::banned},
    };
    for (const auto& c : cases) {
        const auto m =
            own_group::ownMember(std::nullopt, c.banned, c.creator, c.level, levels, u"Ann"_s, u"Boss"_s, u"@ann:x"_s);
        EXPECT_EQ(m.role, c.role) << c.level;
        const bool leads = c.role == TelegramMemberRole::admin || c.role == TelegramMemberRole::creator;
        EXPECT_EQ(m.rank, leads ? std::optional(u"Boss"_s) : std::nullopt) << c.level;
    }
    const auto creator = own_group::ownMember(u"mxc://x/a"_s, false, true, 0, levels, u"Ann"_s, {}, u"@ann:x"_s);
    EXPECT_EQ(creator.adminRights,
              (TelegramAdminRights{A::changeInfo, A::deleteMessages, A::ban, A::invite, A::pin, A::promote}));
    EXPECT_EQ(creator.peer, u"@ann:x"_s);
    EXPECT_EQ(creator.matrixId, u"@ann:x"_s);
    EXPECT_EQ(creator.powerLevel, 0);
    EXPECT_EQ(creator.status, TelegramMemberStatus::longAgo);
    const auto admin = own_group::ownMember({}, false, false, 60, levels, u"B"_s, {}, u"@b:x"_s);
    EXPECT_EQ(admin.adminRights, levels.adminRights(60));
    EXPECT_TRUE(own_group::ownMember({}, false, false, 10, levels, u"C"_s, {}, u"@c:x"_s).adminRights.isEmpty());
}

// tidied lowers the power-levels and admin-title entries from 100 to 90 only when the acting level
// is at least 100; at 99 the content is unchanged.
TEST(OwnLevels, TidiesThePowerLevelsLevelOnlyWithEnoughLevel) {
    const auto levels = levelsOf(R"({"events":{"m.room.power_levels":100,"com.ravlen.admin_title":100}})");
    EXPECT_EQ(written(levels.tidied(100)), R"({"events":{"m.room.power_levels":90,"com.ravlen.admin_title":90}})");
    EXPECT_EQ(written(levels.tidied(99)), R"({"events":{"m.room.power_levels":100,"com.ravlen.admin_title":100}})");
    // The admin title follows the power-levels level when the user may change both.
    EXPECT_EQ(written(levelsOf(R"({"events":{"m.room.power_levels":90}})").tidied(90)),
              R"({"events":{"m.room.power_levels":90,"com.ravlen.admin_title":90}})");
}

// withAdmin gives the new admin the highest of the kick, ban and redact levels, so ban 60 gives
// 60. Ban 95 yields 90, the power-levels level, and granting promotion also gives 90. Removing an
// admin deletes that user's entry and keeps the others.
TEST(OwnLevels, MakesAndUnmakesAdministrators) {
    struct Case {
        const char* content;
        bool mayPromote;
        int level;
    };
    const Case cases[] = {
        {R"({"kick":50,"ban":60,"redact":50,"events":{"m.room.power_levels":90}})", false, 60},
        {R"({"kick":50,"ban":95,"redact":50,"events":{"m.room.power_levels":90}})", false, 90},
        {R"({"kick":50,"ban":60,"redact":50,"events":{"m.room.power_levels":90}})", true, 90},
    };
    for (const auto& c : cases) {
        const auto next = levelsOf(c.content).withAdmin(u"@b:x"_s, true, 100, c.mayPromote);
        EXPECT_EQ(next.at("users").at("@b:x").as_int64(), c.level) << c.content;
    }
    const auto removed = levelsOf(R"({"users":{"@b:x":50,"@a:x":100}})").withAdmin(u"@b:x"_s, false, 100, false);
    EXPECT_EQ(written(removed.at("users").as_object()), R"({"@a:x":100})");
}

// Granting member rights sets events_default, invite and the pinned, name, avatar and topic levels
// to users_default. Revoking them sets one above users_default, or 50 when that default is 0, so
// default 50 revoked gives 51.
TEST(OwnLevels, MemberRightsWriteTheirLevels) {
    struct Case {
        int usersDefault;
        bool granted;
        int level;
    };
    const Case cases[] = {{0, false, 50}, {50, false, 51}, {0, true, 0}, {50, true, 50}};
    for (const auto& c : cases) {
        const TelegramMemberRights rights =
            c.granted ? TelegramMemberRights{M::send, M::invite, M::pin, M::changeInfo} : TelegramMemberRights{};
        auto content = own_group::newGroupLevels();
        content["users_default"] = c.usersDefault;
        content["events"].as_object()["m.room.message"] = 7;
        const auto next = OwnLevels(content).withMemberRights(rights, 100);
        const auto& events = next.at("events").as_object();
        EXPECT_EQ(next.at("events_default").as_int64(), c.level);
        EXPECT_EQ(next.at("invite").as_int64(), c.level);
        EXPECT_FALSE(events.contains("m.room.message"));  // the send level is events_default alone
        for (const char* type : {"m.room.pinned_events", "m.room.name", "m.room.avatar", "m.room.topic"})
            EXPECT_EQ(events.at(type).as_int64(), c.level) << type;
        // Reading the written content back must reproduce the requested rights.
        EXPECT_EQ(OwnLevels(next).memberRights(), rights);
    }
}

// Fresh group levels list no users and hold twelve event overrides, with power-levels changes
// needing 90.
TEST(OwnGroup, NewGroupLevelsHaveNoUsers) {
    const auto levels = own_group::newGroupLevels();
    EXPECT_FALSE(levels.contains("users"));
    EXPECT_EQ(levels.at("events").at("m.room.power_levels").as_int64(), 90);
    EXPECT_EQ(levels.at("events").as_object().size(), 12u);
}

// Titles are collapsed and trimmed and cut to 16 UTF-16 units without splitting a surrogate pair,
// so the emoji row keeps 15 characters. Blank, missing, non-string or non-object input gives none.
TEST(OwnGroup, AdminTitles) {
    struct Case {
        const char* content;
        std::optional<QString> title;
    };
    const Case cases[] = {
        {R"({"title":"  Chief   of\tall  "})", u"Chief of all"_s},
        {R"({"title":"abcdefghijklmnopqrst"})", u"abcdefghijklmnop"_s},
        {R"({"title":"abcdefghijklmno😀"})", u"abcdefghijklmno"_s},  // the pair is not split
        {R"({"title":"   "})", std::nullopt},
        {R"({})", std::nullopt},
        {R"({"title":5})", std::nullopt},
        {R"("title")", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(own_group::adminTitleOf(*json::parse(c.content)), c.title) << c.content;
}

// tryParse rejects anything but an object and keeps a right only when its value is the boolean
// true. toJson writes the set rights in a fixed order whatever order they were listed in, and the
// hash also ignores that order.
TEST(TelegramAdminRights, JsonKeepsOnlyExactTrue) {
    const auto parsed = TelegramAdminRights::tryParse(*json::parse(R"({"ban":true,"pin":"true","edit":1})"));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(*parsed, TelegramAdminRights{A::ban});
    EXPECT_EQ(json::write(parsed->toJson()), R"({"ban":true})");
    EXPECT_EQ(TelegramAdminRights::tryParse(*json::parse("[]")), std::nullopt);
    EXPECT_EQ(json::write((TelegramAdminRights{A::promote, A::changeInfo, A::deleteMessages}).toJson()),
              R"({"change_info":true,"delete":true,"promote":true})");
    EXPECT_EQ(qHash(TelegramAdminRights{A::pin, A::ban}), qHash(TelegramAdminRights{A::ban, A::pin}));
}
