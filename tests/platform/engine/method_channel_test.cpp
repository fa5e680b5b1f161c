/*
 * Tests MethodChannel pairs joined by an InProcessMessenger: one side invokes a method or sends a
 * notification, the value crosses the codec, and the other side's call handler answers through a
 * MethodReply that comes back as a MethodResponse awaited with runTask. The EchoHost fixture
 * installs its host handler in SetUp, so every fixture test starts with echo, fail and a
 * notImplemented fallback in place. The standalone tests build their own messenger and channels so
 * that they can install a different handler for each case. Delivery is asynchronous, so tests that
 * do not await a task pump events with spinUntil.
 */
#include "platform/engine/method_channel.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>
#include <QPoint>
#include <limits>

using namespace Qt::StringLiterals;
using engine::MethodCall;
using engine::MethodChannel;
using engine::MethodReply;
using engine::MethodResponse;
using testsupport::runTask;

namespace {

// Both ends of each pair are built with this name; the channel built under another name, with no
// handler behind it, answers notImplemented.
const QString channelName = u"com.ravlen.chat/window"_s;

// The host echoes whatever it is given, so a round trip crosses the codec twice.
struct EchoHost : ::testing::Test {
    // Declared before the two channels because members are initialised in declaration order and
    // the channels take their endpoints from it.
    engine::InProcessMessenger messenger;
    MethodChannel hostSide{messenger.host(), channelName};
    MethodChannel guestSide{messenger.guest(), channelName};

    void SetUp() override {
        // Method names are matched exactly, so "Echo" falls through to notImplemented.
        hostSide.setCallHandler([](const MethodCall& call, MethodReply reply) {
            if (call.method == u"echo"_s) reply.success(call.arguments);
            else if (call.method == u"fail"_s) reply.error(u"bad-args"_s, u"darkFrame takes a bool"_s, call.arguments);
            else reply.notImplemented();
        });
    }
};

}  // namespace

TEST_F(EchoHost, EveryValueKindRoundTrips) {
    // A null inside a mixed list and an empty map check that nesting keeps both absent values and
    // empty containers.
    QVariantMap nested{{u"list"_s, QVariantList{1, u"two"_s, QVariant(), 3.5}}, {u"empty"_s, QVariantMap{}}};
    const QVariant cases[] = {
        QVariant(),
        true,
        false,
        qint64(0),
        qint64(-1),
        qint64(std::numeric_limits<qint32>::max()) + 1,  // needs the 64-bit form
        std::numeric_limits<qint64>::min(),
        0.1,
        -2.5e300,
        u""_s,
        u"Привет, мир 👋"_s,
        QByteArray("\x00\x01\xff", 3),
        QByteArray(70000, 'x'),  // length past the two-byte size form
        QVariantList{},
        nested,
    };
    // Each value crosses the codec twice, guest to host and back. ASSERT stops at the first
    // non-success, because comparing its value would mean nothing.
    for (const auto& value : cases) {
        const auto answer = runTask(guestSide.invoke(u"echo"_s, value));
        ASSERT_EQ(answer.kind, MethodResponse::Kind::success) << value.typeName();
        EXPECT_EQ(answer.value, value) << value.typeName();
    }
}

// A plain int goes in and a LongLong comes out. This is why other tests expect qint64(1) and
// qint64(7) where they sent 1 and 7.
TEST_F(EchoHost, IntegersArriveAs64Bit) {
    const auto answer = runTask(guestSide.invoke(u"echo"_s, 32));
    EXPECT_EQ(answer.value.typeId(), QMetaType::LongLong);
    EXPECT_EQ(answer.value.toLongLong(), 32);
}

TEST_F(EchoHost, ErrorsAndNotImplemented) {
    const auto failed = runTask(guestSide.invoke(u"fail"_s, QVariantMap{{u"x"_s, 1}}));
    EXPECT_EQ(failed,
              MethodResponse::error(u"bad-args"_s, u"darkFrame takes a bool"_s, QVariantMap{{u"x"_s, qint64(1)}}));

    EXPECT_EQ(runTask(guestSide.invoke(u"Echo"_s)).kind, MethodResponse::Kind::notImplemented);
}

