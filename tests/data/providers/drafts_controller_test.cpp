/*
 * Checks the drafts controller, which holds typed drafts per chat and keeps them in a local store
 * keyed by user and chat. Released drafts are written to the server's draft list once that list
 * has been heard. Each test builds the container with a fake chat service, a fixed own user id and
 * a recording store, then drives it through save and by pushing server drafts with heard. The last
 * argument of save says whether a draft is released: held drafts are stored locally but not shown
 * or written. A restart is made by resetting the container and starting again with a store that
 * returns the last saved text.
 */
#include "data/providers/drafts_controller.h"
#include "data/providers/providers.h"
#include "platform/json/json.h"
#include "platform/providers/container.h"
#include "tests/support/fake_chat_service.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testsupport::FakeChatService;

namespace {

// Keeps what was saved, to read it back as a restart would.
class RecordingDraftStore final : public DraftStore {
public:
    // kept is returned by keptText as if a previous run had saved it.
    explicit RecordingDraftStore(std::optional<QString> kept = std::nullopt) : kept_(std::move(kept)) {}
    std::optional<QString> keptText() const override { return kept_; }
    // Completes at once and records every text, so the latest stored state is saved.last().
    QCoro::Task<void> save(QString text) override {
        saved << text;
        co_return;
    }
    QStringList saved;

private:
    std::optional<QString> kept_;
};

// ms is milliseconds since the epoch. Tests compare drafts from different devices by it, so the
// default of 1000 matters only relative to other times.
ChatDraft draftOf(const QString& text, qint64 ms = 1000) {
    ChatDraft d;
    d.text = text;
    d.time = QDateTime::fromMSecsSinceEpoch(ms);
    return d;
}

class DraftSync : public ::testing::Test {
protected:
    std::shared_ptr<FakeChatService> service = std::make_shared<FakeChatService>();
    std::shared_ptr<RecordingDraftStore> store = std::make_shared<RecordingDraftStore>();
    std::optional<QString> user = u"@me:x"_s;
    std::unique_ptr<prov::Container> container;

    // Must be called again after any change to store, service or user, since the container takes
    // them as overrides when it is built.
    void start() {
        service->seed<bool>(u"loggedIn"_s, QString(), true);
        container = std::make_unique<prov::Container>(std::initializer_list<prov::Override>{
            providers::chatServiceProvider.overrideWithValue(service),
            providers::ownUserIdProvider.overrideWithValue(user),
            drafts_provider::draftStoreProvider.overrideWithValue(std::shared_ptr<DraftStore>(store)),
        });
        controller = container->notifier(drafts_provider::draftsProvider);
    }
    // The pushed map is the server's draft list. The short spin lets the controller react before
    // the test checks.
    void heard(QMap<QString, ChatDraft> server = {}) {
        service->push<QMap<QString, ChatDraft>>(u"watchDrafts"_s, std::move(server));
        testsupport::spinFor(std::chrono::milliseconds(5));
    }
    // The chat id of each setDraft call, in call order.
    QStringList written() const {
        QStringList out;
        for (const auto& call : service->callsOf(u"setDraft"_s)) out << call.arg<QString>(0);
        return out;
    }
    QMap<QString, ChatDraft> shown() const { return controller->state(); }

    std::shared_ptr<DraftsController> controller;
};

}  // namespace

TEST_F(DraftSync, TypingIsHeldButKeptAndAReleaseWaitsForTheServer) {
    start();
    controller->save(u"!a"_s, draftOf(u"hel"_s), false);
    EXPECT_TRUE(shown().isEmpty());
    ASSERT_FALSE(store->saved.isEmpty());
    // The stored text nests by user, then by chat, and holds the draft content with an unsent
    // flag.
    EXPECT_EQ(store->saved.last().toStdString(), R"({"@me:x":{"!a":{"draft":)" +
                                                     json::write(drafts::draftContent(draftOf(u"hel"_s))) +
                                                     R"(,"unsent":true}}})");

    controller->save(u"!a"_s, draftOf(u"hel"_s), true);
    EXPECT_EQ(shown().value(u"!a"_s).text, u"hel"_s);
    EXPECT_TRUE(written().isEmpty()) << "nothing is written before the server's drafts were heard";
    heard();
    // Only once the server map arrives is the released draft written, and after that it is no
    // longer unsent.
    EXPECT_EQ(written(), QStringList{u"!a"_s});
    EXPECT_FALSE(controller->kept(u"!a"_s)->unsent);

    // The write comes back from the server unchanged: nothing is written again.
    heard({{u"!a"_s, draftOf(u"hel"_s)}});
    EXPECT_EQ(written(), QStringList{u"!a"_s});
}

TEST_F(DraftSync, AnEmptiedInputIsWrittenAsAClearingAndThenForgotten) {
    start();
    heard();
    controller->save(u"!a"_s, draftOf(u"x"_s), true);
    // Emptying the text writes an empty draft to clear the server's copy, then drops the chat's
    // kept entry.
    controller->save(u"!a"_s, draftOf(QString(), 2000), true);
    EXPECT_EQ(written(), (QStringList{u"!a"_s, u"!a"_s}));
    EXPECT_TRUE(service->callsOf(u"setDraft"_s).last().arg<ChatDraft>(1).isEmpty());
    EXPECT_EQ(controller->kept(u"!a"_s), std::nullopt);
}

