/*
 * Checks chat_guard::guard and bridgeGuard, which run a coroutine task and let a failure reach the
 * caller as a ChatException carrying a ChatError, a message and an optional wait. The test's own
 * exception types are turned into LowerFailure values by classify, which passes everything else to
 * chat_guard::defaultClassify, so the cases cover both mappings. GuardRun wraps a failing task,
 * answers the guard's question of whether a chat was left, and records each chat id asked about.
 * Every task is driven to its end by testsupport::runTask with a 5 second limit.
 */
#include "data/model/chat_guard.h"

#include "platform/http/http_types.h"
#include "tests/support/run_task.h"

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <stdexcept>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using chat_guard::LowerFailure;

namespace {

// A stand-in for the Matrix client's error answer.
struct FakeMatrixError : std::runtime_error {
    // Carries the Matrix error code and the server's optional wait; classify copies both into the
    // LowerFailure.
    FakeMatrixError(QString code, std::optional<std::chrono::milliseconds> wait = std::nullopt)
        : std::runtime_error("matrix error"), errcode(std::move(code)), retryAfter(wait) {}
    QString errcode;
    std::optional<std::chrono::milliseconds> retryAfter;
};
struct FakeSocketError : std::runtime_error {
    FakeSocketError() : std::runtime_error("connection refused") {}
};
struct FakeTooLarge : std::runtime_error {
    FakeTooLarge() : std::runtime_error("too large") {}
};
struct FakeDeviceRequired : std::runtime_error {
    FakeDeviceRequired() : std::runtime_error("device required") {}
};

// Rethrows the captured exception to dispatch on its type. Each branch fills in kind, error code,
// message and wait, and anything unmatched, including non-exceptions, goes to defaultClassify.
LowerFailure classify(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const FakeMatrixError& e) {
        return {LowerFailure::Kind::matrixAnswer, e.errcode, u"denied by server"_s, e.retryAfter};
    } catch (const FakeSocketError& e) {
        return {LowerFailure::Kind::transport, {}, QString::fromUtf8(e.what()), std::nullopt};
    } catch (const FakeTooLarge&) {
        return {LowerFailure::Kind::fileTooLarge, {}, u"over the limit"_s, std::nullopt};
    } catch (const FakeDeviceRequired& e) {
        return {LowerFailure::Kind::bridgeUnavailable, {}, QString::fromUtf8(e.what()), std::nullopt};
    } catch (...) {
        return chat_guard::defaultClassify(std::current_exception());
    }
}

// The thrower runs inside the coroutine body, so its exception is held by the task and rethrown
// when the guard awaits it.
template <typename Thrower>
QCoro::Task<int> failing(Thrower thrower) {
    thrower();
    co_return 0;
}

// Use one instance per scenario, since goneChecks accumulates over every run.
struct GuardRun {
    QStringList goneChecks;
    // The answer the gone check gives; false means the user is still in the chat.
    bool chatGone = false;

    // Runs a failing operation under the guard and returns what reached the caller.
    template <typename Thrower>
    ChatException run(Thrower thrower, chat_guard::Options options = {}) {
        // Records the chat id it is asked about before answering, so tests can tell whether, and
        // for which chat, the guard checked.
        auto isGone = [this](QString chatId) -> QCoro::Task<bool> {
            goneChecks.append(chatId);
            co_return chatGone;
        };
        try {
            // guard takes a factory that returns the task; thrower is copied into it, and the
            // classify and isGone given here decide the mapping.
            testsupport::runTask(chat_guard::guard([=] { return failing(thrower); }, options, classify, isGone), 5s);
        } catch (const ChatException& e) {
            return e;
        }
        // Reached only if the guard completed without throwing.
        ADD_FAILURE() << "no ChatException";
        return ChatException(ChatError::unknown);
    }
};

}  // namespace

