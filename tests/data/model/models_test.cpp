/*
 * Checks the chat model's value types and list helpers: ChatSummary copying, draft visibility and
 * sort date, service-account flags, member roles and removal rights, sorted members, chats and
 * devices, merging people, picking contacts, equality and text forms, waveform parsing and message
 * status precedence. Each test builds its values inline and compares the helper's result with the
 * expected one.
 */
#include "data/model/models.h"

#include "data/model/bridges.h"

#include <boost/json.hpp>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Fixed time, so draft and activity comparisons are exact offsets.
const QDateTime t0 = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);

ChatDraft draftAt(QDateTime time, QString text = u"hello"_s, std::optional<QString> replyTo = std::nullopt) {
    ChatDraft d;
    d.text = std::move(text);
    d.replyTo = std::move(replyTo);
    d.time = time;
    return d;
}

// A sendable chat whose title equals its id; without canSend no draft is shown.
ChatSummary chat(QString id) {
    ChatSummary s;
    s.id = std::move(id);
    s.title = s.id;
    s.canSend = true;
    return s;
}

}  // namespace

// An empty patch keeps every field. Optional fields are given as functions that return the new
// optional, so a field can be cleared to nullopt as well as left alone. Fields outside the patch
// keep their value, and the source stays unchanged.
TEST(ChatSummaryCopy, ChangesOnlyWhatIsGiven) {
    auto s = chat(u"!a"_s);
    s.draft = draftAt(t0);
    s.lastActivity = t0;
    s.unreadCount = 3;
    s.network = ChatNetwork::telegram;

    const auto same = s.copyWith({});
    EXPECT_EQ(same.draft, s.draft);
    EXPECT_EQ(same.lastActivity, s.lastActivity);
    EXPECT_EQ(same.unreadCount, 3);

    const auto cleared = s.copyWith({.draft = [] { return std::optional<ChatDraft>(); },
                                     .lastActivity = [] { return std::optional<QDateTime>(); },
                                     .unreadCount = 0});
    EXPECT_FALSE(cleared.draft);
    EXPECT_FALSE(cleared.lastActivity);
    EXPECT_EQ(cleared.unreadCount, 0);
    EXPECT_EQ(cleared.network, ChatNetwork::telegram);  // not copyable through copyWith, kept
    EXPECT_EQ(s.unreadCount, 3);                        // the original is untouched
}

// sortDate is the later of lastActivity and a draft with content, meaning text or a reply. An
// empty draft is ignored. A draft is hidden only when newer activity comes with unread messages;
// at equal times, or with no activity, it still shows.
TEST(ChatSummaryDraft, OnlyADraftWithContentMovesOrShows) {
    struct Case {
        const char* what;
        std::optional<ChatDraft> draft;
        std::optional<QDateTime> lastActivity;
        int unread;
        std::optional<QDateTime> sortDate;
        bool shown;
    };
    const Case cases[] = {
        {"no draft", std::nullopt, t0, 0, t0, false},
        {"newer draft", draftAt(t0.addSecs(60)), t0, 0, t0.addSecs(60), true},
        {"older draft, nothing unread", draftAt(t0.addSecs(-60)), t0, 0, t0, true},
        {"older draft, newer unread", draftAt(t0.addSecs(-60)), t0, 2, t0, false},
        {"same time, unread", draftAt(t0), t0, 2, t0, true},
        {"empty draft", draftAt(t0.addSecs(60), QString()), t0, 0, t0, false},
        {"reply only", draftAt(t0.addSecs(60), QString(), u"$e"_s), t0, 0, t0.addSecs(60), true},
        {"no activity", draftAt(t0), std::nullopt, 5, t0, true},
        {"nothing at all", std::nullopt, std::nullopt, 0, std::nullopt, false},
    };
    for (const auto& c : cases) {
        auto s = chat(u"!a"_s);
        s.draft = c.draft;
        s.lastActivity = c.lastActivity;
        s.unreadCount = c.unread;
        EXPECT_EQ(s.sortDate(), c.sortDate) << c.what;
        EXPECT_EQ(s.shownDraft().has_value(), c.shown) << c.what;
    }
}

