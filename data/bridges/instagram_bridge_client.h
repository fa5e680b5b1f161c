#pragma once

// The client of the Instagram bridge's provisioning API: the account status, the
// sign-in with the cookies of an Instagram web session, cancelling it, signing an
// account out, the double-puppeting login token, and fetching a reel's video that
// the bridge did not fetch by itself.

#include "data/bridges/bridge_clients.h"
#include "data/bridges/bridge_http.h"
#include "data/model/bridges.h"

#include <QList>
#include <QMap>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <boost/json/fwd.hpp>
#include <optional>
#include <qcoro/qcorotask.h>

enum class InstagramStepKind { cookies, done };

namespace instagram_bridge {
QString kindName(InstagramStepKind kind);  // "cookies", "done"

// The host a cookies step's sign-in page must be on.
inline constexpr auto webHost = "www.instagram.com";
}  // namespace instagram_bridge

// One step of an Instagram sign-in as the bridge gave it.
struct InstagramStep {
    QString loginId;
    QString stepId;
    QString txnId;  // empty when the bridge gave none
    InstagramStepKind kind = InstagramStepKind::cookies;
    std::optional<QUrl> url;                       // where the web sign-in starts
    std::optional<QRegularExpression> urlPattern;  // the address that shows the sign-in succeeded
    QStringList fields;                            // the cookies the bridge wants, in its order
    std::optional<QString> userLoginId;            // the new login once done

    // All fields; the pattern counts by its text alone.
    bool operator==(const InstagramStep& other) const;
    QString toString() const;  // "InstagramStep(kind, loginId, stepId)"
};

size_t qHash(const InstagramStep& step, size_t seed = 0);

// What the embedded web sign-in captured.
struct InstagramWebSession {
    QMap<QString, QString> cookies;  // name -> value
    QString userAgent;               // of the browser view

    bool operator==(const InstagramWebSession&) const = default;
};

class InstagramBridgeClient {
public:
    InstagramBridgeClient(BridgeHttp::Read token, BridgeHttp::Read userId, bridge_clients::Setup setup = {});

    [[nodiscard]] QCoro::Task<BridgeStatus> whoami() const;
    // A cookies step. BridgeDeviceRequired when the bridge needs the device login first.
    [[nodiscard]] QCoro::Task<InstagramStep> start(std::optional<QString> loginId = std::nullopt) const;
    // Sends only the cookies the step asks for that have a value.
    [[nodiscard]] QCoro::Task<InstagramStep> submitCookies(InstagramStep step, InstagramWebSession session) const;
    [[nodiscard]] QCoro::Task<void> cancel(InstagramStep step) const;
    [[nodiscard]] QCoro::Task<void> logout(QString loginId) const;
    // BridgeBadLoginToken when the bridge refuses the token.
    [[nodiscard]] QCoro::Task<void> doublePuppet(QString loginToken) const;
    // Asks the bridge to fetch the reel of the message with this event id.
    [[nodiscard]] QCoro::Task<void> resolveMedia(QString messageId) const;
    // No request may be sent afterwards.
    void close();

    // The ordered refusal tables of this bridge: the sign-in routes', and resolve_media's own.
    static ChatException refusal(const BridgeRefused& refused);
    static ChatException resolveRefusal(const BridgeRefused& refused);

private:
    [[nodiscard]] QCoro::Task<InstagramStep> step(QStringList segments, boost::json::value body,
                                                  BridgeHttp::QueryItems query, http::Headers headers) const;

    BridgeHttp http_;
};
