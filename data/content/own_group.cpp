/*
 * Translates between a room's m.room.power_levels content and Telegram-style roles and rights, and
 * builds and parses the group's invite links. OwnLevels only reads its stored content; every
 * writer starts from tidied(), builds a new content from a copy and returns it, so one view can
 * produce several independent edits. ownMember uses an OwnLevels view to fill an admin's rights
 * from its level. groupLinkOf and groupLinkToken share the 22-character token form checked by
 * isToken.
 */
#include "data/content/own_group.h"

#include "data/model/deployment.h"
#include "data/text/text_cut.h"
#include "platform/json/json.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

const char* const powerLevelsType = "m.room.power_levels";
const char* const adminTitleType = "com.ravlen.admin_title";
const char* const pinnedType = "m.room.pinned_events";

// Levels are whole numbers: a real number (even 50.0) or a number beyond int counts as missing.
std::optional<int> levelIn(const boost::json::object* object, std::string_view key) {
    return json::intOf(object, key);
}

}  // namespace

OwnLevels::OwnLevels(std::optional<boost::json::object> content) : content_(std::move(content)) {}

int OwnLevels::usersDefault() const {
    return levelIn(content_ ? &*content_ : nullptr, "users_default").value_or(0);
}
int OwnLevels::invite() const {
    return levelIn(content_ ? &*content_ : nullptr, "invite").value_or(0);
}
int OwnLevels::ban() const {
    return levelIn(content_ ? &*content_ : nullptr, "ban").value_or(50);
}
int OwnLevels::kick() const {
    return levelIn(content_ ? &*content_ : nullptr, "kick").value_or(50);
}
int OwnLevels::redact() const {
    return levelIn(content_ ? &*content_ : nullptr, "redact").value_or(50);
}

// An events/m.room.message entry overrides events_default, so withMemberRights erases it when it
// writes the send level. With no content at all, everyone may send.
int OwnLevels::send() const {
    if (!content_) return 0;
    if (auto level = levelIn(json::readObject(*content_, "events"), "m.room.message")) return *level;
    return levelIn(&*content_, "events_default").value_or(0);
}

// Without any content this gives 0, but an empty content object still gives 50 from the
// state_default fallback. Type names are looked up exactly as given.
int OwnLevels::state(const QString& eventType) const {
    if (!content_) return 0;
    if (auto level = levelIn(json::readObject(*content_, "events"), eventType.toStdString())) return *level;
    return levelIn(&*content_, "state_default").value_or(50);
}

int OwnLevels::promote() const {
    return state(QString::fromLatin1(powerLevelsType));
}

// Taking the greatest of the three means a member needs all of name, avatar and topic before the
// single changeInfo right counts as held.
int OwnLevels::profile() const {
    return std::max({state(u"m.room.name"_s), state(u"m.room.avatar"_s), state(u"m.room.topic"_s)});
}

boost::json::object OwnLevels::events() const {
    if (!content_) return {};
    const auto* events = json::readObject(*content_, "events");
    return events ? *events : boost::json::object{};
}

// Each right is granted when users_default reaches its level. For example, users_default 0 against
// events_default 0 grants send, while m.room.pinned_events at 50 withholds pin.
TelegramMemberRights OwnLevels::memberRights() const {
    const int everyone = usersDefault();
    return TelegramMemberRights{}
        .withRight(TelegramMemberRight::send, everyone >= send())
        .withRight(TelegramMemberRight::invite, everyone >= invite())
        .withRight(TelegramMemberRight::pin, everyone >= state(QString::fromLatin1(pinnedType)))
        .withRight(TelegramMemberRight::changeInfo, everyone >= profile());
}

// The single ban right needs both the kick and the ban level, so with kick 50 and ban 75 a
// level-60 user lacks it.
TelegramAdminRights OwnLevels::adminRights(int level) const {
    return TelegramAdminRights{}
        .withRight(TelegramAdminRight::changeInfo, level >= profile())
        .withRight(TelegramAdminRight::deleteMessages, level >= redact())
        .withRight(TelegramAdminRight::ban, level >= kick() && level >= ban())
        .withRight(TelegramAdminRight::invite, level >= invite())
        .withRight(TelegramAdminRight::pin, level >= state(QString::fromLatin1(pinnedType)))
        .withRight(TelegramAdminRight::promote, level >= promote());
}

