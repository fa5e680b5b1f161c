/*
 * Checks the chat service's own profile, presence, profile photos and devices against a running
 * homeserver, plus a loopback HTTP server scripted with directory answers for ending devices.
 * Tests drive the service, then read the result back through a Caller, the service's streams or
 * the sync loop's settings. pictureFile writes a small PNG to upload as an avatar, failureOf
 * captures the ChatException a call throws, and secondDevice signs the same user in again under a
 * chosen device id. Table-driven steps check one state after each action, so each step's
 * expectation depends on the steps run before it.
 */
#include "service_account.h"

#include "data/web/directory_client.h"
#include "platform/matrix/client_impl.h"
#include "platform/matrix/presence.h"
#include "platform/matrix/sync_loop.h"
#include "tests/support/loopback_http_server.h"

#include <QDir>
#include <QImage>

using namespace servicetest;
using testsupport::runTask;
using testsupport::spinUntil;

namespace {

// An 8×8 image filled with one colour, so pictures of different colours differ in content; mkpath
// first makes sure the folder exists for save.
OutgoingFile pictureFile(const QString& folder, const QString& name, QColor colour) {
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(colour);
    QDir().mkpath(folder);
    const QString path = folder + u'/' + name;
    image.save(path, "PNG");
    OutgoingFile file;
    file.path = path;
    file.name = name;
    return file;
}

// Returns the ChatException the call throws; if none is thrown it records a test failure and
// returns an unknown-error exception, so callers can still read error() and message().
ChatException failureOf(std::function<void()> run) {
    try {
        run();
    } catch (const ChatException& e) {
        return e;
    }
    ADD_FAILURE() << "no ChatException";
    return ChatException(ChatError::unknown);
}

// A second sign-in of the account's user, as another device of the account.
Caller secondDevice(const testsupport::Homeserver& server, const ServiceAccount& account, const char* deviceId) {
    // Logs in with the test server's JWT for the account's localpart and a fixed device_id, so the
    // new device has a known id; a non-200 answer is reported but not fatal, and a missing token
    // gives an empty one.
    http::Request login;
    login.method = "POST";
    login.url = server.url();
    login.url.setPath(u"/_matrix/client/v3/login"_s);
    login.headers = {{"Content-Type", "application/json"}};
    login.body = json::writeBytes(bj::object{{"type", "org.matrix.login.jwt"},
                                             {"token", json::toValue(server.jwtFor(account.localpart()))},
                                             {"device_id", deviceId}});
    const auto answer = runTask(http::Client().send(login), 20s);
    EXPECT_EQ(answer.status, 200) << answer.body.toStdString();
    return Caller{server.url(),
                  json::readString(json::parseObject(answer.body).value_or(bj::object{}), "access_token").valueOr({}),
                  {}};
}

}  // namespace

TEST(ServiceProfile, OwnProfileIsStreamedAndRefreshesFoldIntoOneMorePass) {
    REQUIRE_HOMESERVER(server);
    useTestServer(server);
    auto account = signedInService(server, u"profiled"_s);
    const Caller me = userCaller(server, account->user);
    // Set on the server directly, past the service, so only a refresh can pick the name up.
    me.call("PUT", u"/profile/%1/displayname"_s.arg(account->user.userId), bj::object{{"displayname", "Nadia"}});

    std::vector<UserProfile> seen;
    auto subscription = account->service->watchOwnProfile().listen([&](const UserProfile& p) { seen.push_back(p); });
    OwnProfile& profile = account->service->ownProfile();
    runTask(profile.refreshOwnProfile(), 20s);  // as after the user changes the profile
    ASSERT_TRUE(spinUntil([&] { return !seen.empty() && seen.back().displayName == u"Nadia"_s; }, 20s));

    // Three requests while one runs: exactly one more pass.
    testsupport::spinFor(500ms);
    // passes counts completed refresh passes: a starts one pass, and b, c and d arrive while it
    // runs and fold into a single further pass, so the count rises by 2.
    const int passes = profile.passes;
    auto a = profile.refreshOwnProfile();
    auto b = profile.refreshOwnProfile();
    auto c = profile.refreshOwnProfile();
    auto d = profile.refreshOwnProfile();
    runTask(std::move(a), 20s);
    runTask(std::move(b), 20s);
    runTask(std::move(c), 20s);
    runTask(std::move(d), 20s);
    EXPECT_EQ(profile.passes, passes + 2);

    // A saved contact name wins over the profile's own name.
    runTask(account->service->setContactName(account->user.userId, ContactName{u"Me"_s, u"Myself"_s}), 20s);
    runTask(profile.refreshOwnProfile(), 20s);
    // "Me" and "Myself" joined as a full name replace the profile's "Nadia".
    EXPECT_EQ(seen.back().displayName, u"Me Myself"_s);
}

