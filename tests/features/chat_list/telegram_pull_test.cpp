// The Telegram pull row over the loopback server playing the bridge's folder route: one
// request at a time, the follow-up refreshes, the waiting text, a change of folder, failures.

#include "data/bridges/telegram_folder_pull.h"
#include "features/chat_list/telegram_pull_row.h"
#include "tests/features/chat_list/list_fixture.h"
#include "tests/support/loopback_http_server.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using listtest::waitFor;
using testsupport::LoopbackHttpServer;
using testsupport::ScriptedAnswer;

namespace {

// The chat service double whose folder pull goes to the bridge route.
class BridgedService final : public testsupport::FakeChatService {
public:
    explicit BridgedService(QUrl base)
        : http_({u"telegram"_s, base, [] { return std::optional(u"tok"_s); },
                 [] { return std::optional(u"@anna:ravlen.test"_s); }, ChatError::telegramUnavailable, 5s}) {}
    // Sends each folder pull through telegram_bridge::pullFolder over http_, so every pull is a
    // real POST that the loopback server answers and records.
    Task<TelegramFolderPull> telegramPullFolder(QString folderId, std::optional<QString> account) override {
        return telegram_bridge::pullFolder(http_, std::move(folderId), std::move(account));
    }

private:
    BridgeHttp http_;
};

// A scheduled callback held back by the fixture, so a test can read its delay and run it by hand
// instead of waiting.
struct Timer {
    std::chrono::milliseconds delay;
    std::function<void()> run;
    // The flag sits behind a shared_ptr because the Timer is copied into timers. The cancel
    // function handed back to the state and the stored copy must see the same bool.
    std::shared_ptr<bool> cancelled = std::make_shared<bool>(false);
};

// Members are built in declaration order. server must exist before service takes its URL, and
// timers, refreshes and errors must exist before state's lambdas capture this.
struct TelegramPullStateTest : ::testing::Test {
    LoopbackHttpServer server;
    std::shared_ptr<BridgedService> service = std::make_shared<BridgedService>(server.url(u"/tg"_s));
    std::vector<Timer> timers;
    int refreshes = 0;
    QList<ChatError> errors;
    // The state's links feed the fixture. refreshNow counts calls, showError keeps only the error
    // code, and scheduler stores each timer unrun and returns a function that marks it cancelled.
    std::unique_ptr<TelegramPullState> state = std::make_unique<TelegramPullState>(
        TelegramPullState::Links{.service = service,
                                 .refreshNow = [this] { ++refreshes; },
                                 .showError = [this](const ChatException& e) { errors << e.error(); },
                                 .changed = {},
                                 .scheduler =
                                     [this](std::chrono::milliseconds delay, std::function<void()> run) {
                                         Timer t{delay, std::move(run)};
                                         timers.push_back(t);
                                         return std::function<void()>([c = t.cancelled] { *c = true; });
                                     }});

    // Scripts a JSON answer for one folder number. The tests pair a target such as "tg-3" with the
    // route ".../folders/3/pull".
    void answer(const QString& number, QByteArray body, int status = 200) {
        server.on("POST", u"/tg/ravlen/folders/"_s + number + u"/pull"_s,
                  ScriptedAnswer::json(std::move(body), status));
    }
    // pull() returns a task. The test waits until it is ready, and fails if the wait gives up
    // first.
    void pullAndWait() {
        auto task = state->pull();
        ASSERT_TRUE(waitFor([&] { return task.isReady(); }));
    }
    // Lists the delays of uncancelled timers in whole seconds, in the order they were scheduled.
    // duration_cast truncates, so a 8.9 s delay would read as 8.
    QList<qint64> liveDelays() const {
        QList<qint64> out;
        for (const auto& t : timers)
            if (!*t.cancelled) out << std::chrono::duration_cast<std::chrono::seconds>(t.delay).count();
        return out;
    }
};

}  // namespace

// With "started":0 there is nothing to wait for. One refresh happens, no timer is scheduled, and
// the account given to setTarget goes out as the login_id query item.
TEST_F(TelegramPullStateTest, NothingStartedRefreshesOnceAndOffersThePullAgain) {
    answer(u"3"_s, R"({"started":0})");
    state->setTarget(u"tg-3"_s, 2, u"acc"_s);
    pullAndWait();
    EXPECT_EQ(refreshes, 1);
    EXPECT_FALSE(state->busy());
    EXPECT_FALSE(state->onTheirWay());
    EXPECT_TRUE(timers.empty());
    EXPECT_EQ(server.requests().last().query.queryItemValue(u"login_id"_s), u"acc"_s);
}

