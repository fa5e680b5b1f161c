/*
 * Tests how the service presents chats against a live test homeserver. It covers the chat list and
 * incoming-message announcements, catching up after an invitation, read markers and receipts,
 * chats left on another device, the saved-messages chat, typing by members not yet loaded, and
 * sends that fail. Collected subscribes to a service stream and keeps every value, and chatIn
 * searches the latest chat list. Other users act through Callers making raw API requests, and the
 * account's client sometimes stops syncing so that changes happen out of its sight. Most checks
 * wait with spinUntil under a bound because results arrive by sync.
 */
#include "service_account.h"

#include "platform/matrix/matrix_error.h"

#include <QFile>

using namespace servicetest;
using testsupport::runTask;
using testsupport::spinUntil;

namespace {

// Every value a stream gave, kept while the test listens.
template <typename T>
struct Collected {
    // values is declared before subscription, so the subscription is destroyed first and the
    // callback cannot write into a destroyed vector. Because the callback captures this, a
    // Collected must stay in place while it listens.
    std::vector<T> values;
    async::Subscription subscription;
    explicit Collected(const async::Stream<T>& stream)
        : subscription(stream.listen([this](const T& value) { values.push_back(value); })) {}
};

bj::object text(const QString& body) {
    return bj::object{{"msgtype", "m.text"}, {"body", json::toValue(body)}};
}

// Only the latest list counts; no values yet, or the chat missing from that list, give nullopt.
std::optional<ChatSummary> chatIn(const Collected<QList<ChatSummary>>& chats, const QString& id) {
    if (chats.values.empty()) return std::nullopt;
    for (const auto& c : chats.values.back())
        if (c.id == id) return c;
    return std::nullopt;
}

// A room of the account's user and a friend, joined on both sides.
QString sharedRoom(const Caller& me, const Caller& other, const QString& otherId, ServiceAccount& account) {
    const QString roomId = me.createRoom(bj::object{{"name", "Shared"}, {"invite", bj::array{json::toValue(otherId)}}});
    other.join(roomId);
    EXPECT_TRUE(account.waitForRoom(roomId, matrix::Membership::join));
    EXPECT_TRUE(spinUntil([&] { return account.service->core().chatsKnown; }, 20s));
    return roomId;
}

// Returns the new event's id, unlike Caller::send; a fresh UUID transaction id keeps repeated
// bodies apart.
QString sendAndGetId(const Caller& caller, const QString& roomId, const QString& body) {
    const auto answer = caller.call(
        "PUT", u"/rooms/%1/send/m.room.message/%2"_s.arg(roomId, QUuid::createUuid().toString(QUuid::Id128)),
        text(body));
    return json::readString(answer, "event_id").valueOr({});
}

}  // namespace

TEST(ServiceChats, AnotherUsersMessagesReachTheChatListAndAreAnnouncedOnce) {
    REQUIRE_HOMESERVER(server);
    useTestServer(server);
    auto account = signedInService(server, u"listener"_s);
    const auto friendUser = runTask(server.registerUser(u"talker"_s));
    const Caller me = userCaller(server, account->user);
    const Caller other = userCaller(server, friendUser);
    const QString roomId = sharedRoom(me, other, friendUser.userId, *account);
    Collected<QList<ChatSummary>> chats(account->service->watchChats());
    Collected<IncomingMessage> incoming(account->service->incomingMessages());

    const QString first = sendAndGetId(other, roomId, u"hello there"_s);
    ASSERT_TRUE(spinUntil([&] { return !incoming.values.empty(); }, 20s));
    const IncomingMessage& announced = incoming.values.front();
    EXPECT_EQ(announced.chatId, roomId);
    EXPECT_EQ(announced.eventId, first);
    EXPECT_EQ(announced.senderId, friendUser.userId);
    EXPECT_EQ(announced.text, u"hello there"_s);
    EXPECT_EQ(announced.kind, MessageKind::text);
    EXPECT_TRUE(announced.expectsPush);  // the server's push rules notify it
    EXPECT_TRUE(announced.canReply);
    // The last message and an unread count of 1 arrive by sync, possibly after the announcement,
    // hence the wait.
    ASSERT_TRUE(spinUntil(
        [&] {
            const auto chat = chatIn(chats, roomId);
            return chat && chat->lastMessage && chat->lastMessage->text == u"hello there"_s && chat->unreadCount == 1;
        },
        20s));

    // Others write the content: an edit whose new body is a number reads as no text, and an
    // edit is never announced.
    other.send(roomId, u"m.room.message"_s,
               bj::object{{"msgtype", "m.text"},
                          {"body", "* 42"},
                          {"m.new_content", bj::object{{"msgtype", "m.text"}, {"body", 42}}},
                          {"m.relates_to", bj::object{{"rel_type", "m.replace"}, {"event_id", json::toValue(first)}}}});
    // A number where a string body belongs leaves the last message's text empty instead of
    // failing.
    ASSERT_TRUE(spinUntil(
        [&] {
            const auto chat = chatIn(chats, roomId);
            return chat && chat->lastMessage && chat->lastMessage->text.isEmpty();
        },
        20s));
    other.send(roomId, u"m.room.message"_s, text(u"again"_s));
    // The edit was not announced, so the second announcement is the plain message again.
    ASSERT_TRUE(spinUntil([&] { return incoming.values.size() == 2; }, 20s));
    EXPECT_EQ(incoming.values.back().text, u"again"_s);
    testsupport::spinFor(2500ms);  // later syncs announce nothing again
    EXPECT_EQ(incoming.values.size(), 2u);
}

