/*
 * Tests the chat screen's state logic through the screentest Screen fixture, which exposes the
 * state, FakeChatService, input, host, draft, forward and jump stores, and a ManualFrameClock.
 * Each test calls start, with message lists passed newest first, then drives typing, keys or menu
 * actions and checks the calls the service recorded, what the host received and the state's
 * accessors. Actions are run with async::detach or testsupport::runTask. Their effects are checked
 * on the next line, except where a call is kept waiting with willHold.
 */
#include "platform/async/detach.h"
#include "tests/features/chat/screen_fixture.h"
#include "tests/support/run_task.h"

#include <QRegularExpression>

using namespace screentest;

namespace {

// The trailing false is always passed; only key, modifiers and text vary between tests.
KeyPress key(int k, Qt::KeyboardModifiers m = Qt::NoModifier, QString text = {}) {
    return KeyPress{k, m, text, false};
}

}  // namespace

// ---- drafts -------------------------------------------------------------------------------

TEST(ChatScreenDrafts, KeptAfterAQuietSecondAndPostponedByTyping) {
    // A draft is kept after 700 ms without typing. Typing at 0 and at 600 ms moves the save to 600
    // + 700 = 1300.
    Screen s;
    s.start();
    s.input.type(u"ab"_s);
    s.clock.advance(600);
    s.input.type(u"abc"_s);  // within 700 ms: the keep waits again
    s.clock.advance(699);
    EXPECT_TRUE(s.drafts->saves.isEmpty());
    s.clock.advance(1);
    ASSERT_EQ(s.drafts->saves.size(), 1);
    EXPECT_EQ(s.drafts->saves[0].text, u"abc"_s);
    EXPECT_FALSE(s.drafts->saves[0].publish);  // published only on leaving
    EXPECT_DOUBLE_EQ(s.drafts->saves[0].atMs, 1300);
}

TEST(ChatScreenDrafts, ASendClearsTheStoredDraft350MsLaterDespiteTheFieldsOwnChange) {
    Screen s;
    s.start();
    s.input.type(u"hello"_s);
    s.clock.advance(700);
    ASSERT_EQ(s.drafts->stored->text, u"hello"_s);
    s.input.sendTyped();  // the input clears itself, which starts a keep timer
    // The send clears the stored draft exactly 350 ms later: still there at 349, empty at 350, and
    // that save is published.
    s.clock.advance(349);
    EXPECT_EQ(s.drafts->stored->text, u"hello"_s);
    s.clock.advance(1);
    EXPECT_TRUE(s.drafts->stored->text.isEmpty());
    EXPECT_TRUE(s.drafts->saves.last().publish);
    // Long after the 700 ms keep delay, the draft stays empty, so the field clearing itself does
    // not write the old text back. The text was sent once.
    s.clock.advance(1000);
    EXPECT_TRUE(s.drafts->stored->text.isEmpty());
    EXPECT_EQ(s.sentTexts(), QStringList{u"hello"_s});
}

TEST(ChatScreenDrafts, ClosingKeepsTheFieldUnlessWritingIsNotAllowed) {
    struct Case {
        const char* name;
        bool blockedPartner;
        int saves;
    };
    // Disposing with unsent text saves one published draft, unless the direct-chat partner is
    // blocked; then nothing is saved.
    for (const Case c : {Case{"writable", false, 1}, Case{"blocked", true, 0}}) {
        Screen s;
        ChatSummary summary;
        summary.id = s.chat;
        summary.isDirect = true;
        summary.canSend = true;
        summary.partnerId = u"@bob:x"_s;
        s.state->setSummary(summary);
        if (c.blockedPartner) s.state->setBlocked({u"@bob:x"_s});
        s.start();
        s.input.type(u"half a thought"_s);
        s.state->dispose();
        EXPECT_EQ(s.drafts->saves.size(), c.saves) << c.name;
        if (c.saves) EXPECT_TRUE(s.drafts->saves.last().publish) << c.name;
    }
}

TEST(ChatScreenDrafts, RestoredWithItsReplyAndReplacedFromElsewhereOnlyWhenUntouched) {
    Screen s;
    ChatDraft stored;
    stored.text = u"draft"_s;
    stored.replyTo = u"m2"_s;
    s.drafts->stored = stored;
    // start restores the stored text into the input and looks up the reply target by id among the
    // loaded messages.
    s.start({message(u"m3"_s, 3), message(u"m2"_s, 2)});
    EXPECT_EQ(s.input.value, u"draft"_s);
    ASSERT_TRUE(s.state->replyTarget());
    EXPECT_EQ(s.state->replyTarget()->id, u"m2"_s);

    ChatDraft other;
    other.text = u"from the phone"_s;
    // onDraft gets the previous and the new stored draft. The input takes the new text only while
    // it is untouched since the previous draft.
    s.state->onDraft(stored, other);
    EXPECT_EQ(s.input.value, u"from the phone"_s);

    s.input.type(u"typed here"_s);
    ChatDraft third;
    third.text = u"again from the phone"_s;
    s.state->onDraft(other, third);
    EXPECT_EQ(s.input.value, u"typed here"_s);  // local changes win

    // A removed draft (nullopt) leaves the input as it is.
    s.state->onDraft(third, std::nullopt);
    EXPECT_EQ(s.input.value, u"typed here"_s);
}

