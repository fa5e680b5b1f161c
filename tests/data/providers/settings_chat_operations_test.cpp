/*
 * Tests how SettingsController mutes chats, resets notification rules and shares presence through
 * the chat service. Each Fixture builds the controller over a memory settings store. Its links
 * point to a FakeChatService, to a list of channel ids and to a clock fixed at 1,700,000,000,000
 * ms. The tests can then check both the stored rules and the exact service calls with their
 * arguments. The last test reaches the same controller through the provider container, where the
 * service and the clock come from provider overrides.
 */
#include "data/providers/settings_controller.h"

#include "data/providers/providers.h"
#include "platform/providers/container.h"
#include "tests/support/fake_chat_service.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

struct Fixture {
    explicit Fixture(AppSettings initial = {}) {
        SettingsChatLinks links;
        // Each call hands the controller the shared FakeChatService as a ChatService.
        links.chatService = [s = service] { return std::static_pointer_cast<ChatService>(s); };
        // The lambda reads channels on every call, so a test may add ids after the controller is
        // built.
        links.isChannel = [this](const QString& id) { return channels.contains(id); };
        // A fixed clock, so timed mutes have exact end times.
        links.now = [] { return QDateTime::fromMSecsSinceEpoch(1'700'000'000'000); };
        controller = std::make_shared<SettingsController>(std::make_shared<MemorySettingsStore>(std::move(initial)),
                                                          std::move(links));
    }
    const AppSettings& settings() const { return controller->state(); }
    // Collects the muted flag (argument 1) of every setMuted call, in call order.
    QList<bool> mutedArgs() const {
        QList<bool> out;
        for (const auto& call : service->callsOf(u"setMuted"_s)) out << call.arg<bool>(1);
        return out;
    }

    std::shared_ptr<testsupport::FakeChatService> service = std::make_shared<testsupport::FakeChatService>();
    QStringList channels;
    std::shared_ptr<SettingsController> controller;
};

// Returns the defaults except that the groups rule has its first flag false, which the cases below
// call groups off.
AppSettings groupsOff() {
    return AppSettings{}.copyWith({.notify = NotifyRules{}.withType(NotifyType::groups, {false, true, true})});
}

}  // namespace

TEST(SettingsMute, FollowsTheTypeRuleOfTheChat) {
    struct Case {
        const char* what;
        AppSettings initial;
        bool channel;
        bool muted;
        bool serverMuted;  // what setMuted is asked for
        // Whether !g is still in the always set afterwards.
        bool inAlwaysAfter;
    };
    // Every case starts with !g in the always set. With groups off, muting a group only takes !g
    // out of that set and tells the server false, while unmuting keeps it there. With groups on,
    // the server gets the muted flag itself. A channel follows the channel rule, which is still
    // on.
    const Case cases[] = {
        {"mute a group with groups off: not on the server", groupsOff(), false, true, false, false},
        {"unmute a group with groups off: into the always set", groupsOff(), false, false, false, true},
        {"mute a group with groups on", AppSettings{}, false, true, true, false},
        {"unmute a group with groups on", AppSettings{}, false, false, false, false},
        {"a channel follows the channel rule, not the groups'", groupsOff(), true, true, true, false},
    };
    for (const auto& c : cases) {
        auto start = c.initial;
        start.notify = start.notify.withAlways(u"!g"_s, true);
        Fixture f(start);
        if (c.channel) f.channels << u"!g"_s;
        // Each case expects exactly one setMuted call and one telegramMuteChat call carrying the
        // muted state.
        testsupport::runTask(f.controller->setChatMuted(u"!g"_s, false, c.muted));
        EXPECT_EQ(f.mutedArgs(), QList<bool>{c.serverMuted}) << c.what;
        EXPECT_EQ(f.settings().notify.always.contains(u"!g"_s), c.inAlwaysAfter) << c.what;
        const auto tg = f.service->callsOf(u"telegramMuteChat"_s);
        ASSERT_EQ(tg.size(), 1) << c.what;
        EXPECT_EQ(tg[0].arg<bool>(1), c.muted) << c.what;
    }
}

TEST(SettingsMute, AFailedCallLeavesTheRulesAndARuleChangedMeanwhileIsKept) {
    Fixture f(AppSettings{}.copyWith({.notify = NotifyRules{}.withAlways(u"!g"_s, true)}));
    f.service->willFail(u"setMuted"_s, ChatException(ChatError::network, u"offline"_s));
    // The failing setMuted makes the whole mute throw before the rules change or Telegram is told.
    EXPECT_THROW(testsupport::runTask(f.controller->setChatMuted(u"!g"_s, false, true)), ChatException);
    EXPECT_TRUE(f.settings().notify.always.contains(u"!g"_s));
    EXPECT_TRUE(f.service->callsOf(u"telegramMuteChat"_s).isEmpty());

    // willHold parks the next setMuted until the gate opens, so a rule change can land while
    // clearChatException is still waiting on the server.
    auto gate = f.service->willHold(u"setMuted"_s);
    auto task = f.controller->clearChatException(u"!g"_s);
    ASSERT_TRUE(gate.reached());
    f.controller->setNotifyType(NotifyType::channels, {false, false, false});
    gate.open();
    testsupport::runTask(std::move(task));
    // Removing !g from the always set is applied to the rules as they are after the wait, so the
    // channels change made meanwhile stays.
    EXPECT_FALSE(f.settings().notify.always.contains(u"!g"_s));
    EXPECT_FALSE(f.settings().notify.channels.enabled);  // not lost by the late rule change
}

