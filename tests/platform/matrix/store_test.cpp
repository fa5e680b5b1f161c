/*
 * Tests the sqlite-backed matrix Store. StoreFixture opens a store file in a temporary folder, and
 * each test writes through applySync, through write with a StoreWriter callback, or through the
 * direct putUnsent, removeUnsent, saveSession and clear tasks. It then reads the data back, or
 * reopens the file, to check what persisted. roomSync and message build sync JSON as text for room
 * !a:x. The cases cover persistence across reopening, timeline gaps and paging, redactions and
 * synced sends, rollback, migration from the first schema, outbox files, where the access token is
 * kept, wiping on clear, and replay of queued unsent changes from the -outbox log after a
 * simulated kill.
 */
#include "platform/json/json.h"
#include "platform/matrix/matrix_error.h"
#include "platform/matrix/outbox.h"
#include "platform/matrix/store.h"
#include "tests/support/run_task.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <thread>

using namespace Qt::StringLiterals;
using namespace matrix;
using testsupport::runTask;

namespace {

SyncUpdatePtr sync(const char* text) {
    return parseSyncUpdate(QByteArray(text));
}

// Example: roomSync("s1", message(1), false, "p0") gives {"next_batch": "s1", "rooms": {"join":
// {"!a:x": {"timeline": {"limited": false, "prev_batch": "p0", "events": [ ... ]}}}}}. `events` is
// pasted in raw, so it must be comma-separated JSON objects.
QString roomSync(const QString& nextBatch, const QString& events, bool limited, const QString& prevBatch) {
    return u"{\"next_batch\": \""_s + nextBatch +
           u"\", \"rooms\": {\"join\": {\"!a:x\": {\"timeline\": {\"limited\": "_s +
           (limited ? u"true"_s : u"false"_s) + u", \"prev_batch\": \""_s + prevBatch + u"\", \"events\": ["_s +
           events + u"]}}}}}"_s;
}

// message(3) has event_id "$3" and body "m3"; the newest-event test replaces the text "m3" to
// change only the content.
QString message(int n) {
    return u"{\"type\": \"m.room.message\", \"sender\": \"@b:x\", \"event_id\": \"$"_s + QString::number(n) +
           u"\", \"content\": {\"body\": \"m"_s + QString::number(n) + u"\"}}"_s;
}

// messages(1, 3) lists $1, $2, $3 oldest first; when from > to the result is an empty string.
QString messages(int from, int to) {
    QStringList out;
    for (int i = from; i <= to; ++i) out.append(message(i));
    return out.join(u',');
}

// Keeps the chunk's order; the store's timeline reads come newest first, as the expectations below
// show.
QStringList ids(const StoredChunk& chunk) {
    QStringList out;
    for (const auto& e : chunk.events) out.append(e.event->eventId);
    return out;
}

// The file name is fixed, so calling open() a second time reopens the same database; the folder
// goes away with the fixture.
struct StoreFixture : ::testing::Test {
    QTemporaryDir dir;
    QString path() const { return dir.filePath(u"matrix.sqlite"_s); }
    std::shared_ptr<Store> open() { return runTask(Store::open(path())); }
    void apply(const std::shared_ptr<Store>& store, const QString& json) {
        runTask(store->applySync(parseSyncUpdate(json.toUtf8())));
    }
};

}  // namespace