TEST(ChatScreenDrafts, ADraftReplyNotLoadedIsKeptWhenStoredAgain) {
    Screen s;
    ChatDraft stored;
    stored.text = u"x"_s;
    stored.replyTo = u"old"_s;
    s.drafts->stored = stored;
    // A reply id missing from the loaded messages gives no target, but the id is not lost.
    s.start({message(u"m1"_s, 1)});  // messageById answers nothing
    EXPECT_FALSE(s.state->replyTarget());
    s.input.type(u"xy"_s);
    s.clock.advance(700);
    // Saving again keeps the unresolved reply id.
    EXPECT_EQ(s.drafts->saves.last().replyTo, u"old"_s);
    // A later page brings the message: it becomes the reply target.
    s.state->setMessages({message(u"m1"_s, 1), message(u"old"_s, 0)});
    ASSERT_TRUE(s.state->replyTarget());
    EXPECT_EQ(s.state->replyTarget()->id, u"old"_s);
}

// ---- sending ------------------------------------------------------------------------------

TEST(ChatScreenSending, TextWithReplyThenTheForwardAndNothingLeft) {
    // Messages are m2, m1, so messages()[1] is m1, the reply target.
    Screen s;
    s.start({message(u"m2"_s, 2), message(u"m1"_s, 1)});
    ForwardDraft fwd{u"!other:x"_s, {*message(u"f1"_s, 0)}};
    s.forwards->put(s.chat, fwd);
    s.state->setForwardDraft(fwd);
    s.state->swipeReply(s.state->messages()[1]);
    s.input.type(u"look"_s);
    s.input.sendTyped();
    const auto texts = s.service->callsOf(u"sendText"_s);
    ASSERT_EQ(texts.size(), 1);
    // The reply id travels in SendTextOptions, the third argument of sendText.
    EXPECT_EQ(texts[0].arg<SendTextOptions>(2).replyToId, u"m1"_s);
    const auto forwards = s.service->callsOf(u"forwardMessage"_s);
    ASSERT_EQ(forwards.size(), 1);
    EXPECT_EQ(forwards[0].arg<QString>(1), u"f1"_s);
    EXPECT_FALSE(s.state->replyTarget());
    EXPECT_TRUE(s.forwards->state().isEmpty());
    QStringList order = s.service->callNames().filter(QRegularExpression(u"^(sendText|forwardMessage)$"_s));
    // Only these two calls are kept from the call log, to check that the text goes before the
    // forward.
    EXPECT_EQ(order, (QStringList{u"sendText"_s, u"forwardMessage"_s}));
}

TEST(ChatScreenSending, AFailedTextPutsTheForwardBackAndShowsTheError) {
    Screen s;
    s.start();
    ForwardDraft fwd{u"!other:x"_s, {*message(u"f1"_s, 0)}};
    s.forwards->put(s.chat, fwd);
    s.state->setForwardDraft(fwd);
    // willFail makes the next sendText throw.
    s.service->willFail(u"sendText"_s, ChatException(ChatError::network));
    s.input.type(u"look"_s);
    s.input.sendTyped();
    EXPECT_TRUE(s.service->callsOf(u"forwardMessage"_s).isEmpty());
    // After a failed text the forward draft is back both in the forwards store and in the state,
    // and one snack reports the error.
    EXPECT_TRUE(s.forwards->state().contains(s.chat));
    EXPECT_TRUE(s.state->forwardDraft().has_value());
    EXPECT_EQ(s.host.snacks.size(), 1);
}

TEST(ChatScreenSending, AnEmptyTextOnlyForwardsAndAnUnchangedEditSendsNothing) {
    Screen s;
    auto mine = message(u"own"_s, 1, true);
    s.start({mine});
    ForwardDraft fwd{u"!other:x"_s, {*message(u"f1"_s, 0)}};
    s.forwards->put(s.chat, fwd);
    s.state->setForwardDraft(fwd);
    // An empty send with a forward draft sends only the forward.
    s.state->send(QString());
    EXPECT_TRUE(s.sentTexts().isEmpty());
    EXPECT_EQ(s.service->callsOf(u"forwardMessage"_s).size(), 1);

    s.input.type(u"kept aside"_s);
    // editLast takes the own message and puts its text in the input, setting the typed text aside.
    s.state->editLast();
    ASSERT_EQ(s.state->editing(), mine);
    EXPECT_EQ(s.input.value, mine->text);
    // Sending the unchanged text makes no editText call, ends editing and restores the text typed
    // before.
    s.input.sendTyped();
    EXPECT_TRUE(s.service->callsOf(u"editText"_s).isEmpty());
    EXPECT_FALSE(s.state->editing());
    EXPECT_EQ(s.input.value, u"kept aside"_s);
}

TEST(ChatScreenSending, TheChatGoneClosesOnceForTwoReports) {
    Screen s;
    s.start();
    // alwaysFail makes every sendText throw chatGone. That error and the goneChats push together
    // close the screen only once.
    s.service->alwaysFail(u"sendText"_s, ChatException(ChatError::chatGone));
    s.state->send(u"a"_s);
    s.service->push(u"goneChats"_s, s.chat);
    EXPECT_EQ(s.host.gone, 1);
    EXPECT_TRUE(s.state->leaving());
}

