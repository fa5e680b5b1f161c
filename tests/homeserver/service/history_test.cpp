/*
 * Tests the chat service's history features against a live homeserver: paging older messages,
 * searching inside one room, typing notices, agent commands and retrying a send that a bridge
 * failed. Each test signs a service account in and seeds rooms through a raw Caller that calls the
 * client-server API directly. It then waits with spinUntil for the service's sync to catch up
 * before asserting. The helpers below build text content, send events under fresh transaction ids,
 * and read back the server's own view of a room so it can be compared with what the service
 * reports.
 */
#include "service_account.h"

#include "data/model/service_records.h"

using namespace servicetest;
using testsupport::runTask;
using testsupport::spinUntil;

namespace {

bj::object text(const QString& body) {
    return bj::object{{"msgtype", "m.text"}, {"body", json::toValue(body)}};
}

// Each send uses a random 128-bit UUID as its transaction id, so two sends of equal content are
// never merged into one event by the server. The answer's event_id is returned, or an empty string
// when the answer has none.
QString sendAs(const Caller& caller, const QString& roomId, const QString& type, bj::object content) {
    const auto answer = caller.call(
        "PUT", u"/rooms/%1/send/%2/%3"_s.arg(roomId, type, QUuid::createUuid().toString(QUuid::Id128)), content);
    return json::readString(answer, "event_id").valueOr({});
}

QStringList texts(const QList<ChatMessage>& messages) {
    QStringList out;
    for (const auto& m : messages) out.append(m.text);
    return out;
}

// The room's events as the server has them, oldest first.
bj::array serverEvents(const Caller& caller, const QString& roomId) {
    // Reads forward from the room's start with a limit of 100, so a room with more events than
    // that would be cut to its first 100.
    const auto answer = caller.call("GET", u"/rooms/%1/messages?dir=f&limit=100"_s.arg(roomId));
    const auto* chunk = json::readArray(answer, "chunk");
    // A missing chunk yields an empty array, which is why callers check empty() before using
    // back().
    return chunk ? *chunk : bj::array{};
}

}  // namespace

TEST(ServiceHistory, OlderHistoryPagesOnlyOpenChatsOneRequestAtATimeUntilTheStart) {
    REQUIRE_HOMESERVER(server);
    useTestServer(server);
    auto account = signedInService(server, u"pager"_s);
    const Caller me = userCaller(server, account->user);
    const QString roomId = me.createRoom(bj::object{{"name", "Long"}});
    // Seventy messages, so the start of the room is not already loaded and loadOlder has to work
    // through it.
    for (int i = 0; i < 70; ++i) sendAs(me, roomId, u"m.room.message"_s, text(u"m%1"_s.arg(i)));
    ASSERT_TRUE(account->waitForRoom(roomId, matrix::Membership::join));

    // Nobody watches the chat: nothing to page.
    EXPECT_EQ(runTask(account->service->loadOlder(roomId), 20s), OlderMessages::more);

    QList<ChatMessage> shown;
    // The subscription opens the chat, and keeping it in a variable holds it open until the test
    // ends; shown is replaced by each new list.
    auto subscription = account->service->watchMessages(roomId).listen([&](const QList<ChatMessage>& m) { shown = m; });
    ASSERT_TRUE(spinUntil([&] { return !shown.isEmpty(); }, 20s));
    // Two asks while one request runs share its answer (a page the store had answers at once).
    auto first = account->service->loadOlder(roomId);
    // Sampled before the second call. If the first call was already answered from the store, the
    // second starts a fresh page and may answer differently, so the two answers are compared only
    // when a request was really running.
    const bool running = !first.isReady();
    auto second = account->service->loadOlder(roomId);
    const auto a = runTask(std::move(first), 20s);
    const auto b = runTask(std::move(second), 20s);
    if (running) {
        EXPECT_EQ(a, b);
    }
    EXPECT_NE(a, OlderMessages::failed);
    OlderMessages answer = a;
    // Each call loads one page. The bound of ten more calls makes a service that never reports end
    // fail the EXPECT below instead of looping forever.
    for (int i = 0; i < 10 && answer == OlderMessages::more; ++i)
        answer = runTask(account->service->loadOlder(roomId), 20s);
    EXPECT_EQ(answer, OlderMessages::end);
    // Once the start is reached, further calls keep answering end without failing.
    EXPECT_EQ(runTask(account->service->loadOlder(roomId), 20s), OlderMessages::end);
    // m0 was sent first, so its presence in the watched list shows that the loaded pages reached
    // the messages the chat shows.
    ASSERT_TRUE(spinUntil([&] { return texts(shown).contains(u"m0"_s); }, 20s));
}

