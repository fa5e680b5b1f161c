#pragma once

// Short texts about Telegram groups, channels, their members and polls.

#include "data/model/service_records.h"
#include "data/model/telegram_group.h"
#include "data/strings/ui_language.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace telegram_group_text {

// Digits grouped by three from the right with a plain blank: "12 345", "-1 000".
QString spacedNumber(qint64 number);

// A creator's or admin's custom rank, else "owner" / "admin"; none for other roles.
std::optional<QString> telegramRankLabel(UiLanguage language, const TelegramMember& member);
// "12 345 members" or, for a channel, subscribers.
QString telegramMembersCount(UiLanguage language, qint64 count, bool channel);
// None without a positive member count.
std::optional<QString> telegramChatSubtitle(UiLanguage language, const TelegramChatInfo& info);

struct MemberStatusLine {
    QString text;
    bool online = false;

    bool operator==(const MemberStatusLine&) const = default;
};
MemberStatusLine telegramMemberStatus(UiLanguage language, const TelegramMember& member, const QDateTime& now);

QString pollTotalLabel(UiLanguage language, const TelegramPoll& poll, qint64 total);
QString pollKindLabel(UiLanguage language, const TelegramPoll& poll, bool final);

}  // namespace telegram_group_text
