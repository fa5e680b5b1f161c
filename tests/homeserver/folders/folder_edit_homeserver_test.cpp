/*
 * Creates a chat folder through FolderEditScreen against the live service. It then checks the
 * folder in the user's account data through a direct client API call, and again after the account
 * is closed and reopened. A listener on foldersProvider keeps the provider alive while the screen
 * saves. The listener is cancelled and the container disposed before the server is asked.
 */
#include "data/providers/folder_providers.h"
#include "features/folders/folder_edit_screen.h"
#include "tests/homeserver/service/service_account.h"
#include "tests/widgets/widget_fixture.h"

#include <QLineEdit>
#include <QToolButton>

using namespace servicetest;
using testsupport::spinUntil;

namespace {

QStringList folderNames(const std::optional<ChatFolders>& folders) {
    QStringList names;
    if (folders)
        for (const auto& f : folders->folders) names.append(f.name);
    return names;
}

// The screens' container over the account's live chat service (not owned).
std::unique_ptr<prov::Container> containerOver(ServiceAccount& account) {
    // The aliasing constructor with an empty owner gives a pointer that deletes nothing, so
    // disposing the container leaves the account's service alone.
    std::shared_ptr<ChatService> service(std::shared_ptr<void>{}, account.service.get());
    return std::make_unique<prov::Container>(std::initializer_list<prov::Override>{
        providers::chatServiceProvider.overrideWithValue(service),
    });
}

}  // namespace

TEST(FolderEditOnServer, AFolderMadeOnThePageIsInTheAccountDataAndComesBackAfterARestart) {
    REQUIRE_HOMESERVER(server);
    useTestServer(server);
    auto account = signedInService(server, u"folderpage"_s);
    // The screen opens only after the service knows its chats.
    ASSERT_TRUE(spinUntil([&] { return account->service->core().chatsKnown; }, 20s));
    {
        auto container = containerOver(*account);
        auto keep = container->listen(providers::foldersProvider, [](const auto&) {});
        QWidget root;
        widgettest::place(&root);
        int closed = 0;
        auto* screen = new FolderEditScreen(
            *container, std::nullopt, [&] { ++closed; }, &root);
        screen->nameField()->setText(u"Work"_s);
        // setText does not emit textEdited, so the signal is raised by hand for the screen to take
        // the name as typed.
        screen->nameField()->textEdited(u"Work"_s);
        root.findChild<QToolButton*>(u"folder-save"_s)->click();
        ASSERT_TRUE(spinUntil([&] { return closed == 1; }, 20s));
        keep.cancel();
        container->dispose();
    }
    const Caller me = userCaller(server, account->user);
    const auto stored = me.call("GET", u"/user/%1/account_data/com.ravlen.chat_folders"_s.arg(account->user.userId));
    const auto onServer = ChatFolders::fromJson(stored);
    ASSERT_TRUE(folderNames(onServer).contains(u"Work"_s));
    // Dereferencing is sound because the assert above proved a folder with this name exists.
    const auto made = *std::find_if(onServer.folders.begin(), onServer.folders.end(),
                                    [](const ChatFolder& f) { return f.name == u"Work"_s; });
    // The new folder excludes archived chats and nothing else.
    EXPECT_EQ(made.exclude, std::set<FolderExclusion>{FolderExclusion::archived});

    account->close();
    // After reopening, the folders must come back from the server through watchFolders.
    account->open(server);
    std::optional<ChatFolders> seen;
    auto subscription = account->service->watchFolders().listen([&](const std::optional<ChatFolders>& f) { seen = f; });
    ASSERT_TRUE(spinUntil([&] { return folderNames(seen).contains(u"Work"_s); }, 20s));
    EXPECT_EQ(seen->folder(made.id)->exclude, made.exclude);
}
