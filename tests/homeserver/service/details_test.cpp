/*
 * Exercises the service's chat-details stream against a live test homeserver. The first test
 * builds a group with hand-set power levels and checks the emitted ChatDetails for permissions,
 * member roles and order. It then follows the details through a saved contact name and a leave.
 * The second test drives a DetailsWatch directly: it forwards sync state to the watch and injects
 * local syncs of member events. It checks that a burst becomes one look that either inserts
 * members or re-sorts them, and that repeating identical events emits nothing.
 */
#include "service_account.h"

#include "platform/matrix/room_ops.h"

using namespace servicetest;
using testsupport::runTask;
using testsupport::spinUntil;

namespace {

// Linear search of the member list. Returns a pointer into details, valid only while that object
// lives, or null when the user is not a member.
const ChatMember* memberOf(const ChatDetails& details, const QString& userId) {
    for (const auto& m : details.members)
        if (m.userId == userId) return &m;
    return nullptr;
}

// Builds a join event for userId with a display name. n makes the event id distinct, e.g. n = 3
// gives $burst3.
bj::object memberEvent(const QString& userId, const QString& name, int n) {
    return bj::object{
        {"type", "m.room.member"},         {"state_key", json::toValue(userId)},
        {"sender", json::toValue(userId)}, {"event_id", json::toValue(u"$burst%1"_s.arg(n))},
        {"origin_server_ts", 1},           {"content", {{"membership", "join"}, {"displayname", json::toValue(name)}}}};
}

// A local sync that sets the member events of `count` users of the room at once.
bj::object memberBurst(const QString& roomId, int from, int count) {
    // Covers users from to from+count-1, e.g. from 10 and count 40 give @burst10 to @burst49, so a
    // later burst adds new members instead of repeating earlier ones.
    bj::array events;
    for (int i = from; i < from + count; ++i)
        events.push_back(memberEvent(u"@burst%1:ravlen.test"_s.arg(i), u"Burst %1"_s.arg(i), i));
    bj::object join;
    // Keyed by room id under rooms.join, the shape of a sync response, so the injected events
    // arrive as state of that joined room.
    join[json::fromQString(roomId)] = bj::object{{"state", {{"events", std::move(events)}}}};
    return bj::object{{"rooms", {{"join", std::move(join)}}}};
}

}  // namespace

TEST(ServiceDetails, MembersRolesAndPowersOfAGroupAndTheirChanges) {
    REQUIRE_HOMESERVER(server);
    useTestServer(server);
    auto account = signedInService(server, u"owner"_s);
    const auto admin = runTask(server.registerUser(u"admin"_s));
    const auto plain = runTask(server.registerUser(u"plain"_s));
    const auto guest = runTask(server.registerUser(u"guest"_s));
    const Caller me = userCaller(server, account->user);
    // The guest is invited but never joins, which is why joinedCount is 3 below while members
    // holds 4.
    const QString roomId = me.createRoom(bj::object{
        {"name", "Team"},
        {"invite", bj::array{json::toValue(admin.userId), json::toValue(plain.userId), json::toValue(guest.userId)}}});
    userCaller(server, admin).join(roomId);
    userCaller(server, plain).join(roomId);
    // Levels without a kick entry: kick counts as 50. The creator stands above them all.
    bj::object users{{json::fromQString(admin.userId), 50},
                     {json::fromQString(plain.userId), 49},
                     {json::fromQString(guest.userId), 99}};
    // The empty state key makes this the room's single power-levels event, replacing the defaults.
    // It has no kick entry and puts the avatar event at 101, above the usual top level.
    me.call("PUT", u"/rooms/%1/state/m.room.power_levels/"_s.arg(roomId),
            bj::object{{"users", users},
                       {"events", {{"m.room.avatar", 101}, {"m.room.power_levels", 100}}},
                       {"state_default", 50},
                       {"invite", 0}});
    ASSERT_TRUE(account->waitForRoom(roomId, matrix::Membership::join));

    std::vector<std::optional<ChatDetails>> seen;
    auto subscription = account->service->watchChatDetails(roomId).listen(
        [&](const std::optional<ChatDetails>& d) { seen.push_back(d); });
    // Waits for details that reflect the PUT above rather than an earlier emission made with the
    // server defaults. The PUT is identified by four members, kick at 50 and plain at 49.
    ASSERT_TRUE(spinUntil(
        [&] {
            return !seen.empty() && seen.back() && seen.back()->members.size() == 4 && seen.back()->kickLevel == 50 &&
                   memberOf(*seen.back(), plain.userId) && memberOf(*seen.back(), plain.userId)->powerLevel == 49;
        },
        20s));
    const ChatDetails details = *seen.back();
    EXPECT_GE(details.ownPowerLevel, 100);
    EXPECT_TRUE(details.canRename);
    EXPECT_TRUE(details.canChangeAvatar);  // 101 needed, but the creator is above every level
    EXPECT_TRUE(details.canInvite);
    EXPECT_FALSE(details.isDirect);
    EXPECT_EQ(details.joinedCount(), 3);
    EXPECT_TRUE(memberOf(details, guest.userId)->invited);
    QList<MemberRole> roles;
    for (const auto& m : details.members) roles.append(m.role());
    // Owner first, then two admins (the users at 50 and 99), then plain at 49 as a member: roles
    // order the list before names do.
    EXPECT_EQ(roles, (QList<MemberRole>{MemberRole::owner, MemberRole::admin, MemberRole::admin, MemberRole::member}));
    EXPECT_EQ(details.members.first().userId, account->user.userId);
    // The owner stands above the guest's 99, so removing the guest is allowed.
    EXPECT_TRUE(details.canRemove(*memberOf(details, guest.userId)));

    // A saved contact name rebuilds the members with the new name.
    runTask(account->service->setContactName(plain.userId, ContactName{u"Zed"_s, {}}), 20s);
    ASSERT_TRUE(spinUntil([&] { return seen.back() && memberOf(*seen.back(), plain.userId)->name == u"Zed"_s; }, 20s));

    // Leaving the chat: the next look gives none.
    runTask(matrix::room_ops::leave(account->client, roomId), 20s);
    ASSERT_TRUE(spinUntil([&] { return !seen.back().has_value(); }, 20s));
}