TEST(ServiceHistory, SearchInAChatByTextBySenderAndTheSendersBrowse) {
    REQUIRE_HOMESERVER(server);
    useTestServer(server);
    auto account = signedInService(server, u"finder"_s);
    const Caller me = userCaller(server, account->user);
    const auto anna = runTask(server.registerUser(u"anna"_s));
    const Caller other = userCaller(server, anna);
    const QString roomId = me.createRoom(bj::object{{"invite", bj::array{json::toValue(anna.userId)}}});
    other.join(roomId);
    // A second room holding a matching message, to check that search stays inside the given room.
    const QString elsewhere = me.createRoom(bj::object{{"name", "Elsewhere"}});
    sendAs(me, elsewhere, u"m.room.message"_s, text(u"plum elsewhere"_s));
    sendAs(me, roomId, u"m.room.message"_s, text(u"plum mine"_s));
    sendAs(other, roomId, u"m.room.message"_s, text(u"plum hers"_s));
    // The sticker's body does not contain plum, so it can only show up when browsing by sender.
    sendAs(other, roomId, u"m.sticker"_s,
           bj::object{{"body", "a sticker"}, {"url", "mxc://ravlen.test/s"}, {"info", bj::object{}}});
    ASSERT_TRUE(account->waitForRoom(roomId, matrix::Membership::join));

    // Text that is only whitespace, with no sender, counts as no query: no messages, no count and
    // no next token.
    const auto blank = runTask(account->service->searchMessages(roomId, u"  "_s, std::nullopt, std::nullopt), 20s);
    EXPECT_TRUE(blank.messages.isEmpty());
    EXPECT_FALSE(blank.count);
    EXPECT_FALSE(blank.next);

    // The padded query still matches both messages, so the surrounding spaces play no part in
    // matching.
    const auto all = runTask(account->service->searchMessages(roomId, u" plum "_s, std::nullopt, std::nullopt), 20s);
    EXPECT_EQ(texts(all.messages), (QStringList{u"plum hers"_s, u"plum mine"_s}));  // this chat only, newest first
    EXPECT_EQ(all.count, std::optional<int>(2));
    const auto hers = runTask(account->service->searchMessages(roomId, u"plum"_s, anna.userId, std::nullopt), 20s);
    EXPECT_EQ(texts(hers.messages), QStringList{u"plum hers"_s});
    EXPECT_FALSE(hers.count);  // a sender filter has no count

    // A blank text with a sender browses that sender's messages and stickers, newest first.
    const auto browse = runTask(account->service->searchMessages(roomId, QString(), anna.userId, std::nullopt), 20s);
    ASSERT_EQ(browse.messages.size(), 2);
    EXPECT_EQ(browse.messages[0].kind, MessageKind::sticker);
    EXPECT_EQ(browse.messages[1].text, u"plum hers"_s);

    // A room the account never joined raises ChatError::unknown rather than returning an empty
    // result.
    try {
        runTask(account->service->searchMessages(u"!nowhere:ravlen.test"_s, u"plum"_s, std::nullopt, std::nullopt),
                20s);
        ADD_FAILURE() << "no failure";
    } catch (const ChatException& e) {
        EXPECT_EQ(e.error(), ChatError::unknown);
    }
}

