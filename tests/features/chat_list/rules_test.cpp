/*
 * Table-driven checks of the chat list's pure rules: which actions a selection offers and in what
 * order chats were chosen, which swipe a row gets, how list keys are decided, where a released tab
 * slide settles, how many archived chats the desktop archive row names, and how a failed own last
 * message changes a tile. Each test builds plain ChatSummary values, calls one free function or
 * small class, and compares the result with expected values, so no service or widget is involved.
 */
#include "features/chat_list/chat_selection.h"
#include "features/chat_list/chat_tile.h"
#include "features/chat_list/list_keys.h"
#include "features/chat_list/list_rows.h"
#include "features/chat_list/tab_slide.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using chat_selection::Action;
using chat_selection::RowSwipe;

namespace {

// Builds a chat whose title equals its id, so each case sets only the fields it tests and leaves
// the rest at their defaults.
ChatSummary chat(const QString& id) {
    ChatSummary c;
    c.id = id;
    c.title = id;
    return c;
}

}  // namespace

TEST(ChatSelection, OrderOfChoosingAndGoneChats) {
    ChatSelection s;
    s.toggle(u"b"_s);
    s.toggle(u"a"_s);
    s.toggle(u"c"_s);
    s.toggle(u"a"_s);  // a second tap takes it out
    // After b, a, c, a the selection holds b then c: taking a out leaves no gap and keeps the
    // order of first choosing.
    EXPECT_EQ(s.selectedIds(), (QStringList{u"b"_s, u"c"_s}));
    // The chosen chats in the order of choosing; ids no longer listed are skipped.
    EXPECT_EQ(s.chosenOf({chat(u"c"_s), chat(u"a"_s)}).size(), 1);
    // The list gives c before b, yet b comes first because it was chosen before c.
    EXPECT_EQ(s.chosenOf({chat(u"c"_s), chat(u"b"_s)}).first().id, u"b"_s);
    // end reports true when it cleared a non-empty selection; the second call finds nothing left
    // and returns false.
    EXPECT_TRUE(s.end());
    EXPECT_FALSE(s.end());  // nothing to end: nothing to redraw
}

TEST(ChatSelection, BarFollowsTheChosenChats) {
    ChatSummary muted = chat(u"m"_s);
    muted.isMuted = true;
    ChatSummary unread = chat(u"u"_s);
    unread.unreadCount = 2;
    ChatSummary saved = chat(u"s"_s);
    saved.isSaved = true;
    ChatSummary archived = chat(u"z"_s);
    archived.isLowPriority = true;
    ChatSummary tg = chat(u"t"_s);
    tg.network = ChatNetwork::telegram;
    ChatFolder folder;
    folder.id = u"f"_s;
    // Each case pairs the chosen chats, the list place and whether a tab strip is shown with the
    // expected bar buttons and overflow items, compared in order.
    struct Case {
        const char* name;
        QList<ChatSummary> chosen;
        ChatListPlace place;
        bool tabStrip;
        QList<Action> bar, more;
    };
    // Compared with the first case, a tab strip puts archive on the bar in place of pin and moves
    // pin to the head of the menu. A muted chat swaps mute for unmute and an unread one swaps
    // unread for read. Saved messages lose archive and delete, a low-priority chat offers
    // unarchive, a telegram chat adds showOnMain, and a folder place offers removeFromFolder
    // instead of addToFolder.
    const Case cases[] = {
        {"one plain chat, no tabs",
         {chat(u"a"_s)},
         {},
         false,
         {Action::pin, Action::mute, Action::del},
         {Action::archive, Action::addToFolder, Action::unread, Action::clear}},
        {"with tabs: archive on the bar, pin in the menu",
         {chat(u"a"_s)},
         {},
         true,
         {Action::mute, Action::archive, Action::del},
         {Action::pin, Action::addToFolder, Action::unread, Action::clear}},
        {"a muted and an unread chat",
         {muted, unread},
         {},
         true,
         {Action::unmute, Action::archive, Action::del},
         {Action::pin, Action::addToFolder, Action::read, Action::clear}},
        {"saved messages cannot be deleted or archived",
         {saved},
         {},
         true,
         {Action::mute},
         {Action::pin, Action::addToFolder, Action::unread, Action::clear}},
        {"an archived chat unarchives",
         {archived},
         {},
         true,
         {Action::mute, Action::unarchive, Action::del},
         {Action::pin, Action::addToFolder, Action::unread, Action::clear}},
        {"a bridged chat can be shown in All",
         {tg},
         {},
         true,
         {Action::mute, Action::archive, Action::del},
         {Action::pin, Action::addToFolder, Action::showOnMain, Action::unread, Action::clear}},
        {"in a folder: remove from it",
         {chat(u"a"_s)},
         {.folder = folder},
         true,
         {Action::mute, Action::archive, Action::del},
         {Action::pin, Action::removeFromFolder, Action::unread, Action::clear}},
        {"every chosen chat gone", {}, {}, false, {Action::pin, Action::mute}, {Action::addToFolder}},
    };
    for (const auto& c : cases) {
        // The 5 passed is above the one or two chats chosen, so the folder case still offers
        // removeFromFolder.
        const auto facts = chat_selection::factsOf(c.chosen, c.place, 5, ChatFolders{});
        EXPECT_EQ(chat_selection::barButtons(facts, c.tabStrip), c.bar) << c.name;
        EXPECT_EQ(chat_selection::moreItems(facts, c.tabStrip), c.more) << c.name;
    }
    // Choosing every chat of a folder's tab offers no "Remove from folder".
    const auto all = chat_selection::factsOf({chat(u"a"_s)}, {.folder = folder}, 1, ChatFolders{});
    // With 1 passed for one chosen chat, that chat is the whole tab, so removable is false.
    EXPECT_FALSE(all.removable);
}

