/*
 * Parses m.push_rules account data into per-kind rule lists, evaluates events against them, and
 * keeps one client's current rules. PushRuleSet::fromJson reads the "global" set, ordering each
 * kind for evaluation. push::evaluate walks the kinds in pushRuleKinds order and returns the first
 * enabled rule that matches, checking conditions against a PushContext built from a room snapshot.
 * PushRules follows the client's syncs and login state: it adopts and announces each new set and,
 * once a sync position is known, reports timeline events whose winning rule notifies. Each write
 * ends with refresh(), which feeds the server's rules back through the client as a local sync.
 */
#include "platform/matrix/push_rules.h"

#include "platform/json/json.h"
#include "platform/matrix/api/push.h"
#include "platform/matrix/client.h"
#include "platform/matrix/matrix_error.h"

#include <QHash>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace matrix {

// ---------------------------------------------------------------- kinds, rules, sets

QString pushRuleKindName(PushRuleKind kind) {
    // A value outside the enum falls through and yields "".
    switch (kind) {
    case PushRuleKind::override: return u"override"_s;
    case PushRuleKind::content: return u"content"_s;
    case PushRuleKind::room: return u"room"_s;
    case PushRuleKind::sender: return u"sender"_s;
    case PushRuleKind::underride: return u"underride"_s;
    }
    return {};
}

// Exact, case-sensitive comparison against each kind's name. An unknown name gives nullopt.
std::optional<PushRuleKind> pushRuleKindFromName(const QString& name) {
    for (const auto kind : pushRuleKinds)
        if (pushRuleKindName(kind) == name) return kind;
    return std::nullopt;
}

// "" when the condition has no string kind.
QString PushCondition::kind() const {
    return json::readString(json, "kind").valueOr(QString());
}

// Builds the JSON of one event_match condition, the form a room mute rule uses.
PushCondition PushCondition::eventMatch(const QString& key, const QString& pattern) {
    return PushCondition{
        bj::object{{"kind", "event_match"}, {"key", json::toValue(key)}, {"pattern", json::toValue(pattern)}}};
}

namespace {
bool isAction(const bj::value& action, std::string_view name) {
    const auto* s = action.if_string();
    return s && *s == name;
}
}  // namespace

// Only the plain string "notify" counts. Tweak objects never do.
bool PushRule::hasNotify() const {
    for (const auto& a : actions)
        if (isAction(a, "notify")) return true;
    return false;
}

// True when every action is "dont_notify" or "coalesce", which includes an empty list. For
// example, ["dont_notify"] and [] give true, and ["notify"] gives false.
bool PushRule::onlySilencing() const {
    for (const auto& a : actions)
        if (!isAction(a, "dont_notify") && !isAction(a, "coalesce")) return false;
    return true;
}

const QList<PushRule>& PushRuleSet::rules(PushRuleKind kind) const {
    // underride is reached through break, so every path, even an out-of-range value, returns a
    // list.
    switch (kind) {
    case PushRuleKind::override: return override;
    case PushRuleKind::content: return content;
    case PushRuleKind::room: return room;
    case PushRuleKind::sender: return sender;
    case PushRuleKind::underride: break;
    }
    return underride;
}

// Returns the first rule with that id, as a pointer into the set that is valid while the set is
// unchanged.
const PushRule* PushRuleSet::find(PushRuleKind kind, const QString& ruleId) const {
    for (const auto& r : rules(kind))
        if (r.ruleId == ruleId) return &r;
    return nullptr;
}

