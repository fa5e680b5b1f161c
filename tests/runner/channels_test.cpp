/*
 * Tests the window and popups method channels from the guest side. The Channels fixture serves
 * WindowChannel and PopupHost on the host end of one in-process messenger and opens guest-side
 * MethodChannels under the same names, so each invoke crosses the messenger and runTask drives it
 * to its answer. RecordingHost logs every host call by name, which lets a test prove that a
 * rejected call never reached the host. Members are built in declaration order, so messenger, host
 * and watchdog exist before windowChannel takes them, and mainWindow exists before popups.
 */
#include "platform/engine/method_channel.h"
#include "runner/popup_host.h"
#include "runner/popup_window.h"
#include "runner/watchdog.h"
#include "runner/window_channel.h"
#include "tests/support/run_task.h"

#include <QWidget>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using engine::MethodChannel;
using engine::MethodResponse;
using testsupport::runTask;

namespace {

// Each override appends its own name to calls. openWith and showInFolder call done(true) before
// they return. overlay and icon start as "unset", so a test can tell an empty picture passed to
// setBadge from no call at all.
struct RecordingHost final : WindowHost {
    QStringList calls;
    QByteArray overlay = "unset", icon = "unset";
    void setDarkFrame(bool) override { calls << u"darkFrame"_s; }
    void activate() override { calls << u"activate"_s; }
    void flash() override { calls << u"flash"_s; }
    // The comma operator records the call first and then yields true.
    bool shellOpen(const QString&) override { return calls << u"shellOpen"_s, true; }
    void openWith(const QString&, std::function<void(bool)> done) override {
        calls << u"openWith"_s;
        done(true);
    }
    void showInFolder(const QString&, std::function<void(bool)> done) override {
        calls << u"showInFolder"_s;
        done(true);
    }
    bool playSound(const QString&, bool) override { return calls << u"playSound"_s, true; }
    void stopSound() override { calls << u"stopSound"_s; }
    int smallIconSize() override { return 16; }
    void setBadge(QByteArray o, QByteArray i, QString) override {
        overlay = o;
        icon = i;
    }
};

// Starts from the system environment but runs no watchdog thread and has a null crash-hook
// installer.
Watchdog::Environment quietEnvironment() {
    auto env = Watchdog::systemEnvironment();
    env.runThread = false;
    env.installCrashHooks = nullptr;
    return env;
}

struct Channels : ::testing::Test {
    engine::InProcessMessenger messenger;
    RecordingHost host;
    Watchdog watchdog{quietEnvironment()};
    WindowChannel windowChannel{messenger.host(), host, watchdog};
    QWidget mainWindow;
    PopupHost popups{messenger.host(), &mainWindow};
    // The guest ends of the two channel names that windowChannel and popups serve on the host end.
    MethodChannel window{messenger.guest(), u"com.ravlen.chat/window"_s};
    MethodChannel popupsChannel{messenger.guest(), u"com.ravlen.chat/popups"_s};
};

}  // namespace