TEST_F(DraftSync, ANewerDraftOfAnotherDeviceReplacesAHeldOne) {
    start();
    heard();
    controller->save(u"!a"_s, draftOf(u"mine"_s, 1000), false);
    // The server draft is newer (5000 against 1000), so it replaces the held local one and the
    // chat is no longer held.
    heard({{u"!a"_s, draftOf(u"theirs"_s, 5000)}});
    EXPECT_FALSE(controller->isHeld(u"!a"_s));
    EXPECT_EQ(shown().value(u"!a"_s).text, u"theirs"_s);
}

TEST_F(DraftSync, SameTimeDifferentContentKeepsTheLocalDraftAndWritesIt) {
    start();
    heard();
    service->willHold(u"setDraft"_s);  // the first write stays in flight
    controller->save(u"!a"_s, draftOf(u"local"_s, 3000), true);
    // With equal times of 3000 and different text, the local draft is kept while its write is
    // still held.
    heard({{u"!a"_s, draftOf(u"other"_s, 3000)}, {u"!b"_s, draftOf(u"b"_s, 10)}});
    EXPECT_EQ(shown().value(u"!a"_s).text, u"local"_s);
    EXPECT_EQ(shown().value(u"!b"_s).text, u"b"_s);  // chats absent here are taken over
}

TEST_F(DraftSync, AFailingDraftDoesNotBlockTheOthersAndAGoneChatIsDropped) {
    start();
    // !a fails with a network error, !b with chatGone, and !c succeeds.
    service->alwaysAnswer(u"setDraft"_s, [](const testsupport::FakeCall& call) {
        const QString chatId = call.arg<QString>(0);
        if (chatId == u"!a"_s) throw ChatException(ChatError::network);
        if (chatId == u"!b"_s) throw ChatException(ChatError::chatGone);
    });
    for (const auto& id : {u"!a"_s, u"!b"_s, u"!c"_s}) controller->save(id, draftOf(id), true);
    heard();
    EXPECT_EQ(written(), (QStringList{u"!a"_s, u"!b"_s, u"!c"_s}));
    EXPECT_TRUE(controller->kept(u"!a"_s)->unsent);  // kept to be tried again
    // A gone chat is forgotten both in what is kept and in what is shown.
    EXPECT_EQ(controller->kept(u"!b"_s), std::nullopt);
    EXPECT_FALSE(shown().contains(u"!b"_s));
    EXPECT_FALSE(controller->kept(u"!c"_s)->unsent);

    // A later draft is not stuck behind the one that keeps failing.
    service->clearCalls();
    controller->save(u"!d"_s, draftOf(u"d"_s), true);
    // The next save writes the still-unsent !a again before !d. !d succeeds even though !a fails
    // once more.
    EXPECT_EQ(written(), (QStringList{u"!a"_s, u"!d"_s}));
    EXPECT_FALSE(controller->kept(u"!d"_s)->unsent);
}

TEST_F(DraftSync, KeptDraftsSurviveARestartAsWaiting) {
    start();
    controller->save(u"!a"_s, draftOf(u"typed"_s), false);
    const QString kept = store->saved.last();
    // Resetting the container ends the first run. Its last stored text then goes into a fresh
    // store, alongside a fresh service.
    container.reset();

    store = std::make_shared<RecordingDraftStore>(kept);
    service = std::make_shared<FakeChatService>();
    start();
    // A draft that was held at shutdown comes back released and shown, and it is written once the
    // server map is heard.
    EXPECT_FALSE(controller->isHeld(u"!a"_s));
    EXPECT_EQ(shown().value(u"!a"_s).text, u"typed"_s);
    heard();
    EXPECT_EQ(written(), QStringList{u"!a"_s});
}

TEST_F(DraftSync, EntriesOfOtherUsersStayAndBrokenTextGivesNothing) {
    store = std::make_shared<RecordingDraftStore>(uR"({"@other:x":{"!z":{"draft":{"ts":5,"body":"z"}}}})"_s);
    start();
    controller->save(u"!a"_s, draftOf(u"a"_s), false);
    // Saving rewrites the whole stored text but keeps the other user's entries.
    EXPECT_TRUE(store->saved.last().startsWith(uR"({"@other:x":{"!z":)"_s));
    EXPECT_TRUE(shown().isEmpty());

    // Stored text that does not parse gives no drafts rather than an error.
    store = std::make_shared<RecordingDraftStore>(u"not json"_s);
    container.reset();
    start();
    EXPECT_TRUE(shown().isEmpty());
}

TEST_F(DraftSync, SignedOutShowsNothingAndSavesNothing) {
    user = std::nullopt;
    start();
    controller->save(u"!a"_s, draftOf(u"a"_s), true);
    EXPECT_TRUE(shown().isEmpty());
    // With no own user id, nothing is shown, nothing is stored, and of returns nothing.
    EXPECT_TRUE(store->saved.isEmpty());
    EXPECT_EQ(controller->of(u"!a"_s), std::nullopt);
}