// Successful results and void tasks come back unchanged, here with empty gone-check functions.
TEST(ChatGuard, PassesResultsAndChatExceptionsThrough) {
    auto ok = [] { return []() -> QCoro::Task<int> { co_return 42; }(); };
    EXPECT_EQ(testsupport::runTask(chat_guard::guard(ok, {}, classify, {}), 5s), 42);

    bool ran = false;
    auto voidWork = [&ran]() -> QCoro::Task<void> {
        ran = true;
        co_return;
    };
    testsupport::runTask(chat_guard::guard(voidWork, {}, classify, {}), 5s);
    EXPECT_TRUE(ran);

    // A TelegramRefusal keeps its own type and code through the guard.
    auto refusing = []() -> QCoro::Task<int> {
        throw TelegramRefusal(u"CHAT_ADMIN_REQUIRED"_s);
        co_return 0;
    };
    try {
        testsupport::runTask(chat_guard::guard(refusing, {u"!room"_s}, classify, {}), 5s);
        ADD_FAILURE() << "no failure";
    } catch (const TelegramRefusal& e) {
        EXPECT_EQ(e.telegramError(), u"CHAT_ADMIN_REQUIRED"_s);
    }
}

// Setting the second option field to true, as for signing in, turns M_FORBIDDEN into
// signInRejected instead of notAllowed. No case gives a chat id, so no gone check may run. A JSON
// parse error and an HTTP client error both count as network failures, and a thrown int gets
// "unknown failure".
TEST(ChatGuard, MapsFailuresFromBelow) {
    struct Case {
        const char* what;
        std::function<void()> thrower;
        chat_guard::Options options;
        ChatError expected;
        std::optional<QString> message;
    };
    const Case cases[] = {
        {"too large", [] { throw FakeTooLarge(); }, {}, ChatError::fileTooLarge, u"over the limit"_s},
        {"forbidden signing in",
         [] { throw FakeMatrixError(u"M_FORBIDDEN"_s); },
         {std::nullopt, true},
         ChatError::signInRejected,
         u"denied by server"_s},
        {"forbidden",
         [] { throw FakeMatrixError(u"M_FORBIDDEN"_s); },
         {},
         ChatError::notAllowed,
         u"denied by server"_s},
        {"other code", [] { throw FakeMatrixError(u"M_BAD_JSON"_s); }, {}, ChatError::unknown, u"denied by server"_s},
        {"socket", [] { throw FakeSocketError(); }, {}, ChatError::network, u"connection refused"_s},
        {"json format", [] { boost::json::parse("{"); }, {}, ChatError::network, std::nullopt},
        {"http client",
         [] { throw http::HttpError(http::FailureKind::tlsRefused, u"bad certificate"_s); },
         {},
         ChatError::network,
         std::nullopt},
        {"anything else", [] { throw std::logic_error("broken"); }, {}, ChatError::unknown, u"broken"_s},
        {"not an exception", [] { throw 5; }, {}, ChatError::unknown, u"unknown failure"_s},
    };
    for (const auto& c : cases) {
        GuardRun run;
        const auto e = run.run(c.thrower, c.options);
        EXPECT_EQ(e.error(), c.expected) << c.what;
        // A message is compared only where a case names one, but every mapped failure must carry
        // some message.
        if (c.message) {
            EXPECT_EQ(e.message(), c.message) << c.what;
        }
        EXPECT_TRUE(e.message().has_value()) << c.what;
        EXPECT_TRUE(run.goneChecks.isEmpty()) << c.what;
    }
}

TEST(ChatGuard, CarriesTheServersWait) {
    GuardRun run;
    // M_LIMIT_EXCEEDED with 1500 ms becomes rateLimited, and the wait is passed through unchanged.
    const auto e = run.run([] { throw FakeMatrixError(u"M_LIMIT_EXCEEDED"_s, 1500ms); });
    EXPECT_EQ(e.error(), ChatError::rateLimited);
    EXPECT_EQ(e.retryAfter(), 1500ms);
}