TEST(ServiceChats, AChatJoinedFromAnInvitationCatchesUpAndCountsWhatCameBefore) {
    REQUIRE_HOMESERVER(server);
    useTestServer(server);
    auto account = signedInService(server, u"latecomer"_s);
    const auto friendUser = runTask(server.registerUser(u"inviter"_s));
    const Caller me = userCaller(server, account->user);
    const Caller other = userCaller(server, friendUser);
    ASSERT_TRUE(spinUntil([&] { return account->service->core().chatsKnown; }, 20s));
    Collected<QList<ChatSummary>> chats(account->service->watchChats());
    Collected<IncomingMessage> incoming(account->service->incomingMessages());

    // While this device does not sync, the friend invites the user and writes; the user joins elsewhere.
    account->client->stopSync();
    const QString roomId =
        other.createRoom(bj::object{{"name", "Catch up"}, {"invite", bj::array{json::toValue(account->user.userId)}}});
    // Five messages are sent while this account is only invited and its client is not syncing.
    for (int i = 1; i <= 5; ++i) other.send(roomId, u"m.room.message"_s, text(u"m%1"_s.arg(i)));
    // The join goes through the raw API, so this client only learns of it when it syncs again.
    me.join(roomId);
    account->client->startSync();

    // Of m1 to m5, only m3, m4 and m5 are announced, none of them expecting a push, while the
    // unread count below still covers all five.
    ASSERT_TRUE(spinUntil([&] { return incoming.values.size() >= 3; }, 20s));
    QStringList texts;
    for (const auto& m : incoming.values) {
        texts.append(m.text);
        EXPECT_FALSE(m.expectsPush);
    }
    EXPECT_EQ(texts, (QStringList{u"m3"_s, u"m4"_s, u"m5"_s}));
    ASSERT_TRUE(spinUntil(
        [&] {
            const auto chat = chatIn(chats, roomId);
            return chat && chat->unreadCount == 5;
        },
        20s));

    // Reading the chat puts the count back to what the server says.
    runTask(account->service->markRead(roomId), 20s);
    ASSERT_TRUE(spinUntil(
        [&] {
            const auto chat = chatIn(chats, roomId);
            return chat && chat->unreadCount == 0;
        },
        20s));
    // Reading the chat announces nothing further, so there are still three announcements.
    EXPECT_EQ(incoming.values.size(), 3u);
}

