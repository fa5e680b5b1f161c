/*
 * Wraps the Instagram bridge's provisioning API around one BridgeHttp and turns each HTTP refusal
 * into a ChatError by looking it up in a rule table. The sign-in calls, start and submitCookies,
 * both go through the private step(). step() POSTs the request, converts refusals through
 * raiseStepRefusal, and parses the answer with readStep. readStep rejects any answer that is
 * neither a cookies step nor a completion, and any cookies step whose sign-in page, address
 * pattern or field list cannot be used. A caller passes each returned step to submitCookies until
 * its kind is done, or passes it to cancel. InstagramStep equality and hashing compare the regular
 * expression by its text alone.
 */
#include "data/bridges/instagram_bridge_client.h"

#include "platform/json/json.h"

#include <QHashFunctions>

using namespace Qt::StringLiterals;
namespace bj = boost::json;

namespace instagram_bridge {

// The switch names every enumerator, so the empty result is reached only for a value outside the
// enum, such as an integer cast to it.
QString kindName(InstagramStepKind kind) {
    switch (kind) {
    case InstagramStepKind::cookies: return u"cookies"_s;
    case InstagramStepKind::done: return u"done"_s;
    }
    return {};
}

}  // namespace instagram_bridge

namespace {

// Reduces the optional expression to its text so that operator== and qHash agree. A step with no
// pattern differs from any step that has one.
std::optional<QString> patternText(const InstagramStep& step) {
    if (!step.urlPattern) return std::nullopt;
    return step.urlPattern->pattern();
}

}  // namespace

bool InstagramStep::operator==(const InstagramStep& other) const {
    return loginId == other.loginId && stepId == other.stepId && txnId == other.txnId && kind == other.kind &&
           url == other.url && patternText(*this) == patternText(other) && fields == other.fields &&
           userLoginId == other.userLoginId;
}

QString InstagramStep::toString() const {
    return u"InstagramStep(%1, %2, %3)"_s.arg(instagram_bridge::kindName(kind), loginId, stepId);
}

// Each optional contributes its presence flag as well as its value or a default. This matches
// operator==, where an absent value and a present empty one are unequal, so equal steps always
// hash alike.
size_t qHash(const InstagramStep& step, size_t seed) {
    const auto pattern = patternText(step);
    return qHashMulti(seed, step.loginId, step.stepId, step.txnId, int(step.kind), step.url.has_value(),
                      step.url.value_or(QUrl()), pattern.has_value(), pattern.value_or(QString()), step.fields,
                      step.userLoginId.has_value(), step.userLoginId.value_or(QString()));
}

