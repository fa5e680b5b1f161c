/*
 * Runs Matrix timeline tests against a live test homeserver. A reader signs in through a full
 * client while a second user writes straight through an API transport. The tests page back through
 * a 120-message history, look up events and read /context, check that edits, reactions and
 * redactions reach an open timeline, and check the edits the server bundles. Small helpers build
 * message, edit and reaction content, give each send a unique transaction id, and reduce event
 * lists to bodies or ids for comparison. Waits on sync results use spinUntil with a time bound,
 * and each test disposes its client at the end.
 */
#include "platform/http/http_client.h"
#include "platform/json/json.h"
#include "platform/matrix/api/rooms.h"
#include "platform/matrix/client.h"
#include "platform/matrix/matrix_error.h"
#include "platform/matrix/store.h"
#include "platform/matrix/timeline.h"
#include "tests/homeserver/matrix/signed_in_account.h"
#include "tests/support/homeserver.h"
#include "tests/support/run_task.h"

#include <QDateTime>
#include <QSet>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using testsupport::runTask;
using testsupport::spinUntil;

namespace {

namespace api = matrix::api;
namespace bj = boost::json;
using matrix::EventPtr;

using Account = testsupport::SignedInAccount;
using testsupport::signIn;

// A second user who acts straight through the API.
api::Transport transportOf(const testsupport::Homeserver& server, const testsupport::TestUser& user) {
    // Each transport gets its own HTTP client, and the token makes every call act as this user;
    // nothing sent this way is seen by the reader until the reader's client syncs.
    api::Transport t(server.url(), std::make_shared<http::Client>());
    t.setAccessToken(user.accessToken);
    return t;
}

// With the private_chat preset the invitee can only enter because it is listed in invite; the
// owner's transport makes the owner the creator.
QString createRoomWith(const Account& owner, const QString& invitee) {
    api::CreateRoomRequest request;
    request.preset = u"private_chat"_s;
    request.invite = {invitee};
    return runTask(api::createRoom(owner.client->transport(), request));
}

bj::object text(const QString& body) {
    bj::object content;
    content["msgtype"] = "m.text";
    content["body"] = json::toValue(body);
    return content;
}

// The key is set only when given, so edits, which pass none, get a relation without one.
bj::object relation(const char* relType, const QString& eventId, const QString& key = {}) {
    bj::object rel;
    rel["rel_type"] = relType;
    rel["event_id"] = json::toValue(eventId);
    if (!key.isEmpty()) rel["key"] = json::toValue(key);
    return rel;
}

// Follows the m.replace form: a starred fallback body, the real text in m.new_content, and the
// relation to the edited event. For example, editOf(id, "hello 2") gives body "* hello 2" and a
// new_content body of "hello 2".
bj::object editOf(const QString& eventId, const QString& body) {
    bj::object content = text(u"* "_s + body);
    content["m.new_content"] = text(body);
    content["m.relates_to"] = relation("m.replace", eventId);
    return content;
}

bj::object reactionTo(const QString& eventId, const QString& key) {
    bj::object content;
    content["m.relates_to"] = relation("m.annotation", eventId, key);
    return content;
}

// A repeated transaction id would make the server treat a send as a retry of an earlier one, so
// each id gets a fresh counter value plus the current milliseconds, which also keeps ids apart
// across runs. The third call gives "tl-3-" followed by the time.
int txnCounter = 0;
QString nextTxn() {
    return u"tl-"_s + QString::number(++txnCounter) + u'-' + QString::number(QDateTime::currentMSecsSinceEpoch());
}

// Parameters are taken by value so the coroutine owns its copies across the suspension.
QCoro::Task<QString> send(api::Transport t, QString roomId, QString type, bj::object content) {
    co_return co_await api::sendEvent(t, roomId, type, nextTxn(), std::move(content));
}

// Each send is awaited before the next, so ids come back in send order; prefix "m" with count 3
// sends m0, m1 and m2.
QCoro::Task<QStringList> sendTexts(api::Transport t, QString roomId, QString prefix, int count) {
    QStringList ids;
    for (int i = 0; i < count; ++i) {
        const QString body = prefix + QString::number(i);
        ids.append(co_await api::sendEvent(t, roomId, u"m.room.message"_s, nextTxn(), text(body)));
    }
    co_return ids;
}

QString bodyOf(const EventPtr& e) {
    return json::readString(e->content(), "body").valueOr({});
}

// Bodies of the messages of a list, in its order.
QStringList bodies(const QList<EventPtr>& events) {
    // Relations such as edits and all non-message events are skipped, so only original messages
    // are compared.
    QStringList out;
    for (const auto& e : events)
        if (e->type == u"m.room.message" && !e->relation) out.append(bodyOf(e));
    return out;
}

QStringList idsOf(const QList<EventPtr>& events) {
    QStringList out;
    for (const auto& e : events) out.append(e->eventId);
    return out;
}

// Equals the list size only when no id repeats, which is how the tests detect an event loaded
// twice.
qsizetype distinctIds(const QList<EventPtr>& events) {
    const QStringList ids = idsOf(events);
    return QSet<QString>(ids.begin(), ids.end()).size();
}

bool holds(const std::shared_ptr<matrix::Timeline>& timeline, const QString& eventId) {
    return timeline->loadedEvent(eventId) != nullptr;
}

// Pages back until the start, bounded; answers the number of calls.
int pageToStart(const std::shared_ptr<matrix::Timeline>& timeline) {
    int calls = 0;
    // The cap of 30 stops a timeline that never reports its start from looping forever. The count
    // includes the final call that answered false.
    while (calls < 30) {
        ++calls;
        if (!runTask(timeline->paginateBack(), 30s)) break;
    }
    return calls;
}

TEST(MatrixTimeline, PagesALongHistoryBackToTheStartAndJumpsByContext) {
    REQUIRE_HOMESERVER(server);
    auto reader = signIn(server, u"pager"_s);
    const auto writer = runTask(server.registerUser(u"writer"_s));
    const auto writerApi = transportOf(server, writer);
    const QString roomId = createRoomWith(*reader, writer.userId);
    runTask(api::join(writerApi, roomId));
    // The long bound covers 120 sends made one after another.
    const QStringList ids = runTask(sendTexts(writerApi, roomId, u"m"_s, 120), 120s);
    ASSERT_EQ(ids.size(), 120);

    // The first sync holds only the newest events: the rest is behind a gap.
    reader->client->startSync();
    ASSERT_TRUE(runTask(reader->client->waitForSync(30s), 40s));
    auto timeline = reader->client->openTimeline(roomId);
    int updates = 0;
    // The callback captures the local counter by reference; the test closes the timeline before
    // the counter goes out of scope.
    timeline->setOnUpdate([&updates] { ++updates; });
    // Waits for the newest message to arrive by sync; the oldest still missing afterwards shows
    // the gap.
    ASSERT_TRUE(spinUntil([&] { return holds(timeline, ids.last()); }, 20s));
    ASSERT_FALSE(holds(timeline, ids.first()));
    ASSERT_FALSE(timeline->reachedStart());

    // An event behind the gap is asked of the server; an unknown one is none.
    auto early = runTask(matrix::findEvent(reader->client, roomId, ids[5]));
    ASSERT_TRUE(early);
    EXPECT_EQ(bodyOf(early), u"m5"_s);
    // The looked-up event is not written into the store.
    EXPECT_FALSE(reader->client->store()->event(roomId, ids[5]));
    EXPECT_EQ(runTask(matrix::findEvent(reader->client, roomId, u"$nothing-here"_s)), nullptr);

    // Paging runs until the timeline reports the start or the cap is reached.
    const int calls = pageToStart(timeline);
    EXPECT_TRUE(timeline->reachedStart());
    EXPECT_GE(calls, 4);  // 120 messages in pages of 30
    EXPECT_GT(updates, 0);
    QStringList expected;
    // Timeline events run newest first, so the expected bodies go from m119 down to m0.
    for (int i = 119; i >= 0; --i) expected.append(u"m"_s + QString::number(i));
    EXPECT_EQ(bodies(timeline->events()), expected);
    const auto all = timeline->events();
    // With the start reached, the oldest event, the room's creation, comes after every message.
    EXPECT_EQ(all.last()->type, u"m.room.create"_s);
    EXPECT_EQ(distinctIds(all), all.size()) << "an event loaded twice";
    // Past the start, another page reports there is nothing more.
    EXPECT_FALSE(runTask(timeline->paginateBack()));

    // The paged history is stored: a new timeline reads it back in the same order.
    auto again = reader->client->openTimeline(roomId);
    // The call count is ignored here; only the resulting order is compared.
    pageToStart(again);
    EXPECT_EQ(idsOf(again->events()), idsOf(all));
    again->close();

    // Around one event, newest first.
    const auto around = runTask(timeline->context(ids[60], 10));
    // With a limit of 10, only the nine nearest events, ids[56] to ids[64], are checked, so the
    // exact split of the limit around the event does not matter.
    const auto aroundIds = idsOf(around);
    ASSERT_TRUE(aroundIds.contains(ids[60]));
    for (int i = 56; i <= 64; ++i) EXPECT_TRUE(aroundIds.contains(ids[i])) << i;
    // Newer events come earlier: ids[61] before ids[60] before ids[59].
    EXPECT_LT(aroundIds.indexOf(ids[61]), aroundIds.indexOf(ids[60]));
    EXPECT_LT(aroundIds.indexOf(ids[60]), aroundIds.indexOf(ids[59]));
    // An unknown event id throws MatrixError rather than giving an empty list.
    EXPECT_THROW(runTask(timeline->context(u"$nothing-here"_s, 5)), matrix::MatrixError);

    timeline->close();
    // The second timeline was closed earlier, so closing this one must leave no open timeline.
    EXPECT_TRUE(reader->client->openTimelines().isEmpty());
    // The client is disposed before the account and its temporary directory are destroyed at the
    // end of the scope.
    runTask(reader->client->dispose());
}

TEST(MatrixTimeline, EditsReactionsAndRedactionsReachAnOpenTimeline) {
    REQUIRE_HOMESERVER(server);
    auto reader = signIn(server, u"watcher"_s);
    // The reader's own transport lets the test send as the reader without going through a
    // timeline.
    const auto readerApi = reader->client->transport();
    const auto writer = runTask(server.registerUser(u"editor"_s));
    const auto writerApi = transportOf(server, writer);
    const QString roomId = createRoomWith(*reader, writer.userId);
    runTask(api::join(writerApi, roomId));
    reader->client->startSync();
    ASSERT_TRUE(runTask(reader->client->waitForSync(30s), 40s));

    const QString message = runTask(send(writerApi, roomId, u"m.room.message"_s, text(u"hello"_s)));
    const QString doomed = runTask(send(writerApi, roomId, u"m.room.message"_s, text(u"doomed"_s)));
    // The timeline is opened only after sync has made the room known to the client.
    ASSERT_TRUE(spinUntil([&] { return reader->client->room(roomId) != nullptr; }, 20s));
    auto timeline = reader->client->openTimeline(roomId);
    int updates = 0;
    timeline->setOnUpdate([&updates] { ++updates; });
    // Once the later message is in the open timeline, the edits and redactions below arrive as
    // live updates.
    ASSERT_TRUE(spinUntil([&] { return holds(timeline, doomed); }, 20s));

    // Two edits by the sender; the later one, hello 3, must be the one shown.
    runTask(send(writerApi, roomId, u"m.room.message"_s, editOf(message, u"hello 2"_s)));
    runTask(send(writerApi, roomId, u"m.room.message"_s, editOf(message, u"hello 3"_s)));
    // Only the sender may edit: the reader's "edit" stays a plain relation.
    const QString foreignEdit = runTask(send(readerApi, roomId, u"m.room.message"_s, editOf(message, u"hijacked"_s)));
    // Both users react with the same key, which must form one group with two senders.
    runTask(send(readerApi, roomId, u"m.reaction"_s, reactionTo(message, u"👍"_s)));
    runTask(send(writerApi, roomId, u"m.reaction"_s, reactionTo(message, u"👍"_s)));
    // A second key whose reaction is redacted below, so its group must vanish.
    const QString heart = runTask(send(writerApi, roomId, u"m.reaction"_s, reactionTo(message, u"❤"_s)));
    runTask(api::redact(writerApi, roomId, heart, nextTxn()));
    // The redaction reason is optional; this one carries a reason.
    runTask(api::redact(writerApi, roomId, doomed, nextTxn(), u"mistake"_s));

    // Checks the redacted flag as well as presence, because the doomed and heart events are
    // already loaded before their redactions arrive.
    auto settled = [&] {
        const auto doomedNow = timeline->loadedEvent(doomed);
        const auto heartNow = timeline->loadedEvent(heart);
        return holds(timeline, foreignEdit) && doomedNow && doomedNow->redacted && heartNow && heartNow->redacted;
    };
    ASSERT_TRUE(spinUntil(settled, 20s));
    // Kept to show that no update comes after the timeline is closed.
    const int updatesSeen = updates;
    EXPECT_GT(updatesSeen, 0);

    // The same checks run on the live timeline and on one built later, so both paths must agree.
    auto check = [&](const std::shared_ptr<matrix::Timeline>& t) {
        const auto latest = t->latestEdit(message);
        ASSERT_TRUE(latest);
        // The newest edit's m.new_content holds the final body.
        EXPECT_EQ(json::readString(*json::readObject(latest->content(), "m.new_content"), "body").value, u"hello 3"_s);
        // edits counts only the sender's two edits, while all m.replace relations also include the
        // reader's, giving 3.
        EXPECT_EQ(t->edits(message).size(), 2);
        EXPECT_EQ(t->relations(message, u"m.replace"_s).size(), 3);
        const auto groups = t->reactions(message);
        ASSERT_EQ(groups.size(), 1);  // the heart was redacted
        EXPECT_EQ(groups[0].key, u"👍"_s);
        // Senders are expected in the order the reactions were sent, reader first.
        EXPECT_EQ(groups[0].senders, (QStringList{reader->user.userId, writer.userId}));
        const auto gone = t->loadedEvent(doomed);
        ASSERT_TRUE(gone);
        EXPECT_TRUE(gone->redacted);
        // A redacted event keeps its place in the timeline but its content is emptied.
        EXPECT_TRUE(gone->content().empty());
    };
    {
        SCOPED_TRACE("open timeline");
        check(timeline);
    }
    // The redaction reached the stored copy too, and a timeline read from the store agrees.
    const auto stored = reader->client->store()->event(roomId, doomed);
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->event->redacted);
    auto fresh = reader->client->openTimeline(roomId);
    {
        SCOPED_TRACE("timeline from the store");
        check(fresh);
    }
    const auto all = timeline->events();
    EXPECT_EQ(distinctIds(all), all.size()) << "an event loaded twice";