TEST(ServiceChats, ReadMarkersReadersAndTheUnreadStart) {
    REQUIRE_HOMESERVER(server);
    useTestServer(server);
    auto account = signedInService(server, u"reader"_s);
    const auto friendUser = runTask(server.registerUser(u"writer"_s));
    const Caller me = userCaller(server, account->user);
    const Caller other = userCaller(server, friendUser);
    const QString roomId = sharedRoom(me, other, friendUser.userId, *account);
    const QString userId = account->user.userId;

    // The user's own message comes first, then t1 to t3 from the friend.
    const QString mine = sendAndGetId(me, roomId, u"mine"_s);
    QStringList theirs;
    for (int i = 1; i <= 3; ++i) theirs.append(sendAndGetId(other, roomId, u"t%1"_s.arg(i)));
    Collected<QList<ChatMessage>> messages(account->service->watchMessages(roomId));
    // Waits until the newest watched message is t3 and the server counts three notifications.
    ASSERT_TRUE(spinUntil(
        [&] {
            return !messages.values.empty() && !messages.values.back().isEmpty() &&
                   messages.values.back().front().id == theirs.last() &&
                   account->client->room(roomId)->counts.notifications == 3;
        },
        20s));

    // Nothing read yet after the user's own message: the three that follow it.
    const auto start = runTask(account->service->unreadStart(roomId), 20s);
    ASSERT_TRUE(start);
    // The unread start is t1, with three messages counted from it.
    EXPECT_EQ(*start, (UnreadStart{theirs[0], 3}));

    // A receipt on a later message counts as having read this one; the user is never a reader.
    other.call("POST", u"/rooms/%1/receipt/m.read/%2"_s.arg(roomId, theirs[1]), bj::object{});
    // The friend's receipt is on t2, which comes after mine.
    ASSERT_TRUE(
        spinUntil([&] { return account->client->room(roomId)->receiptOf(friendUser.userId).has_value(); }, 20s));
    // Asked about mine, the friend counts as a reader through the later receipt, and is the only
    // reader because the user is left out.
    const auto readers = runTask(account->service->readers(roomId, mine), 20s);
    ASSERT_EQ(readers.size(), 1);
    EXPECT_EQ(readers.front().userId, friendUser.userId);

    // The marker moves forward only.
    runTask(account->service->markReadUpTo(roomId, theirs[1]), 20s);
    ASSERT_TRUE(spinUntil(
        [&] {
            const auto receipt = account->client->room(roomId)->receiptOf(userId);
            return receipt && receipt->eventId == theirs[1];
        },
        20s));
    // t1 comes before t2, so the receipt must stay on t2; the pause gives a wrong move time to
    // show.
    runTask(account->service->markReadUpTo(roomId, theirs[0]), 20s);
    testsupport::spinFor(1500ms);
    EXPECT_EQ(account->client->room(roomId)->receiptOf(userId)->eventId, theirs[1]);
    // What came after the read position: the read position's own time counts as read up to it.
    theirs.append(sendAndGetId(other, roomId, u"t4"_s));
    // With the receipt on t2 the server counts two notifications, t3 and t4, yet the unread start
    // below is t4 with a count of 1.
    ASSERT_TRUE(spinUntil([&] { return account->client->room(roomId)->counts.notifications == 2; }, 20s));
    const auto after = runTask(account->service->unreadStart(roomId), 20s);
    ASSERT_TRUE(after);
    EXPECT_EQ(*after, (UnreadStart{theirs[3], 1}));

    // Marking everything read moves the receipt to t4 and clears the count, after which there is
    // no unread start.
    runTask(account->service->markRead(roomId), 20s);
    ASSERT_TRUE(spinUntil(
        [&] {
            const auto room = account->client->room(roomId);
            const auto receipt = room->receiptOf(userId);
            return receipt && receipt->eventId == theirs[3] && room->counts.notifications == 0;
        },
        20s));
    EXPECT_EQ(runTask(account->service->unreadStart(roomId), 20s), std::nullopt);
}

