#pragma once

// Web sign-in through the desktop's browser: the maker's sign-in page signs the user in with
// Google and answers with the app link "com.ravlen.chat://auth?state=<nonce>&token=<login
// token>", which the desktop hands to a second start and that start to this one. The token
// goes straight to the chat service and is never written down.

#include "platform/async/stream.h"
#include "platform/providers/provider.h"

#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <qcoro/qcorotask.h>

namespace google_sign_in {

// 24 random bytes from the system's secure source, base64url without "=": 32 characters.
QString newNonce();
// The page on the sign-in host with chat=1 and app_nonce, in this order. The host is a plain
// host (HTTPS); a local stand-in may name http://127.0.0.1:<port> or http://localhost:<port>.
// Empty when the host is not usable.
QUrl signInUri(const QString& nonce, const QString& signInHost);
QUrl signInUri(const QString& nonce);  // the deployment's host
// The token of a callback for this nonce, judged on the link's text as it came (scheme and
// host exactly, in their case); none for any other link, a state that is not the
// nonce, a repeated state or token, and a missing or empty token.
std::optional<QString> tokenFromCallback(const QString& link, const QString& nonce);

}  // namespace google_sign_in

// No browser could open the sign-in page: the user has to be told, the attempt cannot go on.
class SignInPageNotOpened final : public std::runtime_error {
public:
    explicit SignInPageNotOpened(const QUrl& page)
        : std::runtime_error("no browser opened the sign-in page " + page.toString(QUrl::RemoveQuery).toStdString()) {}
};

class GoogleSignInFlow {
public:
    virtual ~GoogleSignInFlow() = default;
    // The login token, or none when the user gave up or time ran out; fails with
    // SignInPageNotOpened when the page could not be opened.
    virtual QCoro::Task<std::optional<QString>> obtainToken() = 0;
};

class RavlenGoogleSignIn final : public GoogleSignInFlow {
public:
    struct Links {
        async::Stream<QString> incomingLinks;
        async::Stream<bool> resumed;
        // Opens the page in the browser; false when that failed.
        std::function<bool(const QUrl&)> openPage;
        std::function<QUrl(const QString& nonce)> pageFor = [](const QString& n) {
            return google_sign_in::signInUri(n);
        };
        std::chrono::milliseconds afterResume{2000};  // a callback that comes with the return wins
        std::chrono::milliseconds limit{600000};
    };

    explicit RavlenGoogleSignIn(Links links) : links_(std::move(links)) {}
    // The program's links and the desktop's browser (or the command RAVLEN_BROWSER names).
    static std::shared_ptr<RavlenGoogleSignIn> forDesktop();
    // Opens a page the desktop's way: the RAVLEN_BROWSER command with the address as its one
    // argument when that is set, else the default browser.
    static bool openInBrowser(const QUrl& page);

    QCoro::Task<std::optional<QString>> obtainToken() override;

private:
    Links links_;
};

namespace google_sign_in {
extern const prov::Provider<std::shared_ptr<GoogleSignInFlow>> googleSignInProvider;
}
