/*
 * Tests the text shown for each ChatError in English and Russian, the wait phrase that some errors
 * add, and the ui_language helpers for locales and choosing texts. The en and ru helpers call
 * chatErrorText, passing a wait only when a test gives one. The tests start by checking that every
 * kind has a text, then check exact strings and texts that several kinds share. They end by
 * checking how a wait in milliseconds is rounded and worded.
 */
#include "data/strings/error_text.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
// Without a wait argument, each kind's plain wording is returned; the slow-mode case relies on
// this.
QString en(ChatError e, std::optional<std::chrono::milliseconds> wait = std::nullopt) {
    return error_text::chatErrorText(UiLanguage::english, e, wait);
}
QString ru(ChatError e, std::optional<std::chrono::milliseconds> wait = std::nullopt) {
    return error_text::chatErrorText(UiLanguage::russian, e, wait);
}
}  // namespace

TEST(ChatErrorText, EveryKindHasBothTexts) {
    // Each index below chat_error::kindCount is cast to a ChatError, so this reaches every kind
    // only while the enum values run from 0 without gaps. Requiring the two languages to differ
    // catches a text left untranslated.
    for (int i = 0; i < chat_error::kindCount; ++i) {
        const auto error = static_cast<ChatError>(i);
        EXPECT_FALSE(en(error).isEmpty()) << i;
        EXPECT_FALSE(ru(error).isEmpty()) << i;
        EXPECT_NE(en(error), ru(error)) << i;
    }
}