TEST(ServiceChats, AChatLeftOnAnotherDeviceIsDroppedAndTheGuardCallsItGone) {
    REQUIRE_HOMESERVER(server);
    useTestServer(server);
    auto account = signedInService(server, u"leaver"_s);
    const auto friendUser = runTask(server.registerUser(u"stayer"_s));
    const Caller me = userCaller(server, account->user);
    const Caller other = userCaller(server, friendUser);
    const QString leftId = sharedRoom(me, other, friendUser.userId, *account);
    const QString keptId = sharedRoom(me, other, friendUser.userId, *account);
    Collected<QString> gone(account->service->goneChats());

    // This device misses the leave: it does not sync while the other device leaves.
    account->client->stopSync();
    // The leave goes straight to the server while sync is stopped, so the client still lists the
    // room as joined.
    me.call("POST", u"/rooms/%1/leave"_s.arg(leftId), bj::object{});
    Core& core = account->service->core();
    // Always fails with 403 M_FORBIDDEN; the co_return makes the lambda a coroutine.
    const auto forbidden = [](QString) -> QCoro::Task<void> {
        throw matrix::MatrixError(403, u"M_FORBIDDEN"_s, u"not in the room"_s);
        co_return;
    };
    // Runs the failing operation under core.guard for one chat and returns the kind of
    // ChatException it raises; unknown means none was raised.
    const auto failureOf = [&](const QString& chatId) {
        try {
            runTask(core.guard([&] { return forbidden(chatId); }, chat_guard::Options{chatId, false}), 20s);
        } catch (const ChatException& e) {
            return e.error();
        }
        return ChatError::unknown;
    };
    // For the left room the guard reports chatGone, announces the chat once on goneChats, and the
    // client no longer lists it as joined.
    EXPECT_EQ(failureOf(leftId), ChatError::chatGone);
    EXPECT_EQ(gone.values, std::vector<QString>{leftId});
    EXPECT_NE(account->client->room(leftId)->membership, matrix::Membership::join);
    // The server still lists the other room: the failure keeps its own kind.
    EXPECT_NE(failureOf(keptId), ChatError::chatGone);
    // A chat nobody knows, which the server does not list either: gone, and nothing announced.
    EXPECT_EQ(failureOf(u"!nowhere:"_s + server.serverName()), ChatError::chatGone);
    EXPECT_EQ(gone.values.size(), 1u);

    // A look after the connection comes back finds nothing more to drop.
    account->client->startSync();
    account->service->leaving().lookAgainForGone();
    account->service->leaving().lookForGoneChats();
    ASSERT_TRUE(spinUntil([&] { return account->service->leaving().goneLookDone; }, 20s));
    // The later look finds nothing new: the left room was already announced, and the kept room
    // stays joined.
    EXPECT_EQ(gone.values.size(), 1u);
    EXPECT_EQ(account->client->room(keptId)->membership, matrix::Membership::join);
}

TEST(ServiceChats, TheSavedMessagesChatIsMadeOnceAndItsStrayCopiesAreHidden) {
    REQUIRE_HOMESERVER(server);
    useTestServer(server);
    auto account = signedInService(server, u"saver"_s);
    const Caller me = userCaller(server, account->user);
    ASSERT_TRUE(spinUntil([&] { return account->service->core().chatsKnown; }, 20s));
    Collected<QList<ChatSummary>> chats(account->service->watchChats());

    // Opening the chat records its id in account data; a second call must return the same room
    // instead of making another.
    const QString saved = runTask(account->service->openSavedMessages(), 60s);
    ASSERT_FALSE(saved.isEmpty());
    const auto pointer = me.call("GET", u"/user/%1/account_data/com.ravlen.saved_messages"_s.arg(account->user.userId));
    EXPECT_EQ(json::readString(pointer, "room_id").valueOr({}), saved);
    EXPECT_EQ(runTask(account->service->openSavedMessages(), 60s), saved);
    const auto create = account->client->room(saved)->stateEvent(u"m.room.create"_s);
    ASSERT_TRUE(create);
    // The saved chat is marked in its creation content.
    EXPECT_EQ(json::readBool(create->content(), "com.ravlen.saved").value, true);

    // Another device's copy that lost the race is no chat.
    const QString stray = me.createRoom(
        bj::object{{"preset", "private_chat"}, {"creation_content", bj::object{{"com.ravlen.saved", true}}}});
    // The stray room carries the same creation mark, as a copy made on another device would.
    ASSERT_TRUE(account->waitForRoom(stray, matrix::Membership::join));
    ASSERT_TRUE(spinUntil(
        [&] {
            const auto chat = chatIn(chats, saved);
            return chat && chat->isSaved && !chat->avatar;
        },
        20s));
    // The pause gives a late list time to include the stray room before its absence is checked.
    testsupport::spinFor(1000ms);
    EXPECT_FALSE(chatIn(chats, stray));
}