// Each malformed argument must answer bad-args with its own message, and none may reach the host
// or start the watchdog. For example, qint64(1) is refused where a bool is wanted, and a
// QByteArray is refused where a path is wanted. On popups every method, even an unknown name,
// answers "a map" when the argument is not a map.
TEST_F(Channels, WrongArgumentsAnswerBadArgsAndDoNothing) {
    struct Case {
        const char* channel;
        const char* method;
        QVariant argument;
        const char* message;
    };
    const QVariant noPathValue = QVariantMap{{u"loop"_s, true}};
    const Case cases[] = {
        {"window", "darkFrame", QVariant(qint64(1)), "darkFrame takes a bool"},  // an integer is not a bool
        {"window", "darkFrame", QVariant(), "darkFrame takes a bool"},
        {"window", "shellOpen", QVariant(), "a path"},
        {"window", "openWith", QVariant(), "a path"},
        {"window", "showInFolder", QVariant(), "a path"},
        {"window", "showInFolder", QVariant(QByteArray("/tmp")), "a path"},  // bytes are not text
        {"window", "playSound", QVariant(QVariantList{u"/a.wav"_s}), "playSound takes a path"},
        {"window", "playSound", noPathValue, "playSound takes a path"},
        {"window", "playSound", QVariant(QVariantMap{{u"path"_s, qint64(3)}}), "playSound takes a path"},
        {"window", "watchdogStart", QVariant(qint64(5)), "watchdogStart takes a folder"},
        {"window", "badge", QVariant(u"3"_s), "badge takes a map"},
        {"popups", "create", QVariant(QVariantList{}), "a map"},
        {"popups", "place", QVariant(u"x"_s), "a map"},
        {"popups", "paint", QVariant(), "a map"},
        {"popups", "hot", QVariant(qint64(1)), "a map"},
        {"popups", "fade", QVariant(), "a map"},
        {"popups", "actions", QVariant(), "a map"},
        {"popups", "reply", QVariant(), "a map"},
        {"popups", "placeReply", QVariant(), "a map"},
        {"popups", "focus", QVariant(), "a map"},
        {"popups", "destroy", QVariant(qint64(1)), "a map"},
        {"popups", "whatever", QVariant(), "a map"},  // the map comes before the name
    };
    for (const auto& c : cases) {
        // The case names its channel as text, and this maps that text onto the fixture's channel
        // objects.
        const MethodChannel& channel = QLatin1StringView(c.channel) == "window"_L1 ? window : popupsChannel;
        const auto answer = runTask(channel.invoke(QString::fromLatin1(c.method), c.argument));
        EXPECT_EQ(answer, MethodResponse::error(u"bad-args"_s, QString::fromLatin1(c.message)))
            << c.channel << " " << c.method;
    }
    EXPECT_TRUE(host.calls.isEmpty()) << host.calls.join(u',').toStdString();
    // The integer passed to watchdogStart must not have started it.
    EXPECT_FALSE(watchdog.isStarted());
}

// "Activate" differs from "activate" only in case and still answers not-implemented. Fade on popup
// 7 answers success while no popup has that id, and answers not-implemented once create has made
// one.
TEST_F(Channels, MethodNamesAreCaseSensitive) {
    EXPECT_EQ(runTask(window.invoke(u"Activate"_s)).kind, MethodResponse::Kind::notImplemented);
    EXPECT_TRUE(host.calls.isEmpty());
    // Popups: an unknown id answers success whatever the name; a known one not-implemented.
    EXPECT_EQ(runTask(popupsChannel.invoke(u"Fade"_s, QVariantMap{{u"id"_s, 7}})), MethodResponse::success());
    runTask(popupsChannel.invoke(u"create"_s, QVariantMap{{u"id"_s, 7}}));
    EXPECT_EQ(runTask(popupsChannel.invoke(u"Fade"_s, QVariantMap{{u"id"_s, 7}})).kind,
              MethodResponse::Kind::notImplemented);
}

// Both ages read -1 until the first alive call. threads must be above zero even then. After alive,
// ping_age is 0 or more.
TEST_F(Channels, AgesAreUnknownBeforeTheFirstPing) {
    const auto counters = runTask(window.invoke(u"processCounters"_s)).value.toMap();
    EXPECT_EQ(counters.value(u"ping_age"_s), QVariant(qint64(-1)));
    EXPECT_EQ(counters.value(u"look_age"_s), QVariant(qint64(-1)));
    EXPECT_GT(counters.value(u"threads"_s).toLongLong(), 0);
    runTask(window.invoke(u"alive"_s));
    EXPECT_GE(runTask(window.invoke(u"processCounters"_s)).value.toMap().value(u"ping_age"_s).toLongLong(), 0);
}

// A success answer with host.overlay now empty, rather than "unset", shows that setBadge ran and
// received an empty overlay in place of the number list.
TEST_F(Channels, BadgeTakesOnlyByteArraysAsPictures) {
    const QVariantMap badge{{u"overlay"_s, QVariantList{137, 80, 78, 71}}, {u"icon"_s, QByteArray("png")}};
    EXPECT_EQ(runTask(window.invoke(u"badge"_s, badge)), MethodResponse::success());
    EXPECT_EQ(host.overlay, QByteArray());  // a list of numbers is no picture
    EXPECT_EQ(host.icon, QByteArray("png"));
}

