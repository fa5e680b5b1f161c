// The values kept for an account across a sign-out: the same user signing in again finds them,
// another user finds none of them. Signed in for real on the homeserver, through the
// composition root the program builds.

#include "app/composition_root.h"
#include "data/matrix/matrix_chat_service.h"
#include "data/model/deployment.h"
#include "data/providers/drafts_controller.h"
#include "data/providers/providers.h"
#include "data/stores/hidden_pins.h"
#include "platform/matrix/client.h"
#include "platform/prefs/memory_preference_store.h"
#include "tests/support/homeserver.h"
#include "tests/support/run_task.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using testsupport::runTask;
using testsupport::spinUntil;

// Exercises the values kept across a sign-out against a real homeserver. The same user must find
// them all again, and another user must find none of them.
TEST(AccountValues, AnotherUserFindsNoneOfTheFirstsValuesAndTheSameUserFindsThemAll) {
    REQUIRE_HOMESERVER(server);
    const auto first = runTask(server.registerUser(u"first"_s));
    const auto second = runTask(server.registerUser(u"second"_s));
    // Points the program at the test homeserver before it starts.
    Deployment values = deployment::current();
    values.homeserver = server.url().toString();
    values.serverDomain = server.serverName();
    deployment::install(values);

    QTemporaryDir dir;
    // One in-memory store outlives each sign-out, so what stays in it is exactly what the program
    // kept.
    std::shared_ptr<prefs::PreferenceStore> kept = std::make_shared<prefs::MemoryPreferenceStore>();
    StartOptions options;
    options.preferences = [kept]() -> QCoro::Task<std::shared_ptr<prefs::PreferenceStore>> { co_return kept; };
    options.places = AppPlaces::in(dir.filePath(u"base"_s));
    auto root = runTask(app_main::start(options), 30s);
    prov::Container& container = root->container();
    const auto signIn = [&](const testsupport::TestUser& user) {
        // Takes the localpart out of a user id: "@first:x" loses the leading '@' and everything
        // from ':' on, which leaves "first".
        const QString localpart = user.userId.mid(1).section(u':', 0, 0);
        runTask(root->service()->loginWithToken(server.jwtFor(localpart)), 30s);
        // Sign-in counts as done once the own-user-id provider reports this user.
        return spinUntil([&] { return container.read(providers::ownUserIdProvider) == user.userId; }, 20s);
    };
    const auto draftsKept = [&] { return kept->getString(u"chat_drafts"_s).value_or(QString()); };
    const auto hiddenPins = [&] { return container.read(hidden_pins::hiddenPinsProvider); };

    // The screens are told who signed in, so a draft is kept for them.
    ASSERT_TRUE(signIn(first));
    ChatDraft draft;
    draft.text = u"half a thought"_s;
    container.notifier(drafts_provider::draftsProvider)->save(u"!chat:x"_s, draft, true);
    // The saved drafts carry the user's id, which is how a later sign-in tells whose they are.
    ASSERT_TRUE(spinUntil([&] { return draftsKept().contains(first.userId); }, 10s)) << draftsKept().toStdString();
    container.notifier(hidden_pins::hiddenPinsProvider)->hide(u"!chat:x"_s, u"$pin"_s);
    {
        // Writes a notifications file so its survival or removal can be checked below.
        QFile notifications(options.places.notifications);
        ASSERT_TRUE(notifications.open(QIODevice::WriteOnly));
        notifications.write("{}");
    }

    runTask(root->service()->logout(), 30s);
    ASSERT_TRUE(spinUntil([&] { return !container.read(providers::ownUserIdProvider); }, 20s));
    // The same user signing back in finds the draft, the hidden pin and the notifications file.
    ASSERT_TRUE(signIn(first));
    EXPECT_TRUE(draftsKept().contains(first.userId));
    EXPECT_EQ(container.notifier(drafts_provider::draftsProvider)->of(u"!chat:x"_s).value_or(ChatDraft{}).text,
              u"half a thought"_s);
    EXPECT_EQ(hiddenPins().value(u"!chat:x"_s), u"$pin"_s);
    EXPECT_TRUE(QFile::exists(options.places.notifications));

    runTask(root->service()->logout(), 30s);
    ASSERT_TRUE(spinUntil([&] { return !container.read(providers::ownUserIdProvider); }, 20s));
    // Another user finds every one of these gone, including the hidden_pins preference key.
    ASSERT_TRUE(signIn(second));
    EXPECT_FALSE(draftsKept().contains(first.userId)) << draftsKept().toStdString();
    EXPECT_FALSE(container.notifier(drafts_provider::draftsProvider)->of(u"!chat:x"_s));
    EXPECT_TRUE(hiddenPins().isEmpty());
    EXPECT_FALSE(kept->getString(u"hidden_pins"_s).has_value());
    EXPECT_FALSE(QFile::exists(options.places.notifications));
    runTask(root->dispose(), 30s);
}
