/*
 * Implements the helpers declared with the chat records: copy-with updates of chat rows, the sort
 * date and draft a chat-list row uses, the status and waveform rules used when messages are built,
 * and sorting and merging of member, device and person lists. Every function reads values and
 * returns new ones, leaving its input unchanged, and none keeps state. The list helpers use stable
 * sorts and partitions, so entries that compare equal keep the order the caller gave.
 */
#include "data/model/models.h"

#include "data/model/bridges.h"

#include <QHashFunctions>

#include <boost/json/value.hpp>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

LastMessage LastMessage::inTopic(const QString& title, bool isGeneral) const {
    auto next = *this;
    next.topicTitle = title;
    next.topicIsGeneral = isGeneral;
    return next;
}

ChatSummary ChatSummary::copyWith(const Changes& changes) const {
    auto next = *this;
    // Each function field is tested before it is called, since calling an empty std::function
    // throws std::bad_function_call; a set function returning nothing clears the value.
    if (changes.draft) next.draft = changes.draft();
    if (changes.isMuted) next.isMuted = *changes.isMuted;
    if (changes.isPinned) next.isPinned = *changes.isPinned;
    if (changes.lastActivity) next.lastActivity = changes.lastActivity();
    if (changes.lastMessage) next.lastMessage = changes.lastMessage();
    if (changes.markedUnread) next.markedUnread = *changes.markedUnread;
    if (changes.mentionCount) next.mentionCount = *changes.mentionCount;
    if (changes.typing) next.typing = *changes.typing;
    if (changes.unreadCount) next.unreadCount = *changes.unreadCount;
    return next;
}

std::optional<QDateTime> ChatSummary::sortDate() const {
    // A draft that is only a time stamp must not move the chat up.
    std::optional<QDateTime> draftTime;
    // With lastActivity at 10:00 and a draft with text at 10:05 the result is 10:05; a draft
    // without text or reply leaves it at 10:00.
    if (draft && (!draft->text.isEmpty() || draft->replyTo)) draftTime = draft->time;
    if (!lastActivity) return draftTime;
    if (!draftTime) return lastActivity;
    return std::max(*lastActivity, *draftTime);
}

bool ChatSummary::isAgent(const QString& serverDomain) const {
    // The whole partner id must match the fixed local part joined to the given domain, so the same
    // local part on another server does not count.
    return isDirect && partnerId == u"@ravlen=agent:"_s + serverDomain;
}

bool ChatSummary::isOfficial(const QString& serverDomain) const {
    return isDirect && partnerId == u"@ravlen=bot:"_s + serverDomain;
}

std::optional<ChatDraft> ChatSummary::shownDraft() const {
    // A forum row, or a chat the user cannot send to, never shows a draft.
    if (!draft || draft->isEmpty() || !canSend || isForum) return std::nullopt;
    // Within a forum topic a draft with only a reply and no text is hidden.
    if (forumId && draft->text.isEmpty()) return std::nullopt;
    // Newer unread messages take the row's place until they are read.
    if (unreadCount == 0 || !lastActivity || *lastActivity <= draft->time) return draft;
    // Reached only with unread messages newer than the draft: unread activity at 10:05 hides a
    // draft from 10:00.
    return std::nullopt;
}

namespace models {

QList<int> waveformOf(const boost::json::value& value) {
    QList<int> result;
    // A value that is not an array gives an empty waveform rather than failing.
    const auto* array = value.if_array();
    if (!array) return result;
    for (const auto& item : *array) {
        double number = 0;
        if (item.is_int64()) number = static_cast<double>(item.as_int64());
        else if (item.is_uint64()) number = static_cast<double>(item.as_uint64());
        else if (item.is_double()) number = item.as_double();
        else continue;
        // NaN would pass through clamp unchanged and cannot be converted to int, so it is skipped;
        // infinities clamp to 0 or 1024.
        if (std::isnan(number)) continue;
        // For example 512.6 becomes 513, -3 becomes 0 and 5000 becomes 1024; booleans, strings and
        // nulls were skipped above.
        result.append(static_cast<int>(std::clamp(std::round(number), 0.0, 1024.0)));
    }
    return result;
}

// The order settles overlaps: a send failure outranks an edit in progress, a bridge delivery
// failure shows as failed, not error, only once sending and editing are settled, and read is
// reached only when nothing fails or waits.
MessageStatus statusOf(const StatusFacts& facts) {
    if (facts.sendFailed) return MessageStatus::error;
    if (facts.sending) return MessageStatus::sending;
    if (facts.editFailed) return MessageStatus::error;
    if (facts.editSending) return MessageStatus::sending;
    if (facts.deliveryFailed) return MessageStatus::failed;
    if (facts.deliveryPending) return MessageStatus::sending;
    if (facts.read) return MessageStatus::read;
    return MessageStatus::sent;
}

}  // namespace models

QString AlbumMark::toString() const {
    return u"AlbumMark("_s + id + u", "_s + QString::number(index) + u'/' + QString::number(count) + u')';
}

QString UploadProgress::toString() const {
    return u"UploadProgress("_s + QString::number(fraction) + u" of "_s +
           (total ? QString::number(*total) : u"null"_s) + u')';
}

UploadProgress UploadProgress::of(qint64 sent, qint64 total) {
    // A total of 0 or below gives fraction 0 with no total, which also keeps the division below
    // from dividing by zero.
    if (total < 1) return {};
    // Clamped so that 1500 sent of 1000 gives 1.0 and a negative count gives 0.
    const double fraction = std::clamp(static_cast<double>(sent) / static_cast<double>(total), 0.0, 1.0);
    return {fraction, total};
}