// Media is given exactly when send is. The invite link also needs the level to change
// m.room.join_rules, so a user may invite by hand yet not share a link.
TelegramChatRights OwnLevels::myRights(int level) const {
    const auto admin = adminRights(level);
    TelegramChatRights rights;
    rights.pin = admin.has(TelegramAdminRight::pin);
    rights.invite = admin.has(TelegramAdminRight::invite);
    rights.changeInfo = admin.has(TelegramAdminRight::changeInfo);
    rights.ban = admin.has(TelegramAdminRight::ban);
    rights.deleteMessages = admin.has(TelegramAdminRight::deleteMessages);
    rights.promote = admin.has(TelegramAdminRight::promote);
    rights.send = rights.media = level >= send();
    rights.inviteLink = rights.invite && level >= state(u"m.room.join_rules"_s);
    return rights;
}

// An absent content becomes an empty object here, so the readings below use the content defaults
// (power levels at 50) rather than the 0 given for no content. The result always carries an
// "events" object. For example, promote 100 with own level 100 becomes 90; the admin-title level,
// if it was 50, follows to 90. When the own level is below the old promote level, nothing changes.
boost::json::object OwnLevels::tidied(int ownLevel) const {
    boost::json::object content = content_.value_or(boost::json::object{});
    boost::json::object events = OwnLevels(content).events();
    int promoteLevel = OwnLevels(content).promote();
    if (promoteLevel > 90 && ownLevel >= promoteLevel) {
        events[powerLevelsType] = 90;
        promoteLevel = 90;
    }
    const int titleLevel = OwnLevels(content).state(QString::fromLatin1(adminTitleType));
    if (titleLevel != promoteLevel && ownLevel >= titleLevel && ownLevel >= promoteLevel)
        events[adminTitleType] = promoteLevel;
    content["events"] = std::move(events);
    return content;
}

// A "users" value that is not an object is dropped and replaced. The moderator level is the
// greatest of 50, kick, ban and redact. For example, with promote 90 and kick 50, a user without
// mayPromote is set to 50 and a user with it to 90. Removing erases the entry, so the user falls
// back to users_default.
boost::json::object OwnLevels::withAdmin(const QString& userId, bool makeAdmin, int ownLevel, bool mayPromote) const {
    boost::json::object content = tidied(ownLevel);
    const OwnLevels levels(content);
    boost::json::object users;
    if (const auto* current = content.if_contains("users"); current && current->is_object())
        users = current->get_object();
    const std::string key = userId.toStdString();
    if (makeAdmin) {
        const int promoteLevel = levels.promote();
        const int moderator = std::max({50, levels.kick(), levels.ban(), levels.redact()});
        users[key] = (mayPromote || moderator >= promoteLevel) ? promoteLevel : moderator;
    } else {
        users.erase(key);
    }
    content["users"] = std::move(users);
    return content;
}

// A granted right is set to users_default, and a withheld one to 50, or to one above users_default
// when that is already 50 or more. For example, users_default 0 gives 0 or 50, and users_default
// 60 gives 60 or 61. Name, avatar and topic all get the same level, which keeps profile() equal to
// it.
boost::json::object OwnLevels::withMemberRights(const TelegramMemberRights& rights, int ownLevel) const {
    boost::json::object content = tidied(ownLevel);
    const OwnLevels levels(content);
    boost::json::object events = levels.events();
    const int everyone = levels.usersDefault();
    auto levelFor = [&](TelegramMemberRight right) {
        if (rights.can(right)) return everyone;
        return everyone < 50 ? 50 : everyone + 1;
    };
    content["events_default"] = levelFor(TelegramMemberRight::send);
    events.erase("m.room.message");
    content["invite"] = levelFor(TelegramMemberRight::invite);
    events[pinnedType] = levelFor(TelegramMemberRight::pin);
    const int info = levelFor(TelegramMemberRight::changeInfo);
    for (const char* type : {"m.room.name", "m.room.avatar", "m.room.topic"}) events[type] = info;
    content["events"] = std::move(events);
    return content;
}

