/*
 * Tests how ChatActions turns chosen chats into chat service calls and host messages, with
 * FakeChatService recording every call and FakeHost recording what the user would see. Each test
 * builds an Actions bundle, runs one action to completion with runTask, then checks the recorded
 * call ids, snacks and notices. The tests cover stopping a batch at the first failure, the confirm
 * step, pin limits and order, pins kept in a user folder, archive and its undo, folder size
 * limits, and the marked names in folder messages.
 */
#include "features/chat_list/chat_actions.h"
#include "tests/support/fake_chat_service.h"
#include "platform/async/sleep.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testsupport::runTask;

namespace {

// ActionHost that records rather than shows. The snacks and notices lists hold every text in
// order, and snackAction keeps only the latest snack's action so a test can tap undo. answer is
// what every confirm returns, and selectionEnds counts endSelection calls.
struct FakeHost final : ActionHost {
    QStringList snacks, notices;
    std::function<void()> snackAction;
    bool answer = true;
    int selectionEnds = 0;
    bool mounted() const override { return true; }
    UiLanguage language() const override { return UiLanguage::english; }
    void endSelection() override { ++selectionEnds; }
    void snack(const QString& text, const QString&, const QString&, std::function<void()> action) override {
        snacks << text;
        snackAction = std::move(action);
    }
    QCoro::Task<void> sayLimit(QString text) override {
        notices << text;
        co_return;
    }
    QCoro::Task<bool> confirm(QString, QString, QString, bool) override { co_return answer; }
    // Every mute question gets a default MuteChoice, so the mute step never stops for lack of an
    // answer.
    QCoro::Task<std::optional<MuteChoice>> askMute() override { co_return MuteChoice{}; }
};

// Builds a bare chat whose title equals its id, so ids can be read straight out of messages; the
// network defaults to ravlen.
ChatSummary chat(const QString& id, ChatNetwork network = ChatNetwork::ravlen) {
    ChatSummary c;
    c.id = id;
    c.title = id;
    c.network = network;
    return c;
}

// Members are built in declaration order, so service, host, changes and muted all exist before
// ChatActions is built last and holds them. The two lambdas stand in for the mute and folder
// writers: they only record the chat id or the change.
struct Actions {
    std::shared_ptr<testsupport::FakeChatService> service = std::make_shared<testsupport::FakeChatService>();
    FakeHost host;
    QList<FolderChanges::Change> changes;
    QStringList muted;
    ChatActions actions{service, host,
                        [this](QString id, bool, MuteChoice) -> QCoro::Task<void> {
                            muted << id;
                            co_return;
                        },
                        [this](FolderChanges::Change change) -> QCoro::Task<void> {
                            changes << change;
                            co_return;
                        }};

    // Lists the first argument, the chat id, of each recorded call to op, in call order.
    QStringList calls(const QString& op) const {
        QStringList out;
        for (const auto& c : service->callsOf(op)) out << c.arg<QString>(0);
        return out;
    }
};

}  // namespace

TEST(ChatActions, StopAtTheFirstFailureAndTellWhatWasDone) {
    Actions a;
    // The first clearHistory answers true and the next one throws, so "one" succeeds and "two"
    // fails.
    a.service->willReturn(u"clearHistory"_s, true);
    a.service->willFail(u"clearHistory"_s, ChatException(ChatError::notAllowed));
    runTask(a.actions.clearChats({chat(u"one"_s), chat(u"two"_s), chat(u"three"_s)}));
    EXPECT_EQ(a.calls(u"clearHistory"_s), (QStringList{u"one"_s, u"two"_s}));  // three is untouched
    ASSERT_EQ(a.host.snacks.size(), 1);                                        // the error, and no "History cleared"
    EXPECT_TRUE(a.host.snacks[0].startsWith(u"You don't have permission"_s)) << a.host.snacks[0].toStdString();
    // The error snack names the chats already cleared: only "one", because "two" failed.
    EXPECT_TRUE(a.host.snacks[0].endsWith(u"Done: one"_s)) << a.host.snacks[0].toStdString();
}

TEST(ChatActions, ClearHistoryTellsSuccessOnlyWhenEveryCallSucceeded) {
    Actions a;
    a.service->alwaysReturn(u"clearHistory"_s, true);
    runTask(a.actions.clearChats({chat(u"one"_s), chat(u"two"_s)}));
    EXPECT_EQ(a.host.snacks, QStringList{u"History cleared"_s});
    // Unconfirmed: nothing happens and the selection stays.
    Actions b;
    // confirm now answers false, so the action must return before any service call and before the
    // selection is ended.
    b.host.answer = false;
    runTask(b.actions.clearChats({chat(u"one"_s)}));
    EXPECT_TRUE(b.calls(u"clearHistory"_s).isEmpty());
    EXPECT_EQ(b.host.selectionEnds, 0);
}

