/*
 * Builds the short display strings for Telegram chats: admin rank labels, member and subscriber
 * counts, a chat subtitle with an online count, a member's status line and poll headings. Every
 * text is picked through ui_language::choose as its English or Russian form. Counts are spaced by
 * spacedNumber, and their plural endings come from plural_text. An offline member's last-seen text
 * comes from time_format. The functions keep no state and read only what they are passed.
 */
#include "data/strings/telegram_group_text.h"

#include "data/strings/plural_text.h"
#include "data/strings/time_format.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace telegram_group_text {
namespace {}  // namespace

// Walks the digits left to right and puts a blank before each position whose remaining digit count
// is a multiple of three; for 12345, i=2 leaves 3 digits, giving "12 345".
QString spacedNumber(qint64 number) {
    // Digits of the magnitude, unsigned so that the smallest qint64 has one too.
    const quint64 magnitude = number < 0 ? 0 - static_cast<quint64>(number) : static_cast<quint64>(number);
    const QString digits = QString::number(magnitude);
    QString out;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out.append(u' ');
        out.append(digits.at(i));
    }
    // The sign is added after grouping so no blank follows it: -1000 gives "-1 000".
    return number < 0 ? u"-"_s + out : out;
}

std::optional<QString> telegramRankLabel(UiLanguage language, const TelegramMember& member) {
    // Only creators and admins get a label; members, restricted, left and banned members get none.
    if (member.role != TelegramMemberRole::creator && member.role != TelegramMemberRole::admin) return std::nullopt;
    // A set custom rank wins over the role word, even when it is empty.
    if (member.rank) return *member.rank;
    return member.role == TelegramMemberRole::creator ? ui_language::choose(language, u"owner"_s, u"владелец"_s)
                                                      : ui_language::choose(language, u"admin"_s, u"админ"_s);
}

QString telegramMembersCount(UiLanguage language, qint64 count, bool channel) {
    const QString spaced = spacedNumber(count);
    using Forms = plural_text::Forms;
    // Each form starts with a blank so it joins straight onto the spaced number; English has two
    // forms and Russian three, and plural_text::pick chooses among them by count.
    const Forms forms = channel ? ui_language::choose<Forms>(language, {u" subscriber"_s, u" subscribers"_s},
                                                             {u" подписчик"_s, u" подписчиков"_s, u" подписчика"_s})
                                : ui_language::choose<Forms>(language, {u" member"_s, u" members"_s},
                                                             {u" участник"_s, u" участников"_s, u" участника"_s});
    return spaced + plural_text::pick(language, count, forms);
}

std::optional<QString> telegramChatSubtitle(UiLanguage language, const TelegramChatInfo& info) {
    // A missing, zero or negative member count gives no subtitle rather than "0 members".
    if (!info.memberCount || *info.memberCount <= 0) return std::nullopt;
    const bool channel = info.kind == TelegramChatKind::channel;
    const QString count = telegramMembersCount(language, *info.memberCount, channel);
    const int online = info.onlineCount.value_or(0);
    // Channels never show an online part, and neither does an online count of 0 or 1.
    if (channel || online <= 1) return count;
    // The online figure is capped at the member count: 15 online in a 12-member group reads "12
    // members, 12 online".
    return count + u", "_s + spacedNumber(std::min(online, *info.memberCount)) +
           ui_language::choose(language, u" online"_s, u" в сети"_s);
}

MemberStatusLine telegramMemberStatus(UiLanguage language, const TelegramMember& member, const QDateTime& now) {
    // Bots read "bot" whatever their status, and their line is never marked online.
    if (member.bot) return {ui_language::choose(language, u"bot"_s, u"бот"_s)};
    switch (member.status) {
    case TelegramMemberStatus::online: return {ui_language::choose(language, u"online"_s, u"в сети"_s), true};
    case TelegramMemberStatus::offline:
        // An offline member with no known last-online time breaks out to the long-ago text below.
        if (member.lastOnline) return {time_format::lastSeenText(*member.lastOnline, now, language)};
        break;
    case TelegramMemberStatus::recently:
        return {ui_language::choose(language, u"last seen recently"_s, u"был(а) недавно"_s)};
    case TelegramMemberStatus::lastWeek:
        return {ui_language::choose(language, u"last seen within a week"_s, u"был(а) на этой неделе"_s)};
    case TelegramMemberStatus::lastMonth:
        return {ui_language::choose(language, u"last seen within a month"_s, u"был(а) в этом месяце"_s)};
    case TelegramMemberStatus::longAgo: break;
    }
    // Reached for longAgo and for offline without a time.
    return {ui_language::choose(language, u"last seen a long time ago"_s, u"был(а) давно"_s)};
}

QString pollTotalLabel(UiLanguage language, const TelegramPoll& poll, qint64 total) {
    if (poll.quiz) {
        // A quiz with no answers gets its own wording instead of "0 answers".
        if (total == 0) return ui_language::choose(language, u"Nobody answered"_s, u"Ответов пока нет"_s);
        return plural_text::counted(
            language, total,
            ui_language::choose<plural_text::Forms>(language, {u" answer"_s, u" answers"_s},
                                                    {u" ответ"_s, u" ответов"_s, u" ответа"_s}));
    }
    if (total == 0) return ui_language::choose(language, u"No votes"_s, u"Нет голосов"_s);
    return plural_text::counted(language, total,
                                ui_language::choose<plural_text::Forms>(language, {u" vote"_s, u" votes"_s},
                                                                        {u" голос"_s, u" голосов"_s, u" голоса"_s}));
}

QString pollKindLabel(UiLanguage language, const TelegramPoll& poll, bool final) {
    // Final results replace the kind label whatever the quiz and public flags say.
    if (final) return ui_language::choose(language, u"Final Results"_s, u"Результаты"_s);
    if (poll.quiz)
        return poll.isPublic ? ui_language::choose(language, u"Quiz"_s, u"Викторина"_s)
                             : ui_language::choose(language, u"Anonymous Quiz"_s, u"Анонимная викторина"_s);
    return poll.isPublic ? ui_language::choose(language, u"Poll"_s, u"Опрос"_s)
                         : ui_language::choose(language, u"Anonymous Poll"_s, u"Анонимный опрос"_s);
}

}  // namespace telegram_group_text
