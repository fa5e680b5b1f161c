/*
 * Tests the path by which sync bodies become room snapshots, timelines and stored rows.
 * Client::applyLocalSync takes a sync body, listeners on syncs() see each parsed update, and
 * Store::applySync writes an update to the SQLite file. Several tests start many applies before
 * awaiting any, so that a slow update and a fast one race, and then check that results still
 * follow call order. roomAfter sends each body through both applyToRooms and a store, then reopens
 * the store, so the in-memory snapshot and the stored room can be compared for the same input.
 */
#include "platform/json/json.h"
#include "platform/matrix/client.h"
#include "platform/matrix/store.h"
#include "platform/matrix/sync_update.h"
#include "platform/matrix/timeline.h"
#include "tests/support/run_task.h"

#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace matrix;
using testsupport::runTask;

namespace {

// Builds an m.room.name state event with an empty state_key, which is the single entry roomName
// looks up.
bj::object nameEvent(const QString& name, const QString& eventId) {
    return bj::object{{"type", "m.room.name"},
                      {"state_key", ""},
                      {"sender", "@b:x"},
                      {"event_id", json::toValue(eventId)},
                      {"content", {{"name", json::toValue(name)}}}};
}

// `rooms` rooms of `events` messages each; room !a:x is named `name`.
bj::object localSync(int rooms, int events, const QString& name) {
    // Maps each room id to its update. For example, localSync(200, 20, "first") gives 200 rooms of
    // 20 messages, with ids $first_<room>_<event>; !a:x also gets the name event, for 21 events.
    bj::object join;
    for (int r = 0; r < rooms; ++r) {
        bj::array timeline;
        for (int e = 0; e < events; ++e)
            timeline.push_back(bj::object{{"type", "m.room.message"},
                                          {"sender", "@b:x"},
                                          {"event_id", json::toValue(u"$%1_%2_%3"_s.arg(name).arg(r).arg(e))},
                                          {"content", {{"body", "hello"}}}});
        // Room 0 is always !a:x so tests can find it; the others are !r1:x upward, so 200 rooms
        // end at !r199:x.
        const QString id = r == 0 ? u"!a:x"_s : u"!r%1:x"_s.arg(r);
        // The name event comes after the messages, so it is the newest. Its id $name_<name>
        // differs for each name, so a later call's event is not a repeat of an earlier one.
        if (r == 0) timeline.push_back(nameEvent(name, u"$name_"_s + name));
        join[json::fromQString(id)] = bj::object{{"timeline", {{"events", std::move(timeline)}}}};
    }
    return bj::object{{"rooms", {{"join", std::move(join)}}}};
}

// Reads the m.room.name entry with an empty state key; gives an empty QString when there is no
// entry or its content has no string "name".
QString roomName(const RoomState& state) {
    const auto e = state.value(StateKey{u"m.room.name"_s, QString()});
    return e ? json::readString(e->content(), "name").valueOr({}) : QString();
}

}  // namespace