namespace {

using bridge_clients::Rule;

// Used both as the BridgeHttp name and in the text of refusal messages.
const QString clientName = u"instagram"_s;

// For status 403 the rules that also test error text or an errcode are listed before the bare 403
// rule. The last two rules split every status the earlier rules leave at 500: below it maps to
// unknown, from it up to instagramUnavailable.
const Rule refusalRules[] = {
    Rule::status({401}, ChatError::signInRejected),
    Rule::statusAndErrorText({403}, {u"logins_off"_s}, ChatError::instagramLoginsOff),
    Rule::statusAndErrcode({403}, {u"FI.MAU.BRIDGE.TOO_MANY_LOGINS"_s}, ChatError::instagramAlreadyConnected),
    Rule::statusAndErrcode({403}, {u"FI.MAU.META_ACCOUNT_SUSPENDED"_s}, ChatError::instagramSuspended),
    Rule::status({403}, ChatError::instagramNotAllowed),
    Rule::statusAndErrcode({409}, {u"RAVLEN.INSTAGRAM_CONNECTED_ELSEWHERE"_s}, ChatError::instagramConnectedElsewhere),
    Rule::status({429}, ChatError::rateLimited),
    Rule::status({404, 410}, ChatError::instagramLoginExpired),
    Rule::errcode({u"FI.MAU.META_RATE_LIMITED"_s}, ChatError::rateLimited),
    Rule::errcode({u"FI.MAU.META_CHALLENGE_ERROR"_s, u"FI.MAU.META_CHECKPOINT_ERROR"_s, u"FI.MAU.META_CONSENT_ERROR"_s},
                  ChatError::instagramConfirm),
    Rule::errcode({u"FI.MAU.META_MISSING_COOKIES"_s, u"FI.MAU.META_TOKEN_ERROR"_s}, ChatError::instagramSignInFailed),
    Rule::below500(ChatError::unknown),
    Rule::from500(ChatError::instagramUnavailable),
};

// resolve_media has a table of its own: a missing reel is never an ended login.
const Rule resolveRules[] = {
    Rule::status({429}, ChatError::rateLimited),
    Rule::errcode({u"FI.MAU.META_RATE_LIMITED"_s}, ChatError::rateLimited),
    Rule::any(ChatError::instagramUnavailable),
};

// The double-puppet errcode leaves as BridgeDeviceRequired, the exception start() documents,
// instead of going through the table. [[noreturn]] lets step()'s catch block end without a
// co_return.
[[noreturn]] void raiseStepRefusal(const BridgeRefused& refused) {
    if (refused.errcode() == u"RAVLEN.DOUBLE_PUPPET_REQUIRED") throw BridgeDeviceRequired();
    throw InstagramBridgeClient::refusal(refused);
}

// Both type and step_id must be strings. "complete" maps to done whatever the step id is, but
// "cookies" maps only with that exact step id. Any other combination gives nullopt, which readStep
// turns into an exception.
std::optional<InstagramStepKind> kindOf(const bj::object& o) {
    const auto type = json::readString(o, "type");
    const auto stepId = json::readString(o, "step_id");
    if (!type.ok() || !stepId.ok()) return std::nullopt;
    if (*type.value == u"complete") return InstagramStepKind::done;
    if (*type.value == u"cookies" && *stepId.value == u"fi.mau.meta.cookies") return InstagramStepKind::cookies;
    return std::nullopt;
}

// A missing or invalid address becomes nullopt rather than an exception. readStep then rejects a
// cookies step through signInPageOk.
std::optional<QUrl> urlOf(const bj::object& cookies) {
    const auto text = json::readString(cookies, "url");
    if (!text.ok()) return std::nullopt;
    QUrl url(*text.value, QUrl::StrictMode);
    if (!url.isValid()) return std::nullopt;
    return url;
}

// An empty pattern is treated as absent, because an empty expression matches every address.
// Unicode properties make classes such as \w match non-ASCII letters too.
std::optional<QRegularExpression> patternOf(const bj::object& cookies) {
    const auto text = json::readString(cookies, "wait_for_url_pattern");
    if (!text.ok() || text.value->isEmpty()) return std::nullopt;
    QRegularExpression pattern(*text.value, QRegularExpression::UseUnicodePropertiesOption);
    if (!pattern.isValid()) return std::nullopt;
    return pattern;
}

// Keeps the bridge's order and any duplicates. Items that are not objects, or that lack a string
// id, are skipped. A missing array gives an empty list, which readStep rejects for a cookies step.
QStringList fieldsOf(const bj::object& cookies) {
    QStringList fields;
    if (const auto* list = json::readArray(cookies, "fields"))
        for (const auto& item : *list)
            if (const auto* field = item.if_object())
                if (auto id = json::readString(*field, "id"); id.ok()) fields.append(*id.value);
    return fields;
}

bool signInPageOk(const std::optional<QUrl>& url) {
    return url && url->scheme() == u"https" && url->host() == QLatin1StringView(instagram_bridge::webHost);
}

InstagramStep readStep(const bj::object& o) {
    const auto loginId = json::readString(o, "login_id");
    const auto kind = kindOf(o);
    if (!loginId.ok() || !kind) throw ChatException(ChatError::unknown, u"instagram: not a step"_s);

    // When there is no cookies object, the helpers read from this empty one. url and urlPattern
    // then come out unset and fields comes out empty, instead of needing a null check in each
    // helper.
    static const bj::object none;
    const auto* member = json::readObject(o, "cookies");
    const auto& cookies = member ? *member : none;

    InstagramStep step;
    step.loginId = *loginId.value;
    // A missing step_id or txn_id becomes an empty string rather than a failure.
    step.stepId = json::readString(o, "step_id").valueOr({});
    step.txnId = json::readString(o, "txn_id").valueOr({});
    step.kind = *kind;
    step.url = urlOf(cookies);
    step.urlPattern = patternOf(cookies);
    step.fields = fieldsOf(cookies);
    // userLoginId stays unset unless the answer carries a complete object.
    if (const auto* complete = json::readObject(o, "complete"))
        step.userLoginId = json::readString(*complete, "user_login_id").value;
    // Only cookies steps are checked, so a done step may lack a url, pattern and fields.
    if (step.kind == InstagramStepKind::cookies &&
        (!signInPageOk(step.url) || !step.urlPattern || step.fields.isEmpty()))
        throw ChatException(ChatError::unknown, u"instagram: odd step"_s);
    return step;
}

using bridge_clients::bodyWith;
using bridge_clients::emptyBody;
using bridge_clients::path;
using bridge_clients::queryWith;

// Sends only the names the step listed. A name the session lacks gives an empty QString from
// QMap::value and is skipped, as is a cookie with an empty value. Other session cookies are never
// sent.
bj::value cookiesBody(const InstagramStep& step, const InstagramWebSession& session) {
    bj::object o;
    for (const auto& name : step.fields)
        if (const auto value = session.cookies.value(name); !value.isEmpty())
            o[json::fromQString(name)] = json::toValue(value);
    return o;
}

// With no user agent recorded, no User-Agent header is added.
http::Headers agentHeader(const InstagramWebSession& session) {
    http::Headers headers;
    if (!session.userAgent.isEmpty()) headers.append({QByteArray("User-Agent"), session.userAgent.toUtf8()});
    return headers;
}

}  // namespace

