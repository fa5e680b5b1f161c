#pragma once

// The user's own groups are plain Matrix rooms managed with the words of Telegram
// groups. This is the translation: a room's power levels read as roles and rights,
// new power-level contents for rights given or taken, the levels of a new group,
// administrator titles, and the invite links of the maker's chat host:
// "https://<chat host>/j/<token>", or the app's own link "com.ravlen.chat://join?token=<token>".

#include "data/model/telegram_group.h"
#include "data/model/telegram_rights.h"

#include <QString>

#include <boost/json/object.hpp>

#include <optional>

// A read-only view of one room's m.room.power_levels content, which may be absent.
// Readings follow the Matrix defaults; a level that is not an integer (50.0 included)
// counts as missing. Writing operations return a new content; nothing changes in place.
class OwnLevels {
public:
    explicit OwnLevels(std::optional<boost::json::object> content = std::nullopt);

    int usersDefault() const;  // 0
    int invite() const;        // 0
    int ban() const;           // 50
    int kick() const;          // 50
    int redact() const;        // 50
    int send() const;          // events/m.room.message, else events_default, else 0
    // events/<type>, else state_default, else 50 (0 when there is no content at all).
    int state(const QString& eventType) const;
    int promote() const;                 // state of m.room.power_levels
    int profile() const;                 // the greatest state of name, avatar and topic
    boost::json::object events() const;  // a copy; empty when missing or no object

    // The rights every ordinary member has: send, invite, pin, changeInfo.
    TelegramMemberRights memberRights() const;
    TelegramAdminRights adminRights(int level) const;
    TelegramChatRights myRights(int level) const;

    // The content with a power-levels level above 90 brought down to 90, and the
    // admin-title level made equal to it, where the user's own level allows.
    boost::json::object tidied(int ownLevel) const;
    // The user made an administrator (at the promote level, or below it without the
    // right to promote), or back to the default level.
    boost::json::object withAdmin(const QString& userId, bool makeAdmin, int ownLevel, bool mayPromote) const;
    // The levels of send, invite, pin and change info made to grant or withhold those rights.
    boost::json::object withMemberRights(const TelegramMemberRights& rights, int ownLevel) const;

private:
    std::optional<boost::json::object> content_;
};

namespace own_group {

// The power-level content of a new own group; a new object on every call.
boost::json::object newGroupLevels();

// The title of a com.ravlen.admin_title content: white space runs made one blank,
// trimmed, cut to 16 UTF-16 units; nothing for an empty title or another shape.
std::optional<QString> adminTitleOf(const boost::json::value& content);

// A member of an own group as a Telegram-style member.
TelegramMember ownMember(std::optional<QString> avatar, bool banned, bool creator, int powerLevel,
                         const OwnLevels& levels, QString displayName, std::optional<QString> adminTitle,
                         QString userId);

// The invite link of a token on the maker's chat host. Never fails.
QString groupLinkOf(const QString& token);

// The invite token a link carries (22 letters, digits, "_" or "-"), or nothing. Never fails.
std::optional<QString> groupLinkToken(const QString& address);

}  // namespace own_group
