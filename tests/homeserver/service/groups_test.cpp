/*
 * Tests creating, changing, leaving and deleting groups, along with muting and read markers,
 * through the service against a live test homeserver. Results are checked both in the client's
 * local rooms and by asking the server directly through a Caller. Small helpers count timeline
 * events of one type, look for a room push rule and read the mute account data. Several tests stop
 * sync to show that the service's own changes are visible locally without waiting for the server's
 * echo.
 */
#include "service_account.h"

#include "data/content/own_group.h"
#include "data/content/timed_mute.h"
#include "data/matrix/groups.h"
#include "platform/matrix/push_rules.h"

#include <QElapsedTimer>
#include <QFile>

using namespace servicetest;
using testsupport::runTask;
using testsupport::spinUntil;

namespace {

// Writes a small image into dir for use as a group photo and returns its path.
QString writePicture(const QTemporaryDir& dir) {
    const QString path = dir.filePath(u"face.png"_s);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    // A PNG signature is enough for the type to be guessed from the bytes.
    file.write(QByteArray::fromHex("89504e470d0a1a0a0000000d49484452000000010000000108060000001f15c489"));
    return path;
}

// Counts events of the given type among the room's first 100 timeline events, read forwards, which
// covers the creation state of a new room.
int stateCount(const Caller& caller, const QString& roomId, const QString& type) {
    const auto answer = caller.call("GET", u"/rooms/%1/messages?dir=f&limit=100"_s.arg(roomId));
    int n = 0;
    if (const auto* chunk = json::readArray(answer, "chunk"))
        for (const auto& e : *chunk)
            if (json::readString(e.as_object(), "type").value == type) ++n;
    return n;
}

// True when the global room rules hold one whose rule_id is the room id. False when there is no
// such rule or the global or room section is absent.
bool hasRoomRule(const Caller& caller, const QString& roomId) {
    const auto rules = caller.call("GET", u"/pushrules/"_s);
    const auto* global = json::readObject(rules, "global");
    const auto* room = global ? json::readArray(*global, "room") : nullptr;
    if (room)
        for (const auto& r : *room)
            if (json::readString(r.as_object(), "rule_id").value == roomId) return true;
    return false;
}

// Reads the per-room timed-mute account data at the server. The unmute checks below expect an
// empty answer once it is cleared.
bj::object muteAtServer(const Caller& caller, const QString& userId, const QString& roomId) {
    return caller.call("GET", u"/user/%1/rooms/%2/account_data/com.ravlen.mute"_s.arg(userId, roomId));
}

}  // namespace