namespace {

const QString masterRuleId = QStringLiteral(".m.rule.master");

// Drops entries that are not objects or have no rule_id. enabled defaults to true and default to
// false. Non-object conditions are skipped, and pattern is read whatever the kind.
std::optional<PushRule> readRule(PushRuleKind kind, const bj::value& v) {
    const auto* o = v.if_object();
    if (!o) return std::nullopt;
    PushRule r;
    r.kind = kind;
    r.ruleId = json::readString(*o, "rule_id").valueOr(QString());
    if (r.ruleId.isEmpty()) return std::nullopt;
    r.enabled = json::readBool(*o, "enabled").valueOr(true);
    r.isDefault = json::readBool(*o, "default").valueOr(false);
    if (const auto* actions = json::readArray(*o, "actions")) r.actions = *actions;
    if (const auto* conditions = json::readArray(*o, "conditions"))
        for (const auto& c : *conditions)
            if (const auto* co = c.if_object()) r.conditions.append(PushCondition{*co});
    r.pattern = json::readString(*o, "pattern").valueOr(QString());
    return r;
}

// The server's order of evaluation within a kind: the master rule, user rules, then defaults.
QList<PushRule> inEvaluationOrder(QList<PushRule> rules) {
    // stable_sort keeps the server's order within each rank. For example, [default A, user B,
    // master, user C] becomes [master, B, C, A].
    auto rank = [](const PushRule& r) { return r.ruleId == masterRuleId ? 0 : r.isDefault ? 2 : 1; };
    std::stable_sort(rules.begin(), rules.end(),
                     [&](const PushRule& a, const PushRule& b) { return rank(a) < rank(b); });
    return rules;
}

QList<PushRule>& rulesOf(PushRuleSet& set, PushRuleKind kind) {
    // Reuses the kind-to-list switch of rules(). The set passed here is non-const, so writing
    // through the returned reference changes it.
    return const_cast<QList<PushRule>&>(set.rules(kind));
}

}  // namespace

// Without a "global" object the result is an empty set, never null. A kind without an array keeps
// an empty list.
PushRuleSetPtr PushRuleSet::fromJson(const bj::object& content) {
    auto set = std::make_shared<PushRuleSet>();
    const auto* global = json::readObject(content, "global");
    if (!global) return set;
    for (const auto kind : pushRuleKinds) {
        const auto* list = json::readArray(*global, pushRuleKindName(kind).toStdString());
        if (!list) continue;
        QList<PushRule> rules;
        for (const auto& v : *list)
            if (auto r = readRule(kind, v)) rules.append(std::move(*r));
        rulesOf(*set, kind) = inEvaluationOrder(std::move(rules));
    }
    return set;
}

// Later tweaks overwrite earlier ones. A highlight tweak without a value means true, and a value
// that is not the bool true means false, so {"set_tweak":"highlight","value":false} gives false. A
// sound value that is not a string gives "".
PushActions PushActions::fromJson(const bj::array& actions) {
    PushActions out;
    for (const auto& a : actions) {
        if (isAction(a, "notify")) out.notify = true;
        const auto* o = a.if_object();
        if (!o) continue;
        const QString tweak = json::readString(*o, "set_tweak").valueOr(QString());
        if (tweak == u"highlight") {
            const auto* value = o->if_contains("value");
            out.highlight = !value || (value->is_bool() && value->as_bool());
        } else if (tweak == u"sound") {
            out.sound = json::readString(*o, "value").valueOr(QString());
        }
    }
    return out;
}

// ---------------------------------------------------------------- context

PushContext PushContext::forRoom(const RoomSnapshot& room, const QString& userId) {
    // The own display name comes from the user's member event. The member count comes from the
    // summary when it has one, otherwise from counting member events with membership "join".
    PushContext c;
    c.userId = userId;
    c.roomId = room.roomId;
    if (const auto own = room.member(userId))
        c.displayName = json::readString(own->content(), "displayname").valueOr(QString());
    if (room.summary.joinedMembers) {
        c.memberCount = *room.summary.joinedMembers;
    } else {
        for (const auto& m : room.members)
            if (json::readString(m->content(), "membership").valueOr(QString()) == u"join") ++c.memberCount;
    }
    if (const auto pl = room.stateEvent(u"m.room.power_levels"_s)) {
        c.powerLevels = pl->content();
        c.hasPowerLevels = true;
    }
    if (const auto create = room.stateEvent(u"m.room.create"_s)) {
        const QString version = json::readString(create->content(), "room_version").valueOr(QString());
        bool numeric = false;
        // A version that is not a plain integer counts as older than 12.
        const int v = version.toInt(&numeric);
        // From version 12 the creators stand above every power level; before it the creator
        // counts only while the room has no power levels.
        if (numeric && v >= 12) {
            c.privileged.append(create->sender);
            c.privileged += json::readStringList(create->content(), "additional_creators").valueOr(QStringList());
        } else if (!c.hasPowerLevels) {
            c.privileged.append(create->sender);
        }
    }
    return c;
}

