/*
 * Tests for parsing a Matrix sync response body with parseSyncUpdate and for folding the result
 * into per-room snapshots with applyToRooms, plus the sync loop's back-off and filter helpers.
 * applyToRooms takes the previous room map, one parsed update and the user's own id, and returns
 * the new map and the ids of the rooms it touched. One sample body covers every section; the other
 * tests feed small inline bodies, often as case tables. Further checks cover each event's source
 * text span and which parsed values still use the update's own JSON storage after it is gone.
 */
#include "platform/json/json.h"
#include "platform/matrix/matrix_error.h"
#include "platform/matrix/sync_loop.h"
#include "platform/matrix/sync_update.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace Qt::StringLiterals;
using namespace matrix;

namespace {

// One joined room with two state events, a limited timeline holding a reply, a typeless event
// ($bad) and a reaction, typing and receipt ephemerals, a tag and counts, plus one invited room
// and one left room with an empty timeline.
const char* syncBody = R"({
  "next_batch": "s2",
  "account_data": {"events": [{"type": "m.direct", "content": {"@b:x": ["!a:x"]}}]},
  "rooms": {
    "join": {"!a:x": {
      "state": {"events": [
        {"type": "m.room.name", "state_key": "", "sender": "@a:x", "event_id": "$n", "content": {"name": "Room"}},
        {"type": "m.room.member", "state_key": "@b:x", "sender": "@b:x", "event_id": "$m", "content": {"membership": "join"}}]},
      "timeline": {"limited": true, "prev_batch": "p1", "events": [
        {"type": "m.room.message", "sender": "@b:x", "event_id": "$1", "origin_server_ts": 5,
         "content": {"body": "hi", "m.relates_to": {"m.in_reply_to": {"event_id": "$0"}}},
         "unsigned": {"transaction_id": "t1"}},
        {"content": {"body": "no type"}, "event_id": "$bad"},
        {"type": "m.reaction", "sender": "@b:x", "event_id": "$2",
         "content": {"m.relates_to": {"rel_type": "m.annotation", "event_id": "$1", "key": "+"}}}]},
      "ephemeral": {"events": [
        {"type": "m.typing", "content": {"user_ids": ["@b:x"]}},
        {"type": "m.receipt", "content": {"$1": {"m.read": {"@b:x": {"ts": 7, "thread_id": "main"}}}}}]},
      "account_data": {"events": [{"type": "m.tag", "content": {"tags": {"m.favourite": {"order": 0.5}}}}]},
      "unread_notifications": {"notification_count": 3, "highlight_count": 1},
      "summary": {"m.heroes": ["@b:x"], "m.joined_member_count": 2}}},
    "invite": {"!i:x": {"invite_state": {"events": [
      {"type": "m.room.member", "state_key": "@me:x", "sender": "@c:x", "content": {"membership": "invite"}}]}}},
    "leave": {"!l:x": {"timeline": {"events": []}}}
  }
})";

}  // namespace

// Walks each section of the sample body; the join timeline keeps 2 of its 3 events, and events get
// their roomId from the join map key because none carries a room_id.
TEST(SyncUpdateParse, ReadsEverySection) {
    auto u = parseSyncUpdate(QByteArray(syncBody));
    EXPECT_EQ(u->nextBatch, u"s2"_s);
    ASSERT_EQ(u->accountData.size(), 1);
    EXPECT_EQ(u->accountData[0]->type, u"m.direct"_s);
    ASSERT_EQ(u->join.size(), 1);
    const auto& room = u->join[0];
    EXPECT_EQ(room.state.size(), 2);
    ASSERT_EQ(room.timeline.size(), 2) << "the event without a type is skipped";
    EXPECT_TRUE(room.limited);
    EXPECT_EQ(room.prevBatch, u"p1"_s);
    EXPECT_EQ(room.timeline[0]->roomId, u"!a:x"_s) << "the room id comes from the section";
    EXPECT_EQ(room.timeline[0]->transactionId, u"t1"_s);
    EXPECT_EQ(room.timeline[0]->relation->inReplyTo, u"$0"_s);
    EXPECT_EQ(room.timeline[1]->relation->relType, u"m.annotation"_s);
    EXPECT_EQ(room.timeline[1]->relation->key, u"+"_s);
    EXPECT_EQ(room.typing, QStringList{u"@b:x"_s});
    ASSERT_EQ(room.receipts.size(), 1);
    EXPECT_EQ(room.receipts[0].receipt.threadId, u"main"_s);
    EXPECT_EQ(room.counts->notifications, 3);
    EXPECT_EQ(room.summary->joinedMembers, 2);
    ASSERT_EQ(u->invite.size(), 1);
    EXPECT_EQ(u->invite[0].inviteState.size(), 1);
    EXPECT_EQ(u->leave.size(), 1);
}

