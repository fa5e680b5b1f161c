/*
 * Tests Transcriptions, which for each voice message id asks a supplied request coroutine again
 * and again until an answer is final and keeps an open or closed flag the user toggles. It also
 * tests the failure text and the transcript spinner's geometry. Both the request and the wait
 * between polls are passed in: noWait ends at once, so a whole polling sequence has finished by
 * the time run returns. run starts a toggle and reports the ChatException it ended with.
 */
#include "data/model/chat_error.h"
#include "features/bubbles/transcriptions.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Ignores the duration and finishes at once, so the poll loop never really waits.
QCoro::Task<void> noWait(std::chrono::milliseconds) {
    co_return;
}

// Runs a toggle to its end; the failure it ended with, if any.
std::optional<ChatException> run(Transcriptions& t, const QString& id) {
    std::optional<ChatException> failure;
    // The coroutine lambda captures nothing and takes its inputs as parameters, so the coroutine
    // frame keeps them rather than captures held by the temporary lambda object. The task itself
    // is not kept; it has already run to its end because every wait it meets finishes at once.
    [](Transcriptions& t, QString id, std::optional<ChatException>& failure) -> QCoro::Task<void> {
        try {
            co_await t.toggle(u"!c:x"_s, id);
        } catch (const ChatException& e) {
            failure = e;
        }
    }(t, id, failure);
    return failure;
}

}  // namespace

TEST(Transcriptions, PollsUntilFinalAndKeepsTheUsersOpenOrClose) {
    // Request n answers `answers[n-1]`; before answering, the user may press the button again.
    struct Case {
        const char* name;
        QList<Transcription> answers;
        QList<int> pressBefore;  // request numbers
        TranscriptState end;
        QList<TranscriptState> seen;  // the state as each request goes out
    };
    const Case cases[] = {
        {"partial texts grow, the last one is final",
         {{u"Hel"_s, false}, {u"Hello"_s, false}, {u"Hello there"_s, true}},
         {},
         {true, false, u"Hello there"_s, true},
         {{true, true, {}, false}, {true, true, u"Hel"_s, false}, {true, true, u"Hello"_s, false}}},
        {"closed while growing stays closed; a press while closed and running does nothing",
         {{u"a"_s, false}, {u"ab"_s, false}, {u"abc"_s, true}},
         {2, 3},
         {false, false, u"abc"_s, true},
         {{true, true, {}, false}, {false, true, u"a"_s, false}, {false, true, u"ab"_s, false}}},
        {"a final answer without words is shown", {{u""_s, true}}, {}, {true, false, {}, true}, {}},
    };
    for (const auto& c : cases) {
        int requests = 0;
        std::shared_ptr<Transcriptions> t;
        QList<TranscriptState> seen;
        t = std::make_shared<Transcriptions>(
            [&](QString, QString) -> QCoro::Task<Transcription> {
                ++requests;
                // Re-enters toggle while the outer toggle is waiting for this very request.
                if (c.pressBefore.contains(requests)) run(*t, u"$v"_s);
                seen.append(t->of(u"$v"_s));
                co_return c.answers.value(requests - 1);
            },
            noWait);
        EXPECT_FALSE(run(*t, u"$v"_s)) << c.name;
        EXPECT_EQ(t->of(u"$v"_s), c.end) << c.name;
        EXPECT_EQ(requests, c.answers.size()) << c.name;
        if (!c.seen.isEmpty()) {
            EXPECT_EQ(seen, c.seen) << c.name;
        }
        // An open transcript must be done exactly when shown() says so.
        EXPECT_TRUE(t->of(u"$v"_s).done == t->of(u"$v"_s).shown() || !t->of(u"$v"_s).open) << c.name;
        // A finished transcript flips open without a new request.
        const bool open = t->of(u"$v"_s).open;
        // Toggling a finished transcript only flips open and sends no new request, so the count is
        // unchanged.
        run(*t, u"$v"_s);
        EXPECT_EQ(t->of(u"$v"_s).open, !open) << c.name;
        EXPECT_EQ(requests, c.answers.size()) << c.name;
    }
}

