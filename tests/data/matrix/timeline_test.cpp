/*
 * Tests how Timelines turns a room's synced events into the message lists a chat view watches.
 * Each test feeds a sync response built by joinSync through applyText, opens a watch with
 * watchMessages, and appends every list the watch delivers to a Collected. The checks follow the
 * per-chat bookkeeping the core keeps as watches start and cancel: roomHolds, openTimelines and
 * lastUse. They also cover read status of own messages taken from receipts, reuse of unchanged
 * messages between passes, local echoes of sent text, and sends into chats the client does not
 * know.
 */
#include "service_fixture.h"

#include "data/matrix/message_actions.h"
#include "data/matrix/timeline.h"
#include "platform/matrix/send_queue.h"
#include "platform/matrix/timeline.h"

using namespace servicetest;
using testsupport::runTask;

namespace {

// Builds a sync response with one joined room holding two joined members, the own user and @b:x,
// and the given events in its timeline array. Any ephemeral text is pasted right after the
// timeline object, so it must begin with a comma, as the receipt helper below does.
QString joinSync(const QString& roomId, const QString& timeline, const QString& ephemeral = {}) {
    return uR"({"rooms":{"join":{"%1":{"state":{"events":[
        {"type":"m.room.member","state_key":"@me:ravlen.test","sender":"@me:ravlen.test","event_id":"$m1","content":{"membership":"join"}},
        {"type":"m.room.member","state_key":"@b:x","sender":"@b:x","event_id":"$m2","content":{"membership":"join"}}
        ]},"timeline":{"events":[%2]}%3}}}})"_s.arg(roomId, timeline, ephemeral);
}

// Builds one m.text event whose body repeats its event id, so a ChatMessage's text tells which
// event it came from. The timestamp goes through a second arg call because %1 and %2 are already
// used by then and it is a number.
QString text(const char* id, const char* sender, qint64 ts) {
    return uR"({"type":"m.room.message","event_id":"%1","sender":"%2","origin_server_ts":%3,"content":{"msgtype":"m.text","body":"%1"}})"_s
        .arg(QString::fromUtf8(id), QString::fromUtf8(sender))
        .arg(ts);
}

// Held by shared_ptr and captured by the listener lambdas. Every delivered list is appended, so
// lists.last() is the newest state the watch reported.
struct Collected {
    QList<QList<ChatMessage>> lists;
};

}  // namespace

// Each test gets a fresh Timelines built on the fixture's core, whose maps the tests then read
// directly.
struct TimelineFixture : CoreFixture {
    std::shared_ptr<Timelines> part;
    void SetUp() override {
        CoreFixture::SetUp();
        part = std::make_shared<Timelines>(core);
    }
    // Parses the JSON text and hands the object to the fixture's apply, the same way a sync from
    // the server would arrive.
    void applyText(const QString& json) { apply(json::parseObject(json).value()); }
};

TEST_F(TimelineFixture, AChatNotYetKnownGivesAnEmptyListThenItsMessages) {
    auto got = std::make_shared<Collected>();
    auto sub =
        part->watchMessages(u"!r:ravlen.test"_s).listen([got](const QList<ChatMessage>& l) { got->lists.append(l); });
    // The watch delivers on listen, before any sync: one empty list. The unknown chat already
    // counts one hold.
    ASSERT_EQ(got->lists.size(), 1);
    EXPECT_TRUE(got->lists[0].isEmpty());
    EXPECT_EQ(core->roomHolds.value(u"!r:ravlen.test"_s), 1);
    applyText(joinSync(u"!r:ravlen.test"_s, text("$a", "@b:x", 1000)));
    // Running an empty task gives work queued by the sync a chance to run before the lists are
    // checked.
    runTask([]() -> QCoro::Task<void> { co_return; }());
    ASSERT_GE(got->lists.size(), 2);
    ASSERT_EQ(got->lists.last().size(), 1);
    EXPECT_EQ(got->lists.last()[0].text, u"$a"_s);
    EXPECT_TRUE(core->openTimelines.contains(u"!r:ravlen.test"_s));
    // Cancelling the only watch closes and unregisters the timeline and drops the hold, while
    // lastUse still keeps an entry for the chat.
    sub.cancel();
    EXPECT_FALSE(core->openTimelines.contains(u"!r:ravlen.test"_s));
    EXPECT_FALSE(core->roomHolds.contains(u"!r:ravlen.test"_s));
    EXPECT_TRUE(core->lastUse.contains(u"!r:ravlen.test"_s));
}

