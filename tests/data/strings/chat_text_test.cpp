/*
 * Tests the user-facing texts built for chats in English and Russian. Covered are lookalike
 * detection by looksLikeRavlen, chat titles, person names for bridged senders, network labels and
 * bridge notes, and typing lines. Also covered are alert sound and vibration names, plus Telegram
 * member counts, subtitles, ranks, member statuses and poll labels. The chat helper builds a
 * ChatSummary with a fixed id, a title and a network. Each test sets the extra flags it needs,
 * then compares both languages against exact strings.
 */
#include "data/model/bridges.h"
#include "data/strings/chat_alert_text.h"
#include "data/strings/chat_text.h"
#include "data/strings/telegram_group_text.h"
#include "data/text/lookalike_names.h"
#include "tests/data/local_zone.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

constexpr auto en = UiLanguage::english;
constexpr auto ru = UiLanguage::russian;

// Used so a failing name can be printed through gtest's std::string output.
std::string s(const QString& text) {
    return text.toStdString();
}

// network defaults to ChatNetwork::ravlen, the network whose titles are never given a suffix.
ChatSummary chat(QString title, ChatNetwork network = ChatNetwork::ravlen) {
    ChatSummary c;
    c.id = u"!c:x"_s;
    c.title = std::move(title);
    c.network = network;
    return c;
}

}  // namespace

TEST(LookalikeNames, FoldsImitationsOfTheMakersName) {
    struct Case {
        const char16_t* name;
        bool imitates;
    };
    // Matches survive case, spacing, dots, diacritics, fullwidth, circled and bold mathematical
    // letters, Cyrillic spelling and mixed Cyrillic letters. They also survive a leading Agent or
    // a trailing Support or AI. A leading My, a shortened name, an empty string and symbols alone
    // do not match.
    const Case cases[] = {
        {u"Ravlen", true},          {u"RAVLEN", true},       {u"R a v l e n", true}, {u"R.a.v.l.e.n", true},
        {u"Rävlén", true},          {u"Ｒａｖｌｅｎ", true}, {u"ⓇⒶⓋⓁⒺⓃ", true},      {u"𝐑𝐚𝐯𝐥𝐞𝐧", true},
        {u"Ravlen Support", true},  {u"Равлен", true},       {u"Rаvlеn", true},  // Cyrillic а and е
        {u"Agent Ravlen AI", true}, {u"My Ravlen", false},   {u"Ravle", false},      {u"", false},
        {u"123 !!! 🙂", false},   {u"Rav1en", false},  // a digit is dropped, not read as a letter
    };
    for (const auto& c : cases)
        EXPECT_EQ(telegram::looksLikeRavlen(QString::fromUtf16(c.name)), c.imitates) << s(QString::fromUtf16(c.name));
}

TEST(ChatTitles, RulesInOrder) {
    // saved also meets the general-topic and untitled conditions, yet it must read as Saved
    // Messages, so the saved rule is checked first.
    auto saved = chat(u""_s);
    saved.isSaved = true;
    saved.isGeneralTopic = true;
    auto bridgedSaved = chat(u"Me"_s, ChatNetwork::telegram);
    bridgedSaved.isTelegramSaved = true;
    auto general = chat(u"Forum"_s, ChatNetwork::telegram);
    general.isGeneralTopic = true;
    struct Case {
        ChatSummary chat;
        const char16_t* english;
        const char16_t* russian;
    };
    // The cases follow the order in which the rules apply: saved (own or Telegram), then general
    // topic, then empty title, then a network suffix. The suffix is added only on bridged networks
    // and only to a title that looks like the lookalike name. Family on Instagram stays plain.
    const Case cases[] = {
        {saved, u"Saved Messages", u"Избранное"},  // also a general topic with an empty title
        {bridgedSaved, u"Saved Messages", u"Избранное"},
        {general, u"General", u"Общее"},
        {chat(u""_s), u"Untitled chat", u"Без названия"},
        {chat(u"Ravlen Support"_s, ChatNetwork::whatsapp), u"Ravlen Support · WhatsApp", u"Ravlen Support · WhatsApp"},
        {chat(u"Ravlen Support"_s, ChatNetwork::telegram), u"Ravlen Support · Telegram", u"Ravlen Support · Telegram"},
        {chat(u"Ravlen Support"_s), u"Ravlen Support", u"Ravlen Support"},  // own network: never marked
        {chat(u"Family"_s, ChatNetwork::instagram), u"Family", u"Family"},
    };
    for (const auto& c : cases) {
        // Only the fixed titles are translated; user titles and network names appear unchanged in
        // both languages.
        EXPECT_EQ(chat_text::chatTitle(en, c.chat), QString::fromUtf16(c.english));
        EXPECT_EQ(chat_text::chatTitle(ru, c.chat), QString::fromUtf16(c.russian));
    }
}

