/*
 * Checks, against a running homeserver, how the chat service stores the user's organisation data
 * as account data: chat folders, pin and archive tags, per-room drafts, contact names, blocked
 * users and the group-invite policy. Each test signs in a fresh service account and drives the
 * service through its update methods. It then reads the stored documents back over the
 * client-server API with a Caller and compares them with what the service's watch streams emitted.
 * Several tests start a few writes before awaiting any of them, so they check how concurrent
 * updates are chained and merged, not just single writes.
 */
#include "service_account.h"

#include "data/model/chat_folders.h"
#include "data/model/drafts.h"

using namespace servicetest;
using testsupport::runTask;
using testsupport::spinUntil;

namespace {

// Every value a stream gave, kept while the test listens.
template <typename T>
struct Collected {
    // Kept in emission order; tests read back() as the latest state and use size() to prove that
    // nothing new was emitted.
    std::vector<T> values;
    // The listener lambda holds this, so the object must stay where it was built for as long as
    // the subscription lives.
    async::Subscription subscription;
    // The tests assert exactly one value straight after construction, so listen is expected to
    // hand over the stream's current value at once.
    explicit Collected(const async::Stream<T>& stream)
        : subscription(stream.listen([this](const T& value) { values.push_back(value); })) {}
};

// Only id and name are set; every other field keeps its ChatFolder default.
ChatFolder folderNamed(const QString& id, const QString& name) {
    ChatFolder folder;
    folder.id = id;
    folder.name = name;
    return folder;
}

// Names come back in stored order, and an empty optional gives an empty list, so "no document" and
// "no folders" compare alike.
QStringList folderNames(const std::optional<ChatFolders>& folders) {
    QStringList names;
    if (folders)
        for (const auto& f : folders->folders) names.append(f.name);
    return names;
}

// Reads the tags from the server rather than from the client's local room, so it shows what was
// really written; an answer without a "tags" object gives an empty object, so contains() checks
// still work.
bj::object tagsAtServer(const Caller& caller, const QString& userId, const QString& roomId) {
    const auto answer = caller.call("GET", u"/user/%1/rooms/%2/tags"_s.arg(userId, roomId));
    const auto* tags = json::readObject(answer, "tags");
    return tags ? *tags : bj::object{};
}

}  // namespace

TEST(ServiceOrganisation, FolderChangesAreChainedAndANewerDocumentIsNeverOverwritten) {
    REQUIRE_HOMESERVER(server);
    useTestServer(server);
    auto account = signedInService(server, u"folders"_s);
    const Caller me = userCaller(server, account->user);
    // Waits for the first sync's chat list, so the folder stream starts from synced state.
    ASSERT_TRUE(spinUntil([&] { return account->service->core().chatsKnown; }, 20s));
    Collected<std::optional<ChatFolders>> watched(account->service->watchFolders());
    ASSERT_EQ(watched.values.size(), 1u);
    // A new account has no folder document, so the first value is an empty optional.
    EXPECT_FALSE(watched.values.back().has_value());

    // Two quick changes: the second reads what the first wrote.
    const auto add = [](QString id, QString name) {
        // The updater gets the current document, or none; value_or starts from an empty
        // ChatFolders in that case.
        return [id, name](const std::optional<ChatFolders>& current) {
            return current.value_or(ChatFolders{}).withFolder(folderNamed(id, name));
        };
    };
    // Both updates start before either is awaited; if the second read the server state before the
    // first had written, "Work" would be lost and the stored list would be only ["Home"].
    auto first = account->service->updateFolders(add(u"f1"_s, u"Work"_s));
    auto second = account->service->updateFolders(add(u"f2"_s, u"Home"_s));
    runTask(std::move(first), 20s);
    runTask(std::move(second), 20s);
    const auto stored = me.call("GET", u"/user/%1/account_data/com.ravlen.chat_folders"_s.arg(account->user.userId));
    EXPECT_EQ(folderNames(ChatFolders::fromJson(stored)), (QStringList{u"Work"_s, u"Home"_s}));
    // The stream may lag the server, so this waits until it shows both folders.
    ASSERT_TRUE(spinUntil([&] { return folderNames(watched.values.back()).size() == 2; }, 20s));

    // A sync that leaves the document alone emits nothing (once the server's echo of the writes is in).
    testsupport::spinFor(2500ms);
    const size_t seen = watched.values.size();
    // Creating and joining a room brings syncs that do not touch the folder document.
    const QString roomId = me.createRoom(bj::object{{"name", "Elsewhere"}});
    ASSERT_TRUE(account->waitForRoom(roomId, matrix::Membership::join));
    testsupport::spinFor(300ms);
    EXPECT_EQ(watched.values.size(), seen);

    // A document of a newer version, written by a newer app: shown, never written over.
    me.call("PUT", u"/user/%1/account_data/com.ravlen.chat_folders"_s.arg(account->user.userId),
            bj::object{{"v", 2}, {"folders", bj::array{}}});
    // The service has to know about the version 2 document before the update is tried, or it could
    // not refuse it.
    ASSERT_TRUE(spinUntil([&] { return watched.values.back() && watched.values.back()->version == 2; }, 20s));
    try {
        // Expected to throw ChatError::notAllowed instead of writing a version 1 document over the
        // newer one.
        runTask(account->service->updateFolders(add(u"f3"_s, u"Late"_s)), 20s);
        ADD_FAILURE() << "a newer document was written over";
    } catch (const ChatException& e) {
        EXPECT_EQ(e.error(), ChatError::notAllowed);
    }
    const auto after = me.call("GET", u"/user/%1/account_data/com.ravlen.chat_folders"_s.arg(account->user.userId));
    // The stored document still carries v = 2 after the refused update.
    EXPECT_EQ(json::readInt(after, "v").value, 2);
}

