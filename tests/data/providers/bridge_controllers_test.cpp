/*
 * Drives the Telegram bridge controller through a provider container whose chat service is a fake.
 * It checks when the controller asks for the bridge status, how it merges answers and failures
 * into its view, and how network accounts are built from chats. The fixture seeds loggedIn as true
 * before the container is built. Each test then scripts the fake's telegramStatus answers and
 * counts the calls. Tests spin the event loop with time limits because the status request runs
 * after the build, not inside it.
 */
#include "data/providers/bridge_controllers.h"

#include "platform/providers/container.h"
#include "tests/support/fake_chat_service.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using testsupport::FakeChatService;

namespace {

// The first login becomes primary and the rest become others. An empty list leaves primary unset
// but still marks the status connected.
BridgeStatus statusWith(QList<BridgeLogin> logins) {
    BridgeStatus s;
    s.connected = true;
    if (!logins.isEmpty()) s.primary = logins.takeFirst();
    s.others = logins;
    return s;
}

BridgeLogin login(const QString& id, const QString& name) {
    BridgeLogin l;
    l.id = id;
    l.name = name;
    return l;
}

// receiver names the login a chat belongs to, and accounts are grouped by it.
ChatSummary bridged(const QString& id, ChatNetwork network, std::optional<QString> receiver) {
    ChatSummary c;
    c.id = id;
    c.network = network;
    c.bridgeReceiver = std::move(receiver);
    return c;
}

class BridgeControllers : public ::testing::Test {
protected:
    // Shared with the container, so the test can script answers and read calls after handing it
    // over.
    std::shared_ptr<FakeChatService> service = std::make_shared<FakeChatService>();
    std::unique_ptr<prov::Container> container;

    void SetUp() override {
        service->seed<bool>(u"loggedIn"_s, QString(), true);
        container = std::make_unique<prov::Container>(std::initializer_list<prov::Override>{
            providers::chatServiceProvider.overrideWithValue(service),
        });
    }

    int statusCalls() const { return int(service->callsOf(u"telegramStatus"_s).size()); }
    // Reading the provider builds the controller when needed, and that build is what starts its
    // first request.
    BridgeView view() { return container->read(providers::telegramProvider); }
};

}  // namespace

TEST_F(BridgeControllers, FirstBuildAsksOnceAfterTheBuild) {
    service->alwaysReturn(u"telegramStatus"_s, statusWith({login(u"1"_s, u"Ann"_s)}));
    // Right after the build the view is still empty and no request has gone out. The single
    // request follows on the event loop.
    EXPECT_EQ(view(), BridgeView::empty());
    EXPECT_EQ(statusCalls(), 0);  // not inside the build
    testsupport::spinUntil([&] { return view().status.has_value(); }, 2s);
    EXPECT_EQ(statusCalls(), 1);
    EXPECT_EQ(view().error, std::nullopt);
}

TEST_F(BridgeControllers, CallersDuringARequestShareIt) {
    // The gate holds the first request open, so three refreshes arrive while it is pending.
    auto gate = service->willHold(u"telegramStatus"_s);
    auto controller = container->notifier(providers::telegramProvider);
    testsupport::spinUntil([&] { return gate.reached(); }, 2s);
    int done = 0;
    auto wait = [](std::shared_ptr<BridgeController> c, int* count) -> QCoro::Task<void> {
        co_await c->refresh();
        ++*count;
    };
    auto a = wait(controller, &done);
    auto b = wait(controller, &done);
    auto c = wait(controller, &done);
    testsupport::spinFor(20ms);
    EXPECT_EQ(done, 0);
    gate.open();
    testsupport::spinUntil([&] { return done == 3; }, 2s);
    EXPECT_EQ(done, 3);
    // All three waiters were answered by the one held request, and none started its own.
    EXPECT_EQ(statusCalls(), 1);
}

