/*
 * Tests chat tools of the service against a live test homeserver. Each test has a signed-in
 * service account and a Caller that makes raw API requests as the same user. The tests cover
 * pinning, scheduled texts and files as delayed events, search and jumping to a time, shared-media
 * pages, the sticker shelf kept in account data, and sending contacts and locations. Results are
 * checked both through the service and by reading server state or room messages directly. Helpers
 * send text with a fresh UUID transaction id and create rooms that the service has seen joined.
 */
#include "service_account.h"

#include "data/content/scheduled.h"
#include "data/model/places.h"
#include "data/model/shared_contact.h"

#include <QFile>

using namespace servicetest;
using testsupport::runTask;
using testsupport::spinUntil;

namespace {

// A random 128-bit UUID is used as the transaction id, so repeated sends never collapse into one;
// an answer without event_id gives an empty string.
QString sendMessage(const Caller& caller, const QString& roomId, bj::object content) {
    const auto answer = caller.call(
        "PUT", u"/rooms/%1/send/m.room.message/%2"_s.arg(roomId, QUuid::createUuid().toString(QUuid::Id128)), content);
    return json::readString(answer, "event_id").valueOr({});
}

bj::object text(const char* body) {
    return bj::object{{"msgtype", "m.text"}, {"body", body}};
}

// Reads the pinned-events state straight from the server, bypassing the service; a missing pinned
// field reads as an empty list.
QStringList pinsAtServer(const Caller& caller, const QString& roomId) {
    const auto state = caller.call("GET", u"/rooms/%1/state/m.room.pinned_events/"_s.arg(roomId));
    return json::readStringList(state, "pinned").valueOr({});
}

QStringList texts(const QList<ChatMessage>& messages) {
    QStringList out;
    for (const auto& m : messages) out.append(m.text);
    return out;
}

// A room of the account's own, known to its service.
QString ownRoom(ServiceAccount& account, const Caller& me, const char* name) {
    const QString roomId = me.createRoom(bj::object{{"name", name}});
    // EXPECT is used instead of ASSERT because gtest's ASSERT needs a void function; the room id
    // is returned even if the wait fails.
    EXPECT_TRUE(account.waitForRoom(roomId, matrix::Membership::join));
    return roomId;
}

}  // namespace

TEST(ServiceChatTools, PinsAreChainedAtTheServerAndStreamed) {
    REQUIRE_HOMESERVER(server);
    useTestServer(server);
    auto account = signedInService(server, u"pinner"_s);
    const Caller me = userCaller(server, account->user);
    const QString roomId = ownRoom(*account, me, "Pins");
    const QString first = sendMessage(me, roomId, text("first"));
    const QString second = sendMessage(me, roomId, text("second"));

    std::vector<PinnedMessages> seen;
    // The check right after listening requires the stream to give a first value during listen.
    auto subscription =
        account->service->watchPinnedMessages(roomId).listen([&](const PinnedMessages& p) { seen.push_back(p); });
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(seen.back().canPin);
    // Two quick pins: the second reads what the first wrote.
    auto one = account->service->setMessagePinned(roomId, first, true);
    auto two = account->service->setMessagePinned(roomId, second, true);
    runTask(std::move(one), 20s);
    runTask(std::move(two), 20s);
    // The server keeps pin order, and the streamed list shows the same pins the other way round,
    // second before first.
    EXPECT_EQ(pinsAtServer(me, roomId), (QStringList{first, second}));
    ASSERT_TRUE(spinUntil([&] { return texts(seen.back().messages) == QStringList{u"second"_s, u"first"_s}; }, 20s));

    // Unpinning removes only that id and leaves the other pinned.
    runTask(account->service->setMessagePinned(roomId, first, false), 20s);
    EXPECT_EQ(pinsAtServer(me, roomId), QStringList{second});
    ASSERT_TRUE(spinUntil([&] { return texts(seen.back().messages) == QStringList{u"second"_s}; }, 20s));
}