// No draft shows where the user cannot send, or on a forum itself. A topic shows a draft only when
// it has text, not when it holds a reply alone.
TEST(ChatSummaryDraft, NotShownWhereNobodyCanWriteIt) {
    auto s = chat(u"!a"_s);
    s.draft = draftAt(t0);
    EXPECT_TRUE(s.shownDraft());

    auto readOnly = s;
    readOnly.canSend = false;
    EXPECT_FALSE(readOnly.shownDraft());

    auto forum = s;
    forum.isForum = true;
    EXPECT_FALSE(forum.shownDraft());

    auto topic = s;
    topic.forumId = u"!forum"_s;
    EXPECT_TRUE(topic.shownDraft());
    topic.draft = draftAt(t0, QString(), u"$e"_s);  // a topic shows only drafts with text
    EXPECT_FALSE(topic.shownDraft());
}

// On the given server, an =agent partner makes a direct chat an agent and verified but not
// official, and a =bot partner makes it official. isAgent fails for another server, and a chat
// that is not direct is not verified.
TEST(ChatSummaryFlags, ServiceAccountsOnlyInDirectChats) {
    auto s = chat(u"!a"_s);
    s.isDirect = true;
    s.partnerId = u"@ravlen=agent:chat.example"_s;
    EXPECT_TRUE(s.isAgent(u"chat.example"_s));
    EXPECT_TRUE(s.isVerified(u"chat.example"_s));
    EXPECT_FALSE(s.isOfficial(u"chat.example"_s));
    EXPECT_FALSE(s.isAgent(u"other.example"_s));
    s.partnerId = u"@ravlen=bot:chat.example"_s;
    EXPECT_TRUE(s.isOfficial(u"chat.example"_s));
    s.isDirect = false;
    EXPECT_FALSE(s.isVerified(u"chat.example"_s));
}

// A power level of 100 or more is owner, 50 to 99 is admin, and anything lower, negatives
// included, is member.
TEST(ChatMemberRole, PowerLevelBoundaries) {
    struct Case {
        int level;
        MemberRole role;
    };
    const Case cases[] = {{100, MemberRole::owner}, {150, MemberRole::owner}, {99, MemberRole::admin},
                          {50, MemberRole::admin},  {49, MemberRole::member}, {0, MemberRole::member},
                          {-10, MemberRole::member}};
    for (const auto& c : cases)
        EXPECT_EQ((ChatMember{u"@u:s"_s, u"u"_s, {}, c.level, false}.role()), c.role) << c.level;
}

// Removal needs own power of at least kickLevel, a target with a strictly lower level, a target
// other than oneself and a chat that is not direct.
TEST(ChatDetailsMembers, WhoMayBeRemoved) {
    ChatDetails d;
    d.ownId = u"@me:s"_s;
    d.ownPowerLevel = 50;
    d.kickLevel = 50;
    const ChatMember lower{u"@a:s"_s, u"a"_s, {}, 0, false};
    const ChatMember equal{u"@b:s"_s, u"b"_s, {}, 50, false};
    const ChatMember me{u"@me:s"_s, u"me"_s, {}, 0, false};
    EXPECT_TRUE(d.canRemove(lower));
    EXPECT_FALSE(d.canRemove(equal));
    EXPECT_FALSE(d.canRemove(me));
    auto weak = d;
    weak.ownPowerLevel = 40;
    weak.kickLevel = 50;
    EXPECT_FALSE(weak.canRemove(lower));
    auto direct = d;
    direct.isDirect = true;
    EXPECT_FALSE(direct.canRemove(lower));

    // joinedCount leaves out the member whose last field is true.
    d.members = {lower, ChatMember{u"@c:s"_s, u"c"_s, {}, 0, true}};
    EXPECT_EQ(d.joinedCount(), 1);
}

// Members are grouped by role, then sorted by name within a role, so Alice at 50 comes before Zed
// at 75.
TEST(ModelLists, SortedMembersByRoleThenName) {
    const QList<ChatMember> members = {
        {u"@1"_s, u"bob"_s, {}, 0, false},     {u"@2"_s, u"Alice"_s, {}, 50, false},
        {u"@3"_s, u"carol"_s, {}, 100, false}, {u"@4"_s, u"adam"_s, {}, 10, false},
        {u"@5"_s, u"Zed"_s, {}, 75, false},
    };
    QStringList order;
    for (const auto& m : models::sortedMembers(members)) order << m.name;
    EXPECT_EQ(order, (QStringList{u"carol"_s, u"Alice"_s, u"Zed"_s, u"adam"_s, u"bob"_s}));
}

// Pinned chats move to the front, and both groups keep their input order.
TEST(ModelLists, PinnedFirstKeepsBothOrders) {
    auto a = chat(u"a"_s), b = chat(u"b"_s), c = chat(u"c"_s), d = chat(u"d"_s);
    b.isPinned = true;
    d.isPinned = true;
    QStringList order;
    for (const auto& s : models::pinnedFirst({a, b, c, d})) order << s.id;
    EXPECT_EQ(order, (QStringList{u"b"_s, u"d"_s, u"a"_s, u"c"_s}));
}

