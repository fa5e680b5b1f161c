// Sign-in end to end: the sign-in page (a loopback stand-in that answers with the callback
// address and a JWT login token, as the maker's page does), a browser that follows it and
// hands the callback to the program as a second start would, the real homeserver's JWT
// login and the first sync; then a restart restores the session with no network at all.

#include "app/app_links.h"
#include "app/composition_root.h"
#include "app/google_sign_in.h"
#include "app/login_screen.h"
#include "app/root_view.h"
#include "data/matrix/matrix_chat_service.h"
#include "data/model/deployment.h"
#include "platform/desktop/secret_store.h"
#include "platform/http/connection_factory.h"
#include "platform/http/http_client.h"
#include "platform/matrix/client.h"
#include "platform/prefs/memory_preference_store.h"
#include "tests/support/homeserver.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/run_task.h"

#include <QDirIterator>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using testsupport::runTask;
using testsupport::spinUntil;

namespace {

// Every connection goes to a port where nothing listens.
struct NoNetwork final : http::ConnectionFactory {
    http::Route route(const QUrl&) const override { return http::Route{u"127.0.0.1"_s, 1, {}, {}}; }
};

// A desktop where no Secret Service answers: the token must go to its own file.
struct NoSecretService final : secrets::SecretStore {
    QCoro::Task<std::optional<QString>> read(QString) override { throw secrets::SecretStoreError(u"no service"_s); }
    QCoro::Task<void> write(QString, QString) override { throw secrets::SecretStoreError(u"no service"_s); }
    QCoro::Task<void> remove(QString) override { throw secrets::SecretStoreError(u"no service"_s); }
};

// Every folder under `base` must be 0700 and every file 0600; only the token file may hold the token.
void expectPrivate(const QString& base, const QByteArray& token, const QString& tokenFile) {
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(base).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u) << base.toStdString();
    int files = 0;
    QDirIterator it(base, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
        if (S_ISDIR(st.st_mode)) {
            EXPECT_EQ(st.st_mode & 07777, 0700u) << path.toStdString();
            continue;
        }
        ++files;
        EXPECT_EQ(st.st_mode & 07777, 0600u) << path.toStdString();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        EXPECT_EQ(file.readAll().contains(token), path == tokenFile) << path.toStdString();
    }
    EXPECT_GE(files, 2) << "the walk found the database and the token file";
    EXPECT_TRUE(QFile::exists(tokenFile));
}

QCoro::Task<void> followPage(QUrl page, AppLinks* links) {
    http::Request request;
    request.url = page;
    request.limits.total = 10s;
    const auto answer = co_await http::Client().send(request);
    if (const auto location = answer.header("Location")) links->takeCommandLine({QString::fromUtf8(*location)});
}

}  // namespace

TEST(SignInEndToEnd, FromTheCallbackAddressToASyncedServiceAndBackWithoutNetwork) {
    REQUIRE_HOMESERVER(server);
    const auto user = runTask(server.registerUser(u"web"_s));
    const QString localpart = user.userId.mid(1).section(u':', 0, 0);

    testsupport::LoopbackHttpServer page;
    QStringList nonces;
    page.on("GET", u"/auth/google"_s, [&](const testsupport::RecordedRequest& r) {
        const QString nonce = r.query.queryItemValue(u"app_nonce"_s);
        nonces.append(nonce);
        testsupport::ScriptedAnswer answer;
        answer.status = 302;
        QUrlQuery callback;
        callback.addQueryItem(u"state"_s, nonce);
        callback.addQueryItem(u"token"_s, server.jwtFor(localpart));
        answer.headers.append(
            {"Location", (u"com.ravlen.chat://auth?"_s + callback.toString(QUrl::FullyEncoded)).toUtf8()});
        return answer;
    });
    Deployment values = deployment::current();
    values.homeserver = server.url().toString();
    values.serverDomain = server.serverName();
    values.signInHost = page.url().toString(QUrl::RemovePath | QUrl::StripTrailingSlash);
    deployment::install(values);

    QTemporaryDir dir;
    std::shared_ptr<prefs::PreferenceStore> kept = std::make_shared<prefs::MemoryPreferenceStore>();
    AppLinks links;
    auto options = [&] {
        StartOptions o;
        o.preferences = [kept]() -> QCoro::Task<std::shared_ptr<prefs::PreferenceStore>> { co_return kept; };
        o.places = AppPlaces::in(dir.filePath(u"base"_s));
        o.secrets = std::make_shared<NoSecretService>();
        auto flow = std::make_shared<RavlenGoogleSignIn>(
            RavlenGoogleSignIn::Links{links.links(), links.resumed(), [&links](const QUrl& url) {
                                          followPage(url, &links);
                                          return true;
                                      }});
        o.extraOverrides.push_back(
            google_sign_in::googleSignInProvider.overrideWithValue(std::shared_ptr<GoogleSignInFlow>(flow)));
        return o;
    };

    auto root = runTask(app_main::start(options()), 30s);
    auto* app = static_cast<RavlenChatApp*>(root->view());
    app->resize(480, 640);
    app->show();
    ASSERT_EQ(app->authGate().page(), AuthGate::Page::signIn);
    auto* login = qobject_cast<LoginScreen*>(app->authGate().current());
    ASSERT_TRUE(login);
    runTask(login->signIn(), 30s);
    ASSERT_EQ(nonces.size(), 1);
    EXPECT_EQ(nonces.first().size(), 32);
    ASSERT_TRUE(spinUntil([&] { return app->authGate().page() == AuthGate::Page::home; }, 20s));
    EXPECT_EQ(root->client()->userId(), user.userId);
    ASSERT_TRUE(spinUntil([&] { return root->client()->hasSyncedBefore(); }, 30s));
    const QByteArray token = root->client()->accessToken().toUtf8();
    runTask(root->dispose(), 30s);
    // What another local user would find: nothing to read, and the token only in its own file.
    ASSERT_FALSE(token.isEmpty());
    const AppPlaces places = AppPlaces::in(dir.filePath(u"base"_s));
    expectPrivate(places.base, token, places.database + u"-token"_s);

    // A stale callback of that run now finds nobody waiting, and the restart needs no server.
    http::installProcessConnectionFactory(std::make_shared<NoNetwork>());
    auto again = runTask(app_main::start(options()), 30s);
    auto* restored = static_cast<RavlenChatApp*>(again->view());
    EXPECT_EQ(restored->authGate().page(), AuthGate::Page::home);
    EXPECT_EQ(again->client()->userId(), user.userId);
    runTask(again->dispose(), 30s);
    http::installProcessConnectionFactory(nullptr);
}
