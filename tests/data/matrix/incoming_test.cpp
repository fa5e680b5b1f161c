// The incoming pass over tables of sync sequences: each step is applied to the client as a local
// update (so that its rooms hold the events) and then handed to the pass as the server sync it
// stands for.

#include "service_fixture.h"

#include "data/matrix/incoming.h"
#include "platform/matrix/sync_update.h"

using namespace servicetest;
using testsupport::runTask;

namespace {

// The one room every sync in this file touches; syncOf always writes its section under this id.
const QString room = u"!r:ravlen.test"_s;
const QString bob = u"@bob:ravlen.test"_s;

// A text message from sender at time ts, with body "text <id>". Keys in extra are merged into the
// content and overwrite msgtype or body if they clash.
bj::object msg(const char* id, const QString& sender, qint64 ts, bj::object extra = {}) {
    bj::object content{{"msgtype", "m.text"}, {"body", std::string("text ") + id}};
    for (auto& kv : extra) content[kv.key()] = kv.value();
    return bj::object{{"type", "m.room.message"},
                      {"event_id", id},
                      {"sender", json::toValue(sender)},
                      {"origin_server_ts", ts},
                      {"content", std::move(content)}};
}

// A membership event about the user (state_key me), sent by bob unless a sender is given. When
// previous is given it becomes unsigned.prev_content, so the event reads as a change, for example
// from invite to join.
bj::object member(const char* id, const char* membership, qint64 ts, const char* previous = nullptr,
                  const QString& sender = bob) {
    bj::object e{{"type", "m.room.member"},         {"event_id", id},
                 {"sender", json::toValue(sender)}, {"state_key", json::toValue(me)},
                 {"origin_server_ts", ts},          {"content", bj::object{{"membership", membership}}}};
    if (previous) e["unsigned"] = bj::object{{"prev_content", bj::object{{"membership", previous}}}};
    return e;
}

// One room's section of a sync.
struct Step {
    bj::array events;
    // The room's notification_count as the server reports it for this sync.
    qint64 count = 0;
    // When true, the events follow a gap; syncOf then adds a prev_batch token to read back from.
    bool limited = false;
    QStringList notified;  // events the push rules report for this sync
};

// Builds a sync holding only this room as joined. It has no next_batch; run adds one to the copy
// handed to the pass as the server's sync.
bj::object syncOf(const Step& step) {
    bj::object timeline{{"events", step.events}, {"limited", step.limited}};
    if (step.limited) timeline["prev_batch"] = "before-the-gap";  // history to read back from the server
    bj::object section{{"timeline", std::move(timeline)},
                       {"unread_notifications", bj::object{{"notification_count", step.count}}}};
    bj::object joined;
    joined[room.toStdString()] = std::move(section);
    return bj::object{{"rooms", bj::object{{"join", std::move(joined)}}}};
}

// Every message notifies, as the server's default underride rule does.
bj::object pushRules() {
    bj::object rule{
        {"rule_id", ".m.rule.message"},
        {"default", true},
        {"enabled", true},
        {"conditions", bj::array{bj::object{{"kind", "event_match"}, {"key", "type"}, {"pattern", "m.room.message"}}}},
        {"actions", bj::array{"notify"}}};
    // Only the underride list holds a rule; the other rule kinds are present but empty.
    bj::object global{{"override", bj::array{}},
                      {"content", bj::array{}},
                      {"room", bj::array{}},
                      {"sender", bj::array{}},
                      {"underride", bj::array{rule}}};
    return bj::object{
        {"account_data", bj::object{{"events", bj::array{bj::object{{"type", "m.push_rules"},
                                                                    {"content", bj::object{{"global", global}}}}}}}}};
}

// One item given out by incomingMessages: the event id and whether a push is expected for it. The
// defaulted equality lets whole lists be compared in EXPECT_EQ.
struct Announced {
    QString id;
    bool push = false;
    bool operator==(const Announced&) const = default;
};

// Lets gtest print an Announced as its id, with "+push" appended when push is set, so a failed
// list comparison is readable.
void PrintTo(const Announced& a, std::ostream* os) {
    *os << a.id.toStdString() << (a.push ? "+push" : "");
}

struct IncomingFixture : CoreFixture {
    std::shared_ptr<Incoming> incoming;
    QList<Announced> announced;
    async::Subscription subscription;
    // Counts the server syncs so each one gets its own next_batch: "s1", "s2", and so on.
    int batch = 0;