// An empty body, a top-level array, truncated JSON and a bare null must all throw ClientError; the
// body is streamed into the failure message to name the failing case.
TEST(SyncUpdateParse, RefusesWhatIsNotAnObject) {
    for (const char* body : {"", "[]", "{\"next_batch\": ", "null"})
        EXPECT_THROW(parseSyncUpdate(QByteArray(body)), ClientError) << body;
}

// Starts from an empty room map, so every room in the sample is built fresh.
TEST(ApplyToRooms, BuildsSnapshotsAndKeepsUnchangedRoomsByIdentity) {
    auto first = applyToRooms({}, *parseSyncUpdate(QByteArray(syncBody)), u"@me:x"_s);
    const auto a = first.rooms.value(u"!a:x"_s);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->membership, Membership::join);
    EXPECT_TRUE(a->stateEvent(u"m.room.name"_s));
    EXPECT_TRUE(a->member(u"@b:x"_s)) << "members live apart from the other state";
    // The member event for @b:x is reachable through member() but absent from the state map keyed
    // by type and state key.
    EXPECT_FALSE(a->state.contains(StateKey{u"m.room.member"_s, u"@b:x"_s}));
    EXPECT_TRUE(a->tags.contains(u"m.favourite"_s));
    EXPECT_EQ(a->receiptOf(u"@b:x"_s)->eventId, u"$1"_s);
    EXPECT_EQ(a->counts.highlights, 1);
    // lastEvent is the reaction $2, the last timeline event, not the message it annotates.
    EXPECT_EQ(a->lastEvent->eventId, u"$2"_s);
    EXPECT_EQ(first.rooms.value(u"!i:x"_s)->membership, Membership::invite);
    EXPECT_EQ(first.rooms.value(u"!i:x"_s)->inviteEvent->sender, u"@c:x"_s);
    EXPECT_EQ(first.rooms.value(u"!l:x"_s)->membership, Membership::leave);

    // A later update of another room leaves this one the same object.
    auto later = parseSyncUpdate(QByteArray(R"({"rooms": {"join": {"!b:x": {"timeline": {"events": []}}}}})"));
    // The test expects isLocal() to be true for this update, which has no next_batch.
    EXPECT_TRUE(later->isLocal());
    auto second = applyToRooms(first.rooms, *later, u"@me:x"_s);
    // The comparison is of the shared pointers, so !a:x, absent from the later update, must be the
    // very object from the first result rather than a rebuilt copy.
    EXPECT_EQ(second.rooms.value(u"!a:x"_s), a);
    EXPECT_EQ(second.changed, QStringList{u"!b:x"_s});
}

// Three receipts from @b:x: unthreaded $1 at ts 1, unthreaded $2 at ts 2, and $3 in thread $root;
// one entry per thread means $2 replaces $1 and the $root receipt stays beside it, leaving 2.
TEST(ApplyToRooms, ReceiptsKeepOneEntryPerThread) {
    auto u = parseSyncUpdate(QByteArray(R"({"rooms": {"join": {"!a:x": {"ephemeral": {"events": [
        {"type": "m.receipt", "content": {"$1": {"m.read": {"@b:x": {"ts": 1}}}}},
        {"type": "m.receipt", "content": {"$2": {"m.read": {"@b:x": {"ts": 2}}}}},
        {"type": "m.receipt", "content": {"$3": {"m.read": {"@b:x": {"ts": 3, "thread_id": "$root"}}}}}]}}}}})"));
    auto rooms = applyToRooms({}, *u, u"@me:x"_s).rooms;
    const auto list = rooms.value(u"!a:x"_s)->receipts.value(u"m.read"_s).value(u"@b:x"_s);
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(rooms.value(u"!a:x"_s)->receiptOf(u"@b:x"_s)->eventId, u"$2"_s) << "room-wide, the newer one";
}

