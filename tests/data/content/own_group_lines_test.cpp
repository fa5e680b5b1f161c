/*
 * Tests ownGroupLines, which turns a group's state events into service lines: creation, additions,
 * removals, joins by link, renames and photo changes. A Timeline builds GroupStateEvent values in
 * call order with ids "$e0", "$e1" and so on. Its lines() call hands them to ownGroupLines
 * together with the current user me. kinds() and targets() reduce the result to the parts each
 * test compares. Times are milliseconds, so the merge tests read 61000 as 61 seconds.
 */
#include "data/content/own_group_lines.h"

#include "platform/json/json.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace own_group_lines;
using Kind = TelegramServiceKind;

namespace {

// Passed as the current user to every ownGroupLines call, and used as sender or creator where a
// test needs the user's own actions.
const QString me = u"@me:x"_s;

struct Timeline {
    QList<GroupStateEvent> events;
    // Source of the sequential event ids, so a test can match a line's eventId against
    // events[i].eventId.
    int next = 0;

    // content and prev are JSON texts that are parsed by json::parseObject and dereferenced, so
    // each must be a valid object. A null prev leaves prevContent empty. Returns the timeline so
    // calls can chain.
    Timeline& add(const char* type, QString sender, QString key, const char* content, const char* prev, qint64 time) {
        GroupStateEvent e{u"$e%1"_s.arg(next++),
                          QString::fromUtf8(type),
                          sender,
                          key,
                          *json::parseObject(content),
                          std::nullopt,
                          time};
        if (prev) e.prevContent = *json::parseObject(prev);
        events.append(e);
        return *this;
    }
    Timeline& create(QString sender, qint64 t) { return add("m.room.create", sender, {}, "{}", nullptr, t); }
    Timeline& invite(QString by, QString who, qint64 t) {
        return add("m.room.member", by, who, R"({"membership": "invite"})", nullptr, t);
    }
    // Builds both membership objects from the given strings. With old null, p stays empty and add
    // gets nullptr, so no previous content is set. c and p live until add returns, which keeps
    // their c_str pointers valid.
    Timeline& member(QString by, QString who, const char* now, const char* old, qint64 t) {
        const std::string c = std::string(R"({"membership": ")") + now + "\"}";
        const std::string p = old ? std::string(R"({"membership": ")") + old + "\"}" : std::string();
        return add("m.room.member", by, who, c.c_str(), old ? p.c_str() : nullptr, t);
    }

    // By default there is no creation time and no creator, and the group is not public. The lambda
    // passed along yields the second character of an id, "a" for "@a:x".
    QList<OwnGroupLine> lines(std::optional<qint64> created = std::nullopt,
                              std::optional<QString> creator = std::nullopt, bool publicNow = false) const {
        return ownGroupLines(
            events, created, creator, me, [](const QString& id) { return id.mid(1, 1); }, publicNow);
    }
};

// Keeps the order of the lines, so whole sequences of kinds can be compared.
QList<Kind> kinds(const QList<OwnGroupLine>& lines) {
    QList<Kind> out;
    for (const auto& l : lines) out << l.service.kind;
    return out;
}

QStringList targets(const OwnGroupLine& line) {
    QStringList out;
    for (const auto& t : line.service.targets) out << t.userId;
    return out;
}

}  // namespace

// Invitations by me at 3, 6 and 10 seconds after my creation leave only the groupCreated line,
// marked as my own action and on the telegram network.
TEST(OwnGroupLines, CreatorsFirstInvitationsFoldIntoTheCreation) {
    Timeline t;
    t.create(me, 0).invite(me, u"@a:x"_s, 3000).invite(me, u"@b:x"_s, 6000).invite(me, u"@c:x"_s, 10000);
    const auto lines = t.lines(std::nullopt, me);
    ASSERT_EQ(kinds(lines), QList<Kind>{Kind::groupCreated});
    EXPECT_TRUE(lines[0].service.actorIsMe);
    EXPECT_EQ(lines[0].service.network, ChatNetwork::telegram);
}

// The first invitation comes 20 seconds after creation, so it is not folded into it. The three
// invitations, 30 and 50 seconds apart and all by me, become one added line that lists every
// invitee in order.
TEST(OwnGroupLines, QuickInvitationsByOneInviterMerge) {
    Timeline t;
    t.create(me, 0).invite(me, u"@a:x"_s, 20000).invite(me, u"@b:x"_s, 50000).invite(me, u"@c:x"_s, 100000);
    const auto lines = t.lines(std::nullopt, me);
    ASSERT_EQ(kinds(lines), (QList<Kind>{Kind::groupCreated, Kind::added}));
    EXPECT_EQ(lines[1].eventId, t.events[3].eventId);  // carried by the last invitation
    EXPECT_EQ(targets(lines[1]), (QStringList{u"@a:x"_s, u"@b:x"_s, u"@c:x"_s}));
}

