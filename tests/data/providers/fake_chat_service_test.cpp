#include "tests/support/fake_chat_service.h"

#include "tests/support/run_task.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testsupport::FakeCall;
using testsupport::FakeChatService;
using testsupport::runTask;

namespace {

ChatError failureOf(QCoro::Task<void> task) {
    try {
        runTask(std::move(task), std::chrono::seconds(2));
    } catch (const ChatException& e) {
        return e.error();
    }
    ADD_FAILURE() << "the call did not fail";
    return ChatError::unknown;
}

// Parameters, not lambda captures: the frame must not point into a dead closure.
QCoro::Task<void> blockAndNote(ChatService& service, QString user, bool* done, std::optional<ChatError>* failure) {
    try {
        co_await service.setBlocked(std::move(user), true);
    } catch (const ChatException& e) {
        *failure = e.error();
    }
    *done = true;
}

}  // namespace

TEST(FakeChatService, RecordsEveryCallWithItsArguments) {
    FakeChatService fake;
    ChatService& service = fake;
    SendTextOptions options;
    options.replyToId = u"$parent"_s;
    options.silent = true;
    runTask(service.sendText(u"!a:s"_s, u"hi"_s, options));
    runTask(service.markRead(u"!b:s"_s));
    service.setNetworkAvailable(false);
    (void)service.watchMessages(u"!a:s"_s);

    EXPECT_EQ(fake.callNames(),
              (QStringList{u"sendText"_s, u"markRead"_s, u"setNetworkAvailable"_s, u"watchMessages"_s}));
    const FakeCall sent = fake.callsOf(u"sendText"_s).value(0);
    EXPECT_EQ(sent.arg<QString>(0), u"!a:s"_s);
    EXPECT_EQ(sent.arg<QString>(1), u"hi"_s);
    EXPECT_EQ(sent.arg<SendTextOptions>(2).replyToId, u"$parent"_s);
    EXPECT_TRUE(sent.arg<SendTextOptions>(2).silent);
    EXPECT_FALSE(fake.calls().at(2).arg<bool>(0));
    EXPECT_EQ(fake.callsOf(u"watchMessages"_s).value(0).arg<QString>(0), u"!a:s"_s);
    EXPECT_THROW((void)sent.arg<int>(0), std::bad_any_cast);

    fake.clearCalls();
    EXPECT_TRUE(fake.calls().isEmpty());
}

TEST(FakeChatService, AnswersInScriptedOrderThenStandingThenEmpty) {
    FakeChatService fake;
    ChatService& service = fake;

    // Nothing scripted: the empty result.
    EXPECT_EQ(runTask(service.loadOlder(u"!a:s"_s)), OlderMessages::more);
    EXPECT_EQ(runTask(service.unreadStart(u"!a:s"_s)), std::nullopt);

    fake.willReturn(u"openSavedMessages"_s, u"!first:s"_s);
    fake.willFail(u"openSavedMessages"_s, ChatException(ChatError::network, u"offline"_s));
    fake.alwaysReturn(u"openSavedMessages"_s, u"!always:s"_s);
    EXPECT_EQ(runTask(service.openSavedMessages()), u"!first:s"_s);
    EXPECT_THROW(runTask(service.openSavedMessages()), ChatException);
    EXPECT_EQ(runTask(service.openSavedMessages()), u"!always:s"_s);
    EXPECT_EQ(runTask(service.openSavedMessages()), u"!always:s"_s);

    // An answer computed from the call, and a failure of a subclass kept whole.
    fake.willAnswer(u"startDirectChat"_s,
                    [](const FakeCall& call) -> QString { return u"!dm-"_s + call.arg<QString>(0); });
    EXPECT_EQ(runTask(service.startDirectChat(u"@ann:s"_s)), u"!dm-@ann:s"_s);
    fake.willFail(u"telegramAddMembers"_s, TelegramRefusal(u"USER_PRIVACY_RESTRICTED"_s));
    try {
        runTask(service.telegramAddMembers(u"!g:s"_s, {u"@ann:s"_s}));
        ADD_FAILURE() << "no failure";
    } catch (const TelegramRefusal& refusal) {
        EXPECT_EQ(refusal.telegramError(), u"USER_PRIVACY_RESTRICTED"_s);
    }

    // Operations without a result and synchronous ones follow the same script.
    fake.alwaysFail(u"setDraft"_s, ChatException(ChatError::unknown));
    EXPECT_EQ(failureOf(service.setDraft(u"!a:s"_s, ChatDraft{})), ChatError::unknown);
    fake.willReturn(u"telegramStoryCached"_s, true);
    EXPECT_TRUE(service.telegramStoryCached(1, 2));
    EXPECT_FALSE(service.telegramStoryCached(1, 2));

    // A value of the wrong type is a fault of the test, told as such.
    fake.willReturn(u"loadOlder"_s, 5);
    EXPECT_THROW(runTask(service.loadOlder(u"!a:s"_s)), std::logic_error);
}