TEST_F(TelegramPullStateTest, StartedWorkWaitsWithRefreshesAt8_20And45Seconds) {
    answer(u"3"_s, R"({"started":2})");
    state->setTarget(u"tg-3"_s, 2, std::nullopt);
    pullAndWait();
    EXPECT_TRUE(state->onTheirWay());
    EXPECT_FALSE(state->busy());
    // Four live timers follow one pull. Running every one of them, including the 50 s one, leaves
    // three refreshes in all and ends the waiting.
    EXPECT_EQ(liveDelays(), (QList<qint64>{8, 20, 45, 50}));
    for (auto& t : timers) t.run();
    EXPECT_EQ(refreshes, 3);
    EXPECT_FALSE(state->onTheirWay());  // "Bring in" again if chats are still missing
}

TEST_F(TelegramPullStateTest, TwoQuickPressesSendOneRequest) {
    server.on("POST", u"/tg/ravlen/folders/3/pull"_s, [](const testsupport::RecordedRequest&) {
        ScriptedAnswer a = ScriptedAnswer::json(R"({"started":0})");
        // Holding the answer back 50 ms keeps the first pull busy while the second press arrives.
        // The second task still completes, but the server sees one request.
        a.headDelayMs = 50;
        return a;
    });
    state->setTarget(u"tg-3"_s, 2, std::nullopt);
    auto first = state->pull();
    EXPECT_TRUE(state->busy());
    auto second = state->pull();
    ASSERT_TRUE(waitFor([&] { return first.isReady() && second.isReady(); }));
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(TelegramPullStateTest, AnotherFolderCancelsTheWaitingAndStartsAfresh) {
    answer(u"3"_s, R"({"started":2})");
    state->setTarget(u"tg-3"_s, 2, std::nullopt);
    pullAndWait();
    state->setTarget(u"tg-4"_s, 5, std::nullopt);
    // Switching to another folder cancels every timer left from the first pull. The new missing
    // count, 5, replaces the old one.
    EXPECT_TRUE(liveDelays().isEmpty());
    EXPECT_FALSE(state->onTheirWay());
    EXPECT_FALSE(state->busy());
    EXPECT_EQ(state->missing(), 5);
}

TEST_F(TelegramPullStateTest, FailuresAreShownAndTheButtonStaysEnabled) {
    // Only folder number 9 is scripted, and it answers 404. The same state is reused across cases,
    // so busy must clear after each failure.
    answer(u"9"_s, R"({"error":"no such login"})", 404);
    struct Case {
        const char* folderId;
        ChatError error;
    };
    // "tg-9" reaches the scripted 404 and shows telegramNoAccount. The id "work" ends with
    // ChatError::unknown.
    const Case cases[] = {{"tg-9", ChatError::telegramNoAccount}, {"work", ChatError::unknown}};
    for (const auto& c : cases) {
        errors.clear();
        state->setTarget(QString::fromUtf8(c.folderId), 1, std::nullopt);
        pullAndWait();
        EXPECT_EQ(errors, QList<ChatError>{c.error}) << c.folderId;
        EXPECT_FALSE(state->busy()) << c.folderId;
    }
}

TEST(TelegramPullRow, Look) {
    for (bool dark : {false, true}) {
        listtest::ListScreen screen({}, ChatFolders{}, dark);
        screen.view->hide();
        auto* row =
            new TelegramPullRow({.service = screen.service, .scheduler = timerScheduler(&screen.root)}, &screen.root);
        // The row is sized by hand to 380 by rowHeight before it is shown and grabbed, once per
        // theme.
        row->setGeometry(0, 0, 380, int(TelegramPullRow::rowHeight));
        row->setTarget(u"tg-1"_s, 3, std::nullopt);
        row->show();
        EXPECT_EQ(row->text(), u"3 more chats in the folder"_s);
        EXPECT_TRUE(row->button()->isEnabled());
        screen.grab(dark ? u"telegram-pull-row-dark"_s : u"telegram-pull-row-light"_s);
    }
}