TEST(ChatActions, PinRules) {
    // One pin scenario: the place and the tab's current pin count go into pinChats, and pinned and
    // notices hold the expected setPinned ids and notice count.
    struct Case {
        const char* name;
        ChatListPlace place;
        int pinnedInTab;
        QList<ChatSummary> chats;
        QStringList pinned;  // setPinned calls in order
        int notices;
    };
    // Already pinned, so a selection made only of it takes the unpin path.
    ChatSummary ownPinned = chat(u"p"_s);
    ownPinned.isPinned = true;
    const Case cases[] = {
        // Each new pin goes on top, so the first chosen is pinned last.
        {"own chats in reverse order", {}, 0, {chat(u"a"_s), chat(u"b"_s)}, {u"b"_s, u"a"_s}, 0},
        {"a bridged chat is told and left out",
         {},
         0,
         {chat(u"t"_s, ChatNetwork::telegram), chat(u"a"_s)},
         {u"a"_s},
         1},
        {"over a hundred pins: nothing", {}, 98, {chat(u"a"_s), chat(u"b"_s), chat(u"c"_s)}, {}, 1},
        {"two more fit", {}, 98, {chat(u"a"_s), chat(u"b"_s)}, {u"b"_s, u"a"_s}, 0},
        {"all pinned: unpin", {}, 1, {ownPinned}, {u"p"_s}, 0},
        {"a Telegram folder: only the notice", {.telegramFolder = ChatFolder{}}, 0, {chat(u"a"_s)}, {}, 1},
    };
    // A fresh Actions per case keeps the recorded calls of one case out of the next.
    for (const auto& c : cases) {
        Actions a;
        // The limit cases below work by count. With 98 pins, 3 more make 101, which the cases
        // expect to be refused whole with one notice. 2 more make exactly 100, and both are
        // pinned.
        runTask(a.actions.pinChats(c.chats, {c.place, c.pinnedInTab, {}}));
        EXPECT_EQ(a.calls(u"setPinned"_s), c.pinned) << c.name;
        EXPECT_EQ(a.host.notices.size(), c.notices) << c.name;
    }
    // Unpinning passes false.
    Actions a;
    // With one pin in the tab and the only chosen chat already pinned, the unpin path is taken;
    // argument 1 of setPinned is the pinned flag.
    runTask(a.actions.pinChats({ownPinned}, {{}, 1, {}}));
    EXPECT_FALSE(a.service->callsOf(u"setPinned"_s)[0].arg<bool>(1));
}

TEST(ChatActions, UserFolderPinsGoToTheFolder) {
    Actions a;
    ChatFolder folder;
    folder.id = u"f"_s;
    folder.chats = {u"a"_s};
    // A place with a user folder keeps pins in the folder document, not in the service.
    runTask(a.actions.pinChats({chat(u"a"_s)}, {{.folder = folder}, 0, {}}));
    EXPECT_TRUE(a.calls(u"setPinned"_s).isEmpty());
    ASSERT_EQ(a.changes.size(), 1);
    ChatFolders document;
    document.folders << folder;
    // A change is a function from the folder document to a new one; applied to a document holding
    // the folder, it has to list "a" as pinned.
    EXPECT_EQ(a.changes[0](document).folders[0].pinned, QStringList{u"a"_s});
}

TEST(ChatActions, ArchiveUndoGivesThePinsBackAndShowsItsFailure) {
    Actions a;
    ChatSummary first = chat(u"a"_s), second = chat(u"b"_s);
    first.isPinned = second.isPinned = true;
    // Both chats are pinned, so undo has to restore their pins as well as unarchive them.
    runTask(a.actions.archiveChats({first, second}, {}));
    EXPECT_EQ(a.calls(u"setArchived"_s), (QStringList{u"a"_s, u"b"_s}));
    ASSERT_EQ(a.host.snacks, QStringList{u"Chats archived."_s});
    ASSERT_TRUE(a.host.snackAction);
    // Runs the undo. Its work continues asynchronously, so the next task polls every 5 ms until
    // both setPinned calls have been recorded.
    a.host.snackAction();
    ASSERT_TRUE(testsupport::runTask([](Actions* a) -> QCoro::Task<bool> {
        while (a->calls(u"setPinned"_s).size() < 2) co_await async::sleep(std::chrono::milliseconds(5));
        co_return true;
    }(&a)));
    // The undo unarchives both chats, and the recorded calls show it: a, b archived, then a, b
    // again.
    EXPECT_EQ(a.calls(u"setArchived"_s), (QStringList{u"a"_s, u"b"_s, u"a"_s, u"b"_s}));
    EXPECT_EQ(a.calls(u"setPinned"_s), (QStringList{u"b"_s, u"a"_s}));  // the first chosen ends on top

    // A failed undo is shown: the chats did not come back.
    Actions b;
    runTask(b.actions.archiveChats({first}, {}));
    // The failure is set after the archive has finished, so only the undo's setArchived throws.
    b.service->willFail(u"setArchived"_s, ChatException(ChatError::network));
    b.host.snackAction();
    // Lets the undo run far enough to post its snack; the check is that the second snack is not
    // the archived message.
    QCoreApplication::processEvents();
    ASSERT_EQ(b.host.snacks.size(), 2);
    EXPECT_NE(b.host.snacks[1], u"Chat archived."_s);
}