TEST(ServiceProfile, PresenceFollowsTheSettingAndTheWindow) {
    REQUIRE_HOMESERVER(server);
    useTestServer(server);
    auto account = signedInService(server, u"present"_s);
    const Caller me = userCaller(server, account->user);
    // What every later sync reports: "" (online, the server's default) or "offline".
    const auto syncPresence = [&] { return account->client->impl().syncLoop->settings().setPresence; };
    struct Step {
        const char* what;
        std::function<QCoro::Task<void>()> act;
        const char* reported;
    };
    auto& service = *account->service;
    // Expected: "offline" while sharing is off or the app is in the background, and "" only when
    // sharing is on and the app is in front; so the third step stays offline even though it comes
    // to the front.
    const Step steps[] = {
        {"sharing off", [&] { return service.setPresenceSharing(false); }, "offline"},
        {"to the background", [&] { return service.setActive(false); }, "offline"},
        {"to the front, sharing still off", [&] { return service.setActive(true); }, "offline"},
        {"sharing on", [&] { return service.setPresenceSharing(true); }, ""},
        {"to the background", [&] { return service.setActive(false); }, "offline"},
        {"to the front", [&] { return service.setActive(true); }, ""},
    };
    for (const auto& step : steps) {
        runTask(step.act(), 20s);
        EXPECT_EQ(syncPresence(), QString::fromUtf8(step.reported)) << step.what;
    }
    // The server was told at once, too.
    EXPECT_EQ(
        json::readString(me.call("GET", u"/presence/%1/status"_s.arg(account->user.userId)), "presence").valueOr({}),
        u"online"_s);
}

TEST(ServiceProfile, DevicesThisOneFirstThenByLastSeen) {
    REQUIRE_HOMESERVER(server);
    useTestServer(server);
    auto account = signedInService(server, u"devices"_s);
    // A second sign-in of the same user that never synced: no last-seen time may come back.
    http::Request login;
    login.method = "POST";
    login.url = server.url();
    login.url.setPath(u"/_matrix/client/v3/login"_s);
    login.headers = {{"Content-Type", "application/json"}};
    login.body = json::writeBytes(bj::object{{"type", "org.matrix.login.jwt"},
                                             {"token", json::toValue(server.jwtFor(account->localpart()))},
                                             {"device_id", "SECOND"}});
    const auto answer = runTask(http::Client().send(login), 20s);
    ASSERT_EQ(answer.status, 200) << answer.body.toStdString();
    const Caller second{
        server.url(), json::readString(json::parseObject(answer.body).value(), "access_token").valueOr({}), {}};
    // An empty display name must come back empty, not filled with the device id.
    second.call("PUT", u"/devices/SECOND"_s, bj::object{{"display_name", ""}});
    const auto devices = runTask(account->service->getDevices(), 20s);
    // At least this device and SECOND.
    ASSERT_GE(devices.size(), 2);
    EXPECT_TRUE(devices.first().isCurrent);
    EXPECT_EQ(devices.first().deviceId, account->client->deviceId());
    for (const auto& d : devices)
        if (d.deviceId == u"SECOND"_s) {
            EXPECT_TRUE(d.displayName.isEmpty());
        }
    // Starts at 2 so the current device in front is left out; the rest must run from latest to
    // earliest lastSeen, a missing time counting as epoch 0, so devices never seen go last.
    for (int i = 2; i < devices.size(); ++i)
        EXPECT_GE(devices[i - 1].lastSeen.value_or(QDateTime::fromMSecsSinceEpoch(0)),
                  devices[i].lastSeen.value_or(QDateTime::fromMSecsSinceEpoch(0)));
}