// The first block scopes the store so it is released before the file is opened again.
TEST_F(StoreFixture, KeepsRoomsAndTheSyncPositionAcrossReopening) {
    {
        auto store = open();
        runTask(store->applySync(sync(R"({"next_batch": "s1",
          "account_data": {"events": [{"type": "m.direct", "content": {"@b:x": ["!a:x"]}}]},
          "rooms": {"join": {"!a:x": {
            "state": {"events": [
              {"type": "m.room.name", "state_key": "", "sender": "@a:x", "content": {"name": "Room"}},
              {"type": "m.room.topic", "state_key": "", "sender": "@a:x", "content": {"topic": "T"}},
              {"type": "m.room.member", "state_key": "@b:x", "sender": "@b:x", "content": {"membership": "join"}}]},
            "timeline": {"events": [{"type": "m.room.message", "sender": "@b:x", "event_id": "$1", "content": {}}]},
            "ephemeral": {"events": [{"type": "m.receipt", "content": {"$1": {"m.read": {"@b:x": {"ts": 9}}}}}]},
            "account_data": {"events": [{"type": "m.tag", "content": {"tags": {"m.lowpriority": {}}}}]},
            "unread_notifications": {"notification_count": 4, "highlight_count": 2}}}}})")));
        // A local update changes rooms but never the sync position.
        runTask(store->applySync(sync(R"({"rooms": {"join": {"!b:x": {}}}})")));
        // The session's extra field is left empty; only the device id is checked after reopening.
        runTask(store->saveSession(Session{u"@me:x"_s, u"DEV"_s, u"secret"_s, QUrl(u"https://hs.example"_s), {}}));
    }
    auto store = open();
    EXPECT_EQ(store->syncToken(), u"s1"_s);
    ASSERT_TRUE(store->session());
    EXPECT_EQ(store->session()->deviceId, u"DEV"_s);
    EXPECT_EQ(store->globalAccountData().value(u"m.direct"_s)->type, u"m.direct"_s);

    // Only m.room.name is asked for as an eagerly loaded state type, so topic must come from
    // loadState and stateFullyLoaded stays false.
    const auto rooms = store->loadRooms({u"m.room.name"_s});
    // Two rooms: !a:x from the full sync and !b:x from the local update.
    ASSERT_EQ(rooms.size(), 2);
    const auto a = rooms.value(u"!a:x"_s);
    EXPECT_TRUE(a->stateEvent(u"m.room.name"_s));
    EXPECT_FALSE(a->stateEvent(u"m.room.topic"_s)) << "only the kept types are loaded for every room";
    EXPECT_FALSE(a->stateFullyLoaded);
    EXPECT_TRUE(store->loadState(u"!a:x"_s).contains(StateKey{u"m.room.topic"_s, QString()}));
    EXPECT_TRUE(a->member(u"@b:x"_s));
    EXPECT_EQ(a->receiptOf(u"@b:x"_s)->eventId, u"$1"_s);
    EXPECT_TRUE(a->tags.contains(u"m.lowpriority"_s));
    // From unread_notifications: notification_count 4 and highlight_count 2.
    EXPECT_EQ(a->counts, (UnreadCounts{4, 2}));
    EXPECT_EQ(a->lastEvent->eventId, u"$1"_s);
}

// A ban reads as a ban after a restart too, whether the member event came as state or in the
// timeline; a plain leave stays a leave.
TEST_F(StoreFixture, ARoomTheUserWasBannedFromStaysBannedAcrossReopening) {
    {
        auto store = open();
        runTask(store->saveSession(Session{u"@me:x"_s, u"DEV"_s, u"secret"_s, QUrl(u"https://hs.example"_s), {}}));
        // Four left rooms. The user's own ban arrives once as state and once in the timeline, the
        // user's own leave is a plain leave, and a ban of @b:x concerns someone else.
        runTask(store->applySync(sync(R"({"next_batch": "s1", "rooms": {"leave": {
          "!ban:x": {"state": {"events": [{"type": "m.room.member", "state_key": "@me:x", "sender": "@a:x",
                                           "event_id": "$b", "content": {"membership": "ban"}}]}},
          "!bantl:x": {"timeline": {"events": [{"type": "m.room.member", "state_key": "@me:x", "sender": "@a:x",
                                                "event_id": "$c", "content": {"membership": "ban"}}]}},
          "!left:x": {"timeline": {"events": [{"type": "m.room.member", "state_key": "@me:x", "sender": "@me:x",
                                               "event_id": "$d", "content": {"membership": "leave"}}]}},
          "!other:x": {"timeline": {"events": [{"type": "m.room.member", "state_key": "@b:x", "sender": "@a:x",
                                                "event_id": "$e", "content": {"membership": "ban"}}]}}}}})")));
    }
    const auto rooms = open()->loadRooms({});
    EXPECT_EQ(rooms.value(u"!ban:x"_s)->membership, Membership::ban);
    EXPECT_EQ(rooms.value(u"!bantl:x"_s)->membership, Membership::ban);
    EXPECT_EQ(rooms.value(u"!left:x"_s)->membership, Membership::leave);
    // A ban of another member does not make the user's own membership a ban.
    EXPECT_EQ(rooms.value(u"!other:x"_s)->membership, Membership::leave) << "someone else's ban";
}

