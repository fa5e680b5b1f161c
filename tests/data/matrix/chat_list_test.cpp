/*
 * Tests ChatList, which turns the core's synced rooms into passes of chat summaries. The helpers
 * build sync objects for the core to apply. The fixture fixes the clock, feeds per-chat unread
 * corrections and chooses the saved-messages room, and both the kept list and freshly built lists
 * read these through hooks. Rows are rendered to strings, so the main test can check that an
 * incremental pass always matches one built from nothing. Further tests check that unchanged
 * summaries keep the same object, that a closed chat's line is chosen, and that muted chats are
 * recounted.
 */
#include "service_fixture.h"

#include "data/matrix/chat_list.h"

using namespace servicetest;

namespace {

// What a row of the list shows, in list order.
QStringList rowsOf(const ChatListPass& pass) {
    // Puts every shown field of a summary on one line, with "-" for a missing value, so comparing
    // two lists compares everything a row shows.
    QStringList rows;
    for (const auto& c : pass.chats)
        rows.append(u"%1 %2 | %3 | unread %4 | pinned %5 %6 | low %7 | muted %8 until %9"_s.arg(
            c->id, c->title, c->lastMessage ? c->lastMessage->text : u"-"_s, QString::number(c->unreadCount),
            QString::number(c->isPinned), c->pinOrder ? QString::number(*c->pinOrder) : u"-"_s,
            QString::number(c->isLowPriority), QString::number(c->isMuted),
            c->mutedUntil ? c->mutedUntil->toString(Qt::ISODate) : u"-"_s));
    return rows;
}

// Wraps one room's object under rooms.join, keyed by the room id.
bj::object joined(const QString& roomId, bj::object room) {
    bj::object join;
    join[json::fromQString(roomId)] = std::move(room);
    return bj::object{{"rooms", {{"join", std::move(join)}}}};
}

// The event id is $m<n> and the timestamp is 1700000000000 + n, so a higher n is newer. The
// notification count is n % 4; for example n = 5 gives 1.
bj::object message(const QString& roomId, const QString& body, int n) {
    bj::array timeline{bj::object{{"type", "m.room.message"},
                                  {"sender", "@b:x"},
                                  {"event_id", json::toValue(u"$m%1"_s.arg(n))},
                                  {"origin_server_ts", 1700000000000 + n},
                                  {"content", {{"msgtype", "m.text"}, {"body", json::toValue(body)}}}}};
    return joined(roomId, bj::object{{"timeline", {{"events", std::move(timeline)}}},
                                     {"unread_notifications", {{"notification_count", n % 4}}}});
}

// Sends one room account-data event, used here for tags and the mute.
bj::object roomAccountData(const QString& roomId, const char* type, bj::object content) {
    bj::array events{bj::object{{"type", type}, {"content", std::move(content)}}};
    return joined(roomId, bj::object{{"account_data", {{"events", std::move(events)}}}});
}

// Without createType the room is plain; "m.space" makes it a space.
bj::object newRoom(const QString& roomId, const QString& name, const char* createType = nullptr) {
    bj::object create{{"creator", "@b:x"}};
    if (createType) create["type"] = createType;
    bj::array state{
        bj::object{{"type", "m.room.create"},
                   {"state_key", ""},
                   {"sender", "@b:x"},
                   {"event_id", json::toValue(u"$c"_s + roomId)},
                   {"content", std::move(create)}},
        bj::object{{"type", "m.room.name"},
                   {"state_key", ""},
                   {"sender", "@b:x"},
                   {"event_id", json::toValue(u"$n"_s + roomId)},
                   {"content", {{"name", json::toValue(name)}}}},
    };
    return joined(roomId, bj::object{{"state", {{"events", std::move(state)}}}});
}

// A Telegram portal room of the bridge's bot: a forum's space with portal "channel:<n>:-1", a
// topic with "channel:<n>[:<topic>]".
bj::object portalRoom(const QString& roomId, const char* portal, bool space = false) {
    // Returns only the room's body, not a whole sync, so the caller keys it under rooms.join
    // itself.
    const char* bot = "@telegram=bot:ravlen.test";
    bj::object create{{"creator", bot}};
    if (space) create["type"] = "m.space";
    bj::array state{
        bj::object{{"type", "m.room.create"},
                   {"state_key", ""},
                   {"sender", bot},
                   {"event_id", json::toValue(u"$c"_s + roomId)},
                   {"content", std::move(create)}},
        bj::object{{"type", "m.bridge"},
                   {"state_key", "ravlen.test/telegram"},
                   {"sender", bot},
                   {"event_id", json::toValue(u"$b"_s + roomId)},
                   {"content", {{"protocol", {{"id", "telegram"}}}, {"channel", {{"id", portal}}}}}},
    };
    return bj::object{{"state", {{"events", std::move(state)}}}};
}

// A saved-messages room the user created.
bj::object savedCopy(const QString& roomId) {
    // A room the user created whose creation content carries the "com.ravlen.saved" flag.
    bj::array state{bj::object{{"type", "m.room.create"},
                               {"state_key", ""},
                               {"sender", json::toValue(me)},
                               {"event_id", json::toValue(u"$c"_s + roomId)},
                               {"content", {{"creator", json::toValue(me)}, {"com.ravlen.saved", true}}}}};
    return joined(roomId, bj::object{{"state", {{"events", std::move(state)}}}});
}

// Fixture whose fields are read later through the hooks below, so changing them in a step affects
// both the kept list and any new list.
struct ChatListFixture : CoreFixture {
    // The core's time during the tests; a step moves it forward to end a mute.
    QDateTime clock = QDateTime::fromMSecsSinceEpoch(1700000000000, Qt::UTC);
    QHash<QString, int> uncounted;  // unread messages the server does not count, by chat
    std::optional<QString> savedRoom;
    std::shared_ptr<ChatList> list;

