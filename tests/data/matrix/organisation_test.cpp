/*
 * Tests the chat organisation parts of the service. It checks when an archived chat comes back
 * out, which events count as new messages, where the archive time comes from, the drafts map, the
 * people streams and ignore list, power levels and roles, and that disposing a session stops every
 * web client it made. Pure functions are checked with tables of cases that carry their own reason
 * into failure messages. Tests that need a live Core use the Organisation fixture, which joins
 * rooms through a sync response holding a create event and the given account data.
 */
#include "service_fixture.h"

#include "data/matrix/drafts.h"
#include "data/matrix/chat_details.h"
#include "data/matrix/folders.h"
#include "data/matrix/people.h"
#include "data/matrix/session.h"
#include "data/bridges/instagram_bridge_client.h"
#include "data/bridges/whatsapp_bridge_client.h"
#include "data/web/directory_client.h"
#include "data/web/part_uploader.h"
#include "data/web/project_bots_client.h"
#include "data/web/stickers_client.h"
#include "data/web/transcription_client.h"
#include "data/web/translation_client.h"

using namespace servicetest;

TEST(FolderArchive, LeavesTheArchiveOnlyForANewerMessageWhenNothingKeepsIt) {
    // Two folder settings: one keeps archived chats even when they are unmuted, the other keeps
    // them while they sit in a folder.
    ChatFolders keepUnmuted;
    keepUnmuted.keepArchivedUnmuted = true;
    ChatFolders keepInFolders;
    keepInFolders.keepArchivedInFolders = true;
    struct Case {
        const char* why;
        qint64 archivedAt, newest;
        bool muted, inFolder;
        std::optional<ChatFolders> folders;
        bool leaves;
    };
    // A chat leaves only if newest is later than archivedAt: 200 over 100 leaves, 200 over 200
    // does not, and a newest of 0 never does. A mute or a matching keep setting holds the chat;
    // keepArchivedInFolders holds it only while it is in a folder, and folders with default
    // settings hold nothing.
    const Case cases[] = {
        {"newer message", 100, 200, false, false, std::nullopt, true},
        {"message from before the archiving", 200, 200, false, false, std::nullopt, false},
        {"no message of somebody else", 100, 0, false, false, std::nullopt, false},
        {"muted chat", 100, 200, true, false, std::nullopt, false},
        {"kept even unmuted", 100, 200, false, false, keepUnmuted, false},
        {"kept in a folder", 100, 200, false, true, keepInFolders, false},
        {"kept in folders, but in none", 100, 200, false, false, keepInFolders, true},
        {"in a folder, not kept there", 100, 200, false, true, ChatFolders{}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Folders::leavesArchive(c.archivedAt, c.newest, c.muted, c.inFolder, c.folders), c.leaves) << c.why;
}

TEST(FolderArchive, ArchiveTimeFallsBackToTheCreationOfTheChat) {
    // The create event's origin_server_ts, 42, is what archivedAt falls back to.
    const auto create = event(R"({"type":"m.room.create","state_key":"","sender":"@a:x","event_id":"$c",
                                   "origin_server_ts":42,"content":{}})");
    auto room = roomOf({create});
    EXPECT_EQ(Folders::archivedAt(room), 42);  // tagged by another client without a time
    // The m.lowpriority tag carries the archive time under com.ravlen.archived_at, which replaces
    // the creation time; u.work holds a plain string instead of an object.
    room.accountData.insert(
        u"m.tag"_s,
        matrix::AccountData::make(
            u"m.tag"_s,
            json::parseObject(R"({"tags":{"m.lowpriority":{"com.ravlen.archived_at":1000},"u.work":"not a map"}})")
                .value()));
    EXPECT_EQ(Folders::archivedAt(room), 1000);
    const auto tags = Folders::tagsOf(room);
    // Both tags are listed, the malformed one included.
    EXPECT_EQ(tags.keys(), (QStringList{u"m.lowpriority"_s, u"u.work"_s}));
    EXPECT_TRUE(tags.value(u"u.work"_s).empty());  // kept, with an empty content
    // An empty snapshot has neither tags nor a create event, so it gives 0.
    EXPECT_EQ(Folders::archivedAt(matrix::RoomSnapshot{}), 0);
}

TEST(FolderArchive, OnlyNewMessagesCount) {
    struct Case {
        const char* json;
        bool counts;
    };
    // Plain messages, stickers and encrypted events count, even though encrypted content can't be
    // read; edits through m.replace, redacted events, reactions and state events do not.
    const Case cases[] = {
        {R"({"type":"m.room.message","content":{"body":"hi"}})", true},
        {R"({"type":"m.sticker","content":{}})", true},
        {R"({"type":"m.room.encrypted","content":{}})", true},
        {R"({"type":"m.room.message","content":{"m.relates_to":{"rel_type":"m.replace","event_id":"$a"}}})", false},
        {R"({"type":"m.room.message","content":{},"unsigned":{"redacted_because":{}}})", false},
        {R"({"type":"m.reaction","content":{"m.relates_to":{"rel_type":"m.annotation","event_id":"$a","key":"x"}}})",
         false},
        {R"({"type":"m.room.name","state_key":"","content":{"name":"n"}})", false},
    };
    for (const auto& c : cases) EXPECT_EQ(Folders::isNewMessage(*event(c.json)), c.counts) << c.json;
}