// Refreshes of a chat (upload progress, hides, deletions) go to the timeline its view listens to,
// not to some other timeline of the room the client happens to hold.
TEST_F(TimelineFixture, TheOpenTimelineOfAChatIsTheOneItsViewOpened) {
    applyText(joinSync(u"!r:ravlen.test"_s, text("$a", "@b:x", 1000)));
    // A timeline opened straight on the client is not registered, so openTimelineOf keeps
    // answering nullptr for the chat.
    const auto stray = core->client->openTimeline(u"!r:ravlen.test"_s);
    EXPECT_EQ(core->openTimelineOf(u"!r:ravlen.test"_s), nullptr);
    auto sub = part->watchMessages(u"!r:ravlen.test"_s).listen([](const QList<ChatMessage>&) {});
    const auto viewed = core->openTimelines.value(u"!r:ravlen.test"_s);
    ASSERT_NE(viewed, nullptr);
    // The watch opens its own timeline rather than taking over the one already open.
    EXPECT_NE(viewed, stray);
    EXPECT_EQ(core->openTimelineOf(u"!r:ravlen.test"_s), viewed);
    sub.cancel();
    EXPECT_EQ(core->openTimelineOf(u"!r:ravlen.test"_s), nullptr);
    // Nothing registered owns the stray timeline, so the test closes it itself.
    stray->close();
}

// Two views of one chat share its timeline: either may close first, the other keeps the timeline
// open, registered and refreshing it; the last one closes it.
TEST_F(TimelineFixture, TwoViewsOfAChatShareItsTimelineUntilTheLastCloses) {
    const QString chat = u"!r:ravlen.test"_s;
    applyText(joinSync(chat, text("$a", "@b:x", 1000)));
    // Runs the same steps once with each view cancelling first. The room is joined once before the
    // loop, and each round ends with the timeline closed, so the second round opens a new one.
    for (const bool firstCloses : {false, true}) {
        SCOPED_TRACE(firstCloses ? "the first view closes first" : "the second view closes first");
        auto first = std::make_shared<Collected>();
        auto second = std::make_shared<Collected>();
        auto firstSub =
            part->watchMessages(chat).listen([first](const QList<ChatMessage>& l) { first->lists.append(l); });
        const auto shared = core->openTimelineOf(chat);
        ASSERT_NE(shared, nullptr);
        auto secondSub =
            part->watchMessages(chat).listen([second](const QList<ChatMessage>& l) { second->lists.append(l); });
        // The second watch finds the registered timeline and shares the very same object.
        EXPECT_EQ(core->openTimelineOf(chat).get(), shared.get());

        (firstCloses ? firstSub : secondSub).cancel();
        const auto& staying = firstCloses ? second : first;
        EXPECT_EQ(core->openTimelineOf(chat).get(), shared.get());
        EXPECT_FALSE(shared->isClosed());
        // Each round sends a new event id with a newer timestamp, $b at 2000 or $c at 3000. Seeing
        // it first in the remaining view's last list shows that the refresh reached that view.
        const QString id = firstCloses ? u"$c"_s : u"$b"_s;
        applyText(joinSync(chat, text(firstCloses ? "$c" : "$b", "@b:x", firstCloses ? 3000 : 2000)));
        ASSERT_FALSE(staying->lists.isEmpty());
        ASSERT_FALSE(staying->lists.last().isEmpty());
        EXPECT_EQ(staying->lists.last()[0].text, id);

        (firstCloses ? secondSub : firstSub).cancel();
        // Only the last cancel closes the shared timeline and removes it from openTimelines.
        EXPECT_TRUE(shared->isClosed());
        EXPECT_EQ(core->openTimelineOf(chat), nullptr);
        EXPECT_FALSE(core->openTimelines.contains(chat));
    }
}