TEST(Transcriptions, FailuresRemoveTheEntry) {
    struct Case {
        const char* name;
        std::function<QCoro::Task<Transcription>(int request)> answer;
        int requests;
        ChatError error;
        QString message;
    };
    // A server that never sends a final answer is given up after 240 requests with "transcribe: no
    // end". A ChatException keeps its own message. Any other exception becomes
    // transcriptionFailed, with "transcribe: " before its text.
    const Case cases[] = {
        {"a server that never finishes",
         [](int) -> QCoro::Task<Transcription> {
             co_return Transcription{u"still"_s, false};
         },
         240, ChatError::transcriptionFailed, u"transcribe: no end"_s},
        {"an encrypted voice message",
         [](int) -> QCoro::Task<Transcription> {
             throw ChatException(ChatError::transcriptionFailed, u"encrypted"_s);
             co_return Transcription{};
         },
         1, ChatError::transcriptionFailed, u"encrypted"_s},
        {"a failure of another kind",
         [](int n) -> QCoro::Task<Transcription> {
             if (n == 2) throw std::runtime_error("boom");
             co_return Transcription{u"x"_s, false};
         },
         2, ChatError::transcriptionFailed, u"transcribe: boom"_s},
    };
    for (const auto& c : cases) {
        int requests = 0;
        // The request number passed to answer starts at 1 because it is incremented first.
        Transcriptions t([&](QString, QString) { return c.answer(++requests); }, noWait);
        const auto failure = run(t, u"$v"_s);
        ASSERT_TRUE(failure) << c.name;
        EXPECT_EQ(failure->error(), c.error) << c.name;
        EXPECT_EQ(failure->message(), c.message) << c.name;
        EXPECT_EQ(requests, c.requests) << c.name;
        // Every failure removes the message's entry from state(), so the next toggle starts fresh.
        EXPECT_FALSE(t.state().contains(u"$v"_s)) << c.name;
    }
    // A non-ChatException with false gives the generic "Couldn't transcribe".
    EXPECT_EQ(transcriptions::failureText(std::make_exception_ptr(std::runtime_error("x")), false),
              u"Couldn't transcribe"_s);
}

TEST(TranscriptSpinner, ArcsFollowTheWorkedOutPhases) {
    // ease clamps: below 0 gives 0, above 1 gives 1, and it rises between them.
    EXPECT_DOUBLE_EQ(transcript_spinner::ease(-1), 0);
    EXPECT_DOUBLE_EQ(transcript_spinner::ease(0), 0);
    EXPECT_NEAR(transcript_spinner::ease(1), 1, 1e-9);
    EXPECT_NEAR(transcript_spinner::ease(2), 1, 1e-9);
    EXPECT_LT(transcript_spinner::ease(0.3), transcript_spinner::ease(0.6));
    struct Case {
        double time;
        double tail, head;
        int pieces;
        double sweep;  // degrees drawn
    };
    const Case cases[] = {
        {0, -20, 0, 2, 40},  // the least arc, across the top centre
        {2017.0 / 5400, 1520 * 2017.0 / 5400 - 20 + 250, 1520 * 2017.0 / 5400 + 500, 1, 270},
        {1, 2500, 2520, 2, 40},
    };
    const QRectF box(0, 0, 30, 24);
    for (const auto& c : cases) {
        const auto s = transcript_spinner::segments(c.time * 5400);
        EXPECT_NEAR(s.tail, c.tail, 1e-6) << c.time;
        EXPECT_NEAR(s.head, c.head, 1e-6) << c.time;
        // pieces splits the arc into the parts drawn on the rounded box edge with radius 8. The
        // two ends of the cycle give two parts, because the short arc lies across the top centre.
        const auto pieces = transcript_spinner::pieces(box, 8, c.time);
        EXPECT_EQ(pieces.size(), c.pieces) << c.time;
        double drawn = 0;
        for (const auto& p : pieces) drawn += p.length();
        // The length drawn divided by the full track length, times 360, turns path length into
        // degrees. The track is the box edge inset by 0.75 on every side.
        const double track = transcript_spinner::edge(box.adjusted(0.75, 0.75, -0.75, -0.75), 8).length();
        EXPECT_NEAR(drawn / track * 360, c.sweep, 2) << c.time;
    }
}