TEST(ChatSelection, RowSwipes) {
    ChatSummary pinned = chat(u"p"_s);
    pinned.isPinned = true;
    ChatSummary unread = chat(u"u"_s);
    unread.unreadCount = 1;
    ChatSummary saved = chat(u"s"_s);
    saved.isSaved = true;
    ChatSummary muted = chat(u"m"_s);
    muted.isMuted = true;
    ChatFolder folder;
    folder.id = u"f"_s;
    struct Case {
        const char* name;
        ChatSwipe setting;
        ChatListPlace place;
        ChatSummary chat;
        RowSwipe swipe;
    };
    // The archive place overrides the setting: a pinned chat with the pin setting still swipes to
    // unarchive. Elsewhere pin and read follow the chat's state, archive gives none in a folder or
    // on saved messages, delete gives none on saved messages, and the folders setting gives none.
    const Case cases[] = {
        {"archive everywhere in the archive", ChatSwipe::pin, ChatListPlace::archivePlace(), pinned,
         RowSwipe::unarchive},
        {"pin", ChatSwipe::pin, {}, chat(u"a"_s), RowSwipe::pin},
        {"unpin", ChatSwipe::pin, {}, pinned, RowSwipe::unpin},
        {"read", ChatSwipe::read, {}, unread, RowSwipe::read},
        {"unread", ChatSwipe::read, {}, chat(u"a"_s), RowSwipe::unread},
        {"archive on All", ChatSwipe::archive, {}, chat(u"a"_s), RowSwipe::archive},
        {"no archive swipe in a folder", ChatSwipe::archive, {.folder = folder}, chat(u"a"_s), RowSwipe::none},
        {"no archive swipe on saved messages", ChatSwipe::archive, {}, saved, RowSwipe::none},
        {"unmute", ChatSwipe::mute, {}, muted, RowSwipe::unmute},
        {"no delete of saved messages", ChatSwipe::delete_, {}, saved, RowSwipe::none},
        {"folders switch tabs instead", ChatSwipe::folders, {}, chat(u"a"_s), RowSwipe::none},
    };
    for (const auto& c : cases) EXPECT_EQ(chat_selection::rowSwipe(c.setting, c.place, c.chat), c.swipe) << c.name;
}

