#pragma once

// Which chats alert the user: one rule per chat type, and a set of chats that
// notify although their type is disabled. A chat muted on the server stays muted
// whatever the rules say. Kept inside the settings record under "notify".

#include "data/model/models.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <boost/json/fwd.hpp>

#include <optional>

// Direct chats are `privateChats` in code ("private" is a keyword) and "private" in JSON.
enum class NotifyType { privateChats, groups, channels };

struct NotifyTypeSettings {
    bool enabled = true;  // messages of chats of this type alert
    bool preview = true;  // alerts show the message text
    bool sound = true;    // alerts play a sound

    bool operator==(const NotifyTypeSettings&) const = default;

    NotifyTypeSettings copyWith(std::optional<bool> enabled = std::nullopt, std::optional<bool> preview = std::nullopt,
                                std::optional<bool> sound = std::nullopt) const;

    // Not an object gives all true; a missing or non-bool flag reads as true.
    [[nodiscard]] static NotifyTypeSettings fromJson(const boost::json::value& v);
    boost::json::object toJson() const;
};

struct NotifyRules {
    NotifyTypeSettings privateChats;
    NotifyTypeSettings groups;
    NotifyTypeSettings channels;
    // Chat ids that notify although their type is disabled; insertion order, no duplicates.
    QStringList always;

    // The three settings flag by flag and `always` as a set.
    bool operator==(const NotifyRules& other) const;

    static NotifyRules uniform(bool enabled, bool preview, bool sound);

    // A direct chat takes the private settings even when it is also marked broadcast.
    const NotifyTypeSettings& of(bool isBroadcast, bool isDirect) const;
    bool notifies(const QString& chatId, bool isBroadcast, bool isDirect) const;
    // Unchanged (the same value) when the set already says what `on` asks for;
    // otherwise the id is taken out and, when `on`, appended at the end.
    NotifyRules withAlways(const QString& chatId, bool on) const;
    NotifyRules withType(NotifyType type, const NotifyTypeSettings& settings) const;

    // Not an object gives the default; without "channels" the channels follow "groups".
    [[nodiscard]] static NotifyRules fromJson(const boost::json::value& v);
    boost::json::object toJson() const;
};

size_t qHash(const NotifyRules& rules, size_t seed = 0);

// One chat on a type's exception list.
struct NotifyException {
    ChatSummary chat;
    bool alwaysNotify = false;  // true: in the always set and not muted on the server; false: muted on the server
};

namespace notify_rules {

// The exceptions of one chat type among the chats as the server gives them, in list
// order; saved-messages chats never appear.
QList<NotifyException> notifyExceptions(NotifyType type, const QList<ChatSummary>& chats, const NotifyRules& rules);

}  // namespace notify_rules
