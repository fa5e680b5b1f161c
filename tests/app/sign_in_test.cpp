/*
 * Covers the browser sign-in path from the nonce to the callback link. It checks the sign-in page
 * address, reading the token from a callback link, and the RavlenGoogleSignIn flow driven by fake
 * link and resume streams. It also checks how LoginScreen reports a page that did not open, how
 * AppLinks filters command-line arguments and resume events, and how the URL handler writes its
 * desktop entry and edits mimeapps.list. FlowFixture plays the platform: its open callback notes
 * the nonce, so a test can answer with a matching callback link.
 */
#include "app/app_links.h"
#include "app/google_sign_in.h"
#include "app/login_screen.h"
#include "app/url_handler.h"
#include "shell_fixture.h"
#include "tests/support/run_task.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using testsupport::runTask;

TEST(SignInNonce, Is32Base64UrlCharactersWithoutPaddingAndFresh) {
    const QRegularExpression alphabet(u"^[A-Za-z0-9_-]{32}$"_s);
    QSet<QString> seen;
    // 200 nonces must each be 32 URL-safe base64 characters, and the set size shows that none
    // repeats.
    for (int i = 0; i < 200; ++i) {
        const QString nonce = google_sign_in::newNonce();
        EXPECT_TRUE(alphabet.match(nonce).hasMatch()) << nonce.toStdString();
        seen.insert(nonce);
    }
    EXPECT_EQ(seen.size(), 200);
}

