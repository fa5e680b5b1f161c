#pragma once

// What the display texts read of a Telegram group's members and polls. The Telegram
// data layer fills these records; only the fields read so far are declared.

#include <QDateTime>
#include <QString>

#include <optional>

enum class TelegramMemberRole { creator, admin, member, restricted, left, banned };
enum class TelegramMemberStatus { online, offline, recently, lastWeek, lastMonth, longAgo };

struct TelegramMember {
    TelegramMemberRole role = TelegramMemberRole::member;
    std::optional<QString> rank;   // custom title of an administrator
    bool bot = false;
    TelegramMemberStatus status = TelegramMemberStatus::longAgo;
    std::optional<QDateTime> lastOnline;

    bool operator==(const TelegramMember&) const = default;
};

struct TelegramPoll {
    bool quiz = false;
    bool isPublic = false;   // voters are shown

    bool operator==(const TelegramPoll&) const = default;
};
