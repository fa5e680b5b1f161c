#include "service_account.h"

#include "platform/matrix/client_impl.h"
#include "platform/matrix/presence.h"
#include "platform/matrix/sync_loop.h"

using namespace servicetest;
using testsupport::runTask;
using testsupport::spinUntil;

TEST(ServiceProfile, OwnProfileIsStreamedAndRefreshesFoldIntoOneMorePass) {
    REQUIRE_HOMESERVER(server);
    useTestServer(server);
    auto account = signedInService(server, u"profiled"_s);
    const Caller me = userCaller(server, account->user);
    me.call("PUT", u"/profile/%1/displayname"_s.arg(account->user.userId), bj::object{{"displayname", "Nadia"}});

    std::vector<UserProfile> seen;
    auto subscription = account->service->watchOwnProfile().listen([&](const UserProfile& p) { seen.push_back(p); });
    OwnProfile& profile = account->service->ownProfile();
    runTask(profile.refreshOwnProfile(), 20s);  // as after the user changes the profile
    ASSERT_TRUE(spinUntil([&] { return !seen.empty() && seen.back().displayName == u"Nadia"_s; }, 20s));

    // Three requests while one runs: exactly one more pass.
    testsupport::spinFor(500ms);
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
    second.call("PUT", u"/devices/SECOND"_s, bj::object{{"display_name", ""}});
    const auto devices = runTask(account->service->getDevices(), 20s);
    ASSERT_GE(devices.size(), 2);
    EXPECT_TRUE(devices.first().isCurrent);
    EXPECT_EQ(devices.first().deviceId, account->client->deviceId());
    for (const auto& d : devices)
        if (d.deviceId == u"SECOND"_s) EXPECT_TRUE(d.displayName.isEmpty());
    for (int i = 2; i < devices.size(); ++i)
        EXPECT_GE(devices[i - 1].lastSeen.value_or(QDateTime::fromMSecsSinceEpoch(0)),
                  devices[i].lastSeen.value_or(QDateTime::fromMSecsSinceEpoch(0)));
}
