/*
 * Calls the WhatsApp bridge's provisioning API under /api/whatsapp/v3 for sign-in steps, status,
 * cancelling, logout and double puppeting. Each sign-in call goes through step(): it posts to a
 * path, hands a refusal to raiseStepRefusal, and turns the answer object into a WhatsAppStep with
 * readStep. The caller passes each returned step's loginId, stepId and txnId into the next call.
 * start gives a phone step, submitPhone gives a code step, and waitForCode gives the done step, or
 * none for "not yet".
 */
#include "data/bridges/whatsapp_bridge_client.h"

#include "platform/json/json.h"

using namespace Qt::StringLiterals;
namespace bj = boost::json;

namespace whatsapp_bridge {

// Every enumerator returns inside the switch. The trailing empty string only covers a value
// outside the enumeration.
QString kindName(WhatsAppStepKind kind) {
    switch (kind) {
    case WhatsAppStepKind::phone: return u"phone"_s;
    case WhatsAppStepKind::code: return u"code"_s;
    case WhatsAppStepKind::done: return u"done"_s;
    }
    return {};
}

}  // namespace whatsapp_bridge

QString WhatsAppStep::toString() const {
    return u"WhatsAppStep(%1, %2, %3)"_s.arg(whatsapp_bridge::kindName(kind), loginId, stepId);
}

namespace {

using bridge_clients::Rule;

const QString clientName = u"whatsapp"_s;

// The bridge has not finished waiting for the phone; never leaves this file.
struct StillWaiting {};

// Specific rules come before general ones. The 403 rules with an error text or errcode sit above
// the plain 403 rule, and below500 and from500 come last. For example, a 403 with TOO_MANY_LOGINS
// is listed for whatsappAlreadyConnected, while a bare 403 falls to whatsappNotAllowed.
const Rule refusalRules[] = {
    Rule::status({401}, ChatError::signInRejected),
    Rule::statusAndErrorText({403}, {u"logins_off"_s}, ChatError::whatsappLoginsOff),
    Rule::statusAndErrcode({403}, {u"FI.MAU.BRIDGE.TOO_MANY_LOGINS"_s}, ChatError::whatsappAlreadyConnected),
    Rule::status({403}, ChatError::whatsappNotAllowed),
    Rule::statusAndErrcode({409}, {u"RAVLEN.WHATSAPP_CONNECTED_ELSEWHERE"_s}, ChatError::whatsappConnectedElsewhere),
    Rule::status({429}, ChatError::rateLimited),
    Rule::status({404, 410}, ChatError::whatsappLoginExpired),
    Rule::errcode({u"FI.MAU.WHATSAPP.PHONE_NUMBER_TOO_SHORT"_s, u"FI.MAU.WHATSAPP.PHONE_NUMBER_NOT_INTERNATIONAL"_s},
                  ChatError::whatsappInvalidPhone),
    Rule::errcode({u"FI.MAU.WHATSAPP.RATE_LIMITED"_s}, ChatError::rateLimited),
    Rule::errcode({u"FI.MAU.WHATSAPP.LOGIN_TIMEOUT"_s}, ChatError::whatsappCodeExpired),
    Rule::errcode({u"FI.MAU.WHATSAPP.CLIENT_OUTDATED"_s}, ChatError::whatsappOutdated),
    Rule::errcode({u"FI.MAU.WHATSAPP.PAIR_ERROR"_s, u"FI.MAU.WHATSAPP.LOGIN_UNEXPECTED_EVENT"_s,
                   u"FI.MAU.WHATSAPP.MULTIDEVICE_NOT_ENABLED"_s, u"COM.BEEPER.WEBAUTHN_UNSUPPORTED"_s},
                  ChatError::whatsappPairFailed),
    Rule::below500(ChatError::unknown),
    Rule::from500(ChatError::whatsappUnavailable),
};

// Serves both as the last path segment of the wait call and as the marker raiseStepRefusal tests,
// so the two always agree.
const QString displayAndWait = u"display_and_wait"_s;

// Throws what a refused step call means.
[[noreturn]] void raiseStepRefusal(const BridgeRefused& refused, const QStringList& segments) {
    // The double-puppet errcode is tested before anything else, whatever the status.
    if (refused.errcode() == u"RAVLEN.DOUBLE_PUPPET_REQUIRED") throw BridgeDeviceRequired();
    // Only the wait call turns a 503 or 504 without an errcode into StillWaiting. The same refusal
    // on any other call goes through the refusal table, where from500 gives whatsappUnavailable.
    if (!segments.isEmpty() && segments.last() == displayAndWait &&
        (refused.status() == 503 || refused.status() == 504) && refused.errcode().isEmpty())
        throw StillWaiting();
    throw WhatsAppBridgeClient::refusal(refused);
}

// Both fields must be strings. "complete" means done whatever the step id, while phone and code
// each need their exact step id. Any other pair gives none, which readStep rejects.
std::optional<WhatsAppStepKind> kindOf(const bj::object& o) {
    const auto type = json::readString(o, "type");
    const auto stepId = json::readString(o, "step_id");
    if (!type.ok() || !stepId.ok()) return std::nullopt;
    if (*type.value == u"complete") return WhatsAppStepKind::done;
    if (*type.value == u"user_input" && *stepId.value == u"fi.mau.whatsapp.login.phone") return WhatsAppStepKind::phone;
    if (*type.value == u"display_and_wait" && *stepId.value == u"fi.mau.whatsapp.login.code")
        return WhatsAppStepKind::code;
    return std::nullopt;
}

WhatsAppStep readStep(const bj::object& o) {
    const auto loginId = json::readString(o, "login_id");
    const auto kind = kindOf(o);
    if (!loginId.ok() || !kind) throw ChatException(ChatError::unknown, u"whatsapp: not a step"_s);

    std::optional<QString> code;
    // A code is read only when display_and_wait is an object whose type is "code". Its data may
    // still be absent.
    if (const auto* shown = json::readObject(o, "display_and_wait");
        shown && json::readString(*shown, "type").value == u"code"_s)
        code = json::readString(*shown, "data").value;
    // A code step without a non-empty code is rejected. Phone and done steps pass with whatever
    // data holds.
    if (*kind == WhatsAppStepKind::code && (!code || code->isEmpty()))
        throw ChatException(ChatError::unknown, u"whatsapp: no code"_s);

    WhatsAppStep step;
    step.loginId = *loginId.value;
    step.stepId = json::readString(o, "step_id").valueOr({});
    step.txnId = json::readString(o, "txn_id").valueOr({});
    step.kind = *kind;
    step.data = code;
    // userLoginId is set only when a "complete" object exists, and it may still be none.
    if (const auto* complete = json::readObject(o, "complete"))
        step.userLoginId = json::readString(*complete, "user_login_id").value;
    return step;
}

using bridge_clients::bodyWith;
using bridge_clients::emptyBody;
using bridge_clients::path;
using bridge_clients::queryWith;

}  // namespace