TEST(ServiceChatTools, ScheduledTextsAndFilesAreDelayedEventsListedInTimeOrder) {
    REQUIRE_HOMESERVER(server);
    useTestServer(server);
    auto account = signedInService(server, u"scheduler"_s);
    const Caller me = userCaller(server, account->user);
    const QString roomId = ownRoom(*account, me, "Later");
    const QString otherRoom = ownRoom(*account, me, "Elsewhere");

    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The file is scheduled an hour ahead, earlier than the text, although it is created later, so
    // a list in time order must put it first.
    ScheduleAt inTwoHours{false, now.addSecs(7200)};
    ScheduleAt inOneHour{false, now.addSecs(3600)};
    runTask(account->service->scheduleText(roomId, u"much later"_s, inTwoHours, {}, {}, std::nullopt, {}), 20s);
    QFile file(account->dir.filePath(u"note.txt"_s));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("a note");
    file.close();
    OutgoingFile outgoing;
    outgoing.path = file.fileName();
    outgoing.name = u"note.txt"_s;
    runTask(account->service->scheduleFile(roomId, outgoing, inOneHour, std::nullopt), 20s);
    // A message for another room, which the listing for roomId must leave out.
    runTask(account->service->scheduleText(otherRoom, u"not here"_s, inOneHour, {}, {}, std::nullopt, {}), 20s);

    const auto listed = runTask(account->service->scheduledMessages(roomId), 20s);
    ASSERT_TRUE(listed);
    // Exactly two: the file and the text, and not the other room's message.
    ASSERT_EQ(listed->size(), 2);
    // The earlier one first: the file, without a caption.
    ASSERT_TRUE((*listed)[0].media);
    EXPECT_EQ((*listed)[0].media->name, std::optional<QString>(u"note.txt"_s));
    EXPECT_EQ((*listed)[0].text, QString());
    EXPECT_EQ((*listed)[1].text, u"much later"_s);
    ASSERT_TRUE((*listed)[1].time);
    // Allows five seconds between the requested time and the listed time.
    EXPECT_LE(std::abs((*listed)[1].time->toMSecsSinceEpoch() - inTwoHours.time->toMSecsSinceEpoch()), 5000);
    EXPECT_TRUE(account->service->scheduled().delayedMemo.value_or(false));
    EXPECT_EQ(account->service->scheduled().probes, 0);  // the server lists the feature

    // A time already past goes out after a second.
    runTask(account->service->scheduleText(roomId, u"right away"_s, ScheduleAt{false, now.addSecs(-60)}, {}, {},
                                           std::nullopt, {}),
            20s);
    // The message must then appear among the room's messages read directly from the server.
    ASSERT_TRUE(spinUntil([&] { return me.messageBodies(roomId).contains(u"right away"_s); }, 30s));
}

TEST(ServiceChatTools, SearchFindsEachMessageOnceAndTheJumpFindsTheFirstMessageAfterATime) {
    REQUIRE_HOMESERVER(server);
    useTestServer(server);
    auto account = signedInService(server, u"searcher"_s);
    const Caller me = userCaller(server, account->user);
    const QString roomId = ownRoom(*account, me, "Searched");
    const QString original = sendMessage(me, roomId, text("apple pie"));
    bj::object edit{{"msgtype", "m.text"},
                    {"body", "* apple tart"},
                    {"m.new_content", text("apple tart")},
                    {"m.relates_to", bj::object{{"rel_type", "m.replace"}, {"event_id", json::toValue(original)}}}};
    sendMessage(me, roomId, edit);
    // The pauses on both sides keep the captured time strictly between the edit and the later
    // message, even with a coarse clock.
    testsupport::spinFor(50ms);
    const QDateTime between = QDateTime::currentDateTimeUtc();
    testsupport::spinFor(50ms);
    const QString later = sendMessage(me, roomId, text("pear"));

    EXPECT_TRUE(runTask(account->service->searchAllMessages(u"   "_s, std::nullopt), 20s).entries.isEmpty());
    // The surrounding spaces are ignored. The edit's body also contains apple, yet the edit and
    // its original form a single entry under the original's id.
    const auto found = runTask(account->service->searchAllMessages(u" apple "_s, std::nullopt), 20s);
    ASSERT_EQ(found.entries.size(), 1);  // the message and its edit are one message
    EXPECT_EQ(found.entries[0].chatId, roomId);
    EXPECT_EQ(found.entries[0].message.id, original);

    // The first message after that time is the pear, skipping the original and its edit.
    EXPECT_EQ(runTask(account->service->messageSince(roomId, between), 20s), std::optional<QString>(later));
    // Nothing follows a time an hour ahead, so the answer is empty.
    EXPECT_EQ(runTask(account->service->messageSince(roomId, QDateTime::currentDateTimeUtc().addSecs(3600)), 20s),
              std::nullopt);
}