TEST_F(StoreFixture, ALimitedSyncLeavesAGapThatPagingCloses) {
    auto store = open();
    // The first sync stores $1..$3, not limited, with the gap to the room's start at p0.
    apply(store, roomSync(u"s1"_s, messages(1, 3), false, u"p0"_s));
    // A limited sync stores $8 and $9 with prev_batch p7, leaving a gap between $3 and $8.
    apply(store, roomSync(u"s2"_s, messages(8, 9), true, u"p7"_s));

    auto newest = store->timeline(u"!a:x"_s, 10);
    EXPECT_EQ(ids(newest), (QStringList{u"$9"_s, u"$8"_s})) << "reading stops at the gap";
    ASSERT_TRUE(newest.gap);
    EXPECT_EQ(newest.gap->token, u"p7"_s);

    // /messages from p7 backwards: 7, 6, 5, 4 then the already stored 3 closes the gap.
    QList<EventPtr> page;
    // The page goes from newest to oldest, as /messages backwards returns it: $7, $6, $5, $4, then
    // the already stored $3.
    for (int i = 7; i >= 3; --i) page.append(Event::fromJson(*json::parseObject(message(i)), u"!a:x"_s));
    // Seeded with a dummy gap, so the later check proves fillGap returned nullopt rather than that
    // `left` was never set.
    std::optional<Gap> left = Gap{-1, u"x"_s};
    // p2 is the page's end token; it would become the new gap token if the page had not met stored
    // history.
    auto fill = [&](StoreWriter& w) { left = w.fillGap(u"!a:x"_s, *newest.gap, page, u"p2"_s); };
    runTask(store->write(fill));
    EXPECT_FALSE(left) << "meeting stored history closes the gap";

    auto whole = store->timeline(u"!a:x"_s, 20);
    EXPECT_EQ(ids(whole),
              (QStringList{u"$9"_s, u"$8"_s, u"$7"_s, u"$6"_s, u"$5"_s, u"$4"_s, u"$3"_s, u"$2"_s, u"$1"_s}));
    // The gap at p0 from the first sync is still there below $1.
    ASSERT_TRUE(whole.gap) << "the oldest block still has the gap to the room's start";
    EXPECT_EQ(whole.gap->token, u"p0"_s);
}

TEST_F(StoreFixture, RedactionsAndSyncedSendsChangeStoredRows) {
    auto store = open();
    apply(store, roomSync(u"s1"_s, message(1), false, u"p0"_s));
    // Per the assertion below, the local_send_status given here reads back as SendStatus::sending.
    const auto echo = Event::fromJson(*json::parseObject(R"({"type": "m.room.message", "sender": "@me:x",
        "content": {"body": "out"}, "unsigned": {"transaction_id": "t1", "local_send_status": 0}})"),
                                      u"!a:x"_s);
    auto queue = [&](StoreWriter& w) { w.putUnsent(UnsentEvent{u"!a:x"_s, u"t1"_s, 1, echo}); };
    runTask(store->write(queue));
    ASSERT_EQ(store->unsentEvents(u"!a:x"_s).size(), 1);
    EXPECT_EQ(store->unsentEvents(u"!a:x"_s)[0].event->sendStatus, SendStatus::sending);
    EXPECT_EQ(store->roomsWithUnsentEvents(), QStringList{u"!a:x"_s});

    // One sync both redacts $1 and returns the server's copy of t1 under event id $o.
    apply(store,
          roomSync(u"s2"_s,
                   uR"({"type": "m.room.redaction", "sender": "@b:x", "event_id": "$r", "redacts": "$1", "content": {}},
        {"type": "m.room.message", "sender": "@me:x", "event_id": "$o", "content": {"body": "out"}, "unsigned": {"transaction_id": "t1"}})"_s,
                   false, u"p1"_s));
    const auto redacted = store->event(u"!a:x"_s, u"$1"_s);
    ASSERT_TRUE(redacted);
    EXPECT_TRUE(redacted->event->redacted);
    // Redaction strips the stored event's content.
    EXPECT_TRUE(redacted->event->content().empty());
    EXPECT_TRUE(store->unsentEvents(u"!a:x"_s).isEmpty()) << "the server's copy of a send ends its unsent row";
}

