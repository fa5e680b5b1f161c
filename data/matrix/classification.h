#pragma once

// What every part of the Matrix chat service asks about a room or an event: its bridge,
// its direct partner, whether it is a broadcast channel, muted by a push rule, an own
// group; its picture and name. Pure functions of what the Matrix client holds in memory;
// none touches the network, none fails.

#include "data/model/bridges.h"
#include "platform/matrix/event.h"
#include "platform/matrix/push_rules.h"
#include "platform/matrix/room.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace matrix_chat_service {

using matrix::AccountDataPtr;
using matrix::Event;
using matrix::RoomSnapshot;

// The facts of a room that a bridge is trusted to own: created by the bridge's bot, which
// also wrote the room's m.bridge state.
std::optional<BridgeRoom> bridgeRoom(const RoomSnapshot& room);

// "@local:server" with the characters the Matrix grammar allows today.
bool isStrictUserId(const QString& userId);

// m.direct content -> room id -> partner (none when the listed user id is not valid).
// The first entry naming a room wins; the project-bots account is left out.
QHash<QString, std::optional<QString>> directIndex(const boost::json::object& content);

// The partner of a direct chat. An invitation goes by the invite's is_direct flag, else by
// m.direct; a joined room by m.direct (the index is kept per account-data object).
std::optional<QString> directOf(const RoomSnapshot& room, const AccountDataPtr& mDirect);

// A Telegram channel portal (not a topic, not in a forum, not a space) where ordinary
// members may not post.
bool isBroadcast(const RoomSnapshot& room, const std::optional<BridgeRoom>& bridge, const RoomSnapshot* forumSpace);

enum class PushRuleState { notify, mentionsOnly, dontNotify };

// Rule id -> state: override rules that only silence give don't-notify, room rules that only
// silence give mentions-only; the first rule of an id decides. Disabled rules silence nothing.
QHash<QString, PushRuleState> ruleIndex(const matrix::PushRuleSet* rules);
// From the m.push_rules account data (the index is kept per account-data object).
PushRuleState pushRuleStateOf(const QString& roomId, const AccountDataPtr& pushRules);
bool ruleMuted(const QString& roomId, const AccountDataPtr& pushRules);
// Joined chats muted by an enabled override rule of their own on room_id alone, in rule order.
QStringList overrideMutedChats(const matrix::PushRuleSet& rules, const QSet<QString>& joined);

// An mxc URI with a host, as text; none for anything else.
std::optional<QString> avatarRef(const std::optional<QUrl>& uri);
// m.room.avatar, else the direct partner's avatar as the member list knows it.
std::optional<QUrl> avatarOf(const RoomSnapshot& room, const AccountDataPtr& mDirect);

// A member's name as the room shows it: the display name of the member event, else the id.
QString memberDisplayName(const RoomSnapshot& room, const QString& userId);
// Name, alias, heroes, else the members loaded so far ("Empty Room" without any).
QString displayNameOf(const RoomSnapshot& room, const QString& ownUserId, const AccountDataPtr& mDirect);

// The bridge's own bots in a bridged room (io.element.functional_members).
QSet<QString> functionalMembers(const RoomSnapshot& room, const std::optional<BridgeRoom>& bridge);

// A room whose m.room.create content has the type m.space.
bool isSpace(const RoomSnapshot& room);

// The Matrix power-level test for sending an event type (or redacting, with `redact`).
bool mayDo(const RoomSnapshot& room, const QString& userId, const QString& eventType, bool redact = false);

// A message, sticker or encrypted event that is neither redacted nor an edit.
bool isMessage(const Event& event);
// A Telegram service line that is not announced (joins, title changes, ...).
bool quietLine(const Event& event, const std::optional<BridgeRoom>& roomBridge);

// One of the user's own Matrix groups: joined, not a space, not the saved-messages chat,
// neither bridged nor direct, created by a person (not a bot, ghost or service account),
// with a name.
bool isOwnGroup(const RoomSnapshot& room, const AccountDataPtr& mDirect, const std::optional<QString>& savedId);

}  // namespace matrix_chat_service