// With a 1000 ms least interval and an 8000 ms cap the delay is 1000 doubled per failure after the
// first: 1 gives 1000, 2 gives 2000, 4 gives 8000, 10 stays at the 8000 cap.
TEST(SyncBackoff, DoublesFromTheLeastIntervalUpToTheCap) {
    SyncSettings s;
    s.minInterval = std::chrono::milliseconds(1000);
    s.maxBackoff = std::chrono::milliseconds(8000);
    struct Case {
        int failures;
        qint64 retryAfter;
        qint64 expected;
    };
    const Case cases[] = {
        {1, 0, 1000},   {2, 0, 2000},    {4, 0, 8000},
        {10, 0, 8000},  {1, 5000, 5000},  // the server's retry-after is longer: it wins
        {3, 100, 4000},                   // a shorter one does not shorten the back-off
    };
    for (const auto& c : cases) {
        // A zero retryAfter in the table means the server sent none, so the optional stays empty
        // instead of holding 0 ms.
        std::optional<std::chrono::milliseconds> ra;
        if (c.retryAfter) ra = std::chrono::milliseconds(c.retryAfter);
        EXPECT_EQ(backoffAfter(c.failures, s, ra).count(), c.expected) << c.failures << " " << c.retryAfter;
    }
}

// Default settings must still ask the server to lazy-load members in both the room state and the
// room timeline filters.
TEST(SyncFilter, LazyLoadsMembers) {
    const auto filter = syncFilter(SyncSettings{});
    EXPECT_EQ(filter.at("room").at("state").at("lazy_load_members"), true);
    EXPECT_EQ(filter.at("room").at("timeline").at("lazy_load_members"), true);
}

namespace {

// Every event of the rooms' state and timeline lists with its span's text, "" when unknown.
QList<QPair<EventPtr, std::string_view>> eventTexts(const SyncUpdate& u) {
    QList<QPair<EventPtr, std::string_view>> out;
    // Invite sections are left out since their events sit in inviteState; a knock room's
    // knock_state events are expected to appear in its state list.
    for (const auto* section : {&u.join, &u.leave, &u.knock}) {
        for (const auto& r : *section) {
            // textOf pairs each event with the span at the same index of that section's span list,
            // so events and spans must stay in step.
            for (qsizetype i = 0; i < r.state.size(); ++i) out.append({r.state[i], u.textOf(r.stateSpans, i)});
            for (qsizetype i = 0; i < r.timeline.size(); ++i) out.append({r.timeline[i], u.textOf(r.timelineSpans, i)});
        }
    }
    return out;
}

}  // namespace