TEST(ServiceProfile, NameAboutAndPhotoChangesKeepTheHistory) {
    REQUIRE_HOMESERVER(server);
    useTestServer(server);
    auto account = signedInService(server, u"photos"_s);
    auto& service = *account->service;
    const QString me = account->user.userId;
    const Caller caller = userCaller(server, account->user);
    const QString pictures = account->dir.filePath(u"Pictures"_s);
    const auto avatarUrl = [&] {
        return json::readString(caller.call("GET", u"/profile/%1/avatar_url"_s.arg(me)), "avatar_url").valueOr({});
    };

    // Surrounding spaces are trimmed from both the name and the about text.
    runTask(service.setDisplayName(u"  Nadia K  "_s), 20s);
    runTask(service.setAbout(u"  writes code  "_s), 20s);
    auto mine = runTask(service.getProfile(me), 20s);
    EXPECT_EQ(mine.displayName, u"Nadia K"_s);
    EXPECT_EQ(mine.about, u"writes code"_s);
    // Whitespace only clears the about text; clearing it again when it is already gone must not
    // fail.
    runTask(service.setAbout(u"   "_s), 20s);
    runTask(service.setAbout(u""_s), 20s);  // the field is gone already: no failure
    EXPECT_EQ(runTask(service.getProfile(me), 20s).about, QString());

    // Two quick photo changes: both stay in the history, the later one current.
    auto first = service.setAvatar(pictureFile(pictures, u"one.png"_s, Qt::red));
    auto second = service.setAvatar(pictureFile(pictures, u"two.png"_s, Qt::blue));
    runTask(std::move(first), 30s);
    runTask(std::move(second), 30s);
    // Newest first: photos[0] is the later upload and must equal the current avatar.
    auto photos = runTask(service.profilePhotos(me), 20s);
    ASSERT_EQ(photos.size(), 2);
    EXPECT_EQ(avatarUrl(), photos[0]);
    const QString two = photos[0], one = photos[1];
    // The own profile stream follows without a read of its own.
    std::optional<UserProfile> streamed;
    auto subscription = service.watchOwnProfile().listen([&](const UserProfile& p) { streamed = p; });
    // The stream shows the new avatar without the test asking for a refresh.
    ASSERT_TRUE(spinUntil([&] { return streamed && streamed->avatar == two; }, 20s));

    struct Step {
        const char* what;
        std::function<QCoro::Task<void>()> act;
        QStringList photos;
        QString avatar;
    };
    // Steps run in order on one profile: choosing "one" as main puts it first and makes it the
    // avatar; an id not in the list changes nothing; deleting "two" leaves only "one"; removing
    // the avatar empties both.
    const Step steps[] = {
        {"main photo", [&] { return service.setMainProfilePhoto(one); }, {one, two}, one},
        {"a photo not in the list as main",
         [&] { return service.setMainProfilePhoto(u"mxc://elsewhere/x"_s); },
         {one, two},
         one},
        {"a later photo deleted", [&] { return service.deleteProfilePhoto(two); }, {one}, one},
        {"the only photo removed", [&] { return service.setAvatar(std::nullopt); }, {}, QString()},
    };
    for (const auto& step : steps) {
        runTask(step.act(), 20s);
        EXPECT_EQ(runTask(service.profilePhotos(me), 20s), step.photos) << step.what;
        EXPECT_EQ(avatarUrl(), step.avatar) << step.what;
    }
    // An empty history is no field at all.
    caller.call("GET", u"/profile/%1/com.ravlen.photos"_s.arg(me), std::nullopt, 404);
}