TEST(PersonNames, OnlyBridgedLookalikesAreMarked) {
    // The network named in the suffix is found from the sender id, so the ids are built with each
    // bridge's ghostOf.
    const QString whatsappGhost = bridges::bridgeOf(ChatNetwork::whatsapp)->ghostOf(u"4915112345"_s);
    const QString telegramGhost = bridges::bridgeOf(ChatNetwork::telegram)->ghostOf(u"42"_s);
    EXPECT_EQ(chat_text::personName(en, whatsappGhost, u"Ravlen"_s), u"Ravlen · WhatsApp"_s);
    EXPECT_EQ(chat_text::personName(en, telegramGhost, u"ravlen ai"_s), u"ravlen ai · Telegram"_s);
    // A plain name stays unmarked even from a bridged sender, and an id that is not a bridged user
    // never gets a suffix.
    EXPECT_EQ(chat_text::personName(en, whatsappGhost, u"Anna"_s), u"Anna"_s);
    EXPECT_EQ(chat_text::personName(en, u"@anna:ravlen.test"_s, u"Ravlen"_s), u"Ravlen"_s);
}

TEST(NetworkTexts, LabelsAndBridgeNotes) {
    // The own network has no label, and network names are not translated into Russian; for the own
    // network the suffix helper returns the name unchanged.
    EXPECT_EQ(chat_text::networkLabel(en, ChatNetwork::ravlen), std::nullopt);
    EXPECT_EQ(chat_text::networkLabel(ru, ChatNetwork::instagram), u"Instagram"_s);
    EXPECT_EQ(chat_text::networkNameSuffix(en, ChatNetwork::ravlen, u"Anna"_s), u"Anna"_s);

    struct Case {
        std::optional<ChatNetwork> network;
        const char16_t* english;
        const char16_t* russian;
    };
    // A missing network and the own network both fall back to naming Telegram.
    const Case failed[] = {
        {std::nullopt, u"Not sent to Telegram", u"Не отправлено в Telegram"},
        {ChatNetwork::ravlen, u"Not sent to Telegram", u"Не отправлено в Telegram"},
        {ChatNetwork::whatsapp, u"Not sent to WhatsApp", u"Не отправлено в WhatsApp"},
    };
    for (const auto& c : failed) {
        EXPECT_EQ(chat_text::bridgeSendFailed(en, c.network), QString::fromUtf16(c.english));
        EXPECT_EQ(chat_text::bridgeSendFailed(ru, c.network), QString::fromUtf16(c.russian));
    }
    // The own network adds no note; bridged networks say the group is left there too.
    EXPECT_EQ(chat_text::bridgeLeaveGroupExplain(en, ChatNetwork::ravlen), std::nullopt);
    EXPECT_EQ(chat_text::bridgeLeaveGroupExplain(en, ChatNetwork::telegram),
              u"You will also leave the group in Telegram."_s);
    EXPECT_EQ(chat_text::bridgeLeaveGroupExplain(ru, ChatNetwork::instagram), u"Вы выйдете из группы и в Instagram."_s);
}

TEST(TypingText, ByChatAndCount) {
    // In a direct chat the text ignores who and how many are typing, so the count of two still
    // gives the singular. In a group, nobody typing gives no text, and names are joined by a comma
    // with a singular or plural verb.
    auto direct = chat(u"Anna"_s);
    direct.isDirect = true;
    direct.typing = {u"Anna"_s, u"Bob"_s};
    auto group = chat(u"Team"_s);
    EXPECT_EQ(chat_text::typingText(en, group), std::nullopt);
    EXPECT_EQ(chat_text::typingText(en, direct), u"typing…"_s);
    EXPECT_EQ(chat_text::typingText(ru, direct), u"печатает…"_s);
    group.typing = {u"Anna"_s};
    EXPECT_EQ(chat_text::typingText(en, group), u"Anna is typing…"_s);
    EXPECT_EQ(chat_text::typingText(ru, group), u"Anna печатает…"_s);
    group.typing = {u"Anna"_s, u"Bob"_s};
    EXPECT_EQ(chat_text::typingText(en, group), u"Anna, Bob are typing…"_s);
    EXPECT_EQ(chat_text::typingText(ru, group), u"Anna, Bob печатают…"_s);
}