// ---------------------------------------------------------------- conditions

namespace push {
namespace {

// These lookarounds treat only ASCII letters, digits and underscore as word characters. "alice" is
// found in "hi alice!" but not in "malice".
const QString wordBefore = QStringLiteral("(?<![A-Za-z0-9_])");
const QString wordAfter = QStringLiteral("(?![A-Za-z0-9_])");

// Escaped a code point at a time: half a surrogate pair on its own is no valid expression, and
// in the matcher's UTF mode "." is one code point, as "?" must be.
QString globToRegex(const QString& pattern) {
    QString out;
    const qsizetype n = pattern.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar ch = pattern.at(i);
        if (ch == u'*') {
            out += u".*"_s;
        } else if (ch == u'?') {
            out += u'.';
        } else if (ch.isHighSurrogate() && i + 1 < n && pattern.at(i + 1).isLowSurrogate()) {
            out += QRegularExpression::escape(pattern.mid(i, 2));
            ++i;
        } else if (ch.isSurrogate()) {
            // A lone surrogate is replaced by U+FFFD, so the pattern matches only that replacement
            // character there.
            out += QRegularExpression::escape(QString(QChar::ReplacementCharacter));
        } else {
            out += QRegularExpression::escape(QString(ch));
        }
    }
    return out;
}

// Compiled patterns are kept: the same few rules run over every event of every sync.
const QRegularExpression& compiled(const QString& regex) {
    // The cache is per thread, so no lock is needed. Past 256 entries the whole cache is emptied.
    // The returned reference points into the hash, so callers use it before the next compiled()
    // call.
    thread_local QHash<QString, QRegularExpression> cache;
    auto it = cache.find(regex);
    if (it != cache.end()) return *it;
    if (cache.size() > 256) cache.clear();
    return *cache.insert(regex, QRegularExpression(regex, QRegularExpression::CaseInsensitiveOption |
                                                              QRegularExpression::DotMatchesEverythingOption |
                                                              QRegularExpression::UseUnicodePropertiesOption));
}

// Doubles, arrays and objects are not scalars, so a condition with such a value never matches.
bool isScalar(const bj::value& v) {
    return v.is_string() || v.is_int64() || v.is_uint64() || v.is_bool() || v.is_null();
}

// The types must agree, except that signed and unsigned integers compare by value. Stored int64 5
// against uint64 5 gives true, and int64 -1 against the largest uint64 gives false because of the
// sign check.
bool scalarEqual(const bj::value& a, const bj::value& b) {
    if (!isScalar(a) || !isScalar(b)) return false;
    if (a.is_string() || b.is_string()) return a.is_string() && b.is_string() && a.get_string() == b.get_string();
    if (a.is_bool() || b.is_bool()) return a.is_bool() && b.is_bool() && a.get_bool() == b.get_bool();
    if (a.is_null() || b.is_null()) return a.is_null() && b.is_null();
    // Integers: one may be stored signed and the other unsigned.
    if (a.is_int64() && b.is_int64()) return a.get_int64() == b.get_int64();
    if (a.is_uint64() && b.is_uint64()) return a.get_uint64() == b.get_uint64();
    const auto& s = a.is_int64() ? a : b;
    const auto& u = a.is_int64() ? b : a;
    return s.get_int64() >= 0 && static_cast<std::uint64_t>(s.get_int64()) == u.get_uint64();
}

// An unsigned value above the qint64 maximum, a double or a string gives nullopt.
std::optional<qint64> intOf(const bj::value* v) {
    if (!v) return std::nullopt;
    if (v->is_int64()) return v->get_int64();
    if (v->is_uint64() && v->get_uint64() <= static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()))
        return static_cast<qint64>(v->get_uint64());
    return std::nullopt;
}