TEST(SettingsMute, TimedMutesRememberTwoPeriodsNewestFirst) {
    Fixture f;
    // After three timed mutes only the two newest periods are kept, newest first, so 1h drops out.
    for (auto d : {1h, 8h, 24h}) testsupport::runTask(f.controller->muteChatFor(u"!c"_s, d, true));
    EXPECT_EQ(f.settings().mutePeriods, (QList<std::chrono::milliseconds>{24h, 8h}));
    // A mute with the last flag false does not add its period to the list.
    testsupport::runTask(f.controller->muteChatFor(u"!c"_s, 5min, false));
    EXPECT_EQ(f.settings().mutePeriods, (QList<std::chrono::milliseconds>{24h, 8h}));

    const auto tg = f.service->callsOf(u"telegramMuteChat"_s);
    ASSERT_EQ(tg.size(), 4);
    // The first Telegram call ends at the fixed now plus one hour: 1,700,000,000,000 + 3,600,000
    // ms.
    EXPECT_EQ(tg[0].arg<std::optional<QDateTime>>(2), QDateTime::fromMSecsSinceEpoch(1'700'000'000'000 + 3'600'000));
    EXPECT_EQ(f.service->callsOf(u"muteFor"_s)[0].arg<std::chrono::milliseconds>(1), 1h);
}

TEST(SettingsMute, ResetUnmutesInOrderAndStopsAtTheFirstFailure) {
    auto start = groupsOff();
    start.notify = start.notify.withAlways(u"!x"_s, true);
    {
        Fixture f(start);
        // With no chats to unmute, the rules go straight back to the defaults and the server is
        // not called.
        testsupport::runTask(f.controller->resetNotifications({}));
        EXPECT_EQ(f.settings().notify, NotifyRules{});
        EXPECT_TRUE(f.service->callsOf(u"setMuted"_s).isEmpty());
    }
    Fixture f(start);
    // The answers are queued in order: the first setMuted succeeds and the second fails, so the
    // loop stops before !c.
    f.service->willAnswer(u"setMuted"_s, [](const testsupport::FakeCall&) {});
    f.service->willFail(u"setMuted"_s, ChatException(ChatError::network, u"offline"_s));
    EXPECT_THROW(testsupport::runTask(f.controller->resetNotifications({u"!a"_s, u"!b"_s, u"!c"_s})), ChatException);
    QStringList ids;
    for (const auto& call : f.service->callsOf(u"setMuted"_s)) ids << call.arg<QString>(0);
    EXPECT_EQ(ids, (QStringList{u"!a"_s, u"!b"_s}));
    // The rules are reset only after every unmute has gone through, so a failure part way leaves
    // the starting rules.
    EXPECT_EQ(f.settings().notify, start.notify);  // rules untouched
}

TEST(SettingsMute, ShowOnlineChangesTheSettingAndTellsTheService) {
    Fixture f;
    f.controller->setShowOnline(false);
    EXPECT_FALSE(f.settings().showOnline);
    const auto calls = f.service->callsOf(u"setPresenceSharing"_s);
    ASSERT_EQ(calls.size(), 1);
    EXPECT_FALSE(calls[0].arg<bool>(0));
}

// The controller taken from the container picks up the service and the clock from the provider
// overrides.
TEST(SettingsMute, ReachesTheServiceAndClockThroughTheProviders) {
    auto service = std::make_shared<testsupport::FakeChatService>();
    const auto t0 = QDateTime::fromMSecsSinceEpoch(1'800'000'000'000);
    prov::Container container({
        providers::chatServiceProvider.overrideWithValue(service),
        providers::clockProvider.overrideWithValue([t0] { return t0; }),
    });
    auto controller = container.notifier(app_settings::settingsProvider);
    controller->setShowOnline(false);
    EXPECT_FALSE(container.read(app_settings::settingsProvider).showOnline);
    ASSERT_EQ(service->callsOf(u"setPresenceSharing"_s).size(), 1);

    testsupport::runTask(controller->muteChatFor(u"!c"_s, 2h, true));
    const auto tg = service->callsOf(u"telegramMuteChat"_s);
    ASSERT_EQ(tg.size(), 1);
    // 2h is 7200 s after t0.
    EXPECT_EQ(tg[0].arg<std::optional<QDateTime>>(2), t0.addSecs(7200));
    EXPECT_EQ(container.read(app_settings::settingsProvider).mutePeriods, QList<std::chrono::milliseconds>{2h});
}