// For each body the number of events and how many have a known text are checked; every known text,
// parsed again, must equal the event's stored JSON exactly.
TEST(SyncUpdateParse, EachEventsSpanIsItsOwnTextOrUnknown) {
    struct Case {
        const char* name;
        const char* body;
        int events;
        int known;  // events whose text is known; the others are written out again
    };
    const Case cases[] = {
        {"compact",
         R"({"rooms":{"join":{"!a:x":{"state":{"events":[{"type":"m.room.name","state_key":"","content":{"name":"N"}}]},"timeline":{"events":[{"type":"m.room.message","event_id":"$1","content":{"body":"hi"}}]}}}}})",
         2, 2},
        {"spaces, escapes and brackets in strings", R"({ "rooms" : { "join" : { "!a:x" : { "timeline" : { "events" : [
            { "type" : "m.room.message", "event_id" : "$1", "content" : { "body" : "a \"q\" \\ }]{[ , :" , "n" : [1, 2.5, -3e2, true, null] } } ,
            {"type": "m.room.message", "event_id": "$2", "content": {"body": "\n\u00e9"}} ] } } } } })",
         2, 2},
        {"an event without a type keeps the others in step", R"({"rooms": {"join": {"!a:x": {"timeline": {"events": [
            {"content": {}}, 7, {"type": "m.room.message", "event_id": "$2", "content": {"body": "b"}}]}}}}})",
         1, 1},
        {"a surrogate escape", R"({"rooms": {"join": {"!a:x": {"timeline": {"events": [
            {"type": "m.room.message", "event_id": "$1", "content": {"body": "\ud83d\ude00"}},
            {"type": "m.room.message", "event_id": "$2", "content": {"body": "\\ud800 is text"}}]}}}}})",
         2, 1},  // an escaped backslash, then text
        {"an escape in the room id", R"({"rooms": {"join": {"!a\u003ax": {"timeline": {"events": [
            {"type": "m.room.message", "event_id": "$1", "content": {}}]}}}}})",
         1, 0},
        {"a key given twice", R"({"rooms": {"join": {"!a:x": {"timeline": {"events": []}, "timeline": {"events": [
            {"type": "m.room.message", "event_id": "$1", "content": {}}]}}}}})",
         1, 0},
        {"leave and knock sections", R"({"rooms": {"leave": {"!l:x": {"timeline": {"events": [
            {"type": "m.room.message", "event_id": "$1", "content": {}}]}}}, "knock": {"!k:x": {"knock_state": {"events": [
            {"type": "m.room.join_rules", "state_key": "", "content": {"join_rule": "knock"}}]}}}}})",
         2, 2},
    };
    for (const auto& c : cases) {
        const auto u = parseSyncUpdate(QByteArray(c.body));
        const auto texts = eventTexts(*u);
        EXPECT_EQ(texts.size(), c.events) << c.name;
        int known = 0;
        for (const auto& [event, text] : texts) {
            // An empty text means the span is unknown; such events are counted out and not
            // compared.
            if (text.empty()) continue;
            ++known;
            // Reparsing the span and comparing with event->json proves the span is exactly that
            // event's own text, no more and no less.
            EXPECT_EQ(json::parseObject(text), event->json) << c.name << ": " << std::string(text);
        }
        EXPECT_EQ(known, c.known) << c.name;
    }
}

// Values that outlive the update (room state, state events in the timeline, the newest event,
// account data, invite state) are expected to use the default JSON storage, while a message that
// none of these keep stays in the update's storage.
TEST(SyncUpdateParse, WhatSnapshotsKeepDoesNotHoldTheBodysStorage) {
    auto u = parseSyncUpdate(QByteArray(R"({"account_data": {"events": [{"type": "m.direct", "content": {"@b:x": []}}]},
      "rooms": {"join": {"!a:x": {
        "state": {"events": [{"type": "m.room.name", "state_key": "", "content": {"name": "N"}}]},
        "timeline": {"events": [
          {"type": "m.room.message", "event_id": "$1", "content": {"body": "one"}},
          {"type": "m.room.topic", "state_key": "", "event_id": "$t", "content": {"topic": "T"}},
          {"type": "m.room.message", "event_id": "$2", "content": {"body": "two"}}]},
        "account_data": {"events": [{"type": "m.tag", "content": {"tags": {}}}]}}},
      "invite": {"!i:x": {"invite_state": {"events": [{"type": "m.room.member", "state_key": "@me:x", "content": {}}]}}}}})"));
    // A value is ordinary when its storage pointer equals that of a default-constructed
    // storage_ptr.
    const auto ordinary = [](const bj::object& o) { return o.storage().get() == bj::storage_ptr().get(); };
    const auto& room = u->join[0];
    EXPECT_TRUE(ordinary(room.state[0]->json)) << "room state";
    EXPECT_TRUE(ordinary(room.timeline[1]->json)) << "state in the timeline";
    EXPECT_TRUE(ordinary(room.timeline[2]->json)) << "the newest event";
    EXPECT_TRUE(ordinary(room.accountData[0]->content));
    EXPECT_TRUE(ordinary(u->accountData[0]->content));
    EXPECT_TRUE(ordinary(u->invite[0].inviteState[0]->json));
    EXPECT_FALSE(ordinary(room.timeline[0]->json)) << "a message nothing keeps stays with the update";

    // A message kept past its update stays whole, and copies of it are made from other threads.
    const EventPtr kept = room.timeline[0];
    // Destroying the update must leave the kept message readable.
    u.reset();
    // Four threads each copy the kept JSON 200 times, so 4 × 200 = 800 reads must find the body
    // "one" intact.
    std::vector<std::thread> copies;
    std::atomic<int> whole{0};
    for (int i = 0; i < 4; ++i)
        copies.emplace_back([&] {
            for (int n = 0; n < 200; ++n) {
                const bj::object copy = kept->json;
                if (json::readString(*json::readObject(copy, "content"), "body").valueOr({}) == u"one") ++whole;
            }
        });
    for (auto& t : copies) t.join();
    EXPECT_EQ(whole.load(), 800);
}