// Two-character operators are tried first, so "<=10" is not read as "<" followed by "=10". Text
// without an operator means "==". With count 7, "<=10" gives true. Text that does not parse as a
// number gives false.
bool memberCountMatches(const QString& is, qint64 count) {
    QString text = is.trimmed();
    QString op = u"=="_s;
    for (const auto& candidate : {u"=="_s, u"<="_s, u">="_s, u"<"_s, u">"_s}) {
        if (text.startsWith(candidate)) {
            op = candidate;
            text = text.mid(candidate.size());
            break;
        }
    }
    bool ok = false;
    const qint64 n = text.toLongLong(&ok);
    if (!ok) return false;
    if (op == u"==") return count == n;
    if (op == u"<=") return count <= n;
    if (op == u">=") return count >= n;
    if (op == u"<") return count < n;
    return count > n;
}

// The user's own entry wins. A missing or non-integer entry falls back to users_default, then to
// 0.
qint64 powerOf(const PushContext& c, const QString& userId) {
    if (const auto* users = json::readObject(c.powerLevels, "users"))
        if (auto p = intOf(users->if_contains(json::fromQString(userId)))) return *p;
    return intOf(c.powerLevels.if_contains("users_default")).value_or(0);
}

// Privileged users pass even without power levels, and everyone else fails without them. The
// required level is notifications[key] or 50. For key "room" with no notifications object, a
// sender at 50 passes and one at 49 does not.
bool senderMayNotify(const PushContext& c, const QString& sender, const QString& key) {
    if (sender.isEmpty() || key.isEmpty()) return false;
    if (c.privileged.contains(sender)) return true;
    if (!c.hasPowerLevels) return false;
    qint64 needed = 50;
    if (const auto* notifications = json::readObject(c.powerLevels, "notifications"))
        if (auto n = intOf(notifications->if_contains(json::fromQString(key)))) needed = *n;
    return powerOf(c, sender) >= needed;
}

// "" when the path is missing or does not end in a string.
QString stringAt(const bj::object& event, const QString& path) {
    const auto* v = valueAt(event, path);
    return v && v->is_string() ? json::toQString(v->get_string()) : QString();
}

// Default rules with these ids are skipped when the event carries m.mentions.
const QStringList legacyMentionRules = {QStringLiteral(".m.rule.contains_display_name"),
                                        QStringLiteral(".m.rule.contains_user_name"),
                                        QStringLiteral(".m.rule.roomnotif")};

}  // namespace

// \A and \z anchor the whole value, so a trailing newline is never ignored. Matching is
// case-insensitive, and "*" also spans newlines. For example, "m.room.*" matches "M.Room.Message".
bool globMatches(const QString& pattern, const QString& value) {
    return compiled(u"\\A(?:"_s + globToRegex(pattern) + u")\\z"_s).match(value).hasMatch();
}

// Finds the pattern anywhere as a whole word. An empty pattern never matches.
bool globMatchesWords(const QString& pattern, const QString& value) {
    if (pattern.isEmpty()) return false;
    return compiled(wordBefore + u"(?:"_s + globToRegex(pattern) + u")"_s + wordAfter).match(value).hasMatch();
}

// Splits a dotted path, where a backslash escapes a dot or a backslash and stays literal
// elsewhere. "content.m\.relates_to" gives ["content", "m.relates_to"]. Each part but the last
// must lead to an object, and the last value is returned whatever its type.
const bj::value* valueAt(const bj::object& event, const QString& path) {
    QStringList parts;
    QString part;
    for (qsizetype i = 0; i < path.size(); ++i) {
        const QChar ch = path[i];
        if (ch == u'\\' && i + 1 < path.size() && (path[i + 1] == u'.' || path[i + 1] == u'\\')) {
            part += path[++i];
        } else if (ch == u'.') {
            parts.append(part);
            part.clear();
        } else {
            part += ch;
        }
    }
    parts.append(part);
    const bj::object* at = &event;
    const bj::value* v = nullptr;
    for (const auto& p : parts) {
        if (!at) return nullptr;
        v = at->if_contains(json::fromQString(p));
        if (!v) return nullptr;
        at = v->if_object();
    }
    return v;
}