struct Organisation : CoreFixture {
    // Joins roomId by applying a sync that holds a create event from @me and the given account
    // data events; accountData is a raw JSON array spliced in as text, and by default it is empty.
    void joinRoom(const char* roomId, const char* accountData = "[]") {
        apply(
            json::parseObject(
                QStringLiteral(
                    R"({"rooms":{"join":{"%1":{"state":{"events":[{"type":"m.room.create","state_key":"","sender":"@me:ravlen.test",
                "event_id":"$c%1","origin_server_ts":1,"content":{}}]},"account_data":{"events":%2}}}}})")
                    .arg(QString::fromUtf8(roomId), QString::fromUtf8(accountData))
                    .toUtf8())
                .value());
    }
};

TEST_F(Organisation, DraftsMapHoldsEveryJoinedChatWithADraftAndOnlyThose) {
    joinRoom("!a:x", R"([{"type":"com.ravlen.draft","content":{"text":"soon","ts":5}}])");
    joinRoom("!b:x", R"([{"type":"com.ravlen.draft","content":{"ts":6}}])");  // cleared
    joinRoom("!c:x");
    const auto drafts = std::make_shared<Drafts>(core)->drafts();
    // !b:x stays in the map because it has a draft event, even though that event has no text; !c:x
    // has none and is left out.
    EXPECT_EQ(drafts.keys(), (QStringList{u"!a:x"_s, u"!b:x"_s}));
    EXPECT_EQ(drafts.value(u"!a:x"_s).text, u"soon"_s);
    EXPECT_TRUE(drafts.value(u"!b:x"_s).isEmpty());
}

TEST_F(Organisation, PeopleStreamsWaitUntilTheChatsAreKnownAndEmitOnlyChanges) {
    auto people = std::make_shared<People>(core);
    std::vector<GroupInvites> invites;
    // Subscribing alone emits nothing while chatsKnown is still false.
    auto subscription = people->watchGroupInvites().listen([&](GroupInvites who) { invites.push_back(who); });
    EXPECT_TRUE(invites.empty());
    core->chatsKnown = true;
    core->chatsChanged().add(std::nullopt);
    // Once the chats are known and a change is announced, the default setting, everybody, comes
    // out once.
    EXPECT_EQ(invites, std::vector<GroupInvites>{GroupInvites::everybody});
    apply(R"({"account_data":{"events":[{"type":"com.ravlen.other","content":{}}]}})");
    EXPECT_EQ(invites.size(), 1u);  // no change of the setting
    apply(R"({"account_data":{"events":[{"type":"com.ravlen.privacy","content":{"group_invites":"nobody"}}]}})");
    // Only the privacy setting moving to nobody gives a second value.
    EXPECT_EQ(invites.back(), GroupInvites::nobody);
    EXPECT_EQ(invites.size(), 2u);
}

TEST(PeopleBlocking, IgnoredUsersAreTheKeysOfTheList) {
    struct Case {
        const char* json;
        QSet<QString> ids;
    };
    const Case cases[] = {
        {R"({"ignored_users":{"@a:x":{},"@b:x":{}}})", {u"@a:x"_s, u"@b:x"_s}},
        {R"({"ignored_users":["@a:x"]})", {}},  // a list is not the format
        {R"({})", {}},
    };
    for (const auto& c : cases) {
        const auto content = json::parseObject(c.json).value();
        // Only an object under ignored_users counts, and its keys are the ids.
        EXPECT_EQ(People::ignoredIn(&content), c.ids) << c.json;
    }
    // No content at all gives an empty set.
    EXPECT_TRUE(People::ignoredIn(nullptr).isEmpty());
}

