#pragma once

// The client of the WhatsApp bridge's provisioning API: the account status, the
// sign-in by phone number and pairing code, cancelling it, signing an account out,
// and handing the bridge the login token it needs for double puppeting.

#include "data/bridges/bridge_clients.h"
#include "data/bridges/bridge_http.h"
#include "data/model/bridges.h"

#include <QString>
#include <boost/json/fwd.hpp>
#include <optional>
#include <qcoro/qcorotask.h>

enum class WhatsAppStepKind { phone, code, done };

namespace whatsapp_bridge {
QString kindName(WhatsAppStepKind kind);  // "phone", "code", "done"
}

// One step of a WhatsApp sign-in as the bridge gave it; the caller hands it back
// with the next call. A plain value: compared field by field.
struct WhatsAppStep {
    QString loginId;
    QString stepId;
    QString txnId;  // empty when the bridge gave none
    WhatsAppStepKind kind = WhatsAppStepKind::phone;
    std::optional<QString> data;         // the pairing code of a code step
    std::optional<QString> userLoginId;  // the new login once done

    bool operator==(const WhatsAppStep&) const = default;
    QString toString() const;  // "WhatsAppStep(kind, loginId, stepId)"
};

class WhatsAppBridgeClient {
public:
    WhatsAppBridgeClient(BridgeHttp::Read token, BridgeHttp::Read userId, bridge_clients::Setup setup = {});

    [[nodiscard]] QCoro::Task<BridgeStatus> whoami() const;
    // A phone step; with a login id the bridge reconnects that login.
    // BridgeDeviceRequired when the bridge needs the device login first.
    [[nodiscard]] QCoro::Task<WhatsAppStep> start(std::optional<QString> loginId = std::nullopt) const;
    // The code step with the pairing code.
    [[nodiscard]] QCoro::Task<WhatsAppStep> submitPhone(WhatsAppStep step, QString phoneNumber) const;
    // The done step, or none while the bridge still waits for the phone to confirm.
    [[nodiscard]] QCoro::Task<std::optional<WhatsAppStep>> waitForCode(WhatsAppStep step) const;
    [[nodiscard]] QCoro::Task<void> cancel(WhatsAppStep step) const;
    [[nodiscard]] QCoro::Task<void> logout(QString loginId) const;
    // BridgeBadLoginToken when the bridge refuses the token.
    [[nodiscard]] QCoro::Task<void> doublePuppet(QString loginToken) const;
    // No request may be sent afterwards.
    void close();

    // The ordered refusal table of this bridge.
    static ChatException refusal(const BridgeRefused& refused);

private:
    [[nodiscard]] QCoro::Task<WhatsAppStep> step(QStringList segments, boost::json::value body,
                                                 BridgeHttp::QueryItems query) const;

    BridgeHttp http_;
};