// A large local update is read on a worker while a small one after it is read at once: the small
// one must still be applied second, or the room ends with the older name.
TEST(ClientApplyPath, LocalUpdatesApplyInCallOrderWhateverTheirSize) {
    // The store and the outbox both live in this temporary folder, which is removed when the test
    // ends.
    QTemporaryDir dir;
    ClientSettings settings;
    settings.storePath = dir.filePath(u"matrix.sqlite"_s);
    settings.outboxFolder = dir.filePath(u"outbox"_s);
    settings.homeserver = QUrl(u"http://127.0.0.1:1"_s);
    auto client = runTask(Client::open(settings));

    QList<qsizetype> applied;  // rooms in each update, in the order listeners saw them
    // The room count identifies each update: 200 for the large one, 1 for the small one.
    auto onSync = [&](const SyncUpdatePtr& u) { applied.append(u->join.size()); };
    // Kept in a local so the listener stays attached for the rest of the test.
    auto subscription = client->syncs().listen(onSync);

    // Both tasks are created before either is awaited, so the 1-room update can be ready first.
    // They are then awaited in call order.
    auto large = client->applyLocalSync(localSync(200, 20, u"first"_s));
    auto small = client->applyLocalSync(localSync(1, 0, u"second"_s));
    runTask(std::move(large));
    runTask(std::move(small));

    EXPECT_EQ(applied, (QList<qsizetype>{200, 1}));
    ASSERT_TRUE(client->room(u"!a:x"_s));
    EXPECT_EQ(roomName(client->room(u"!a:x"_s)->state), u"second"_s);
    // The small update only touches !a:x, which the large one already created, so the count stays
    // at 200.
    EXPECT_EQ(client->rooms().size(), 200);
    // Reads the name from the state stored on disk, not from the snapshot, so both apply orders
    // are checked.
    EXPECT_EQ(roomName(client->store()->loadState(u"!a:x"_s)), u"second"_s)
        << "the store applied them in the same order";
    // The last event of the last room (r = 199, e = 19) shows the large update was stored in full.
    EXPECT_TRUE(client->store()->event(u"!r199:x"_s, u"$first_199_19"_s));
    // Disposes the client before the temporary folder goes out of scope.
    runTask(client->dispose());
}

// The reader moves events out of a body it owns; one it is lent must come back untouched.
TEST(ClientApplyPath, ReadingALentBodyLeavesItWhole) {
    // Two rooms of 3 messages; !a:x adds its name event, so 4 + 3 = 7 timeline events.
    const bj::object body = localSync(2, 3, u"n"_s);
    const bj::object copy = body;
    auto update = parseSyncUpdate(body);
    EXPECT_EQ(body, copy);
    ASSERT_EQ(update->join.size(), 2);
    EXPECT_EQ(update->join[0].timeline.size() + update->join[1].timeline.size(), 7);

    // A separate copy is handed over by move; its contents afterwards are not checked.
    bj::object owned = body;
    auto moved = parseSyncUpdate(std::move(owned));
    ASSERT_EQ(moved->join.size(), 2);
    // The last event of room 0 is the name event; both parses must give the same JSON for it.
    EXPECT_EQ(moved->join[0].timeline.last()->json, update->join[0].timeline.last()->json)
        << "moving out gives the same events as copying";
}

// The store copies its write-ahead log back after large writes; were that lost, the log file
// would grow with every sync for as long as the program runs.
TEST(ClientApplyPath, TheStoreLogDoesNotGrowSyncAfterSync) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"matrix.sqlite"_s);
    auto store = runTask(Store::open(path));
    // 3000 events with a 1500-character ASCII body each is about 4.5 MB of text per sync, enough
    // for the first log to pass 4,000,000 bytes.
    const QString filler(1500, u'x');
    // Builds sync n: 3000 messages in !a:x with ids $n_0 to $n_2999 and next_batch sn, parsed by
    // move.
    auto bigSync = [&](int n) {
        bj::array events;
        for (int e = 0; e < 3000; ++e)
            events.push_back(bj::object{{"type", "m.room.message"},
                                        {"sender", "@b:x"},
                                        {"event_id", json::toValue(u"$%1_%2"_s.arg(n).arg(e))},
                                        {"content", {{"body", json::toValue(filler)}}}});
        bj::object body{{"next_batch", json::toValue(u"s%1"_s.arg(n))},
                        {"rooms", {{"join", {{"!a:x", {{"timeline", {{"events", std::move(events)}}}}}}}}}};
        return parseSyncUpdate(std::move(body));
    };
    // SQLite keeps its write-ahead log beside the database as <path>-wal; QFileInfo::size gives 0
    // when the file does not exist.
    const auto logSize = [&] { return QFileInfo(path + u"-wal"_s).size(); };
    runTask(store->applySync(bigSync(1)));
    const qint64 first = logSize();
    ASSERT_GT(first, 4'000'000) << "the write is large enough to need copying back";
    // Three more syncs of the same size. Without copying back, the log would grow to about four
    // times the first size; the bound allows half again.
    for (int n = 2; n <= 4; ++n) runTask(store->applySync(bigSync(n)));
    EXPECT_LT(logSize(), first * 3 / 2);
    EXPECT_EQ(store->syncToken(), u"s4"_s);
    // timeline() lists newest first, so the newest event is the last one of sync 4.
    EXPECT_EQ(store->timeline(u"!a:x"_s, 5).events.first().event->eventId, u"$4_2999"_s);
}