TEST_F(StoreFixture, AFailedWriteRollsBackAndLaterWritesRun) {
    auto store = open();
    // Changes the token inside the transaction, then throws before it commits.
    auto bad = [](StoreWriter& w) {
        w.setSyncToken(u"half"_s);
        throw std::runtime_error("stop");
    };
    // The callback's exception reaches the caller through the task.
    EXPECT_THROW(runTask(store->write(bad)), std::runtime_error);
    EXPECT_EQ(store->syncToken(), QString()) << "nothing of a failed transaction stays";
    // A later write on the same store still runs and commits.
    auto good = [](StoreWriter& w) { w.setSyncToken(u"s9"_s); };
    runTask(store->write(good));
    EXPECT_EQ(store->syncToken(), u"s9"_s);
}

TEST_F(StoreFixture, AFileThatIsNotADatabaseIsAStoreFailure) {
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Plain text where sqlite expects its header.
    file.write("this is not sqlite at all, just some text that fills the header page");
    file.close();
    // Opening must fail with ClientError rather than use the file.
    EXPECT_THROW(open(), ClientError);
}

TEST_F(StoreFixture, TheNewestEventReadAtStartFollowsTheTimeline) {
    auto store = open();
    // Reads lastEvent the way a start of the app would, through loadRooms; it returns null when
    // the room or its last event is gone.
    const auto newest = [&] {
        const auto room = store->loadRooms({}).value(u"!a:x"_s);
        return room && room->lastEvent ? room->lastEvent : EventPtr();
    };
    struct Step {
        const char* what;
        std::function<void()> change;
        // The newest event's id; an empty id means no room or no last event is expected.
        QString eventId;  // "" for none
        bool redacted = false;
    };
    const Step steps[] = {
        {"a sync", [&] { apply(store, roomSync(u"s1"_s, messages(1, 3), false, u"p0"_s)); }, u"$3"_s},
        {"a sync repeating an older event", [&] { apply(store, roomSync(u"s2"_s, message(2), false, u"p1"_s)); },
         u"$3"_s},
        {"the newest event sent again with other content",
         [&] { apply(store, roomSync(u"s3"_s, message(3).replace(u"m3"_s, u"again"_s), false, u"p2"_s)); }, u"$3"_s},
        {"the newest event redacted",
         [&] {
             // The newest timeline event, replaced by its redacted copy; lastEvent must follow,
             // and later steps expect the redacted flag to stay.
             const auto last = store->timeline(u"!a:x"_s, 1).events.value(0).event;
             runTask(store->write([&](StoreWriter& w) { w.replaceEvent(u"!a:x"_s, redactedCopy(*last, nullptr)); }));
         },
         u"$3"_s, true},
        {"older history paged in",
         [&] {
             // $0 is paged in below $1 through the p0 gap with no end token; older history must
             // not move lastEvent.
             const QList<EventPtr> page{Event::fromJson(*json::parseObject(message(0)), u"!a:x"_s)};
             runTask(store->write([&](StoreWriter& w) { w.fillGap(u"!a:x"_s, Gap{0, u"p0"_s}, page, {}); }));
         },
         u"$3"_s, true},
        {"a limited sync", [&] { apply(store, roomSync(u"s4"_s, messages(9, 9), true, u"p8"_s)); }, u"$9"_s},
        {"the room forgotten", [&] { runTask(store->write([](StoreWriter& w) { w.forgetRoom(u"!a:x"_s); })); }, {}},
    };
    for (const auto& step : steps) {
        step.change();
        const auto e = newest();
        // Compares against an empty QString when no event is found.
        EXPECT_EQ(e ? e->eventId : QString(), step.eventId) << step.what;
        if (e) {
            EXPECT_EQ(e->redacted, step.redacted) << step.what;
        }
        if (e) {
            // The JSON must equal the timeline's newest row, so a copy of lastEvent that was not
            // updated would fail here.
            EXPECT_EQ(e->json, store->timeline(u"!a:x"_s, 1).events.value(0).event->json) << step.what;
        }
    }
}