TEST(ServiceOrganisation, ArchivingDropsThePinAndANewMessageOfSomebodyElseBringsTheChatBack) {
    REQUIRE_HOMESERVER(server);
    useTestServer(server);
    auto account = signedInService(server, u"archiver"_s);
    const auto friendUser = runTask(server.registerUser(u"friend"_s));
    const Caller me = userCaller(server, account->user);
    const Caller other = userCaller(server, friendUser);
    const QString roomId =
        me.createRoom(bj::object{{"name", "Archived"}, {"invite", bj::array{json::toValue(friendUser.userId)}}});
    other.join(roomId);
    ASSERT_TRUE(account->waitForRoom(roomId, matrix::Membership::join));

    runTask(account->service->setPinned(roomId, true), 20s);
    // Checked straight after the task, with no wait for a sync, so the tag must already be applied
    // locally.
    EXPECT_TRUE(account->client->room(roomId)->tags.contains(u"m.favourite"_s));  // shown at once
    // Archiving must swap m.favourite for m.lowpriority, both in the local room and on the server.
    runTask(account->service->setArchived(roomId, true), 20s);
    const auto local = account->client->room(roomId);
    EXPECT_TRUE(local->tags.contains(u"m.lowpriority"_s));
    EXPECT_FALSE(local->tags.contains(u"m.favourite"_s));
    const auto tags = tagsAtServer(me, account->user.userId, roomId);
    EXPECT_FALSE(tags.contains("m.favourite"));
    ASSERT_TRUE(tags.contains("m.lowpriority"));
    // The archive time is kept in the content of the m.lowpriority tag and must be a positive
    // number.
    const auto archivedAt = json::readInt(tags.at("m.lowpriority").as_object(), "com.ravlen.archived_at");
    ASSERT_TRUE(archivedAt.value);
    EXPECT_GT(*archivedAt.value, 0);

    // The user's own message keeps it archived; the friend's brings it back, without the pin.
    me.send(roomId, u"m.room.message"_s, bj::object{{"msgtype", "m.text"}, {"body", "mine"}});
    // Gives a wrongful unarchive time to show up before the tag is checked.
    testsupport::spinFor(1500ms);
    EXPECT_TRUE(account->client->room(roomId)->tags.contains(u"m.lowpriority"_s));
    other.send(roomId, u"m.room.message"_s, bj::object{{"msgtype", "m.text"}, {"body", "hello"}});
    // Only the server's tags are polled, since it is the stored state that must lose
    // m.lowpriority.
    ASSERT_TRUE(
        spinUntil([&] { return !tagsAtServer(me, account->user.userId, roomId).contains("m.lowpriority"); }, 20s));
    // Bringing the chat back does not restore the pin dropped by the archive.
    EXPECT_FALSE(tagsAtServer(me, account->user.userId, roomId).contains("m.favourite"));
}

