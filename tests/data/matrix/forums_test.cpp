// Telegram forums in the chat list: one summary per forum space adding up its topics, each topic
// a chat of its own, and topics of a channel whose space is not joined as ordinary chats.

#include "service_fixture.h"

#include "data/matrix/chat_list.h"

using namespace servicetest;

namespace {

// The bridge bot's id: state() signs every state event with it, so each room built here carries
// its bridge state as sent by the bot.
const QString bot = u"@telegram=bot:ravlen.test"_s;
const QString bob = u"@bob:ravlen.test"_s;

// The static counter runs across every call in the process, so each state event gets a new id
// ($st1, $st2, …) and rooms put into one sync never share an event id.
bj::object state(const char* type, const char* key, bj::object content) {
    static int n = 0;
    return bj::object{{"type", type},
                      {"state_key", key},
                      {"sender", json::toValue(bot)},
                      {"event_id", "$st" + std::to_string(++n)},
                      {"origin_server_ts", 1},
                      {"content", std::move(content)}};
}

// One bridged room to feed into a sync. id is the local part of the room id, and portal is the
// channel string that roomOf writes into the room's m.bridge state.
struct Portal {
    const char* id;
    const char* portal;
    bool space = false;
    qint64 lastTs = 0;  // a message of bob at that time; none at 0
    qint64 unread = 0;
    std::optional<double> pinOrder;
    bool muted = false;  // a timed mute running
};

// Turns a Portal into a joined-room section. The create and bridge state are always present. A
// message from bob is added only when lastTs is non-zero, and a favourite tag only when pinOrder
// is set. A mute ending one hour (3600000 ms) from now is added when muted is true. The unread
// count goes out as notification_count.
bj::object roomOf(const Portal& p) {
    bj::object create;
    // Only a space gets the m.space create type; every other room has an empty create content.
    if (p.space) create["type"] = "m.space";
    bj::array st{state("m.room.create", "", create),
                 state("m.bridge", "ravlen.test/telegram",
                       bj::object{{"protocol", {{"id", "telegram"}}}, {"channel", {{"id", p.portal}}}})};
    bj::array timeline;
    if (p.lastTs)
        timeline.push_back(
            bj::object{{"type", "m.room.message"},
                       {"sender", json::toValue(bob)},
                       {"event_id", std::string("$m") + p.id},
                       {"origin_server_ts", p.lastTs},
                       {"content", bj::object{{"msgtype", "m.text"}, {"body", std::string("in ") + p.id}}}});
    bj::array data;
    if (p.pinOrder)
        data.push_back(bj::object{
            {"type", "m.tag"},
            {"content", bj::object{{"tags", bj::object{{"m.favourite", bj::object{{"order", *p.pinOrder}}}}}}}});
    if (p.muted)
        data.push_back(bj::object{{"type", "com.ravlen.mute"},
                                  {"content", bj::object{{"until", QDateTime::currentMSecsSinceEpoch() + 3600000}}}});
    return bj::object{{"state", bj::object{{"events", st}}},
                      {"timeline", bj::object{{"events", timeline}}},
                      {"account_data", bj::object{{"events", data}}},
                      {"unread_notifications", bj::object{{"notification_count", p.unread}}}};
}

// Builds a ChatList over the fixture's core. rooms() joins all given portals in a single sync, and
// chats() reads the summaries back.
struct ForumsFixture : CoreFixture {
    std::shared_ptr<ChatList> list;
    void SetUp() override {
        CoreFixture::SetUp();
        list = std::make_shared<ChatList>(core);
    }
    void rooms(const QList<Portal>& portals) {
        bj::object join;
        // Each Portal id gets the ":ravlen.test" server part here; chats() strips it again.
        for (const auto& p : portals) join[std::string(p.id) + ":ravlen.test"] = roomOf(p);
        apply(bj::object{{"rooms", bj::object{{"join", join}}}});
    }
    QHash<QString, ChatSummary> chats() {
        QHash<QString, ChatSummary> out;
        // Keys each summary by the part of its id before the first colon, so "!space:ravlen.test"
        // is found under "!space", matching the Portal ids.
        for (const auto& c : list->chatsNow()->values()) out.insert(c.id.section(u':', 0, 0), c);
        return out;
    }
};

TEST_F(ForumsFixture, AForumIsOneSummaryOfItsTopics) {
    // Tuple fields run in Portal order: id, portal, space, lastTs, unread, pinOrder. Both topics
    // of the channel 7 forum have lastTs 300.
    rooms({{"!space", "channel:7:-1", true},
           {"!general", "channel:7", false, 300, 2, 0.25},
           {"!five", "channel:7:5", false, 300, 3},  // same time as the general topic: the earlier one wins
           {"!lone", "channel:8:2", false, 100, 1},  // its space is not joined
           {"!other", "channel:9:-1", true}});       // a space of a channel without topics, still listed
    const auto all = chats();
    ASSERT_TRUE(all.contains(u"!space"_s));
    const ChatSummary& forum = all[u"!space"_s];
    EXPECT_TRUE(forum.isForum);
    // 2 unread from !general plus 3 from !five; !lone, whose space is not in the sync, adds
    // nothing.
    EXPECT_EQ(forum.unreadCount, 5);
    EXPECT_TRUE(forum.isPinned);  // through the general topic
    EXPECT_EQ(forum.pinOrder, 0.25);
    ASSERT_TRUE(forum.lastMessage);
    EXPECT_EQ(forum.lastMessage->text, u"in !general"_s);
    EXPECT_EQ(forum.lastMessage->topicTitle, all[u"!general"_s].title);
    EXPECT_TRUE(forum.lastMessage->topicIsGeneral);
    EXPECT_EQ(forum.network, ChatNetwork::telegram);
    EXPECT_EQ(forum.telegramChatId, u"-1007"_s);
    EXPECT_EQ(all[u"!five"_s].forumId, forum.id);
    EXPECT_EQ(all[u"!general"_s].forumId, forum.id);
    // A topic whose space is not joined has no forumId and stays a chat of its own.
    EXPECT_FALSE(all[u"!lone"_s].forumId);
    EXPECT_TRUE(all.contains(u"!other"_s));
    EXPECT_FALSE(all[u"!other"_s].isMuted);

    // An unchanged pass hands out the same forum summary.
    const auto before = list->chatsNow();
    // Compares the shared pointers, not their contents: a second chatsNow() with no sync in
    // between must return the very same snapshot object.
    EXPECT_EQ(list->chatsNow(), before);
}

TEST_F(ForumsFixture, AForumWhoseTopicsAreAllMutedIsMuted) {
    struct Case {
        const char* name;
        bool generalMuted, fiveMuted;
        bool forumMuted;
    };
    // The forum counts as muted only when both of its topics are muted; one unmuted topic is
    // enough to unmute it.
    const Case cases[] = {{"all topics muted", true, true, true}, {"one topic speaks", true, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        // Both topics have no unread count and no pin, so only the mute flags of the case differ
        // between runs.
        rooms({{"!space", "channel:7:-1", true},
               {"!general", "channel:7", false, 300, 0, std::nullopt, c.generalMuted},
               {"!five", "channel:7:5", false, 200, 0, std::nullopt, c.fiveMuted}});
        EXPECT_EQ(chats()[u"!space"_s].isMuted, c.forumMuted);
    }
}

}  // namespace