// Builds a first-layout file by hand with raw sqlite: kv, rooms, state and timeline tables,
// user_version 1, and no stored last event. Opening it must carry the data over.
TEST_F(StoreFixture, AStoreOfTheFirstLayoutIsCarriedOver) {
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path().toUtf8().constData(), &db), SQLITE_OK);
        const char* v1 = R"sql(
CREATE TABLE kv(key TEXT PRIMARY KEY, json TEXT NOT NULL);
CREATE TABLE rooms(room_id TEXT PRIMARY KEY, membership TEXT NOT NULL,
  full_state INTEGER NOT NULL DEFAULT 0, members_full INTEGER NOT NULL DEFAULT 0,
  counts TEXT, thread_counts TEXT, summary TEXT, typing TEXT, invite_state TEXT);
CREATE TABLE state(room_id TEXT NOT NULL, type TEXT NOT NULL, state_key TEXT NOT NULL,
  json TEXT NOT NULL, PRIMARY KEY(room_id, type, state_key));
CREATE TABLE timeline(room_id TEXT NOT NULL, position INTEGER NOT NULL, event_id TEXT NOT NULL,
  json TEXT NOT NULL, rel_type TEXT NOT NULL DEFAULT '', rel_event_id TEXT NOT NULL DEFAULT '',
  PRIMARY KEY(room_id, position));
CREATE UNIQUE INDEX timeline_event ON timeline(room_id, event_id);
CREATE INDEX timeline_relation ON timeline(room_id, rel_event_id);
INSERT INTO kv VALUES('next_batch', '"s1"');
INSERT INTO rooms(room_id, membership) VALUES('!a:x', 'join'), ('!b:x', 'join');
INSERT INTO timeline VALUES('!a:x', 0, '$1', '{"type":"m.room.message","event_id":"$1","content":{"body":"m1"}}', '', '');
INSERT INTO timeline VALUES('!a:x', 1, '$2', '{"type":"m.reaction","event_id":"$2","content":{"m.relates_to":{"rel_type":"m.annotation","event_id":"$1","key":"+"}}}', 'm.annotation', '$1');
PRAGMA user_version=1;
)sql";
        // Runs the whole script in one exec; a failing statement fails the assert.
        ASSERT_EQ(sqlite3_exec(db, v1, nullptr, nullptr, nullptr), SQLITE_OK);
        // Closed before the store opens, so the store sees the finished file.
        sqlite3_close(db);
    }
    auto store = open();
    const auto rooms = store->loadRooms({});
    ASSERT_EQ(rooms.size(), 2);
    ASSERT_TRUE(rooms.value(u"!a:x"_s)->lastEvent);
    // The reaction $2 at position 1 is the newest row, so it becomes lastEvent.
    EXPECT_EQ(rooms.value(u"!a:x"_s)->lastEvent->eventId, u"$2"_s);
    // !b:x has no timeline rows, so it has no last event.
    EXPECT_FALSE(rooms.value(u"!b:x"_s)->lastEvent);
    EXPECT_EQ(ids(store->timeline(u"!a:x"_s, 10)), (QStringList{u"$2"_s, u"$1"_s}));
    EXPECT_EQ(store->relations(u"!a:x"_s, u"$1"_s).size(), 1);
    // $1 has rel_event_id '' by default; asking for the relations of an empty id must not return
    // it.
    EXPECT_TRUE(store->relations(u"!a:x"_s, QString()).isEmpty()) << "an event without a relation relates to nothing";
    EXPECT_EQ(store->syncToken(), u"s1"_s);

    // A new sync after the migration is placed after the carried-over rows.
    apply(store, roomSync(u"s2"_s, message(3), false, u"p2"_s));
    EXPECT_EQ(ids(store->timeline(u"!a:x"_s, 10)), (QStringList{u"$3"_s, u"$2"_s, u"$1"_s}));
    EXPECT_EQ(store->loadRooms({}).value(u"!a:x"_s)->lastEvent->eventId, u"$3"_s);
}