TEST(SignInPage, HttpsOnTheHostOrPlainHttpOnlyToThisMachine) {
    struct Case {
        const char* host;
        const char* page;
    };
    const Case cases[] = {
        {"id.ravlen.test", "https://id.ravlen.test/auth/google?chat=1&app_nonce=N"},
        {"http://127.0.0.1:8123", "http://127.0.0.1:8123/auth/google?chat=1&app_nonce=N"},
        {"http://localhost:9", "http://localhost:9/auth/google?chat=1&app_nonce=N"},
        {"https://id.ravlen.test", "https://id.ravlen.test/auth/google?chat=1&app_nonce=N"},
        {"http://id.ravlen.test", ""},  // a token must not come back over a network in the clear
        {"http://10.0.0.1:80", ""},
        {"ftp://127.0.0.1", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(google_sign_in::signInUri(u"N"_s, QString::fromUtf8(c.host)).toString(QUrl::FullyEncoded),
                  QString::fromUtf8(c.page))
            << c.host;
}

TEST(SignInCallback, OnlyTheCallbackOfThisNonceGivesItsToken) {
    struct Case {
        const char* link;
        const char* token;
    };
    // Parameter order does not matter and %2B decodes to +. A duplicate state or token, an empty
    // token, a different host, or a change in the case of the scheme or host all give no token.
    const Case cases[] = {
        {"com.ravlen.chat://auth?state=N1&token=T", "T"},
        {"com.ravlen.chat://auth?token=T&state=N1", "T"},
        {"com.ravlen.chat://auth/?state=N1&token=a%2Bb", "a+b"},
        {"com.ravlen.chat://auth?state=N2&token=T", nullptr},  // another run's nonce
        {"com.ravlen.chat://auth?state=N1&token=", nullptr},   // empty token
        {"com.ravlen.chat://auth?state=N1", nullptr},
        {"com.ravlen.chat://auth?state=N2&state=N1&token=T", nullptr},  // a second state is not a choice
        {"com.ravlen.chat://auth?state=N1&token=T&token=U", nullptr},
        {"com.ravlen.chat://other?state=N1&token=T", nullptr},
        {"com.ravlen.chat://authx?state=N1&token=T", nullptr},
        {"COM.RAVLEN.CHAT://auth?state=N1&token=T", nullptr},
        {"com.ravlen.chat://AUTH?state=N1&token=T", nullptr},
        {"https://auth?state=N1&token=T", nullptr},
    };
    for (const auto& c : cases) {
        const auto token = google_sign_in::tokenFromCallback(QString::fromUtf8(c.link), u"N1"_s);
        if (c.token) EXPECT_EQ(token, std::optional<QString>(QString::fromUtf8(c.token))) << c.link;
        else EXPECT_EQ(token, std::nullopt) << c.link;
    }
}

namespace {

// The flow against links and returns a test plays; the page "opens" by noting its nonce.
struct FlowFixture {
    // These streams stand in for incoming app links and for returns to the app.
    async::StreamController<QString> links;
    async::StreamController<bool> resumed;
    QString nonce;
    bool opens = true;
    // By the tests below, 50 ms is the grace after a return and 2000 ms is the overall limit of an
    // attempt.
    RavlenGoogleSignIn flow{RavlenGoogleSignIn::Links{
        links.stream(), resumed.stream(),
        [this](const QUrl& page) {
            nonce = QUrlQuery(page).queryItemValue(u"app_nonce"_s);
            return opens;
        },
        [](const QString& n) { return google_sign_in::signInUri(n, u"id.ravlen.test"_s); }, 50ms, 2000ms}};

    QString callback(const QString& state, const QString& token) const {
        // The token goes in unencoded, so tests pass only plain tokens.
        return u"com.ravlen.chat://auth?state=%1&token=%2"_s.arg(state, token);
    }
};

QCoro::Task<std::optional<QString>> obtain(FlowFixture& f, std::function<void()> meanwhile) {
    // The task starts before meanwhile runs and has opened the page by then, so f.nonce is set
    // when meanwhile sends its links.
    auto task = f.flow.obtainToken();
    meanwhile();
    co_return co_await std::move(task);
}

}  // namespace

TEST(SignInFlow, StaleAndForeignLinksAreIgnoredAndTheRightOneWins) {
    FlowFixture f;
    const auto token = runTask(obtain(f, [&] {
        // The old nonce and the empty token are passed over; the first good link decides the
        // result.
        f.links.add(f.callback(u"old-nonce"_s, u"stale"_s));
        f.links.add(f.callback(f.nonce, u""_s));
        f.links.add(f.callback(f.nonce, u"good"_s));
        f.links.add(f.callback(f.nonce, u"second"_s));  // the waiter takes its first answer only
    }));
    EXPECT_EQ(token, std::optional<QString>(u"good"_s));
    // Both streams lose their listeners once the attempt ends.
    EXPECT_FALSE(f.links.hasListeners());
    EXPECT_FALSE(f.resumed.hasListeners());
}

TEST(SignInFlow, ReturningWithoutACallbackEndsTheAttemptAfterTheGrace) {
    FlowFixture f;
    QElapsedTimer timer;
    timer.start();
    const auto token = runTask(obtain(f, [&] { f.resumed.add(true); }));
    EXPECT_EQ(token, std::nullopt);
    // A bound of 45 rather than 50 leaves room for timer slack around the 50 ms grace.
    EXPECT_GE(timer.elapsed(), 45);
    EXPECT_LT(timer.elapsed(), 1500);  // well before the time limit
}

TEST(SignInFlow, ACallbackThatComesWithTheReturnWins) {
    FlowFixture f;
    const auto token = runTask(obtain(f, [&] {
        f.resumed.add(true);
        // The link arrives within the grace after the return, so it still wins.
        f.links.add(f.callback(f.nonce, u"t"_s));
    }));
    EXPECT_EQ(token, std::optional<QString>(u"t"_s));
}

TEST(SignInFlow, APageThatDoesNotOpenFailsAndNoAnswerEndsWithNone) {
    FlowFixture closed;
    closed.opens = false;
    // A page that does not open ends in SignInPageNotOpened and leaves no listeners. A silent
    // attempt ends with no token after the 2 s limit, within runTask's 5 s.
    EXPECT_THROW(runTask(obtain(closed, [] {})), SignInPageNotOpened);
    EXPECT_FALSE(closed.links.hasListeners());
    EXPECT_FALSE(closed.resumed.hasListeners());
    FlowFixture silent;  // the limit of this fixture is 2 s
    EXPECT_EQ(runTask(obtain(silent, [] {}), 5s), std::nullopt);
}

namespace {

// A flow whose page opens or not, and whose attempt then ends without a token.
struct PageFlow final : GoogleSignInFlow {
    bool opens = false;
    // Throws before any suspension when the page does not open; otherwise it ends with no token.
    QCoro::Task<std::optional<QString>> obtainToken() override {
        if (!opens) throw SignInPageNotOpened(QUrl(u"https://id.ravlen.test/auth/google"_s));
        co_return std::nullopt;
    }
};

}  // namespace

// Without a browser the screen says so, with what to do; the next attempt starts clean.
TEST(LoginScreen, APageNoBrowserOpenedIsShownOnTheErrorLine) {
    for (const auto language : {AppLanguage::en, AppLanguage::ru}) {
        auto flow = std::make_shared<PageFlow>();
        shelltest::Shell shell({}, false, false, language,
                               {google_sign_in::googleSignInProvider.overrideWithValue(
                                   std::shared_ptr<GoogleSignInFlow>(flow))});
        auto* login = new LoginScreen(*shell.container, &shell.root);
        login->resize(420, 620);
        // The failed open must end busy and leave a browser hint in the screen's language. The
        // second attempt clears the line even though no token comes back.
        runTask(login->signIn());
        EXPECT_FALSE(login->busy());
        const QString line = login->errorText();
        EXPECT_TRUE(line.contains(language == AppLanguage::en ? u"default web browser"_s : u"браузер"_s))
            << line.toStdString();
        flow->opens = true;
        runTask(login->signIn());
        EXPECT_TRUE(login->errorText().isEmpty());
    }
}

TEST(AppLinks, OnlyAppLinksOfACommandLineArePassedOn) {
    AppLinks links;
    QStringList seen;
    auto sub = links.links().listen([&](const QString& u) { seen.append(u); });
    // Only the exact com.ravlen.chat scheme passes; the flag, the chatx scheme and the https link
    // are dropped.
    links.takeCommandLine({u"--autostart"_s, u"com.ravlen.chat://auth?state=a&token=b"_s, u"com.ravlen.chatx://x"_s,
                           u"https://example.org"_s});
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen.first(), u"com.ravlen.chat://auth?state=a&token=b"_s);
}

TEST(AppLinks, ResumedOnlyWhenActiveAgain) {
    AppLinks links;
    int resumed = 0;
    auto sub = links.resumed().listen([&](bool) { ++resumed; });
    // Resumed fires only on a change from inactive to active. The first true and the repeated
    // false do not count, which leaves 1.
    links.noteActive(true);  // active already
    links.noteActive(false);
    links.noteActive(false);
    links.noteActive(true);
    EXPECT_EQ(resumed, 1);
}

TEST(UrlHandler, TheProgramPathIsEscapedForTheExecLineAndTheKeyFile) {
    struct Case {
        const char* path;
        std::optional<const char*> exec;
    };
    // Each path is quoted and followed by %u, and paths with control characters or an empty path
    // are refused. For example, back\slash is quoted to back\\slash and then doubled to four
    // backslashes.
    const Case cases[] = {
        {"/opt/ravlen/RavlenChat", "\"/opt/ravlen/RavlenChat\" %u"},
        {"/home/a b/Ravlen Chat", "\"/home/a b/Ravlen Chat\" %u"},
        // Quoted for the Exec line, then every backslash doubled and % escaped for the key file.
        {"/x/$HOME/\"q\"/`c`/back\\slash/100%", "\"/x/\\\\$HOME/\\\\\"q\\\\\"/\\\\`c\\\\`/back\\\\\\\\slash/100%%\" %u"},
        {"/opt/a\nExec=/bin/evil", std::nullopt},  // a newline would write a second Exec line
        {"/opt/a\tb", std::nullopt},
        {"/opt/a\x7f", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto exec = url_handler::execValue(QString::fromUtf8(c.path));
        if (c.exec) EXPECT_EQ(exec, QString::fromUtf8(*c.exec)) << c.path;
        else EXPECT_FALSE(exec) << c.path;
    }
    QTemporaryDir dir;
    // A refused path makes install fail before it writes the desktop entry.
    EXPECT_FALSE(url_handler::install(u"/opt/a\nb"_s, dir.filePath(u"data"_s), dir.filePath(u"config"_s)));
    EXPECT_FALSE(QFile::exists(dir.filePath(u"data/applications/ravlenchat-url.desktop"_s)));
}

TEST(UrlHandler, TheDefaultHandlerLineIsSetAndEverythingElseKept) {
    struct Case {
        const char* before;
        const char* after;
    };
    // A missing group is appended after a blank line, and an existing line is replaced in place. A
    // group without the line gets it first, right under its header. Other groups, including a
    // handler line in them, stay as they are.
    const Case cases[] = {
        {"", "[Default Applications]\nx-scheme-handler/com.ravlen.chat=ravlenchat-url.desktop\n"},
        {"[Added Associations]\ntext/plain=a.desktop\n",
         "[Added Associations]\ntext/plain=a.desktop\n\n[Default Applications]\n"
         "x-scheme-handler/com.ravlen.chat=ravlenchat-url.desktop\n"},
        {"[Default Applications]\ntext/html=b.desktop\nx-scheme-handler/com.ravlen.chat=old.desktop\n[Other]\nk=v\n",
         "[Default "
         "Applications]\ntext/html=b.desktop\nx-scheme-handler/com.ravlen.chat=ravlenchat-url.desktop\n[Other]\nk=v\n"},
        {"[Default Applications]\ntext/html=b.desktop\n[Other]\nx-scheme-handler/com.ravlen.chat=keep.desktop\n",
         "[Default "
         "Applications]\nx-scheme-handler/com.ravlen.chat=ravlenchat-url.desktop\ntext/html=b.desktop\n[Other]\n"
         "x-scheme-handler/com.ravlen.chat=keep.desktop\n"},  // another group's line is not the default
    };
    for (const auto& c : cases)
        EXPECT_EQ(url_handler::withDefaultHandler(QString::fromUtf8(c.before)).toStdString(), std::string(c.after))
            << c.before;
}

TEST(UrlHandler, InstallWritesTheEntryAndTheDefaultOnce) {
    QTemporaryDir dir;
    const QString data = dir.filePath(u"data"_s), config = dir.filePath(u"config"_s);
    ASSERT_TRUE(url_handler::install(u"/opt/Ravlen Chat"_s, data, config));
    QFile entry(data + u"/applications/ravlenchat-url.desktop"_s);
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(entry.readAll());
    EXPECT_TRUE(text.contains(u"Exec=\"/opt/Ravlen Chat\" %u\n"_s));
    EXPECT_TRUE(text.contains(u"MimeType=x-scheme-handler/com.ravlen.chat;\n"_s));
    // The second install must not add a second handler line to mimeapps.list.
    ASSERT_TRUE(url_handler::install(u"/opt/Ravlen Chat"_s, data, config));
    QFile mimeapps(config + u"/mimeapps.list"_s);
    ASSERT_TRUE(mimeapps.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(mimeapps.readAll()).count(u"com.ravlen.chat="_s), 1);
}
