/*
 * Tests the identity batcher, the username rules, the people search and the contact name store.
 * IdentityBatcher is given a fetch coroutine and checked for merging gets and sharing failures.
 * people_finder::findPeople runs against a FakeChatService, whose scripted answers and recorded
 * call names show which services a query reaches and how the results merge. ContactNames is
 * checked for parsing, editing and writing its JSON content back.
 */
#include "data/content/contact_names.h"
#include "data/text/usernames.h"
#include "data/web/identity_batcher.h"
#include "data/web/people_finder.h"
#include "platform/json/json.h"
#include "tests/support/fake_chat_service.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testsupport::FakeCall;
using testsupport::FakeChatService;

namespace {

// Both flags are set false, so equality in these tests depends only on the id, number and
// username.
UserIdentity identityOf(const QString& userId, qint64 id, std::optional<QString> username = std::nullopt) {
    return UserIdentity{userId, id, std::move(username), false, false};
}

QStringList idsOf(const QList<Person>& people) {
    QStringList out;
    for (const auto& p : people) out << p.userId;
    return out;
}

}  // namespace

TEST(IdentityBatcher, OneFetchPerSynchronousRunAndSharedAnswers) {
    QList<QList<QString>> fetches;
    auto batcher = IdentityBatcher::create([&](QList<QString> ids) -> QCoro::Task<QMap<QString, UserIdentity>> {
        fetches << ids;
        QMap<QString, UserIdentity> found;
        for (const auto& id : ids)
            if (id != u"@e:x"_s) found.insert(id, identityOf(id, 1));
        co_return found;
    });
    // Ten gets over five distinct ids are all created before any task runs. The batcher must send
    // one fetch with each id once, in first-asked order, and give @e:x, which the fetch leaves
    // out, nullopt.
    const QStringList asked{u"@a:x"_s, u"@b:x"_s, u"@a:x"_s, u"@c:x"_s, u"@d:x"_s,
                            u"@b:x"_s, u"@e:x"_s, u"@a:x"_s, u"@c:x"_s, u"@e:x"_s};
    std::vector<QCoro::Task<std::optional<UserIdentity>>> tasks;
    for (const auto& id : asked) tasks.push_back(batcher->get(id));
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        const auto answer = testsupport::runTask(std::move(tasks[i]), std::chrono::seconds(2));
        if (asked[i] == u"@e:x"_s) EXPECT_EQ(answer, std::nullopt);  // unknown to the directory: nothing, not a failure
        else EXPECT_EQ(answer->userId, asked[i]);
    }
    ASSERT_EQ(fetches.size(), 1);
    EXPECT_EQ(fetches[0], (QList<QString>{u"@a:x"_s, u"@b:x"_s, u"@c:x"_s, u"@d:x"_s, u"@e:x"_s}));
}

TEST(IdentityBatcher, AFailedBatchReachesEveryCallerAndTheNextGetTriesAgain) {
    int fetches = 0;
    auto batcher = IdentityBatcher::create([&](QList<QString> ids) -> QCoro::Task<QMap<QString, UserIdentity>> {
        // The first fetch throws. Both gets waiting on it must see the exception, but the failure
        // is not remembered, so a third get fetches again and receives id 2.
        if (++fetches == 1) throw ChatException(ChatError::network);
        co_return QMap<QString, UserIdentity>{{ids[0], identityOf(ids[0], 2)}};
    });
    auto first = batcher->get(u"@a:x"_s);
    auto second = batcher->get(u"@a:x"_s);
    EXPECT_THROW(testsupport::runTask(std::move(first), std::chrono::seconds(2)), ChatException);
    EXPECT_THROW(testsupport::runTask(std::move(second), std::chrono::seconds(2)), ChatException);
    EXPECT_EQ(testsupport::runTask(batcher->get(u"@a:x"_s), std::chrono::seconds(2))->id, 2);
    EXPECT_EQ(fetches, 2);
}