// Members are lazy-loaded: someone typing whose member record is not here yet is fetched once
// and then shown by name.
TEST(ServiceChats, SomeoneTypingWhoseMemberIsNotLoadedIsFetchedAndShown) {
    REQUIRE_HOMESERVER(server);
    useTestServer(server);
    auto account = signedInService(server, u"watcher"_s);
    const auto friendUser = runTask(server.registerUser(u"typist"_s));
    const Caller me = userCaller(server, account->user);
    const Caller other = userCaller(server, friendUser);
    // The display name is set before the room is shared, so it is the name the typing list should
    // show.
    other.call("PUT", u"/profile/%1/displayname"_s.arg(friendUser.userId), bj::object{{"displayname", "Tina"}});
    const QString roomId = sharedRoom(me, other, friendUser.userId, *account);
    // Once the friend's member record has arrived, trimMembers with an empty list removes it,
    // leaving the typing user unknown.
    ASSERT_TRUE(spinUntil([&] { return account->client->room(roomId)->member(friendUser.userId) != nullptr; }, 20s));
    runTask(account->client->trimMembers(roomId, {}), 20s);
    ASSERT_FALSE(account->client->room(roomId)->member(friendUser.userId));
    Collected<QList<ChatSummary>> chats(account->service->watchChats());

    other.call("PUT", u"/rooms/%1/typing/%2"_s.arg(roomId, friendUser.userId),
               bj::object{{"typing", true}, {"timeout", 30000}});
    ASSERT_TRUE(spinUntil(
        [&] {
            const auto chat = chatIn(chats, roomId);
            return chat && chat->typing == QStringList{u"Tina"_s};
        },
        20s));
    // Showing the name fetched the member record back.
    EXPECT_TRUE(account->client->room(roomId)->member(friendUser.userId));
}

// A file into a chat that is gone fails as a text does, so the composer keeps it.
TEST(ServiceChats, AFileIntoAGoneChatFailsAsGone) {
    REQUIRE_HOMESERVER(server);
    useTestServer(server);
    auto account = signedInService(server, u"filer"_s);
    ASSERT_TRUE(spinUntil([&] { return account->service->core().chatsKnown; }, 20s));
    const QString path = account->dir.filePath(u"note.txt"_s);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("a note");
    }
    OutgoingFile file;
    file.path = path;
    file.name = u"note.txt"_s;
    file.asFile = true;
    try {
        // No room has this id, so the send must throw ChatException with chatGone; reaching the
        // next line means nothing was thrown.
        runTask(account->service->sendFile(u"!gone:"_s + server.serverName(), file, std::nullopt), 20s);
        ADD_FAILURE() << "no failure";
    } catch (const ChatException& e) {
        EXPECT_EQ(e.error(), ChatError::chatGone);
    }
}

TEST(ServiceChats, ARefusedTextShowsAsTheChatsFailedLastMessage) {
    REQUIRE_HOMESERVER(server);
    useTestServer(server);
    auto account = signedInService(server, u"refused"_s);
    // Uses the service client's own token, so this raw join acts as the account's user.
    const Caller own{server.url(), account->client->accessToken(), {}};
    const auto anna = userCaller(server, runTask(server.registerUser(u"annette"_s)));
    // Power levels require 50 to send messages, so a joined user at the default level is refused.
    const QString readOnly = anna.createRoom(bj::object{
        {"preset", "public_chat"}, {"power_level_content_override", {{"events", {{"m.room.message", 50}}}}}});
    own.join(readOnly);
    ASSERT_TRUE(account->waitForRoom(readOnly, matrix::Membership::join));
    Collected<QList<ChatSummary>> chats(account->service->watchChats());
    try {
        runTask(account->service->sendText(readOnly, u"refused"_s, {}), 20s);
    } catch (const ChatException&) {
        // The refusal may come back here as well; the chat list must show it either way.
    }
    // Waits for the chat list to show the user's own message as failed, whether or not sendText
    // threw.
    ASSERT_TRUE(spinUntil(
        [&] {
            const auto chat = chatIn(chats, readOnly);
            return chat && chat->lastMessage && chat->lastMessage->isMine &&
                   chat->lastMessage->status == MessageStatus::error;
        },
        30s))
        << [&] {
               // When the wait fails, the message describes the last message found, to show why.
               const auto chat = chatIn(chats, readOnly);
               if (!chat || !chat->lastMessage) return std::string("no last message");
               return QString(chat->lastMessage->text + u" mine "_s + QString::number(chat->lastMessage->isMine) +
                              u" status "_s + QString::number(int(chat->lastMessage->status)))
                   .toStdString();
           }();
}