TEST(ChatAlertTexts, SoundsVibrationsAndChannels) {
    // A default ChatSound reads as the default name, none reads as no sound, and a picked sound
    // reads as its title rather than its uri.
    EXPECT_EQ(chat_alert_text::chatSoundName(en, ChatSound::none()), u"No sound"_s);
    EXPECT_EQ(chat_alert_text::chatSoundName(ru, ChatSound{}), u"По умолчанию"_s);
    EXPECT_EQ(chat_alert_text::chatSoundName(en, ChatSound::picked(u"content://s/1"_s, u"Bell"_s)), u"Bell"_s);
    struct Case {
        ChatVibration v;
        const char16_t* english;
        const char16_t* russian;
    };
    const Case cases[] = {
        {ChatVibration::standard, u"Default", u"По умолчанию"},
        {ChatVibration::short_, u"Short", u"Короткий"},
        {ChatVibration::long_, u"Long", u"Длинный"},
        {ChatVibration::off, u"Disabled", u"Отключён"},
    };
    // standard vibration shares its Russian wording with the default sound.
    for (const auto& c : cases) {
        EXPECT_EQ(chat_alert_text::chatVibrationName(en, c.v), QString::fromUtf16(c.english));
        EXPECT_EQ(chat_alert_text::chatVibrationName(ru, c.v), QString::fromUtf16(c.russian));
    }
    // The channel name joins the sound and vibration names into one line in each language.
    const ChatAlert alert{ChatSound::none(), ChatVibration::long_};
    EXPECT_EQ(chat_alert_text::ownChannelName(en, alert), u"Messages: No sound, vibration: Long"_s);
    EXPECT_EQ(chat_alert_text::ownChannelName(ru, alert), u"Сообщения: Без звука, вибросигнал: Длинный"_s);
}

TEST(TelegramGroupTexts, CountsAndSubtitles) {
    using telegram_group_text::telegramChatSubtitle;
    // Going by the texts, the fields are kind, member count and online count. Counts are grouped
    // by thousands. The online part is shown for a supergroup, is left out when it is 1 in a
    // group, and is shown as the member count when larger, so 9 becomes 5. Channels never show it.
    // A zero or missing member count gives no subtitle.
    const TelegramChatInfo group{TelegramChatKind::supergroup, 12345, 12};
    EXPECT_EQ(telegramChatSubtitle(en, group), u"12 345 members, 12 online"_s);
    EXPECT_EQ(telegramChatSubtitle(ru, group), u"12 345 участников, 12 в сети"_s);
    EXPECT_EQ(telegramChatSubtitle(en, {TelegramChatKind::group, 12345, 1}), u"12 345 members"_s);
    EXPECT_EQ(telegramChatSubtitle(en, {TelegramChatKind::group, 5, 9}), u"5 members, 5 online"_s);
    EXPECT_EQ(telegramChatSubtitle(ru, {TelegramChatKind::channel, 1001, 300}), u"1 001 подписчик"_s);
    EXPECT_EQ(telegramChatSubtitle(en, {TelegramChatKind::group, 0, 3}), std::nullopt);
    EXPECT_EQ(telegramChatSubtitle(en, {TelegramChatKind::group, std::nullopt, 3}), std::nullopt);

    struct Case {
        qint64 count;
        bool channel;
        const char16_t* english;
        const char16_t* russian;
    };
    // Russian picks the form from the last digits: 1 and 1001 take the one form, 3 the few form,
    // and 11 and 1000000 the many form.
    const Case counts[] = {
        {1, false, u"1 member", u"1 участник"},
        {3, false, u"3 members", u"3 участника"},
        {11, true, u"11 subscribers", u"11 подписчиков"},
        {1000000, false, u"1 000 000 members", u"1 000 000 участников"},
    };
    for (const auto& c : counts) {
        EXPECT_EQ(telegram_group_text::telegramMembersCount(en, c.count, c.channel), QString::fromUtf16(c.english));
        EXPECT_EQ(telegram_group_text::telegramMembersCount(ru, c.count, c.channel), QString::fromUtf16(c.russian));
    }
    // Grouping keeps the minus sign in front and leaves numbers under 1000 ungrouped.
    EXPECT_EQ(telegram_group_text::spacedNumber(-1234567), u"-1 234 567"_s);
    EXPECT_EQ(telegram_group_text::spacedNumber(999), u"999"_s);
}