size_t qHash(const VideoStream& stream, size_t seed) {
    // Hashes only the header count, not the headers, which still agrees with operator== since
    // equal streams have equal header maps.
    return qHashMulti(seed, stream.url, stream.headers.size());
}

MemberRole ChatMember::role() const {
    if (powerLevel >= 100) return MemberRole::owner;
    if (powerLevel < 50) return MemberRole::member;
    return MemberRole::admin;
}

int ChatDetails::joinedCount() const {
    return static_cast<int>(
        std::count_if(members.begin(), members.end(), [](const ChatMember& m) { return !m.invited; }));
}

bool ChatDetails::canRemove(const ChatMember& member) const {
    if (isDirect || member.userId == ownId) return false;
    // Removal needs the kick level and a strictly higher power level, so two admins at 50 cannot
    // remove each other.
    return ownPowerLevel >= kickLevel && member.powerLevel < ownPowerLevel;
}

ChatDetails ChatDetails::withMuted(bool muted) const {
    auto next = *this;
    next.isMuted = muted;
    return next;
}

bool DeviceSession::isBridge() const {
    // The names must match exactly; a device named in any other way, even in another case, is not
    // a bridge.
    return displayName == u"Ravlen Chat: мост Telegram"_s || displayName == u"Ravlen Chat: мост WhatsApp"_s ||
           displayName == u"Ravlen Chat: мост Instagram"_s;
}

namespace models {
namespace {

template <typename T, typename Name>
void sortByLowerName(QList<T>& list, Name name) {
    // Lower-cased copies are compared on each call; equal ones keep their incoming order.
    std::stable_sort(list.begin(), list.end(),
                     [&](const T& a, const T& b) { return name(a).toLower() < name(b).toLower(); });
}

int roleRank(MemberRole role) {
    switch (role) {
    case MemberRole::owner: return 0;
    case MemberRole::admin: return 1;
    case MemberRole::member: return 2;
    }
    // Ranks a value outside the three named roles as a member.
    return 2;
}

}  // namespace

QList<ChatSummary> pinnedFirst(const QList<ChatSummary>& chats) {
    auto result = chats;
    std::stable_partition(result.begin(), result.end(), [](const ChatSummary& c) { return c.isPinned; });
    return result;
}

QList<ChatMember> sortedMembers(const QList<ChatMember>& members) {
    auto result = members;
    std::stable_sort(result.begin(), result.end(), [](const ChatMember& a, const ChatMember& b) {
        // Ranks come from power levels through role(); equal roles fall to lower-cased names, then
        // to input order.
        const int ra = roleRank(a.role()), rb = roleRank(b.role());
        if (ra != rb) return ra < rb;
        return a.name.toLower() < b.name.toLower();
    });
    return result;
}

QList<DeviceSession> sortedDevices(const QList<DeviceSession>& devices) {
    auto result = devices;
    const auto seen = [](const DeviceSession& d) { return d.lastSeen ? d.lastSeen->toMSecsSinceEpoch() : 0; };
    std::stable_sort(result.begin(), result.end(), [&](const DeviceSession& a, const DeviceSession& b) {
        // When exactly one device is current it goes first; two current devices fall through to
        // the time order.
        if (a.isCurrent != b.isCurrent) return a.isCurrent;
        return seen(a) > seen(b);
    });
    return result;
}

QStringList reactionsGivingWay(const QStringList& ownKeys) {
    // Keys [a, b, c, d] give [a, b], leaving c and d so that the added key makes three.
    if (ownKeys.size() < 3) return {};
    return ownKeys.mid(0, ownKeys.size() - 2);
}

QList<Person> withEverybody(const QList<Person>& people, const QList<Person>& everybody,
                            const std::optional<QString>& ownUserId) {
    auto result = people;
    for (const auto& person : everybody) {
        // The user is left out only when ownUserId is given; contains uses Person's userId-only
        // equality.
        if (ownUserId && person.userId == *ownUserId) continue;
        if (result.contains(person)) continue;  // the list's own record wins
        result.append(person);
    }
    sortByLowerName(result, [](const Person& p) { return p.displayName; });
    return result;
}

QList<Person> contactsOf(const QList<ChatSummary>& chats, const std::function<bool(const QString&)>& isGhost) {
    QList<Person> result;
    for (const auto& chat : chats) {
        // Only direct chats on the own network count; both the user's saved chat and the Telegram
        // saved chat are skipped.
        if (!chat.isDirect || chat.isSaved || chat.isTelegramSaved || chat.network != ChatNetwork::ravlen) continue;
        // An empty isGhost function tests nothing, so no partner is then treated as a ghost.
        if (!chat.partnerId || (isGhost && isGhost(*chat.partnerId))) continue;
        Person person{*chat.partnerId, chat.title, chat.avatar, std::nullopt};
        // A partner with several direct chats is taken once, with the title and avatar of the
        // first such chat.
        if (result.contains(person)) continue;
        result.append(person);
    }
    sortByLowerName(result, [](const Person& p) { return p.displayName; });
    return result;
}

QList<Person> contactsOf(const QList<ChatSummary>& chats) {
    return contactsOf(chats, [](const QString& userId) { return bridges::isBridgeGhost(userId); });
}

}  // namespace models
