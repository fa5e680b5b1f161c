/*
 * Tests model helpers that run without a service. They cover where the unread part of a chat
 * starts, the time a cleared history ends at, Telegram's size rule for photos, which device names
 * get replaced, and the group invite setting in stored content. They also cover how messages sort
 * into shared media kinds, which links a text holds, pinned lookup, and a call service that never
 * has a call.
 */
#include "data/model/call_service.h"
#include "data/model/chat_extras.h"
#include "data/model/shared_media.h"
#include "data/model/unread_start.h"

#include "platform/json/json.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

boost::json::object object(const char* text) {
    return boost::json::parse(text).as_object();
}

// The three helpers differ only in the two flags: own sets the first, and hidden clears the
// second.
HistoryEntry other(QString id, qint64 time) {
    return {std::move(id), time, false, true};
}
HistoryEntry own(QString id, qint64 time) {
    return {std::move(id), time, true, true};
}
HistoryEntry hidden(QString id, qint64 time) {
    return {std::move(id), time, false, false};
}

}  // namespace

TEST(UnreadStart, WalksNewestFirstUntilItIsDecided) {
    using unread_start::Answer;
    using unread_start::lookForUnread;
    const QList<HistoryEntry> twoThenOwn = {other(u"$3"_s, 30), other(u"$2"_s, 20), own(u"$1"_s, 10)};

    struct Case {
        const char* what;
        QList<HistoryEntry> entries;
        qint64 clearTime;
        std::optional<ReadMark> mark;
        int unread;
        bool complete;
        Answer answer;
    };
    // The walk goes newest first. In the first case $3 and $2 count as unread and the own $1 stops
    // it, so the start is $2 with 2 unread. A read mark, the unread count or the clear time also
    // stops it. When nothing stops it and history is incomplete, the default Answer means
    // undecided.
    const Case cases[] = {
        {"stops at own message", twoThenOwn, 0, std::nullopt, 5, false, {true, UnreadStart{u"$2"_s, 2}}},
        {"stops at the read mark",
         {other(u"$3"_s, 30), other(u"$2"_s, 20), other(u"$1"_s, 10)},
         0,
         ReadMark{u"$1"_s, 10},
         1,
         false,
         {true, UnreadStart{u"$2"_s, 2}}},
        {"mark time at or after the entry",
         {other(u"$3"_s, 30), other(u"$2"_s, 20)},
         0,
         ReadMark{u"$x"_s, 20},
         9,
         false,
         {true, UnreadStart{u"$3"_s, 1}}},
        {"fully-read marker without time",
         {other(u"$2"_s, 20), other(u"$1"_s, 10)},
         0,
         ReadMark{u"$1"_s, 0},
         0,
         false,
         {true, UnreadStart{u"$2"_s, 1}}},
        {"undecided while history may go on", {other(u"$2"_s, 20), other(u"$1"_s, 10)}, 0, std::nullopt, 5, false, {}},
        {"complete history decides",
         {other(u"$2"_s, 20), other(u"$1"_s, 10)},
         0,
         std::nullopt,
         5,
         true,
         {true, UnreadStart{u"$1"_s, 2}}},
        {"unread count reached",
         {other(u"$3"_s, 30), other(u"$2"_s, 20), other(u"$1"_s, 10)},
         0,
         std::nullopt,
         2,
         false,
         {true, UnreadStart{u"$2"_s, 2}}},
        {"own message first", {own(u"$2"_s, 20), other(u"$1"_s, 10)}, 0, std::nullopt, 5, false, {true, std::nullopt}},
        {"hidden entries are skipped",
         {other(u"$3"_s, 30), hidden(u"$2"_s, 20), own(u"$1"_s, 10)},
         0,
         std::nullopt,
         5,
         false,
         {true, UnreadStart{u"$3"_s, 1}}},
        {"clear time stops",
         {other(u"$3"_s, 30), other(u"$2"_s, 20), other(u"$1"_s, 10)},
         20,
         std::nullopt,
         5,
         false,
         {true, UnreadStart{u"$3"_s, 1}}},
        {"nothing loaded, complete", {}, 0, std::nullopt, 3, true, {true, std::nullopt}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lookForUnread(c.entries, c.clearTime, c.mark, c.unread, c.complete), c.answer) << c.what;
    EXPECT_EQ((UnreadStart{u"$2"_s, 2}).toString(), u"UnreadStart($2, 2)"_s);
}

TEST(ClearedHistory, OnlyPositiveNumbersCount) {
    struct Case {
        const char* content;
        qint64 ts;
    };
    // Numbers are rounded, so 1500.6 gives 1501. Zero, negatives, strings and a missing ts all
    // give 0, as does null content.
    const Case cases[] = {
        {R"({"ts": 1700000000000})", 1700000000000},
        {R"({"ts": 1500.6})", 1501},
        {R"({"ts": 1500.4})", 1500},
        {R"({"ts": 0})", 0},
        {R"({"ts": -5})", 0},
        {R"({"ts": "1500"})", 0},
        {R"({})", 0},
    };
    for (const auto& c : cases) {
        const auto content = object(c.content);
        EXPECT_EQ(cleared_history::clearedTsOf(&content), c.ts) << c.content;
    }
    EXPECT_EQ(cleared_history::clearedTsOf(nullptr), 0);
}

TEST(UploadLimits, LargePhotosGoToTelegramAsFiles) {
    struct Case {
        const char* content;
        const char* msgtype;
    };
    // 10485760 bytes is the boundary: at that size a photo stays m.image, and one byte more makes
    // it m.file. A missing or non-numeric size keeps the type, and other types are left alone.
    const Case cases[] = {
        {R"({"msgtype": "m.image", "info": {"size": 10485760}})", "m.image"},
        {R"({"msgtype": "m.image", "info": {"size": 10485761}})", "m.file"},
        {R"({"msgtype": "m.image"})", "m.image"},
        {R"({"msgtype": "m.image", "info": {"size": "20000000"}})", "m.image"},
        {R"({"msgtype": "m.video", "info": {"size": 99999999}})", "m.video"},
    };
    for (const auto& c : cases) {
        const auto result = upload_limits::asTelegramTakes(object(c.content));
        EXPECT_EQ(result.at("msgtype").as_string(), c.msgtype) << c.content;
        // The info object is kept exactly when the input had one.
        EXPECT_EQ(result.contains("info"), object(c.content).contains("info")) << c.content;
    }
}

TEST(DeviceName, RenamesOnlyClientNames) {
    struct Case {
        std::optional<QString> current;
        std::optional<QString> toSet;
    };
    // The expected name depends on the platform the tests are built for, so the table uses own and
    // otherDesktop rather than fixed strings.
    const QString own = device_name::ownDeviceName;
#ifdef Q_OS_WIN
    EXPECT_EQ(own, u"Nolm by Ravlen Windows"_s);
    const QString otherDesktop = u"Nolm by Ravlen Linux"_s;
#else
    EXPECT_EQ(own, u"Nolm by Ravlen Linux"_s);  // the platform the program runs on
    const QString otherDesktop = u"Nolm by Ravlen Windows"_s;
#endif
    // Empty, blank and listed client names are replaced with the own name, even with spaces around
    // them. The own name, trimmed or not, is kept, and so is anything else the user typed, such as
    // a lowercase client name.
    const Case cases[] = {
        {std::nullopt, own},
        {u"   "_s, own},
        {u"  Ravlen Chat Android "_s, own},
        {u"Nolm by Ravlen Mac"_s, own},
        {otherDesktop, own},  // the same app on the other desktop platform, as an earlier build named it
        {own, std::nullopt},
        {u" "_s + own + u" "_s, std::nullopt},
        {u"My laptop"_s, std::nullopt},
        {u"ravlen chat android"_s, std::nullopt},  // the user's own spelling is theirs
    };
    for (const auto& c : cases)
        EXPECT_EQ(device_name::deviceNameToSet(c.current), c.toSet) << c.current.value_or(u"<none>"_s).toStdString();
}

TEST(GroupInvites, ReadsAndWritesKeepingOtherKeys) {
    // Missing content or an unknown value reads as everybody.
    EXPECT_EQ(group_invites::groupInvitesOf(nullptr), GroupInvites::everybody);
    const auto contacts = object(R"({"v": 1, "group_invites": "contacts"})");
    EXPECT_EQ(group_invites::groupInvitesOf(&contacts), GroupInvites::contacts);
    const auto odd = object(R"({"group_invites": "friends"})");
    EXPECT_EQ(group_invites::groupInvitesOf(&odd), GroupInvites::everybody);

    // Writing the value already stored gives no content to write.
    EXPECT_FALSE(group_invites::contentToWrite(&contacts, GroupInvites::contacts));

    const auto stored = object(R"({"v": 2, "last_seen": "nobody", "group_invites": "contacts"})");
    const auto written = group_invites::contentToWrite(&stored, GroupInvites::nobody);
    ASSERT_TRUE(written);
    // Other keys and the stored v stay in place; only group_invites changes.
    EXPECT_EQ(json::write(*written), R"({"v":2,"last_seen":"nobody","group_invites":"nobody"})");

    const auto fresh = group_invites::contentToWrite(nullptr, GroupInvites::everybody);
    ASSERT_TRUE(fresh);
    // Without stored content, the written object starts with v set to 1.
    EXPECT_EQ(json::write(*fresh), R"({"v":1,"group_invites":"everybody"})");
}

TEST(GroupInvites, WritesWhenThePolicyChangesOrNothingIsStored) {
    struct Case {
        const char* stored;
        GroupInvites value;
        const char* written;  // nullptr: no write
    };
    // Stored content that already reads as the wanted value is left alone, except an empty object,
    // which is written out even for the default.
    const Case cases[] = {
        {R"({"last_seen": "nobody"})", GroupInvites::everybody, nullptr},  // reads as everybody already
        {R"({"group_invites": "friends"})", GroupInvites::everybody, nullptr},
        {"{}", GroupInvites::everybody, R"({"v":1,"group_invites":"everybody"})"},  // kept even as the default
        {R"({"last_seen": "nobody"})", GroupInvites::contacts,
         R"({"v":1,"last_seen":"nobody","group_invites":"contacts"})"},
    };
    for (const auto& c : cases) {
        const auto stored = object(c.stored);
        const auto written = group_invites::contentToWrite(&stored, c.value);
        EXPECT_EQ(written ? json::write(*written) : std::string("<none>"), c.written ? c.written : "<none>")
            << c.stored;
    }
}

TEST(SharedMedia, KindsOfMessages) {
    struct Case {
        MessageKind kind;
        bool attachment;
        const char* text;
        std::optional<SharedKind> shared;
    };
    // Images, round videos and gifs count as media only with an attachment. Audio and files count
    // as files, and voice as voice. Text counts as links only when it holds one, and a sticker
    // never counts, even with a link in its text.
    const Case cases[] = {
        {MessageKind::image, true, "", SharedKind::media},
        {MessageKind::roundVideo, true, "", SharedKind::media},
        {MessageKind::gif, true, "", SharedKind::media},
        {MessageKind::gif, false, "", std::nullopt},
        {MessageKind::audio, true, "", SharedKind::files},
        {MessageKind::file, true, "", SharedKind::files},
        {MessageKind::voice, true, "", SharedKind::voice},
        {MessageKind::text, false, "see https://a.org", SharedKind::links},
        {MessageKind::text, false, "no links here", std::nullopt},
        {MessageKind::sticker, false, "https://a.org", std::nullopt},
    };
    for (const auto& c : cases) {
        ChatMessage m;
        m.kind = c.kind;
        m.text = QString::fromUtf8(c.text);
        if (c.attachment) m.attachment = Attachment{u"f"_s};
        EXPECT_EQ(shared_media::sharedKindOf(m), c.shared) << static_cast<int>(c.kind) << c.text;
    }
}

TEST(SharedMedia, LinksInText) {
    struct Case {
        const char16_t* text;
        QStringList links;
    };
    const Case cases[] = {
        {u"see <https://a.org/x> now", {u"https://a.org/x"_s}},
        {u"HTTP://A.ORG and hTTps://b.org/p?q=1\"x", {u"HTTP://A.ORG"_s, u"hTTps://b.org/p?q=1"_s}},
        {u"a\u00A0https://a.org\u2003tail", {u"https://a.org"_s}},  // Unicode spaces end a link
        {u"ftp://a.org http:/broken https://", {u"https://"_s}},
        {u"xhttps://a.org", {u"https://a.org"_s}},
        {u"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shared_media::linksIn(QString::fromUtf16(c.text)), c.links)
            << QString::fromUtf16(c.text).toStdString();
}

TEST(PinnedMessagesRecord, FindsByEventId) {
    ChatMessage a;
    a.id = u"$a"_s;
    const PinnedMessages pinned{{a}, true};
    EXPECT_TRUE(pinned.isPinned(u"$a"_s));
    EXPECT_FALSE(pinned.isPinned(u"$b"_s));
}

TEST(NoCallServiceTest, AnswersAtOnceAndNeverChanges) {
    NoCallService calls;
    // Each listen completes with no event, and both tasks below finish within the limit given to
    // runTask.
    EXPECT_EQ(calls.call(), nullptr);
    // Listening twice must work: both end at once without an event.
    int events = 0, done = 0;
    for (int i = 0; i < 2; ++i) {
        auto subscription = calls.changes().listen([&](const auto&) { ++events; }, {}, [&] { ++done; });
    }
    EXPECT_EQ(events, 0);
    EXPECT_EQ(done, 2);
    // Passed around as a function, flipCamera still completes without waiting.
    std::function<QCoro::Task<void>()> flip = [&calls] { return calls.flipCamera(); };
    testsupport::runTask(flip(), std::chrono::seconds(1));
    testsupport::runTask(calls.expectAnswer(), std::chrono::seconds(1));
}
