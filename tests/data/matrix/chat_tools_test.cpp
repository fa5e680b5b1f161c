// Pins, scheduled messages, search, the rates panel, shared media and the sticker shelf.

#include "service_fixture.h"

#include "data/matrix/pinned.h"
#include "data/matrix/rates.h"
#include "data/matrix/scheduled.h"
#include "data/matrix/search.h"
#include "data/matrix/shared_media.h"
#include "data/matrix/stickers.h"
#include "tests/support/run_task.h"

using namespace servicetest;
using testsupport::runTask;

namespace {

// Reads a literal that the tests write as a well-formed JSON object.
bj::object objectOf(const char* text) {
    return json::parseObject(text).value();
}

// A joined room whose state and timeline are given as JSON arrays.
bj::object joinSync(const QString& roomId, const QString& state, const QString& timeline = u"[]"_s) {
    // The state and timeline arrays are spliced in as text, so they must already be valid JSON.
    return json::parseObject(
               QStringLiteral(R"({"rooms":{"join":{"%1":{"state":{"events":%2},"timeline":{"events":%3}}}}})")
                   .arg(roomId, state, timeline)
                   .toUtf8())
        .value();
}

// The sender defaults to the user, so the user is the room's creator.
QString create(const QString& sender = me) {
    return uR"({"type":"m.room.create","state_key":"","sender":"%1","event_id":"$create","origin_server_ts":1,"content":{}})"_s
        .arg(sender);
}

QString message(const QString& id, qint64 ts, const QString& body, const QString& extra = {}) {
    // The sender is always @anna. The extra text is appended after the body inside content, so it
    // must start with a comma.
    return uR"({"type":"m.room.message","sender":"@anna:ravlen.test","event_id":"%1","origin_server_ts":%2,
              "content":{"msgtype":"m.text","body":"%3"%4}})"_s.arg(id)
        .arg(ts)
        .arg(body, extra);
}

// The texts of the pinned messages, in the order the stream gives them.
QStringList texts(const PinnedMessages& pins) {
    QStringList out;
    for (const auto& m : pins.messages) out.append(m.text);
    return out;
}

}  // namespace

// ---- pins ------------------------------------------------------------------------------------