bool conditionMatches(const PushCondition& condition, const bj::object& event, const PushContext& context) {
    const auto& c = condition.json;
    const QString kind = condition.kind();
    // Only string values can match. content.body is matched as words, and every other key against
    // the whole value.
    if (kind == u"event_match") {
        const auto key = json::readString(c, "key").value;
        const auto pattern = json::readString(c, "pattern").value;
        if (!key || !pattern) return false;
        const auto* v = valueAt(event, *key);
        if (!v || !v->is_string()) return false;
        const QString value = json::toQString(v->get_string());
        return *key == u"content.body" ? globMatchesWords(*pattern, value) : globMatches(*pattern, value);
    }
    if (kind == u"contains_display_name") {
        // An empty display name never matches. The name is escaped, so regex characters in it
        // match literally.
        if (context.displayName.isEmpty()) return false;
        const QString body = stringAt(event, u"content.body"_s);
        return compiled(wordBefore + QRegularExpression::escape(context.displayName) + wordAfter)
            .match(body)
            .hasMatch();
    }
    if (kind == u"room_member_count") {
        const auto is = json::readString(c, "is").value;
        // A condition without a string "is" never matches.
        return is && memberCountMatches(*is, context.memberCount);
    }
    if (kind == u"sender_notification_permission") {
        return senderMayNotify(context, stringAt(event, u"sender"_s), json::readString(c, "key").valueOr(QString()));
    }
    // The wanted value must be a scalar. The contains form looks for it among the items of an
    // array value, and any other value type gives false.
    if (kind == u"event_property_is" || kind == u"event_property_contains") {
        const auto key = json::readString(c, "key").value;
        const auto* wanted = c.if_contains("value");
        if (!key || !wanted || !isScalar(*wanted)) return false;
        const auto* v = valueAt(event, *key);
        if (!v) return false;
        if (kind == u"event_property_is") return scalarEqual(*v, *wanted);
        if (const auto* list = v->if_array())
            for (const auto& item : *list)
                if (scalarEqual(item, *wanted)) return true;
        return false;
    }
    return false;  // a kind we do not know never matches
}

bool ruleMatches(const PushRule& rule, const bj::object& event, const PushContext& context) {
    // An override or underride rule without conditions matches every event. Room and sender rules
    // compare their rule id with the event's room_id or sender.
    switch (rule.kind) {
    case PushRuleKind::override:
    case PushRuleKind::underride:
        for (const auto& c : rule.conditions)
            if (!conditionMatches(c, event, context)) return false;
        return true;
    case PushRuleKind::content: return globMatchesWords(rule.pattern, stringAt(event, u"content.body"_s));
    case PushRuleKind::room: return stringAt(event, u"room_id"_s) == rule.ruleId;
    case PushRuleKind::sender: return stringAt(event, u"sender"_s) == rule.ruleId;
    }
    return false;
}

std::optional<PushMatch> evaluate(const PushRuleSet& rules, const bj::object& event, const PushContext& context) {
    // Sync sections leave room_id out of their events; room rules and conditions need it.
    std::optional<bj::object> withRoom;
    if (!event.contains("room_id") && !context.roomId.isEmpty()) {
        withRoom = event;
        (*withRoom)["room_id"] = json::toValue(context.roomId);
    }
    const bj::object& e = withRoom ? *withRoom : event;
    const auto* content = json::readObject(e, "content");
    // Only the presence of m.mentions counts, not its contents.
    const bool intentionalMentions = content && content->contains("m.mentions");
    for (const auto kind : pushRuleKinds) {
        for (const auto& rule : rules.rules(kind)) {
            if (!rule.enabled) continue;
            if (intentionalMentions && rule.isDefault && legacyMentionRules.contains(rule.ruleId)) continue;
            // The first enabled matching rule ends the walk, even when its actions do not notify.
            // The caller decides what to do with the actions.
            if (ruleMatches(rule, e, context)) return PushMatch{kind, rule.ruleId, PushActions::fromJson(rule.actions)};
        }
    }
    return std::nullopt;
}

}  // namespace push