// A sync that repeats a stored event (with an edit folded in, say) replaces it where it stands.
TEST(ClientApplyPath, ARepeatedEventIsReplacedInPlace) {
    QTemporaryDir dir;
    auto store = runTask(Store::open(dir.filePath(u"matrix.sqlite"_s)));
    // message builds one m.room.message, and sync wraps events in a server sync (it has
    // next_batch) for !a:x.
    auto message = [](const char* id, const char* body) {
        return bj::object{
            {"type", "m.room.message"}, {"sender", "@b:x"}, {"event_id", id}, {"content", {{"body", body}}}};
    };
    auto sync = [](const char* next, bj::array events) {
        return parseSyncUpdate(bj::object{
            {"next_batch", next}, {"rooms", {{"join", {{"!a:x", {{"timeline", {{"events", std::move(events)}}}}}}}}}});
    };
    runTask(store->applySync(sync("s1", {message("$1", "one"), message("$2", "two")})));
    // $2 comes again with a new body, together with the new event $3.
    runTask(store->applySync(sync("s2", {message("$2", "two, again"), message("$3", "three")})));

    const auto chunk = store->timeline(u"!a:x"_s, 10);
    ASSERT_EQ(chunk.events.size(), 3);
    QStringList bodies;
    for (const auto& s : chunk.events) bodies.append(json::readString(s.event->content(), "body").valueOr({}));
    // Three events, not four, newest first, and $2 carries the body from the second sync.
    EXPECT_EQ(bodies, (QStringList{u"three"_s, u"two, again"_s, u"one"_s}));
    // Positions run one apart: $3 directly above $2 and $2 directly above $1, so $2 kept the place
    // it got in s1.
    EXPECT_EQ(chunk.events[0].position, chunk.events[1].position + 1) << "no position is skipped";
    EXPECT_EQ(chunk.events[1].position, chunk.events[2].position + 1) << "the repeated event kept its place";
}

