/*
 * Tests the bridge between RunnerPopupWindows and the program that shows popups. The popups object
 * is built over the guest end of an in-process messenger. ProgramSide answers on the host end of
 * the same channel and records each call's method and argument map. The first test checks the maps
 * that requests arrive as, the second sends notifications back and checks which become
 * PopupEvents, and the third checks the defaults the idle and work-area queries fall back to.
 * Everything crosses the channel asynchronously, so each test waits with spinUntil or runTask
 * before looking at results.
 */
#include "features/desktop/popup_windows.h"
#include "platform/engine/messenger.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using testsupport::runTask;
using testsupport::spinUntil;

namespace {

// The program's end of the popups channel, recording what the app asked.
struct ProgramSide {
    // Both ends live in one process: the program listens on host(), and RunnerPopupWindows is
    // given guest().
    engine::InProcessMessenger messenger;
    engine::MethodChannel channel{messenger.host(), u"com.ravlen.chat/popups"_s};
    // Kept in arrival order, so the tests read requests by position.
    QList<std::pair<QString, QVariantMap>> calls;
    // Defaults to a bare success for every method; the query test swaps it for each case.
    std::function<engine::MethodResponse(const QString&)> answer = [](const QString&) {
        return engine::MethodResponse::success();
    };

    ProgramSide() {
        channel.setCallHandler([this](const engine::MethodCall& call, engine::MethodReply reply) {
            calls.append({call.method, call.arguments.toMap()});
            // The handler looks up answer at call time, so a replacement assigned after
            // construction still applies.
            reply.answer(answer(call.method));
        });
    }
};

}  // namespace

TEST(RunnerPopupWindows, RequestsReachTheProgramWithItsMaps) {
    ProgramSide program;
    auto popups = RunnerPopupWindows::over(program.messenger.guest());
    // The left edge 10.4 becomes 10 and the top 20.5 becomes 21, and the opaque colour is expected
    // to arrive as one integer with full alpha.
    popups->create(7, QRectF(QPointF(10.4, 20.5), QPointF(110.6, 70.5)), QColor(0x11, 0x22, 0x33), true);
    popups->place(7, QRectF(0, 0, 10, 10), std::nullopt, 0us);
    // 12.5 is expected to round to 13, while 1900 µs becomes a slide of 1, so the slide travels in
    // whole milliseconds with the fraction dropped.
    popups->place(7, QRectF(0, 0, 10, 10), 12.5, 1900us);
    popups->fade(7, PopupCurve::easeInCirc, 200ms, std::nullopt, 3, 1.0);
    popups->destroy(7);
    // Five requests were sent; wait up to 5 s until the program has recorded all of them before
    // indexing calls.
    ASSERT_TRUE(spinUntil([&] { return program.calls.size() == 5; }, 5s));

    const auto& [create, created] = program.calls[0];
    EXPECT_EQ(create, u"create"_s);
    // The width is the rounded difference, not the difference of the rounded edges.
    EXPECT_EQ(created.value(u"rect"_s).toList(), (QVariantList{10, 21, 100, 50}));
    EXPECT_EQ(created.value(u"background"_s).toLongLong(), qint64(0xff112233));
    EXPECT_TRUE(created.value(u"pointer"_s).toBool());
    EXPECT_TRUE(program.calls[1].second.value(u"fromTop"_s).isNull());
    EXPECT_EQ(program.calls[1].second.value(u"slide"_s).toLongLong(), 0);
    EXPECT_EQ(program.calls[2].second.value(u"fromTop"_s).toLongLong(), 13);
    EXPECT_EQ(program.calls[2].second.value(u"slide"_s).toLongLong(), 1);
    const QVariantMap fade = program.calls[3].second;
    EXPECT_TRUE(fade.value(u"from"_s).isNull());
    EXPECT_EQ(fade.value(u"duration"_s).toLongLong(), 200);
    EXPECT_EQ(fade.value(u"curve"_s).toLongLong(), 1);
    EXPECT_EQ(program.calls[4].first, u"destroy"_s);
}

