/*
 * Tests the controller that searches messages across all chats: typing is debounced on a fake
 * clock, results page on by a next token, answers to an older text are dropped, failures are kept
 * for display, and nothing is emitted after disposal. FakeTimers stands in for the scheduler the
 * controller is built with, and FakeChatService scripts and records searchAllMessages calls. Each
 * test types text, advances the fake clock and then drains the Qt event queue so the service's
 * answers reach the controller.
 */
#include "features/chat_list/found_messages.h"
#include "tests/support/fake_chat_service.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Timers on a clock the test moves.
struct FakeTimers {
    struct Pending {
        std::chrono::milliseconds at;
        std::function<void()> run;
        std::shared_ptr<bool> cancelled;
    };
    std::chrono::milliseconds now{0};
    std::vector<Pending> pending;

    // Each run is due at now plus its delay; the returned canceller only sets a shared flag, so
    // cancelling after the entry fired or was erased changes nothing else.
    Scheduler scheduler() {
        return [this](std::chrono::milliseconds delay, std::function<void()> run) {
            auto cancelled = std::make_shared<bool>(false);
            pending.push_back({now + delay, std::move(run), cancelled});
            return std::function<void()>([cancelled] { *cancelled = true; });
        };
    }
    void advance(std::chrono::milliseconds by) {
        now += by;
        // Fires due entries one at a time and rescans from the start after each, because erase
        // invalidates the iterator and a run may schedule more; among due entries the earliest
        // scheduled fires first, and cancelled ones are dropped unrun.
        for (bool fired = true; fired;) {
            fired = false;
            for (auto it = pending.begin(); it != pending.end(); ++it) {
                if (it->at > now) continue;
                auto p = *it;
                pending.erase(it);
                if (!*p.cancelled) p.run();
                fired = true;
                break;
            }
        }
        // Drains queued events so work started by the fired timers can finish before the test
        // checks.
        QCoreApplication::processEvents();
    }
};

ChatMessage message(const QString& id) {
    ChatMessage m;
    m.id = id;
    m.text = u"found "_s + id;
    return m;
}

FoundInChats page(QStringList ids, std::optional<QString> next = std::nullopt) {
    FoundInChats p;
    for (const auto& id : ids) p.entries << FoundInChat{u"!chat"_s, message(id)};
    p.next = next;
    return p;
}

QStringList ids(const FoundMessagesController& c) {
    QStringList out;
    for (const auto& f : c.found()) out << f.message.id;
    return out;
}

struct Search {
    std::shared_ptr<testsupport::FakeChatService> service = std::make_shared<testsupport::FakeChatService>();
    FakeTimers timers;
    // Declared last so the service and timers it is built from are constructed before it.
    FoundMessagesController controller{service, timers.scheduler()};

    QStringList queries() const {
        QStringList out;
        // Each recorded searchAllMessages call contributes its first argument, the text that was
        // sent.
        for (const auto& call : service->callsOf(u"searchAllMessages"_s)) out << call.arg<QString>(0);
        return out;
    }
};

}  // namespace

TEST(FoundMessages, AsksOnceTheTextRestsFor300ms) {
    Search s;
    s.service->alwaysReturn(u"searchAllMessages"_s, page({u"$1"_s}));
    s.controller.search(u"ab"_s);
    s.timers.advance(200ms);
    // The new text at 200 ms restarts the 300 ms wait: 299 ms later nothing has been asked, and 1
    // ms more sends only abc.
    s.controller.search(u"abc"_s);
    s.timers.advance(299ms);
    EXPECT_TRUE(s.queries().isEmpty());
    EXPECT_TRUE(s.controller.loading());
    s.timers.advance(1ms);
    EXPECT_EQ(s.queries(), QStringList{u"abc"_s});
    EXPECT_EQ(ids(s.controller), QStringList{u"$1"_s});
    EXPECT_FALSE(s.controller.loading());
    // The same text with a trailing space is the same search.
    s.controller.search(u"abc "_s);
    s.timers.advance(1s);
    EXPECT_EQ(s.queries().size(), 1);
    // The empty text ends the search at once.
    s.controller.search(u"  "_s);
    EXPECT_TRUE(s.controller.found().isEmpty());
    EXPECT_FALSE(s.controller.loading());
    s.timers.advance(1s);
    EXPECT_EQ(s.queries().size(), 1);
}