// ---- keys ---------------------------------------------------------------------------------

TEST(ChatScreenKeys, TheEscapeChainTakesOneStep) {
    // Each case checks the one step escape takes when several things are active.
    enum class Expect {
        searchClosed,
        selectionEnded,
        listSelectionCleared,
        editEnded,
        editAsked,
        forwardDropped,
        paneClosed,
        replyDropped
    };
    struct Case {
        const char* name;
        bool search, chosen, listText, editing, editChanged, reply, text, forward;
        Expect expect;
    };
    // The order of the cases gives escape's priority: search, then chosen messages, then text
    // selected in the list, then editing, then a forward with an empty input, then a reply with an
    // empty input. Otherwise the pane closes, and a reply with text in the input survives that.
    const Case cases[] = {
        {"search and chosen: only the search", true, true, false, false, false, false, false, false,
         Expect::searchClosed},
        {"chosen", false, true, true, false, false, false, false, false, Expect::selectionEnded},
        {"list text selection", false, false, true, true, false, false, false, false, Expect::listSelectionCleared},
        {"editing unchanged", false, false, false, true, false, false, false, false, Expect::editEnded},
        {"editing changed asks", false, false, false, true, true, false, false, false, Expect::editAsked},
        {"forward with empty input", false, false, false, false, false, false, false, true, Expect::forwardDropped},
        {"reply with text: the pane closes", false, false, false, false, false, true, true, false, Expect::paneClosed},
        {"reply with empty input", false, false, false, false, false, true, false, false, Expect::replyDropped},
        {"nothing: the pane closes", false, false, false, false, false, false, false, false, Expect::paneClosed},
    };
    for (const auto& c : cases) {
        Screen s;
        auto target = message(u"m1"_s, 1, true);
        s.start({target});
        // A false answer declines the confirmation, so a changed edit stays open after escape
        // asks.
        s.host.confirmAnswer = false;
        bool listCleared = false;
        // The list selection is given as a query for selected text and a callback that clears it.
        s.state->setListSelection([&] { return c.listText; }, [&] { listCleared = true; });
        if (c.search) s.state->openSearch();
        if (c.chosen) s.state->toggleSelect(target);
        if (c.editing) s.state->setEditing(target);
        if (c.editChanged) s.input.type(u"changed"_s);
        if (c.reply) s.state->setReply(target);
        if (c.text) s.input.type(u"typed"_s);
        if (c.forward) s.state->setForwardDraft(ForwardDraft{u"!o:x"_s, {*message(u"f"_s, 0)}});
        s.state->escape();
        switch (c.expect) {
        case Expect::searchClosed:
            EXPECT_FALSE(s.state->searching()) << c.name;
            EXPECT_TRUE(s.state->selecting()) << c.name;
            break;
        case Expect::selectionEnded:
            EXPECT_FALSE(s.state->selecting()) << c.name;
            EXPECT_FALSE(listCleared);
            break;
        case Expect::listSelectionCleared:
            EXPECT_TRUE(listCleared) << c.name;
            EXPECT_TRUE(s.state->editing());
            break;
        case Expect::editEnded: EXPECT_FALSE(s.state->editing()) << c.name; break;
        case Expect::editAsked:
            EXPECT_EQ(s.host.asked, QStringList{u"Cancel editing?"_s}) << c.name;
            EXPECT_TRUE(s.state->editing()) << c.name;  // not confirmed
            break;
        case Expect::forwardDropped:
            EXPECT_FALSE(s.state->forwardDraft()) << c.name;
            EXPECT_EQ(s.host.paneCloses, 0) << c.name;
            break;
        case Expect::paneClosed:
            EXPECT_EQ(s.host.paneCloses, 1) << c.name;
            EXPECT_EQ(bool(s.state->replyTarget()), c.reply) << c.name;
            break;
        case Expect::replyDropped:
            EXPECT_FALSE(s.state->replyTarget()) << c.name;
            EXPECT_EQ(s.host.paneCloses, 0) << c.name;
            break;
        }
    }
}

