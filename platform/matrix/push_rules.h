#pragma once

#include "platform/async/stream.h"
#include "platform/matrix/event.h"
#include "platform/matrix/room.h"
#include "platform/matrix/session.h"
#include "platform/matrix/sync_update.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace matrix {

class Client;

// The five kinds of global push rules, in the order they are evaluated.
enum class PushRuleKind { override, content, room, sender, underride };
QString pushRuleKindName(PushRuleKind kind);
std::optional<PushRuleKind> pushRuleKindFromName(const QString& name);
inline constexpr PushRuleKind pushRuleKinds[] = {PushRuleKind::override, PushRuleKind::content, PushRuleKind::room,
                                                 PushRuleKind::sender, PushRuleKind::underride};

// One condition of an override or underride rule, kept as given (unknown kinds never match).
struct PushCondition {
    bj::object json;
    QString kind() const;
    static PushCondition eventMatch(const QString& key, const QString& pattern);
};

struct PushRule {
    PushRuleKind kind = PushRuleKind::override;
    QString ruleId;
    bool enabled = true;
    bool isDefault = false;  // a server-default rule (".m.rule.*")
    bj::array actions;
    QList<PushCondition> conditions;  // override and underride
    QString pattern;                  // content rules
    bool hasNotify() const;           // an action "notify"
    // Every action is "dont_notify" or "coalesce" (an empty list passes): the rule silences.
    bool onlySilencing() const;
};

// The global rule set of the account (m.push_rules account data or GET /pushrules/), immutable:
// a change is a new set, so callers may key caches on the pointer.
struct PushRuleSet {
    QList<PushRule> override, content, room, sender, underride;

    const QList<PushRule>& rules(PushRuleKind kind) const;
    const PushRule* find(PushRuleKind kind, const QString& ruleId) const;
    // Reads {"global": {...}}; rules without a rule id are skipped. Within a kind the server's
    // order is kept, except that ".m.rule.master" goes first and user rules come before the
    // server's defaults, as the server evaluates them.
    [[nodiscard]] static std::shared_ptr<const PushRuleSet> fromJson(const bj::object& content);
};
using PushRuleSetPtr = std::shared_ptr<const PushRuleSet>;

// What a matched rule asks for.
struct PushActions {
    bool notify = false;
    bool highlight = false;
    QString sound;  // "" without a sound tweak
    [[nodiscard]] static PushActions fromJson(const bj::array& actions);
    bool operator==(const PushActions&) const = default;
};

// What the conditions need to know of the room and the account.
struct PushContext {
    QString userId;
    QString roomId;          // for events that do not carry their room_id
    QString displayName;     // the user's name in the room; "" matches nothing
    qint64 memberCount = 0;  // joined members
    bj::object powerLevels;  // content of m.room.power_levels; empty when none
    bool hasPowerLevels = false;
    // Senders that may notify whatever the power levels say: the creators from room version 12,
    // before it the creator of a room without power levels.
    QStringList privileged;
    // From a room snapshot: own member event, summary (else loaded joined members), power levels.
    static PushContext forRoom(const RoomSnapshot& room, const QString& userId);
};

// The result of evaluating an event: the first enabled rule that matched, and its actions.
struct PushMatch {
    PushRuleKind kind = PushRuleKind::override;
    QString ruleId;
    PushActions actions;
};

namespace push {
// Glob match of the whole value, case-insensitive: '*' any run, '?' one character.
bool globMatches(const QString& pattern, const QString& value);
// The same on any part of the value that starts and ends at a word boundary (content.body).
bool globMatchesWords(const QString& pattern, const QString& value);
// The value at a dot-separated path ("content.m\.relates_to.rel_type"; '\' escapes '.' and '\').
const bj::value* valueAt(const bj::object& event, const QString& path);
bool conditionMatches(const PushCondition& condition, const bj::object& event, const PushContext& context);
bool ruleMatches(const PushRule& rule, const bj::object& event, const PushContext& context);
// Every kind in order, the first enabled matching rule wins; none when nothing matched.
// With "m.mentions" in the content the legacy mention rules (display name, user name, @room)
// are skipped, as the server does.
std::optional<PushMatch> evaluate(const PushRuleSet& rules, const bj::object& event, const PushContext& context);
}  // namespace push

// How a room notifies: every message, only mentions and keywords, or never.
enum class RoomNotificationState { all, mentionsOnly, mute };

// Read from the rules: an enabled override rule with the room id as its id and its only
// condition room_id = the room, without "notify", mutes; else a room rule of the room without
// "notify" gives mentions only; else all.
RoomNotificationState roomNotificationState(const PushRuleSet& rules, const QString& roomId);

// An event of a sync that the rules make notify.
struct NotifyingEvent {
    QString roomId;
    EventPtr event;
    PushMatch match;
};

// The global push rules of one client's account, kept from the syncs' m.push_rules and from
// GET /pushrules/; evaluation, per-room notification states, rule writes, and the events of
// each sync that notify. Lives on the client's thread; keep it in a shared_ptr.
class PushRules : public std::enable_shared_from_this<PushRules> {
public:
    // Starts with the rules the client already holds (stored account data) and follows its syncs.
    static std::shared_ptr<PushRules> create(std::shared_ptr<Client> client);
    ~PushRules();

    // Null until the rules are known (a sync or a fetch brought them).
    PushRuleSetPtr ruleSet() const { return rules_; }
    async::Stream<PushRuleSetPtr> ruleSets() const;  // current first; every new set
    // Fetches GET /pushrules/ and keeps the answer.
    [[nodiscard]] QCoro::Task<PushRuleSetPtr> refresh();

    // Evaluates with the room as the client knows it now; none when no rule matched, the rules
    // are unknown, or the room is.
    std::optional<PushMatch> evaluate(const Event& event, const QString& roomId) const;

    RoomNotificationState roomState(const QString& roomId) const;
    // Writes the state as rules (mentions only: an empty room rule; mute: an override rule on
    // room_id; all: neither), then fetches the rules again.
    [[nodiscard]] QCoro::Task<void> setRoomState(QString roomId, RoomNotificationState state);

    // Rule writes; each fetches the rules again after the server took the change.
    // `rule.conditions` for override/underride, `rule.pattern` for content rules.
    [[nodiscard]] QCoro::Task<void> putRule(PushRule rule, QString before = {}, QString after = {});
    [[nodiscard]] QCoro::Task<void> deleteRule(PushRuleKind kind, QString ruleId);
    [[nodiscard]] QCoro::Task<void> setRuleEnabled(PushRuleKind kind, QString ruleId, bool enabled);
    [[nodiscard]] QCoro::Task<void> setRuleActions(PushRuleKind kind, QString ruleId, bj::array actions);

    // Events of server syncs that notify: only once a sync position was held before the sync
    // (never from the first sync of a session), never the user's own events, and only in rooms
    // whose notification count is above 0 after the sync.
    async::Stream<NotifyingEvent> notifyingEvents() const;

private:
    explicit PushRules(std::shared_ptr<Client> client);
    void adopt(PushRuleSetPtr rules);
    void onSync(const SyncUpdatePtr& update);
    void onLoginState(LoginState state);

    std::weak_ptr<Client> client_;
    PushRuleSetPtr rules_;
    bool hadPosition_ = false;
    async::StreamController<PushRuleSetPtr> ruleSets_{PushRuleSetPtr{}};
    async::StreamController<NotifyingEvent> notifying_;
    async::Subscription syncSub_, loginSub_;
};

}  // namespace matrix