    // The hooks capture this, so they see uncounted and savedRoom as they are at each pass, not as
    // they were when the list was made.
    std::shared_ptr<ChatList> newList() {
        auto made = std::make_shared<ChatList>(core);
        made->joinCountCorrection = [this](const QString& chatId) { return uncounted.value(chatId); };
        made->savedId = [this] { return savedRoom; };
        return made;
    }

    // Replaces the core's clock before any room is applied, so mute expiry follows the test clock.
    void SetUp() override {
        CoreFixture::SetUp();
        core->now = [this] { return clock; };
        for (const char* id : {"!a:x", "!b:x", "!c:x", "!d:x"}) {
            const QString room = QString::fromLatin1(id);
            // The title uses the letter after "!": "!a:x" becomes "Room a".
            apply(newRoom(room, u"Room "_s + room.mid(1, 1)));
        }
        list = newList();
        // Takes a first pass so that every later pass on this list is an incremental one.
        list->chatsNow();
    }
};

}  // namespace

// A pass that looks again only at what moved gives the list a pass over every room from
// nothing gives, whatever moved: the changed room, its place, its pin, a room that goes.
TEST_F(ChatListFixture, APassAfterChangesEqualsOneBuiltAfresh) {
    // The mute ends 60 s after the start; a later step moves the clock 120 s on, past it.
    const qint64 muteEnd = clock.addSecs(60).toMSecsSinceEpoch();
    struct Step {
        const char* name;
        std::function<void()> change;
    };
    // Each ++n makes the next message newer than the last.
    int n = 0;
    const Step steps[] = {
        {"a message in one room", [&] { apply(message(u"!c:x"_s, u"hello"_s, ++n)); }},
        {"another message in the same room", [&] { apply(message(u"!c:x"_s, u"again"_s, ++n)); }},
        {"a room pinned moves first",
         [&] {
             apply(roomAccountData(u"!d:x"_s, "m.tag", {{"tags", {{"m.favourite", {{"order", 0.5}}}}}}));
         }},
        {"a message in the pinned room", [&] { apply(message(u"!d:x"_s, u"pinned"_s, ++n)); }},
        {"a second pinned room",
         [&] {
             apply(roomAccountData(u"!a:x"_s, "m.tag", {{"tags", {{"m.favourite", {{"order", 0.2}}}}}}));
         }},
        {"a room unpinned goes back",
         [&] {
             apply(roomAccountData(u"!d:x"_s, "m.tag", {{"tags", {{"m.lowpriority", bj::object{}}}}}));
         }},
        {"a room leaves", [&] { apply(json::parseObject(R"({"rooms": {"leave": {"!b:x": {}}}})").value()); }},
        {"a room joins", [&] { apply(newRoom(u"!e:x"_s, u"Room e"_s)); }},
        {"a space joins and is not listed", [&] { apply(newRoom(u"!s:x"_s, u"Space"_s, "m.space")); }},
        {"a forum joins: its space and two topics",
         [&] {
             bj::object join{{"!f:x", portalRoom(u"!f:x"_s, "channel:7:-1", true)},
                             {"!g:x", portalRoom(u"!g:x"_s, "channel:7")},
                             {"!h:x", portalRoom(u"!h:x"_s, "channel:7:5")}};
             apply(bj::object{{"rooms", {{"join", std::move(join)}}}});
         }},
        {"a topic's new message changes the forum summary", [&] { apply(message(u"!h:x"_s, u"news"_s, 100)); }},
        {"a saved-messages copy joins and is not listed", [&] { apply(savedCopy(u"!m:x"_s)); }},
        {"the copy becomes the saved-messages chat", [&] { savedRoom = u"!m:x"_s; }},
        {"the saved-messages chat is another room: the copy goes", [&] { savedRoom = u"!gone:x"_s; }},
        {"a mute with an end",
         [&] {
             apply(roomAccountData(u"!c:x"_s, "com.ravlen.mute", {{"until", muteEnd}}));
         }},
        {"the mute runs out with nothing synced", [&] { clock = clock.addSecs(120); }},
        {"a chat touched without a new snapshot",
         [&] {
             uncounted[u"!e:x"_s] = 3;
             core->chatsChanged().add(u"!e:x"_s);
         }},
        {"more touches than the log keeps",
         [&] {
             for (int i = 0; i < 5000; ++i) core->touch(u"!a:x"_s);
             apply(message(u"!e:x"_s, u"after many"_s, ++n));
         }},
        {"every chat touched",
         [&] {
             uncounted[u"!a:x"_s] = 2;
             core->chatsChanged().add(std::nullopt);
         }},
    };
    // After each step, compare the kept list against a new one. A second pass with nothing new
    // must return the very same object.
    for (const auto& step : steps) {
        step.change();
        const auto pass = list->chatsNow();
        const auto afresh = newList()->chatsNow();
        EXPECT_EQ(rowsOf(*pass), rowsOf(*afresh)) << step.name;
        EXPECT_EQ(list->chatsNow(), pass) << step.name << ": a pass with nothing new is the same object";
    }
    // The steps did what they say.
    const QStringList rows = rowsOf(*list->chatsNow());
    // Seven rows remain: the left room, the space and the stray copy are not listed.
    ASSERT_EQ(rows.size(), 7) << rows.join(u'\n').toStdString();
    // !a:x is pinned first. It never had a message, and its unread count of 2 comes only from the
    // correction set in the last step.
    EXPECT_TRUE(rows[0].startsWith(u"!a:x Room a | - | unread 2 | pinned 1"_s)) << rows[0].toStdString();
    // !c:x keeps its last text, and its mute has run out with the clock.
    EXPECT_TRUE(rows[1].startsWith(u"!c:x Room c | again"_s)) << rows[1].toStdString();
    EXPECT_TRUE(rows[1].endsWith(u"muted 0 until -"_s)) << rows[1].toStdString();
    // Its message used n = 4, so the server count is 4 % 4 = 0 and the 3 comes from the
    // correction.
    EXPECT_TRUE(rows[3].startsWith(u"!e:x Room e | after many | unread 3"_s)) << rows[3].toStdString();
    const auto row = [&](const QString& id) {
        for (const auto& r : rows)
            if (r.startsWith(id + u' ')) return r;
        return QString();
    };
    // The forum's space row shows the topic's new message, as does the topic row itself.
    EXPECT_TRUE(row(u"!f:x"_s).contains(u"| news |"_s)) << row(u"!f:x"_s).toStdString();
    EXPECT_TRUE(row(u"!h:x"_s).contains(u"| news |"_s)) << row(u"!h:x"_s).toStdString();
    EXPECT_TRUE(row(u"!m:x"_s).isEmpty()) << "a stray copy is no chat";
}