// ---------------------------------------------------------------- room states

namespace {

// Exactly one event_match condition on room_id equal to this room. An override with more
// conditions is not taken for a mute.
bool isRoomMuteRule(const PushRule& r, const QString& roomId) {
    if (r.conditions.size() != 1) return false;
    const auto& c = r.conditions.front();
    return c.kind() == u"event_match" && json::readString(c.json, "key").valueOr(QString()) == u"room_id" &&
           json::readString(c.json, "pattern").valueOr(QString()) == roomId;
}

}  // namespace

// Looks for rules whose id is the room id. A room rule whose actions include "notify" leaves the
// state as all.
RoomNotificationState roomNotificationState(const PushRuleSet& rules, const QString& roomId) {
    if (const auto* o = rules.find(PushRuleKind::override, roomId))
        if (o->enabled && !o->hasNotify() && isRoomMuteRule(*o, roomId)) return RoomNotificationState::mute;
    if (const auto* r = rules.find(PushRuleKind::room, roomId))
        if (r->enabled && !r->hasNotify()) return RoomNotificationState::mentionsOnly;
    return RoomNotificationState::all;
}

// ---------------------------------------------------------------- the kept rules of a client

namespace {

const QString pushRulesType = QStringLiteral("m.push_rules");

// Throws notSignedIn when the client is null or signed out.
const api::Transport& signedIn(const std::shared_ptr<Client>& client) {
    if (!client || !client->isSignedIn()) throw ClientError(ClientError::Kind::notSignedIn, u"not signed in"_s);
    return client->transport();
}

// One server change of a room's state: delete a rule, or put one.
struct RuleStep {
    // false means delete. body is only sent on a put.
    bool put = false;
    PushRuleKind kind = PushRuleKind::override;
    bj::object body;
};

// Without a rule set every delete is planned, since which rules exist is unknown; runSteps passes
// over those that are missing. For mentionsOnly with an existing override this gives [delete
// override, put room {"actions": []}]. Mute puts the shape isRoomMuteRule recognizes and leaves
// any room rule in place.
QList<RuleStep> stepsTo(const PushRuleSet* rules, const QString& roomId, RoomNotificationState state) {
    const bool hasOverride = !rules || rules->find(PushRuleKind::override, roomId);
    const bool hasRoom = !rules || rules->find(PushRuleKind::room, roomId);
    QList<RuleStep> steps;
    switch (state) {
    case RoomNotificationState::all:
        if (hasOverride) steps.append({false, PushRuleKind::override, {}});
        if (hasRoom) steps.append({false, PushRuleKind::room, {}});
        break;
    case RoomNotificationState::mentionsOnly:
        if (hasOverride) steps.append({false, PushRuleKind::override, {}});
        steps.append({true, PushRuleKind::room, bj::object{{"actions", bj::array{}}}});
        break;
    case RoomNotificationState::mute: {
        bj::array conditions{PushCondition::eventMatch(u"room_id"_s, roomId).json};
        steps.append({true, PushRuleKind::override,
                      bj::object{{"actions", bj::array{}}, {"conditions", std::move(conditions)}}});
        break;
    }
    }
    return steps;
}

// Sends actions always, pattern only for content rules, and conditions only for override and
// underride. enabled and default are never sent.
bj::object ruleBody(const PushRule& rule) {
    bj::object body{{"actions", rule.actions}};
    if (rule.kind == PushRuleKind::content) body["pattern"] = json::toValue(rule.pattern);
    if (rule.kind == PushRuleKind::override || rule.kind == PushRuleKind::underride) {
        bj::array conditions;
        for (const auto& c : rule.conditions) conditions.push_back(c.json);
        body["conditions"] = std::move(conditions);
    }
    return body;
}

bool isNotFound(const MatrixError& e) {
    return e.status() == 404;
}

// Steps run in order, and a failure stops the rest while earlier steps stay done. A failed put
// always throws.
QCoro::Task<void> runSteps(api::Transport t, QString roomId, QList<RuleStep> steps) {
    for (auto& step : steps) {
        const QString kind = pushRuleKindName(step.kind);
        if (step.put) {
            co_await api::putPushRule(t, kind, roomId, std::move(step.body));
            continue;
        }
        try {
            co_await api::deletePushRule(t, kind, roomId);
        } catch (const MatrixError& e) {
            if (!isNotFound(e)) throw;  // already gone: the state is reached all the same
        }
    }
}

}  // namespace