TEST(PinnedList, PinningMovesToTheEndAndUnpinningDropsOnly) {
    struct Case {
        QStringList current;
        const char* id;
        bool pinned;
        QStringList next;
    };
    // Re-pinning moves an id to the end. Re-pinning the last id, or unpinning an id that is not
    // pinned, changes nothing. Unpinning removes every copy of a repeated id.
    const Case cases[] = {
        {{u"$a"_s, u"$b"_s}, "$c", true, {u"$a"_s, u"$b"_s, u"$c"_s}},
        {{u"$a"_s, u"$b"_s}, "$a", true, {u"$b"_s, u"$a"_s}},   // already pinned: moved to the end
        {{u"$a"_s, u"$b"_s}, "$b", true, {u"$a"_s, u"$b"_s}},   // already last: unchanged, so nothing is sent
        {{u"$a"_s, u"$b"_s}, "$c", false, {u"$a"_s, u"$b"_s}},  // not pinned: unchanged
        {{u"$a"_s, u"$b"_s, u"$a"_s}, "$a", false, {u"$b"_s}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Pinned::changedPins(c.current, QString::fromUtf8(c.id), c.pinned), c.next) << c.id << ' ' << c.pinned;
    // Only string elements are kept, and a "pinned" value that is not an array gives no pins.
    EXPECT_EQ(Pinned::pinsIn(objectOf(R"({"pinned":["$a",5,{"x":1},"$b"]})")), (QStringList{u"$a"_s, u"$b"_s}));
    EXPECT_TRUE(Pinned::pinsIn(objectOf(R"({"pinned":"$a"})")).isEmpty());
}

struct PinsAndRates : CoreFixture {};

TEST_F(PinsAndRates, PinnedStreamWaitsForTheRoomAndShowsEachShownMessageOnce) {
    auto pinned = std::make_shared<Pinned>(core);
    const QString roomId = u"!pins:ravlen.test"_s;
    std::vector<PinnedMessages> seen;
    // The stream emits at once when subscribed, before any sync.
    auto subscription = pinned->watchPinnedMessages(roomId).listen([&](const PinnedMessages& p) { seen.push_back(p); });
    ASSERT_EQ(seen.size(), 1u);  // unknown room: empty at once
    EXPECT_TRUE(seen[0].messages.isEmpty());
    EXPECT_FALSE(seen[0].canPin);

    // The pin list repeats $one and also names an edit, an event that never arrives, and a hidden
    // message.
    const QString pins =
        uR"({"type":"m.room.pinned_events","state_key":"","sender":"%1","event_id":"$p","origin_server_ts":2,
             "content":{"pinned":["$one","$two","$one","$edit","$gone","$hidden"]}})"_s.arg(me);
    // The room's hidden-messages account data lists $hidden.
    const QString hidden = uR"({"type":"com.ravlen.hidden_messages","content":{"ids":["$hidden"]}})"_s;
    const QString timeline =
        u"["_s + message(u"$one"_s, 10, u"first"_s) + u","_s + message(u"$two"_s, 20, u"second"_s) + u","_s +
        message(u"$edit"_s, 30, u"* fixed"_s, uR"(,"m.relates_to":{"rel_type":"m.replace","event_id":"$one"})"_s) +
        u","_s + message(u"$hidden"_s, 40, u"secret"_s) + u"]"_s;
    auto sync = joinSync(roomId, u"["_s + create() + u","_s + pins + u"]"_s, timeline);
    // Adds the account data to the room's object inside the sync built above.
    sync["rooms"].as_object()["join"].as_object()[json::fromQString(roomId)].as_object()["account_data"] =
        bj::object{{"events", bj::array{json::parseObject(hidden.toUtf8()).value()}}};
    apply(std::move(sync));
    // The events come from the store as each fetch ends; $gone is nowhere and stays out.
    ASSERT_TRUE(testsupport::spinUntil([&] { return texts(seen.back()).size() == 2; }, std::chrono::seconds(10)));
    testsupport::spinFor(std::chrono::milliseconds(300));
    // Newest first by timestamp: "second" (20) comes before "first" (10), and $one appears once
    // despite being pinned twice.
    EXPECT_EQ(texts(seen.back()),
              (QStringList{u"second"_s, u"first"_s}));  // newest first, the edit and the hidden left out
    EXPECT_TRUE(seen.back().canPin);                    // the creator's default level
}

TEST(RatesPanel, OnlyTheRatesAccountOfTheOwnDomainCounts) {
    struct Case {
        const char* sender;
        bool shown;
    };
    // Only the rates account on the user's own server yields a panel.
    const Case cases[] = {
        {"@ravlen=rates:ravlen.test", true},
        {"@ravlen=rates:elsewhere.test", false},  // another server's account
        {"@anna:ravlen.test", false},
    };
    for (const auto& c : cases) {
        const auto room = roomOf(
            {stateEvent(u"com.ravlen.widget.rates"_s, {}, QString::fromUtf8(c.sender), objectOf(R"({"coins":[]})"))});
        EXPECT_EQ(matrix_chat_service::ratesOf(room, me).has_value(), c.shown) << c.sender;
    }
    // Without a "coins" field there is no panel, even from the right account.
    const auto noCoins =
        roomOf({stateEvent(u"com.ravlen.widget.rates"_s, {}, u"@ravlen=rates:ravlen.test"_s, bj::object{})});
    EXPECT_FALSE(matrix_chat_service::ratesOf(noCoins, me));
}