// changed lists each room once, in the order it is first met across the join, leave and invite
// sections.
TEST(ApplyToRooms, ChangedNamesEachRoomOnceInTheSyncsOrder) {
    struct Case {
        const char* body;
        QStringList changed;
    };
    const Case cases[] = {
        {R"({"rooms": {"join": {"!b:x": {}, "!a:x": {}, "!c:x": {}}}})", {u"!b:x"_s, u"!a:x"_s, u"!c:x"_s}},
        // Joined and left within one sync, then invited again: one entry, where first named.
        {R"({"rooms": {"join": {"!a:x": {}, "!b:x": {}}, "leave": {"!a:x": {}}, "invite": {"!a:x": {}, "!c:x": {}}}})",
         {u"!a:x"_s, u"!b:x"_s, u"!c:x"_s}},
        {R"({"rooms": {}})", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(applyToRooms({}, *parseSyncUpdate(QByteArray(c.body)), u"@me:x"_s).changed, c.changed) << c.body;
}

// An unthreaded receipt covers the main thread as well: the newer of the two stands.
TEST(ApplyToRooms, MainTimelineReceiptIsTheNewerOfMainAndUnthreaded) {
    struct Case {
        const char* what;
        const char* receipts;
        const char* eventId;
    };
    // Equal timestamps go to the main-thread receipt; a receipt in another thread, even a newer
    // one like $9 at ts 9, never counts as the main one.
    const Case cases[] = {
        {"main newer",
         R"({"$1": {"m.read": {"@b:x": {"ts": 1}}}, "$2": {"m.read": {"@b:x": {"ts": 2, "thread_id": "main"}}}})",
         "$2"},
        {"unthreaded newer",
         R"({"$1": {"m.read": {"@b:x": {"ts": 1, "thread_id": "main"}}}, "$2": {"m.read": {"@b:x": {"ts": 2}}}})",
         "$2"},
        {"equal times: main",
         R"({"$1": {"m.read": {"@b:x": {"ts": 5}}}, "$2": {"m.read": {"@b:x": {"ts": 5, "thread_id": "main"}}}})",
         "$2"},
        {"only unthreaded", R"({"$1": {"m.read": {"@b:x": {"ts": 1}}}})", "$1"},
        {"a thread's receipt is not the main one",
         R"({"$1": {"m.read": {"@b:x": {"ts": 1}}}, "$9": {"m.read": {"@b:x": {"ts": 9, "thread_id": "$root"}}}})",
         "$1"},
    };
    for (const auto& c : cases) {
        // Builds the body by splicing the case's receipt map in as the content of one m.receipt
        // ephemeral event in room !a:x.
        const QString body =
            uR"({"rooms": {"join": {"!a:x": {"ephemeral": {"events": [{"type": "m.receipt", "content": )"_s +
            QString::fromUtf8(c.receipts) + u"}]}}}}}"_s;
        auto rooms = applyToRooms({}, *parseSyncUpdate(body.toUtf8()), u"@me:x"_s).rooms;
        const auto receipt = rooms.value(u"!a:x"_s)->receiptOf(u"@b:x"_s);
        // ASSERT stops this case before receipt is dereferenced if none was found.
        ASSERT_TRUE(receipt) << c.what;
        EXPECT_EQ(receipt->eventId, QString::fromUtf8(c.eventId)) << c.what;
    }
}