TEST(ServiceHistory, TypingAgentCommandsAndRetryOfAMessageTheBridgeFailed) {
    REQUIRE_HOMESERVER(server);
    useTestServer(server);
    auto account = signedInService(server, u"typist"_s);
    const Caller me = userCaller(server, account->user);
    const QString roomId = me.createRoom(bj::object{{"name", "Typing"}});
    ASSERT_TRUE(account->waitForRoom(roomId, matrix::Membership::join));

    runTask(account->service->setTyping(roomId, true), 20s);
    // The typing set reaches the client through sync, so the test waits for its own user id to
    // appear instead of checking right after the call.
    ASSERT_TRUE(spinUntil([&] { return account->client->room(roomId)->typing.contains(account->user.userId); }, 20s));
    runTask(account->service->setTyping(roomId, false), 20s);
    ASSERT_TRUE(spinUntil([&] { return account->client->room(roomId)->typing.isEmpty(); }, 20s));
    // Unknown chats and failures are never reported.
    runTask(account->service->setTyping(u"!nowhere:ravlen.test"_s, true), 20s);

    runTask(account->service->sendAgentCommand(roomId, AgentCommand::newDialog), 20s);
    // The command is the room's newest event, and serverEvents lists oldest first, so it is at
    // back().
    const auto events = serverEvents(me, roomId);
    ASSERT_FALSE(events.empty());
    const auto& content = *json::readObject(events.back().as_object(), "content");
    // The command carries both a plain /new body and the separate key holding the command name.
    EXPECT_EQ(json::readString(content, "body").value, u"/new"_s);
    EXPECT_EQ(json::readString(content, "com.ravlen.agent.command").value, u"new"_s);

    // A portal of the Telegram bridge where the bridge failed to pass an own message on.
    const auto bot = bridgeCaller(server, u"telegram"_s, u"telegram=bot"_s);
    // The m.bridge state with protocol id telegram and a channel receiver marks this room as a
    // bridge portal. The bridge user creates it and invites the account.
    const QString portal = bot.createRoom(bj::object{
        {"initial_state", bj::array{bj::object{{"type", "m.bridge"},
                                               {"state_key", "ravlen.test/telegram"},
                                               {"content",
                                                {{"protocol", {{"id", "telegram"}}},
                                                 {"channel", {{"id", "user:5"}, {"fi.mau.receiver", "1"}}}}}}}},
        {"invite", bj::array{json::toValue(account->user.userId)}}});
    ASSERT_TRUE(account->waitForRoom(portal, matrix::Membership::join));
    bj::object mine = text(u"lost on the way"_s);
    // The extra key is set on the original only; the check below expects the retried copy to be
    // sent without it.
    mine["fi.mau.double_puppet_source"] = "mautrix";
    const QString failed = sendAs(me, portal, u"m.room.message"_s, mine);
    // A permanent failure status that references the message. The service's delivery tracker has
    // to record it as failed before retrySend is called, hence the wait.
    bot.send(portal, u"com.beeper.message_send_status"_s,
             bj::object{{"status", "FAIL_PERMANENT"},
                        {"m.relates_to", {{"rel_type", "m.reference"}, {"event_id", json::toValue(failed)}}}});
    ASSERT_TRUE(
        spinUntil([&] { return account->service->core().deliveries.of(failed) == TelegramDelivery::failed; }, 20s));
    // retrySend is expected to redact the failed original and send exactly one fresh copy of its
    // content.
    runTask(account->service->retrySend(portal, failed), 20s);
    int copies = 0;
    bool redacted = false;
    for (const auto& value : serverEvents(me, portal)) {
        const auto& e = value.as_object();
        const auto* c = json::readObject(e, "content");
        // A redaction shows either as a separate m.room.redaction event naming the failed id, or
        // as the original event returned with empty content; either one counts.
        if (json::readString(e, "type").value == u"m.room.redaction"_s &&
            json::readString(e, "redacts").value == failed)
            redacted = true;
        if (json::readString(e, "event_id").value == failed) {
            if (c && c->empty()) redacted = true;
            continue;
        }
        // Any other event with the same body is a resent copy, and exactly one is expected.
        if (c && json::readString(*c, "body").value == u"lost on the way"_s) {
            ++copies;
            EXPECT_FALSE(c->contains("fi.mau.double_puppet_source"));
        }
    }
    EXPECT_EQ(copies, 1);
    EXPECT_TRUE(redacted);
}
