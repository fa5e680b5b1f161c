/*
 * Checks the test homeserver harness with raw HTTP requests. A registered user gets an id that
 * starts with the requested name, and gets a token. A JWT minted for the user's localpart logs in
 * as that same user. Each bridge's application-service token can act as its bot through whoami
 * with a user_id query.
 */
#include "platform/http/http_client.h"
#include "platform/json/json.h"
#include "tests/support/homeserver.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testsupport::runTask;

// The harness itself: users can be made, JWT login works, each bridge's bot can act.
TEST(HomeserverHarness, RegistersUsersAndAcceptsJwtLogin) {
    REQUIRE_HOMESERVER(server);
    const auto user = runTask(server.registerUser(u"anna"_s));
    EXPECT_TRUE(user.userId.startsWith(u"@anna-"_s));
    EXPECT_FALSE(user.accessToken.isEmpty());

    // "@anna-x:host" becomes "anna-x:host" after mid(1), and the part before the first ':' gives
    // "anna-x".
    const QString localpart = user.userId.mid(1).section(u':', 0, 0);
    http::Request login;
    login.method = "POST";
    login.url = server.url();
    login.url.setPath(u"/_matrix/client/v3/login"_s);
    login.headers = {{"Content-Type", "application/json"}};
    login.body = json::writeBytes(
        boost::json::value{{"type", "org.matrix.login.jwt"}, {"token", json::toValue(server.jwtFor(localpart))}});
    const auto answer = runTask(http::Client().send(login));
    ASSERT_EQ(answer.status, 200) << answer.body.toStdString();
    EXPECT_EQ(json::readString(*json::parseObject(answer.body), "user_id").value, user.userId);
}

TEST(HomeserverHarness, BridgeBotsAreApplicationServices) {
    REQUIRE_HOMESERVER(server);
    for (const auto* bridge : {"telegram", "whatsapp", "instagram"}) {
        http::Request whoami;
        whoami.url = server.url();
        whoami.url.setPath(u"/_matrix/client/v3/account/whoami"_s);
        const QString bot = server.userId(QString::fromUtf8(bridge) + u"=bot"_s);
        // The bot id contains '@' and ':', so it is percent-encoded before it goes into the query.
        whoami.url.setQuery(u"user_id="_s + QString::fromLatin1(QUrl::toPercentEncoding(bot)));
        // The bridge token together with the user_id query lets the request act as the bot, and
        // whoami must name it.
        whoami.headers = {{"Authorization", "Bearer " + server.bridgeToken(QString::fromUtf8(bridge)).toUtf8()}};
        const auto answer = runTask(http::Client().send(whoami));
        ASSERT_EQ(answer.status, 200) << bridge << answer.body.toStdString();
        EXPECT_EQ(json::readString(*json::parseObject(answer.body), "user_id").value, bot);
    }
}