// Unchanged chats keep their summary objects; the changed one alone is built again.
TEST_F(ChatListFixture, OnlyTheChangedChatGetsANewSummary) {
    // Compares summaries by pointer: a changed room gets a new object, and every other keeps its
    // old one.
    const auto before = list->chatsNow();
    apply(message(u"!b:x"_s, u"hi"_s, 1));
    const auto after = list->chatsNow();
    ASSERT_NE(after, before);
    ASSERT_EQ(after->chats.size(), before->chats.size());
    for (qsizetype i = 0; i < after->chats.size(); ++i) {
        if (after->chats[i]->id == u"!b:x"_s) EXPECT_NE(after->chats[i], before->chats[i]);
        else EXPECT_EQ(after->chats[i], before->chats[i]) << after->chats[i]->id.toStdString();
    }
}

namespace {

// The notification count defaults to 0, so the rows show no unread count from the server.
bj::object timelineOf(const QString& roomId, bj::array events, int notifications = 0) {
    return joined(roomId, bj::object{{"timeline", {{"events", std::move(events)}}},
                                     {"unread_notifications", {{"notification_count", notifications}}}});
}

bj::object textEvent(const char* id, const char* sender, qint64 ts, const char* body) {
    return bj::object{{"type", "m.room.message"},
                      {"sender", sender},
                      {"event_id", id},
                      {"origin_server_ts", ts},
                      {"content", {{"msgtype", "m.text"}, {"body", body}}}};
}

// Returns a copy of the summary so the caller does not keep the pass alive.
std::optional<ChatSummary> rowOf(const ChatListPass& pass, const QString& id) {
    for (const auto& c : pass.chats)
        if (c->id == id) return *c;
    return std::nullopt;
}

// The list's line of a chat once the background look-ups it started have reported back.
QString lineSettled(ChatList& list, const QString& id) {
    list.chatsNow();
    testsupport::spinFor(std::chrono::milliseconds(50));
    const auto row = rowOf(*list.chatsNow(), id);
    if (!row) return u"(no chat)"_s;
    return row->lastMessage ? row->lastMessage->text : u"(none)"_s;
}

}  // namespace

