/*
 * Tests the provider graph end to end. Each ProviderGraph test builds a prov::Container whose chat
 * service is a shared FakeChatService and whose own user id is fixed. The test then listens to
 * providers, pushes service events or settings changes, and checks the settled values and which
 * service calls were made. A test keeps the handle returned by listen for as long as it reads that
 * provider. Settings changes go through the settings notifier, and the tests check that dependent
 * providers rebuild from them without asking the service again.
 */
#include "data/providers/drafts_controller.h"
#include "data/providers/providers.h"
#include "data/providers/settings_controller.h"
#include "platform/providers/container.h"
#include "tests/support/fake_chat_service.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testsupport::FakeChatService;

namespace {

// Builds a chat that can be sent to, with every other flag at its default, so each test sets only
// the flags it checks.
ChatSummary chat(const QString& id) {
    ChatSummary c;
    c.id = id;
    c.canSend = true;
    return c;
}

class ProviderGraph : public ::testing::Test {
protected:
    // Shared with the container through the override, so the test can push events into it and
    // count the calls the providers made.
    std::shared_ptr<FakeChatService> service = std::make_shared<FakeChatService>();
    std::unique_ptr<prov::Container> container;

    void SetUp() override {
        // Seeded before the container exists, so the value is there the first time a provider asks
        // for it.
        service->seed<bool>(u"loggedIn"_s, QString(), true);
        container = std::make_unique<prov::Container>(std::initializer_list<prov::Override>{
            providers::chatServiceProvider.overrideWithValue(service),
            providers::ownUserIdProvider.overrideWithValue(std::optional<QString>(u"@me:x"_s)),
        });
    }

    // Copies the current settings, lets the test edit the copy and sets it back through the
    // notifier, which is the same path the providers follow.
    void changeSettings(const std::function<void(AppSettings&)>& change) {
        auto next = container->read(app_settings::settingsProvider);
        change(next);
        container->notifier(app_settings::settingsProvider)->set(next);
    }

    // Empty until the first list has arrived; after that, the list as the provider last produced
    // it.
    std::optional<QList<ChatSummary>> chats() { return container->read(providers::chatsProvider).settled(); }
};

}  // namespace

// Only data values are recorded. The five status pushes yield three values because a repeat of the
// same connected flag is not passed on.
TEST_F(ProviderGraph, ConnectedPassesOnlyChanges) {
    QList<bool> heard;
    auto keep = container->listen(providers::connectedProvider, [&](const prov::AsyncValue<bool>& v) {
        if (v.hasData()) heard << *v.current();
    });
    for (auto s : {ConnectionStatus::connected, ConnectionStatus::updating, ConnectionStatus::connecting,
                   ConnectionStatus::waitingForNetwork, ConnectionStatus::connected})
        service->push<ConnectionStatus>(u"connectionStatus"_s, s);
    EXPECT_EQ(heard, (QList<bool>{true, false, true}));
}

TEST_F(ProviderGraph, ChannelFlagOfAList) {
    auto channel = chat(u"!c"_s);
    channel.isBroadcast = true;
    const QList<ChatSummary> list{chat(u"!a"_s), channel, chat(u"!c"_s)};
    EXPECT_TRUE(providers::isChannelIn(list, u"!c"_s));  // the first entry with the id counts
    EXPECT_FALSE(providers::isChannelIn(list, u"!a"_s));
    EXPECT_FALSE(providers::isChannelIn(list, u"!x"_s));
    // With no list at all, the answer is false.
    EXPECT_FALSE(providers::isChannelIn(std::nullopt, u"!c"_s));
}

// Reading the chat service from a container without the override throws Unimplemented at once,
// with the provider's name in the message.
TEST_F(ProviderGraph, WithoutAnOverrideTheServiceFailsAtOnce) {
    prov::Container bare;
    try {
        bare.read(providers::chatServiceProvider);
        FAIL() << "no failure";
    } catch (const prov::Unimplemented& e) {
        EXPECT_STREQ(e.what(), "chatServiceProvider must be overridden");
    }
}

TEST_F(ProviderGraph, RulesOnlyAddMutesAndReEmitWithoutTheService) {
    auto keep = container->listen(providers::chatsProvider, [](const auto&) {});
    // The groups rule gets its first flag false before any list arrives, so the rule is already in
    // place when the first list comes.
    changeSettings([](AppSettings& s) { s.notify = s.notify.withType(NotifyType::groups, {false, true, true}); });
    EXPECT_EQ(chats(), std::nullopt) << "nothing before the first list";

    auto ownMute = chat(u"!own"_s);
    ownMute.isMuted = true;
    auto saved = chat(u"!saved"_s);
    saved.isSaved = true;
    auto tgSaved = chat(u"!tgsaved"_s);
    tgSaved.isTelegramSaved = true;
    auto direct = chat(u"!dm"_s);
    direct.isDirect = true;
    // Of these five, only the plain group chat and the chat muted by its own flag come out muted;
    // the saved, Telegram-saved and direct chats are left alone by the groups rule.
    service->push<QList<ChatSummary>>(u"watchChats"_s, {chat(u"!g"_s), ownMute, saved, tgSaved, direct});
    auto muted = [&] {
        QStringList out;
        const auto list = chats().value();
        for (const auto& c : list)
            if (c.isMuted) out << c.id;
        return out;
    };
    EXPECT_EQ(muted(), (QStringList{u"!g"_s, u"!own"_s}));
    changeSettings([](AppSettings& s) { s.notify = s.notify.withType(NotifyType::groups, {true, true, true}); });
    EXPECT_EQ(muted(), QStringList{u"!own"_s});  // own mute stays whatever the rules say
    // The rule change re-emitted the list from the one watchChats subscription instead of asking
    // the service again.
    EXPECT_EQ(service->callsOf(u"watchChats"_s).size(), 1);
}