TEST_F(PinsAndRates, RatesStreamEmitsOnlyChangedPanels) {
    const QString roomId = u"!rates:ravlen.test"_s;
    std::vector<std::optional<RatesWidget>> seen;
    auto subscription =
        matrix_chat_service::watchRatesWidget(core, roomId).listen([&](const std::optional<RatesWidget>& w) {
            seen.push_back(w);
        });
    // The first emission comes at once and is empty, since the room is unknown.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_FALSE(seen[0]);
    const QString rates = uR"({"type":"com.ravlen.widget.rates","state_key":"","sender":"@ravlen=rates:ravlen.test",
                               "event_id":"$w","origin_server_ts":2,"content":{"coins":[]}})"_s;
    apply(joinSync(roomId, u"["_s + create() + u","_s + rates + u"]"_s));
    ASSERT_TRUE(testsupport::spinUntil([&] { return seen.size() == 2; }));
    EXPECT_TRUE(seen.back());
    // Two syncs that leave the panel as it is emit nothing.
    apply(joinSync(roomId, u"[]"_s, u"["_s + message(u"$m1"_s, 5, u"hi"_s) + u"]"_s));
    apply(joinSync(roomId, u"[]"_s, u"["_s + message(u"$m2"_s, 6, u"again"_s) + u"]"_s));
    testsupport::spinFor(std::chrono::milliseconds(100));
    EXPECT_EQ(seen.size(), 2u);
}

// ---- scheduled messages ---------------------------------------------------------------------

