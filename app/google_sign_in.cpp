/*
 * Runs the browser sign-in. newNonce makes a per-attempt nonce, signInUri builds the sign-in page
 * address with it, and tokenFromCallback accepts only a callback that returns that nonce with one
 * token. obtainToken ties these together: it listens for incoming links and app resumes, arms a
 * time limit, opens the page, and awaits a shared Waiter whose promise gives the token or nothing.
 * The provider hands out a flow wired to the program's AppLinks and the desktop browser.
 */
#include "app/google_sign_in.h"

#include "app/app_links.h"
#include "data/model/deployment.h"
#include "platform/async/promise.h"

#include <QDesktopServices>
#include <QHostAddress>
#include <QProcess>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace google_sign_in {

QString newNonce() {
    QByteArray bytes(24, Qt::Uninitialized);
    // 24 bytes is a multiple of three, so the base64url text has no padding to omit.
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QUrl signInUri(const QString& nonce, const QString& signInHost) {
    QUrl page;
    if (signInHost.contains(u"://"_s)) {
        page = QUrl(signInHost, QUrl::StrictMode);
        // Plain HTTP only to a stand-in on this machine: a token must not cross a network in the clear.
        const bool loopback = page.host() == u"localhost"_s || QHostAddress(page.host()).isLoopback();
        if (!page.isValid() || page.host().isEmpty() ||
            !(page.scheme() == u"https"_s || (page.scheme() == u"http"_s && loopback)))
            return {};
    } else {
        page.setScheme(u"https"_s);
        page.setHost(signInHost, QUrl::StrictMode);
        if (!page.isValid() || page.host().isEmpty()) return {};
    }
    // The path and query replace any the given address carried.
    page.setPath(u"/auth/google"_s);
    QUrlQuery query;
    query.addQueryItem(u"chat"_s, u"1"_s);
    query.addQueryItem(u"app_nonce"_s, nonce);
    page.setQuery(query);
    return page;
}

QUrl signInUri(const QString& nonce) {
    return signInUri(nonce, deployment::current().signInHost);
}

std::optional<QString> tokenFromCallback(const QString& raw, const QString& nonce) {
    // Scheme and host exactly as written: QUrl folds their case, so the raw text decides.
    if (nonce.isEmpty() || !raw.startsWith(u"com.ravlen.chat://auth"_s)) return std::nullopt;
    const QUrl link(raw, QUrl::StrictMode);
    if (!link.isValid()) return std::nullopt;
    // 22 is the length of the prefix, so rest is what follows "auth". "…auth?state=…" is accepted,
    // while "…authx?…" is rejected, so a longer host never matches.
    const QString rest = raw.mid(22);
    if (!(rest.isEmpty() || rest.startsWith(u'?') || rest.startsWith(u"/?"_s) || rest == u"/"_s)) return std::nullopt;
    const QUrlQuery query(link);
    const auto states = query.allQueryItemValues(u"state"_s, QUrl::FullyDecoded);
    const auto tokens = query.allQueryItemValues(u"token"_s, QUrl::FullyDecoded);
    // A repeated state or token is refused outright rather than one of them being picked.
    if (states.size() != 1 || tokens.size() != 1) return std::nullopt;
    if (states.first() != nonce || tokens.first().isEmpty()) return std::nullopt;
    return tokens.first();
}

}  // namespace google_sign_in

namespace {

// The waiter's first answer counts; a link, a return and the time limit may all try.
struct Waiter {
    // Shared by the link listener and the timers, so whichever answers first finds it still alive.
    async::Promise<std::optional<QString>> answer;
    void finish(std::optional<QString> token) { answer.resolve(std::move(token)); }
};

}  // namespace

bool RavlenGoogleSignIn::openInBrowser(const QUrl& page) {
    if (!page.isValid()) return false;
    const QString command = qEnvironmentVariable("RAVLEN_BROWSER");
    if (!command.isEmpty()) {
        // The command is split with its quoting; the encoded address is added as its last
        // argument.
        QStringList parts = QProcess::splitCommand(command);
        if (parts.isEmpty()) return false;
        const QString program = parts.takeFirst();
        return QProcess::startDetached(program, parts << page.toString(QUrl::FullyEncoded));
    }
    return QDesktopServices::openUrl(page);
}

std::shared_ptr<RavlenGoogleSignIn> RavlenGoogleSignIn::forDesktop() {
    auto& links = AppLinks::shared();
    return std::make_shared<RavlenGoogleSignIn>(
        Links{links.links(), links.resumed(), &RavlenGoogleSignIn::openInBrowser});
}

QCoro::Task<std::optional<QString>> RavlenGoogleSignIn::obtainToken() {
    const Links links = links_;  // this object may go while the browser is open
    const QString nonce = google_sign_in::newNonce();
    auto waiter = std::make_shared<Waiter>();
    // Links that do not match are ignored, so a stray link neither answers nor ends the wait.
    auto linkSub = links.incomingLinks.listen([waiter, nonce](const QString& link) {
        if (auto token = google_sign_in::tokenFromCallback(link, nonce)) waiter->finish(std::move(token));
    });
    // Lives in the coroutine frame. Timers bound to it die with obtainToken, so a late timer
    // cannot fire after the attempt ends.
    QObject context;
    // Each return to the app arms a timer that ends with nothing after afterResume, 2 s by
    // default. A callback arriving with the return therefore still wins.
    auto resumeSub = links.resumed.listen([waiter, &context, delay = links.afterResume](bool) {
        QTimer::singleShot(delay, &context, [waiter] { waiter->finish(std::nullopt); });
    });
    // The overall limit, 600000 ms or ten minutes by default, ends the wait with nothing.
    QTimer::singleShot(links.limit, &context, [waiter] { waiter->finish(std::nullopt); });
    const QUrl page = links.pageFor(nonce);
    bool opened = false;
    try {
        // An invalid page or a missing openPage counts as not opened.
        opened = page.isValid() && links.openPage && links.openPage(page);
    } catch (...) {
        // Either way out of a failed open cancels both subscriptions before the failure
        // propagates.
        linkSub.cancel();
        resumeSub.cancel();
        throw;
    }
    if (!opened) {
        linkSub.cancel();
        resumeSub.cancel();
        throw SignInPageNotOpened(page);
    }
    auto token = co_await waiter->answer;
    // Cancelled once an answer arrives, so later links and resumes reach nothing.
    linkSub.cancel();
    resumeSub.cancel();
    co_return token;
}

namespace google_sign_in {
const prov::Provider<std::shared_ptr<GoogleSignInFlow>> googleSignInProvider{
    "googleSignInProvider",
    [](prov::Ref) -> std::shared_ptr<GoogleSignInFlow> { return RavlenGoogleSignIn::forDesktop(); }};
}