TEST(ChatActions, ArchivingLeavesOutTheSavedAndServiceChats) {
    Actions a;
    ChatSummary saved = chat(u"s"_s);
    saved.isSaved = true;
    // A saved chat is the only chosen one, so nothing is archived and no snack appears.
    runTask(a.actions.archiveChats({saved}, {}));
    EXPECT_TRUE(a.calls(u"setArchived"_s).isEmpty());
    EXPECT_TRUE(a.host.snacks.isEmpty());
}

TEST(ChatActions, FolderLimitsAreCheckedBeforeWriting) {
    ChatFolder full;
    full.id = u"f"_s;
    full.name = u"Work"_s;
    // The folder holds 199 chats, c0 through c198.
    for (int i = 0; i < 199; ++i) full.chats << u"c%1"_s.arg(i);
    {
        Actions a;
        // c0 is already in the folder, so only x and y are new: 199 + 2 = 201, over 200. The whole
        // add is refused with one notice and no change.
        runTask(a.actions.addToFolder({chat(u"c0"_s), chat(u"x"_s), chat(u"y"_s)}, full));
        EXPECT_EQ(a.host.notices, QStringList{u"A folder can hold up to 200 chats."_s});
        EXPECT_TRUE(a.changes.isEmpty());
    }
    {
        Actions a;
        // 199 + 1 = 200 fits, so one change is written and the snack names the chat and the folder
        // in bold.
        runTask(a.actions.addToFolder({chat(u"x"_s)}, full));
        EXPECT_EQ(a.changes.size(), 1);
        ASSERT_EQ(a.host.snacks.size(), 1);
        EXPECT_EQ(a.host.snacks[0], chat_actions::bold(u"x"_s) + u" added to "_s + chat_actions::bold(u"Work"_s));
    }
    {
        // Showing more than 200 bridged chats on All is refused before writing, not cut after.
        ChatFolders document;
        for (int i = 0; i < 199; ++i) document.mainChats << u"m%1"_s.arg(i);
        Actions a;
        // 199 chats already on All plus 2 bridged chats makes 201, so the request is refused
        // before any change is written.
        runTask(a.actions.showOnMain({chat(u"x"_s, ChatNetwork::telegram), chat(u"y"_s, ChatNetwork::telegram)}, true,
                                     document));
        EXPECT_EQ(a.host.notices.size(), 1);
        EXPECT_TRUE(a.changes.isEmpty());
        EXPECT_TRUE(a.host.snacks.isEmpty());
    }
}

TEST(ChatActions, FolderToastMarksNamesAndDropsTheirNuls) {
    ChatFolder folder;
    folder.id = u"f"_s;
    // The NUL characters in the folder and person names must be gone from the pieces checked
    // below.
    folder.name = u"Wo"_s + QChar(0) + u"rk"_s;
    ChatSummary person = chat(u"p"_s);
    person.isDirect = true;
    person.title = u"An"_s + QChar(0) + u"na"_s;
    // Formats the count for more than one chat; the second toast expects "2 chats" from it.
    const auto count = [](qint64 n) -> QString { return QString::number(n) + u" chats"_s; };
    // With one direct chat, the toast names the person; the true flag gives the adding wording.
    const QString one = chat_actions::folderToast(UiLanguage::english, {person}, folder, true, count);
    // markedPieces alternates text outside and inside the marks. It begins and ends outside, and a
    // side with no text is a null QString.
    EXPECT_EQ(chat_actions::markedPieces(one),
              (QStringList{u"Chat with "_s, u"Anna"_s, u" added to "_s, u"Work"_s, QString()}));
    // Two chats are counted rather than named, so the marked piece is the count text; the false
    // flag gives the removing wording in Russian.
    const QString many = chat_actions::folderToast(UiLanguage::russian, {person, chat(u"q"_s)}, folder, false, count);
    EXPECT_EQ(chat_actions::markedPieces(many),
              (QStringList{QString(), u"2 chats"_s, u" исключены из "_s, u"Work"_s, u"."_s}));
}