TEST(ScheduledDelays, APastOrNearTimeWaitsOneSecond) {
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'000'000, Qt::UTC);
    struct Case {
        qint64 offsetMs;
        qint64 delayMs;
    };
    // Anything under a second ahead, including a time in the past, waits 1000 ms; 90.5 s waits
    // exactly 90 500 ms.
    const Case cases[] = {{-60'000, 1000}, {0, 1000}, {999, 1000}, {1000, 1000}, {90'500, 90'500}};
    for (const auto& c : cases) EXPECT_EQ(Scheduled::delayMsOf(now, now.addMSecs(c.offsetMs)), c.delayMs) << c.offsetMs;
}

TEST(ScheduledDelays, TheProbeSettlesByTheRefusal) {
    // A too-large refusal settles the probe as true; forbidden or unrecognized settles it as
    // false; a rate limit settles nothing.
    EXPECT_EQ(Scheduled::probeRefusal(u"ORG.MATRIX.MSC4140_DELAY_TOO_LARGE"_s), std::optional<bool>(true));
    EXPECT_EQ(Scheduled::probeRefusal(u"M_FORBIDDEN"_s), std::optional<bool>(false));
    EXPECT_EQ(Scheduled::probeRefusal(u"M_UNRECOGNIZED"_s), std::optional<bool>(false));
    EXPECT_EQ(Scheduled::probeRefusal(u"M_LIMIT_EXCEEDED"_s), std::nullopt);  // asked again next time
}

TEST(ScheduledContent, MentionsLeaveTheUserOutAndAFileWithoutCaptionIsNamed) {
    // The user mentioning themselves still yields "m.mentions", but without "user_ids".
    MessageMarkup self{u"hi me"_s, u"hi <a href=\"https://matrix.to/#/@me:ravlen.test\">me</a>"_s, {me}, false};
    const auto own = Scheduled::textContent(self, me);
    ASSERT_TRUE(own.contains("m.mentions"));
    EXPECT_FALSE(own.at("m.mentions").as_object().contains("user_ids"));
    // The user's own id is dropped from the two mentioned ids, leaving 1, and the room mention is
    // kept.
    MessageMarkup both{u"hi"_s, u"<b>hi</b>"_s, {u"@anna:ravlen.test"_s, me}, true};
    const auto mentions = Scheduled::textContent(both, me).at("m.mentions").as_object();
    EXPECT_EQ(mentions.at("user_ids").as_array().size(), 1u);
    EXPECT_TRUE(mentions.at("room").as_bool());
    // Plain markup with no mentions adds no "m.mentions" at all.
    EXPECT_FALSE(Scheduled::textContent(MessageMarkup{u"plain"_s}, me).contains("m.mentions"));

    OutgoingFile file;
    file.path = u"/tmp/song.mp3"_s;
    file.name = u"song.mp3"_s;
    file.mimeType = u"audio/mp3"_s;
    file.duration = std::chrono::milliseconds(2500);
    // An audio file with no caption: the body is the file name and there is no formatted body.
    const auto content = Scheduled::fileContent(file, MessageMarkup{}, u"mxc://s/a"_s, 10);
    EXPECT_EQ(json::readString(content, "msgtype").value, u"m.audio"_s);
    EXPECT_EQ(json::readString(content, "body").value, u"song.mp3"_s);
    EXPECT_FALSE(content.contains("formatted_body"));
    const auto& info = content.at("info").as_object();
    // The given "audio/mp3" comes out as "audio/mpeg", and the duration is in milliseconds.
    EXPECT_EQ(json::readString(info, "mimetype").value, u"audio/mpeg"_s);
    EXPECT_EQ(json::readInt(info, "duration").value, 2500);
    // Sent as a document, the same file becomes m.file.
    file.asFile = true;  // a document keeps its own type
    EXPECT_EQ(json::readString(Scheduled::fileContent(file, MessageMarkup{}, u"mxc://s/a"_s, 10), "msgtype").value,
              u"m.file"_s);
    // A name with no extension falls back to the generic binary type.
    OutgoingFile unnamed;
    unnamed.name = u"blob"_s;
    EXPECT_EQ(Scheduled::mimeOf(unnamed), u"application/octet-stream"_s);
    EXPECT_EQ(Scheduled::answering(std::nullopt), bj::object{});
}

// The user created this room, so it counts as the user's own.
TEST_F(PinsAndRates, WhenOnlineInAnOwnRoomIsNotScheduled) {
    const QString roomId = u"!own:ravlen.test"_s;
    apply(joinSync(roomId, u"["_s + create() + u"]"_s));
    auto scheduled = std::make_shared<Scheduled>(core, nullptr);
    EXPECT_TRUE(scheduled->ownRoom(roomId));
    ScheduleAt online;
    online.whenOnline = true;
    // Sending when online is refused both in the user's own room and in an unknown room, with the
    // same error. The failure line runs only if no exception was thrown.
    for (const QString& chat : {roomId, u"!unknown:ravlen.test"_s}) {
        try {
            runTask(scheduled->scheduleText(chat, u"later"_s, online, {}, {}, std::nullopt, {}));
            ADD_FAILURE() << "scheduled " << chat.toStdString();
        } catch (const ChatException& e) {
            EXPECT_EQ(e.error(), ChatError::unknown);
            EXPECT_EQ(e.message(), u"not scheduled here"_s);
        }
    }
    // An unknown room has no list of scheduled messages.
    EXPECT_EQ(runTask(scheduled->scheduledMessages(u"!unknown:ravlen.test"_s)), std::nullopt);
}

// ---- search and shared media -----------------------------------------------------------------

TEST(SearchEdits, OnlyAGoodBundledEditOfTheSameSenderCounts) {
    struct Case {
        const char* edit;
        bool taken;
    };
    // A bundled edit counts only if it is a message from the original's sender that is not
    // redacted.
    const Case cases[] = {
        {R"({"type":"m.room.message","sender":"@anna:x","event_id":"$e","content":{"body":"* new"}})", true},
        {R"({"type":"m.room.message","sender":"@bob:x","event_id":"$e","content":{"body":"* new"}})", false},
        {R"({"type":"m.reaction","sender":"@anna:x","event_id":"$e","content":{}})", false},
        {R"({"type":"m.room.message","sender":"@anna:x","event_id":"$e","content":{},"unsigned":{"redacted_because":{}}})",
         false},
    };
    for (const auto& c : cases) {
        const QString text = uR"({"type":"m.room.message","sender":"@anna:x","event_id":"$o","content":{"body":"old"},
                                  "unsigned":{"m.relations":{"m.replace":%1}}})"_s.arg(QString::fromUtf8(c.edit));
        const auto original = matrix::Event::fromJson(json::parseObject(text.toUtf8()).value(), u"!r:x"_s);
        EXPECT_EQ(Search::bundledEdit(*original, u"!r:x"_s) != nullptr, c.taken) << c.edit;
    }
    // An event with no bundled relations has no edit.
    const auto bare = event(R"({"type":"m.room.message","sender":"@anna:x","event_id":"$o","content":{"body":"old"}})");
    EXPECT_FALSE(Search::bundledEdit(*bare, u"!r:x"_s));
}