std::shared_ptr<PushRules> PushRules::create(std::shared_ptr<Client> client) {
    // Built into a shared_ptr before the listeners are set, so they can hold it weakly and the
    // write tasks can use shared_from_this. Rules already in account data are adopted at once.
    // client must be non-null here.
    std::shared_ptr<PushRules> rules(new PushRules(client));
    std::weak_ptr<PushRules> weak = rules;
    if (const auto data = client->accountData(pushRulesType)) rules->adopt(PushRuleSet::fromJson(data->content));
    rules->hadPosition_ = client->hasSyncedBefore();
    rules->syncSub_ = client->syncs().listen([weak](const SyncUpdatePtr& update) {
        if (auto self = weak.lock()) self->onSync(update);
    });
    rules->loginSub_ = client->loginState().listen([weak](const LoginState& state) {
        if (auto self = weak.lock()) self->onLoginState(state);
    });
    return rules;
}

PushRules::PushRules(std::shared_ptr<Client> client) : client_(std::move(client)) {}
PushRules::~PushRules() = default;

async::Stream<PushRuleSetPtr> PushRules::ruleSets() const {
    return ruleSets_.stream();
}
async::Stream<NotifyingEvent> PushRules::notifyingEvents() const {
    return notifying_.stream();
}

// Every call announces, including nullptr on sign-out and a set equal to the one before.
void PushRules::adopt(PushRuleSetPtr rules) {
    rules_ = std::move(rules);
    ruleSets_.add(rules_);
}

// On sign-in, reporting starts with the next sync only when the client already has a sync
// position. Otherwise the first sync is treated as backlog.
void PushRules::onLoginState(LoginState state) {
    auto client = client_.lock();
    if (state == LoginState::signedIn) {
        hadPosition_ = client && client->hasSyncedBefore();
        return;
    }
    hadPosition_ = false;
    if (rules_) adopt(nullptr);
}

// Account data is adopted even from local syncs, which is how refresh() delivers its answer. Local
// updates are never reported and do not count as a position.
void PushRules::onSync(const SyncUpdatePtr& update) {
    if (!update) return;
    for (const auto& data : update->accountData)
        if (data->type == pushRulesType) adopt(PushRuleSet::fromJson(data->content));
    if (update->isLocal()) return;
    // The first remote sync after a reset only records the position.
    const bool report = hadPosition_;
    hadPosition_ = true;
    auto client = client_.lock();
    if (!report || !rules_ || !client) return;
    const QString userId = client->userId();
    if (userId.isEmpty()) return;
    // The copy keeps the set being evaluated alive if a new one is adopted during the loop.
    const auto rules = rules_;
    for (const auto& joined : update->join) {
        const auto room = client->room(joined.roomId);
        // Rooms without a positive notification count are skipped. Events sent by the user are
        // never reported.
        if (!room || room->counts.notifications <= 0) continue;
        const auto context = PushContext::forRoom(*room, userId);
        for (const auto& event : joined.timeline) {
            if (event->sender == userId) continue;
            auto match = push::evaluate(*rules, event->json, context);
            // Kept by listeners for as long as they show it: not in the sync's arena.
            if (match && match->actions.notify)
                notifying_.add(NotifyingEvent{joined.roomId, withOwnStorage(event), *match});
        }
    }
}