TEST(ServiceOrganisation, DraftsAreRoomAccountDataAndAClearedDraftHasNoText) {
    REQUIRE_HOMESERVER(server);
    useTestServer(server);
    auto account = signedInService(server, u"drafter"_s);
    const Caller me = userCaller(server, account->user);
    const QString roomId = me.createRoom(bj::object{{"name", "Drafts"}});
    ASSERT_TRUE(account->waitForRoom(roomId, matrix::Membership::join));
    ASSERT_TRUE(spinUntil([&] { return account->service->core().chatsKnown; }, 20s));
    // Drafts are keyed by room id.
    Collected<QMap<QString, ChatDraft>> watched(account->service->watchDrafts());
    ASSERT_EQ(watched.values.size(), 1u);
    EXPECT_FALSE(watched.values.back().contains(roomId));

    ChatDraft draft;
    draft.text = u"half a thought"_s;
    // A fixed time makes the stored draft repeatable.
    draft.time = QDateTime::fromMSecsSinceEpoch(1700000000000);
    runTask(account->service->setDraft(roomId, draft), 20s);
    // Each draft is its own room account-data event, not part of one shared document.
    const QString path = u"/user/%1/rooms/%2/account_data/com.ravlen.draft"_s.arg(account->user.userId, roomId);
    EXPECT_EQ(json::readString(me.call("GET", path), "text").value, u"half a thought"_s);
    ASSERT_TRUE(spinUntil([&] { return watched.values.back().value(roomId).text == draft.text; }, 20s));

    // An empty draft is stored as an event without a "text" key, but the room stays in the watched
    // map with empty text.
    runTask(account->service->setDraft(roomId, ChatDraft{}), 20s);
    EXPECT_FALSE(me.call("GET", path).contains("text"));
    ASSERT_TRUE(spinUntil([&] { return watched.values.back().value(roomId).text.isEmpty(); }, 20s));
    EXPECT_TRUE(watched.values.back().contains(roomId));  // still listed, as an empty draft

    try {
        // A room the client does not know is refused with ChatError::unknown.
        runTask(account->service->setDraft(u"!unknown:nowhere"_s, draft), 20s);
        ADD_FAILURE() << "a draft of an unknown chat was written";
    } catch (const ChatException& e) {
        EXPECT_EQ(e.error(), ChatError::unknown);
    }
}

TEST(ServiceOrganisation, QuickPeopleWritesKeepEveryChange) {
    REQUIRE_HOMESERVER(server);
    useTestServer(server);
    auto account = signedInService(server, u"people"_s);
    const Caller me = userCaller(server, account->user);
    ASSERT_TRUE(spinUntil([&] { return account->service->core().chatsKnown; }, 20s));
    Collected<QSet<QString>> blocked(account->service->watchBlockedUsers());
    Collected<GroupInvites> invites(account->service->watchGroupInvites());
    // With no privacy document stored, the policy reads as everybody.
    ASSERT_EQ(invites.values, std::vector<GroupInvites>{GroupInvites::everybody});

    // Five writes start before any is awaited: both names share one contacts document and both
    // blocks share m.ignored_user_list, so each write must build on the one before or a change is
    // lost.
    auto anna = account->service->setContactName(u"@anna:x"_s, ContactName{u"Anna"_s, u"Lee"_s});
    auto boris = account->service->setContactName(u"@boris:x"_s, ContactName{u"Boris"_s, {}});
    auto blockA = account->service->setBlocked(u"@spam1:x"_s, true);
    auto blockB = account->service->setBlocked(u"@spam2:x"_s, true);
    auto privacy = account->service->setGroupInvites(GroupInvites::contacts);
    runTask(std::move(anna), 20s);
    runTask(std::move(boris), 20s);
    runTask(std::move(blockA), 20s);
    runTask(std::move(blockB), 20s);
    runTask(std::move(privacy), 20s);

    const QString user = account->user.userId;
    const auto contacts =
        ContactNames::fromJson(me.call("GET", u"/user/%1/account_data/com.ravlen.contacts"_s.arg(user)));
    // full() joins first and last name; Boris has no last name, so he reads as plain "Boris".
    EXPECT_EQ(contacts.names.value(u"@anna:x"_s).full(), u"Anna Lee"_s);
    EXPECT_EQ(contacts.names.value(u"@boris:x"_s).full(), u"Boris"_s);
    const auto ignored = me.call("GET", u"/user/%1/account_data/m.ignored_user_list"_s.arg(user));
    // ignoredIn takes the user ids from the ignored-user-list document.
    EXPECT_EQ(People::ignoredIn(&ignored), (QSet<QString>{u"@spam1:x"_s, u"@spam2:x"_s}));
    EXPECT_EQ(blocked.values.back(), (QSet<QString>{u"@spam1:x"_s, u"@spam2:x"_s}));
    EXPECT_EQ(invites.values.back(), GroupInvites::contacts);

    // Removing a name keeps the other one; the unblock of one keeps the other blocked.
    runTask(account->service->setContactName(u"@anna:x"_s, std::nullopt), 20s);
    runTask(account->service->setBlocked(u"@spam1:x"_s, false), 20s);
    const auto left = ContactNames::fromJson(me.call("GET", u"/user/%1/account_data/com.ravlen.contacts"_s.arg(user)));
    EXPECT_EQ(left.names.keys(), QStringList{u"@boris:x"_s});
    const auto stillIgnored = me.call("GET", u"/user/%1/account_data/m.ignored_user_list"_s.arg(user));
    EXPECT_EQ(People::ignoredIn(&stillIgnored), QSet<QString>{u"@spam2:x"_s});
}

