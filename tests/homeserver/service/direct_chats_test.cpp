/*
 * Tests starting direct chats and searching for people through the service, against a live test
 * homeserver. Direct chats are checked at the server: the invite, the m.direct account data entry,
 * reuse when the same person is asked for again, the error for an unknown user, and several
 * requests made together. People search is checked for a blank query, the profile fields returned
 * and the exclusion of the searcher.
 */
#include "service_account.h"

using namespace servicetest;
using testsupport::runTask;
using testsupport::spinUntil;

TEST(ServiceDirectChats, ABareNameInMixedCaseFindsTheUserAndTheDirectChatIsReused) {
    REQUIRE_HOMESERVER(server);
    useTestServer(server);
    auto account = signedInService(server, u"talker"_s);
    const auto anna = runTask(server.registerUser(u"anna"_s));
    // Strips the leading @ and the :server part, e.g. @anna:host gives anna.
    const QString local = anna.userId.mid(1).section(u':', 0, 0);

    // The bare localpart, padded with spaces and in upper case, must still resolve to the
    // registered user.
    const QString roomId = runTask(account->service->startDirectChat(u"  "_s + local.toUpper() + u" "_s), 30s);
    const auto room = account->client->room(roomId);
    ASSERT_TRUE(room);
    EXPECT_EQ(room->membership, matrix::Membership::join);
    const Caller me = userCaller(server, account->user);
    const auto invited = me.call("GET", u"/rooms/%1/state/m.room.member/%2"_s.arg(roomId, anna.userId));
    EXPECT_EQ(json::readString(invited, "membership").value, u"invite"_s);
    // A new direct chat is expected to be unencrypted.
    EXPECT_FALSE(account->client->room(roomId)->isEncrypted());
    const auto direct = me.call("GET", u"/user/%1/account_data/m.direct"_s.arg(account->user.userId));
    EXPECT_NE(json::writeString(direct).indexOf(roomId), -1);

    // Waits until the client's own copy of m.direct names the room before asking again, so reuse
    // can be judged on it.
    ASSERT_TRUE(spinUntil(
        [&] {
            const auto data = account->client->accountData(u"m.direct"_s);
            return data && json::writeString(data->content).contains(roomId);
        },
        20s));
    // The full id, only trimmed, finds the same chat and makes no other.
    EXPECT_EQ(runTask(account->service->startDirectChat(u" "_s + anna.userId), 20s), roomId);

    // A well-formed id of an unregistered user must fail with userNotFound. Reaching ADD_FAILURE
    // means nothing was thrown.
    try {
        runTask(account->service->startDirectChat(u"@nobody-here:"_s + server.serverName()), 20s);
        ADD_FAILURE() << "no failure";
    } catch (const ChatException& e) {
        EXPECT_EQ(e.error(), ChatError::userNotFound);
    }
}

TEST(ServiceDirectChats, PeopleSearchSkipsTheUserAndNamesByTheLocalPart) {
    REQUIRE_HOMESERVER(server);
    useTestServer(server);
    auto account = signedInService(server, u"seeker"_s);
    const auto zed = runTask(server.registerUser(u"zedsearch"_s));
    const Caller zedCaller = userCaller(server, zed);
    zedCaller.call("PUT", u"/profile/%1/displayname"_s.arg(zed.userId), bj::object{{"displayname", "Zed Z"}});
    zedCaller.call("PUT", u"/profile/%1/avatar_url"_s.arg(zed.userId),
                   bj::object{{"avatar_url", "https://example.org/a.png"}});
    // The directory lists users who share a room with the searcher (or are public).
    const QString roomId = zedCaller.createRoom(bj::object{{"invite", bj::array{json::toValue(account->user.userId)}}});
    ASSERT_TRUE(account->waitForRoom(roomId, matrix::Membership::join));

    // A query of only spaces gives an empty result.
    EXPECT_TRUE(runTask(account->service->searchPeople(u"   "_s), 20s).isEmpty());
    QList<Person> found;
    // The user directory can lag behind the shared room, so the search is retried until it returns
    // someone.
    ASSERT_TRUE(spinUntil(
        [&] {
            found = runTask(account->service->searchPeople(u"zedsearch"_s), 20s);
            return !found.isEmpty();
        },
        20s));
    EXPECT_EQ(found[0].userId, zed.userId);
    EXPECT_EQ(found[0].displayName, u"Zed Z"_s);
    // The avatar set above is an https address, so the service gives no avatar for it.
    EXPECT_FALSE(found[0].avatar);  // not an mxc address
    // Searching for the searcher's own localpart must never return the searcher.
    for (const auto& p : runTask(account->service->searchPeople(account->localpart()), 20s))
        EXPECT_NE(p.userId, account->user.userId);
}

// Two calls at once for one person make one chat; quick calls for two people both stay in
// m.direct (each write starts from the one before it).
TEST(ServiceDirectChats, CallsAtOnceMakeOneChatPerPersonAndKeepEveryEntry) {
    REQUIRE_HOMESERVER(server);
    useTestServer(server);
    auto account = signedInService(server, u"eager"_s);
    const auto anna = runTask(server.registerUser(u"anna"_s));
    const auto boris = runTask(server.registerUser(u"boris"_s));
    // Waits until the chat list is known, so existing chats can be looked up before new ones are
    // made.
    ASSERT_TRUE(spinUntil([&] { return account->service->core().chatsKnown; }, 20s));

    // All three calls are made before any result is awaited.
    auto first = account->service->startDirectChat(anna.userId);
    auto second = account->service->startDirectChat(anna.userId);
    auto other = account->service->startDirectChat(boris.userId);
    const QString a1 = runTask(std::move(first), 60s);
    const QString a2 = runTask(std::move(second), 60s);
    const QString b = runTask(std::move(other), 60s);
    EXPECT_EQ(a1, a2);
    EXPECT_NE(a1, b);

    const Caller me = userCaller(server, account->user);
    const auto direct = me.call("GET", u"/user/%1/account_data/m.direct"_s.arg(account->user.userId));
    const auto roomsOf = [&](const QString& userId) {
        QStringList ids;
        if (const auto* list = json::readArray(direct, json::fromQString(userId)))
            for (const auto& id : *list) ids.append(json::toQString(id.as_string()));
        return ids;
    };
    // Each person maps to exactly one room. The duplicate call added no second entry, and the
    // write for the second person kept the first person's entry.
    EXPECT_EQ(roomsOf(anna.userId), QStringList{a1});
    EXPECT_EQ(roomsOf(boris.userId), QStringList{b});
}
