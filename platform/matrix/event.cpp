/*
 * Builds immutable Event values from sync or local JSON, and makes changed copies of them: a
 * redacted copy, a copy with its own storage, and a copy with another send status. Each copy goes
 * back through Event::fromJson, so its fields are read again from its new JSON rather than carried
 * over. Type and sender strings pass through a per-thread cache, so a large sync shares one
 * QString per distinct value. Redaction picks the keys to keep by a rule number taken from the
 * room version.
 */
#include "platform/matrix/event.h"

#include "platform/json/json.h"

#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>

using namespace Qt::StringLiterals;

namespace matrix {

namespace {
// Returned by reference when an event has no usable object, so content() and unsignedData() always
// hand out a live object; the static lives for the whole program.
const bj::object& emptyObject() {
    static const bj::object empty;
    return empty;
}

// Types and senders repeat through a large sync: each thread keeps one shared copy of those it
// met lately instead of decoding and allocating a new string for every event.
struct ViewHash {
    using is_transparent = void;
    // With is_transparent on both the hash and std::equal_to<>, lookups take a string_view without
    // building a std::string key.
    size_t operator()(std::string_view v) const { return std::hash<std::string_view>{}(v); }
};

// Answers a pointer into the thread's cache, or nullptr when the key is missing or not a string.
// The pointer stays valid only until the cache is next cleared, which any later call may do, so
// callers copy the text before asking again.
const QString* repeatedText(const bj::object& o, std::string_view key) {
    auto it = o.find(key);
    if (it == o.end() || !it->value().is_string()) return nullptr;
    const auto& s = it->value().get_string();
    const std::string_view text(s.data(), s.size());
    thread_local std::unordered_map<std::string, QString, ViewHash, std::equal_to<>> known;
    if (auto found = known.find(text); found != known.end()) return &found->second;
    // The bound is crude: at 1024 distinct strings the whole cache is dropped rather than evicting
    // entries one by one, and the next strings fill it again.
    if (known.size() >= 1024) known.clear();
    return &known.emplace(std::string(text), json::toQString(s)).first->second;
}
}  // namespace

const bj::object& Event::content() const {
    auto it = json.find("content");
    return it != json.end() && it->value().is_object() ? it->value().get_object() : emptyObject();
}

const bj::object& Event::unsignedData() const {
    auto it = json.find("unsigned");
    return it != json.end() && it->value().is_object() ? it->value().get_object() : emptyObject();
}

std::shared_ptr<const Event> Event::fromJson(bj::object json, QString roomId) {
    const QString* type = repeatedText(json, "type");
    if (!type) return nullptr;
    // Move-constructed, not assigned: assigning would copy a JSON kept in another storage
    // (a sync's arena) into the default one.
    auto e = std::make_shared<Event>(Event{.json = std::move(json)});
    const bj::object& o = e->json;
    // Copied before the sender lookup below, because that lookup may clear the cache that `type`
    // points into.
    e->type = *type;
    e->eventId = json::readString(o, "event_id").valueOr({});
    if (const QString* sender = repeatedText(o, "sender")) e->sender = *sender;
    e->originServerTs = json::readInt(o, "origin_server_ts").valueOr(0);
    // The JSON's own room_id wins; the context room id only fills it in when the JSON has none.
    e->roomId = json::readString(o, "room_id").valueOr(roomId);
    if (auto it = o.find("state_key"); it != o.end() && it->value().is_string())
        e->stateKey = json::toQString(it->value().get_string());
    e->redacts = json::readString(o, "redacts").valueOr({});
    if (const auto* content = json::readObject(o, "content")) {
        // A top-level redacts takes precedence; the one inside content is used only when the top
        // level gave none.
        if (e->redacts.isEmpty()) e->redacts = json::readString(*content, "redacts").valueOr({});
        if (const auto* rel = json::readObject(*content, "m.relates_to")) {
            Relation r;
            r.relType = json::readString(*rel, "rel_type").valueOr({});
            r.eventId = json::readString(*rel, "event_id").valueOr({});
            r.key = json::readString(*rel, "key").valueOr({});
            if (const auto* reply = json::readObject(*rel, "m.in_reply_to"))
                r.inReplyTo = json::readString(*reply, "event_id").valueOr({});
            e->relation = std::move(r);
        }
    }
    if (const auto* unsignedData = json::readObject(o, "unsigned")) {
        e->transactionId = json::readString(*unsignedData, "transaction_id").valueOr({});
        e->redacted = json::readObject(*unsignedData, "redacted_because") != nullptr;
        // readInt bounds the number to -2..3, but -1 lies inside that range and is no SendStatus,
        // so only -2 and 0 to 3 are taken. Example: 2 becomes sent, while -1 leaves the status at
        // none.
        if (auto status = json::readInt(*unsignedData, sendStatusKey, -2, 3).value) {
            const int s = int(*status);
            if (s == -2 || (s >= 0 && s <= 3)) e->sendStatus = SendStatus(s);
        }
    }
    return e;
}

std::shared_ptr<const AccountData> AccountData::make(QString type, bj::object content) {
    auto a = std::make_shared<AccountData>();
    a->type = std::move(type);
    a->content = std::move(content);
    return a;
}

namespace {

// The rules changed with room versions 6, 8, 9 and 11; a version this code does not know by
// number (a newer or an experimental one) gets the newest rules.
int redactionRulesOf(const QString& roomVersion) {
    // Example: "10" gives 10. An empty or non-numeric version fails toInt and gives INT_MAX, and
    // so does "0" because it is below 1.
    bool ok = false;
    const int n = roomVersion.toInt(&ok);
    return ok && n >= 1 ? n : std::numeric_limits<int>::max();
}

QList<const char*> keptTopLevelKeys(int rules) {
    QList<const char*> keys{"event_id",   "type",  "room_id",     "sender",      "state_key",       "hashes",
                            "signatures", "depth", "prev_events", "auth_events", "origin_server_ts"};
    // Example: room version "10" keeps origin and membership at the top level, while "11" drops
    // them.
    if (rules < 11) keys.append({"prev_state", "origin", "membership"});
    return keys;
}

// Content keys a redaction keeps, per event type.
QList<const char*> keptContentKeys(const QString& type, int rules) {
    // Any type not listed here keeps no content at all.
    QList<const char*> keys;
    if (type == u"m.room.member") {
        keys = {"membership"};
        if (rules >= 9) keys.append("join_authorised_via_users_server");
    } else if (type == u"m.room.create") {
        keys = {"creator"};  // from 11 the whole content stays (see below)
    } else if (type == u"m.room.join_rules") {
        keys = {"join_rule"};
        if (rules >= 8) keys.append("allow");
    } else if (type == u"m.room.power_levels") {
        keys = {"ban", "events", "events_default", "kick", "redact", "state_default", "users", "users_default"};
        if (rules >= 11) keys.append("invite");
    } else if (type == u"m.room.aliases") {
        if (rules < 6) keys = {"aliases"};
    } else if (type == u"m.room.history_visibility") {
        keys = {"history_visibility"};
    } else if (type == u"m.room.redaction") {
        if (rules >= 11) keys = {"redacts"};
    }
    return keys;
}

bj::object redactedContent(const Event& event, int rules) {
    const auto& old = event.content();
    // From rule 11 the create event keeps its whole content. This is checked before the key list,
    // which only names creator.
    if (event.type == u"m.room.create" && rules >= 11) return old;
    bj::object content;
    for (const char* key : keptContentKeys(event.type, rules))
        if (auto it = old.find(key); it != old.end()) content[key] = it->value();
    // From 11 an invite by third party keeps only its signature block.
    if (event.type == u"m.room.member" && rules >= 11)
        if (const auto* invite = json::readObject(old, "third_party_invite"))
            if (auto it = invite->find("signed"); it != invite->end())
                content["third_party_invite"] = bj::object{{"signed", it->value()}};
    return content;
}

}  // namespace

EventPtr redactedCopy(const Event& event, const Event* redaction, const QString& roomVersion) {
    const int rules = redactionRulesOf(roomVersion);
    bj::object json;
    for (const char* key : keptTopLevelKeys(rules)) {
        if (auto it = event.json.find(key); it != event.json.end()) json[key] = it->value();
    }
    json["content"] = redactedContent(event, rules);
    // Existing unsigned data such as transaction_id is kept; only redacted_because is set.
    bj::object unsignedData = event.unsignedData();
    if (redaction) unsignedData["redacted_because"] = redaction->json;
    else unsignedData["redacted_because"] = bj::object{};
    json["unsigned"] = std::move(unsignedData);
    auto copy = Event::fromJson(std::move(json), event.roomId);
    return copy;
}

EventPtr withOwnStorage(const EventPtr& event) {
    // Comparing storage pointers tells whether the JSON lives in an arena. Copying it into
    // bj::storage_ptr() detaches it from that arena, so the arena can be freed; a null event is
    // returned as is.
    if (!event || event->json.storage().get() == bj::storage_ptr().get()) return event;
    return Event::fromJson(bj::object(event->json, bj::storage_ptr()), event->roomId);
}

EventPtr withSendStatus(const Event& event, SendStatus status, const QString& eventId) {
    bj::object json = event.json;
    auto& unsignedData = json["unsigned"];
    // A missing or non-object unsigned is replaced by an empty object before the status is
    // written.
    if (!unsignedData.is_object()) unsignedData = bj::object{};
    unsignedData.get_object()[sendStatusKey] = int(status);
    // An empty eventId leaves the existing event_id untouched.
    if (!eventId.isEmpty()) json["event_id"] = json::toValue(eventId);
    return Event::fromJson(std::move(json), event.roomId);
}

}  // namespace matrix