TEST(OutboxFiles, RemovesOldFilesAndNothingOutsideItsFolder) {
    QTemporaryDir dir;
    OutboxFiles outbox(dir.filePath(u"outbox"_s));
    const QString fresh = outbox.put("fresh", u"jpg"_s);
    // The suffix tries to climb out of the folder with ../.
    const QString old = outbox.put("old", u"../../x"_s);
    EXPECT_EQ(QFileInfo(old).absolutePath(), QFileInfo(fresh).absolutePath()) << "a suffix cannot leave the folder";
    QFile oldFile(old);
    ASSERT_TRUE(oldFile.open(QIODevice::ReadWrite));
    // Backdated by eight days; removeOlderThan with its default age is expected to remove only
    // this file.
    oldFile.setFileTime(QDateTime::currentDateTime().addDays(-8), QFileDevice::FileModificationTime);
    oldFile.close();
    EXPECT_EQ(outbox.removeOlderThan(), 1);
    EXPECT_TRUE(QFile::exists(fresh));
    EXPECT_FALSE(QFile::exists(old));

    // A file in the parent temp folder, outside the outbox folder; remove must refuse it and keep
    // it.
    const QString outside = dir.filePath(u"keep.txt"_s);
    QFile(outside).open(QIODevice::WriteOnly);
    EXPECT_FALSE(outbox.remove(outside));
    EXPECT_TRUE(QFile::exists(outside));
    EXPECT_TRUE(outbox.remove(fresh));
}

namespace {

// A TokenKeeper kept in memory so tests can look at the token directly. read returns nullopt for
// an unknown name, so "no token" differs from an empty one.
struct MemoryKeeper final : TokenKeeper {
    QHash<QString, QString> tokens;
    QCoro::Task<std::optional<QString>> read(QString name) override {
        if (!tokens.contains(name)) co_return std::nullopt;
        co_return tokens.value(name);
    }
    QCoro::Task<void> write(QString name, QString token) override {
        tokens.insert(name, token);
        co_return;
    }
    QCoro::Task<void> remove(QString name) override {
        tokens.remove(name);
        co_return;
    }
};

// Every byte the store left in its folder, journals and token file included.
QByteArray bytesIn(const QString& folder) {
    QByteArray all;
    for (const auto& info : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden)) {
        QFile f(info.filePath());
        if (f.open(QIODevice::ReadOnly)) all += f.readAll();
    }
    return all;
}

// Distinctive text that the tests search for in raw file bytes.
const QString token = u"syt_TOKEN_that_must_not_leak"_s;
const char* const secretBody = "body-that-must-go-with-the-account";

Session me() {
    return Session{u"@me:x"_s, u"DEV"_s, token, QUrl(u"https://hs.example"_s), {}};
}

}  // namespace

TEST_F(StoreFixture, TheTokenLivesInItsKeeperAndTheFilesAreTheUsersAlone) {
    // With umask 022, files created without explicit modes would be 0644; each file is expected to
    // be 0600.
    const mode_t before = ::umask(022);  // the usual umask: what the files get without the store's care
    {
        auto store = open();
        runTask(store->saveSession(me()));
        apply(store, roomSync(u"s1"_s, message(1), false, u"p0"_s));
        EXPECT_EQ(store->session()->accessToken, token);
    }
    // Every file in the folder, including journals, must be owner-only, and only the file at
    // FileTokenKeeper::besideStore(path()) may hold the token.
    for (const auto& info : QDir(dir.path()).entryInfoList(QDir::Files | QDir::Hidden)) {
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(info.filePath()).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << info.fileName().toStdString();
        QFile f(info.filePath());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const bool holdsToken = f.readAll().contains(token.toUtf8());
        EXPECT_EQ(holdsToken, info.filePath() == FileTokenKeeper::besideStore(path())) << info.fileName().toStdString();
    }
    ::umask(before);
    EXPECT_EQ(open()->session()->accessToken, token) << "the default keeper gives it back";

    // With a keeper of its own the store leaves no token file at all.
    QTemporaryDir other;
    auto keeper = std::make_shared<MemoryKeeper>();
    const QString elsewhere = other.filePath(u"matrix.sqlite"_s);
    // The inner runTask opens the store with the memory keeper; the outer one waits for
    // saveSession.
    runTask(runTask(Store::open(elsewhere, keeper))->saveSession(me()));
    // Exactly one value is kept, and it is the token.
    EXPECT_EQ(keeper->tokens.values(), QStringList{token});
    EXPECT_FALSE(QFile::exists(FileTokenKeeper::besideStore(elsewhere)));
    EXPECT_FALSE(bytesIn(other.path()).contains(token.toUtf8()));
    EXPECT_EQ(runTask(Store::open(elsewhere, keeper))->session()->accessToken, token);
}

