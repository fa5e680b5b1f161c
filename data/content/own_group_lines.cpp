/*
 * Turns a list of room state events, walked in list order, into Telegram-style service lines
 * (group created, members added, joined by link, left, removed, title and photo changes), each
 * tagged with the event id that produced it. Some state carries across the walk: whether the room
 * is public, the creation time that hides the creator's first invitations, and the time of the
 * last "added" line so that close invitations by one inviter merge into it. Events that change
 * nothing visible produce no line.
 */
#include "data/content/own_group_lines.h"

#include "platform/json/json.h"

#include <limits>

using namespace Qt::StringLiterals;
namespace bj = boost::json;

namespace own_group_lines {

namespace {

// The creator's invitations this soon after the creation belong to it.
constexpr qint64 creationFold = 15000;
// Invitations by one inviter this close together make one line.
constexpr qint64 mergeWindow = 60000;

// An absent join_rule compares unequal, so a missing or non-text value counts as not public.
bool isPublic(const bj::object* content) {
    return json::stringOf(content, "join_rule") == u"public"_s;
}

const bj::object* prevOf(const GroupStateEvent& e) {
    return e.prevContent ? &*e.prevContent : nullptr;
}

TelegramService line(TelegramServiceKind kind) {
    TelegramService s;
    s.kind = kind;
    s.network = ChatNetwork::telegram;
    return s;
}

// A non-empty "url" text.
std::optional<QString> avatarOf(const bj::object* o) {
    auto url = json::stringOf(o, "url");
    if (url && !url->isEmpty()) return url;
    return std::nullopt;
}

}  // namespace

// Times in `events` and `createdAt` share one unit, which is the unit of creationFold and
// mergeWindow.
QList<OwnGroupLine> ownGroupLines(const QList<GroupStateEvent>& events, std::optional<qint64> createdAt,
                                  const std::optional<QString>& creatorId, const QString& myUserId,
                                  const DisplayName& displayName, bool publicNow) {
    QList<OwnGroupLine> lines;
    bool publicRoom = publicNow;
    // The first join_rules event's previous content is the rule in force before it, so the walk
    // starts with that. With no such event, publicNow holds throughout the list.
    for (const auto& e : events) {
        if (e.type == u"m.room.join_rules"_s) {
            publicRoom = isPublic(prevOf(e));
            break;
        }
    }
    // The time of the last "added" line while more may join it (a plain value: GCC 12 warns
    // falsely about an optional here).
    constexpr qint64 none = std::numeric_limits<qint64>::min();
    qint64 lastAdded = none;

    auto person = [&](const QString& userId) { return ServicePerson{userId, displayName(userId)}; };
    auto withActor = [&](TelegramService s, const GroupStateEvent& e) {
        s.actor = person(e.sender);
        // An empty own id never matches, so no line is marked as the user's own.
        s.actorIsMe = !myUserId.isEmpty() && e.sender == myUserId;
        return s;
    };
    auto withTarget = [&](TelegramService s, const QString& target) {
        s.targets = {person(target)};
        s.targetIsMe = !myUserId.isEmpty() && target == myUserId;
        return s;
    };

    for (const auto& e : events) {
        if (e.type == u"m.room.create"_s) {
            lines.append({e.eventId, withActor(line(TelegramServiceKind::groupCreated), e)});
            // The creation time in the list replaces the one passed in, and any pending merge
            // ends.
            createdAt = e.time;
            lastAdded = none;
        } else if (e.type == u"m.room.member"_s && !e.stateKey.isEmpty()) {
            const QString& target = e.stateKey;
            const auto now = json::stringOf(&e.content, "membership");
            const auto old = json::stringOf(prevOf(e), "membership");
            const bool self = target == e.sender;
            const bool wasIn = old == u"join"_s || old == u"invite"_s;
            // Self-invites and invitations to someone already joined or invited give no line.
            if (now == u"invite"_s && !self && !wasIn) {
                const bool creatorsFirst =
                    createdAt && creatorId && e.sender == *creatorId && e.time - *createdAt <= creationFold;
                // A skipped invitation leaves lastAdded alone, so it neither starts nor ends a
                // merge.
                if (creatorsFirst) continue;
                // The window is measured from the last merged invitation, not the first. For
                // example, invitations by one inviter at 0 and 50000 share one line, and one at
                // 120000 is 70000 after the last, so it starts a new line.
                const bool merges = lastAdded != none && !lines.isEmpty() &&
                                    lines.back().service.kind == TelegramServiceKind::added &&
                                    lines.back().service.actor && lines.back().service.actor->userId == e.sender &&
                                    e.time - lastAdded <= mergeWindow;
                if (merges) {
                    auto merged = lines.takeLast().service;
                    merged.targets.append(person(target));
                    // The line keeps the id of its latest event, and with several targets it is
                    // never marked as targeting the user.
                    merged.targetIsMe = false;
                    merged.actor = person(e.sender);
                    lines.append({e.eventId, merged});
                } else {
                    lines.append({e.eventId, withTarget(withActor(line(TelegramServiceKind::added), e), target)});
                }
                lastAdded = e.time;
            } else if (now == u"join"_s && self && publicRoom && !wasIn) {
                const bool creatorsOwnJoin = creatorId && target == *creatorId && !old;
                if (!creatorsOwnJoin)
                    lines.append({e.eventId, withTarget(line(TelegramServiceKind::joinedByLink), target)});
                lastAdded = none;
            } else if (now == u"leave"_s && self && old == u"join"_s) {
                lines.append({e.eventId, withTarget(line(TelegramServiceKind::left), target)});
                lastAdded = none;
            } else if ((now == u"leave"_s || now == u"ban"_s) && !self && old == u"join"_s) {
                lines.append({e.eventId, withTarget(withActor(line(TelegramServiceKind::removed), e), target)});
                lastAdded = none;
            }
        } else if (e.type == u"m.room.join_rules"_s) {
            // Later joins are judged by the rule this event sets.
            publicRoom = isPublic(&e.content);
        } else if (e.type == u"m.room.name"_s) {
            const auto name = json::stringOf(&e.content, "name");
            const auto before = json::stringOf(prevOf(e), "name");
            // The first naming, or a name set to or from blank, gives no line.
            if (name && before && !name->trimmed().isEmpty() && !before->trimmed().isEmpty() && *name != *before) {
                auto s = withActor(line(TelegramServiceKind::titleChanged), e);
                s.text = *name;
                lines.append({e.eventId, s});
                lastAdded = none;
            }
        } else if (e.type == u"m.room.avatar"_s) {
            const auto now = avatarOf(&e.content);
            const auto old = avatarOf(prevOf(e));
            // A line appears when a photo is set, changed or removed, and is skipped when it stays
            // the same or stays absent.
            if ((!now && !old) || (now && old && *now == *old)) continue;
            lines.append(
                {e.eventId,
                 withActor(line(now ? TelegramServiceKind::photoChanged : TelegramServiceKind::photoRemoved), e)});
            lastAdded = none;
        }
    }
    return lines;
}

}  // namespace own_group_lines
