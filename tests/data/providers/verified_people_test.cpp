/*
 * Tests the verified-people set: its JSON encoding, its store over preferences and the refresh
 * rules of VerifiedPeopleController. The Fixture links the controller to a FakeChatService and to
 * its own now and signedIn fields. The links read those fields on each call, so a test moves time
 * or signs out just by assigning them. CountingStore logs every save, so tests see whether a
 * fetched set was written.
 */
#include "data/providers/verified_people.h"

#include "data/model/chat_error.h"
#include "platform/prefs/memory_preference_store.h"
#include "tests/support/fake_chat_service.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testsupport::runTask;
using namespace verified_people;

namespace {

// Saves counted, so a test sees whether the set was written.
class CountingStore final : public VerifiedStore {
public:
    const QSet<QString>& initial() const override { return initial_; }
    QCoro::Task<void> save(QSet<QString> people) override {
        saved.append(people);
        co_return;
    }
    QSet<QString> initial_;
    QList<QSet<QString>> saved;
};

struct Fixture {
    Fixture() {
        VerifiedPeopleLinks links;
        links.chatService = [s = service] { return std::static_pointer_cast<ChatService>(s); };
        links.now = [this] { return now; };
        links.signedIn = [this] { return signedIn; };
        controller = std::make_shared<VerifiedPeopleController>(store, links);
    }
    // Number of verifiedPeople requests the fake has seen.
    int fetches() const { return int(service->callsOf(u"verifiedPeople"_s).size()); }

    std::shared_ptr<testsupport::FakeChatService> service = std::make_shared<testsupport::FakeChatService>();
    std::shared_ptr<CountingStore> store = std::make_shared<CountingStore>();
    QDateTime now = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);
    std::optional<bool> signedIn = true;
    std::shared_ptr<VerifiedPeopleController> controller;
};

const QSet<QString> ab{u"@a:x"_s, u"@b:x"_s};

}  // namespace

TEST(VerifiedPeople, DecodesAndEncodes) {
    struct Case {
        std::optional<QString> text;
        QSet<QString> people;
    };
    // Absent text, text that is not JSON, a JSON object and an array without strings all decode to
    // the empty set; in a mixed array only the strings are kept.
    const Case cases[] = {
        {std::nullopt, {}},
        {u"not json"_s, {}},
        {uR"({"@a:x": true})"_s, {}},
        {u"[1, 2]"_s, {}},
        {uR"(["@b:x", 3, "@a:x"])"_s, ab},
    };
    for (const auto& c : cases) EXPECT_EQ(decodeVerified(c.text), c.people) << c.text.value_or(u"-"_s).toStdString();
    // Encoding sorts by character code, so @B:x comes before @a:x, and ids that differ only in
    // case are both kept.
    EXPECT_EQ(encodeVerified({u"@b:x"_s, u"@B:x"_s, u"@a:x"_s}), uR"(["@B:x","@a:x","@b:x"])"_s);
}

TEST(VerifiedPeople, StoreKeepsTheSet) {
    auto prefs = std::make_shared<prefs::MemoryPreferenceStore>();
    kept_value::PreferenceSource source = [prefs]() -> QCoro::Task<std::shared_ptr<prefs::PreferenceStore>> {
        co_return prefs;
    };
    auto store = runTask(SharedPrefsVerifiedStore::open(source));
    EXPECT_TRUE(store->initial().isEmpty());
    runTask(store->save(ab));
    // A store opened again over the same preferences starts from the saved set.
    EXPECT_EQ(runTask(SharedPrefsVerifiedStore::open(source))->initial(), ab);
}

TEST(VerifiedPeople, RefreshesAtMostOnceInTenMinutes) {
    Fixture f;
    f.service->alwaysReturn(u"verifiedPeople"_s, ab);
    runTask(f.controller->refresh());
    EXPECT_EQ(f.controller->state(), ab);
    EXPECT_EQ(f.store->saved.size(), 1);

    // Five minutes later the last fetch still counts as fresh; at eleven minutes a new fetch is
    // made.
    f.now = f.now.addSecs(5 * 60);
    runTask(f.controller->refresh());
    EXPECT_EQ(f.fetches(), 1);
    f.now = f.now.addSecs(6 * 60);
    runTask(f.controller->refresh());
    EXPECT_EQ(f.fetches(), 2);
    EXPECT_EQ(f.store->saved.size(), 1);  // the same set in another order is not saved again
}

TEST(VerifiedPeople, OneRequestAtATimeAndOnlyWhenSignedIn) {
    Fixture f;
    auto gate = f.service->willHold(u"verifiedPeople"_s);
    // The second refresh, started while the first is held, finishes without a request of its own.
    auto first = f.controller->refresh();
    auto second = f.controller->refresh();
    runTask(std::move(second));
    EXPECT_EQ(f.fetches(), 1);
    gate.open();
    runTask(std::move(first));

    Fixture out;
    // An unknown sign-in state is treated like signed out: no request is made.
    out.signedIn = std::nullopt;
    runTask(out.controller->refresh());
    out.signedIn = false;
    runTask(out.controller->refresh());
    EXPECT_EQ(out.fetches(), 0);
}

TEST(VerifiedPeople, AFailedFetchIsTriedAgainAtOnce) {
    Fixture f;
    f.service->willFail(u"verifiedPeople"_s, ChatException(ChatError::network));
    f.service->willReturn(u"verifiedPeople"_s, QSet<QString>{u"@c:x"_s});
    runTask(f.controller->refresh());
    EXPECT_EQ(f.controller->state(), QSet<QString>{});
    // Only a minute later the fetch is tried again, because a failure does not start the
    // ten-minute wait.
    f.now = f.now.addSecs(60);
    runTask(f.controller->refresh());
    EXPECT_EQ(f.fetches(), 2);
    EXPECT_EQ(f.controller->state(), QSet<QString>{u"@c:x"_s});

    // A new controller starts from the kept set.
    VerifiedPeopleController fromStore(std::make_shared<MemoryVerifiedStore>(ab), {});
    EXPECT_EQ(fromStore.state(), ab);
}

TEST(VerifiedPeople, ARetiredControllerDropsTheAnswer) {
    Fixture f;
    auto gate = f.service->willHold(u"verifiedPeople"_s);
    auto running = f.controller->refresh();
    // Waits until the request is actually held in the fake before retiring.
    testsupport::spinUntil([&] { return gate.reached(); }, std::chrono::seconds(2));
    // Retired while its request is held, the controller drops the answer when it arrives, so
    // nothing is saved.
    f.controller->retire();
    gate.open();
    runTask(std::move(running));
    EXPECT_TRUE(f.store->saved.isEmpty());
}