// Two invitations by @a a second apart would merge. A 61-second gap or a second inviter splits
// them, and a rename splits them and adds its own titleChanged line. A topic change neither splits
// them nor adds a line.
TEST(OwnGroupLines, WhatEndsAMerge) {
    struct Case {
        const char* what;
        Timeline timeline;
        int lines;
    };
    const Case cases[] = {
        {"61 seconds apart", Timeline{}.invite(u"@a:x"_s, u"@b:x"_s, 0).invite(u"@a:x"_s, u"@c:x"_s, 61000), 2},
        {"different inviters", Timeline{}.invite(u"@a:x"_s, u"@b:x"_s, 0).invite(u"@d:x"_s, u"@c:x"_s, 1000), 2},
        {"a rename between",
         Timeline{}
             .invite(u"@a:x"_s, u"@b:x"_s, 0)
             .add("m.room.name", u"@a:x"_s, {}, R"({"name": "New"})", R"({"name": "Old"})", 500)
             .invite(u"@a:x"_s, u"@c:x"_s, 1000),
         3},
        {"a topic change between",
         Timeline{}
             .invite(u"@a:x"_s, u"@b:x"_s, 0)
             .add("m.room.topic", u"@a:x"_s, {}, R"({"topic": "t"})", nullptr, 500)
             .invite(u"@a:x"_s, u"@c:x"_s, 1000),
         1},
    };
    // The case name goes into the failure message, so a failure shows which case broke.
    for (const auto& c : cases) EXPECT_EQ(c.timeline.lines().size(), c.lines) << c.what;
}

// Every case passes me as creator. publicNow says whether the group is public when the lines are
// built.
TEST(OwnGroupLines, Memberships) {
    struct Case {
        const char* what;
        Timeline timeline;
        bool publicNow;
        QList<Kind> kinds;
    };
    const QString a = u"@a:x"_s, b = u"@b:x"_s;
    // A self-join without an invitation gives joinedByLink only when publicNow is true; otherwise
    // it gives nothing. An accepted invitation gives a single added line. A leave by the member
    // gives left, while a leave or ban by someone else gives removed. A withdrawn invitation, a
    // join-to-join profile change and the creator's own join give nothing.
    const Case cases[] = {
        {"join by link to a public group", Timeline{}.member(a, a, "join", nullptr, 0), true, {Kind::joinedByLink}},
        {"join without invitation after the group became invite-only",
         Timeline{}
             .add("m.room.join_rules", a, {}, R"({"join_rule": "invite"})", R"({"join_rule": "public"})", 0)
             .member(b, b, "join", nullptr, 10),
         false,
         {}},
        {"join to a group that is not public", Timeline{}.member(a, a, "join", nullptr, 0), false, {}},
        {"accepted invitation", Timeline{}.invite(a, b, 0).member(b, b, "join", "invite", 10), true, {Kind::added}},
        {"leave after a join", Timeline{}.member(a, a, "leave", "join", 0), false, {Kind::left}},
        {"kick of a member", Timeline{}.member(a, b, "leave", "join", 0), false, {Kind::removed}},
        {"ban of a member", Timeline{}.member(a, b, "ban", "join", 0), false, {Kind::removed}},
        {"kick of an invited person", Timeline{}.member(a, b, "leave", "invite", 0), false, {}},
        {"profile change", Timeline{}.member(a, a, "join", "join", 0), true, {}},
        {"the creator's own join", Timeline{}.member(me, me, "join", nullptr, 0), true, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(kinds(c.timeline.lines(std::nullopt, me, c.publicNow)), c.kinds) << c.what;
}

// A rename gives titleChanged only when there was a previous name and the new one is not blank, so
// a first name gives nothing. A new avatar address gives photoChanged, dropping a previous address
// gives photoRemoved, and an unchanged or empty address gives nothing.
TEST(OwnGroupLines, NamesAndPhotos) {
    const QString a = u"@a:x"_s;
    struct Case {
        const char* type;
        const char* content;
        const char* prev;
        QList<Kind> kinds;
    };
    const Case cases[] = {
        {"m.room.name", R"({"name": "Old "})", R"({"name": "Old"})", {Kind::titleChanged}},
        {"m.room.name", R"({"name": "First"})", nullptr, {}},
        {"m.room.name", R"({"name": "  "})", R"({"name": "Old"})", {}},
        {"m.room.avatar", R"({"url": "mxc://x/1"})", nullptr, {Kind::photoChanged}},
        {"m.room.avatar", R"({})", R"({"url": "mxc://x/1"})", {Kind::photoRemoved}},
        {"m.room.avatar", R"({"url": "mxc://x/1"})", R"({"url": "mxc://x/1"})", {}},
        {"m.room.avatar", R"({"url": ""})", nullptr, {}},
    };
    for (const auto& c : cases) {
        Timeline t;
        // Each case runs on a fresh timeline with a single event sent by @a at time 0.
        t.add(c.type, a, {}, c.content, c.prev, 0);
        const auto lines = t.lines();
        EXPECT_EQ(kinds(lines), c.kinds) << c.type << c.content;
        // The text is the new name exactly as sent, trailing space included. A name that differs
        // from the old one only by that space still counts as a change.
        if (!lines.isEmpty() && lines[0].service.kind == Kind::titleChanged) {
            EXPECT_EQ(lines[0].service.text, u"Old "_s);
        }
    }
}