TEST_F(StoreFixture, AnOlderStoresTokenMovesToTheKeeperAndLeavesNoTraceInThePages) {
    {
        // The layout of an older version: the token inside the session value.
        auto store = open();
        // The token sits inside the session value as the older layout kept it, written with
        // setValue so no keeper is involved.
        bj::object legacy{{"user_id", "@me:x"}, {"device_id", "DEV"}, {"access_token", json::toValue(token)},
                          {"homeserver", "https://hs.example"}};
        runTask(store->write([legacy](StoreWriter& w) { w.setValue(u"session"_s, legacy); }));
        // Precondition: the token bytes are on disk before the reopening.
        ASSERT_TRUE(bytesIn(dir.path()).contains(token.toUtf8())) << "the fixture must show the old fault";
    }
    auto keeper = std::make_shared<MemoryKeeper>();
    // Reopening with a keeper moves the token there and must remove it from both the database
    // pages and the log.
    auto store = runTask(Store::open(path(), keeper));
    ASSERT_TRUE(store->session());
    EXPECT_EQ(store->session()->accessToken, token);
    EXPECT_EQ(keeper->tokens.values(), QStringList{token});
    EXPECT_FALSE(bytesIn(dir.path()).contains(token.toUtf8())) << "neither the file's pages nor its log keep it";
}

TEST_F(StoreFixture, ClearingWipesTheAccountFromTheFileItsLogAndTheKeeper) {
    auto keeper = std::make_shared<MemoryKeeper>();
    auto store = runTask(Store::open(path(), keeper));
    runTask(store->saveSession(me()));
    QString events;
    // Fifty messages, each with the secret body, so the rows take real space in the file.
    for (int i = 0; i < 50; ++i)
        events += (i ? u","_s : QString()) + u"{\"type\": \"m.room.message\", \"sender\": \"@b:x\", \"event_id\": \"$"_s +
                  QString::number(i) + u"\", \"content\": {\"body\": \""_s + QString::fromUtf8(secretBody) + u"\"}}"_s;
    apply(store, roomSync(u"s1"_s, events, false, u"p0"_s));
    // Precondition: the body is on disk before the clear.
    ASSERT_TRUE(bytesIn(dir.path()).contains(secretBody));

    runTask(store->clear());
    EXPECT_FALSE(store->session());
    EXPECT_TRUE(keeper->tokens.isEmpty());
    const QByteArray left = bytesIn(dir.path());
    // Checked on raw bytes, so deleting the rows without overwriting the freed space would fail.
    EXPECT_FALSE(left.contains(secretBody)) << "freed pages are overwritten";
    EXPECT_FALSE(left.contains(token.toUtf8()));
}