// Types and senders are shared between events as they are read; many distinct ones (more than
// are kept at once) must each still reach the right event.
TEST(ClientApplyPath, EveryEventKeepsItsOwnTypeAndSender) {
    bj::array events;
    // Every third event (i = 0, 3, … 2499) gets its own type x.type<i>, 834 distinct types; the
    // rest share m.room.message. Senders cycle through 1700 ids, so i = 1700 reuses @u0:x.
    for (int i = 0; i < 2500; ++i)
        events.push_back(bj::object{{"type", json::toValue(i % 3 ? u"m.room.message"_s : u"x.type%1"_s.arg(i))},
                                    {"sender", json::toValue(u"@u%1:x"_s.arg(i % 1700))},
                                    {"event_id", json::toValue(u"$%1"_s.arg(i))},
                                    {"content", bj::object{}}});
    // A numeric type: this event is dropped, and it has no event_id either.
    events.push_back(bj::object{{"type", 5}, {"sender", "@u1:x"}, {"content", bj::object{}}});
    // A null sender: this event is kept, so 2500 + 1 = 2501 events.
    events.push_back(bj::object{{"type", "m.room.message"}, {"sender", nullptr}, {"content", bj::object{}}});
    auto update =
        parseSyncUpdate(bj::object{{"rooms", {{"join", {{"!a:x", {{"timeline", {{"events", std::move(events)}}}}}}}}}});
    ASSERT_EQ(update->join.size(), 1);
    const auto& timeline = update->join[0].timeline;
    ASSERT_EQ(timeline.size(), 2501) << "an event whose type is not a text is skipped";
    int wrong = 0;
    for (int i = 0; i < 2500; ++i) {
        const auto& e = *timeline[i];
        if (e.type != (i % 3 ? u"m.room.message"_s : u"x.type%1"_s.arg(i)) || e.sender != u"@u%1:x"_s.arg(i % 1700))
            ++wrong;
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(timeline.last()->sender, QString()) << "a null sender reads as none";
}

namespace {

// The room !a:x after these bodies (JSON text; one with a next_batch is a server sync), as the
// snapshots and as a store reopened from disk have it.
struct RoomAfter {
    // The room as applyToRooms left it in memory.
    RoomPtr snapshot;
    // The room as loadRooms read it from a freshly reopened store.
    RoomPtr stored;
};

// Each body is parsed once and fed to both applyToRooms, whose result replaces the map, and the
// store. The first Store handle goes out of scope at the end of the inner block, before the same
// file is opened again.
RoomAfter roomAfter(const QStringList& bodies) {
    QTemporaryDir dir;
    const QString me = u"@me:x"_s;
    QHash<QString, RoomPtr> rooms;
    {
        auto store = runTask(Store::open(dir.filePath(u"matrix.sqlite"_s)));
        // Saves a session for @me:x, the same user id passed to applyToRooms.
        runTask(store->saveSession(Session{me, u"DEV"_s, u"token"_s, QUrl(u"http://127.0.0.1:1"_s)}));
        for (const auto& body : bodies) {
            auto update = parseSyncUpdate(body.toUtf8());
            rooms = applyToRooms(rooms, *update, me).rooms;
            runTask(store->applySync(update));
        }
    }
    auto reopened = runTask(Store::open(dir.filePath(u"matrix.sqlite"_s)));
    return {rooms.value(u"!a:x"_s), reopened->loadRooms({}).value(u"!a:x"_s)};
}

// Builds {"next_batch": "<next>", "rooms": {"<name>": {"!a:x": <room>}}}. An empty next leaves out
// next_batch, which makes the body a local update. For example, section("s1", "leave", "{}") gives
// {"next_batch": "s1", "rooms": {"leave": {"!a:x": {}}}}.
QString section(const char* next, const char* name, const QString& room) {
    const QString batch = *next ? uR"("next_batch": ")"_s + QString::fromUtf8(next) + u"\", "_s : QString();
    return u"{"_s + batch + uR"("rooms": {")"_s + QString::fromUtf8(name) + uR"(": {"!a:x": )"_s + room + u"}}}"_s;
}
QString section(const char* next, const char* name, const char* room) {
    return section(next, name, QString::fromUtf8(room));
}

// A room body whose timeline holds one m.room.member event for @me:x, sent by @me:x, with the
// given membership.
QString ownMember(const char* membership) {
    return QString::fromUtf8(R"({"timeline": {"events": [{"type": "m.room.member", "state_key": "@me:x",
        "sender": "@me:x", "event_id": "$own", "content": {"membership": "%1"}}]}})")
        .arg(QString::fromUtf8(membership));
}

}  // namespace