    // A closed timeline hears nothing more.
    timeline->close();
    // fresh is still open and must see this message, while the closed timeline must not.
    runTask(send(writerApi, roomId, u"m.room.message"_s, text(u"after close"_s)));
    ASSERT_TRUE(spinUntil([&] { return bodies(fresh->events()).contains(u"after close"_s); }, 20s));
    EXPECT_EQ(updates, updatesSeen);
    // fresh's first event is the newest, the one sent after closing, which the closed timeline
    // never loads.
    EXPECT_FALSE(holds(timeline, fresh->events().first()->eventId));
    runTask(reader->client->dispose());
}

// An event read through /context or the look-up comes with its newest edit bundled by the server,
// while the edit events themselves are not loaded.
TEST(MatrixTimeline, EditsTheServerBundlesApplyToContextAndLookUp) {
    REQUIRE_HOMESERVER(server);
    auto reader = signIn(server, u"bundles"_s);
    const auto writer = runTask(server.registerUser(u"bundler"_s));
    const auto writerApi = transportOf(server, writer);
    const QString roomId = createRoomWith(*reader, writer.userId);
    runTask(api::join(writerApi, roomId));
    const QString message = runTask(send(writerApi, roomId, u"m.room.message"_s, text(u"hello"_s)));
    runTask(send(writerApi, roomId, u"m.room.message"_s, editOf(message, u"hello 2"_s)));
    runTask(send(writerApi, roomId, u"m.room.message"_s, editOf(message, u"hello 3"_s)));

    // With an empty list of loaded events, any edit applied must come from the original event
    // itself.
    auto shownBody = [](const EventPtr& original, const QList<EventPtr>& loaded) {
        return json::readString(matrix::shownContent(*original, loaded), "body").valueOr({});
    };
    struct Case {
        const char* how;
        std::function<QString()> read;
    };
    // No sync runs: nothing of the room is stored, so the answers are the server's.
    std::shared_ptr<matrix::Timeline> timeline;
    // The context case stores its timeline in the outer variable so it can be closed after the
    // loop.
    const Case cases[] = {
        {"look-up",
         [&] {
             const auto found = runTask(matrix::findEvent(reader->client, roomId, message));
             return found ? shownBody(found, {}) : u"<none>"_s;
         }},
        {"context",
         [&] {
             timeline = reader->client->openTimeline(roomId);
             // A limit of 1 asks for the event with as few neighbours as possible.
             runTask(timeline->context(message, 1));
             const auto original = timeline->loadedEvent(message);
             if (!original) return u"<none>"_s;
             // When no loaded edit is found, the body falls back to shownContent over the original
             // alone.
             const auto latest = timeline->latestEdit(message);
             return latest ? json::readString(*json::readObject(latest->content(), "m.new_content"), "body").valueOr({})
                           : shownBody(original, {});
         }},
    };
    // Both ways of reading must show the last edit's body, hello 3.
    for (const auto& c : cases) EXPECT_EQ(c.read(), u"hello 3"_s) << c.how;
    if (timeline) timeline->close();
    runTask(reader->client->dispose());
}

}  // namespace