// With no duration the fade must send its faded event, carrying seq 9, before the fade call itself
// returns. A fade to 0.5 gives 0.5 × 255 = 127.5, which rounds to alpha 128.
TEST_F(Channels, FadeWithoutDurationReportsBeforeItsAnswer) {
    QStringList seen;
    // A second guest channel under the popups name receives the calls the host makes toward the
    // guest.
    MethodChannel events(messenger.guest(), u"com.ravlen.chat/popups"_s);
    events.setCallHandler([&](const engine::MethodCall& call, engine::MethodReply reply) {
        if (call.method == u"faded"_s) seen << call.method + u":"_s + call.arguments.toMap().value(u"seq"_s).toString();
        reply.success();
    });
    runTask(popupsChannel.invoke(u"create"_s, QVariantMap{{u"id"_s, 1}, {u"rect"_s, QVariantList{0, 0, 40, 30}}}));
    const QVariant arguments = QVariantMap{{u"id"_s, 1}, {u"seq"_s, 9}, {u"to"_s, 0.5}};
    // "answer" is appended only after the await resumes, so the order in seen shows whether faded
    // came first.
    auto fade = [&]() -> QCoro::Task<MethodResponse> {
        auto answer = co_await popupsChannel.invoke(u"fade"_s, arguments);
        seen << u"answer"_s;
        co_return answer;
    };
    EXPECT_EQ(runTask(fade()), MethodResponse::success());
    EXPECT_EQ(seen, (QStringList{u"faded:9"_s, u"answer"_s}));
    EXPECT_EQ(popups.popup(1)->currentAlpha(), 128);
    EXPECT_TRUE(popups.popup(1)->isShownYet());
}

// A hot entry counts only with exactly five values. A non-text key reads as the empty key.
// {"close",10,10,20,20} covers 10..29 on each axis. Where areas overlap, the earlier entry wins:
// at (5,5) the empty-keyed area hides "under", and only from (30,30) does "under" answer.
TEST_F(Channels, HotListSkipsMalformedElements) {
    runTask(popupsChannel.invoke(u"create"_s, QVariantMap{{u"id"_s, 2}, {u"rect"_s, QVariantList{0, 0, 100, 100}}}));
    const QVariantList hot{
        QVariantList{u"four"_s, 0, 0, 50},        // four values: skipped
        QVariantList{u"six"_s, 0, 0, 50, 50, 1},  // six values: skipped
        QVariantList{5, 0, 0, 10, 10},            // a number key reads as empty
        QVariantList{u"close"_s, 10, 10, 20, 20},
        QVariantList{u"under"_s, 0, 0, 100, 100},  // overlapped: the earlier one wins
    };
    runTask(popupsChannel.invoke(u"hot"_s, QVariantMap{{u"id"_s, 2}, {u"hot"_s, hot}}));
    PopupWindow* p = popups.popup(2);
    EXPECT_EQ(p->hotKeyAt({5, 5}), QString());
    EXPECT_EQ(p->hotKeyAt({10, 10}), u"close"_s);
    EXPECT_EQ(p->hotKeyAt({29, 29}), u"close"_s);
    EXPECT_EQ(p->hotKeyAt({30, 30}), u"under"_s);
    // A paint too short for its size keeps the picture and still clears the hot areas.
    runTask(popupsChannel.invoke(
        u"paint"_s, QVariantMap{{u"id"_s, 2}, {u"rgba"_s, QByteArray(10, 'x')}, {u"width"_s, 2}, {u"height"_s, 2}}));
    // 10 bytes are fewer than the 2 × 2 × 4 = 16 a 2x2 RGBA paint needs.
    EXPECT_EQ(p->hotKeyAt({10, 10}), QString());
}

// A later start's command line reaches app over the window channel, every argument intact.
TEST_F(Channels, ALaterStartsCommandLineReachesTheApplication) {
    // Here the guest window channel serves calls that the host sends to it.
    QList<QVariant> received;
    window.setCallHandler([&](const engine::MethodCall& call, engine::MethodReply reply) {
        if (call.method == u"commandLine"_s) received.append(call.arguments);
        reply.success();
    });
    // The list holds a link with a query, an empty string and non-ASCII text with a space, and
    // each must arrive unchanged.
    const QStringList arguments{u"com.ravlen.chat://auth?state=n&token=t"_s, u""_s, u"два слова"_s};
    windowChannel.commandLine(arguments);
    // commandLine delivers without waiting, so the test spins for up to 5 s until the call
    // arrives.
    ASSERT_TRUE(testsupport::spinUntil([&] { return !received.isEmpty(); }, std::chrono::seconds(5)));
    // All three arguments arrive as one list in their original order, with the empty one kept.
    EXPECT_EQ(received.first(), QVariant(QVariantList{arguments[0], arguments[1], arguments[2]}));
}
