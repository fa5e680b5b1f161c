/*
 * Runs the service against a live test homeserver. Each test registers a user, opens a
 * ServiceAccount on it and watches the service's streams through Seen, which records every value a
 * stream delivers from the moment it is listened to. The first test signs in by login token, then
 * polls with spinUntil until three things appear after the first syncs: the client-info account
 * data, the device display name and two override push rules. The second closes and reopens one
 * account to check that the stored session comes back signed in with its rooms. The third sets a
 * group-invite privacy rule and checks which invitations end joined and which end left.
 */
#include "service_account.h"

#include "platform/matrix/push_rules.h"

using namespace servicetest;
using testsupport::runTask;
using testsupport::spinUntil;

namespace {

// The values a stream gave so far.
template <typename T>
struct Seen {
    // Values in delivery order, including any value the stream hands over at once inside listen;
    // the checks made right after construction read exactly that.
    QList<T> values;
    // Kept as a member so the listener, which captures this, ends when the Seen is destroyed.
    async::Subscription subscription;
    explicit Seen(const async::Stream<T>& stream) {
        subscription = stream.listen([this](const T& v) { values.append(v); });
    }
};

}  // namespace

TEST(ServiceSession, SignsInByLoginTokenAndTellsTheServerWhoItIs) {
    REQUIRE_HOMESERVER(server);
    useTestServer(server);
    ServiceAccount account;
    account.user = runTask(server.registerUser(u"jwt"_s));
    account.open(server);
    Seen<bool> loggedIn(account.service->loggedIn());
    // A single false, delivered at once as the current value when Seen starts listening.
    ASSERT_EQ(loggedIn.values, QList<bool>{false});  // no stored session

    // A malformed token must be refused with signInRejected and must leave loggedIn alone, because
    // the next check expects the list to hold only false before the real login appends true.
    try {
        runTask(account.service->loginWithToken(u"not-a-token"_s), 20s);
        ADD_FAILURE() << "a bad login token was taken";
    } catch (const ChatException& e) {
        EXPECT_EQ(e.error(), ChatError::signInRejected);
    }

    // A token the test server issues for this user's localpart; the 20s limit covers the round
    // trip to the server.
    runTask(account.service->loginWithToken(server.jwtFor(account.localpart())), 20s);
    EXPECT_EQ(loggedIn.values, (QList<bool>{false, true}));
    EXPECT_EQ(account.client->userId(), account.user.userId);

    // After the first syncs: the platform it runs on, the device name to match, the call rules.
    const Caller me = Caller{server.url(), account.client->accessToken(), {}};
    const QString infoPath = u"/user/%1/account_data/com.ravlen.client_info"_s.arg(account.user.userId);
    // Waits until the client has seen the account data arrive before asking the server for it, so
    // the GET does not run ahead of the write.
    ASSERT_TRUE(spinUntil([&] { return account.client->accountData(u"com.ravlen.client_info"_s) != nullptr; }, 20s));
    // The whole object must match, so an extra or missing key fails the test.
    EXPECT_EQ(me.call("GET", infoPath), (bj::object{{"version", "2.1.70"}, {"build", 118}, {"platform", "linux"}}));
    // Polled on the server until the display name matches; a single read could come before the
    // rename lands.
    ASSERT_TRUE(spinUntil(
        [&] {
            const auto device = me.call("GET", u"/devices/"_s + account.client->deviceId());
            return json::readString(device, "display_name").value == u"Nolm by Ravlen Linux"_s;
        },
        20s));
    // ruleSet can be empty before push rules arrive, hence the null check; both override rules
    // must be present before the test goes on.
    ASSERT_TRUE(spinUntil(
        [&] {
            const auto rules = account.service->core().pushRules->ruleSet();
            return rules && rules->find(matrix::PushRuleKind::override, u"com.ravlen.call"_s) &&
                   rules->find(matrix::PushRuleKind::override, u"com.ravlen.tg_call"_s);
        },
        20s));
    const auto tgCall =
        account.service->core().pushRules->ruleSet()->find(matrix::PushRuleKind::override, u"com.ravlen.tg_call"_s);
    // find is used without a null check because the wait above only ends once this rule exists.
    EXPECT_EQ(tgCall->conditions.size(), 2);
}

// Reopening the same ServiceAccount after close must restore the session from storage: loggedIn
// starts at true and the room is known straight away.
TEST(ServiceSession, AStoredSessionStartsSignedInWithItsChatsKnown) {
    REQUIRE_HOMESERVER(server);
    useTestServer(server);
    auto account = signedInService(server, u"restore"_s);
    const Caller me{server.url(), account->client->accessToken(), {}};
    const QString roomId = me.createRoom(bj::object{{"name", "Kept"}});
    // Waits for the join to reach the client, so the room is part of what close keeps.
    account->waitForRoom(roomId, matrix::Membership::join);
    account->close();

    account->open(server);
    Seen<bool> loggedIn(account->service->loggedIn());
    EXPECT_EQ(loggedIn.values, QList<bool>{true});
    EXPECT_TRUE(account->service->core().chatsKnown);  // from the stored rooms, before any sync
    EXPECT_TRUE(account->client->room(roomId));
    Seen<ConnectionStatus> status(account->service->connectionStatus());
    // Status values are collected from the moment of listening; the test passes once connected
    // appears anywhere in the list, whatever states came before it.
    ASSERT_TRUE(spinUntil([&] { return status.values.contains(ConnectionStatus::connected); }, 20s));
}

// Invitations are answered by who sent them and the group-invite setting; the flag an
// inviter sets on a group invitation does not make it a direct chat.
TEST(ServiceSession, InvitationsAreJoinedOrDeclinedByTheRules) {
    REQUIRE_HOMESERVER(server);
    useTestServer(server);
    auto account = signedInService(server, u"invited"_s);
    const QString me = account->user.userId;
    const Caller own{server.url(), account->client->accessToken(), {}};
    // Refuses group invites from everybody. The wait below makes sure the service has this setting
    // before any invitation arrives, or the group case would be decided without it.
    own.call("PUT", u"/user/%1/account_data/com.ravlen.privacy"_s.arg(me), bj::object{{"group_invites", "nobody"}});
    ASSERT_TRUE(spinUntil([&] { return account->client->accountData(u"com.ravlen.privacy"_s) != nullptr; }, 20s));

    const auto anna = userCaller(server, runTask(server.registerUser(u"anna"_s)));
    // A trusted private chat marked direct: expected to be joined.
    const QString dm = anna.createRoom(
        bj::object{{"preset", "trusted_private_chat"}, {"is_direct", true}, {"invite", bj::array{json::toValue(me)}}});
    // Has a name and the private_chat preset, yet is_direct is set; it is expected to be treated
    // as a group and declined under the nobody setting.
    const QString group = anna.createRoom(bj::object{
        {"name", "Deals"}, {"preset", "private_chat"}, {"is_direct", true}, {"invite", bj::array{json::toValue(me)}}});
    // A bridge bot's room with no name, preset or direct flag: expected to be joined even under
    // the nobody setting.
    const auto telegramBot = bridgeCaller(server, u"telegram"_s, u"telegram=bot"_s);
    const QString portal = telegramBot.createRoom(bj::object{{"invite", bj::array{json::toValue(me)}}});

    EXPECT_TRUE(account->waitForRoom(dm, matrix::Membership::join));
    EXPECT_TRUE(account->waitForRoom(portal, matrix::Membership::join));
    // Declining shows up on the client as leave membership.
    EXPECT_TRUE(account->waitForRoom(group, matrix::Membership::leave)) << "a named group marked direct";
}
