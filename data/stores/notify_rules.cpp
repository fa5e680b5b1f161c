/*
 * Implements the notification rules. Per-type settings have JSON round trips in which missing
 * parts read as enabled. Updates return changed copies, and equality and hashing treat `always` as
 * a set. `of` picks the settings by chat kind and `notifies` adds the always set on top.
 * `notifyExceptions` builds the list for one chat type, putting server muting ahead of the always
 * set.
 */
#include "data/stores/notify_rules.h"

#include "platform/json/json.h"

#include <QHash>
#include <QSet>

using namespace Qt::StringLiterals;

NotifyTypeSettings NotifyTypeSettings::copyWith(std::optional<bool> enabled, std::optional<bool> preview,
                                                std::optional<bool> sound) const {
    // Each unset argument keeps the current flag; for example `copyWith(std::nullopt, false)`
    // turns off only the preview.
    return {enabled.value_or(this->enabled), preview.value_or(this->preview), sound.value_or(this->sound)};
}

NotifyTypeSettings NotifyTypeSettings::fromJson(const boost::json::value& v) {
    const auto* o = v.if_object();
    if (!o) return {};
    return {json::boolOr(*o, "enabled", true), json::boolOr(*o, "preview", true), json::boolOr(*o, "sound", true)};
}

boost::json::object NotifyTypeSettings::toJson() const {
    return {{"enabled", enabled}, {"preview", preview}, {"sound", sound}};
}

bool NotifyRules::operator==(const NotifyRules& other) const {
    if (privateChats != other.privateChats || groups != other.groups || channels != other.channels) return false;
    // Comparing sizes first keeps ["a","a"] unequal to ["a"], whose sets match; beyond that, order
    // does not matter.
    if (always.size() != other.always.size()) return false;
    return QSet<QString>(always.cbegin(), always.cend()) == QSet<QString>(other.always.cbegin(), other.always.cend());
}

NotifyRules NotifyRules::uniform(bool enabled, bool preview, bool sound) {
    const NotifyTypeSettings all{enabled, preview, sound};
    return {all, all, all, {}};
}

// A chat that is neither direct nor broadcast counts as a group.
const NotifyTypeSettings& NotifyRules::of(bool isBroadcast, bool isDirect) const {
    if (isDirect) return privateChats;
    if (isBroadcast) return channels;
    return groups;
}

bool NotifyRules::notifies(const QString& chatId, bool isBroadcast, bool isDirect) const {
    // The always set only adds alerts: a chat of an enabled type notifies whether or not it is
    // listed.
    return of(isBroadcast, isDirect).enabled || always.contains(chatId);
}

NotifyRules NotifyRules::withAlways(const QString& chatId, bool on) const {
    if (always.contains(chatId) == on) return *this;
    auto next = *this;
    next.always.removeAll(chatId);
    if (on) next.always.append(chatId);
    return next;
}

NotifyRules NotifyRules::withType(NotifyType type, const NotifyTypeSettings& settings) const {
    auto next = *this;
    switch (type) {
    case NotifyType::privateChats: next.privateChats = settings; break;
    case NotifyType::groups: next.groups = settings; break;
    case NotifyType::channels: next.channels = settings; break;
    }
    return next;
}

NotifyRules NotifyRules::fromJson(const boost::json::value& v) {
    const auto* o = v.if_object();
    if (!o) return {};
    NotifyRules rules;
    // Missing keys resolve to a static null value, which `NotifyTypeSettings::fromJson` reads as
    // all true.
    const auto member = [o](std::string_view key) -> const boost::json::value& {
        static const boost::json::value missing;
        const auto* found = o->if_contains(key);
        return found ? *found : missing;
    };
    rules.groups = NotifyTypeSettings::fromJson(member("groups"));
    rules.privateChats = NotifyTypeSettings::fromJson(member("private"));
    // Texts from before channels had their own rule keep them with the groups.
    rules.channels = o->contains("channels") ? NotifyTypeSettings::fromJson(member("channels")) : rules.groups;
    if (const auto* list = member("always").if_array()) {
        for (const auto& item : *list) {
            if (!item.is_string()) continue;
            const auto id = json::toQString(item.get_string());
            // Non-string items are skipped and a repeated id is kept once, at its first position.
            if (!rules.always.contains(id)) rules.always.append(id);
        }
    }
    return rules;
}

boost::json::object NotifyRules::toJson() const {
    boost::json::array ids;
    for (const auto& id : always) ids.push_back(json::toValue(id));
    return {{"private", privateChats.toJson()},
            {"groups", groups.toJson()},
            {"channels", channels.toJson()},
            {"always", std::move(ids)}};
}

namespace {

size_t hashOf(const NotifyTypeSettings& t) {
    // The three flags pack into three bits, giving values 0 to 7; for example enabled and sound
    // without preview give 1 + 4 = 5.
    return (t.enabled ? 1u : 0u) | (t.preview ? 2u : 0u) | (t.sound ? 4u : 0u);
}

}  // namespace

size_t qHash(const NotifyRules& rules, size_t seed) {
    // An order-blind sum matches `operator==`, which compares `always` as a set, so rules listing
    // the same ids in another order hash alike.
    size_t ids = 0;
    for (const auto& id : rules.always) ids += qHash(id);  // a sum does not see the order
    return qHashMulti(seed, hashOf(rules.privateChats), hashOf(rules.groups), hashOf(rules.channels), ids);
}

namespace notify_rules {

QList<NotifyException> notifyExceptions(NotifyType type, const QList<ChatSummary>& chats, const NotifyRules& rules) {
    QList<NotifyException> found;
    for (const auto& chat : chats) {
        // Both kinds of saved-messages chat are skipped before any type test.
        if (chat.isSaved || chat.isTelegramSaved) continue;
        // Uses the same precedence as `of`: direct before broadcast, and everything else is a
        // group.
        const auto chatType = chat.isDirect      ? NotifyType::privateChats
                              : chat.isBroadcast ? NotifyType::channels
                                                 : NotifyType::groups;
        if (chatType != type) continue;
        // Server muting is tested first, so a muted chat in the always set appears once, with
        // `alwaysNotify` false.
        if (chat.isMuted) found.append({chat, false});
        else if (rules.always.contains(chat.id)) found.append({chat, true});
    }
    return found;
}

}  // namespace notify_rules
