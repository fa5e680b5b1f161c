/*
 * Tests how the service decides what a chat hides, when a mute ends, and which name a person shows
 * under. It covers the Veil filter over single events, the mute end of a topic and its forum, the
 * one timer that watches mute ends, and the order of sources for a name. Fixture tests feed
 * sync-shaped JSON to the Core through apply and read the result back from the Core. A contacts
 * store kept in memory lets one test start a fresh Core that already holds a saved book.
 */
#include "service_fixture.h"

#include "data/matrix/veil.h"

using namespace servicetest;
using testsupport::runTask;

namespace {

// Holds the contact book in memory so a test can fill it before the Core is made; initial ignores
// its argument and returns whatever book holds, save replaces it and clear empties it.
class BookStore final : public TelegramContactsStore {
public:
    TelegramContactBook book;
    TelegramContactBook initial(const QString&) const override { return book; }
    QCoro::Task<void> save(TelegramContactBook b, QString) override {
        book = std::move(b);
        co_return;
    }
    QCoro::Task<void> clear() override {
        book = {};
        co_return;
    }
};

// Builds a message event from a sender, a timestamp and extra content fields; the timestamp also
// forms the event id, so 1000 gives "$t1000", and extra must begin with a comma because it is
// spliced in right after the body field.
matrix::EventPtr timed(const QString& sender, qint64 ts, const char* extra = "") {
    return matrix::Event::fromJson(
        json::parseObject(u"{\"type\": \"m.room.message\", \"sender\": \"%1\", \"event_id\": \"$t%2\", "
                          "\"origin_server_ts\": %2, \"content\": {\"body\": \"x\"%3}}"_s.arg(sender)
                              .arg(ts)
                              .arg(QString::fromUtf8(extra)))
            .value());
}

}  // namespace

TEST(Veil, HidesByIdClearingAndAds) {
    // The veil gets an event id and a transaction id to hide, a clearing time of 1000 and the
    // bridge bot's user id; the first two cases show the clearing is inclusive, since 1000 is
    // hidden and 1001 is not.
    Veil veil{{u"$hidden"_s, u"txn-1"_s}, 1000, u"@telegram=bot:ravlen.test"_s};
    struct Case {
        const char* name;
        matrix::EventPtr event;
        bool hidden;
    };
    const Case cases[] = {
        {"sent exactly at the clearing", timed(u"@a:x"_s, 1000), true},
        {"a moment after it", timed(u"@a:x"_s, 1001), false},
        {"hidden while being sent", event(R"({"type": "m.room.message", "sender": "@a:x", "event_id": "$new",
            "origin_server_ts": 5000, "content": {}, "unsigned": {"transaction_id": "txn-1"}})"),
         true},
        {"hidden by id", event(R"({"type": "m.room.message", "sender": "@a:x", "event_id": "$hidden",
            "origin_server_ts": 5000, "content": {}})"),
         true},
        {"sponsored by the bridge bot",
         timed(u"@telegram=bot:ravlen.test"_s, 5000, R"(, "fi.mau.telegram.sponsored": {})"), true},
        {"the same content from anyone else", timed(u"@a:x"_s, 5001, R"(, "fi.mau.telegram.sponsored": {})"), false},
    };
    for (const auto& c : cases) EXPECT_EQ(veil.hides(*c.event), c.hidden) << c.name;
}

TEST_F(CoreFixture, TimedMuteOfATopicAndItsForumTakesTheLaterEnd) {
    // A fixed clock makes the expected ends exact; each mute end is stored in milliseconds since
    // the epoch under "until".
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'000'000'000'000);
    core->now = [now] { return now; };
    const auto mutedUntil = [](QDateTime end) {
        auto room = roomOf({});
        room.accountData.insert(u"com.ravlen.mute"_s,
                                matrix::AccountData::make(u"com.ravlen.mute"_s, {{"until", end.toMSecsSinceEpoch()}}));
        return room;
    };
    const auto topic = mutedUntil(now.addSecs(3600));
    // With no forum the topic's own end stands.
    EXPECT_EQ(core->mutedUntil(topic, nullptr), now.addSecs(3600));
    const auto forum = mutedUntil(now.addSecs(7200));
    // With a forum the later end wins, so a two-hour forum mute outlasts the topic's one hour.
    EXPECT_EQ(core->mutedUntil(topic, &forum), now.addSecs(7200));
    const auto forumOver = mutedUntil(now.addSecs(-1));
    // A forum mute that ended one second ago counts for nothing, which leaves the topic's hour.
    EXPECT_EQ(core->mutedUntil(topic, &forumOver), now.addSecs(3600));
}