TEST(ListKeys, Table) {
    using Kind = ListKeyAction::Kind;
    // three has three tabs and two pins; one has only all and three pins, so there Control+digit
    // opens a pin instead of a tab.
    const ListKeyContext three{.tabIds = {u"all"_s, u"f1"_s, u"f2"_s}, .tab = u"all"_s, .pinnedCount = 2};
    const ListKeyContext one{.tabIds = {u"all"_s}, .tab = u"all"_s, .pinnedCount = 3};
    struct Case {
        const char* name;
        ListKey key;
        ListKeyContext context;
        Kind kind;
        bool handled;
        QString tab = {};
    };
    // handled false lets the key go on to other widgets; handled true with none takes it and does
    // nothing. With three tabs Control+3 gives f2, Control+5 is past the end and is taken, and
    // Control+8 goes to the last tab. Repeated and number-pad digits are not handled, while a held
    // Alt+Down keeps stepping.
    const Case cases[] = {
        {"Alt+Down steps", {.key = Qt::Key_Down, .alt = true}, three, Kind::step, true},
        {"held down it keeps stepping", {.key = Qt::Key_Down, .alt = true, .repeat = true}, three, Kind::step, true},
        {"Control+Shift+Page Down steps too",
         {.key = Qt::Key_PageDown, .control = true, .shift = true},
         three,
         Kind::step,
         true},
        {"Control+Alt+Down goes on", {.key = Qt::Key_Down, .control = true, .alt = true}, three, Kind::none, false},
        {"Control+Shift+Down: the next tab",
         {.key = Qt::Key_Down, .control = true, .shift = true},
         three,
         Kind::selectTab,
         true,
         u"f1"_s},
        {"Control+Shift+Up on the first tab goes on",
         {.key = Qt::Key_Up, .control = true, .shift = true},
         three,
         Kind::none,
         false},
        {"Control+R with nothing hovered goes on", {.key = Qt::Key_R, .control = true}, three, Kind::none, false},
        {"Control+L without a passcode goes on", {.key = Qt::Key_L, .control = true}, three, Kind::none, false},
        {"Control+L locks", {.key = Qt::Key_L, .control = true}, {.passcodeSet = true}, Kind::lock, true},
        {"Control+3 with three tabs", {.key = Qt::Key_3, .control = true}, three, Kind::selectTab, true, u"f2"_s},
        {"Control+5 with three tabs: taken, nothing", {.key = Qt::Key_5, .control = true}, three, Kind::none, true},
        {"Control+8: the last tab", {.key = Qt::Key_8, .control = true}, three, Kind::selectTab, true, u"f2"_s},
        {"Control+3 without folders: the third pin", {.key = Qt::Key_3, .control = true}, one, Kind::openPinned, true},
        {"Control+9 without an archive: taken, nothing", {.key = Qt::Key_9, .control = true}, three, Kind::none, true},
        {"Control+0: saved messages", {.key = Qt::Key_0, .control = true}, three, Kind::openSaved, true},
        {"a held digit acts once", {.key = Qt::Key_1, .control = true, .repeat = true}, three, Kind::none, false},
        {"number pad digits are other keys",
         {.key = Qt::Key_1, .control = true, .keypad = true},
         three,
         Kind::none,
         false},
    };
    for (const auto& c : cases) {
        const auto action = list_keys::decide(c.key, c.context);
        EXPECT_EQ(action.kind, c.kind) << c.name;
        EXPECT_EQ(action.handled, c.handled) << c.name;
        EXPECT_EQ(action.tab, c.tab) << c.name;
    }
}