TEST(ServiceDetails, ABurstOfMemberChangesIsOneLookWithInsertsOrOneSort) {
    REQUIRE_HOMESERVER(server);
    useTestServer(server);
    auto account = signedInService(server, u"burst"_s);
    const Caller me = userCaller(server, account->user);
    const QString roomId = me.createRoom(bj::object{{"name", "Burst"}});
    ASSERT_TRUE(account->waitForRoom(roomId, matrix::Membership::join));
    Core& core = account->service->core();

    std::vector<std::optional<ChatDetails>> seen;
    // Built by hand rather than through watchChatDetails, so its looks, insertedLastLook and
    // sortedLastLook counters can be read.
    auto watch = std::make_shared<DetailsWatch>(account->service->core().shared_from_this(), roomId,
                                                [&](const std::optional<ChatDetails>& d) { seen.push_back(d); });
    // The watch learns of state only through stateSet, so this forwards every state event of every
    // joined room in each sync to it.
    auto feed = core.client->syncs().listen([&](const matrix::SyncUpdatePtr& sync) {
        for (const auto& room : sync->join)
            for (const auto& e : room.state) watch->stateSet(room.roomId, *e);
    });
    watch->look();
    ASSERT_TRUE(spinUntil([&] { return !seen.empty() && seen.back(); }, 20s));
    // Without this pause, late echoes of the room's creation could land during the burst and add
    // looks, spoiling the count checked below.
    testsupport::spinFor(1000ms);  // the server's own echoes settle
    const auto firstMembers = seen.back()->members;

    const int looks = watch->looks;
    runTask(core.client->applyLocalSync(memberBurst(roomId, 0, 10)));
    ASSERT_TRUE(spinUntil([&] { return seen.back()->members.size() == firstMembers.size() + 10; }, 10s));
    // Ten member events in one sync give a single look that inserts all ten, not ten looks.
    EXPECT_EQ(watch->looks, looks + 1);
    EXPECT_EQ(watch->insertedLastLook, 10);
    EXPECT_FALSE(watch->sortedLastLook);
    const auto& members = seen.back()->members;
    EXPECT_TRUE(std::is_sorted(members.begin(), members.end(), [](const ChatMember& a, const ChatMember& b) {
        return a.role() != b.role() ? a.role() < b.role() : a.name.toLower() < b.name.toLower();
    }));

    // Forty new members at once are expected to make the look re-sort the whole list instead of
    // inserting each one.
    runTask(core.client->applyLocalSync(memberBurst(roomId, 10, 40)));
    ASSERT_TRUE(spinUntil([&] { return seen.back()->members.size() == firstMembers.size() + 50; }, 10s));
    EXPECT_TRUE(watch->sortedLastLook);

    // The same member events again change nothing: no new list, no emission.
    const size_t emitted = seen.size();
    // Users 0 to 9 again, with the same names and event ids, so every member already matches what
    // the watch holds.
    runTask(core.client->applyLocalSync(memberBurst(roomId, 0, 10)));
    testsupport::spinFor(300ms);
    EXPECT_EQ(seen.size(), emitted);
    watch->close();
}