// A local update adds to a room (an echo marked, account data); only the server's join section
// or an own member event says that the membership changed.
TEST(ClientApplyPath, ALocalUpdateInTheJoinSectionKeepsTheMembership) {
    const char* accountData = R"({"account_data": {"events": [{"type": "x.note", "content": {}}]}})";
    // An own message with no event_id, carrying a transaction_id and a local_send_status in
    // unsigned; this is the echo the case calls failed.
    const char* failedEcho = R"({"timeline": {"events": [{"type": "m.room.message", "sender": "@me:x",
        "content": {"body": "x"}, "unsigned": {"transaction_id": "t1", "local_send_status": -2}}]}})";
    // An invite_state holding the own member event with membership invite, sent by @b:x.
    const char* invited = R"({"invite_state": {"events": [{"type": "m.room.member", "state_key": "@me:x",
        "sender": "@b:x", "content": {"membership": "invite"}}]}})";
    struct Case {
        const char* what;
        QStringList bodies;
        Membership membership;
    };
    // In each case the first body, with "s1", is a server sync and any body with "" is local.
    // Cases 1 and 2 keep invite and leave; case 3 leaves through an own event; case 4 joins a room
    // not known yet; case 5 joins through the server's section.
    const Case cases[] = {
        {"invited, account data added",
         {section("s1", "invite", invited), section("", "join", accountData)},
         Membership::invite},
        {"left, an echo marked failed",
         {section("s1", "leave", "{}"), section("", "join", failedEcho)},
         Membership::leave},
        {"joined, an own leave event",
         {section("s1", "join", "{}"), section("", "join", ownMember("leave"))},
         Membership::leave},
        {"a room not known yet", {section("", "join", accountData)}, Membership::join},
        {"invited, then the server's join section",
         {section("s1", "invite", invited), section("s2", "join", "{}")},
         Membership::join},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto after = roomAfter(c.bodies);
        ASSERT_TRUE(after.snapshot && after.stored);
        EXPECT_EQ(membershipName(after.snapshot->membership), membershipName(c.membership));
        EXPECT_EQ(membershipName(after.stored->membership), membershipName(c.membership));
        // For an invite, the invite state must also survive, in memory and on disk.
        if (c.membership == Membership::invite) {
            EXPECT_FALSE(after.snapshot->inviteState.isEmpty());
            EXPECT_FALSE(after.stored->inviteState.isEmpty());
        }
    }
}

// unread_thread_notifications names only the threads with unread events: in a server sync that
// carries the room's counts, a thread left out has none.
TEST(ClientApplyPath, ThreadCountsLeftOutOfAServerSyncAreCleared) {
    // The starting server sync: thread $t1 has 2 notifications and $t2 has 1.
    const char* twoThreads = R"({"unread_notifications": {"notification_count": 3},
        "unread_thread_notifications": {"$t1": {"notification_count": 2}, "$t2": {"notification_count": 1}}})";
    const char* firstOnly = R"({"unread_notifications": {"notification_count": 1},
        "unread_thread_notifications": {"$t1": {"notification_count": 1}}})";
    const char* noThreads = R"({"unread_notifications": {"notification_count": 0}})";
    // No unread_notifications at all, so the server sync carries no counts for the room.
    const char* noCounts = R"({"account_data": {"events": [{"type": "x.note", "content": {}}]}})";
    struct Case {
        const char* what;
        QString update;
        QHash<QString, qint64> threads;  // thread root -> notifications
    };
    // Traces: the server sync firstOnly gives $t1 = 1 and drops $t2; a sync without counts keeps
    // both; the local firstOnly updates $t1 to 1 and keeps $t2 = 1.
    const Case cases[] = {
        {"server sync naming one thread", section("s2", "join", firstOnly), {{u"$t1"_s, 1}}},
        {"server sync naming none", section("s2", "join", noThreads), {}},
        {"server sync without the room's counts", section("s2", "join", noCounts), {{u"$t1"_s, 2}, {u"$t2"_s, 1}}},
        {"local update naming one thread", section("", "join", firstOnly), {{u"$t1"_s, 1}, {u"$t2"_s, 1}}},
    };
    // Reduces each thread's counts to its notification number, keyed by thread root.
    auto threadsOf = [](const RoomPtr& room) {
        QHash<QString, qint64> out;
        for (auto it = room->threadCounts.begin(); it != room->threadCounts.end(); ++it)
            out.insert(it.key(), it.value().notifications);
        return out;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh store, since roomAfter makes a new temporary folder.
        const auto after = roomAfter({section("s1", "join", twoThreads), c.update});
        ASSERT_TRUE(after.snapshot && after.stored);
        EXPECT_EQ(threadsOf(after.snapshot), c.threads);
        EXPECT_EQ(threadsOf(after.stored), c.threads);
    }
}

