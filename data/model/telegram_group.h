#pragma once

// What the display texts read of a Telegram group's members and polls. The Telegram
// data layer fills these records; only the fields read so far are declared.

#include "data/model/telegram_rights.h"

#include <QDateTime>
#include <QString>

#include <optional>

enum class TelegramMemberRole { creator, admin, member, restricted, left, banned };
enum class TelegramMemberStatus { online, offline, recently, lastWeek, lastMonth, longAgo };

struct TelegramMember {
    TelegramMemberRole role = TelegramMemberRole::member;
    std::optional<QString> rank;  // custom title of an administrator
    bool bot = false;
    TelegramMemberStatus status = TelegramMemberStatus::longAgo;
    std::optional<QDateTime> lastOnline;
    // Filled for members of the user's own groups (own_group::ownMember).
    QString peer;  // the user id in an own group
    std::optional<QString> matrixId;
    QString name;
    std::optional<QString> avatar;  // "mxc:" reference
    TelegramAdminRights adminRights;
    std::optional<int> powerLevel;
    std::optional<QString> username;
    std::optional<TelegramMemberRights> memberRights;
    std::optional<QDateTime> restrictedUntil;
    std::optional<QString> promoter;

    bool operator==(const TelegramMember&) const = default;
};

struct TelegramPoll {
    bool quiz = false;
    bool isPublic = false;  // voters are shown

    bool operator==(const TelegramPoll&) const = default;
};
