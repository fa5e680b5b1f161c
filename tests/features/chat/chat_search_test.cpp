/*
 * Tests for the chat search controller, run against a scripted fake chat service and a manual
 * frame clock. They cover debounced typing, dropping stale answers, skipping empty pages, paging
 * to older hits, picking a sender, counter texts and highlighted pieces, plus how the chat screen
 * hosts search. The Search fixture wires one controller to a fake service, records its jumps and
 * failures, and opens it. Tests detach a coroutine and then call settle() so queued continuations
 * finish before the checks, and asked() turns each recorded searchMessages call into a
 * "text|sender|token" string that can be compared directly.
 */
#include "features/chat/chat_search.h"
#include "platform/async/detach.h"
#include "tests/features/chat/screen_fixture.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace screentest;

namespace {

// Each hit's text embeds its id, so a failing comparison shows which message it came from.
ChatMessage hit(const QString& id) {
    ChatMessage m;
    m.id = id;
    m.text = u"found "_s + id;
    return m;
}

// With no count the total is unknown, and with no next token the search has nothing further to
// load, which is what ends paging in the older-hits test.
FoundMessages page(QStringList ids, std::optional<int> count = std::nullopt,
                   std::optional<QString> next = std::nullopt) {
    FoundMessages p;
    for (const auto& id : ids) p.messages.append(hit(id));
    p.count = count;
    p.next = std::move(next);
    return p;
}

struct Search {
    ManualFrameClock clock;
    std::shared_ptr<testsupport::FakeChatService> service = std::make_shared<testsupport::FakeChatService>();
    // The controller shares the fake service, so every call the service records is a request this
    // controller made.
    ChatSearchController search{service, u"!room:x"_s, clock, true};
    QStringList jumps;
    int failures = 0;

    Search() {
        // The callbacks are installed before open() so that no jump or failure raised on opening
        // is missed.
        search.onJump = [this](const ChatMessage& m) { jumps.append(m.id); };
        search.onFailed = [this](const ChatException&) { ++failures; };
        search.open();
    }
    // Posted events are where detached coroutines resume, so checks made without this would still
    // see the state from before the answer arrived.
    void settle() { QCoreApplication::processEvents(); }
    QStringList asked() const {
        QStringList out;
        // An absent sender or token becomes an empty field: a plain text search for "ab" reads
        // "ab||", a sender-only search reads "|@ann:x|", and a follow-up page reads "q||more".
        for (const auto& c : service->callsOf(u"searchMessages"_s))
            out.append(c.arg<QString>(1) + u'|' + c.arg<std::optional<QString>>(2).value_or(QString()) + u'|' +
                       c.arg<std::optional<QString>>(3).value_or(QString()));
        return out;
    }
    QStringList hitIds() const {
        QStringList out;
        for (const auto& m : search.hits()) out.append(m.id);
        return out;
    }
};

}  // namespace

// The trace shows a 900 ms pause that restarts on every edit. "a" is typed, and 500 ms later "ab"
// restarts the wait; 899 ms after that nothing has been asked, and 1 ms more sends a single
// request for the last text. Hits keep the service's newest-first order, the first one is jumped
// to, and the counter takes its total from the page count, 12, rather than from the two hits
// loaded.
TEST(ChatSearch, TypingWaitsForAPauseAndAsksOnceForTheLastText) {
    Search s;
    s.service->willReturn(u"searchMessages"_s, page({u"h2"_s, u"h1"_s}, 12));
    s.search.setFieldText(u"a"_s);
    s.clock.advance(500);
    s.search.setFieldText(u"ab"_s);
    s.clock.advance(899);
    EXPECT_TRUE(s.asked().isEmpty());
    s.clock.advance(1);
    s.settle();
    EXPECT_EQ(s.asked(), QStringList{u"ab||"_s});
    EXPECT_EQ(s.hitIds(), (QStringList{u"h2"_s, u"h1"_s}));
    EXPECT_EQ(s.jumps, QStringList{u"h2"_s}) << "the newest hit is shown";
    EXPECT_EQ(chat_search::counterText(false, s.search), u"1 of 12"_s);
}