TEST(ChatScreenKeys, UpAndDownFollowTheCaretLineAndTheReplyTarget) {
    struct Case {
        const char* name;
        const char* text;
        int caret;  // -1: no valid selection
        bool reply;
        int key;
        bool handled;
    };
    // fieldKeys returns true when the screen takes the key to scroll the list or step the reply,
    // and false when the input keeps it. Up is the screen's only on the caret's first line and not
    // on an empty input with nothing set. Down is the screen's on the last line. A missing
    // selection counts as the caret at the end of the text.
    const Case cases[] = {
        {"empty, Up, nothing set: the input edits the last", "", 0, false, Qt::Key_Up, false},
        {"empty, Up, a reply: the list scrolls", "", 0, true, Qt::Key_Up, true},
        {"empty, Down: the list scrolls", "", 0, false, Qt::Key_Down, true},
        {"one line, Up: the list scrolls", "hello", 3, false, Qt::Key_Up, true},
        {"caret on the second line, Up: the caret moves", "one\ntwo", 6, false, Qt::Key_Up, false},
        {"caret on the first line, Up: the list scrolls", "one\ntwo", 2, false, Qt::Key_Up, true},
        {"caret on the first line, Down: the caret moves", "one\ntwo", 2, false, Qt::Key_Down, false},
        {"no selection counts as the end, Down", "one\ntwo", -1, false, Qt::Key_Down, true},
        {"no selection counts as the end, Up", "one\ntwo", -1, false, Qt::Key_Up, false},
    };
    for (const auto& c : cases) {
        Screen s;
        auto m = message(u"m1"_s, 1);
        s.start({m});
        if (c.reply) s.state->setReply(m);
        s.input.value = QString::fromUtf8(c.text);
        s.input.sel = c.caret < 0 ? InputSelection{} : InputSelection{c.caret, c.caret};
        EXPECT_EQ(s.state->fieldKeys(key(c.key)), c.handled) << c.name;
    }
    Screen s;
    s.input.value = u"hello"_s;
    // A selection range from 0 to 3 is not a caret.
    s.input.sel = {0, 3};
    EXPECT_FALSE(s.state->fieldKeys(key(Qt::Key_Up))) << "a selection is the input's";
    EXPECT_FALSE(s.state->fieldKeys(key(Qt::Key_Up, Qt::ShiftModifier)));
}

TEST(ChatScreenKeys, CtrlUpStepsTheReplyOlderAndCtrlDownBackToNone) {
    Screen s;
    QList<MessagePtr> list;
    // Messages m5 down to m1, newest first.
    for (int i = 5; i >= 1; --i) list.append(message(u"m"_s + QString::number(i), i));
    s.start(list);
    // Each Ctrl+Up steps the reply one message older from none: m5, m4, then m3.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(s.state->fieldKeys(key(Qt::Key_Up, Qt::ControlModifier)));
    ASSERT_TRUE(s.state->replyTarget());
    EXPECT_EQ(s.state->replyTarget()->id, u"m3"_s);
    // Ctrl+Down steps back toward newer messages, and from the newest it clears the reply.
    for (int i = 0; i < 2; ++i) s.state->fieldKeys(key(Qt::Key_Down, Qt::ControlModifier));
    EXPECT_EQ(s.state->replyTarget()->id, u"m5"_s);
    EXPECT_TRUE(s.state->fieldKeys(key(Qt::Key_Down, Qt::ControlModifier)));
    EXPECT_FALSE(s.state->replyTarget());
    EXPECT_FALSE(s.state->fieldKeys(key(Qt::Key_Down, Qt::ControlModifier))) << "nothing to step from";
    s.state->setEditing(list[0]);
    EXPECT_FALSE(s.state->fieldKeys(key(Qt::Key_Up, Qt::ControlModifier))) << "left to the input while editing";
}

TEST(ChatScreenKeys, ListKeysTypeIntoTheFieldAndActOnChosenMessages) {
    Screen s;
    auto m = message(u"m1"_s, 1);
    s.start({m});
    s.input.sel = {};
    s.input.value = u"ab"_s;
    // Printable text typed over the list goes to the end of the input and focuses it.
    EXPECT_TRUE(s.state->onListKey(key(Qt::Key_C, Qt::ShiftModifier, u"C"_s)));
    EXPECT_EQ(s.input.value, u"abC"_s);
    EXPECT_TRUE(s.input.focused);
    // A control character such as Ctrl+A is not taken.
    EXPECT_FALSE(s.state->onListKey(key(Qt::Key_A, Qt::ControlModifier, u"\x01"_s)));
    EXPECT_FALSE(s.state->onListKey(key(Qt::Key_Delete))) << "nothing chosen";
    s.state->toggleSelect(m);
    // With a chosen message, Ctrl+C copies its text through the host and ends choosing.
    EXPECT_TRUE(s.state->onListKey(key(Qt::Key_C, Qt::ControlModifier)));
    EXPECT_EQ(s.host.copied, QStringList{m->text});
    EXPECT_FALSE(s.state->selecting());
}

// ---- mentions -----------------------------------------------------------------------------