TEST(TelegramGroupTexts, RanksAndMemberStatus) {
    testsupport::LocalZone zone("Europe/Berlin");
    using R = TelegramMemberRole;
    using St = TelegramMemberStatus;
    // A creator's custom rank wins over the role name, a role with no rank falls back to its name,
    // and a restricted member gets no label even with a rank.
    EXPECT_EQ(telegram_group_text::telegramRankLabel(en, {R::creator, u"Boss"_s}), u"Boss"_s);
    EXPECT_EQ(telegram_group_text::telegramRankLabel(ru, {R::creator}), u"владелец"_s);
    EXPECT_EQ(telegram_group_text::telegramRankLabel(en, {R::admin}), u"admin"_s);
    EXPECT_EQ(telegram_group_text::telegramRankLabel(en, {R::restricted, u"x"_s}), std::nullopt);

    const QDateTime now(QDate(2024, 3, 20), QTime(10, 0));
    using Line = telegram_group_text::MemberStatusLine;
    struct Case {
        TelegramMember member;
        Line english;
    };
    // A bot reads as bot whatever its status. Online sets the line's flag. An offline member seen
    // earlier the same day shows the clock time, and offline with no time reads as a long time
    // ago. The other statuses map to fixed phrases.
    const Case cases[] = {
        {{R::member, {}, true, St::online}, {u"bot"_s}},
        {{R::member, {}, false, St::online}, {u"online"_s, true}},
        {{R::member, {}, false, St::offline, QDateTime(QDate(2024, 3, 20), QTime(9, 5))}, {u"last seen at 09:05"_s}},
        {{R::member, {}, false, St::offline}, {u"last seen a long time ago"_s}},
        {{R::member, {}, false, St::recently}, {u"last seen recently"_s}},
        {{R::member, {}, false, St::lastWeek}, {u"last seen within a week"_s}},
        {{R::member, {}, false, St::lastMonth}, {u"last seen within a month"_s}},
    };
    for (const auto& c : cases) EXPECT_EQ(telegram_group_text::telegramMemberStatus(en, c.member, now), c.english);
    // The Russian last-seen texts use a gender-neutral form written with (а).
    EXPECT_EQ(telegram_group_text::telegramMemberStatus(ru, {R::member, {}, false, St::lastWeek}, now).text,
              u"был(а) на этой неделе"_s);
}

TEST(TelegramGroupTexts, PollLabels) {
    // The first flag selects quiz wording: quizzes count answers and polls count votes, with
    // Russian plural forms. The quiz {true, false} is labelled anonymous while {true, true} is
    // not. Passing true as the last argument of pollKindLabel gives Final Results instead.
    const TelegramPoll quiz{true, false};
    const TelegramPoll poll{false, true};
    EXPECT_EQ(telegram_group_text::pollTotalLabel(en, quiz, 0), u"Nobody answered"_s);
    EXPECT_EQ(telegram_group_text::pollTotalLabel(ru, quiz, 22), u"22 ответа"_s);
    EXPECT_EQ(telegram_group_text::pollTotalLabel(en, poll, 0), u"No votes"_s);
    EXPECT_EQ(telegram_group_text::pollTotalLabel(en, poll, 1), u"1 vote"_s);
    EXPECT_EQ(telegram_group_text::pollTotalLabel(ru, poll, 5), u"5 голосов"_s);
    EXPECT_EQ(telegram_group_text::pollKindLabel(en, quiz, true), u"Final Results"_s);
    EXPECT_EQ(telegram_group_text::pollKindLabel(en, quiz, false), u"Anonymous Quiz"_s);
    EXPECT_EQ(telegram_group_text::pollKindLabel(ru, poll, false), u"Опрос"_s);
    EXPECT_EQ(telegram_group_text::pollKindLabel(ru, {true, true}, false), u"Викторина"_s);
}