// Own messages count as read from the newest one another member has seen or written after.
TEST_F(TimelineFixture, ReadPositionSkipsOwnAndGhostReceipts) {
    struct Case {
        const char* name;
        QString ephemeral;
        QList<MessageStatus> statuses;  // newest first
    };
    // Two own messages, $1 at 1000 and $2 at 2000. The expected statuses list $2 first.
    const QString mine = text("$1", "@me:ravlen.test", 1000) + u","_s + text("$2", "@me:ravlen.test", 2000);
    // Builds the ephemeral part with one m.read receipt of user on eventId. The leading comma lets
    // joinSync append it after the timeline object.
    const auto receipt = [](const char* user, const char* eventId) {
        return uR"(,"ephemeral":{"events":[{"type":"m.receipt","content":{"%2":{"m.read":{"%1":{"ts":5}}}}}]})"_s.arg(
            QString::fromUtf8(user), QString::fromUtf8(eventId));
    };
    // A receipt of @b:x on $1 marks only $1 read, so $2 stays sent. The same receipt on $2 makes
    // both read. A receipt of the own user changes neither.
    const Case cases[] = {
        {"nobody read", {}, {MessageStatus::sent, MessageStatus::sent}},
        {"the other read the older", receipt("@b:x", "$1"), {MessageStatus::sent, MessageStatus::read}},
        {"the other read the newer", receipt("@b:x", "$2"), {MessageStatus::read, MessageStatus::read}},
        {"an own receipt reads nothing", receipt("@me:ravlen.test", "$2"), {MessageStatus::sent, MessageStatus::sent}},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Each case gets its own room, !c1, !c2 and so on, so receipts of one case never reach
        // another.
        const QString roomId = u"!c%1:ravlen.test"_s.arg(++n);
        applyText(joinSync(roomId, mine, c.ephemeral));
        auto got = std::make_shared<Collected>();
        auto sub = part->watchMessages(roomId).listen([got](const QList<ChatMessage>& l) { got->lists.append(l); });
        ASSERT_FALSE(got->lists.isEmpty()) << c.name;
        QList<MessageStatus> statuses;
        for (const auto& m : got->lists.last()) statuses.append(m.status);
        EXPECT_EQ(statuses, c.statuses) << c.name;
    }
    // A message of the other member makes every older own message read.
    applyText(joinSync(u"!later:ravlen.test"_s, mine + u","_s + text("$3", "@b:x", 3000)));
    auto got = std::make_shared<Collected>();
    auto sub = part->watchMessages(u"!later:ravlen.test"_s).listen([got](const QList<ChatMessage>& l) {
        got->lists.append(l);
    });
    // Newest first this is $3 of the other member, then $2 and $1. Both own messages are older
    // than $3, so both are read.
    ASSERT_EQ(got->lists.last().size(), 3);
    EXPECT_EQ(got->lists.last()[1].status, MessageStatus::read);
    EXPECT_EQ(got->lists.last()[2].status, MessageStatus::read);
}

TEST_F(TimelineFixture, UnchangedMessagesAreReusedAcrossPasses) {
    applyText(joinSync(u"!r:ravlen.test"_s, text("$a", "@b:x", 1000) + u","_s + text("$b", "@b:x", 2000)));
    // The timeline is opened directly and passed to messages through a Pass. Both calls get the
    // same Pass, including the same KeptMessages, so whatever the first call keeps is there for
    // the second.
    const auto timeline = core->client->openTimeline(u"!r:ravlen.test"_s);
    KeptMessages kept;
    Timelines::Pass pass{timeline, std::make_shared<QHash<QString, matrix::EventPtr>>(), [] {}, &kept};
    const auto first = part->messages(pass);
    const auto second = part->messages(pass);
    ASSERT_EQ(first.size(), 2);
    ASSERT_EQ(second.size(), 2);
    // the same strings (shared data) show that the message was taken over, not made again
    EXPECT_TRUE(first[0].text.isSharedWith(second[0].text));
    EXPECT_TRUE(first[1].senderName.isSharedWith(second[1].senderName));
    timeline->close();
}