TEST(ChatScreenMentions, RowsRankRecentWritersAndMatchWordsOfNames) {
    // The own member and the fifth member never appear in any expected row list.
    const QList<ChatMember> members{
        {u"@me:x"_s, u"Me"_s},
        {u"@ann:x"_s, u"Ann Lee"_s},
        {u"@bob:x"_s, u"Bob Annison"_s},
        {u"@cy:x"_s, u"Cy"_s},
        {u"@inv:x"_s, u"Invited"_s, std::nullopt, 0, true},
    };
    // The person entry gives @cy:x the username "annex", which a query can match.
    const QList<Person> people{{u"@cy:x"_s, u"Cy"_s, std::nullopt, u"annex"_s}};
    const QList<MessagePtr> recent{message(u"3"_s, 3, false, u"@cy:x"_s), message(u"2"_s, 2, true),
                                   message(u"1"_s, 1, false, u"@bob:x"_s)};
    struct Case {
        const char* query;
        bool group;
        bool gif;
        QStringList ids;
    };
    const Case cases[] = {
        {"", true, false, {u"*"_s, u"@cy:x"_s, u"@bob:x"_s, u"@ann:x"_s}},  // recent writers first
        {"", true, true, {u"#bot:gif"_s, u"*"_s, u"@cy:x"_s, u"@bob:x"_s, u"@ann:x"_s}},
        {"ann", true, false, {u"@ann:x"_s, u"@bob:x"_s, u"@cy:x"_s}},  // first word, second word, username
        {"al", true, false, {u"*"_s}},
        {"ann l", true, false, {u"@ann:x"_s}},
        {"g", false, true, {u"#bot:gif"_s}},
        {"x", false, true, {}},
        {"", false, false, {}},
    };
    ChatDetails details;
    details.ownId = u"@me:x"_s;
    details.members = members;
    for (const auto& c : cases) {
        QList<MentionCandidate> pseudo;
        if (c.gif) pseudo.append(chat_mentions::gifRow(UiLanguage::english));
        QStringList ids;
        for (const auto& r : chat_mentions::mentionRowsOf(details, QString::fromUtf8(c.query), recent, people,
                                                          u"Everyone"_s, c.group, pseudo))
            ids.append(r.userId);
        EXPECT_EQ(ids, c.ids) << c.query << (c.group ? " group" : " direct");
    }
    // Without chat details there are no rows at all.
    EXPECT_TRUE(chat_mentions::mentionRowsOf(std::nullopt, {}, {}, {}, u"Everyone"_s, true, {}).isEmpty());
}

TEST(ChatScreenMentions, KeysMoveStopAtTheEndsPickAndDismiss) {
    Screen s;
    s.group({{u"@ann:x"_s, u"Ann"_s}, {u"@bob:x"_s, u"Bob"_s}});
    s.start();
    s.input.type(u"hi @"_s);
    ASSERT_TRUE(s.state->mentionPanelShown());
    // Down stops at the last of the three rows (everyone and two members), so index 2.
    for (int i = 0; i < 5; ++i) s.state->mentionKeys(key(Qt::Key_Down));
    EXPECT_EQ(s.state->mentionIndex(), 2);  // everyone, ann, bob: stops at the last
    s.state->mentionKeys(key(Qt::Key_Up));
    // Up then Tab picks row 1: the "@" is replaced by the name and a space, and the mention is
    // remembered for the send.
    EXPECT_TRUE(s.state->mentionKeys(key(Qt::Key_Tab)));
    EXPECT_EQ(s.input.value, u"hi Ann "_s);
    ASSERT_EQ(s.input.remembered.size(), 1);
    EXPECT_EQ(s.input.remembered[0].userId, u"@ann:x"_s);

    s.input.type(u"hi @b"_s);
    EXPECT_TRUE(s.state->mentionKeys(key(Qt::Key_Escape)));
    EXPECT_FALSE(s.state->mentionPanelShown());
    // Dismissed rows give Up and Down back to the field.
    EXPECT_TRUE(s.state->mentionKeys(key(Qt::Key_Up)));
    EXPECT_FALSE(s.state->mentionPanelShown());
}

TEST(ChatScreenMentions, TypedUsernamesBecomeMentionsOnSend) {
    Screen s;
    s.group({{u"@ann:x"_s, u"Ann"_s}});
    s.state->setPeople({{u"@ann:x"_s, u"Ann"_s, std::nullopt, u"annie"_s}});
    s.start();
    // Both the typed username, matched without regard to case, and "@all" become mentions, in the
    // order they appear in the text.
    s.input.type(u"ping @Annie and @all"_s);
    s.input.sendTyped();
    const auto calls = s.service->callsOf(u"sendText"_s);
    ASSERT_EQ(calls.size(), 1);
    const auto mentions = calls[0].arg<SendTextOptions>(2).mentions;
    ASSERT_EQ(mentions.size(), 2);
    EXPECT_EQ(mentions[0].userId, u"@ann:x"_s);
    EXPECT_EQ(mentions[1].userId, u"*"_s);
}

// ---- choosing and the menu ----------------------------------------------------------------

TEST(ChatScreenMenu, DeleteAsksAndHidesOrDeletesByTheAnswer) {
    struct Case {
        const char* name;
        std::optional<bool> answer;
        QStringList calls;
    };
    // The delete answer decides the call: none cancels, false hides the message for the user only,
    // true deletes it for everyone.
    const Case cases[] = {
        {"cancelled", std::nullopt, {}},
        {"for me", false, {u"hideMessage"_s}},
        {"for everyone", true, {u"deleteMessage"_s}},
    };
    for (const auto& c : cases) {
        Screen s;
        auto m = message(u"m1"_s, 1, true);
        s.start({m});
        s.host.deleteAnswer = c.answer;
        // Calls made by start are dropped so that the filter sees only the action's calls.
        s.service->clearCalls();
        async::detach(s.state->act(m, MessageAction::delete_));
        EXPECT_EQ(s.service->callNames().filter(QRegularExpression(u"Message$"_s)), c.calls) << c.name;
    }
}