TEST(Usernames, RulesInTheirOrder) {
    struct Case {
        QString name;
        std::optional<UsernameProblem> problem;
    };
    // The underscore rules come first: _1A fails on its underscore, though it is also short,
    // starts with a digit and has an upper-case letter. Five to 32 characters pass, and upper
    // case, a hyphen or an accented letter fail as characters.
    const Case cases[] = {
        {u"abcd"_s, UsernameProblem::tooShort},
        {u"_abcdef"_s, UsernameProblem::underscore},
        {u"abcdef_"_s, UsernameProblem::underscore},
        {u"ab__cdef"_s, UsernameProblem::underscore},
        {u"_1A"_s, UsernameProblem::underscore},  // before any other check
        {u"1abcde"_s, UsernameProblem::startsWithDigit},
        {u"abcDef"_s, UsernameProblem::characters},
        {u"abc-def"_s, UsernameProblem::characters},
        {u"abcdé"_s, UsernameProblem::characters},
        {QString(33, u'a'), UsernameProblem::tooLong},
        {QString(32, u'a'), std::nullopt},
        {u"abcde"_s, std::nullopt},
        {u"a_b_c"_s, std::nullopt},
        {u""_s, UsernameProblem::tooShort},
    };
    for (const auto& c : cases) EXPECT_EQ(identity::usernameProblem(c.name), c.problem) << c.name.toStdString();
    // Normalizing trims, drops the leading @ and lowers the case.
    EXPECT_EQ(identity::normalizeUsername(u" @Aabcd "_s), u"aabcd"_s);
}

TEST(Usernames, DirectoryQueries) {
    struct Case {
        QString query;
        bool directory;
    };
    // As these rows show, a trimmed query of digits only, or one starting with @, goes to the
    // directory; plain words, mixed digits, empty text and inner spaces do not.
    const Case cases[] = {{u"12345"_s, true}, {u" @an "_s, true}, {u"an"_s, false},
                          {u"12a"_s, false},  {u""_s, false},     {u"a b"_s, false}};
    for (const auto& c : cases) EXPECT_EQ(identity::isDirectoryQuery(c.query), c.directory) << c.query.toStdString();
}

class PeopleSearch : public ::testing::Test {
protected:
    std::shared_ptr<FakeChatService> service = std::make_shared<FakeChatService>();
    const QString me = u"@me:x"_s;

    QList<Person> find(const QString& query) {
        return testsupport::runTask(people_finder::findPeople(service, query, me), std::chrono::seconds(2));
    }
};

TEST_F(PeopleSearch, WhichServicesAQueryAsks) {
    struct Case {
        QString query;
        QStringList calls;
    };
    // Digits alone ask resolveUser only, and an @ name adds searchUsernames. Plain text of two
    // characters asks both searches, while one character or several words ask only searchPeople,
    // and blank text asks nothing.
    const Case cases[] = {
        {u"12345"_s, {u"resolveUser"_s}},
        {u"@an"_s, {u"resolveUser"_s, u"searchUsernames"_s}},
        {u"an"_s, {u"searchUsernames"_s, u"searchPeople"_s}},
        {u"a"_s, {u"searchPeople"_s}},
        {u"an na"_s, {u"searchPeople"_s}},
        {u"   "_s, {}},
    };
    for (const auto& c : cases) {
        service->clearCalls();
        find(c.query);
        EXPECT_EQ(service->callNames(), c.calls) << c.query.toStdString();
    }
}

TEST_F(PeopleSearch, ExactUsernameFirstOnceAndNeverMe) {
    // The exact username match leads and takes the directory's person entry with its name.
    // Duplicates and the caller's own id are dropped, and a username hit without a person entry
    // gets its name from getProfile.
    service->willReturn(
        u"searchPeople"_s,
        QList<Person>{{u"@b:x"_s, u"B"_s, {}, {}}, {me, u"Me"_s, {}, {}}, {u"@anna:x"_s, u"Anna"_s, {}, {}}});
    service->willReturn(u"searchUsernames"_s,
                        QList<UserIdentity>{identityOf(u"@c:x"_s, 3, u"annabel"_s),
                                            identityOf(u"@anna:x"_s, 4, u"anna"_s), identityOf(me, 5, u"annie"_s)});
    service->alwaysAnswer(u"getProfile"_s, [](const FakeCall& call) -> UserProfile {
        return UserProfile{u"Profile of "_s + call.arg<QString>(0), std::nullopt};
    });
    const auto people = find(u"Anna"_s);
    EXPECT_EQ(idsOf(people), (QStringList{u"@anna:x"_s, u"@b:x"_s, u"@c:x"_s}));
    EXPECT_EQ(people[0].displayName, u"Anna"_s);  // the directory's person
    EXPECT_EQ(people[2].displayName, u"Profile of @c:x"_s);
}