// QPoint has no encoding, so the answer is an error with code bad-value instead of an echo.
TEST_F(EchoHost, UnencodableArgumentIsRefusedLocally) {
    const auto answer = runTask(guestSide.invoke(u"echo"_s, QVariant::fromValue(QPoint(1, 2))));
    EXPECT_EQ(answer.kind, MethodResponse::Kind::error);
    EXPECT_EQ(answer.code, u"bad-value"_s);
}

TEST(MethodChannel, UnservedChannelIsNotImplemented) {
    engine::InProcessMessenger messenger;
    MethodChannel popups(messenger.guest(), u"com.ravlen.chat/popups"_s);
    EXPECT_EQ(runTask(popups.invoke(u"workArea"_s)).kind, MethodResponse::Kind::notImplemented);
}

// The return value of a reply call tells whether that answer was taken; after success, a later
// error is rejected.
TEST(MethodChannel, OnlyTheFirstAnswerCounts) {
    engine::InProcessMessenger messenger;
    MethodChannel host(messenger.host(), channelName);
    MethodChannel guest(messenger.guest(), channelName);
    bool secondAccepted = true;
    host.setCallHandler([&](const MethodCall&, MethodReply reply) {
        reply.success(u"first"_s);
        secondAccepted = reply.error(u"late"_s);
    });
    EXPECT_EQ(runTask(guest.invoke(u"x"_s)), MethodResponse::success(u"first"_s));
    EXPECT_FALSE(secondAccepted);
}

TEST(MethodChannel, ReplyDroppedUnansweredIsNotImplemented) {
    engine::InProcessMessenger messenger;
    MethodChannel host(messenger.host(), channelName);
    MethodChannel guest(messenger.guest(), channelName);
    // The reply is taken by value and destroyed unanswered, and the caller gets notImplemented
    // instead of hanging.
    host.setCallHandler([](const MethodCall&, MethodReply) {});
    EXPECT_EQ(runTask(guest.invoke(u"x"_s)).kind, MethodResponse::Kind::notImplemented);
}

TEST(MethodChannel, LaterAnswerFromHeldReply) {
    engine::InProcessMessenger messenger;
    MethodChannel host(messenger.host(), channelName);
    MethodChannel guest(messenger.guest(), channelName);
    // Copying the MethodReply out of the handler keeps the call open after the handler returns.
    std::optional<MethodReply> held;
    host.setCallHandler([&](const MethodCall&, MethodReply reply) { held = reply; });
    auto task = guest.invoke(u"idle"_s);
    // The call must reach the host before runTask is reached, so creating the invoke task already
    // sends it.
    ASSERT_TRUE(testsupport::spinUntil([&] { return held.has_value(); }));
    // Answering from the held copy completes the pending invoke.
    held->success(qint64(1200));
    EXPECT_EQ(runTask(std::move(task)).value, QVariant(qint64(1200)));
}

TEST(MethodChannel, EventsFlowTheOtherWay) {
    engine::InProcessMessenger messenger;
    MethodChannel host(messenger.host(), u"com.ravlen.chat/popups"_s);
    MethodChannel guest(messenger.guest(), u"com.ravlen.chat/popups"_s);
    QList<MethodCall> received;
    guest.setCallHandler([&](const MethodCall& call, MethodReply reply) {
        received.append(call);
        reply.success();
    });
    // Notifications go from host to guest here and are not awaited. They arrive in the order they
    // were sent.
    host.notify(u"entered"_s, QVariantMap{{u"id"_s, 7}});
    host.notify(u"left"_s, QVariantMap{{u"id"_s, 7}});
    ASSERT_TRUE(testsupport::spinUntil([&] { return received.size() == 2; }));
    EXPECT_EQ(received[0], (MethodCall{u"entered"_s, QVariantMap{{u"id"_s, qint64(7)}}}));
    EXPECT_EQ(received[1].method, u"left"_s);
}

TEST(MethodChannel, HandlerNeverRunsInsideTheCall) {
    engine::InProcessMessenger messenger;
    MethodChannel host(messenger.host(), channelName);
    MethodChannel guest(messenger.guest(), channelName);
    bool ran = false;
    host.setCallHandler([&](const MethodCall&, MethodReply reply) {
        ran = true;
        reply.success();
    });
    // The handler must not run during notify. It runs only once the event loop is pumped.
    guest.notify(u"alive"_s);
    EXPECT_FALSE(ran);
    EXPECT_TRUE(testsupport::spinUntil([&] { return ran; }));
}