namespace {

// A message whose event_id is $ followed by n, so numberOf can read n back.
bj::object messageEvent(int n) {
    return bj::object{{"type", "m.room.message"},
                      {"sender", "@b:x"},
                      {"event_id", json::toValue(u"$%1"_s.arg(n))},
                      {"content", {{"body", "m"}}}};
}

// A local update of room !a:x with these events; a limited one starts after a gap.
bj::object roomUpdate(bj::array events, bool limited = false) {
    bj::object timeline{{"events", std::move(events)}};
    if (limited) {
        timeline["limited"] = true;
        timeline["prev_batch"] = "p";
    }
    return bj::object{{"rooms", {{"join", {{"!a:x", {{"timeline", std::move(timeline)}}}}}}}};
}

// Inclusive at both ends: messageEvents(2001, 8001) gives 6001 events.
bj::array messageEvents(int from, int to) {
    bj::array out;
    for (int n = from; n <= to; ++n) out.push_back(messageEvent(n));
    return out;
}

// Drops the leading $ and parses the rest: $9002 gives 9002. QString::toInt gives 0 for text that
// is not a number.
int numberOf(const EventPtr& e) {
    return e->eventId.mid(1).toInt();
}

}  // namespace

// After a gap an open timeline reads the newest stored events again, off this thread; updates that
// come meanwhile must still show in their order, each event once.
TEST(ClientApplyPath, AnOpenTimelineFollowsUpdatesInOrderAcrossGaps) {
    QTemporaryDir dir;
    ClientSettings settings;
    settings.storePath = dir.filePath(u"matrix.sqlite"_s);
    settings.outboxFolder = dir.filePath(u"outbox"_s);
    settings.homeserver = QUrl(u"http://127.0.0.1:1"_s);
    auto client = runTask(Client::open(settings));
    // Stores $1 to $3 before the timeline opens.
    runTask(client->applyLocalSync(roomUpdate(messageEvents(1, 3))));
    auto timeline = client->openTimeline(u"!a:x"_s);
    QList<int> newestSeen;  // the newest event at each update of the timeline
    // events().first() is the newest event, so this records the newest number at each update.
    timeline->setOnUpdate([&] { newestSeen.append(numberOf(timeline->events().first())); });

    // A redaction $9002 of $8001, then message $9003.
    bj::array redactAndMore{bj::object{{"type", "m.room.redaction"},
                                       {"sender", "@b:x"},
                                       {"event_id", "$9002"},
                                       {"redacts", "$8001"},
                                       {"content", bj::object{}}},
                            messageEvent(9003)};
    struct Step {
        const char* what;
        QList<bj::object> updates;  // applied one after another without waiting
        QList<int> shown;           // newest first
        QString redacted;           // an event the updates redacted
    };
    // Step 1: after the gap, 6001 events and then two small updates; $9002 is shown as an event of
    // its own, and $8001 stays listed but redacted. Step 2: after the second gap, only 11002 and
    // 11001 are expected at the top.
    const QList<Step> steps = {
        {"a long update after a gap, then small ones",
         {roomUpdate(messageEvents(2001, 8001), true), roomUpdate(messageEvents(9001, 9001)),
          roomUpdate(redactAndMore)},
         {9003, 9002, 9001, 8001, 8000},
         u"$8001"_s},
        {"two gaps in a row, each followed by an event",
         {roomUpdate(messageEvents(10001, 10001), true), roomUpdate(messageEvents(10002, 10002)),
          roomUpdate(messageEvents(11001, 11001), true), roomUpdate(messageEvents(11002, 11002))},
         {11002, 11001},
         {}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        newestSeen.clear();
        std::vector<QCoro::Task<void>> applying;
        // All updates of a step are started before any is awaited, so they can overlap the
        // timeline's reload after a gap.
        for (const auto& u : step.updates) applying.push_back(client->applyLocalSync(u));
        for (auto& a : applying) runTask(std::move(a));
        const int newest = step.shown.first();
        // Polls for up to 5 s until the last update shows the step's newest event.
        ASSERT_TRUE(testsupport::spinUntil([&] { return !newestSeen.isEmpty() && newestSeen.last() == newest; }, 5s));
        QList<int> shown;
        for (const auto& e : timeline->events().mid(0, step.shown.size())) shown.append(numberOf(e));
        EXPECT_EQ(shown, step.shown);
        // Event numbers rise in apply order, so the recorded newest numbers must never fall.
        EXPECT_TRUE(std::is_sorted(newestSeen.begin(), newestSeen.end())) << "an update showed older events again";
        QSet<QString> ids;
        for (const auto& e : timeline->events()) ids.insert(e->eventId);
        // The set drops repeated ids, so equal sizes mean every event appears once.
        EXPECT_EQ(ids.size(), timeline->events().size()) << "an event shows twice";
        if (!step.redacted.isEmpty()) {
            // loadedEvent finds the redacted event among the events loaded in the timeline.
            const auto redacted = timeline->loadedEvent(step.redacted);
            ASSERT_TRUE(redacted);
            EXPECT_TRUE(redacted->redacted);
        }
    }
    // Closes the timeline before the client is disposed.
    timeline->close();
    runTask(client->dispose());
}

// The room list follows every replaced snapshot and every new room in the order the client learnt
// of them, while a list handed out before stays as it was.
TEST(ClientApplyPath, TheRoomListFollowsChangesAndKeepsWhatItHandedOut) {
    QTemporaryDir dir;
    ClientSettings settings;
    settings.storePath = dir.filePath(u"matrix.sqlite"_s);
    settings.outboxFolder = dir.filePath(u"outbox"_s);
    settings.homeserver = QUrl(u"http://127.0.0.1:1"_s);
    auto client = runTask(Client::open(settings));
    // Lists the room ids in roomList order and checks that each listed snapshot equals the one
    // room() returns for its id.
    const auto listed = [&] {
        QStringList out;
        for (const auto& room : client->roomList()) {
            EXPECT_EQ(room, client->room(room->roomId)) << room->roomId.toStdString();
            out.append(room->roomId);
        }
        return out;
    };

    runTask(client->applyLocalSync(localSync(3, 1, u"one"_s)));
    // The order the client chose for the first three rooms; later checks compare against it.
    const QStringList order = listed();
    ASSERT_EQ(order.size(), 3);
    // Keeps the list handed out now and its !a:x entry, to check later that neither was changed in
    // place.
    const auto before = client->roomList();
    const auto firstBefore = before[order.indexOf(u"!a:x"_s)];

    // localSync(1, 1, "two") touches only !a:x, renaming it to "two".
    runTask(client->applyLocalSync(localSync(1, 1, u"two"_s)));  // !a:x again
    EXPECT_EQ(listed(), order);
    EXPECT_EQ(roomName(client->room(u"!a:x"_s)->state), u"two"_s);
    EXPECT_EQ(before[order.indexOf(u"!a:x"_s)], firstBefore);  // the list handed out is unchanged

    bj::object join;
    // A room not seen before, named by a single state event.
    join["!new:x"] = bj::object{{"timeline", {{"events", bj::array{nameEvent(u"new"_s, u"$new"_s)}}}}};
    runTask(client->applyLocalSync(bj::object{{"rooms", {{"join", std::move(join)}}}}));
    EXPECT_EQ(listed(), order + QStringList{u"!new:x"_s});
    runTask(client->dispose());
}
