#pragma once

#include <QString>
#include <QUrl>
#include <optional>
#include <qcoro/qcorotask.h>

namespace testsupport {

// The real homeserver that ./dev test starts for tests labelled homeserver.
struct TestUser {
    QString userId;
    QString accessToken;
    QString deviceId;
    QString password;
};

class Homeserver {
public:
    // None when the tests run without the server (plain ctest): such tests skip.
    static std::optional<Homeserver> fromEnvironment();

    QUrl url() const { return url_; }
    QString serverName() const { return serverName_; }
    QString userId(const QString& localpart) const { return u'@' + localpart + u':' + serverName_; }

    // A fresh user with a name no other test uses, registered through the shared secret.
    QCoro::Task<TestUser> registerUser(QString localpartPrefix, bool admin = false) const;
    // A login token for the JWT login type, as the maker's sign-in page gives one.
    QString jwtFor(const QString& localpart, qint64 validSeconds = 300) const;
    // The application-service token of one bridge ("telegram", "whatsapp", "instagram").
    QString bridgeToken(const QString& bridge) const;

private:
    QUrl url_;
    QString serverName_;
    QString sharedSecret_;
    QString jwtSecret_;
    QString bridgeTokens_;  // JSON object text
};

}  // namespace testsupport

// Skips the test when no homeserver runs; otherwise binds `name` to it.
#define REQUIRE_HOMESERVER(name)                                                                                       \
    const auto name##Maybe = ::testsupport::Homeserver::fromEnvironment();                                             \
    if (!name##Maybe) GTEST_SKIP() << "no test homeserver (run through ./dev test)";                                   \
    const ::testsupport::Homeserver& name = *name##Maybe
