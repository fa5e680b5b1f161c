/*
 * Tests the service core set up by CoreFixture. One test checks that guard turns every failure
 * thrown inside a guarded task into a ChatException of one exact kind, with the message and retry
 * wait it should carry. Another checks that per-room and shape version counters move with applied
 * syncs and are already moved when chatsChanged listeners run. A last one checks that
 * roomOnceKnown gives up through its stop test.
 */
#include "service_fixture.h"

#include "platform/matrix/matrix_error.h"

using namespace servicetest;
using testsupport::runTask;

namespace {

// Holds the thrower in a struct so it can be passed by value into the coroutine below.
struct Thrown {
    std::function<void()> raise;
};

// Throws from within the coroutine body, so guard meets the failure while running the task it was
// handed.
QCoro::Task<void> failing(Thrown thrown) {
    thrown.raise();
    co_return;
}

}  // namespace

// Every failure below the service reaches the caller as one ChatException of an exact kind.
TEST_F(CoreFixture, GuardMapsEveryFailureToAChatException) {
    using std::chrono::milliseconds;
    // gone is what isGone answers for the case, while chatId and signingIn go into the guard
    // options. Together they decide how a forbidden error maps. M_FORBIDDEN becomes chatGone when
    // a chat id is given and isGone is true, and notAllowed when isGone is false. With no chat id
    // while signing in it becomes signInRejected.
    struct Case {
        const char* name;
        std::function<void()> raise;
        std::optional<QString> chatId;
        bool signingIn;
        bool gone;
        ChatError error;
        std::optional<QString> message;
        std::optional<milliseconds> retryAfter;
    };
    // Every Matrix error here has status 403 and the message "said the server". Only the errcode
    // and an optional retry wait differ, and the wait must reach the exception unchanged, for
    // example 1500 ms.
    const auto matrixError = [](const char* code, std::optional<milliseconds> retry = std::nullopt) {
        return [code, retry] { throw matrix::MatrixError(403, QString::fromUtf8(code), u"said the server"_s, retry); };
    };
    const Case cases[] = {
        {"a refusal of Telegram passes unchanged", [] { throw TelegramRefusal(u"USER_PRIVACY_RESTRICTED"_s, u"no"_s); },
         u"!r:x"_s, false, true, ChatError::telegramRefused, u"no"_s, std::nullopt},
        {"forbidden in a chat that is gone", matrixError("M_FORBIDDEN"), u"!r:x"_s, false, true, ChatError::chatGone,
         u"said the server"_s, std::nullopt},
        {"forbidden in a chat still there", matrixError("M_FORBIDDEN"), u"!r:x"_s, false, false, ChatError::notAllowed,
         u"said the server"_s, std::nullopt},
        {"forbidden while signing in", matrixError("M_FORBIDDEN"), std::nullopt, true, false, ChatError::signInRejected,
         u"said the server"_s, std::nullopt},
        {"rate limited with a wait", matrixError("M_LIMIT_EXCEEDED", milliseconds(1500)), std::nullopt, false, false,
         ChatError::rateLimited, u"said the server"_s, milliseconds(1500)},
        {"rate limited without a wait", matrixError("M_LIMIT_EXCEEDED"), std::nullopt, false, false,
         ChatError::rateLimited, u"said the server"_s, std::nullopt},
        {"an answer that is not JSON",
         [] { throw matrix::ClientError(matrix::ClientError::Kind::badAnswer, u"not JSON"_s); }, std::nullopt, false,
         false, ChatError::network, u"not JSON"_s, std::nullopt},
        {"an upload over the server's limit",
         [] { throw matrix::ClientError(matrix::ClientError::Kind::fileTooLarge, u"too big"_s); }, std::nullopt, false,
         false, ChatError::fileTooLarge, u"too big"_s, std::nullopt},
        {"a failure of no listed kind", [] { throw std::runtime_error("odd"); }, std::nullopt, false, false,
         ChatError::unknown, u"odd"_s, std::nullopt},
    };
    for (const auto& c : cases) {
        const bool gone = c.gone;
        // Replaced for each case so the guard's check of whether the chat is gone gets the case's
        // answer.
        core->isGone = [gone](QString) -> QCoro::Task<bool> { co_return gone; };
        auto raise = c.raise;
        try {
            runTask(
                core->guard([raise] { return failing(Thrown{raise}); }, chat_guard::Options{c.chatId, c.signingIn}));
            // Reached only if guard completed without throwing, which every case counts as a
            // failure.
            ADD_FAILURE() << c.name << ": no failure";
        } catch (const ChatException& e) {
            EXPECT_EQ(e.error(), c.error) << c.name;
            EXPECT_EQ(e.message(), c.message) << c.name;
            EXPECT_EQ(e.retryAfter(), c.retryAfter) << c.name;
        }
    }
}

// A room never seen reads as allVersion. A message in !a:x sets that room one above it, and only
// the room leaving moves shapeVersion.
TEST_F(CoreFixture, VersionsMoveWithSyncsAndTheChangeSignal) {
    EXPECT_EQ(core->versionOf(u"!never:x"_s), core->allVersion);

    const qint64 shape = core->shapeVersion;
    apply(R"({"rooms": {"join": {"!a:x": {"timeline": {"events": [
        {"type": "m.room.message", "sender": "@b:x", "event_id": "$1", "content": {"body": "hi"}}]}}}}})");
    EXPECT_EQ(core->versionOf(u"!a:x"_s), core->allVersion + 1);
    EXPECT_EQ(core->shapeVersion, shape);  // a message does not change which chats there are

    apply(R"({"rooms": {"leave": {"!b:x": {}}}})");
    EXPECT_GT(core->shapeVersion, shape);

    // Listeners of the stream see the counters already moved.
    qint64 seen = -1;
    // The listener reads the version while add is running, so it sees before + 1 only if the
    // counter moves before listeners are told.
    auto subscription = core->chatsChanged().stream().listen(
        [&](const std::optional<QString>& id) { seen = core->versionOf(id.value_or(QString())); });
    const qint64 before = core->versionOf(u"!a:x"_s);
    core->chatsChanged().add(u"!a:x"_s);
    EXPECT_EQ(seen, before + 1);
}

// The stop test answers false on its first call and true from the second on. The sync that does
// not bring the room then ends the wait with nullptr instead of leaving it open.
TEST_F(CoreFixture, ARoomNeverKnownEndsWhenTheStopTestSaysSo) {
    int asked = 0;
    auto waiting = core->roomOnceKnown(u"!nowhere:x"_s, [&] { return ++asked > 1; });
    apply(R"({"rooms": {"join": {"!other:x": {}}}})");
    EXPECT_EQ(runTask(std::move(waiting)), nullptr);
}