TEST_F(BridgeControllers, AFailureKeepsTheStatusAndTheNextSuccessClearsIt) {
    const auto first = statusWith({login(u"1"_s, u"Ann"_s)});
    // Answers are queued in order: success, failure, success.
    service->willReturn(u"telegramStatus"_s, first);
    service->willFail(u"telegramStatus"_s, ChatException(ChatError::telegramUnavailable));
    service->willReturn(u"telegramStatus"_s, BridgeStatus::notConnected());
    auto controller = container->notifier(providers::telegramProvider);
    testsupport::spinUntil([&] { return view().status.has_value(); }, 2s);
    testsupport::runTask(controller->refresh());  // completes normally
    // A known chat error is stored next to the last good status instead of being thrown, and the
    // next success clears it.
    EXPECT_EQ(view(), (BridgeView{first, ChatError::telegramUnavailable}));
    testsupport::runTask(controller->refresh());
    EXPECT_EQ(view(), (BridgeView{BridgeStatus::notConnected(), std::nullopt}));

    service->willFail(u"telegramStatus"_s, std::runtime_error("broken"));
    // An exception that is not a chat error passes out to the caller and leaves the view
    // unchanged.
    EXPECT_THROW(testsupport::runTask(controller->refresh()), std::runtime_error);
    EXPECT_EQ(view(), (BridgeView{BridgeStatus::notConnected(), std::nullopt}));
    testsupport::runTask(controller->refresh());  // the failed request is not pending any more
    // The five calls are the first build, the failing refresh, the clearing refresh, the throwing
    // refresh and the final one.
    EXPECT_EQ(statusCalls(), 5);
}

TEST_F(BridgeControllers, ALateAnswerAfterSignOutIsDropped) {
    auto gate = service->willHold(u"telegramStatus"_s);
    service->alwaysReturn(u"telegramStatus"_s, statusWith({}));
    container->read(providers::telegramProvider);
    testsupport::spinUntil([&] { return gate.reached(); }, 2s);
    // Signing out rebuilds the controller while the first request is still held open.
    service->push<bool>(u"loggedIn"_s, false);
    EXPECT_EQ(view(), BridgeView::empty());  // built again
    gate.open();
    testsupport::spinFor(30ms);
    // The new build asked for itself; its answer (not the held one) is the state.
    EXPECT_EQ(view().status, statusWith({}));
    // The two calls are the held one and the one the rebuilt controller made for itself.
    EXPECT_EQ(statusCalls(), 2);
}

TEST_F(BridgeControllers, OnlyAReturningConnectionAsksAgain) {
    service->alwaysReturn(u"telegramStatus"_s, statusWith({}));
    service->push<ConnectionStatus>(u"connectionStatus"_s, ConnectionStatus::connected);
    container->read(providers::connectedProvider);
    container->read(providers::telegramProvider);
    testsupport::spinUntil([&] { return statusCalls() == 1; }, 2s);
    // None of the states that are not connected asks for the status. Only the final return to
    // connected triggers a second request.
    for (auto s : {ConnectionStatus::connecting, ConnectionStatus::waitingForNetwork, ConnectionStatus::updating,
                   ConnectionStatus::connected}) {
        service->push<ConnectionStatus>(u"connectionStatus"_s, s);
        testsupport::spinFor(10ms);
    }
    testsupport::spinFor(20ms);
    EXPECT_EQ(statusCalls(), 2);
}

TEST_F(BridgeControllers, AccountsComeFromChatsNamedByLogins) {
    // The logins answer in the order b, a, but the accounts come back sorted by id.
    service->alwaysReturn(u"telegramStatus"_s, statusWith({login(u"b"_s, u"Bee"_s), login(u"a"_s, u"Ay"_s)}));
    const auto accounts = [&] { return container->read(providers::networkAccountsProvider(ChatNetwork::telegram)); };
    EXPECT_EQ(accounts(), std::nullopt);  // no settled chat list yet
    service->push<QList<ChatSummary>>(u"watchChats"_s, {bridged(u"!w"_s, ChatNetwork::whatsapp, u"w"_s)});
    // A settled list holding only other networks gives an empty list rather than none.
    EXPECT_EQ(accounts(), QList<NetworkAccount>{});
    // The chats name receivers c, b, a, b and none. Duplicates collapse and the chat without a
    // receiver is skipped. c has no login, so its name stays empty.
    service->push<QList<ChatSummary>>(u"watchChats"_s, {bridged(u"!1"_s, ChatNetwork::telegram, u"c"_s),
                                                        bridged(u"!2"_s, ChatNetwork::telegram, u"b"_s),
                                                        bridged(u"!3"_s, ChatNetwork::telegram, u"a"_s),
                                                        bridged(u"!4"_s, ChatNetwork::telegram, u"b"_s),
                                                        bridged(u"!5"_s, ChatNetwork::telegram, std::nullopt)});
    // Waits until the first account carries a name, which shows the login names have been joined
    // in.
    testsupport::spinUntil([&] { return accounts() && !accounts()->isEmpty() && !accounts()->first().name.isEmpty(); },
                           2s);
    EXPECT_EQ(accounts(), (QList<NetworkAccount>{{u"a"_s, u"Ay"_s}, {u"b"_s, u"Bee"_s}, {u"c"_s, QString()}}));
}
