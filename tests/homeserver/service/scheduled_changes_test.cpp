/*
 * Walks scheduled messages through the service's life cycle on a live homeserver: schedule, edit,
 * reschedule, send now and delete, listing the room's scheduled messages after each step. An edit
 * is checked to give a new id and keep the time, and a reschedule to keep the text. An id no
 * longer scheduled raises scheduledGone on edit and on send, while deleting simply passes over it.
 */
#include "service_account.h"

#include "data/content/scheduled.h"

using namespace servicetest;
using testsupport::runTask;
using testsupport::spinUntil;

namespace {

QList<ScheduledMessage> listed(ServiceAccount& account, const QString& roomId) {
    // A nullopt answer counts as an empty list, so a failed listing shows up as a size mismatch.
    return runTask(account.service->scheduledMessages(roomId), 20s).value_or(QList<ScheduledMessage>{});
}

}  // namespace

TEST(ServiceScheduledChanges, EditsAndMovesReplaceTheDelayedEventAndSendNowAndDeleteEndIt) {
    REQUIRE_HOMESERVER(server);
    useTestServer(server);
    auto account = signedInService(server, u"planner"_s);
    const Caller me = userCaller(server, account->user);
    const QString roomId = me.createRoom(bj::object{{"name", "Plans"}});
    ASSERT_TRUE(account->waitForRoom(roomId, matrix::Membership::join));

    const QDateTime inAnHour = QDateTime::currentDateTimeUtc().addSecs(3600);
    runTask(account->service->scheduleText(roomId, u"draft"_s, ScheduleAt{false, inAnHour}, {}, {}, std::nullopt, {}),
            20s);
    auto now = listed(*account, roomId);
    ASSERT_EQ(now.size(), 1);
    // Kept so that later steps can use this id after the edit has replaced it.
    const QString first = now[0].id;

    runTask(account->service->editScheduledText(roomId, first, u"final"_s), 20s);
    now = listed(*account, roomId);
    ASSERT_EQ(now.size(), 1);  // the old one was cancelled once the new one was there
    EXPECT_NE(now[0].id, first);
    EXPECT_EQ(now[0].text, u"final"_s);
    ASSERT_TRUE(now[0].time);
    // Up to 2000 ms of difference is allowed between the listed time and the requested time.
    EXPECT_LE(std::abs(now[0].time->toMSecsSinceEpoch() - inAnHour.toMSecsSinceEpoch()), 2000);

    const QDateTime inTwoHours = inAnHour.addSecs(3600);
    // Moves the edited message, whose id replaced first, so first is already gone.
    runTask(account->service->rescheduleMessage(roomId, now[0].id, inTwoHours), 20s);
    now = listed(*account, roomId);
    ASSERT_EQ(now.size(), 1);
    EXPECT_EQ(now[0].text, u"final"_s);
    EXPECT_LE(std::abs(now[0].time->toMSecsSinceEpoch() - inTwoHours.toMSecsSinceEpoch()), 2000);

    // An id no longer scheduled changes nothing.
    try {
        runTask(account->service->editScheduledText(roomId, first, u"stale"_s), 20s);
        ADD_FAILURE() << "no failure";
    } catch (const ChatException& e) {
        EXPECT_EQ(e.error(), ChatError::scheduledGone);
    }
    EXPECT_EQ(listed(*account, roomId).size(), 1);

    // The sent text is then polled for among the room's message bodies for up to 20 s.
    runTask(account->service->sendScheduledNow(roomId, {now[0].id}), 20s);
    ASSERT_TRUE(spinUntil([&] { return me.messageBodies(roomId).contains(u"final"_s); }, 20s));
    EXPECT_TRUE(listed(*account, roomId).isEmpty());
    try {
        runTask(account->service->sendScheduledNow(roomId, {now[0].id}), 20s);
        ADD_FAILURE() << "no failure";
    } catch (const ChatException& e) {
        EXPECT_EQ(e.error(), ChatError::scheduledGone);
    }

    // A new message to delete together with the long-gone first id.
    runTask(account->service->scheduleText(roomId, u"never"_s, ScheduleAt{false, inAnHour}, {}, {}, std::nullopt, {}),
            20s);
    now = listed(*account, roomId);
    ASSERT_EQ(now.size(), 1);
    runTask(account->service->deleteScheduled(roomId, {first, now[0].id}), 20s);  // a gone id is no failure
    EXPECT_TRUE(listed(*account, roomId).isEmpty());
}