// This runs once with the held answer succeeding and once with it failing. The first request, for
// "a", is held by the gate while "ab" gets the queued page. Either outcome of the held one must
// leave the hits, the query and busy() as "ab" set them, and it must not count as a failure.
TEST(ChatSearch, AnAnswerForAnOlderTextIsDropped) {
    for (const bool failing : {false, true}) {
        Search s;
        auto gate = s.service->willHold(u"searchMessages"_s);
        s.service->willReturn(u"searchMessages"_s, page({u"b1"_s}));
        async::detach(s.search.search(u"a"_s));
        async::detach(s.search.search(u"ab"_s));
        s.settle();
        if (failing) gate.fail(ChatException(ChatError::network));
        else gate.open();
        s.settle();
        EXPECT_EQ(s.hitIds(), QStringList{u"b1"_s}) << failing;
        EXPECT_EQ(s.search.query(), u"ab"_s);
        EXPECT_EQ(s.failures, 0);
        EXPECT_FALSE(s.search.busy());
    }
}

// Every empty page carries a next token, so the controller keeps asking. With 2 empty pages the
// fourth request gives nothing new: 3 requests reach "x". With 5 empty pages, 6 requests reach
// "x". With 7 empty pages it stops at 6 requests, one first request plus 5 follow-ups, with no
// hits, yet it still counts as searched and shows "No results".
TEST(ChatSearch, EmptyPagesAreSkippedAFewTimesAtMost) {
    struct Case {
        int emptyPages;
        QStringList hits;
        int requests;
    } cases[] = {{2, {u"x"_s}, 3}, {5, {u"x"_s}, 6}, {7, {}, 6}};
    for (const auto& c : cases) {
        Search s;
        for (int i = 0; i < c.emptyPages; ++i)
            s.service->willReturn(u"searchMessages"_s, page({}, std::nullopt, u"t"_s + QString::number(i)));
        s.service->willReturn(u"searchMessages"_s, page({u"x"_s}));
        async::detach(s.search.search(u"q"_s));
        s.settle();
        EXPECT_EQ(s.asked().size(), c.requests) << c.emptyPages;
        EXPECT_EQ(s.hitIds(), c.hits) << c.emptyPages;
        EXPECT_TRUE(s.search.searched());
        if (c.hits.isEmpty()) {
            EXPECT_EQ(chat_search::counterText(false, s.search), u"No results"_s);
        }
    }
}

// The first page holds h3 and h2 with token "more". The first older() only moves the index from 0
// to 1, because h2 is already loaded. The second, at the last hit, asks with "more", merges h2 and
// h1 while dropping the repeated h2, and lands on h1 at index 2. With no token left, older() does
// nothing, and newer() jumps back to h2.
TEST(ChatSearch, OlderAtTheLastHitLoadsTheNextPageWithoutDuplicates) {
    Search s;
    s.service->willReturn(u"searchMessages"_s, page({u"h3"_s, u"h2"_s}, std::nullopt, u"more"_s));
    s.service->willReturn(u"searchMessages"_s, page({u"h2"_s, u"h1"_s}));
    async::detach(s.search.search(u"q"_s));
    s.settle();
    async::detach(s.search.older());
    s.settle();
    EXPECT_EQ(s.search.index(), 1);
    EXPECT_EQ(s.asked().size(), 1) << "the loaded hit is next";
    async::detach(s.search.older());
    s.settle();
    EXPECT_EQ(s.asked().last(), u"q||more"_s);
    EXPECT_EQ(s.hitIds(), (QStringList{u"h3"_s, u"h2"_s, u"h1"_s}));
    EXPECT_EQ(s.search.index(), 2);
    EXPECT_FALSE(s.search.canOlder());
    async::detach(s.search.older());
    s.settle();
    EXPECT_EQ(s.search.index(), 2) << "no next page: nothing";
    s.search.newer();
    EXPECT_EQ(s.jumps, (QStringList{u"h3"_s, u"h2"_s, u"h1"_s, u"h2"_s}));
}