TEST(ServiceOrganisation, PeopleWritesThatChangeNothingMakeNoRequest) {
    REQUIRE_HOMESERVER(server);
    useTestServer(server);
    auto account = signedInService(server, u"unchanged"_s);
    auto& service = *account->service;
    const Caller me = userCaller(server, account->user);
    const QString user = account->user.userId;

    // The same name again: no write, so neither a local copy nor the server's echo replaces the event.
    int serverSyncs = 0;
    // Local syncs are left out, so only syncs from the server are counted.
    auto syncs = account->client->syncs().listen([&](const matrix::SyncUpdatePtr& sync) {
        if (!sync->isLocal()) ++serverSyncs;
    });
    runTask(service.setContactName(u"@anna:x"_s, ContactName{u"Anna"_s, u"Lee"_s}), 20s);
    // The sync under way during the write (it may carry the server's echo) and one after it.
    const int after = serverSyncs;
    // Waits for two server syncs after the write, so the server's echo is applied before the
    // snapshot below.
    ASSERT_TRUE(spinUntil([&] { return serverSyncs >= after + 2; }, 20s));
    // Snapshot of the stored contacts event; it must compare equal after the repeat writes below.
    const auto written = account->client->accountData(ContactNames::type);
    // Writing the same name again, and removing a name that was never set, must both send nothing.
    runTask(service.setContactName(u"@anna:x"_s, ContactName{u"Anna"_s, u"Lee"_s}), 20s);
    runTask(service.setContactName(u"@nobody:x"_s, std::nullopt), 20s);
    // Longer than a sync's poll, so an echo of any write would have replaced the event by now.
    testsupport::spinFor(3s);  // longer than a sync's poll
    EXPECT_EQ(account->client->accountData(ContactNames::type), written);

    // A policy that already reads as the wanted one is left as it is.
    me.call("PUT", u"/user/%1/account_data/com.ravlen.privacy"_s.arg(user), bj::object{{"last_seen", "nobody"}});
    runTask(service.setGroupInvites(GroupInvites::everybody), 20s);
    // The stored document must be byte for byte what was put, so no request was made.
    EXPECT_EQ(json::write(me.call("GET", u"/user/%1/account_data/com.ravlen.privacy"_s.arg(user))),
              R"({"last_seen":"nobody"})");

    try {
        // Blocking one's own user id is refused with ChatError::notAllowed.
        runTask(service.setBlocked(user, true), 20s);
        ADD_FAILURE() << "the user blocked themselves";
    } catch (const ChatException& e) {
        EXPECT_EQ(e.error(), ChatError::notAllowed);
    }
    // No ignored-user list was created by the refused block, so the read must answer 404.
    me.call("GET", u"/user/%1/account_data/m.ignored_user_list"_s.arg(user), std::nullopt, 404);
}