// The current device leads, the rest follow by newest last-seen time, and a device with no time
// goes last.
TEST(ModelLists, DevicesCurrentFirstThenNewest) {
    const QList<DeviceSession> devices = {
        {u"old"_s, {}, t0, false},
        {u"unknown"_s, {}, std::nullopt, false},
        {u"new"_s, {}, t0.addDays(1), false},
        {u"this"_s, {}, std::nullopt, true},
    };
    QStringList order;
    for (const auto& d : models::sortedDevices(devices)) order << d.deviceId;
    EXPECT_EQ(order, (QStringList{u"this"_s, u"new"_s, u"old"_s, u"unknown"_s}));
}

// In these cases the result is the leading entries minus two: two give none, three give one, five
// give three.
TEST(ModelLists, ReactionsGivingWayKeepsAtMostThree) {
    EXPECT_EQ(models::reactionsGivingWay({}), QStringList());
    EXPECT_EQ(models::reactionsGivingWay({u"a"_s, u"b"_s}), QStringList());
    EXPECT_EQ(models::reactionsGivingWay({u"a"_s, u"b"_s, u"c"_s}), QStringList{u"a"_s});
    EXPECT_EQ(models::reactionsGivingWay({u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s}),
              (QStringList{u"a"_s, u"b"_s, u"c"_s}));
}

// The own id is dropped. A person already in people keeps that record over the directory one, and
// a repeated directory id keeps its first record.
TEST(ModelLists, WithEverybodyNeverAddsTheUserAndKeepsListRecords) {
    const QList<Person> people = {{u"@b:s"_s, u"bob (contact)"_s, {}, {}}};
    const QList<Person> everybody = {{u"@me:s"_s, u"Me"_s, {}, {}},
                                     {u"@b:s"_s, u"Bob from directory"_s, {}, {}},
                                     {u"@a:s"_s, u"Anna"_s, {}, {}},
                                     {u"@a:s"_s, u"Anna again"_s, {}, {}}};
    const auto result = models::withEverybody(people, everybody, u"@me:s"_s);
    ASSERT_EQ(result.size(), 2);
    EXPECT_EQ(result[0].displayName, u"Anna"_s);
    EXPECT_EQ(result[1].displayName, u"bob (contact)"_s);

    // With no own id nobody is dropped, so me, bob and one Anna remain.
    const auto withoutOwnId = models::withEverybody({}, everybody, std::nullopt);
    EXPECT_EQ(withoutOwnId.size(), 3);
}

// Contacts come from direct, non-saved chats on the own network whose partner is not a ghost. A
// repeated partner keeps its first chat's title, and the result is sorted by name.
TEST(ModelLists, ContactsAreDirectPartnersOnTheOwnNetwork) {
    auto make = [](QString id, QString title, QString partner) {
        auto s = chat(std::move(id));
        s.title = std::move(title);
        s.isDirect = true;
        s.partnerId = std::move(partner);
        return s;
    };
    auto zoe = make(u"!1"_s, u"zoe"_s, u"@zoe:s"_s);
    auto adam = make(u"!2"_s, u"Adam"_s, u"@adam:s"_s);
    auto saved = make(u"!3"_s, u"Saved"_s, u"@me:s"_s);
    saved.isSaved = true;
    auto telegram = make(u"!4"_s, u"Tg"_s, u"@tg:s"_s);
    telegram.network = ChatNetwork::telegram;
    auto ghost = make(u"!5"_s, u"Ghost"_s, u"@telegram_1:s"_s);
    auto group = make(u"!6"_s, u"Group"_s, u"@g:s"_s);
    group.isDirect = false;
    auto zoeAgain = make(u"!7"_s, u"zoe 2"_s, u"@zoe:s"_s);

    const auto isGhost = [](const QString& id) { return id.startsWith(u"@telegram_"_s); };
    const auto contacts = models::contactsOf({zoe, adam, saved, telegram, ghost, group, zoeAgain}, isGhost);
    QStringList names;
    for (const auto& p : contacts) names << p.displayName;
    EXPECT_EQ(names, (QStringList{u"Adam"_s, u"zoe"_s}));

    // By default the bridges' own ghost patterns tell bridged accounts.
    auto bridged = make(u"!8"_s, u"Bridged"_s, bridges::table().first().ghostOf(u"12345"_s));
    ASSERT_TRUE(bridges::isBridgeGhost(*bridged.partnerId));
    // The default ghost test rejects the id that ghostOf built from the first bridge in the table,
    // leaving only adam.
    EXPECT_EQ(models::contactsOf({bridged, adam}).size(), 1);
}

