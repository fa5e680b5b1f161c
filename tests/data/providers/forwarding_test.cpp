#include "data/providers/forwarding.h"

#include "tests/support/fake_chat_service.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testsupport::FakeChatService;

namespace {

ChatSummary chat(const QString& id, bool canSend = true) {
    ChatSummary c;
    c.id = id;
    c.title = id;
    c.canSend = canSend;
    return c;
}

QStringList idsOf(const QList<ChatSummary>& chats) {
    QStringList ids;
    for (const auto& c : chats) ids << c.id;
    return ids;
}

// "op target detail" for each call, in call order.
QStringList sendsOf(const FakeChatService& service) {
    QStringList out;
    for (const auto& call : service.calls()) {
        if (call.name == u"sendText") out << u"text "_s + call.arg<QString>(0) + u' ' + call.arg<QString>(1);
        if (call.name == u"forwardMessage") out << u"fwd "_s + call.arg<QString>(2) + u' ' + call.arg<QString>(1);
    }
    return out;
}

}  // namespace

TEST(Forwarding, CommentThenMessagesInOrderIntoEveryTarget) {
    auto service = std::make_shared<FakeChatService>();
    testsupport::runTask(
        forwarding::forwardNow(service, u"!src"_s, {u"$1"_s, u"$2"_s, u"$3"_s}, {u"!a"_s, u"!b"_s}, u"  look  "_s));
    const auto sends = sendsOf(*service);
    const QStringList intoA{u"text !a look"_s, u"fwd !a $1"_s, u"fwd !a $2"_s, u"fwd !a $3"_s};
    QStringList onlyA, onlyB;
    for (const auto& s : sends) (s.contains(u"!a"_s) ? onlyA : onlyB) << s;
    EXPECT_EQ(onlyA, intoA);
    EXPECT_EQ(onlyB, (QStringList{u"text !b look"_s, u"fwd !b $1"_s, u"fwd !b $2"_s, u"fwd !b $3"_s}));

    auto blanks = std::make_shared<FakeChatService>();
    testsupport::runTask(forwarding::forwardNow(blanks, u"!src"_s, {u"$1"_s}, {u"!a"_s}, u"   "_s));
    EXPECT_EQ(sendsOf(*blanks), QStringList{u"fwd !a $1"_s});
}

TEST(Forwarding, AFailureStopsItsTargetOnlyAndIsPassedOnAtTheEnd) {
    auto service = std::make_shared<FakeChatService>();
    service->alwaysAnswer(u"forwardMessage"_s, [](const testsupport::FakeCall& call) {
        if (call.arg<QString>(2) == u"!a" && call.arg<QString>(1) == u"$1") throw ChatException(ChatError::unknown);
    });
    try {
        testsupport::runTask(forwarding::forwardNow(service, u"!src"_s, {u"$1"_s, u"$2"_s}, {u"!a"_s, u"!b"_s}));
        FAIL() << "the failure should be passed on";
    } catch (const ChatException& e) {
        EXPECT_EQ(e.error(), ChatError::unknown);
    }
    QStringList sends = sendsOf(*service);
    sends.sort();
    EXPECT_EQ(sends, (QStringList{u"fwd !a $1"_s, u"fwd !b $1"_s, u"fwd !b $2"_s}));
}

TEST(Forwarding, TargetsOfTheAllTab) {
    auto forum = chat(u"!forum"_s);
    forum.isForum = true;
    auto readOnlyForum = chat(u"!ro"_s);
    readOnlyForum.isForum = true;
    auto topic = chat(u"!t1"_s);
    topic.forumId = u"!forum"_s;
    auto closedTopic = chat(u"!t2"_s, false);
    closedTopic.forumId = u"!ro"_s;
    const QList<ChatSummary> chats{chat(u"!a"_s), chat(u"!mute"_s, false), forum, readOnlyForum, topic, closedTopic};
    const auto folders = ChatFolders::fromJson({});

    const auto targets = forwarding::forwardTargets(chats, folders);
    ASSERT_FALSE(targets.isEmpty());
    EXPECT_TRUE(targets.first().isSaved);  // a placeholder when there is no saved chat
    EXPECT_EQ(targets.first().id, QString());
    EXPECT_TRUE(idsOf(targets).contains(u"!a"_s));
    EXPECT_EQ(idsOf(targets).count(u"!forum"_s), 1);
    EXPECT_FALSE(idsOf(targets).contains(u"!ro"_s));
    EXPECT_FALSE(idsOf(targets).contains(u"!mute"_s));
    // A tab that names no folder is the same as "all".
    EXPECT_EQ(idsOf(forwarding::forwardTargets(chats, folders, u"nowhere"_s)), idsOf(targets));

    auto saved = chat(u"!saved"_s);
    saved.isSaved = true;
    const auto withSaved = forwarding::forwardTargets(QList<ChatSummary>{chat(u"!a"_s), saved}, folders);
    EXPECT_EQ(idsOf(withSaved).first(), u"!saved"_s);
    EXPECT_EQ(idsOf(withSaved).count(u"!saved"_s), 1);
}

TEST(Forwarding, SearchAndTopics) {
    const QList<ChatSummary> targets{chat(u"Anna"_s), chat(u"Boris"_s), chat(u"Joanna"_s)};
    auto title = [](const ChatSummary& c) { return c.title; };
    EXPECT_EQ(idsOf(forwarding::forwardSearch(targets, u"  ANN "_s, title)), (QStringList{u"Anna"_s, u"Joanna"_s}));
    EXPECT_EQ(idsOf(forwarding::forwardSearch(targets, u"  "_s, title)), idsOf(targets));

    auto t = [](const char* id, bool pinned, std::optional<qint64> secs, bool canSend = true) {
        auto c = chat(QString::fromUtf8(id), canSend);
        c.forumId = u"!f"_s;
        c.isPinned = pinned;
        if (secs) c.lastActivity = QDateTime::fromSecsSinceEpoch(*secs);
        return c;
    };
    const QList<ChatSummary> chats{t("!old", false, 100), t("!none", false, std::nullopt), t("!new", false, 200),
                                   t("!pin", true, 50), t("!closed", false, 300, false)};
    EXPECT_EQ(idsOf(forwarding::forwardTopics(chats, u"!f"_s)),
              (QStringList{u"!pin"_s, u"!new"_s, u"!old"_s, u"!none"_s}));
    EXPECT_TRUE(forwarding::forwardTopics(chats, u"!other"_s).isEmpty());
}

TEST(Forwarding, DraftsPutTakeAndDrop) {
    ForwardDrafts drafts;
    drafts.put(u"!a"_s, {u"!src"_s, {}});
    drafts.put(u"!a"_s, {u"!src2"_s, {}});
    EXPECT_EQ(drafts.state().size(), 1);
    EXPECT_EQ(drafts.take(u"!a"_s)->sourceChatId, u"!src2"_s);
    EXPECT_FALSE(drafts.take(u"!a"_s));
    drafts.put(u"!b"_s, {u"!src"_s, {}});
    drafts.dispose();
    drafts.drop(u"!b"_s);
    EXPECT_EQ(drafts.state().size(), 1);
}