// The files as a kill would leave them while the writer is held up: the unsent changes asked
// for until then come back from the log beside the file, in the order they were asked for.
TEST_F(StoreFixture, UnsentChangesAskedForBeforeAKillComeBackInTheirOrder) {
    using Tasks = std::vector<QCoro::Task<void>>;
    // Builds an echo with transaction id and body both set to txn, marked with the given status.
    auto echo = [](const char* txn, SendStatus status) {
        return withSendStatus(*Event::fromJson(bj::object{{"type", "m.room.message"},
                                                          {"content", bj::object{{"body", txn}}},
                                                          {"unsigned", bj::object{{"transaction_id", txn}}}},
                                               u"!a:x"_s),
                              status);
    };
    // Pushes the putUnsent task without awaiting it, so it stays queued behind the held write.
    auto put = [&](Tasks& t, const std::shared_ptr<Store>& store, const char* txn, qint64 order,
                   SendStatus status = SendStatus::sending) {
        t.push_back(store->putUnsent(UnsentEvent{u"!a:x"_s, QString::fromUtf8(txn), order, echo(txn, status)}));
    };
    struct Case {
        const char* what;
        std::function<void(Tasks&, const std::shared_ptr<Store>&)> ask;
        // Each entry reads as transaction id, a colon, then sending or error, in the order
        // unsentEvents returns them.
        QStringList kept;  // transaction id and status after the reopening
    };
    const Case cases[] = {
        {"two queued",
         [&](Tasks& t, auto s) {
             put(t, s, "a", 1);
             put(t, s, "b", 2);
         },
         {u"a:sending"_s, u"b:sending"_s}},
        {"the first sent",
         [&](Tasks& t, auto s) {
             put(t, s, "a", 1);
             put(t, s, "b", 2);
             t.push_back(s->removeUnsent(u"!a:x"_s, u"a"_s));
         },
         {u"b:sending"_s}},
        {"failed, then sent again at the back",
         [&](Tasks& t, auto s) {
             put(t, s, "a", 1);
             put(t, s, "b", 2);
             // Same transaction and order, now marked error.
             put(t, s, "a", 1, SendStatus::error);
             // Sent again with order 3, so after reopening a comes after b.
             put(t, s, "a", 3);
         },
         {u"b:sending"_s, u"a:sending"_s}},
        {"failed",
         [&](Tasks& t, auto s) {
             put(t, s, "a", 1);
             put(t, s, "a", 1, SendStatus::error);
         },
         {u"a:error"_s}},
        {"signed out in between",
         [&](Tasks& t, auto s) {
             put(t, s, "a", 1);
             // The clear sits between the two puts, so only b comes back.
             t.push_back(s->clear());
             put(t, s, "b", 2);
         },
         {u"b:sending"_s}},
    };
    // Numbers each case's live and killed files so the cases do not share files.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString live = dir.filePath(u"live%1.sqlite"_s.arg(n));
        const QString killed = dir.filePath(u"killed%1.sqlite"_s.arg(n++));
        auto store = runTask(Store::open(live));
        // Atomic because the test thread sets it while the held write is polling it.
        auto release = std::make_shared<std::atomic<bool>>(false);
        // Holds the store's writer, so the changes asked for below cannot reach the database yet.
        auto held = store->write([release](StoreWriter&) {
            while (!*release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
        Tasks asked;
        c.ask(asked, store);
        // Copies the main file, its -wal and its -outbox log as they are at this moment, the state
        // a kill would leave.
        for (const char* suffix : {"", "-wal", "-outbox"}) {
            const QString from = live + QString::fromLatin1(suffix);
            if (QFile::exists(from)) {
                ASSERT_TRUE(QFile::copy(from, killed + QString::fromLatin1(suffix)));
            }
        }
        *release = true;
        runTask(std::move(held));
        // The queued tasks finish once the writer is released.
        for (auto& task : asked) runTask(std::move(task));
        // After the writer catches up, the live -outbox log is empty.
        EXPECT_EQ(QFileInfo(live + u"-outbox"_s).size(), 0);  // all of it is in the file now

        // Opening the copy must replay the queued changes from killed-outbox in the order they
        // were asked for.
        auto reopened = runTask(Store::open(killed));
        QStringList kept;
        for (const auto& u : reopened->unsentEvents(u"!a:x"_s))
            kept.append(u.transactionId + (u.event->sendStatus == SendStatus::error ? u":error"_s : u":sending"_s));
        EXPECT_EQ(kept, c.kept);
        // The replay leaves the copied log empty as well.
        EXPECT_EQ(QFileInfo(killed + u"-outbox"_s).size(), 0);
    }
}
