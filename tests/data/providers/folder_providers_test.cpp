#include "data/providers/folder_providers.h"

#include "platform/providers/container.h"
#include "tests/support/fake_chat_service.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using testsupport::FakeChatService;

namespace {

using FolderWrite = std::function<ChatFolders(const std::optional<ChatFolders>&)>;

QStringList idsOf(const ChatFolders& folders) {
    QStringList ids;
    for (const auto& f : folders.folders) ids << f.id;
    return ids;
}

ChatFolders withFolder(const ChatFolders& folders, const QString& id) {
    ChatFolder f;
    f.id = id;
    f.name = id;
    return folders.withFolder(f);
}

ChatSummary onNetwork(const QString& id, ChatNetwork network) {
    ChatSummary c;
    c.id = id;
    c.network = network;
    return c;
}

class FolderProviders : public ::testing::Test {
protected:
    std::shared_ptr<FakeChatService> service = std::make_shared<FakeChatService>();
    std::unique_ptr<prov::Container> container;

    void SetUp() override {
        service->seed<bool>(u"loggedIn"_s, QString(), true);
        container = std::make_unique<prov::Container>(std::initializer_list<prov::Override>{
            providers::chatServiceProvider.overrideWithValue(service),
        });
    }

    QStringList shown() { return idsOf(container->read(providers::foldersProvider)); }
    std::shared_ptr<FolderChanges> changes() { return container->notifier(providers::folderChangesProvider); }
};

}  // namespace

TEST_F(FolderProviders, WithoutStoredFoldersTheDefaultsShow) {
    EXPECT_EQ(shown(), (QStringList{u"personal"_s, u"groups"_s, u"unread"_s}));
    EXPECT_FALSE(container->read(providers::hasTelegramChatsProvider));  // the list is not settled yet
}

TEST_F(FolderProviders, AChangeShowsAtOnceAndTheStoredFoldersReturnAfterIt) {
    service->push<std::optional<ChatFolders>>(u"watchFolders"_s, std::optional(ChatFolders::fromJson({})));
    auto first = service->willHold(u"updateFolders"_s);
    auto second = service->willHold(u"updateFolders"_s);
    const auto before = shown();

    auto a = changes()->change([](const ChatFolders& f) { return withFolder(f, u"f1"_s); });
    EXPECT_TRUE(shown().contains(u"f1"_s));
    auto b = changes()->change([](const ChatFolders& f) { return withFolder(f, u"f2"_s); });
    EXPECT_TRUE(shown().contains(u"f1"_s) && shown().contains(u"f2"_s));  // built on the pending result

    testsupport::spinUntil([&] { return second.reached(); }, 2s);
    first.open();
    testsupport::spinFor(10ms);
    EXPECT_TRUE(shown().contains(u"f2"_s));  // still one change in progress
    second.open();
    testsupport::spinUntil([&] { return changes()->changesInProgress() == 0; }, 2s);
    EXPECT_EQ(shown(), before);

    // The server got each change applied to its own latest document.
    const auto writes = service->callsOf(u"updateFolders"_s);
    ASSERT_EQ(writes.size(), 2);
    auto onServer = ChatFolders::fromJson({});
    onServer = withFolder(onServer, u"server"_s);
    const auto written = writes[1].arg<FolderWrite>(0)(onServer);
    EXPECT_TRUE(idsOf(written).contains(u"server"_s));
    EXPECT_TRUE(idsOf(written).contains(u"f2"_s));
    EXPECT_FALSE(idsOf(written).contains(u"f1"_s));
}

TEST_F(FolderProviders, AFailedChangeDisappearsAndItsCallerHearsOfIt) {
    service->willFail(u"updateFolders"_s, ChatException(ChatError::notAllowed));
    const auto before = shown();
    try {
        testsupport::runTask(changes()->change([](const ChatFolders& f) { return withFolder(f, u"f1"_s); }));
        FAIL() << "the change should fail";
    } catch (const ChatException& e) {
        EXPECT_EQ(e.error(), ChatError::notAllowed);
    }
    EXPECT_EQ(shown(), before);
}

TEST_F(FolderProviders, TheFirstTelegramChatBringsItsPresetFolder) {
    service->push<std::optional<ChatFolders>>(u"watchFolders"_s, std::optional(ChatFolders::fromJson({})));
    service->push<QList<ChatSummary>>(u"watchChats"_s, {onNetwork(u"!own"_s, ChatNetwork::ravlen)});
    EXPECT_FALSE(shown().contains(u"telegram"_s));
    service->push<QList<ChatSummary>>(
        u"watchChats"_s, {onNetwork(u"!own"_s, ChatNetwork::ravlen), onNetwork(u"!tg"_s, ChatNetwork::telegram)});
    EXPECT_TRUE(container->read(providers::hasTelegramChatsProvider));
    const auto folders = container->read(providers::foldersProvider);
    EXPECT_TRUE(idsOf(folders).contains(u"telegram"_s));
    EXPECT_TRUE(folders.presets.contains(u"telegram"_s));
}