TEST(ServiceGroups, ANewGroupHasItsLevelsAndOnePictureAndMembersComeAndGo) {
    REQUIRE_HOMESERVER(server);
    useTestServer(server);
    auto account = signedInService(server, u"founder"_s);
    const Caller me = userCaller(server, account->user);
    const auto anna = runTask(server.registerUser(u"anna"_s));
    const auto boris = runTask(server.registerUser(u"boris"_s));

    OutgoingFile photo;
    photo.path = writePicture(account->dir);
    // Anna is invited at creation, and the padded name is expected to come out trimmed.
    const QString group = runTask(account->service->createGroup(photo, {anna.userId}, u"  Friends  "_s), 30s);
    ASSERT_TRUE(account->client->room(group));
    // Exactly one avatar event, so the photo is set once, not again after creation.
    EXPECT_EQ(stateCount(me, group, u"m.room.avatar"_s), 1);
    const auto name = me.call("GET", u"/rooms/%1/state/m.room.name/"_s.arg(group));
    EXPECT_EQ(json::readString(name, "name").value, u"Friends"_s);
    auto levels = me.call("GET", u"/rooms/%1/state/m.room.power_levels/"_s.arg(group));
    // The server adds the creator at 100 and the notifications default; the rest is ours.
    auto expected = own_group::newGroupLevels();
    // Compared one key at a time with sameJson, so a failure names the differing key.
    for (const auto& key :
         {"events", "users_default", "events_default", "state_default", "invite", "kick", "ban", "redact"})
        EXPECT_TRUE(matrix_chat_service::sameJson(levels[key], expected[key])) << key;
    const auto members = me.call("GET", u"/rooms/%1/members"_s.arg(group));
    EXPECT_NE(json::writeString(members).indexOf(anna.userId), -1);

    // No photo and no invitees: the other group shape.
    const QString plain = runTask(account->service->createGroup(std::nullopt, {}, u"Plain"_s), 30s);
    EXPECT_EQ(stateCount(me, plain, u"m.room.avatar"_s), 0);  // no initial state without a photo

    // Adding a member invites them, and removing an invited member turns the membership into
    // leave.
    runTask(account->service->addMember(group, boris.userId), 20s);
    auto member = me.call("GET", u"/rooms/%1/state/m.room.member/%2"_s.arg(group, boris.userId));
    EXPECT_EQ(json::readString(member, "membership").value, u"invite"_s);
    runTask(account->service->removeMember(group, boris.userId), 20s);
    member = me.call("GET", u"/rooms/%1/state/m.room.member/%2"_s.arg(group, boris.userId));
    EXPECT_EQ(json::readString(member, "membership").value, u"leave"_s);
    runTask(account->service->renameChat(group, u" Best friends "_s), 20s);
    EXPECT_EQ(json::readString(me.call("GET", u"/rooms/%1/state/m.room.name/"_s.arg(group)), "name").value,
              u"Best friends"_s);

    // Polls, because the local room changes only when the leave reaches the client. A room the
    // client has dropped also counts as left.
    runTask(account->service->leaveChat(plain), 20s);
    ASSERT_TRUE(spinUntil(
        [&] {
            const auto r = account->client->room(plain);
            return !r || r->membership != matrix::Membership::join;
        },
        20s));
    // A chat the server already forgot for the user: gone here too, and no failure.
    runTask(account->service->leaveChat(group), 20s);
    // A Caller on the account's own access token acts as the same user, outside the service.
    const Caller raw{server.url(), account->client->accessToken(), {}};
    // The group was left just above, so forgetting it now removes it from the server's view for
    // this user.
    raw.call("POST", u"/rooms/%1/forget"_s.arg(group), bj::object{});
    const QString third = runTask(account->service->createGroup(std::nullopt, {}, u"Third"_s), 30s);
    // The third group is left and forgotten at the server first, so leaveChat below meets a room
    // the server no longer has for the user and must still finish without failing.
    raw.call("POST", u"/rooms/%1/leave"_s.arg(third), bj::object{});
    raw.call("POST", u"/rooms/%1/forget"_s.arg(third), bj::object{});
    runTask(account->service->leaveChat(third), 20s);
    EXPECT_FALSE(account->client->room(third) && account->client->room(third)->membership == matrix::Membership::join);
}

TEST(ServiceGroups, MutesArePushRulesOrATimedMuteAndTheyReplaceEachOther) {
    REQUIRE_HOMESERVER(server);
    useTestServer(server);
    auto account = signedInService(server, u"muter"_s);
    const Caller me = userCaller(server, account->user);
    const QString roomId = me.createRoom(bj::object{{"name", "Loud"}});
    ASSERT_TRUE(account->waitForRoom(roomId, matrix::Membership::join));

    // A plain mute is stored as a room push rule and shows locally as mentionsOnly.
    runTask(account->service->setMuted(roomId, true), 20s);
    EXPECT_TRUE(hasRoomRule(me, roomId));
    EXPECT_EQ(account->service->core().pushRules->roomState(roomId), matrix::RoomNotificationState::mentionsOnly);

    // A timed mute takes the place of the mute for good.
    runTask(account->service->muteFor(roomId, std::chrono::hours(1)), 20s);
    EXPECT_FALSE(hasRoomRule(me, roomId));
    const auto until = muteAtServer(me, account->user.userId, roomId);
    ASSERT_TRUE(until.contains("until"));
    // until is in milliseconds since the epoch. One hour ahead is now plus 3600000, with a minute
    // of slack for slow runs.
    const qint64 end = until.at("until").to_number<qint64>();
    EXPECT_NEAR(double(end), double(QDateTime::currentMSecsSinceEpoch() + 3600000), 60000.0);
    // Readers see it before the next sync.
    const auto local = account->client->room(roomId)->accountData.value(u"com.ravlen.mute"_s);
    ASSERT_TRUE(local);
    EXPECT_EQ(timed_mute::timedMuteEnd(local->content)->toMSecsSinceEpoch(), end);
    EXPECT_TRUE(account->service->core().isMuted(*account->client->room(roomId)));

    // Unmuting clears the timed mute as well.
    runTask(account->service->setMuted(roomId, false), 20s);
    // Both forms are gone: the timed-mute data is emptied and no push rule is left.
    EXPECT_TRUE(muteAtServer(me, account->user.userId, roomId).empty());
    EXPECT_FALSE(hasRoomRule(me, roomId));
    EXPECT_FALSE(account->service->core().isMuted(*account->client->room(roomId)));
}