TEST(ChatDetailsLevels, PowerLevelsWithTheirDefaults) {
    const auto create = stateEvent(u"m.room.create"_s, {}, u"@creator:x"_s, bj::object{{"room_version", "10"}});
    // The levels list three users, one of them as the text "75", along with a users_default of 5
    // and a level of 60 for m.room.name; they set no state_default and no kick level.
    const auto levels = stateEvent(u"m.room.power_levels"_s, {}, u"@creator:x"_s,
                                   json::parseObject(R"({"users":{"@creator:x":100,"@admin:x":50,"@text:x":"75"},
                                     "users_default":5,"events":{"m.room.name":60}})")
                                       .value());
    const auto withLevels = roomOf({create, levels});
    const auto withoutLevels = roomOf({create});
    struct Case {
        const char* why;
        const matrix::RoomSnapshot* room;
        const char* user;
        int level;
    };
    // Without a power levels event the creator gets 100 and everyone else gets 0; with one, an
    // unlisted user falls back to users_default and a level given as text is read as a number.
    const Case cases[] = {
        {"listed", &withLevels, "@creator:x", 100},
        {"level as text", &withLevels, "@text:x", 75},
        {"users_default", &withLevels, "@someone:x", 5},
        {"no power levels: creator", &withoutLevels, "@creator:x", 100},
        {"no power levels: others", &withoutLevels, "@someone:x", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(matrix_chat_service::powerLevelOf(*c.room, QString::fromUtf8(c.user)), c.level) << c.why;
    // An event listed under events takes its own level; otherwise the level is the state default,
    // which is 50 here because none is set.
    EXPECT_EQ(matrix_chat_service::stateLevelOf(withLevels, u"m.room.name"_s), 60);
    EXPECT_EQ(matrix_chat_service::stateLevelOf(withLevels, u"m.room.topic"_s), 50);  // state_default
    // With no kick entry, namedLevelOf returns the default it was given.
    EXPECT_EQ(matrix_chat_service::namedLevelOf(withLevels, "kick", 50), 50);
    // @admin:x at 50 is below the 60 that m.room.name needs.
    EXPECT_FALSE(matrix_chat_service::maySendState(withLevels, u"@admin:x"_s, u"m.room.name"_s));

    // From room version 12 the creator stands above every level.
    const auto create12 = stateEvent(u"m.room.create"_s, {}, u"@creator:x"_s, bj::object{{"room_version", "12"}});
    const auto room12 = roomOf({create12, levels});
    // With version 12 the creator's level goes above even the listed 100.
    EXPECT_GT(matrix_chat_service::powerLevelOf(room12, u"@creator:x"_s), 100);
}

TEST(ChatDetailsRoles, RoleByLevel) {
    // 100 is owner, 99 and 50 are admin and 49 is member, so the admin band starts at 50.
    const std::pair<int, MemberRole> cases[] = {
        {100, MemberRole::owner}, {99, MemberRole::admin}, {50, MemberRole::admin}, {49, MemberRole::member}};
    for (const auto& [level, role] : cases) {
        ChatMember m;
        m.powerLevel = level;
        EXPECT_EQ(m.role(), role) << level;
    }
}

TEST_F(Organisation, DisposingClosesEveryWebApiClientTheServiceMade) {
    auto session = std::make_shared<Session>(core);
    // The session is disposed first, so every call below must fail before it reaches the network.
    testsupport::runTask(session->dispose());
    struct Case {
        const char* client;
        std::function<QCoro::Task<void>()> call;
    };
    // voided drops each call's result, so clients whose calls return different types fit one Case
    // table.
    const auto voided = [](auto task) -> QCoro::Task<void> { co_await std::move(task); };
    const Case cases[] = {
        {"stickers", [&] { return voided(core->stickers->catalog()); }},
        {"translation", [&] { return voided(core->translation->translate(u"hello"_s, u"ru"_s)); }},
        {"transcription", [&] { return voided(core->transcription->transcribe(u"mxc://ravlen.test/a"_s)); }},
        {"project bots", [&] { return voided(core->projectBots->list()); }},
        {"directory", [&] { return voided(core->directory->me()); }},
        {"whatsapp bridge", [&] { return voided(core->whatsapp->whoami()); }},
        {"instagram bridge", [&] { return voided(core->instagram->whoami()); }},
    };
    // Each call must throw a ChatException with the network error and a message ending in
    // "closed"; returning normally counts as a failure.
    for (const auto& c : cases) {
        try {
            testsupport::runTask(c.call());
            ADD_FAILURE() << c.client << " still called out";
        } catch (const ChatException& e) {
            EXPECT_EQ(e.error(), ChatError::network) << c.client;
            EXPECT_TRUE(e.message().value_or(QString()).endsWith(u"closed"_s))
                << c.client << ": " << e.toString().toStdString();
        }
    }
    // The part uploader stops before its first request.
    QFile file(dir.filePath(u"part.bin"_s));
    // A three-byte file is written so the upload has a real source to open.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("abc") == 3);
    file.close();
    try {
        testsupport::runTask(core->partUploader->upload(
            FilePartSource::open(file.fileName()), u"application/octet-stream"_s, u"part.bin"_s, {}, u"key"_s, {}));
        ADD_FAILURE() << "part uploader still called out";
    } catch (const PartUploadFailed& e) {
        // The uploader reports through its own PartUploadFailed with the stopped problem, not
        // through ChatException.
        EXPECT_EQ(e.problem(), PartUploadProblem::stopped);
    }
}