TEST_F(PeopleSearch, FreeTextIgnoresAFailingUsernameSearchDirectoryQueriesDoNot) {
    // For free text, a failing searchUsernames is ignored and the people results still come back;
    // for an @ query, the same failure ends the search.
    service->alwaysFail(u"searchUsernames"_s, ChatException(ChatError::network));
    service->willReturn(u"searchPeople"_s, QList<Person>{{u"@b:x"_s, u"B"_s, {}, {}}});
    EXPECT_EQ(idsOf(find(u"bob"_s)), QStringList{u"@b:x"_s});
    EXPECT_THROW(find(u"@bob"_s), ChatException);
}

TEST_F(PeopleSearch, AMissingProfileOnlyCostsTheName) {
    service->willReturn(u"resolveUser"_s, std::optional<UserIdentity>(identityOf(u"@n:x"_s, 77)));
    service->willReturn(u"searchUsernames"_s,
                        QList<UserIdentity>{identityOf(u"@u:x"_s, 8, u"user"_s), identityOf(u"@n:x"_s, 77)});
    // With getProfile failing, the resolved @n:x falls back to its number 77 as a name and @u:x to
    // its @username. Both stay in the result, with the resolved id first.
    service->alwaysFail(u"getProfile"_s, ChatException(ChatError::userNotFound));
    const auto people = find(u"@user"_s);
    ASSERT_EQ(idsOf(people), (QStringList{u"@n:x"_s, u"@u:x"_s}));
    EXPECT_EQ(people[0].displayName, u"77"_s);
    EXPECT_EQ(people[1].displayName, u"@user"_s);
}

TEST(ContactNames, SplitTypedNames) {
    struct Case {
        QString typed;
        QString first;
        QString last;
    };
    // The name is trimmed and split at the first space, and the last name keeps its inner spaces.
    const Case cases[] = {
        {u"  Anna Maria  Smith "_s, u"Anna"_s, u"Maria  Smith"_s},
        {u"Anna"_s, u"Anna"_s, u""_s},
        {u"Anna\tB"_s, u"Anna\tB"_s, u""_s},  // only a blank splits
    };
    for (const auto& c : cases)
        EXPECT_EQ(contact_names::splitName(c.typed), (ContactName{c.first, c.last})) << c.typed.toStdString();
}

TEST(ContactNames, RoundTripKeepsUnknownKeysAndDropsEmptyNames) {
    // Unknown top-level and per-contact keys survive the round trip. Names are trimmed, a
    // non-string last name becomes empty, and a contact with a blank first name, or one that is
    // not an object, is dropped.
    const auto content = *json::parseObject(R"({"v":1,"extra":[1],"contacts":{
        "@a:x":{"first_name":" Anna ","last_name":7,"note":"kept"},
        "@b:x":{"first_name":"  "},
        "@c:x":"not an object",
        "@d:x":{"first_name":"Dan","last_name":" D "}}})");
    const auto names = ContactNames::fromJson(content);
    EXPECT_EQ(names.names.value(u"@a:x"_s), (ContactName{u"Anna"_s, u""_s}));
    EXPECT_FALSE(names.names.contains(u"@b:x"_s));
    // withName with nullopt removes a contact, and with a name adds one; each call returns a new
    // ContactNames, which is why it can be called on the const names.
    const auto changed = names.withName(u"@d:x"_s, std::nullopt).withName(u"@e:x"_s, ContactName{u"Eve"_s, u""_s});
    EXPECT_EQ(json::write(changed.toJson()),
              R"({"v":1,"extra":[1],"contacts":{"@a:x":{"first_name":"Anna","last_name":"","note":"kept"},)"
              R"("@e:x":{"first_name":"Eve","last_name":""}}})");
}

TEST(ContactNames, WritableOnlyBelowVersionTwo) {
    struct Case {
        const char* content;
        bool writable;
    };
    // Content is writable when v is absent or the integer 1; 2, the string "1" and the float 1.0
    // make it read-only.
    const Case cases[] = {
        {R"({})", true}, {R"({"v":1})", true}, {R"({"v":2})", false}, {R"({"v":"1"})", false}, {R"({"v":1.0})", false}};
    for (const auto& c : cases)
        EXPECT_EQ(ContactNames::fromJson(*json::parseObject(c.content)).writable(), c.writable) << c.content;
}