InstagramBridgeClient::InstagramBridgeClient(BridgeHttp::Read token, BridgeHttp::Read userId,
                                             bridge_clients::Setup setup)
    : http_({clientName, bridge_clients::baseOf(setup.webApiBase, u"/api/instagram/v3"_s), std::move(token),
             std::move(userId), ChatError::instagramUnavailable, setup.timeout},
            std::move(setup.client)) {}

// Static, so it can be passed as a plain function pointer to whoami, post and doublePuppet.
ChatException InstagramBridgeClient::refusal(const BridgeRefused& refused) {
    return ChatException(bridge_clients::kindOf(refusalRules, refused),
                         bridge_clients::refusalMessage(clientName, refused));
}

// Uses the resolve table, so a 404 here becomes instagramUnavailable rather than
// instagramLoginExpired. For example a 429 gives rateLimited with the message "instagram:
// resolve_media HTTP 429 " followed by the errcode.
ChatException InstagramBridgeClient::resolveRefusal(const BridgeRefused& refused) {
    return ChatException(bridge_clients::kindOf(resolveRules, refused), u"instagram: resolve_media HTTP "_s +
                                                                            QString::number(refused.status()) + u' ' +
                                                                            refused.errcode());
}

QCoro::Task<BridgeStatus> InstagramBridgeClient::whoami() const {
    co_return co_await http_.whoami(ChatNetwork::instagram, &InstagramBridgeClient::refusal);
}

QCoro::Task<InstagramStep> InstagramBridgeClient::step(QStringList segments, bj::value body,
                                                       BridgeHttp::QueryItems query, http::Headers headers) const {
    // Declared outside the try so the parse below runs after the catch. Only BridgeRefused is
    // caught here; every other exception from send propagates unchanged.
    bj::value answer;
    try {
        answer = co_await http_.send(QByteArray("POST"), std::move(segments), std::move(body), std::move(headers),
                                     std::move(query));
    } catch (const BridgeRefused& refused) {
        raiseStepRefusal(refused);
    }
    co_return readStep(http_.object(answer));
}

// login_id goes into the query only when one is given; otherwise the query stays empty.
QCoro::Task<InstagramStep> InstagramBridgeClient::start(std::optional<QString> loginId) const {
    auto segments = path(u"login"_s, u"start"_s, u"instagram"_s);
    BridgeHttp::QueryItems query;
    if (loginId) query = queryWith(u"login_id"_s, *loginId);
    co_return co_await step(std::move(segments), emptyBody(), std::move(query), {});
}

QCoro::Task<InstagramStep> InstagramBridgeClient::submitCookies(InstagramStep current,
                                                                InstagramWebSession session) const {
    // The step's login id and step id form the path. txn_id is always sent, empty when the bridge
    // gave none.
    auto segments = path(u"login"_s, u"step"_s, current.loginId, current.stepId, u"cookies"_s);
    co_return co_await step(std::move(segments), cookiesBody(current, session), queryWith(u"txn_id"_s, current.txnId),
                            agentHeader(session));
}

// Refusals go through the general table. The double-puppet errcode is not singled out here as it
// is in step().
QCoro::Task<void> InstagramBridgeClient::cancel(InstagramStep current) const {
    co_await bridge_clients::post(http_, path(u"login"_s, u"cancel"_s, current.loginId), emptyBody(),
                                  &InstagramBridgeClient::refusal);
}

QCoro::Task<void> InstagramBridgeClient::logout(QString loginId) const {
    co_await bridge_clients::post(http_, path(u"logout"_s, loginId), emptyBody(), &InstagramBridgeClient::refusal);
}

QCoro::Task<void> InstagramBridgeClient::doublePuppet(QString loginToken) const {
    const bridge_clients::RefusalMap map = &InstagramBridgeClient::refusal;
    co_await bridge_clients::doublePuppet(http_, std::move(loginToken), map);
}

// The answer body is ignored; success means only that no refusal came.
QCoro::Task<void> InstagramBridgeClient::resolveMedia(QString messageId) const {
    auto segments = path(u"resolve_media"_s, messageId);
    try {
        co_await http_.send(QByteArray("POST"), std::move(segments), emptyBody());
    } catch (const BridgeRefused& refused) {
        throw resolveRefusal(refused);
    }
}

void InstagramBridgeClient::close() {
    http_.close();
}