    void SetUp() override {
        CoreFixture::SetUp();
        announced.clear();
        batch = 0;
        incoming = std::make_shared<Incoming>(core);
        // Appends every announced message in order. The subscription is kept as a field so the
        // listener stays attached for the life of the fixture.
        subscription = incoming->incomingMessages().listen([this](const IncomingMessage& m) {
            announced.append({m.eventId, m.expectsPush});
        });
        // Every case relies on each message notifying, so the push rules must be loaded, and
        // ruleSet() ready, before any test runs.
        apply(pushRules());
        ASSERT_TRUE(core->pushRules->ruleSet());
    }

    // The order matters. The sync is first applied locally so that the store holds its events.
    // Next, each notified id is looked up in the store and passed to picked(). Only then does
    // afterSync see the server copy. Because the store lookup is dereferenced, every notified id
    // must be one of the step's events.
    void run(const Step& step) {
        const auto sync = syncOf(step);
        apply(sync);
        for (const auto& id : step.notified) incoming->picked(core->client->store()->event(room, id)->event);
        auto server = sync;
        // Only the server copy carries a next_batch. ALocalUpdateChangesNothing shows that a sync
        // without one leaves the pass untouched.
        server["next_batch"] = "s" + std::to_string(++batch);
        incoming->afterSync(matrix::parseSyncUpdate(server));
    }
};

TEST_F(IncomingFixture, SyncSequences) {
    struct Case {
        const char* name;
        bool hadSync;  // false: the quiet first pass after a fresh sign-in
        QList<Step> steps;
        QList<Announced> expected;
        // The value joinCountCorrection(room) must return after all of the case's steps have run.
        int correction;
    };
    // The invite at 100, then messages $m1 to $m5 from bob at 101 to 105, then the user's join at
    // 200 with invite as the previous membership.
    const auto fiveThenJoin = [] {
        bj::array e{member("$inv", "invite", 100)};
        for (int i = 1; i <= 5; ++i) e.push_back(msg(("$m" + std::to_string(i)).c_str(), bob, 100 + i));
        e.push_back(member("$join", "join", 200, "invite", me));
        return e;
    };
    // Traces of the expected corrections. "The server starts counting the invitation": one message
    // after the join is reported as count 1, then two more as 4, so one count too many gives -1.
    // "A re-invitation": one message is reported as 2, which gives -1. "A redaction in the batch":
    // of the two messages before the join, $d1 is redacted, so only $d2 is announced and the
    // correction is 1.
    const Case cases[] = {
        {"five before the join: the newest three, all five unread",
         true,
         {{fiveThenJoin(), 0}},
         {{u"$m3"_s}, {u"$m4"_s}, {u"$m5"_s}},
         5},
        {"the first pass is quiet but still counts", false, {{fiveThenJoin(), 0}}, {}, 5},
        // Up to the join only the catch-up speaks; the newest are announced once.
        {"a notification of a caught-up event",
         true,
         {{fiveThenJoin(), 0, false, {u"$m1"_s, u"$m5"_s}}},
         {{u"$m3"_s}, {u"$m4"_s}, {u"$m5"_s}},
         5},
        {"after the join the server's count is followed",
         true,
         {{bj::array{member("$inv", "invite", 100), member("$join", "join", 200, "invite", me)}, 0},
          {bj::array{msg("$a1", bob, 300)}, 0},                      // left out of the count: announced here
          {bj::array{msg("$a2", bob, 400)}, 2, false, {u"$a2"_s}}},  // counted: the push path announces it
         {{u"$a1"_s}, {u"$a2"_s, true}},
         0},
        {"the user writes: the chat is settled",
         true,
         {{fiveThenJoin(), 0}, {bj::array{msg("$own", me, 300), msg("$b1", bob, 301)}, 0}},
         {{u"$m3"_s}, {u"$m4"_s}, {u"$m5"_s}},
         0},
        // The server may take the invitation into its count later, once it sums up its counts.
        {"the server starts counting the invitation",
         true,
         {{bj::array{member("$inv", "invite", 100), member("$join", "join", 200, "invite", me), msg("$a1", bob, 300)},
           1},
          {bj::array{msg("$a2", bob, 400), msg("$a3", bob, 500)}, 4}},
         {},
         -1},
        {"after a gap the messages left out are the server's to count",
         true,
         {{bj::array{member("$inv", "invite", 100), member("$join", "join", 200, "invite", me), msg("$a1", bob, 300)},
           1},
          {bj::array{msg("$a3", bob, 500)}, 3, true}},
         {},
         0},
        // A re-invited user: the server counts the invitation too; it is not shown as unread.
        {"a re-invitation",
         true,
         {{bj::array{member("$left", "leave", 50, "join", me), member("$inv", "invite", 100),
                     member("$join", "join", 200, "invite", me), msg("$c1", bob, 300)},
           2}},
         {},
         -1},
        {"a redaction in the batch",
         true,
         {{bj::array{member("$inv", "invite", 100), msg("$d1", bob, 101), msg("$d2", bob, 102),
                     bj::object{{"type", "m.room.redaction"},
                                {"event_id", "$x"},
                                {"sender", json::toValue(bob)},
                                {"origin_server_ts", 103},
                                {"redacts", "$d1"},
                                {"content", bj::object{}}},
                     member("$join", "join", 200, "invite", me)},
           0}},
         {{u"$d2"_s}},
         1},
    };
    // Each case starts from fresh() and then runs its steps in order. Announcements gather across
    // all of a case's steps before they are compared.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        // false makes the first afterSync behave as the quiet first pass after a sign-in.
        incoming->hadSync = c.hadSync;
        for (const auto& step : c.steps) run(step);
        EXPECT_EQ(announced, c.expected);
        EXPECT_EQ(incoming->joinCountCorrection(room), c.correction);
    }
}