// Person equality looks only at the id. UploadProgress::of gives sent over total, and a zero total
// gives the default value, printed as null. VideoStream equality and hashing include the headers.
TEST(ModelValues, EqualityWhereItIsDefined) {
    EXPECT_EQ((Person{u"@a:s"_s, u"Anna"_s, {}, {}}), (Person{u"@a:s"_s, u"Other name"_s, u"mxc://x/y"_s, {}}));
    EXPECT_NE((Person{u"@a:s"_s, u"Anna"_s, {}, {}}), (Person{u"@b:s"_s, u"Anna"_s, {}, {}}));
    EXPECT_EQ((AlbumMark{u"al"_s, 2, 5}).toString(), u"AlbumMark(al, 2/5)"_s);
    EXPECT_EQ(UploadProgress::of(500, 1000).toString(), u"UploadProgress(0.5 of 1000)"_s);
    EXPECT_EQ(UploadProgress::of(5000, 1000).fraction, 1.0);  // capped
    EXPECT_EQ(UploadProgress::of(10, 0), UploadProgress{});   // unknown total
    EXPECT_EQ(UploadProgress::of(10, 0).toString(), u"UploadProgress(0 of null)"_s);

    VideoStream a{QUrl(u"https://h/v.mp4"_s), {{u"Authorization"_s, u"Bearer x"_s}}};
    auto b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    b.headers[u"Authorization"_s] = u"Bearer y"_s;
    EXPECT_NE(a, b);
}

TEST(ModelValues, WaveformIsRoundedClampedAndNumericOnly) {
    // Numbers are rounded and clamped to 0..1024, and non-numbers are dropped: 2000 gives 1024, -5
    // gives 0 and 511.6 gives 512. A value that is not an array gives an empty list.
    const auto wave = models::waveformOf(boost::json::parse(R"([0, 2000, -5, 511.6, "x", null, 1024, 3.4])"));
    EXPECT_EQ(wave, (QList<int>{0, 1024, 0, 512, 1024, 3}));
    EXPECT_TRUE(models::waveformOf(boost::json::parse(R"({"a": 1})")).isEmpty());
}

// Each case sets flags against each other. A send failure beats sending, sending beats read, an
// edit failure beats editSending, and editSending beats a delivery failure. A delivery failure
// beats pending and read, pending beats read, and no flag at all means sent.
TEST(ModelValues, StatusRuleFirstMatchWins) {
    struct Case {
        StatusFacts facts;
        MessageStatus status;
    };
    const Case cases[] = {
        {{}, MessageStatus::sent},
        {{.read = true}, MessageStatus::read},
        {{.sendFailed = true, .sending = true}, MessageStatus::error},
        {{.sending = true, .read = true}, MessageStatus::sending},
        {{.editFailed = true, .editSending = true}, MessageStatus::error},
        {{.editSending = true, .deliveryFailed = true}, MessageStatus::sending},
        {{.deliveryFailed = true, .deliveryPending = true, .read = true}, MessageStatus::failed},
        {{.deliveryPending = true, .read = true}, MessageStatus::sending},
    };
    for (const auto& c : cases) EXPECT_EQ(models::statusOf(c.facts), c.status);
}

// A device named as the WhatsApp bridge counts as a bridge, and one named for Signal does not. A
// group-created service message is a line and a call is not. inTopic adds the topic title and
// general flag and keeps the text.
TEST(ModelValues, BridgeDevicesAndServiceLines) {
    EXPECT_TRUE((DeviceSession{u"d"_s, u"Ravlen Chat: мост WhatsApp"_s, {}, false}.isBridge()));
    EXPECT_FALSE((DeviceSession{u"d"_s, u"Ravlen Chat: мост Signal"_s, {}, false}.isBridge()));
    EXPECT_TRUE((TelegramService{.kind = TelegramServiceKind::groupCreated}.isLine()));
    EXPECT_FALSE((TelegramService{.kind = TelegramServiceKind::call}.isLine()));

    LastMessage last;
    last.text = u"hi"_s;
    const auto inTopic = last.inTopic(u"News"_s, true);
    EXPECT_EQ(inTopic.topicTitle, u"News"_s);
    EXPECT_TRUE(inTopic.topicIsGeneral);
    EXPECT_EQ(inTopic.text, u"hi"_s);
}