TEST_F(CoreFixture, MuteEndsArmOneTimerNoLongerThanADayAndClearWhatRanOut) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    core->now = [now] { return now; };
    // Wraps a mute in the account data of one joined room of a sync response, so apply takes it
    // the same way a sync from the server would.
    const auto mute = [](const char* room, QDateTime until) {
        bj::object data{{"type", "com.ravlen.mute"}, {"content", {{"until", until.toMSecsSinceEpoch()}}}};
        bj::object join;
        join[room] = bj::object{{"account_data", {{"events", bj::array{data}}}}};
        return bj::object{{"rooms", {{"join", std::move(join)}}}};
    };
    apply(mute("!days:x", now.addDays(3)));
    core->watchMuteEnds();
    ASSERT_TRUE(core->muteTimer);
    EXPECT_NEAR(core->muteTimer->remainingTime(), 86400 * 1000, 1000);  // capped at a day

    apply(mute("!hour:x", now.addSecs(3600)));
    apply(mute("!over:x", now.addSecs(-5)));
    core->watchMuteEnds();
    ASSERT_TRUE(core->muteTimer);
    // With mutes ending in three days, in one hour and five seconds ago, the timer goes to the
    // nearest end still ahead, the hour; the end already past does not set it.
    EXPECT_NEAR(core->muteTimer->remainingTime(), 3600 * 1000, 1000);
    // The mute that ran out shows cleared at once, before the server hears of it.
    ASSERT_TRUE(testsupport::spinUntil([&] {
        const auto room = core->client->room(u"!over:x"_s);
        // A cleared mute is an entry with empty content, not a removed one; a missing room or
        // missing entry keeps the check false.
        const auto data = room ? room->accountData.value(u"com.ravlen.mute"_s) : nullptr;
        return data && data->content.empty();
    }));
}

TEST_F(CoreFixture, SavedNamesComeBeforeTheNamesPeopleGaveThemselves) {
    auto store = std::make_shared<BookStore>();
    store->book.accounts[u"42"_s][u"777"_s] = u"Tanya from Telegram"_s;
    // The Core is made again with the store so the saved book is there from the start, while the
    // client and the rest of the setup stay the same.
    core = Core::create(Core::Setup{
        core->client, dir.filePath(u"cache"_s), ClientInfo::current(), dir.filePath(u"cache/media"_s), store, {}});
    const QString ghost = u"@telegram=_777:ravlen.test"_s;
    // The portal's m.bridge state names channel user:777 and receiver 42, matching the book entry
    // filled under account 42 and user 777, while the ghost's own display name is "T.".
    const auto portal = roomOf(
        {stateEvent(u"m.room.create"_s, {}, u"@telegram=bot:ravlen.test"_s, {}),
         stateEvent(u"m.bridge"_s, u"ravlen.test/telegram"_s, u"@telegram=bot:ravlen.test"_s,
                    {{"protocol", {{"id", "telegram"}}}, {"channel", {{"id", "user:777"}, {"fi.mau.receiver", "42"}}}}),
         stateEvent(u"m.room.member"_s, ghost, ghost, {{"membership", "join"}, {"displayname", "T."}})});
    // The name from the saved book wins over the "T." that the ghost gave itself.
    EXPECT_EQ(core->nameOf(portal, ghost), u"Tanya from Telegram"_s);

    // Builds contacts account data keyed by the ghost's user id, with the given first name and a
    // fixed last name.
    const auto contacts = [&](const char* first) {
        bj::object entry{{"first_name", first}, {"last_name", "Petrova"}};
        bj::object list;
        list[json::fromQString(ghost)] = entry;
        bj::object data{{"type", "com.ravlen.contacts"}, {"content", {{"contacts", list}}}};
        return bj::object{{"account_data", {{"events", bj::array{data}}}}};
    };
    apply(contacts("Tatiana"));
    // A contacts entry joins first and last name with a space and comes before the saved book.
    EXPECT_EQ(core->nameOf(portal, ghost), u"Tatiana Petrova"_s);
    apply(contacts("  "));  // a blank first name is no saved name
    // With the blank entry ignored, the name falls back to the book, not to the ghost's own "T.".
    EXPECT_EQ(core->nameOf(portal, ghost), u"Tanya from Telegram"_s);

    // An empty user id gives a fixed placeholder rather than an empty name.
    EXPECT_EQ(core->nameOf(portal, QString()), u"@unknown:unknown"_s);
}