TEST_F(TimelineFixture, ALocalEchoShowsAtOnceAndHoldsPushes) {
    applyText(joinSync(u"!r:ravlen.test"_s, text("$a", "@b:x", 1000)));
    auto got = std::make_shared<Collected>();
    auto sub =
        part->watchMessages(u"!r:ravlen.test"_s).listen([got](const QList<ChatMessage>& l) { got->lists.append(l); });
    const auto room = core->client->room(u"!r:ravlen.test"_s);
    // The echo is pushed at once, before any sync, as the newest message with sending status.
    part->showLocalText(*room, u"txn1"_s, boost::json::object{{"msgtype", "m.text"}, {"body", "hello"}});
    ASSERT_EQ(got->lists.last().size(), 2);
    EXPECT_EQ(got->lists.last()[0].text, u"hello"_s);
    EXPECT_EQ(got->lists.last()[0].status, MessageStatus::sending);
    const auto before = got->lists.size();
    // An update of the registered timeline while the echo hold is active delivers no new list.
    core->openTimelines.value(u"!r:ravlen.test"_s)->update();
    EXPECT_EQ(got->lists.size(), before);  // held for 450 ms
    // Clearing echoHolds by hand ends the hold without waiting, so dropping the echo reaches the
    // watcher at once.
    part->echoHolds.clear();
    part->dropLocalText(u"!r:ravlen.test"_s, u"txn1"_s);
    EXPECT_EQ(got->lists.last().size(), 1);
}

// Mentioning everybody makes the send ask the server for the members first; a text deleted
// meanwhile leaves the list at once and never reaches the chat's queue.
TEST_F(TimelineFixture, ATextDeletedBeforeItsSendBeganGoesAtOnceAndIsNeverSent) {
    const QString roomId = u"!r:ravlen.test"_s;
    applyText(joinSync(roomId, text("$a", "@b:x", 1000)));
    auto got = std::make_shared<Collected>();
    auto sub = part->watchMessages(roomId).listen([got](const QList<ChatMessage>& l) { got->lists.append(l); });
    auto actions = std::make_shared<MessageActions>(core, std::make_shared<Media>(core), part);
    SendTextOptions options;
    options.mentions = {Mention{u"@all"_s, u"*"_s}};
    // The send task is kept, not run, so the text stays queued and unstarted while it is deleted.
    auto sending = part->sendText(roomId, u"@all look"_s, options);
    ASSERT_EQ(got->lists.last().size(), 2);
    const QString echoId = got->lists.last()[0].id;
    // Queued at once, so it keeps its place, but not under way: it waits for the members.
    const auto queued = core->client->sendQueue(roomId)->entries();
    ASSERT_EQ(queued.size(), 1);
    ASSERT_FALSE(queued.first()->started);

    // The echo is deleted by the local id the list showed for it.
    runTask(actions->deleteMessage(roomId, echoId));
    part->echoHolds.clear();
    // With the holds cleared, an update shows the list back to only $a.
    core->openTimelines.value(roomId)->update();
    ASSERT_EQ(got->lists.last().size(), 1);
    EXPECT_EQ(got->lists.last()[0].id, u"$a"_s);

    // Running the held send afterwards ends it without sending. Neither the room's queue nor the
    // store keeps anything for the text.
    runTask(std::move(sending));
    EXPECT_TRUE(core->client->sendQueue(roomId)->transactionIds().isEmpty());
    EXPECT_TRUE(core->client->store()->unsentEvents(roomId).isEmpty());
}

TEST_F(TimelineFixture, SendingIntoAChatNotKnownFailsAsGone) {
    struct Case {
        const char* name;
        std::function<QCoro::Task<void>()> run;
    };
    const Case cases[] = {
        {"send", [&] { return part->sendText(u"!nowhere:x"_s, u"hi"_s, {}); }},
        {"edit", [&] { return part->editText(u"!nowhere:x"_s, u"$e"_s, u"hi"_s, {}); }},
        {"forward", [&] { return part->forwardMessage(u"!nowhere:x"_s, u"$e"_s, u"!nowhere2:x"_s); }},
    };
    // Each operation on an unknown room must throw ChatException with chatGone, and finishing
    // without a throw is reported as a failure. An exception of another type is not caught here
    // and fails the test.
    for (const auto& c : cases) {
        try {
            runTask(c.run());
            ADD_FAILURE() << c.name << " completed";
        } catch (const ChatException& e) {
            EXPECT_EQ(e.error(), ChatError::chatGone) << c.name;
        }
    }
}