// The base URL is webApiBase plus /api/whatsapp/v3. The timeout from setup and whatsappUnavailable
// are passed into BridgeHttp.
WhatsAppBridgeClient::WhatsAppBridgeClient(BridgeHttp::Read token, BridgeHttp::Read userId, bridge_clients::Setup setup)
    : http_({clientName, bridge_clients::baseOf(setup.webApiBase, u"/api/whatsapp/v3"_s), std::move(token),
             std::move(userId), ChatError::whatsappUnavailable, setup.timeout},
            std::move(setup.client)) {}

ChatException WhatsAppBridgeClient::refusal(const BridgeRefused& refused) {
    return ChatException(bridge_clients::kindOf(refusalRules, refused),
                         bridge_clients::refusalMessage(clientName, refused));
}

QCoro::Task<BridgeStatus> WhatsAppBridgeClient::whoami() const {
    co_return co_await http_.whoami(ChatNetwork::whatsapp, &WhatsAppBridgeClient::refusal);
}

QCoro::Task<WhatsAppStep> WhatsAppBridgeClient::step(QStringList segments, bj::value body,
                                                     BridgeHttp::QueryItems query) const {
    bj::value answer;
    try {
        answer = co_await http_.send(QByteArray("POST"), segments, std::move(body), {}, std::move(query));
    } catch (const BridgeRefused& refused) {
        // raiseStepRefusal always throws, so readStep is never reached after a refusal.
        raiseStepRefusal(refused, segments);
    }
    co_return readStep(http_.object(answer));
}

QCoro::Task<WhatsAppStep> WhatsAppBridgeClient::start(std::optional<QString> loginId) const {
    auto segments = path(u"login"_s, u"start"_s, u"phone"_s);
    BridgeHttp::QueryItems query;
    if (loginId) query = queryWith(u"login_id"_s, *loginId);
    co_return co_await step(std::move(segments), emptyBody(), std::move(query));
}

QCoro::Task<WhatsAppStep> WhatsAppBridgeClient::submitPhone(WhatsAppStep current, QString phoneNumber) const {
    auto segments = path(u"login"_s, u"step"_s, current.loginId, current.stepId, u"user_input"_s);
    auto body = bodyWith("phone_number", phoneNumber);
    co_return co_await step(std::move(segments), std::move(body), queryWith(u"txn_id"_s, current.txnId));
}

// Two failures mean "not yet" and give none: StillWaiting, and a ChatException that is
// whatsappUnavailable with exactly "whatsapp: timeout". Any other failure is rethrown.
QCoro::Task<std::optional<WhatsAppStep>> WhatsAppBridgeClient::waitForCode(WhatsAppStep current) const {
    auto segments = path(u"login"_s, u"step"_s, current.loginId, current.stepId, displayAndWait);
    try {
        co_return co_await step(std::move(segments), emptyBody(), queryWith(u"txn_id"_s, current.txnId));
    } catch (const StillWaiting&) {
    } catch (const ChatException& e) {
        // The bridge holds the call open while it waits; running out of time means "not yet".
        if (e.error() != ChatError::whatsappUnavailable || e.message() != u"whatsapp: timeout"_s) throw;
    }
    co_return std::nullopt;
}

// cancel, logout and doublePuppet map refusals through refusal() alone, not through
// raiseStepRefusal.
QCoro::Task<void> WhatsAppBridgeClient::cancel(WhatsAppStep current) const {
    co_await bridge_clients::post(http_, path(u"login"_s, u"cancel"_s, current.loginId), emptyBody(),
                                  &WhatsAppBridgeClient::refusal);
}

QCoro::Task<void> WhatsAppBridgeClient::logout(QString loginId) const {
    co_await bridge_clients::post(http_, path(u"logout"_s, loginId), emptyBody(), &WhatsAppBridgeClient::refusal);
}

QCoro::Task<void> WhatsAppBridgeClient::doublePuppet(QString loginToken) const {
    const bridge_clients::RefusalMap map = &WhatsAppBridgeClient::refusal;
    co_await bridge_clients::doublePuppet(http_, std::move(loginToken), map);
}

void WhatsAppBridgeClient::close() {
    http_.close();
}