// A forbidden answer about a chat that the gone check reports as left becomes chatGone. The check
// is asked once, with the chat id from the options.
TEST(ChatGuard, AForbiddenAnswerInALeftChatIsChatGone) {
    GuardRun left;
    left.chatGone = true;
    EXPECT_EQ(left.run([] { throw FakeMatrixError(u"M_FORBIDDEN"_s); }, {u"!left:server"_s}).error(),
              ChatError::chatGone);
    EXPECT_EQ(left.goneChecks, QStringList{u"!left:server"_s});

    GuardRun stillIn;
    // Still in the chat: forbidden stays notAllowed, and an unrecognised code stays unknown.
    EXPECT_EQ(stillIn.run([] { throw FakeMatrixError(u"M_FORBIDDEN"_s); }, {u"!in:server"_s}).error(),
              ChatError::notAllowed);
    EXPECT_EQ(stillIn.run([] { throw FakeMatrixError(u"M_UNKNOWN"_s); }, {u"!in:server"_s}).error(),
              ChatError::unknown);

    // Codes that cannot mean a left chat are not checked.
    GuardRun limited;
    limited.chatGone = true;
    // limited would answer "gone" but is never asked, so the rate limit mapping stands.
    EXPECT_EQ(limited.run([] { throw FakeMatrixError(u"M_LIMIT_EXCEEDED"_s); }, {u"!x:server"_s}).error(),
              ChatError::rateLimited);
    EXPECT_TRUE(limited.goneChecks.isEmpty());
}

// Here the gone check itself fails. The guard keeps the failure it was handling and maps
// M_NOT_FOUND to userNotFound instead of passing on the check's error.
TEST(ChatGuard, AFailingGoneCheckKeepsTheOriginalFailure) {
    auto isGone = [](QString) -> QCoro::Task<bool> {
        throw std::runtime_error("offline");
        co_return true;
    };
    auto work = [] { return failing([] { throw FakeMatrixError(u"M_NOT_FOUND"_s); }); };
    try {
        testsupport::runTask(chat_guard::guard(work, {u"!room"_s}, classify, isGone), 5s);
        ADD_FAILURE() << "no failure";
    } catch (const ChatException& e) {
        EXPECT_EQ(e.error(), ChatError::userNotFound);
    }
}

// bridgeGuard maps by network. A bridgeUnavailable failure becomes that network's unavailable
// error. Any other lower failure, even a Matrix forbidden answer or a logic error, becomes
// network, and a ChatException that was already thrown keeps its error.
TEST(BridgeGuard, MapsPerNetwork) {
    struct Case {
        ChatNetwork network;
        std::function<void()> thrower;
        ChatError expected;
    };
    const Case cases[] = {
        {ChatNetwork::telegram, [] { throw FakeDeviceRequired(); }, ChatError::telegramUnavailable},
        {ChatNetwork::whatsapp, [] { throw FakeDeviceRequired(); }, ChatError::whatsappUnavailable},
        {ChatNetwork::instagram, [] { throw FakeDeviceRequired(); }, ChatError::instagramUnavailable},
        {ChatNetwork::telegram, [] { throw FakeMatrixError(u"M_FORBIDDEN"_s); }, ChatError::network},
        {ChatNetwork::whatsapp, [] { throw std::logic_error("broken"); }, ChatError::network},
        {ChatNetwork::telegram, [] { throw ChatException(ChatError::telegramFlood, {}, 3s); },
         ChatError::telegramFlood},
    };
    for (const auto& c : cases) {
        // Copied out so that the factory lambda captures only the thrower by value.
        auto thrower = c.thrower;
        try {
            testsupport::runTask(chat_guard::bridgeGuard([=] { return failing(thrower); }, c.network, classify), 5s);
            ADD_FAILURE() << "no failure";
        } catch (const ChatException& e) {
            // The expected error's name labels a failing case.
            EXPECT_EQ(e.error(), c.expected) << chat_error::name(c.expected).toStdString();
        }
    }
}