// A draft carried on the service's list is dropped. Saving a draft through draftsProvider puts it
// on the matching chat, and saving an empty draft removes it.
TEST_F(ProviderGraph, DraftsMapIsTheOnlySourceOfDrafts) {
    auto keep = container->listen(providers::chatsProvider, [](const auto&) {});
    ChatDraft stale;
    stale.text = u"from the service"_s;
    auto carrying = chat(u"!a"_s);
    carrying.draft = stale;
    service->push<QList<ChatSummary>>(u"watchChats"_s, {carrying, chat(u"!b"_s)});
    EXPECT_EQ((*chats())[0].draft, std::nullopt);

    ChatDraft typed;
    typed.text = u"hello"_s;
    container->notifier(drafts_provider::draftsProvider)->save(u"!b"_s, typed, true);
    EXPECT_EQ((*chats())[1].draft, typed);
    // An empty draft counts as none, so the chat's draft goes back to nullopt.
    container->notifier(drafts_provider::draftsProvider)->save(u"!b"_s, ChatDraft{}, true);
    EXPECT_EQ((*chats())[1].draft, std::nullopt);
}

// An error on the list stream shows as the provider's error, and the next push replaces it with
// data.
TEST_F(ProviderGraph, ErrorsOfTheListPassThroughAndTheNextListComesNormally) {
    auto keep = container->listen(providers::chatsProvider, [](const auto&) {});
    service->pushError<QList<ChatSummary>>(u"watchChats"_s, QString(), ChatException(ChatError::network));
    EXPECT_TRUE(container->read(providers::chatsProvider).hasError());
    service->push<QList<ChatSummary>>(u"watchChats"_s, {chat(u"!a"_s)});
    EXPECT_EQ(chats()->size(), 1);
}

TEST_F(ProviderGraph, PresenceIsNothingWhileNotSharedAndTheServiceIsNotAsked) {
    changeSettings([](AppSettings& s) { s.showOnline = false; });
    auto keep = container->listen(providers::presenceProvider(u"@a:x"_s), [](const auto&) {});
    const auto presence = container->read(providers::presenceProvider(u"@a:x"_s)).settled();
    ASSERT_TRUE(presence.has_value());
    // settled() has a value, but that value is an empty optional: no presence, rather than still
    // loading.
    EXPECT_FALSE(presence->has_value());
    EXPECT_TRUE(service->callsOf(u"watchPresence"_s).isEmpty());
    // Turning sharing on makes the provider start exactly one watchPresence.
    changeSettings([](AppSettings& s) { s.showOnline = true; });
    EXPECT_EQ(service->callsOf(u"watchPresence"_s).size(), 1);
}

TEST_F(ProviderGraph, EverybodyIsEmptyOnAChatFailureAndFetchedAgainWhenConnected) {
    // The answers are queued in order: a failure first, then a one-person list.
    service->willFail(u"everybody"_s, ChatException(ChatError::network));
    service->willReturn(u"everybody"_s, QList<Person>{{u"@a:x"_s, u"A"_s, {}, {}}});
    auto keep = container->listen(providers::everybodyProvider, [](const auto&) {});
    ASSERT_TRUE(testsupport::spinUntil([&] { return container->read(providers::everybodyProvider).hasData(); },
                                       std::chrono::seconds(2)));
    // The failure settles as an empty list rather than as an error.
    EXPECT_TRUE(container->read(providers::everybodyProvider).settled()->isEmpty());
    // A connected status makes the provider fetch again, and this fetch gets the second queued
    // answer.
    service->push<ConnectionStatus>(u"connectionStatus"_s, ConnectionStatus::connected);
    ASSERT_TRUE(testsupport::spinUntil(
        [&] { return container->read(providers::everybodyProvider).settled().value_or(QList<Person>{}).size() == 1; },
        std::chrono::seconds(2)));
    EXPECT_EQ(service->callsOf(u"everybody"_s).size(), 2);
}

TEST_F(ProviderGraph, ChatLanguagesNotifyOncePerChange) {
    int heard = 0;
    auto keep = container->listen(providers::chatLanguagesProvider, [&](const QMap<QString, QString>&) { ++heard; });
    auto languages = container->notifier(providers::chatLanguagesProvider);
    languages->found(u"!a"_s, u"en"_s);
    // The same language for the same chat again is not a change, so it does not notify.
    languages->found(u"!a"_s, u"en"_s);
    EXPECT_EQ(heard, 1);
}

TEST_F(ProviderGraph, IdentityLookupsOfOneScreenMakeOneRequest) {
    // Answers every getIdentities call with one identity per id in its list argument, so one call
    // can serve any number of ids.
    service->alwaysAnswer(u"getIdentities"_s, [](const testsupport::FakeCall& call) {
        QMap<QString, UserIdentity> found;
        for (const auto& id : call.arg<QList<QString>>(0)) found.insert(id, UserIdentity{id, 1, {}, false, false});
        return found;
    });
    std::vector<prov::Listening> keep;
    for (const auto& id : {u"@a:x"_s, u"@b:x"_s, u"@c:x"_s})
        keep.push_back(container->listen(providers::identityProvider(id), [](const auto&) {}));
    ASSERT_TRUE(testsupport::spinUntil(
        [&] { return container->read(providers::identityProvider(u"@c:x"_s)).hasData(); }, std::chrono::seconds(2)));
    // The three lookups started together were gathered into one request.
    EXPECT_EQ(service->callsOf(u"getIdentities"_s).size(), 1);
}