TEST(ServiceGroups, DeletingChatsLeavesAndForgetsThemAndTheMemoryFiguresCountRooms) {
    REQUIRE_HOMESERVER(server);
    useTestServer(server);
    auto account = signedInService(server, u"deleter"_s);
    const Caller me = userCaller(server, account->user);
    const QString roomId = me.createRoom(bj::object{{"name", "Old"}});
    ASSERT_TRUE(account->waitForRoom(roomId, matrix::Membership::join));
    // Taken while no chat is open, hence open is 0 and the room and member counts are at least 1.
    const auto figures = account->service->memory();
    EXPECT_GE(figures.rooms, 1);
    EXPECT_GE(figures.members, 1);
    EXPECT_EQ(figures.open, 0);

    // Deleting leaves the room and forgets it, so the server no longer lists it as joined.
    runTask(account->service->deleteChat(roomId), 20s);
    const auto left = account->client->room(roomId);
    EXPECT_TRUE(!left || left->membership != matrix::Membership::join);
    const auto joined = me.call("GET", u"/joined_rooms"_s);
    EXPECT_EQ(json::writeString(joined).indexOf(roomId), -1);
    // A chat the client does not know is no failure.
    runTask(account->service->deleteChat(u"!unknown:ravlen.test"_s), 20s);
}

// Two quick opposite changes: the second is judged on what the first left, and both show
// before any sync (this device does not sync meanwhile), so the user's last action wins.
TEST(ServiceGroups, QuickOppositeChangesEndAsTheLastOneSays) {
    REQUIRE_HOMESERVER(server);
    useTestServer(server);
    auto account = signedInService(server, u"hasty"_s);
    const Caller me = userCaller(server, account->user);
    const QString roomId = me.createRoom(bj::object{{"name", "Quick"}});
    ASSERT_TRUE(account->waitForRoom(roomId, matrix::Membership::join));
    // With sync stopped, every check below can pass only from what the service itself writes into
    // the local state.
    account->client->stopSync();
    const auto room = [&] { return account->client->room(roomId); };
    const auto markedUnread = [&] {
        const auto data = room()->accountData.value(u"m.marked_unread"_s);
        return data && json::readBool(data->content, "unread").value == true;
    };

    {
        // Both tasks exist before either is awaited, so the unmute is issued while the mute may
        // still be pending. It must be judged on the state the mute leaves behind.
        auto mute = account->service->setMuted(roomId, true);
        auto unmute = account->service->setMuted(roomId, false);
        runTask(std::move(mute), 20s);
        runTask(std::move(unmute), 20s);
    }
    EXPECT_FALSE(hasRoomRule(me, roomId));
    EXPECT_FALSE(account->service->core().isMuted(*room())) << "unmuted, before any sync";
    {
        auto unmute = account->service->setMuted(roomId, false);
        // Reversed order with the other kind of mute: the timed mute comes last, so it must win.
        auto mute = account->service->muteFor(roomId, std::chrono::hours(1));
        runTask(std::move(unmute), 20s);
        runTask(std::move(mute), 20s);
    }
    EXPECT_TRUE(muteAtServer(me, account->user.userId, roomId).contains("until"));
    EXPECT_TRUE(account->service->core().isMuted(*room()));

    // Marks the chat unread first, so the markRead below has something to clear before the
    // markUnread that follows.
    runTask(account->service->markUnread(roomId, true), 20s);
    ASSERT_TRUE(markedUnread());
    {
        auto read = account->service->markRead(roomId);
        auto unread = account->service->markUnread(roomId, true);
        runTask(std::move(read), 20s);
        runTask(std::move(unread), 20s);
    }
    // The last action was markUnread, so the flag must be set both locally and at the server.
    EXPECT_TRUE(markedUnread());
    const auto atServer =
        me.call("GET", u"/user/%1/rooms/%2/account_data/m.marked_unread"_s.arg(account->user.userId, roomId));
    EXPECT_EQ(json::readBool(atServer, "unread").value, true);
}

// A sync that does not bring the new group (this device does not sync now) holds the caller
// for a bounded time only.
TEST(ServiceGroups, ANewGroupIsAnsweredInBoundedTimeWithoutASync) {
    REQUIRE_HOMESERVER(server);
    useTestServer(server);
    auto account = signedInService(server, u"quietfounder"_s);
    ASSERT_TRUE(spinUntil([&] { return account->service->core().chatsKnown; }, 20s));
    account->client->stopSync();
    // Shortened so that waiting for a sync that cannot come ends quickly, well within the
    // 10-second bound checked below.
    account->service->groups().newRoomWait = std::chrono::milliseconds(1500);
    QElapsedTimer clock;
    clock.start();
    const QString group = runTask(account->service->createGroup(std::nullopt, {}, u"Quiet"_s), 20s);
    // A room id still comes back even though the sync never delivered the new room.
    EXPECT_FALSE(group.isEmpty());
    EXPECT_LT(clock.elapsed(), 10000);
}