TEST(SharedMediaFilter, LinksCarryNoFile) {
    // Without links, only messages that carry a file URL are fetched; with links, that condition
    // is dropped.
    EXPECT_EQ(json::parseObject(SharedMedia::filterFor(false).toUtf8()).value(),
              objectOf(R"({"types":["m.room.message"],"contains_url":true})"));
    EXPECT_EQ(json::parseObject(SharedMedia::filterFor(true).toUtf8()).value(),
              objectOf(R"({"types":["m.room.message"]})"));
}

// ---- the sticker shelf ------------------------------------------------------------------------

TEST(StickerShelfReading, BadElementsAreDroppedAndGoodOnesKept) {
    // Each list mixes good and bad elements, and "favorites" is an object instead of a list.
    const auto content = objectOf(R"({
        "installed": ["cats", "", 5],
        "recent": [{"pack": "cats", "id": "1"}, {"pack": "dogs"}, "x"],
        "favorites": {"pack": "cats", "id": "2"},
        "emoji": ["hearts"],
        "faved": [{"pack": "cats", "id": "3", "mxc": "https://not/mxc"},
                  {"pack": "cats", "id": "4"},
                  {"pack": "cats", "id": "5", "mxc": "mxc://s/v", "mimetype": "video/webm", "w": 511.6}]})");
    const StickerShelf shelf = matrix_chat_service::stickerShelfOf(&content);
    // The empty name and the number are dropped from installed packs.
    EXPECT_EQ(shelf.installed, QStringList{u"cats"_s});
    // A recent entry needs both a pack and an id, so the entry without an id and the plain string
    // are dropped.
    EXPECT_EQ(shelf.recent, (QList<StickerRef>{{u"cats"_s, u"1"_s}}));
    EXPECT_TRUE(shelf.favorites.isEmpty());  // not a list
    EXPECT_EQ(shelf.emoji, QStringList{u"hearts"_s});
    // A faved sticker needs an mxc URL, so the https URL and the missing URL are dropped.
    ASSERT_EQ(shelf.faved.size(), 1);
    EXPECT_EQ(shelf.faved[0].id, u"5"_s);
    EXPECT_EQ(shelf.faved[0].kind, StickerKind::video);
    // The width 511.6 is rounded to 512, and the video mimetype gives the video kind.
    EXPECT_EQ(shelf.faved[0].w, 512);
    // With no content at all the shelf is empty.
    EXPECT_EQ(matrix_chat_service::stickerShelfOf(nullptr), StickerShelf{});
    // What is written reads back as the same shelf.
    EXPECT_EQ(matrix_chat_service::stickerShelfOf(&(const bj::object&)matrix_chat_service::stickerShelfContent(shelf)),
              shelf);
}

TEST_F(PinsAndRates, TheSavedShelfIsAnsweredUntilTheAccountDataChanges) {
    auto stickers = std::make_shared<Stickers>(core);
    // Before any account data arrives the shelf is empty.
    EXPECT_EQ(stickers->stickerShelf(), StickerShelf{});
    apply(R"({"account_data":{"events":[{"type":"com.ravlen.stickers","content":{"installed":["cats"]}}]}})");
    EXPECT_EQ(stickers->stickerShelf().installed, QStringList{u"cats"_s});
    // As a save leaves it: the shelf as saved (an empty name included) against the object then current.
    StickerShelf saved;
    // Mimics a save: the cached shelf, paired with the account-data object current at that moment.
    saved.installed = {u"dogs"_s, u""_s};
    stickers->shelf = saved;
    stickers->shelfEvent = core->client->accountData(Stickers::shelfType);
    // While that object is current, the cached shelf is answered, its empty name included.
    EXPECT_EQ(stickers->stickerShelf(), saved);
    // The server's copy comes back as a new object, even with the same content: read from it.
    apply(R"({"account_data":{"events":[{"type":"com.ravlen.stickers","content":{"installed":["cats"]}}]}})");
    EXPECT_EQ(stickers->stickerShelf().installed, QStringList{u"cats"_s});
    EXPECT_FALSE(stickers->shelf);
}