TEST(ServiceProfile, PresenceOfAnotherUserUnlessSharingIsOffOrAGhost) {
    REQUIRE_HOMESERVER(server);
    useTestServer(server);
    auto anna = signedInService(server, u"anna"_s);
    const auto boris = runTask(server.registerUser(u"boris"_s));
    const Caller borisCaller = userCaller(server, boris);
    // Presence is shared between users of a room.
    const QString roomId = borisCaller.createRoom(bj::object{{"invite", bj::array{json::toValue(anna->user.userId)}}});
    userCaller(server, anna->user).join(roomId);
    borisCaller.call("PUT", u"/presence/%1/status"_s.arg(boris.userId), bj::object{{"presence", "online"}});

    auto& service = *anna->service;
    std::vector<std::optional<UserPresence>> seen;
    auto watching = service.watchPresence(boris.userId).listen([&](const auto& p) { seen.push_back(p); });
    ASSERT_TRUE(spinUntil([&] { return !seen.empty(); }, 20s));
    ASSERT_TRUE(seen.back());
    EXPECT_TRUE(seen.back()->online);
    // An online user carries no last-seen time.
    EXPECT_FALSE(seen.back()->lastSeen);
    watching.cancel();

    // Listens for 1.5 s and returns every value heard; one empty value means the stream reported
    // "no presence" and then stayed quiet.
    const auto quiet = [&](const QString& userId) {
        std::vector<std::optional<UserPresence>> heard;
        auto s = service.watchPresence(userId).listen([&](const auto& p) { heard.push_back(p); });
        testsupport::spinFor(1500ms);
        return heard;
    };
    // The ghost id gets an empty presence at once and nothing more.
    const auto ghost = quiet(server.userId(u"telegram=123"_s));
    ASSERT_EQ(ghost.size(), 1u);
    EXPECT_FALSE(ghost.front());
    // With sharing off, even a room member known to be online reads as no presence.
    runTask(service.setPresenceSharing(false), 20s);
    const auto hidden = quiet(boris.userId);
    ASSERT_EQ(hidden.size(), 1u);
    EXPECT_FALSE(hidden.front());
}

TEST(ServiceProfile, DevicesAreRenamedAndEndedThroughTheDirectory) {
    REQUIRE_HOMESERVER(server);
    useTestServer(server);
    auto account = signedInService(server, u"ender"_s);
    auto& service = *account->service;
    const Caller second = secondDevice(server, *account, "SECOND");
    const auto nameOf = [&](const QString& id) -> std::optional<QString> {
        for (const auto& d : runTask(service.getDevices(), 20s))
            if (d.deviceId == id) return d.displayName;
        return std::nullopt;
    };
    // The new name is trimmed like the profile name.
    runTask(service.renameDevice(u"SECOND"_s, u"  Laptop  "_s), 20s);
    EXPECT_EQ(nameOf(u"SECOND"_s), u"Laptop"_s);

    // Ending the current device is refused with notAllowed and the message "own device".
    const auto own = failureOf([&] { runTask(service.endDevice(account->client->deviceId()), 20s); });
    EXPECT_EQ(own.error(), ChatError::notAllowed);
    EXPECT_EQ(own.message(), u"own device"_s);

    // The directory plays its documented answers; the device list decides after a 404.
    testsupport::LoopbackHttpServer directory;
    Core& core = service.core();
    DirectoryClient::Options options;
    options.base = directory.url(u"/api/v1"_s);
    // Points the service's directory client at the loopback server; it reads its token through
    // core.tokenRead().
    core.directory = std::make_unique<DirectoryClient>(core.tokenRead(), options);
    // With a 404 from the directory, the result depends on the device list: SECOND is still signed
    // in, so false.
    directory.on("DELETE", u"/api/v1/me/devices/SECOND"_s, testsupport::ScriptedAnswer::json("{}", 404));
    EXPECT_FALSE(runTask(service.endDevice(u"SECOND"_s), 20s));  // still listed
    // Once SECOND has logged out, the same 404 gives true, since the device is gone from the list.
    second.call("POST", u"/logout"_s, bj::object{});
    EXPECT_TRUE(runTask(service.endDevice(u"SECOND"_s), 20s));  // gone from the list
    // A 200 from the directory gives true for THIRD, which the homeserver never listed.
    directory.on("DELETE", u"/api/v1/me/devices/THIRD"_s, testsupport::ScriptedAnswer::json("{}", 200));
    EXPECT_TRUE(runTask(service.endDevice(u"THIRD"_s), 20s));
    const auto asked = directory.requestsTo(u"/api/v1/me/devices/THIRD"_s);
    ASSERT_EQ(asked.size(), 1);
    // The directory request carries the current access token as a bearer token.
    EXPECT_EQ(asked.first().header("Authorization"), "Bearer " + account->client->accessToken().toUtf8());
}
