/*
 * Tests Session: which invitations it joins, judged by who sent them and by the privacy setting,
 * and which chores a sync update starts. Invitations are built as invite sync JSON and applied to
 * the client, and the client's room is then handed to mayJoin. Account data for m.direct and for
 * the group-invite setting is applied the same way.
 */
#include "service_fixture.h"

#include "data/matrix/session.h"

using namespace servicetest;

namespace {

// What an invitation's invite state will hold; inviteSync turns it into sync JSON.
struct Invitation {
    QString creator;
    std::optional<QString> inviter;  // none: the invitation does not say who sent it
    bool isDirect;
    QString name;              // m.room.name; empty for none
    QStringList otherMembers;  // members besides the inviter and the user
};

Invitation invitation(QString creator, std::optional<QString> inviter, bool isDirect = false, QString name = {},
                      QStringList others = {}) {
    return Invitation{std::move(creator), std::move(inviter), isDirect, std::move(name), std::move(others)};
}

// The create, join-rule and name events come from the creator, and each other member joins by
// itself. The user's own invite member event, sent by the inviter, is added only when an inviter
// is set, and it carries is_direct only for direct invitations.
bj::object inviteSync(const QString& roomId, const Invitation& in) {
    bj::array state;
    state.push_back({{"type", "m.room.create"},
                     {"state_key", ""},
                     {"sender", json::toValue(in.creator)},
                     {"content", bj::object{}}});
    state.push_back({{"type", "m.room.join_rules"},
                     {"state_key", ""},
                     {"sender", json::toValue(in.creator)},
                     {"content", {{"join_rule", "invite"}}}});
    if (!in.name.isEmpty())
        state.push_back({{"type", "m.room.name"},
                         {"state_key", ""},
                         {"sender", json::toValue(in.creator)},
                         {"content", {{"name", json::toValue(in.name)}}}});
    for (const auto& other : in.otherMembers)
        state.push_back({{"type", "m.room.member"},
                         {"state_key", json::toValue(other)},
                         {"sender", json::toValue(other)},
                         {"content", {{"membership", "join"}}}});
    if (in.inviter) {
        bj::object content{{"membership", "invite"}};
        if (in.isDirect) content["is_direct"] = true;
        state.push_back({{"type", "m.room.member"},
                         {"state_key", json::toValue(me)},
                         {"sender", json::toValue(*in.inviter)},
                         {"content", std::move(content)}});
    }
    bj::object invite;
    invite[json::fromQString(roomId)] = bj::object{{"invite_state", {{"events", std::move(state)}}}};
    return bj::object{{"rooms", {{"invite", std::move(invite)}}}};
}

// One account-data event of the given type, as a sync update.
bj::object accountSync(const char* type, bj::object content) {
    bj::object data{{"type", type}, {"content", std::move(content)}};
    return bj::object{{"account_data", {{"events", bj::array{data}}}}};
}

}  // namespace

// Who may bring the user into a room: bridges into their own portals, service accounts,
// true two-person chats, and everyone else by the group-invite setting.
TEST_F(CoreFixture, InvitationsAreJoinedByWhoSentThemAndTheGroupInviteSetting) {
    Session session(core);
    const QString anna = u"@anna:ravlen.test"_s;
    const QString telegramBot = u"@telegram=bot:ravlen.test"_s;
    const QString stranger = u"@s:ravlen.test"_s;
    // Anna is listed in m.direct. Under the contacts setting her group invitation is joined and
    // the stranger's is not.
    apply(accountSync("m.direct", {{json::fromQString(anna), bj::array{"!dm-with-anna:x"}}}));
    struct Case {
        const char* name;
        const char* setting;
        Invitation invitation;
        bool join;
    };
    // A bridge account's room is joined only when the bridge itself sent the invitation. An
    // invitation marked direct is still refused under nobody when the room has a name or another
    // member. With no inviter known, only everybody lets it in.
    const Case cases[] = {
        {"a portal its bridge invited to", "nobody", invitation(telegramBot, telegramBot), true},
        {"a portal someone else invited to", "everybody", invitation(telegramBot, anna), false},
        {"a service account's invitation", "nobody", invitation(u"@x:ravlen.test"_s, u"@ravlen=bot:ravlen.test"_s),
         true},
        {"a real direct chat", "nobody", invitation(anna, anna, true), true},
        {"a named group marked direct", "nobody", invitation(anna, anna, true, u"Crypto deals"_s), false},
        {"a group of several marked direct", "nobody", invitation(anna, anna, true, {}, {u"@c:ravlen.test"_s}), false},
        {"a group from a contact", "contacts", invitation(anna, anna, false, u"Party"_s), true},
        {"a group from a stranger", "contacts", invitation(stranger, stranger, false, u"Party"_s), false},
        {"no inviter known, contacts only", "contacts", invitation(anna, std::nullopt), false},
        {"no inviter known, everybody", "everybody", invitation(anna, std::nullopt), true},
        {"a group from anyone, everybody", "everybody", invitation(stranger, stranger, false, u"Party"_s), true},
    };
    int n = 0;
    for (const auto& c : cases) {
        // The setting is applied again before each row, so every row sees its own.
        apply(accountSync("com.ravlen.privacy", {{"group_invites", c.setting}}));
        // A new room id per row keeps earlier rows' rooms out of the way: !invite1:x, !invite2:x
        // and on.
        const QString roomId = u"!invite%1:x"_s.arg(++n);
        apply(inviteSync(roomId, c.invitation));
        const auto room = core->client->room(roomId);
        ASSERT_TRUE(room) << c.name;
        EXPECT_EQ(session.mayJoin(*room), c.join) << c.name;
    }
}

// A local update (such as an echo marked failed) runs no chore that talks to the server.
TEST_F(CoreFixture, ALocalSyncRunsNoServerChores) {
    auto session = std::make_shared<Session>(core);
    // An update with no next_batch leaves the two server chores unflagged, while the upload-limit
    // flag is already set.
    session->afterSync(matrix::parseSyncUpdate(bj::object{}));
    EXPECT_FALSE(session->flags.clientInfoTold);
    EXPECT_FALSE(session->flags.deviceNameEnsured);
    EXPECT_TRUE(session->flags.uploadLimitAsked);
    // A next_batch makes it a server sync, and both chores are flagged.
    session->afterSync(matrix::parseSyncUpdate(bj::object{{"next_batch", "s1"}}));
    EXPECT_TRUE(session->flags.clientInfoTold);
    EXPECT_TRUE(session->flags.deviceNameEnsured);
}