// A last event that is no message, or that cannot be shown, stands for the newest message on
// the server among the stored events of a closed chat, or for no line at all.
TEST_F(ChatListFixture, TheLineOfAClosedChatIsItsNewestShownMessage) {
    // Each case builds a timeline for a fresh room and gives the line expected once the look-ups
    // settle.
    const qint64 t = 1700000100000;
    struct Case {
        const char* name;
        std::function<bj::array()> events;
        const char* line;
    };
    const Case cases[] = {
        {"only the room's creation and a member: no line (the empty saved-messages chat)",
         [&] {
             // Only a join of the user's own, and no message: the chat shows no line.
             return bj::array{bj::object{{"type", "m.room.member"},
                                         {"state_key", json::toValue(me)},
                                         {"sender", json::toValue(me)},
                                         {"event_id", "$join"},
                                         {"origin_server_ts", t},
                                         {"content", {{"membership", "join"}}}}};
         },
         "(none)"},
        {"the newest message deleted: the one before it",
         [&] {
             // $new is redacted, so the line falls back to "older".
             return bj::array{textEvent("$old", "@b:x", t + 1, "older"), textEvent("$new", "@b:x", t + 2, "newer"),
                              bj::object{{"type", "m.room.redaction"},
                                         {"sender", "@b:x"},
                                         {"event_id", "$red"},
                                         {"redacts", "$new"},
                                         {"origin_server_ts", t + 3},
                                         {"content", {{"redacts", "$new"}}}}};
         },
         "older"},
        {"a reaction after a message: the message",
         [&] {
             return bj::array{textEvent("$m", "@b:x", t + 1, "hello"),
                              bj::object{{"type", "m.reaction"},
                                         {"sender", "@b:x"},
                                         {"event_id", "$r"},
                                         {"origin_server_ts", t + 2},
                                         {"content",
                                          {{"m.relates_to",
                                            {{"rel_type", "m.annotation"}, {"event_id", "$m"}, {"key", "+"}}}}}}};
         },
         "hello"},
        {"a send withdrawn before it got there: the message before it",
         [&] {
             // The user's own message was withdrawn by a redaction with id "$w_cancel_send", so
             // the line falls back to the message before it.
             auto withdrawn = textEvent("$w", json::fromQString(me).c_str(), t + 2, "oops");
             withdrawn["unsigned"] = bj::object{
                 {"redacted_because", {{"event_id", "$w_cancel_send"}, {"type", "m.room.redaction"}}}};
             return bj::array{textEvent("$m", "@b:x", t + 1, "kept"), std::move(withdrawn)};
         },
         "kept"},
    };
    for (const auto& c : cases) {
        // Resets the core and makes a new list for each case, so the cases do not share the room.
        fresh();
        list = newList();
        apply(newRoom(u"!z:x"_s, u"Room z"_s));
        apply(timelineOf(u"!z:x"_s, c.events()));
        EXPECT_EQ(lineSettled(*list, u"!z:x"_s), QString::fromUtf8(c.line)) << c.name;
    }
}