TEST(ChatErrorText, ExactTexts) {
    // Includes the texts with typographic characters, which are easy to get subtly wrong.
    struct Case {
        ChatError error;
        const char16_t* english;
        const char16_t* russian;
    };
    const Case cases[] = {
        {ChatError::signInRejected, u"Couldn't sign in. Try again", u"Не удалось войти. Попробуйте ещё раз"},
        {ChatError::rateLimited, u"Too many attempts, please try again later",
         u"Лимит попыток превышен. Попробуйте позже."},
        {ChatError::storyRepliesLocked, u"You can’t reply to this story", u"Вы не можете ответить на эту историю"},
        {ChatError::telegramEmailRequired,
         u"Telegram asks for a login email. Open Telegram → Settings → Privacy and Security → Login Email, then try "
         u"again.",
         u"Telegram просит указать почту для входа. Откройте Telegram → Настройки → Конфиденциальность → Почта для "
         u"входа, затем попробуйте снова."},
        {ChatError::telegramConnectedElsewhere,
         u"This Telegram account is already connected to another Nolm by Ravlen account.",
         u"Этот Telegram уже подключён к другому аккаунту Nolm by Ravlen."},
        {ChatError::agentNoAccount, u"Agent Ravlen is not available for this account",
         u"Для этого аккаунта агент Равлен недоступен"},
        {ChatError::projectBotsUnavailable, u"Project bots are unavailable now. Try again later",
         u"Боты проектов сейчас недоступны. Попробуйте позже"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(en(c.error), QString::fromUtf16(c.english));
        EXPECT_EQ(ru(c.error), QString::fromUtf16(c.russian));
    }
}

TEST(ChatErrorText, KindsThatShareATextShareIt) {
    // Each inner list must give one shared text, matched by position with the english and russian
    // lists. The groups are permission denials, then refused or vanished bot actions, then unknown
    // and cancelled.
    const QList<QList<ChatError>> groups = {
        {ChatError::notAllowed, ChatError::telegramNotAllowed, ChatError::whatsappNotAllowed,
         ChatError::instagramNotAllowed, ChatError::commentsJoin, ChatError::telegramNoRight,
         ChatError::reactionNotAllowed},
        {ChatError::telegramRefused, ChatError::telegramNotAMember, ChatError::botTimeout, ChatError::botButtonGone,
         ChatError::botNotInline, ChatError::inlineGone},
        {ChatError::unknown, ChatError::cancelled},
    };
    const QStringList english = {u"You don't have permission"_s, u"An error occurred."_s, u"Something went wrong"_s};
    const QStringList russian = {u"Недостаточно прав"_s, u"Произошла ошибка."_s, u"Что-то пошло не так"_s};
    for (int g = 0; g < groups.size(); ++g) {
        for (auto error : groups[g]) {
            // chat_error::name labels a failure with the kind's name rather than its number.
            EXPECT_EQ(en(error), english[g]) << chat_error::name(error).toStdString();
            EXPECT_EQ(ru(error), russian[g]) << chat_error::name(error).toStdString();
        }
    }
}

TEST(ChatErrorText, WaitIsRoundedUpAndToldInSecondsOrMinutes) {
    struct Case {
        std::chrono::milliseconds wait;
        const char16_t* english;
        const char16_t* russian;
    };
    // Waits are rounded up to whole seconds with a minimum of 1, so zero, negative and 1 ms all
    // read as 1 second. From 60 seconds up they are shown in whole minutes rounded down, so 119 s
    // is still 1 minute. The maximum is first clamped to 2147483648 seconds, and 2147483648 / 60
    // gives 35791394.
    const Case cases[] = {
        {0ms, u"1 second", u"1 сек."},  // never "0 seconds"
        {-5000ms, u"1 second", u"1 сек."},
        {1ms, u"1 second", u"1 сек."},
        {1200ms, u"2 seconds", u"2 сек."},
        {59000ms, u"59 seconds", u"59 сек."},
        {59500ms, u"1 minute", u"1 мин."},  // rounded up to 60 first
        {90000ms, u"1 minute", u"1 мин."},
        {119000ms, u"1 minute", u"1 мин."},
        {120000ms, u"2 minutes", u"2 мин."},
        {std::chrono::milliseconds::max(), u"35791394 minutes", u"35791394 мин."},  // clamped to 2^31 s
    };
    for (const auto& c : cases) {
        EXPECT_EQ(error_text::waitText(UiLanguage::english, c.wait), QString::fromUtf16(c.english)) << c.wait.count();
        EXPECT_EQ(error_text::waitText(UiLanguage::russian, c.wait), QString::fromUtf16(c.russian)) << c.wait.count();
    }
}

TEST(ChatErrorText, WaitJoinsOnlyTheKindsThatTellIt) {
    // The wait replaces the general ending of the text. The Russian slow-mode text ends in two
    // dots: the wait's own abbreviation dot is followed by the sentence's dot. Slow mode without a
    // wait has its own sentence.
    EXPECT_EQ(en(ChatError::rateLimited, 90s), u"Too many attempts, please try again in 1 minute"_s);
    EXPECT_EQ(ru(ChatError::rateLimited, 90s), u"Лимит попыток превышен. Попробуйте снова через 1 мин."_s);
    EXPECT_EQ(en(ChatError::telegramFlood, 2s), u"Too many attempts, please try again in 2 seconds"_s);
    EXPECT_EQ(en(ChatError::commentsSlowMode, 30s),
              u"Slow Mode is enabled. You can send your next message in 30 seconds"_s);
    EXPECT_EQ(ru(ChatError::commentsSlowMode, 30s), u"Включён медленный режим. Вы сможете написать через 30 сек.."_s);
    EXPECT_EQ(en(ChatError::commentsSlowMode),
              u"Slow Mode is enabled. You can't send more than one message at once."_s);
    // Other kinds ignore a wait.
    EXPECT_EQ(en(ChatError::network, 5s), u"Can't reach the server"_s);
}

TEST(UiLanguage, RussianLocalesOnly) {
    // A locale whose language part is ru, in any case and with _ or - before the region, gives
    // Russian; rue, en_US and an empty string give English.
    EXPECT_EQ(ui_language::ofLocale(u"ru"_s), UiLanguage::russian);
    EXPECT_EQ(ui_language::ofLocale(u"ru_RU"_s), UiLanguage::russian);
    EXPECT_EQ(ui_language::ofLocale(u"RU-ru"_s), UiLanguage::russian);
    EXPECT_EQ(ui_language::ofLocale(u"rue"_s), UiLanguage::english);
    EXPECT_EQ(ui_language::ofLocale(u"en_US"_s), UiLanguage::english);
    EXPECT_EQ(ui_language::ofLocale(QString()), UiLanguage::english);
}

TEST(UiLanguage, ChoosesAFinishedText) {
    const QString name = u"Anna"_s;
    // A text built of parts comes back as a QString, never as a builder that still
    // points into the parts after they are gone.
    static_assert(
        std::is_same_v<decltype(ui_language::choose(UiLanguage::english, name + u" left"_s, name + u" ушла"_s)),
                       QString>);
    EXPECT_EQ(ui_language::choose(UiLanguage::english, name + u" left"_s, name + u" ушла"_s), u"Anna left"_s);
    EXPECT_EQ(ui_language::choose(UiLanguage::russian, name + u" left"_s, name + u" ушла"_s), u"Anna ушла"_s);
    // With plain C strings, choose returns one of the two pointers; EXPECT_STREQ compares their
    // contents.
    EXPECT_STREQ(ui_language::choose(UiLanguage::russian, "en", "ru"), "ru");
}