// Nine notifications go out and five events are expected: hovered, pressed, released, the second
// faded and replySubmitted. The faded without an integer seq, the entered with a text id, the
// unknown wobbled and the left whose argument is not a map produce none.
TEST(RunnerPopupWindows, TheProgramsReportsBecomeEvents) {
    ProgramSide program;
    auto popups = RunnerPopupWindows::over(program.messenger.guest());
    QList<PopupEvent> events;
    // Held in a named variable so the subscription lasts for the whole test.
    auto listening = popups->events().listen([&](const PopupEvent& e) { events.append(e); });
    const QList<std::pair<QString, QVariant>> sent{
        {u"hovered"_s, QVariantMap{{u"id"_s, qint64(1)}, {u"hot"_s, u""_s}}},
        {u"pressed"_s, QVariantMap{{u"id"_s, qint64(1)}, {u"hot"_s, u"reply"_s}}},
        {u"released"_s, QVariantMap{{u"id"_s, qint64(1)}, {u"right"_s, true}}},
        {u"faded"_s, QVariantMap{{u"id"_s, qint64(1)}, {u"seq"_s, u"x"_s}}},  // not an integer: dropped
        {u"faded"_s, QVariantMap{{u"id"_s, qint64(2)}, {u"seq"_s, qint64(4)}, {u"under"_s, true}}},
        {u"entered"_s, QVariantMap{{u"id"_s, u"1"_s}}},  // no integer id: dropped
        {u"wobbled"_s, QVariantMap{{u"id"_s, qint64(1)}}},
        {u"left"_s, QVariant(qint64(1))},
        {u"replySubmitted"_s, QVariantMap{{u"id"_s, qint64(3)}, {u"text"_s, u"ok"_s}}},
    };
    for (const auto& [method, arguments] : sent) program.channel.notify(method, arguments);
    ASSERT_TRUE(spinUntil([&] { return events.size() == 5; }, 5s));
    // After the fifth event, wait 100 ms more so that a dropped report arriving late would show up
    // as a sixth.
    EXPECT_FALSE(spinUntil([&] { return events.size() > 5; }, 100ms));
    EXPECT_EQ(events[0].kind, PopupEvent::Kind::hovered);
    // An empty hot string yields no hot value at all.
    EXPECT_EQ(events[0].hot, std::nullopt);
    EXPECT_EQ(events[1].hot, u"reply"_s);
    EXPECT_FALSE(events[1].right);
    EXPECT_TRUE(events[2].right);
    EXPECT_TRUE(events[2].inside);  // without "inside" the release counts as inside
    EXPECT_EQ(events[3].kind, PopupEvent::Kind::faded);
    EXPECT_EQ(events[3].seq, 4);
    EXPECT_TRUE(events[3].under);
    EXPECT_EQ(events[4].text, u"ok"_s);
}

// Each case pairs the program's answers to idle and workArea with the expected result. A missing
// program, an error, a state number outside the known ones and a rectangle of three numbers all
// fall back to acceptsNotifications, no idle time and no area.
TEST(RunnerPopupWindows, QueriesFallBackWhereTheProgramGivesNothing) {
    struct Case {
        const char* name;
        engine::MethodResponse idle;
        engine::MethodResponse workArea;
        PopupUserState state;
        std::chrono::milliseconds idleFor;
        std::optional<QRectF> area;
    };
    const Case cases[] = {
        {"no program", engine::MethodResponse::notImplemented(), engine::MethodResponse::notImplemented(),
         PopupUserState::acceptsNotifications, 0ms, std::nullopt},
        {"busy", engine::MethodResponse::success(QVariantMap{{u"idle"_s, qint64(1500)}, {u"state"_s, qint64(2)}}),
         engine::MethodResponse::success(QVariantList{0, 0, 1920, 1040}), PopupUserState::busy, 1500ms,
         QRectF(0, 0, 1920, 1040)},
        {"three edges", engine::MethodResponse::success(QVariantMap{{u"state"_s, qint64(9)}}),
         engine::MethodResponse::success(QVariantList{0, 0, 1920}), PopupUserState::acceptsNotifications, 0ms,
         std::nullopt},
        {"error", engine::MethodResponse::error(u"x"_s), engine::MethodResponse::error(u"x"_s),
         PopupUserState::acceptsNotifications, 0ms, std::nullopt},
    };
    for (const auto& c : cases) {
        // A fresh program side and popups object for each case keeps one case's answers and calls
        // out of the next.
        ProgramSide program;
        // c is captured by reference and lives for the whole iteration; every method other than
        // idle gets the workArea response.
        program.answer = [&](const QString& method) { return method == u"idle"_s ? c.idle : c.workArea; };
        auto popups = RunnerPopupWindows::over(program.messenger.guest());
        // runTask waits up to 5 s for the query's result.
        const PopupIdle idle = runTask(popups->idle(), 5s);
        EXPECT_EQ(idle.state, c.state) << c.name;
        EXPECT_EQ(idle.idle, c.idleFor) << c.name;
        EXPECT_EQ(runTask(popups->workArea(), 5s), c.area) << c.name;
    }
}