// The server does not count the ordinary messages of a muted chat; the list recounts them.
TEST_F(ChatListFixture, AMutedChatCountsItsNewMessages) {
    // A room push rule for !c:x with "dont_notify" makes the chat muted.
    apply(bj::object{{"account_data",
                      {{"events",
                        bj::array{bj::object{
                            {"type", "m.push_rules"},
                            {"content",
                             {{"global",
                               {{"room", bj::array{bj::object{{"rule_id", "!c:x"},
                                                              {"default", false},
                                                              {"enabled", true},
                                                              {"actions", bj::array{"dont_notify"}}}}}}}}}}}}}}});
    const qint64 t = 1700000100000;
    // One message of the user's own, then three from someone else, all with a notification count
    // of 0.
    apply(timelineOf(u"!c:x"_s,
                     bj::array{textEvent("$mine", json::fromQString(me).c_str(), t, "mine"),
                               textEvent("$1", "@b:x", t + 1, "one"), textEvent("$2", "@b:x", t + 2, "two"),
                               textEvent("$3", "@b:x", t + 3, "three")}));
    // As the service does after every sync.
    const auto afterSync = core->client->syncs().listen([&](const matrix::SyncUpdatePtr& s) { list->recountMutedAfter(*s); });
    // Right after the sync the row still has the server's 0, because the recount runs in the
    // background.
    EXPECT_EQ(rowOf(*list->chatsNow(), u"!c:x"_s)->unreadCount, 0) << "the server's count until the recount ends";
    testsupport::spinFor(std::chrono::milliseconds(50));
    // The three messages of others are counted; the user's own is not.
    EXPECT_EQ(rowOf(*list->chatsNow(), u"!c:x"_s)->unreadCount, 3);

    // Read up to the second: one left.
    bj::object receipt{{"$2", {{"m.read", {{json::fromQString(me), {{"ts", t + 2}}}}}}}};
    // A read receipt on $2 leaves only $3 unread.
    apply(joined(u"!c:x"_s, bj::object{{"ephemeral", {{"events", bj::array{bj::object{{"type", "m.receipt"},
                                                                                      {"content", receipt}}}}}}}));
    testsupport::spinFor(std::chrono::milliseconds(50));
    EXPECT_EQ(rowOf(*list->chatsNow(), u"!c:x"_s)->unreadCount, 1);
}