TEST(FoundMessages, DropsAnswersToAnOlderText) {
    Search s;
    // The first call is held open while the second answers at once, so the old answer can arrive
    // after the new one.
    auto held = s.service->willHold(u"searchAllMessages"_s);
    s.service->willReturn(u"searchAllMessages"_s, page({u"$new"_s}));
    s.controller.search(u"old"_s);
    s.timers.advance(300ms);
    ASSERT_TRUE(held.reached());
    s.controller.search(u"new"_s);
    s.timers.advance(300ms);
    EXPECT_EQ(ids(s.controller), QStringList{u"$new"_s});
    held.open();  // the old answer (empty) arrives late
    QCoreApplication::processEvents();
    EXPECT_EQ(ids(s.controller), QStringList{u"$new"_s});
    EXPECT_EQ(s.controller.query(), u"new"_s);
}

TEST(FoundMessages, PagesOnWithoutRepeatsAndStopsAtAFailure) {
    Search s;
    // Three scripted answers: two pages, the second repeating $2, then a network failure.
    s.service->willReturn(u"searchAllMessages"_s, page({u"$1"_s, u"$2"_s}, u"t1"_s));
    s.service->willReturn(u"searchAllMessages"_s, page({u"$2"_s, u"$3"_s}, u"t2"_s));
    s.service->willFail(u"searchAllMessages"_s, ChatException(ChatError::network));
    s.controller.search(u"x"_s);
    s.timers.advance(300ms);
    s.controller.more();
    QCoreApplication::processEvents();
    // The repeated $2 is dropped, and the second page was asked with the first page's token t1 as
    // its second argument.
    EXPECT_EQ(ids(s.controller), (QStringList{u"$1"_s, u"$2"_s, u"$3"_s}));
    EXPECT_EQ(s.service->callsOf(u"searchAllMessages"_s)[1].arg<std::optional<QString>>(1), u"t1"_s);
    EXPECT_FALSE(s.controller.failure());
    s.controller.more();
    QCoreApplication::processEvents();
    // What was found stays; the failure is kept to be shown; no further page.
    EXPECT_EQ(ids(s.controller).size(), 3);
    ASSERT_TRUE(s.controller.failure());
    EXPECT_EQ(s.controller.failure()->error, ChatError::network);
    EXPECT_FALSE(s.controller.nextBatch());
    // With the failure kept and no next batch, more asks nothing and the call count stays 3.
    s.controller.more();
    EXPECT_EQ(s.service->callsOf(u"searchAllMessages"_s).size(), 3);
    // The next text searches again, with the failure forgotten.
    s.service->willReturn(u"searchAllMessages"_s, page({u"$9"_s}));
    s.controller.search(u"y"_s);
    // The failure clears as soon as the new text is given, before the 300 ms wait ends.
    EXPECT_FALSE(s.controller.failure());
    s.timers.advance(300ms);
    EXPECT_EQ(ids(s.controller), QStringList{u"$9"_s});
}

TEST(FoundMessages, OnePageAskedAtATime) {
    Search s;
    s.service->willReturn(u"searchAllMessages"_s, page({u"$1"_s}, u"t1"_s));
    auto held = s.service->willHold(u"searchAllMessages"_s);
    s.controller.search(u"x"_s);
    s.timers.advance(300ms);
    s.controller.more();
    ASSERT_TRUE(held.reached());
    s.controller.more();  // the page is still loading
    // Only the search and one page request were made; the second more was ignored while that page
    // was pending.
    EXPECT_EQ(s.service->callsOf(u"searchAllMessages"_s).size(), 2);
    held.open();
    QCoreApplication::processEvents();
    EXPECT_FALSE(s.controller.loading());
}

TEST(FoundMessages, AFailedFirstRequestIsNotNothingFound) {
    Search s;
    // A rate-limit error with a 3000 ms retry delay, which the kept failure must report.
    s.service->willFail(u"searchAllMessages"_s, ChatException(ChatError::rateLimited, std::nullopt, 3000ms));
    s.controller.search(u"x"_s);
    s.timers.advance(300ms);
    QCoreApplication::processEvents();
    ASSERT_TRUE(s.controller.failure());
    EXPECT_EQ(s.controller.failure()->retryAfter, 3000ms);
    EXPECT_TRUE(s.controller.found().isEmpty());
}

TEST(FoundMessages, NothingArrivesAfterDisposal) {
    Search s;
    auto held = s.service->willHold(u"searchAllMessages"_s);
    s.controller.search(u"x"_s);
    s.timers.advance(300ms);
    s.controller.dispose();
    int changes = 0;
    // Connected after dispose, so any counted change could only come from the held answer
    // arriving.
    QObject::connect(&s.controller, &FoundMessagesController::changed, [&] { ++changes; });
    held.open();
    QCoreApplication::processEvents();
    EXPECT_EQ(changes, 0);
}