namespace own_group {
namespace {

// The anchors require the whole text to be exactly 22 characters, so a longer path such as
// "/j/<token>/x" fails because "/" is not allowed.
bool isToken(const QString& text) {
    static const QRegularExpression form(u"\\A[A-Za-z0-9_-]{22}\\z"_s);
    return form.match(text).hasMatch();
}

}  // namespace

// The power-levels and admin-title levels are both 90, the same values tidied() brings them to.
boost::json::object newGroupLevels() {
    return boost::json::object{
        {"users_default", 0},
        {"events_default", 0},
        {"state_default", 50},
        {"invite", 0},
        {"kick", 50},
        {"ban", 50},
        {"redact", 50},
        {"events",
         boost::json::object{
             {"m.room.name", 50},
             {"m.room.avatar", 50},
             {"m.room.topic", 50},
             {"m.room.pinned_events", 50},
             {"m.room.join_rules", 50},
             {"m.room.canonical_alias", 100},
             {"m.room.power_levels", 90},
             {"com.ravlen.admin_title", 90},
             {"m.room.history_visibility", 100},
             {"m.room.tombstone", 100},
             {"m.room.server_acl", 100},
             {"m.room.encryption", 100},
         }},
    };
}

// A title that is not a string, or is only white space, gives nothing.
std::optional<QString> adminTitleOf(const boost::json::value& content) {
    const auto* object = content.if_object();
    if (!object) return std::nullopt;
    const auto title = json::readString(*object, "title");
    if (!title.ok()) return std::nullopt;
    const QString tidy = title.value->simplified();
    if (tidy.isEmpty()) return std::nullopt;
    return text_cut::cutText(tidy, 16);
}

// Roles are checked in order: a ban outweighs everything, then the creator flag or a level of 100
// or more gives creator. Below 50 a user is a plain member, and anyone else is an admin. Only
// creators and admins keep the title. Creators get all six admin rights whatever the levels say,
// while members and banned users keep the default rights. Both peer and matrixId hold the Matrix
// user id.
TelegramMember ownMember(std::optional<QString> avatar, bool banned, bool creator, int powerLevel,
                         const OwnLevels& levels, QString displayName, std::optional<QString> adminTitle,
                         QString userId) {
    TelegramMember member;
    if (banned) member.role = TelegramMemberRole::banned;
    else if (creator || powerLevel >= 100) member.role = TelegramMemberRole::creator;
    else if (powerLevel < 50) member.role = TelegramMemberRole::member;
    else member.role = TelegramMemberRole::admin;
    const bool leads = member.role == TelegramMemberRole::creator || member.role == TelegramMemberRole::admin;
    member.rank = leads ? adminTitle : std::nullopt;
    if (member.role == TelegramMemberRole::admin) member.adminRights = levels.adminRights(powerLevel);
    else if (member.role == TelegramMemberRole::creator)
        member.adminRights = {TelegramAdminRight::changeInfo, TelegramAdminRight::deleteMessages,
                              TelegramAdminRight::ban,        TelegramAdminRight::invite,
                              TelegramAdminRight::pin,        TelegramAdminRight::promote};
    member.bot = false;
    member.status = TelegramMemberStatus::longAgo;
    member.peer = userId;
    member.matrixId = userId;
    member.name = std::move(displayName);
    member.avatar = std::move(avatar);
    member.powerLevel = powerLevel;
    return member;
}

// The token is joined in as given and is not checked or escaped.
QString groupLinkOf(const QString& token) {
    return u"https://"_s + deployment::current().chatHost + u"/j/"_s + token;
}

std::optional<QString> groupLinkToken(const QString& address) {
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid()) return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme == u"https") {
        if (url.host().toLower() != deployment::current().chatHost.toLower()) return std::nullopt;
        if (url.hasQuery() || url.hasFragment() || !url.userInfo().isEmpty()) return std::nullopt;
        if (url.port() != -1 && url.port() != 443) return std::nullopt;
        const QString path = url.path(QUrl::FullyDecoded);
        if (!path.startsWith(u"/j/"_s)) return std::nullopt;
        const QString token = path.mid(3);
        return isToken(token) ? std::optional(token) : std::nullopt;
    }
    if (scheme == u"com.ravlen.chat") {
        if (url.host() != u"join" || (url.path() != u"" && url.path() != u"/")) return std::nullopt;
        if (url.hasFragment() || !url.userInfo().isEmpty() || url.port() != -1) return std::nullopt;
        const QUrlQuery query(url);
        const auto items = query.queryItems(QUrl::FullyDecoded);
        if (items.size() != 1 || items.first().first != u"token") return std::nullopt;
        const QString token = items.first().second;
        return isToken(token) ? std::optional(token) : std::nullopt;
    }
    return std::nullopt;
}

}  // namespace own_group
