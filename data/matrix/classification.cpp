/*
 * Classifies Matrix rooms from their state and the user's account data: whether a room is a space,
 * a bridged room, a direct chat and with whom, a broadcast channel or the user's own group, plus
 * its name, avatar, mute state and who may post or redact. Direct-chat and push-rule lookups go
 * through indexes kept in function-local statics, each built from one account-data object and
 * rebuilt only when the client hands over a different object. Most functions read a state event by
 * type and fall back to a default when the event or field is absent.
 */
#include "data/matrix/classification.h"

#include "data/model/deployment.h"
#include "data/content/telegram_facts.h"
#include "platform/json/json.h"

#include <QRegularExpression>

#include <memory>

using namespace Qt::StringLiterals;

namespace matrix_chat_service {
namespace {

// An index built from one account-data object, rebuilt when the client replaces the object.
// The weak pointer lets the index go with the old object.
template <typename Index>
struct IndexOf {
    std::weak_ptr<const matrix::AccountData> source;
    Index index;

    template <typename Build>
    const Index& of(const AccountDataPtr& data, Build build) {
        // Identity, not content, decides: a new object with equal content still rebuilds. Data is
        // dereferenced, so callers check it for null first.
        if (source.expired() || source.lock() != data) {
            index = build(*data);
            source = data;
        }
        return index;
    }
};

// One index per kind for the whole process, so handing two account-data objects in turn rebuilds
// on every switch.
IndexOf<QHash<QString, std::optional<QString>>>& directIndexes() {
    static IndexOf<QHash<QString, std::optional<QString>>> kept;
    return kept;
}

IndexOf<QHash<QString, PushRuleState>>& ruleIndexes() {
    static IndexOf<QHash<QString, PushRuleState>> kept;
    return kept;
}

// Empty when the state event or its string field is absent.
QString stateString(const RoomSnapshot& room, const QString& type, std::string_view key) {
    const auto event = room.stateEvent(type);
    if (!event) return {};
    return json::readString(event->content(), key).valueOr({});
}

}  // namespace

bool isSpace(const RoomSnapshot& room) {
    const auto create = room.stateEvent(u"m.room.create"_s);
    // A create event without a type is not a space.
    return create && json::readString(create->content(), "type").value == u"m.space"_s;
}

namespace {

bool onlySilences(const matrix::PushRule& rule) {
    return rule.enabled && rule.onlySilencing();
}

}  // namespace

// A room counts as bridged only when its creator is a known bridge bot, an m.bridge state event
// exists under that bridge's state key, and trustedBridgeRoom accepts it with the creator and the
// state sender.
std::optional<BridgeRoom> bridgeRoom(const RoomSnapshot& room) {
    const auto create = room.stateEvent(u"m.room.create"_s);
    if (!create) return std::nullopt;
    const Bridge* bridge = bridges::bridgeOfBot(create->sender);
    if (!bridge) return std::nullopt;
    const auto state = room.stateEvent(u"m.bridge"_s, bridge->stateKey);
    if (!state) return std::nullopt;
    return bridges::trustedBridgeRoom(*bridge, &state->content(), state->sender, create->sender);
}

bool isStrictUserId(const QString& userId) {
    static const QRegularExpression grammar(
        u"^@[a-z0-9._=\\-/+]+:(?:[A-Za-z0-9.\\-]+|\\[[0-9A-Fa-f:.]+\\])(?::[0-9]{1,5})?$"_s);
    // Lowercase localpart, a host name or bracketed IPv6 address, an optional port of up to five
    // digits, 255 characters at most: "@alice:example.org:8448" passes, "@Alice:example.org" does
    // not.
    return userId.size() <= 255 && grammar.match(userId).hasMatch();
}

// Inverts m.direct (user to room list) into room to partner; a user failing the strict check still
// marks its rooms direct, but with no partner.
QHash<QString, std::optional<QString>> directIndex(const boost::json::object& content) {
    const QString projectBots = u"@ravlen=bots:"_s + deployment::current().serverDomain;
    QHash<QString, std::optional<QString>> index;
    for (const auto& [key, value] : content) {
        if (!value.is_array()) continue;
        const QString user = json::toQString(key);
        if (user == projectBots) continue;
        const std::optional<QString> partner = isStrictUserId(user) ? std::optional(user) : std::nullopt;
        for (const auto& roomId : value.get_array()) {
            if (!roomId.is_string()) continue;
            const QString id = json::toQString(roomId.get_string());
            // When two users list the same room, the first in the object's iteration order wins.
            if (!index.contains(id)) index.insert(id, partner);
        }
    }
    return index;
}

std::optional<QString> directOf(const RoomSnapshot& room, const AccountDataPtr& mDirect) {
    // A direct invitation names its inviter before m.direct is consulted.
    if (room.membership == matrix::Membership::invite && room.inviteEvent) {
        if (json::readBool(room.inviteEvent->content(), "is_direct").value == true) return room.inviteEvent->sender;
    }
    if (!mDirect) return std::nullopt;
    const auto& index =
        directIndexes().of(mDirect, [](const matrix::AccountData& d) { return directIndex(d.content); });
    // Rooms absent from m.direct and rooms listed under an invalid user id both give nullopt.
    return index.value(room.roomId, std::nullopt);
}

// Broadcast means a top-level Telegram room (forum key second part 0, not a space, not under a
// forum space) where plain members cannot post: events_default 50 qualifies, 0 or missing does
// not.
bool isBroadcast(const RoomSnapshot& room, const std::optional<BridgeRoom>& bridge, const RoomSnapshot* forumSpace) {
    if (!bridge || bridge->network != ChatNetwork::telegram) return false;
    const auto key = bridge->forumKey();
    if (!key || key->second != 0) return false;
    if (forumSpace || isSpace(room)) return false;
    const auto levels = room.stateEvent(u"m.room.power_levels"_s);
    if (!levels) return false;
    const auto postLevel = json::readInt(levels->content(), "events_default").value;
    return postLevel && *postLevel > 0;
}

// Override rules come first: a silencing override gives dontNotify, and a room rule with the same
// id cannot lower it; a silencing room rule alone gives mentionsOnly. Within each kind only the
// first rule of an id counts.
QHash<QString, PushRuleState> ruleIndex(const matrix::PushRuleSet* rules) {
    QHash<QString, PushRuleState> index;
    if (!rules) return index;
    QSet<QString> seen;
    for (const auto& rule : rules->override) {
        if (seen.contains(rule.ruleId)) continue;
        seen.insert(rule.ruleId);
        if (onlySilences(rule)) index.insert(rule.ruleId, PushRuleState::dontNotify);
    }
    seen.clear();
    for (const auto& rule : rules->room) {
        if (seen.contains(rule.ruleId)) continue;
        seen.insert(rule.ruleId);
        if (!index.contains(rule.ruleId) && onlySilences(rule)) index.insert(rule.ruleId, PushRuleState::mentionsOnly);
    }
    return index;
}

PushRuleState pushRuleStateOf(const QString& roomId, const AccountDataPtr& pushRules) {
    // No push rules, or no silencing rule for the room, means the room notifies.
    if (!pushRules) return PushRuleState::notify;
    const auto& index = ruleIndexes().of(pushRules, [](const matrix::AccountData& d) {
        const auto rules = matrix::PushRuleSet::fromJson(d.content);
        return ruleIndex(rules.get());
    });
    return index.value(roomId, PushRuleState::notify);
}

bool ruleMuted(const QString& roomId, const AccountDataPtr& pushRules) {
    return pushRuleStateOf(roomId, pushRules) != PushRuleState::notify;
}

QStringList overrideMutedChats(const matrix::PushRuleSet& rules, const QSet<QString>& joined) {
    QStringList chats;
    for (const auto& rule : rules.override) {
        // Only enabled overrides without a notify action, for joined rooms, with exactly one
        // room_id condition whose pattern is the rule id itself.
        if (!joined.contains(rule.ruleId) || !rule.enabled || rule.hasNotify()) continue;
        if (rule.conditions.size() != 1) continue;
        const auto& condition = rule.conditions.first().json;
        if (json::readString(condition, "key").value == u"room_id"_s &&
            json::readString(condition, "pattern").value == rule.ruleId)
            chats.append(rule.ruleId);
    }
    return chats;
}

std::optional<QString> avatarRef(const std::optional<QUrl>& uri) {
    // Only mxc URIs with a server host are kept.
    if (!uri || uri->scheme() != u"mxc"_s || uri->host().isEmpty()) return std::nullopt;
    return uri->toString();
}

std::optional<QUrl> avatarOf(const RoomSnapshot& room, const AccountDataPtr& mDirect) {
    // The room's own avatar wins; an invalid url there yields nullopt without falling back to the
    // partner's avatar.
    if (const auto avatar = room.stateEvent(u"m.room.avatar"_s)) {
        if (const auto url = json::readString(avatar->content(), "url").value) {
            const QUrl parsed(*url, QUrl::StrictMode);
            if (parsed.isValid()) return parsed;
            return std::nullopt;
        }
    }
    // Otherwise a direct chat takes the partner's member avatar.
    const auto partner = directOf(room, mDirect);
    if (!partner) return std::nullopt;
    const auto member = room.member(*partner);
    if (!member) return std::nullopt;
    const auto url = json::readString(member->content(), "avatar_url").value;
    if (!url) return std::nullopt;
    const QUrl parsed(*url, QUrl::StrictMode);
    if (!parsed.isValid()) return std::nullopt;
    return parsed;
}

QString memberDisplayName(const RoomSnapshot& room, const QString& userId) {
    const auto member = room.member(userId);
    if (member) {
        const QString name = json::readString(member->content(), "displayname").valueOr({}).trimmed();
        if (!name.isEmpty()) return name;
    }
    // A missing or blank display name falls back to the user id.
    return userId;
}

// Order: room name, canonical alias local part ("#team:server" gives "team"), summary heroes or
// the direct partner, then loaded joined members.
QString displayNameOf(const RoomSnapshot& room, const QString& ownUserId, const AccountDataPtr& mDirect) {
    const QString name = stateString(room, u"m.room.name"_s, "name");
    if (!name.isEmpty()) return name;
    const QString alias = stateString(room, u"m.room.canonical_alias"_s, "alias");
    // An alias without the leading # still keeps only the part before the first colon.
    const QString aliasLocal = alias.startsWith(u'#') ? alias.mid(1).section(u':', 0, 0) : alias.section(u':', 0, 0);
    if (!aliasLocal.isEmpty()) return aliasLocal;
    QStringList heroes = room.summary.heroes;
    if (heroes.isEmpty()) {
        if (const auto partner = directOf(room, mDirect)) heroes = {*partner};
    }
    if (heroes.isEmpty()) {
        // No summary: the joined members loaded so far stand in, as few as the summary would name.
        QStringList names;
        // Stops at five names, taken in the members' iteration order, then sorted.
        for (auto it = room.members.constBegin(); it != room.members.constEnd() && names.size() < 5; ++it) {
            if (it.key() == ownUserId) continue;
            if (json::readString((*it)->content(), "membership").value != u"join"_s) continue;
            names.append(memberDisplayName(room, it.key()));
        }
        names.sort();
        return names.isEmpty() ? u"Empty Room"_s : names.join(u", "_s);
    }
    QStringList names;
    for (const auto& hero : heroes) {
        if (hero == ownUserId) continue;
        const QString shown = memberDisplayName(room, hero);
        if (!shown.isEmpty()) names.append(shown);
    }
    // When the heroes are only the user, this yields an empty string rather than "Empty Room".
    return names.join(u", "_s);
}

QSet<QString> functionalMembers(const RoomSnapshot& room, const std::optional<BridgeRoom>& bridge) {
    // Non-bridged rooms have no functional members.
    if (!bridge) return {};
    const auto state = room.stateEvent(u"io.element.functional_members"_s);
    return telegram::functionalMembers(state ? &state->content() : nullptr);
}

// Plain messages, encrypted events and stickers count; redacted events and edits (m.replace) do
// not.
bool isMessage(const Event& event) {
    if (event.type != u"m.room.message"_s && event.type != u"m.room.encrypted"_s && event.type != u"m.sticker"_s)
        return false;
    if (event.redacted) return false;
    return !(event.relation && event.relation->relType == u"m.replace"_s);
}

namespace {

qint64 levelAt(const boost::json::object* o, std::string_view key, qint64 fallback) {
    if (!o) return fallback;
    return json::readInt(*o, key).valueOr(fallback);
}

}  // namespace

bool mayDo(const RoomSnapshot& room, const QString& userId, const QString& eventType, bool redact) {
    // Only joined members may act.
    if (room.membership != matrix::Membership::join) return false;
    const auto levels = room.stateEvent(u"m.room.power_levels"_s);
    if (!levels) return true;  // without power levels every member may act
    const boost::json::object& c = levels->content();
    // The user's own level comes from the users map, else users_default, else 0.
    const qint64 own = levelAt(json::readObject(c, "users"), userId.toStdString(), levelAt(&c, "users_default", 0));
    // Redaction needs the redact level, 50 by default.
    if (redact) return own >= levelAt(&c, "redact", 50);
    // With events {"m.room.message": 50} and events_default 0, a member at level 0 may send other
    // events but not messages.
    const qint64 needed =
        levelAt(json::readObject(c, "events"), eventType.toStdString(), levelAt(&c, "events_default", 0));
    return own >= needed;
}

bool quietLine(const Event& event, const std::optional<BridgeRoom>& roomBridge) {
    // Only text-message events in Telegram-bridged rooms are checked against the quiet-line test.
    return event.type == u"m.room.message"_s && roomBridge && roomBridge->network == ChatNetwork::telegram &&
           telegram::telegramQuietLine(event.content());
}

bool isOwnGroup(const RoomSnapshot& room, const AccountDataPtr& mDirect, const std::optional<QString>& savedId) {
    // An own group is a joined, non-space room that is not the saved-messages room, not bridged,
    // not direct, not created by a bot or bridge ghost, and has a non-blank name.
    if (room.membership != matrix::Membership::join || isSpace(room)) return false;
    if (savedId && *savedId == room.roomId) return false;
    if (bridgeRoom(room)) return false;
    // Any m.bridge state, even one bridgeRoom rejected, rules the room out.
    for (auto it = room.state.constBegin(); it != room.state.constEnd(); ++it)
        if (it.key().type == u"m.bridge"_s) return false;
    if (directOf(room, mDirect)) return false;
    const auto create = room.stateEvent(u"m.room.create"_s);
    // A missing create event, or one flagged as saved, also rules it out.
    if (!create || json::readBool(create->content(), "com.ravlen.saved").value == true) return false;
    const QString& creator = create->sender;
    const QString& domain = deployment::current().serverDomain;
    if (creator == u"@ravlen=bot:"_s + domain || creator == u"@ravlen=agent:"_s + domain) return false;
    if (bridges::isBridgeGhost(creator) || creator.startsWith(u"@ravlen="_s)) return false;
    return !stateString(room, u"m.room.name"_s, "name").trimmed().isEmpty();
}

}  // namespace matrix_chat_service