TEST_F(IncomingFixture, RoomsInvitedDuringTheFirstPassAreCaughtUpQuietly) {
    bj::object invited;
    // A sync that lists the room only as invited, with an empty invite state.
    invited[room.toStdString()] = bj::object{{"invite_state", bj::object{{"events", bj::array{}}}}};
    bj::object first{{"rooms", bj::object{{"invite", invited}}}, {"next_batch", "s0"}};
    // This sync has a next_batch, so it counts as a server sync and is the pass's first.
    incoming->afterSync(matrix::parseSyncUpdate(first));
    EXPECT_TRUE(incoming->quietInvites.contains(room));
    bj::array e{member("$inv", "invite", 100), msg("$m1", bob, 101), member("$join", "join", 200, "invite", me)};
    run({e, 0});
    EXPECT_TRUE(announced.isEmpty());
    // Even though nothing was announced, the one message between the invite and the join is still
    // counted.
    EXPECT_EQ(incoming->joinCountCorrection(room), 1);
}

TEST_F(IncomingFixture, AnnouncementsWaitingForAReadBackAreDroppedWhenTheUserChanges) {
    incoming->hadSync = true;
    // The join came after a gap without its invitation: the history is read back first.
    const Step gap{bj::array{member("$join", "join", 200, "invite", me), msg("$p1", bob, 300)}, 1, true, {u"$p1"_s}};
    run(gap);
    ASSERT_EQ(incoming->pendingAnnouncements, 1);
    // runTask drives the sign-out to completion before the pending announcement is waited on
    // below.
    auto signingOut = core->client->clearSession();  // the session ends before the read back answers
    runTask(std::move(signingOut));
    // Waits up to 15 seconds for the waiting announcement to be dropped; nothing may come out of
    // it.
    testsupport::spinUntil([&] { return incoming->pendingAnnouncements == 0; }, std::chrono::seconds(15));
    EXPECT_TRUE(announced.isEmpty());
}

// The second sync needs no read back. Its announcement must still come after $p1's, and both carry
// a push.
TEST_F(IncomingFixture, AnnouncementsAfterAReadBackKeepTheOrderOfTheSyncs) {
    incoming->hadSync = true;
    run({bj::array{member("$join", "join", 200, "invite", me), msg("$p1", bob, 300)}, 1, true, {u"$p1"_s}});
    run({bj::array{msg("$p2", bob, 400)}, 2, false, {u"$p2"_s}});  // behind the first pass, if it still waits
    // Both announcements must be settled within 15 seconds before the order is checked.
    testsupport::spinUntil([&] { return incoming->pendingAnnouncements == 0; }, std::chrono::seconds(15));
    EXPECT_EQ(announced, (QList<Announced>{{u"$p1"_s, true}, {u"$p2"_s, true}}));
}