TEST(ChatScreenMenu, TranslateOpensTheSheetAndLearnsTheChatLanguageOfOthers) {
    struct Case {
        const char* name;
        bool mine;
        UiLanguage ui;
        std::optional<QString> from;
        QString sheet;
        QMap<QString, QString> learnt;
    };
    const QString chat = u"!room:x"_s;
    // The sheet translates into the UI language. The chat's language is learnt only from others'
    // messages whose detected source differs from the target.
    const Case cases[] = {
        {"another's, detected", false, UiLanguage::english, u"de"_s, u"text of m1 -> en"_s, {{chat, u"de"_s}}},
        {"into Russian", false, UiLanguage::russian, u"de"_s, u"text of m1 -> ru"_s, {{chat, u"de"_s}}},
        {"own message", true, UiLanguage::english, u"de"_s, u"text of m1 -> en"_s, {}},
        {"already the target", false, UiLanguage::english, u"en"_s, u"text of m1 -> en"_s, {}},
        {"not detected", false, UiLanguage::english, std::nullopt, u"text of m1 -> en"_s, {}},
    };
    for (const auto& c : cases) {
        auto languages = std::make_shared<ChatLanguages>();
        Screen s([&](ChatScreenSetup& setup) {
            setup.languages = languages;
            setup.language = c.ui;
        });
        auto m = message(u"m1"_s, 1, c.mine);
        s.start({m});
        s.host.translation = Translation{u"Übersetzt"_s, c.ui == UiLanguage::russian ? u"ru"_s : u"en"_s, c.from};
        async::detach(s.state->act(m, MessageAction::translate));
        EXPECT_EQ(s.host.translations, QStringList{c.sheet}) << c.name;
        EXPECT_EQ(languages->state(), c.learnt) << c.name;
    }
}

TEST(ChatScreenMenu, UnpinHidesAtOnceAndUndoBringsItBackWithoutACall) {
    Screen s;
    s.start();
    PinnedMessages pinned;
    pinned.messages = {*message(u"p1"_s, 1)};
    pinned.canPin = true;
    s.state->setPinned(pinned);
    ASSERT_TRUE(s.state->pinnedBarShown());
    // The pinned bar hides at once, before any service call.
    s.state->unpinWithUndo(u"p1"_s);
    EXPECT_FALSE(s.state->pinnedBarShown());
    // Closing the undo with true brings the pin back with no call; closing it with false commits
    // one setMessagePinned call.
    s.host.undoClose(true);
    EXPECT_TRUE(s.state->pinnedBarShown());
    EXPECT_TRUE(s.service->callsOf(u"setMessagePinned"_s).isEmpty());
    s.state->unpinWithUndo(u"p1"_s);
    s.host.undoClose(false);
    EXPECT_EQ(s.service->callsOf(u"setMessagePinned"_s).size(), 1);
}

TEST(ChatScreenMenu, DragChoosesAtMost100AndBackOverThemUnchooses) {
    Screen s;
    QList<MessagePtr> list;
    for (int i = 150; i >= 1; --i) list.append(message(u"m"_s + QString::number(i), i));
    s.start(list);
    // Each call gives the whole set the drag covers so far, and at most 100 of them are chosen.
    s.state->onDragSelect(list, true);
    EXPECT_EQ(s.state->chosen().size(), 100);
    s.state->onDragSelect(list.mid(0, 10), true);  // the drag went back: it starts from its first set again
    EXPECT_EQ(s.state->chosen().size(), 10);
    s.state->onDragSelect({}, true);
    s.state->onDragSelect(list.mid(0, 5), false);
    EXPECT_EQ(s.state->chosen().size(), 5);
}

// ---- lifecycle ----------------------------------------------------------------------------

TEST(ChatScreenLifecycle, WithoutUnreadOrJumpTheScreenIsAtTheEndAndReads) {
    Screen s;
    s.start({message(u"m1"_s, 1)});
    // Without an unread start or a jump, the screen opens at the end and marks the chat read once.
    EXPECT_TRUE(s.state->unreadKnown());
    EXPECT_TRUE(s.state->atEnd());
    EXPECT_EQ(s.service->callsOf(u"markRead"_s).size(), 1);
}

TEST(ChatScreenLifecycle, AFailedUnreadAskStillOpensTheList) {
    Screen s;
    // An unreadStart that throws still marks unread as known, so the list opens.
    s.service->willFail(u"unreadStart"_s, ChatException(ChatError::unknown, u"unreadStart: not built yet"_s));
    s.start();
    EXPECT_TRUE(s.state->unreadKnown());
}

TEST(ChatScreenLifecycle, APendingJumpIsTakenAndReadingTheEndIsNotAssumed) {
    Screen s;
    s.jumps->put(s.chat, u"m1"_s);
    // A jump stored for this chat is taken at start, so the screen does not count as at the end.
    s.start({message(u"m1"_s, 1)});
    EXPECT_TRUE(s.state->openedAtJump());
    EXPECT_FALSE(s.state->atEnd());
    // After 200 ms the jump is removed from the store and no longer pending.
    s.clock.pump(200);
    EXPECT_FALSE(s.jumps->state().contains(s.chat));
    EXPECT_FALSE(s.state->jumpPending());
}