TEST(ServiceChatTools, SharedMediaPagesKeepTheirFamilyAndEndAtTheStart) {
    REQUIRE_HOMESERVER(server);
    useTestServer(server);
    auto account = signedInService(server, u"sharer"_s);
    const Caller me = userCaller(server, account->user);
    const QString roomId = ownRoom(*account, me, "Shared");
    sendMessage(me, roomId,
                bj::object{{"msgtype", "m.file"},
                           {"body", "report.pdf"},
                           {"url", "mxc://ravlen.test/abc"},
                           {"info", bj::object{{"mimetype", "application/pdf"}, {"size", 10}}}});
    sendMessage(me, roomId, text("see https://example.org/page"));
    sendMessage(me, roomId, text("just words"));

    // With false only the file comes back and with true only the message holding a URL; the plain
    // text is in neither.
    const auto files = runTask(account->service->loadShared(roomId, std::nullopt, false), 20s);
    ASSERT_EQ(files.messages.size(), 1);
    EXPECT_EQ(files.messages[0].kind, MessageKind::file);
    EXPECT_FALSE(files.next);  // the start of the history was reached
    const auto links = runTask(account->service->loadShared(roomId, std::nullopt, true), 20s);
    EXPECT_EQ(texts(links.messages), QStringList{u"see https://example.org/page"_s});
}

TEST(ServiceChatTools, TheStickerShelfKeepsOtherKeysAndContactsAndPlacesAreSent) {
    REQUIRE_HOMESERVER(server);
    useTestServer(server);
    auto account = signedInService(server, u"stickers"_s);
    const Caller me = userCaller(server, account->user);
    const QString path = u"/user/%1/account_data/com.ravlen.stickers"_s.arg(account->user.userId);
    // The extra theirs key is written so the test can check that a save keeps keys it does not
    // set.
    me.call("PUT", path, bj::object{{"installed", bj::array{"old"}}, {"theirs", 7}});
    // The service reads the shelf only after sync has brought the account data in.
    ASSERT_TRUE(spinUntil([&] { return account->client->accountData(u"com.ravlen.stickers"_s) != nullptr; }, 20s));
    EXPECT_EQ(runTask(account->service->stickerShelf()).installed, QStringList{u"old"_s});

    StickerShelf shelf;
    shelf.installed = {u"cats"_s};
    shelf.recent = {{u"cats"_s, u"1"_s}};
    runTask(account->service->saveStickerShelf(shelf), 20s);
    EXPECT_EQ(runTask(account->service->stickerShelf()), shelf);  // at once, before the sync
    const auto stored = me.call("GET", path);
    EXPECT_EQ(json::readInt(stored, "theirs").value, 7);
    // The save adds a v field of 1 next to the kept key.
    EXPECT_EQ(json::readInt(stored, "v").value, 1);
    EXPECT_EQ(json::readStringList(stored, "installed").valueOr({}), QStringList{u"cats"_s});

    const QString roomId = ownRoom(*account, me, "Cards");
    SharedContact contact;
    contact.firstName = u"Anna"_s;
    contact.phone = u"79991234567"_s;
    runTask(account->service->sendContact(roomId, contact, std::nullopt), 20s);
    // The coordinates go into the body with six decimals, so 37.6166666 reads 37.616667.
    runTask(account->service->sendLocation(roomId, GeoPoint{55.75, 37.6166666}, std::nullopt), 20s);
    ASSERT_TRUE(spinUntil([&] { return me.messageBodies(roomId).size() == 2; }, 20s));
    // The contact body is the first name, a line break, and the phone with a plus added.
    EXPECT_EQ(me.messageBodies(roomId), (QStringList{u"Anna\n+79991234567"_s, u"55.750000, 37.616667"_s}));
}