// The page requested by older() is held until after a newer search has replaced the hits. When it
// finally arrives it must not append to the new hits or move their index, which stays on n1.
TEST(ChatSearch, OlderWaitingForAPageLeavesANewerSearchAlone) {
    Search s;
    s.service->willReturn(u"searchMessages"_s, page({u"h1"_s}, std::nullopt, u"more"_s));
    async::detach(s.search.search(u"q"_s));
    s.settle();
    auto gate = s.service->willHold(u"searchMessages"_s);
    s.service->willReturn(u"searchMessages"_s, page({u"n1"_s, u"n2"_s}));
    async::detach(s.search.older());
    s.settle();
    async::detach(s.search.search(u"new"_s));
    s.settle();
    gate.open();
    s.settle();
    EXPECT_EQ(s.hitIds(), (QStringList{u"n1"_s, u"n2"_s}));
    EXPECT_EQ(s.search.index(), 0) << "the step was for the search before";
    EXPECT_EQ(s.jumps, (QStringList{u"h1"_s, u"n1"_s}));
}

// While picking, the field is cleared and typing, even after a 2000 ms wait, only filters members
// and never searches. Choosing a sender runs an empty-text search for that sender's id. The
// expected short name is the first ten characters of the trimmed display name.
TEST(ChatSearch, SenderPickingCaptionAndBack) {
    Search s;
    s.service->alwaysReturn(u"searchMessages"_s, page({u"s1"_s}));
    s.search.setFieldText(u"an"_s);
    s.search.pickSender();
    EXPECT_TRUE(s.search.picking());
    EXPECT_TRUE(s.search.fieldText().isEmpty());
    s.search.setFieldText(u"ann"_s);
    s.clock.advance(2000);
    s.settle();
    EXPECT_TRUE(s.asked().isEmpty()) << "typing while picking only filters the members";
    async::detach(s.search.chooseSender(SearchSender{u"@ann:x"_s, u"  Annabelle-Marie  Lee"_s}));
    s.settle();
    EXPECT_EQ(s.asked(), QStringList{u"|@ann:x|"_s}) << "the sender's latest messages";
    EXPECT_EQ(s.search.sender()->shortName(), u"Annabelle-"_s);
    EXPECT_EQ(chat_search::counterText(false, s.search), u"1 of 1"_s);
    // The first clearCaption drops only the chosen sender and goes back to picking; the second one
    // leaves picking.
    s.search.clearCaption();
    EXPECT_TRUE(s.search.picking());
    EXPECT_FALSE(s.search.sender());
    s.search.clearCaption();
    EXPECT_FALSE(s.search.picking());

    // back() goes one step at a time: it hides the shown list, then closes the search, and then
    // returns false because nothing is left. Opening again starts with no hits and no query.
    async::detach(s.search.search(u"x"_s));
    s.settle();
    s.search.toggleList();
    EXPECT_TRUE(s.search.back()) << "hides the list";
    EXPECT_TRUE(s.search.isOpen());
    EXPECT_TRUE(s.search.back()) << "closes";
    EXPECT_FALSE(s.search.isOpen());
    EXPECT_FALSE(s.search.back());
    s.search.open();
    EXPECT_TRUE(s.search.hits().isEmpty());
    EXPECT_TRUE(s.search.query().isEmpty());
}

// With no hits the counter reads "No results". Without the list it shows the position over the
// total, and with the list it shows the total alone. A missing count falls back to the number of
// hits, giving "1 result". The Russian cases check the plural forms: 21 takes the singular, 22 the
// few form, and 12 and 111 the many form.
TEST(ChatSearch, CounterTexts) {
    struct Case {
        int hits;
        std::optional<int> count;
        bool list;
        bool russian;
        QString text;
    } cases[] = {
        {0, std::nullopt, false, false, u"No results"_s},
        {0, std::nullopt, false, true, u"Нет результатов"_s},
        {3, 12, false, false, u"1 of 12"_s},
        {3, 12, true, false, u"12 results"_s},
        {1, std::nullopt, true, false, u"1 result"_s},
        {3, 21, true, true, u"21 результат"_s},
        {3, 22, true, true, u"22 результата"_s},
        {3, 12, true, true, u"12 результатов"_s},
        {3, 111, true, true, u"111 результатов"_s},
    };
    for (const auto& c : cases) {
        Search s;
        QStringList ids;
        for (int i = 0; i < c.hits; ++i) ids << u"h"_s + QString::number(i);
        s.service->willReturn(u"searchMessages"_s, page(ids, c.count));
        async::detach(s.search.search(u"q"_s));
        s.settle();
        if (c.list) s.search.toggleList();
        EXPECT_EQ(chat_search::counterText(c.russian, s.search), c.text) << c.text.toStdString();
    }
    // A fresh controller shows no counter at all, and asking for the list without hits leaves it
    // hidden.
    Search none;
    EXPECT_TRUE(chat_search::counterText(false, none.search).isEmpty()) << "before any search";
    none.search.toggleList();
    EXPECT_FALSE(none.search.listShown()) << "no list without hits";
}