// A paste or a drop may carry files nobody meant to send (a page's copy handler can put any
// local file on the clipboard): they go only as the send-files box answers.
TEST(ChatScreenFiles, FilesWaitForTheBoxAndGoAsItChose) {
    Screen screen;
    screen.start();
    const QList<DesktopFile> files{{u"/tmp/a.png"_s, u"a.png"_s, 10}, {u"/tmp/b.pdf"_s, u"b.pdf"_s, 20}};
    // Gathers the files sent through both sendImage and sendFile, from their second argument.
    const auto sentFiles = [&] {
        QList<OutgoingFile> out;
        for (const auto& op : {u"sendImage"_s, u"sendFile"_s})
            for (const auto& c : screen.service->callsOf(op)) out.append(c.arg<OutgoingFile>(1));
        return out;
    };
    // Cancelled: nothing is sent and the input gets back what was written.
    screen.input.type(u"  hello "_s);
    screen.host.boxAnswer = [](const QList<DesktopFile>&) { return std::optional<SendFilesChoice>(); };
    testsupport::runTask(screen.state->sendDesktopFiles(files, false, true));
    EXPECT_EQ(screen.host.boxed, QList<QList<DesktopFile>>{files});
    // The box is offered the input's text trimmed of spaces as the caption, while a cancel leaves
    // the input exactly as typed.
    EXPECT_EQ(screen.host.boxCaptions, QStringList{u"hello"_s}) << "the input's text is the proposed caption";
    EXPECT_TRUE(sentFiles().isEmpty());
    EXPECT_EQ(screen.input.value, u"  hello "_s);

    // Sent as chosen: the box's order and caption, no album without "Group items", documents when asked.
    screen.host.boxAnswer = [](const QList<DesktopFile>& f) {
        // The answer swaps the two files and gives the caption "cap"; the test expects no album
        // and documents from it.
        return std::optional(SendFilesChoice{{f[1], f[0]}, false, true, u"cap"_s});
    };
    testsupport::runTask(screen.state->sendDesktopFiles(files, false, true));
    const auto sent = sentFiles();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_TRUE(screen.service->callsOf(u"sendImage"_s).isEmpty()) << "a picture chosen as a document";
    const auto first = std::find_if(sent.begin(), sent.end(), [](const auto& f) { return f.name == u"b.pdf"_s; });
    const auto second = std::find_if(sent.begin(), sent.end(), [](const auto& f) { return f.name == u"a.png"_s; });
    ASSERT_TRUE(first != sent.end() && second != sent.end());
    EXPECT_EQ(first->caption, u"cap"_s);
    EXPECT_EQ(second->caption, QString()) << "the caption goes with the first file only";
    EXPECT_TRUE(second->asFile);
    EXPECT_FALSE(first->album || second->album);
    // A send that goes through empties the input.
    EXPECT_TRUE(screen.input.value.isEmpty());
}

namespace {

// A file message with no text and an attachment of the given name.
MessagePtr fileMessage(const QString& id, const QString& name) {
    ChatMessage m = *message(id, 1);
    m.kind = MessageKind::file;
    m.text.clear();
    m.attachment.emplace();
    m.attachment->name = name;
    return std::make_shared<const ChatMessage>(m);
}

}  // namespace

TEST(ChatScreenMenu, FileActionsDownloadFirstAndHandTheHostTheFileAndItsName) {
    struct Case {
        MessageAction action;
        QString call;
    };
    // Each action downloads first and then hands the host the local path. Show and save-as also
    // get the file name; copy-image gets only the path.
    const Case cases[] = {
        {MessageAction::showInFolder, u"show /cache/abc report.pdf"_s},
        {MessageAction::saveAs, u"saveAs /cache/abc report.pdf"_s},
        {MessageAction::copyImage, u"copyImage /cache/abc"_s},
    };
    for (const auto& c : cases) {
        Screen s;
        const auto m = fileMessage(u"f1"_s, u"report.pdf"_s);
        s.start({m});
        s.service->willReturn(u"downloadAttachment"_s, u"/cache/abc"_s);
        async::detach(s.state->act(m, c.action));
        EXPECT_EQ(s.host.files, QStringList{c.call}) << c.call.toStdString();
        // A failed download is told and hands the host nothing.
        s.host.files.clear();
        // A failed download reaches the host as one snack and no file.
        s.service->willFail(u"downloadAttachment"_s, ChatException(ChatError::network));
        async::detach(s.state->act(m, c.action));
        EXPECT_TRUE(s.host.files.isEmpty());
        EXPECT_EQ(s.host.snacks.size(), 1);
    }
}

TEST(ChatScreenMenu, CancelDownloadIsOfferedWhileTheScreenFetchesTheFile) {
    Screen s;
    const auto m = fileMessage(u"f1"_s, u"big.iso"_s);
    s.start({m});
    // willHold keeps downloadAttachment pending until the gate is released or failed.
    auto gate = s.service->willHold(u"downloadAttachment"_s);
    async::detach(s.state->act(m, MessageAction::showInFolder));
    // While the download is held, the menu reports it as downloading, which offers cancel.
    const auto held = testsupport::runTask(s.state->menuFacts(m, {}));
    EXPECT_TRUE(held.downloading);
    async::detach(s.state->act(m, MessageAction::cancelDownload));
    ASSERT_EQ(s.service->callsOf(u"cancelDownload"_s).size(), 1);
    // cancelDownload is called with the message id.
    EXPECT_EQ(s.service->callsOf(u"cancelDownload"_s)[0].arg<QString>(0), u"f1"_s);
    gate.fail(ChatException(ChatError::unknown));
    // Once the held download fails, the menu no longer reports it as downloading.
    EXPECT_FALSE(testsupport::runTask(s.state->menuFacts(m, {})).downloading);
}