TEST(TabSlide, Release) {
    // With w = 400 a third is 133.3, so -134 switches and -130 stays; half is 200, so a caught
    // slider at -190 moving slowly stays.
    const double w = 400;
    struct Case {
        const char* name;
        double slider, velocity;
        bool caught;
        bool stay;
        double target;
    };
    // A caught, fast slide follows the fling's direction: -200 flung at +1600 returns to 0, while
    // +100 flung at +1600 goes on to +w. An uncaught fling at 3600 switches although -40 is short
    // of a third.
    const Case cases[] = {
        {"a third switches without velocity", -134, 0, false, false, -w},
        {"short of a third stays", -130, 0, false, true, 0},
        {"a fast fling switches whatever its direction", -40, 3600, false, false, -w},
        {"caught, a fast fling against the offset returns", -200, 1600, true, true, 0},
        {"caught, a fast fling along the offset switches", 100, 1600, true, false, w},
        {"caught and slow: half decides", -190, 100, true, true, 0},
    };
    for (const auto& c : cases) {
        const auto r = tab_slide::release(c.slider, w, c.velocity, 1, c.caught);
        EXPECT_EQ(r.stay, c.stay) << c.name;
        EXPECT_EQ(r.target, c.target) << c.name;
        EXPECT_GE(r.durationMs, 150) << c.name;
        EXPECT_LE(r.durationMs, 600) << c.name;
    }
    // For -134 the remaining distance is 266 of 400, so the duration is (0.665 + 1) * 100 = 166.5,
    // rounded to 167 ms.
    EXPECT_EQ(tab_slide::release(-134, w, 0, 1, false).durationMs, int(std::round(((w - 134) / w + 1) * 100)));
    // The quintic ease-out is 1 - (1 - t)^5, so at t = 0.5 it is 1 - 1/32.
    EXPECT_DOUBLE_EQ(tab_slide::quinticOut(0.5), 1 - 1.0 / 32);
    EXPECT_EQ(tab_slide::neighbourOf(0, 10, 3), -1);  // right on the first tab moves nothing
    // A negative drag on the first of three tabs leads to tab 1; on the last tab, 2, there is no
    // next one and the result is -1.
    EXPECT_EQ(tab_slide::neighbourOf(0, -10, 3), 1);
    EXPECT_EQ(tab_slide::neighbourOf(2, -10, 3), -1);
}

TEST(ArchiveRow, DesktopNames) {
    const QDateTime base = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    const auto chats = [&](int n) {
        QList<ChatSummary> out;
        for (int i = 0; i < n; ++i) {
            ChatSummary c = chat(u"c%1"_s.arg(i));
            c.lastActivity = base.addSecs(i);  // later ones are newer
            out << c;
        }
        return out;
    };
    struct Case {
        int count, named, leftOut;
    };
    // At most eight chats are named and a single leftover is never left out alone: nine chats name
    // seven and leave two, ten name eight and leave two, twenty name eight and leave twelve, two
    // name both.
    for (const Case c : {Case{2, 2, 0}, Case{9, 7, 2}, Case{10, 8, 2}, Case{20, 8, 12}}) {
        const auto names = list_rows::desktopArchiveNames(chats(c.count));
        EXPECT_EQ(names.named.size(), c.named) << c.count;
        EXPECT_EQ(names.leftOut, c.leftOut) << c.count;
    }
    // Newest first whatever the list order.
    EXPECT_EQ(list_rows::desktopArchiveNames(chats(3)).named.first().id, u"c2"_s);
}

// An own last message that did not go out marks the row instead of its ticks and counters.
TEST(ChatTileFace, AFailedOwnLastMessageMarksTheRow) {
    struct Case {
        const char* name;
        bool mine;
        MessageStatus status;
        int unread;
        TileFace::Trailing trailing;
        TileFace::Ticks ticks;
    };
    // An own message with error or failed status replaces both ticks and counters with the failed
    // mark, even with 3 unread; sending shows sending ticks; another's failed message keeps its
    // counters.
    const Case cases[] = {
        {"not sent", true, MessageStatus::error, 0, TileFace::Trailing::failed, TileFace::Ticks::none},
        {"refused by the bridge, with unread", true, MessageStatus::failed, 3, TileFace::Trailing::failed,
         TileFace::Ticks::none},
        {"sending", true, MessageStatus::sending, 0, TileFace::Trailing::none, TileFace::Ticks::sending},
        {"another's", false, MessageStatus::error, 2, TileFace::Trailing::counters, TileFace::Ticks::none},
    };
    for (const auto& c : cases) {
        ChatSummary s = chat(u"!a:x"_s);
        LastMessage last;
        last.isMine = c.mine;
        last.text = u"hello"_s;
        last.status = c.status;
        s.lastMessage = last;
        s.unreadCount = c.unread;
        // The other arguments are the same for every case, so only mine, status and unread can
        // change the face.
        const TileFace face = chat_tile::faceOf(s, {}, UiLanguage::english, QDateTime::currentDateTime());
        EXPECT_EQ(face.trailing, c.trailing) << c.name;
        EXPECT_EQ(face.ticks, c.ticks) << c.name;
    }
}