// The expected pieces show that matching ignores case and lights each occurrence in the text,
// while text without a match comes back as one unlit piece.
TEST(ChatSearch, LitPiecesLightEveryPlaceOfTheMatchedWord) {
    using Pieces = QList<std::pair<QString, bool>>;
    EXPECT_EQ(chat_search::litPieces(u"Meet me at the meeting"_s, u"mee"_s),
              (Pieces{{u"Meet"_s, true}, {u" me at the "_s, false}, {u"meet"_s, true}, {u"ing"_s, false}}));
    EXPECT_EQ(chat_search::litPieces(u"nothing here"_s, u"zz"_s), (Pieces{{u"nothing here"_s, false}}));
}

// On a desktop screen a second openSearch only calls the focus hook again and keeps the typed
// text. A search that fails shows one snack and still clears the busy state. Escape closes the
// search and gives focus back to the message input.
TEST(ChatSearchHosting, OpenFocusJumpBusyFailureAndEscape) {
    Screen s([](ChatScreenSetup& setup) { setup.desktop = true; });
    s.start({message(u"m1"_s, 1)});
    int focused = 0;
    s.state->focusSearch = [&] { ++focused; };
    s.state->openSearch();
    EXPECT_TRUE(s.state->searching());
    s.state->search().setFieldText(u"typed"_s);
    s.state->openSearch();
    EXPECT_EQ(focused, 2);
    EXPECT_EQ(s.state->search().fieldText(), u"typed"_s) << "a second open only focuses";

    s.service->willReturn(u"searchMessages"_s, page({u"m1"_s}));
    async::detach(s.state->search().search(u"text"_s));
    // The pump moves well past the typing pause, so any timer the field text started has fired
    // before the check.
    s.clock.pump(2000);
    QCoreApplication::processEvents();
    EXPECT_FALSE(s.state->searchBusy());

    s.service->willFail(u"searchMessages"_s, ChatException(ChatError::network));
    async::detach(s.state->search().search(u"again"_s));
    QCoreApplication::processEvents();
    ASSERT_EQ(s.host.snacks.size(), 1);
    EXPECT_FALSE(s.state->searchBusy());

    s.input.focused = false;
    s.state->escape();
    EXPECT_FALSE(s.state->searching());
    EXPECT_TRUE(s.input.focused) << "the input takes the focus back";
}

// Sender search does not apply in a direct chat, but it does in a group. Member rows exist only
// while picking, and the field text filters them: "bo" keeps only Bob. Choosing that row sends
// Bob's id as the sender argument of the single request.
TEST(ChatSearchHosting, SenderFilterOnlyInGroups) {
    Screen direct;
    ChatSummary summary;
    summary.id = direct.chat;
    summary.isDirect = true;
    direct.state->setSummary(summary);
    EXPECT_FALSE(direct.state->senderSearchApplies());

    Screen group;
    group.group({{u"@ann:x"_s, u"Ann"_s}, {u"@bob:x"_s, u"Bob"_s}});
    EXPECT_TRUE(group.state->senderSearchApplies());
    group.state->openSearch();
    EXPECT_TRUE(group.state->searchSenderRows().isEmpty()) << "not picking";
    group.state->pickSearchSender();
    group.state->search().setFieldText(u"bo"_s);
    const auto rows = group.state->searchSenderRows();
    ASSERT_EQ(rows.size(), 1);
    group.state->chooseSearchSender(rows[0]);
    QCoreApplication::processEvents();
    const auto calls = group.service->callsOf(u"searchMessages"_s);
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].arg<std::optional<QString>>(2), u"@bob:x"_s);
}