TEST(ChatScreenMenu, RetrySendsAFailedMessageAgain) {
    Screen s;
    ChatMessage failed = *message(u"$e"_s, 1, true);
    failed.localId = u"txn1"_s;
    failed.status = MessageStatus::error;
    const auto m = std::make_shared<const ChatMessage>(failed);
    s.start({m});
    async::detach(s.state->act(m, MessageAction::retry));
    ASSERT_EQ(s.service->callsOf(u"retrySend"_s).size(), 1);
    // retry passes the failed message's localId as the second argument of retrySend.
    EXPECT_EQ(s.service->callsOf(u"retrySend"_s)[0].arg<QString>(1), u"txn1"_s);
}

TEST(ChatScreenMenu, QuoteTakesTheSelectionElseThePickedPart) {
    Screen s;
    const auto m = message(u"m1"_s, 1);
    s.start({m});
    // A selected part passed with the action is taken as the quote without asking the host.
    async::detach(s.state->act(m, MessageAction::quote, {u"of m1"_s}));
    EXPECT_EQ(s.input.reply, m);
    EXPECT_EQ(s.state->replyQuote(), (TelegramQuote{u"of m1"_s, 5}));
    s.state->setReply(nullptr);
    // Without a selection the host's quote picker answers; a missing answer leaves no reply
    // target.
    s.host.quoteAnswer = TelegramQuote{u"text"_s, 0};
    async::detach(s.state->act(m, MessageAction::quote));
    EXPECT_EQ(s.state->replyQuote(), (TelegramQuote{u"text"_s, 0}));
    // Cancelling the picker leaves the input as it was.
    s.state->setReply(nullptr);
    s.host.quoteAnswer.reset();
    async::detach(s.state->act(m, MessageAction::quote));
    EXPECT_EQ(s.state->replyTarget(), nullptr);
}

TEST(ChatScreenMenu, FavouriteStickersAreAddedFromTheirPackAndRemovedByReference) {
    ChatMessage st = *message(u"s1"_s, 1);
    st.kind = MessageKind::sticker;
    st.sticker = StickerRef{u"cats"_s, u"7"_s};
    const auto m = std::make_shared<const ChatMessage>(st);
    Sticker cat;
    cat.id = u"7"_s;
    cat.pack = u"cats"_s;
    cat.mxc = u"mxc://x/cat"_s;
    StickerPack pack;
    pack.name = u"cats"_s;
    pack.stickers = {cat};
    {
        Screen s;
        s.start({m});
        // Faving looks the sticker up in its pack, then saves the shelf once with it as a
        // favorite.
        s.service->willReturn(u"stickerPack"_s, StickerPackState{StickerPackReady{pack}});
        async::detach(s.state->act(m, MessageAction::faveSticker));
        ASSERT_EQ(s.service->callsOf(u"saveStickerShelf"_s).size(), 1);
        const auto saved = s.service->callsOf(u"saveStickerShelf"_s)[0].arg<StickerShelf>(0);
        EXPECT_TRUE(saved.isFavorite(*st.sticker));
        EXPECT_EQ(s.host.snacks, QStringList{u"Sticker added to Favorites."_s});
        EXPECT_EQ(s.host.stickerChanges, 1);
        s.service->willReturn(u"stickerShelf"_s, saved);
        // The menu facts read the saved shelf, so the sticker now shows as a favorite.
        EXPECT_EQ(testsupport::runTask(s.state->menuFacts(m, {})).stickerFavorite, true);
    }
    {
        Screen s;
        s.start({m});
        s.service->willReturn(u"stickerShelf"_s, StickerShelf{}.withFavorite(cat));
        async::detach(s.state->act(m, MessageAction::unfaveSticker));
        ASSERT_EQ(s.service->callsOf(u"saveStickerShelf"_s).size(), 1);
        EXPECT_FALSE(s.service->callsOf(u"saveStickerShelf"_s)[0].arg<StickerShelf>(0).isFavorite(*st.sticker));
        // Unfaving removes the sticker by its pack and id without fetching the pack.
        EXPECT_TRUE(s.service->callsOf(u"stickerPack"_s).isEmpty());
        EXPECT_EQ(s.host.snacks, QStringList{u"Sticker removed from Favorites."_s});
    }
    {
        Screen s;  // a pack without the sticker
        s.start({m});
        s.service->willReturn(u"stickerPack"_s, StickerPackState{StickerPackReady{}});
        async::detach(s.state->act(m, MessageAction::faveSticker));
        // A pack without the sticker saves nothing and shows "No stickers found".
        EXPECT_TRUE(s.service->callsOf(u"saveStickerShelf"_s).isEmpty());
        EXPECT_EQ(s.host.snacks, QStringList{u"No stickers found"_s});
    }
}
