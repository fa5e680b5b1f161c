// The Telegram bridge's folder pull against the loopback server playing the bridge route.

#include "data/bridges/telegram_folder_pull.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using testsupport::LoopbackHttpServer;
using testsupport::runTask;
using testsupport::ScriptedAnswer;

namespace {

// Points BridgeHttp at the loopback server's /api/telegram root with a fixed token and user id;
// the error kind and the 5 s limit are the remaining settings it is given.
struct TelegramPullTest : ::testing::Test {
    LoopbackHttpServer server;
    BridgeHttp http{{u"telegram"_s, server.url(u"/api/telegram"_s), [] { return std::optional(u"tok"_s); },
                     [] { return std::optional(u"@anna:ravlen.test"_s); }, ChatError::telegramUnavailable, 5s}};

    // Runs one pull with no login id and returns the ChatError it threw, or nullopt when it
    // returned normally, so a case expecting an error fails if the pull succeeds.
    std::optional<ChatError> failureOf(const QString& folderId) {
        try {
            runTask(telegram_bridge::pullFolder(http, folderId, std::nullopt));
        } catch (const ChatException& e) {
            return e.error();
        }
        return std::nullopt;
    }
};

}  // namespace

TEST_F(TelegramPullTest, AsksForTheFolderOfTheAccountAndReadsWhatStarted) {
    struct Case {
        const char* name;
        QByteArray body;
        int started;
    };
    // Every body goes to the same route in turn; the expected counts show that a negative or
    // absent "started" reads as 0, not as an error.
    const Case cases[] = {
        {"chats on their way", R"({"started":3,"named":5,"missing":2})", 3},
        {"nothing started", R"({"started":0})", 0},
        {"below one counts as none", R"({"started":-2})", 0},
        {"no count", R"({})", 0},
    };
    for (const auto& c : cases) {
        // The digits after "tg-" become the folder number in the path, so "tg-12" is answered here
        // at folders/12/pull.
        server.on("POST", u"/api/telegram/ravlen/folders/12/pull"_s, ScriptedAnswer::json(c.body));
        EXPECT_EQ(runTask(telegram_bridge::pullFolder(http, u"tg-12"_s, u"login-7"_s)).started, c.started) << c.name;
    }
    // A given login id travels as the login_id query item; with nullopt the item is left out
    // entirely rather than sent empty.
    EXPECT_EQ(server.requests().last().query.queryItemValue(u"login_id"_s), u"login-7"_s);
    runTask(telegram_bridge::pullFolder(http, u"tg-12"_s, std::nullopt));
    EXPECT_FALSE(server.requests().last().query.hasQueryItem(u"login_id"_s));
}

TEST_F(TelegramPullTest, FailuresAreTold) {
    server.on("POST", u"/api/telegram/ravlen/folders/4/pull"_s, ScriptedAnswer::json(R"({"error":"no login"})", 404));
    server.on("POST", u"/api/telegram/ravlen/folders/5/pull"_s, ScriptedAnswer::json(R"([1])"));
    struct Case {
        const char* folderId;
        std::optional<ChatError> error;
    };
    // A 404 carrying "no login" maps to telegramNoAccount, while a JSON array body maps to
    // unknown.
    const Case cases[] = {
        {"tg-4", ChatError::telegramNoAccount},
        {"tg-5", ChatError::unknown},  // not an object
        {"4", ChatError::unknown},     // not a Telegram folder id: nothing is sent
        {"tg-x", ChatError::unknown},
    };
    for (const auto& c : cases) EXPECT_EQ(failureOf(QString::fromUtf8(c.folderId)), c.error) << c.folderId;
    // Only tg-4 and tg-5 reach the server; "4" and "tg-x" fail before any request is made, which
    // keeps the count at 2.
    EXPECT_EQ(server.requests().size(), 2);
}