TEST_F(IncomingFixture, TheAnnouncementFilter) {
    // $seed is stored in the room and is the message the edit below replaces.
    apply(syncOf({bj::array{msg("$seed", bob, 10)}, 0}));
    // One hour ahead in milliseconds; used as the until time of the mute below.
    const qint64 later = QDateTime::currentMSecsSinceEpoch() + 3600000;
    const auto ev = [](bj::object json) { return matrix::Event::fromJson(std::move(json), room); };
    auto edit = msg("$edit", bob, 20);
    edit["content"].as_object()["m.relates_to"] = bj::object{{"rel_type", "m.replace"}, {"event_id", "$seed"}};
    auto redacted = msg("$red", bob, 21);
    // unsigned.redacted_because marks the message as redacted.
    redacted["unsigned"] = bj::object{{"redacted_because", bj::object{{"event_id", "$r"}}}};
    const bj::object reaction{{"type", "m.reaction"},
                              {"event_id", "$react"},
                              {"sender", json::toValue(bob)},
                              {"origin_server_ts", 22},
                              {"content", bj::object{}}};
    auto numberBody = msg("$num", bob, 23);
    numberBody["content"].as_object()["body"] = 42;  // others write content: a number is no text
    // Edits, redacted messages and reactions are passed over. A plain message and one whose body
    // is a number are both announced.
    for (const auto& e : {ev(edit), ev(redacted), ev(reaction), ev(msg("$plain", bob, 24)), ev(numberBody)})
        incoming->announce(*e);
    EXPECT_EQ(announced, (QList<Announced>{{u"$plain"_s}, {u"$num"_s}}));

    // A timed mute silences all but a mention of the user.
    bj::object mute;
    mute[room.toStdString()] = bj::object{
        {"account_data", bj::object{{"events", bj::array{bj::object{{"type", "com.ravlen.mute"},
                                                                    {"content", bj::object{{"until", later}}}}}}}}};
    // The mute arrives as room account data through a local sync.
    apply(bj::object{{"rooms", bj::object{{"join", mute}}}});
    announced.clear();
    auto mention = msg("$mention", bob, 30);
    // An m.mentions entry that names the user, which gets through the mute.
    mention["content"].as_object()["m.mentions"] = bj::object{{"user_ids", bj::array{json::toValue(me)}}};
    incoming->announce(*ev(msg("$quiet", bob, 31)));
    incoming->announce(*ev(mention));
    EXPECT_EQ(announced, QList<Announced>{{u"$mention"_s}});
}

// The pass remembers 500 ids. $n0 through $n500 is 501 new ids, each announced once. Repeating
// $n500 is dropped, while $n0 has been pushed out and is announced again.
TEST_F(IncomingFixture, TheLast500IdsAreRemembered) {
    apply(syncOf({bj::array{msg("$seed", bob, 10)}, 0}));
    for (int i = 0; i <= 500; ++i)
        incoming->announce(*matrix::Event::fromJson(msg(("$n" + std::to_string(i)).c_str(), bob, 20 + i), room));
    incoming->announce(*matrix::Event::fromJson(msg("$n500", bob, 600), room));  // still held
    EXPECT_EQ(announced.size(), 501);
    incoming->announce(*matrix::Event::fromJson(msg("$n0", bob, 700), room));  // the 501st pushed it out
    EXPECT_EQ(announced.size(), 502);
}

TEST_F(IncomingFixture, ALocalUpdateChangesNothing) {
    apply(syncOf(
        {bj::array{member("$inv", "invite", 100), msg("$m1", bob, 101), member("$join", "join", 200, "invite", me)},
         0}));
    // A sync without next_batch, which syncOf builds, is a local update. Even with a join in it,
    // hadSync stays false and no join count is kept.
    incoming->afterSync(matrix::parseSyncUpdate(syncOf({bj::array{member("$join", "join", 200, "invite", me)}, 0})));
    EXPECT_FALSE(incoming->hadSync);
    EXPECT_TRUE(incoming->joinCounts.isEmpty());
}

}  // namespace
