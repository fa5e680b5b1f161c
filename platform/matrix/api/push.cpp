/*
 * Wraps the global push rule and pusher routes. Each public function builds its request at once,
 * while its arguments are in scope. It hands the request, with a copy of the transport, to one of
 * three small coroutines. Those send it and keep only what the caller needs: nothing, the whole
 * answer, or its "pushers" array. The public functions are not coroutines themselves.
 */
#include "platform/matrix/api/push.h"

#include "platform/json/json.h"
#include "platform/matrix/api/paths.h"

using namespace Qt::StringLiterals;

namespace matrix::api {

namespace {
QStringList rulePath(const QString& kind, const QString& ruleId, const QString& leaf = {}) {
    // Gives /v3/pushrules/global/{kind}/{ruleId}, with "enabled" or "actions" as a fifth step when
    // leaf is set.
    QStringList rest{u"pushrules"_s, u"global"_s, kind, ruleId};
    if (!leaf.isEmpty()) rest.append(leaf);
    return paths::v3(rest);
}
Query placement(const QString& before, const QString& after) {
    Query q;
    // Both, one or neither may be set; an empty value leaves that parameter out.
    if (!before.isEmpty()) q.append({u"before"_s, before});
    if (!after.isEmpty()) q.append({u"after"_s, after});
    return q;
}
bj::value enabledBody(bool enabled) {
    // The body is {"enabled": true} or {"enabled": false}; false is sent, not omitted.
    return bj::object{{"enabled", enabled}};
}
bj::value actionsBody(bj::array actions) {
    bj::object o;
    o["actions"] = std::move(actions);
    return o;
}
QCoro::Task<void> send(Transport t, http::Request request) {
    co_await t.call(std::move(request));
}
QCoro::Task<bj::object> fetch(Transport t, http::Request request) {
    co_return co_await t.call(std::move(request));
}
QCoro::Task<bj::array> pushersOf(Transport t, http::Request request) {
    const bj::object body = co_await t.call(std::move(request));
    // A missing "pushers" member gives an empty array rather than an error.
    co_return paths::arrayOf(body, "pushers");
}
}  // namespace

QCoro::Task<bj::object> getPushRules(const Transport& t) {
    // The trailing slash is part of the route.
    return fetch(t, t.request("GET", paths::v3({u"pushrules"_s, QString()})));
}

QCoro::Task<void> putPushRule(const Transport& t, QString kind, QString ruleId, bj::object body, QString before,
                              QString after) {
    return send(t, t.jsonRequest("PUT", rulePath(kind, ruleId), placement(before, after), bj::value(std::move(body))));
}
QCoro::Task<void> deletePushRule(const Transport& t, QString kind, QString ruleId) {
    return send(t, t.request("DELETE", rulePath(kind, ruleId)));
}
QCoro::Task<void> setPushRuleEnabled(const Transport& t, QString kind, QString ruleId, bool enabled) {
    return send(t, t.jsonRequest("PUT", rulePath(kind, ruleId, u"enabled"_s), {}, enabledBody(enabled)));
}
QCoro::Task<void> setPushRuleActions(const Transport& t, QString kind, QString ruleId, bj::array actions) {
    return send(t, t.jsonRequest("PUT", rulePath(kind, ruleId, u"actions"_s), {}, actionsBody(std::move(actions))));
}

QCoro::Task<void> setPusher(const Transport& t, bj::object pusher) {
    return send(t, t.jsonRequest("POST", paths::v3({u"pushers"_s, u"set"_s}), {}, bj::value(std::move(pusher))));
}
QCoro::Task<bj::array> getPushers(const Transport& t) {
    return pushersOf(t, t.request("GET", paths::v3({u"pushers"_s})));
}

}  // namespace matrix::api