// nullopt when the client is gone, no rules are kept, or the room is unknown.
std::optional<PushMatch> PushRules::evaluate(const Event& event, const QString& roomId) const {
    auto client = client_.lock();
    if (!client || !rules_) return std::nullopt;
    const auto room = client->room(roomId);
    if (!room) return std::nullopt;
    return push::evaluate(*rules_, event.json, PushContext::forRoom(*room, client->userId()));
}

RoomNotificationState PushRules::roomState(const QString& roomId) const {
    return rules_ ? roomNotificationState(*rules_, roomId) : RoomNotificationState::all;
}

// self keeps the object alive across the awaits. signedIn throws before any request is sent.
QCoro::Task<PushRuleSetPtr> PushRules::refresh() {
    auto self = shared_from_this();
    const api::Transport t = signedIn(client_.lock());
    const bj::object answer = co_await api::getPushRules(t);
    // Through the client, so that every reader of its account data has the rules at once, and
    // a sync asked for before this cannot bring the old ones back.
    bool shown = false;
    if (auto client = self->client_.lock()) {
        bj::array events;
        events.push_back(bj::object{{"type", "m.push_rules"}, {"content", answer}});
        bj::object sync;
        sync["account_data"] = bj::object{{"events", std::move(events)}};
        try {
            co_await client->applyLocalSync(std::move(sync));
            shown = true;
        } catch (...) {}
    }
    // Adopts directly when the local sync failed or left no rules.
    if (!shown || !self->rules_) self->adopt(PushRuleSet::fromJson(answer));
    // A copy: the task's promise moves from what it is given.
    PushRuleSetPtr kept = self->rules_;
    co_return kept;
}

// Refreshes first when no rules are kept, so the steps plan against real rule presence. The final
// refresh updates rules_ and the stream.
QCoro::Task<void> PushRules::setRoomState(QString roomId, RoomNotificationState state) {
    auto self = shared_from_this();
    const api::Transport t = signedIn(client_.lock());
    if (!self->rules_) co_await self->refresh();
    auto steps = stepsTo(self->rules_.get(), roomId, state);
    co_await runSteps(t, roomId, std::move(steps));
    co_await self->refresh();
}

// The request, then refresh(). If the request throws, refresh is skipped, and the same holds for
// the three methods below.
QCoro::Task<void> PushRules::putRule(PushRule rule, QString before, QString after) {
    auto self = shared_from_this();
    const api::Transport t = signedIn(client_.lock());
    auto body = ruleBody(rule);
    co_await api::putPushRule(t, pushRuleKindName(rule.kind), rule.ruleId, std::move(body), before, after);
    co_await self->refresh();
}

QCoro::Task<void> PushRules::deleteRule(PushRuleKind kind, QString ruleId) {
    auto self = shared_from_this();
    const api::Transport t = signedIn(client_.lock());
    co_await api::deletePushRule(t, pushRuleKindName(kind), ruleId);
    co_await self->refresh();
}

QCoro::Task<void> PushRules::setRuleEnabled(PushRuleKind kind, QString ruleId, bool enabled) {
    auto self = shared_from_this();
    const api::Transport t = signedIn(client_.lock());
    co_await api::setPushRuleEnabled(t, pushRuleKindName(kind), ruleId, enabled);
    co_await self->refresh();
}

QCoro::Task<void> PushRules::setRuleActions(PushRuleKind kind, QString ruleId, bj::array actions) {
    auto self = shared_from_this();
    const api::Transport t = signedIn(client_.lock());
    co_await api::setPushRuleActions(t, pushRuleKindName(kind), ruleId, std::move(actions));
    co_await self->refresh();
}

}  // namespace matrix