TEST(FakeChatService, HeldCallsWaitForTheirGate) {
    FakeChatService fake;
    ChatService& service = fake;
    auto first = fake.willHold(u"setBlocked"_s);
    auto second = fake.willHold(u"setBlocked"_s);
    EXPECT_FALSE(first.reached());

    bool firstDone = false;
    bool secondDone = false;
    std::optional<ChatError> firstFailure;
    std::optional<ChatError> secondFailure;
    auto one = blockAndNote(service, u"@a:s"_s, &firstDone, &firstFailure);
    auto two = blockAndNote(service, u"@b:s"_s, &secondDone, &secondFailure);
    EXPECT_TRUE(first.reached());
    EXPECT_TRUE(second.reached());
    EXPECT_FALSE(firstDone);

    second.fail(ChatException(ChatError::network));
    EXPECT_TRUE(testsupport::spinUntil([&] { return secondDone; }, std::chrono::seconds(2)));
    EXPECT_EQ(secondFailure, ChatError::network);
    EXPECT_FALSE(firstDone);
    first.open();
    EXPECT_TRUE(testsupport::spinUntil([&] { return firstDone; }, std::chrono::seconds(2)));
    EXPECT_EQ(firstFailure, std::nullopt);
    runTask(std::move(one));
    runTask(std::move(two));
}

TEST(FakeChatService, StreamsCarryWhatTheTestPushes) {
    FakeChatService fake;
    ChatService& service = fake;

    QList<int> countsA;
    QList<int> countsB;
    auto a = service.watchMessages(u"!a:s"_s).listen([&](const QList<ChatMessage>& m) { countsA.append(m.size()); });
    auto b = service.watchMessages(u"!b:s"_s).listen([&](const QList<ChatMessage>& m) { countsB.append(m.size()); });
    EXPECT_TRUE(fake.isListened<QList<ChatMessage>>(u"watchMessages"_s, u"!a:s"_s));
    fake.push(u"watchMessages"_s, u"!a:s"_s, QList<ChatMessage>{ChatMessage{}, ChatMessage{}});
    fake.push(u"watchMessages"_s, u"!b:s"_s, QList<ChatMessage>{});
    EXPECT_EQ(countsA, QList<int>{2});  // each chat has its own stream
    EXPECT_EQ(countsB, QList<int>{0});

    // A seeded value reaches every listener at once.
    fake.seed(u"connectionStatus"_s, QString(), ConnectionStatus::connecting);
    QList<ConnectionStatus> states;
    auto c = service.connectionStatus().listen([&](ConnectionStatus s) { states.append(s); });
    fake.push(u"connectionStatus"_s, ConnectionStatus::connected);
    EXPECT_EQ(states, (QList<ConnectionStatus>{ConnectionStatus::connecting, ConnectionStatus::connected}));

    // Errors and the end of a broadcast stream.
    bool failed = false;
    bool done = false;
    auto g = service.goneChats().listen([](const QString&) {}, [&](std::exception_ptr) { failed = true; },
                                        [&] { done = true; });
    fake.pushError<QString>(u"goneChats"_s, QString(), ChatException(ChatError::network));
    fake.closeStream<QString>(u"goneChats"_s);
    EXPECT_TRUE(failed);
    EXPECT_TRUE(done);

    EXPECT_THROW(fake.push(u"goneChats"_s, 3), std::logic_error);  // another type than the operation's
}
