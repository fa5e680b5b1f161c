/*
 * Turns a ChatError into a sentence in English or Russian by indexing a constexpr table laid out
 * in the enum's order, with the unknown row's text for any index past the table. chatErrorText
 * first handles the three wait-aware errors when a retry wait is given, building the sentence
 * around waitText. Every other case, and those three without a wait, read the table. waitText
 * rounds a millisecond wait up to whole seconds, clamps it, and switches to whole minutes from 60
 * seconds.
 */
#include "data/strings/error_text.h"

#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;

namespace error_text {
namespace {

// One table row holds the English and Russian sentences as UTF-16 literal pointers, which lets the
// whole array be constexpr. Several kinds share an identical sentence, such as the permission
// rows, but each still needs its own row so later rows keep their positions.
struct Texts {
    const char16_t* english;
    const char16_t* russian;
};

// In the order of ChatError.
constexpr std::array<Texts, chat_error::kindCount> texts =
    {
        {
            {u"Couldn't sign in. Try again", u"Не удалось войти. Попробуйте ещё раз"},  // signInRejected
            {u"You don't have permission", u"Недостаточно прав"},                       // notAllowed
            {u"The file is too large", u"Файл слишком большой"},                        // fileTooLarge
            {u"The server is out of space. Try again later.",
             u"На сервере закончилось место. Попробуйте позже."},  // serverFull
            {u"User not found", u"Пользователь не найден"},        // userNotFound
            {u"Too many attempts, please try again later",
             u"Лимит попыток превышен. Попробуйте позже."},                   // rateLimited
            {u"Can't reach the server", u"Нет связи с сервером"},             // network
            {u"Something went wrong", u"Что-то пошло не так"},                // unknown
            {u"Couldn't translate", u"Не удалось перевести"},                 // translationFailed
            {u"Couldn't transcribe", u"Не удалось расшифровать"},             // transcriptionFailed
            {u"Too long to transcribe", u"Слишком длинное для расшифровки"},  // transcriptionTooLong
            {u"This username is invalid", u"Недопустимое имя"},               // usernameInvalid
            {u"This username is already taken", u"Это имя уже занято"},       // usernameTaken
            {u"A username can be changed up to 5 times a day",
             u"Имя пользователя можно менять не больше 5 раз в сутки"},         // usernameChangeLimit
            {u"This chat no longer exists", u"Этот чат больше не существует"},  // chatGone
            {u"You don't have permission", u"Недостаточно прав"},               // telegramNotAllowed
            {u"Connecting Telegram is not available right now. Please try again later.",
             u"Подключение Telegram сейчас недоступно. Попробуйте позже."},   // telegramLoginsOff
            {u"Telegram is already connected.", u"Telegram уже подключён."},  // telegramAlreadyConnected
            {u"This Telegram account is already connected to another Nolm by Ravlen account.",
             u"Этот Telegram уже подключён к другому аккаунту Nolm by Ravlen."},  // telegramConnectedElsewhere
            {u"Invalid phone number. Please check the number and try again.",
             u"Некорректный номер телефона. Пожалуйста, проверьте номер и попробуйте ещё раз."},  // telegramInvalidPhone
            {u"Code expired, please retry login.", u"Код устарел. Попробуйте ещё раз."},          // telegramCodeExpired
            {
                u"There is no Telegram account with this number. Sign up in the Telegram app, then connect it here.",
                u"С этим номером нет аккаунта Telegram. Зарегистрируйтесь в приложении Telegram и подключите его "
                u"здесь."},                                                     // telegramNoAccount
            {u"Another export is still running", u"Другая выгрузка ещё идёт"},  // telegramExportBusy
            {u"The server has too little room for an export",
             u"На сервере мало места для выгрузки"},  // telegramExportNoSpace
            {u"Too many attempts, please try again later",
             u"Лимит попыток превышен. Попробуйте позже."},  // telegramFlood
            {u"The sign-in timed out. Please start again.",
             u"Время на вход истекло. Начните заново."},  // telegramLoginExpired
            {u"Telegram asks for a login email. Open Telegram → Settings → Privacy and Security → Login Email, then "
             u"try again.",
             u"Telegram просит указать почту для входа. Откройте Telegram → Настройки → Конфиденциальность → Почта для "
             u"входа, затем попробуйте снова."},  // telegramEmailRequired
            {u"The Telegram service is unavailable right now. Please try again later.",
             u"Сервис Telegram временно недоступен. Попробуйте позже."},  // telegramUnavailable
            {u"You don't have permission", u"Недостаточно прав"},         // whatsappNotAllowed
            {u"Connecting WhatsApp is not available right now. Please try again later.",
             u"Подключение WhatsApp сейчас недоступно. Попробуйте позже."},   // whatsappLoginsOff
            {u"WhatsApp is already connected.", u"WhatsApp уже подключён."},  // whatsappAlreadyConnected
            {u"This WhatsApp is already connected to another Nolm by Ravlen account.",
             u"Этот WhatsApp уже подключён к другому аккаунту Nolm by Ravlen."},  // whatsappConnectedElsewhere
            {u"Invalid phone number. Please check the number and try again.",
             u"Некорректный номер телефона. Пожалуйста, проверьте номер и попробуйте ещё раз."},  // whatsappInvalidPhone
            {u"The code expired. Get a new one.", u"Код устарел. Получите новый."},               // whatsappCodeExpired
            {u"The sign-in timed out. Please start again.",
             u"Время на вход истекло. Начните заново."},  // whatsappLoginExpired
            {u"WhatsApp did not link the device. Please try again.",
             u"WhatsApp не привязал устройство. Попробуйте ещё раз."},  // whatsappPairFailed
            {u"WhatsApp does not accept the connection: the bridge needs an update. Please try again later.",
             u"WhatsApp не принимает подключение: мост нужно обновить. Попробуйте позже."},  // whatsappOutdated
            {u"The WhatsApp service is temporarily unavailable. Please try again later.",
             u"Сервис WhatsApp временно недоступен. Попробуйте позже."},  // whatsappUnavailable
            {u"You don't have permission", u"Недостаточно прав"},         // instagramNotAllowed
            {u"Connecting Instagram is not available right now. Please try again later.",
             u"Подключение Instagram сейчас недоступно. Попробуйте позже."},    // instagramLoginsOff
            {u"Instagram is already connected.", u"Instagram уже подключён."},  // instagramAlreadyConnected
            {u"This Instagram is already connected to another Nolm by Ravlen account.",
             u"Этот Instagram уже подключён к другому аккаунту Nolm by Ravlen."},  // instagramConnectedElsewhere
            {u"The sign-in timed out. Please start again.",
             u"Время на вход истекло. Начните заново."},  // instagramLoginExpired
            {u"Instagram asks to confirm the login. Open the Instagram app, confirm it was you, and try again.",
             u"Instagram просит подтвердить вход. Откройте приложение Instagram, подтвердите, что это были вы, и "
             u"попробуйте снова."},  // instagramConfirm
            {u"Could not log in to Instagram. Please try again.",
             u"Не удалось войти в Instagram. Попробуйте ещё раз."},  // instagramSignInFailed
            {u"Instagram reports that the account is suspended. Open Instagram for details.",
             u"Instagram сообщает, что аккаунт заблокирован. Откройте Instagram, чтобы узнать подробности."},  // instagramSuspended
            {u"The Instagram service is temporarily unavailable. Please try again later.",
             u"Сервис Instagram временно недоступен. Попробуйте позже."},                 // instagramUnavailable
            {u"No stickers found", u"Стикеры не найдены"},                                // stickerPackUnavailable
            {u"Something went wrong", u"Что-то пошло не так"},                            // cancelled
            {u"This story is no longer available", u"Эта история больше не доступна"},    // storyGone
            {u"You can’t reply to this story", u"Вы не можете ответить на эту историю"},  // storyRepliesLocked
            {u"You have reached the limit of stories. Try again later.",
             u"Вы достигли предела историй. Попробуйте позже."},  // storiesLimit
            {u"Sorry, this post has been removed from the discussion group.",
             u"Этот пост был удалён из группы для обсуждения."},   // commentsGone
            {u"You don't have permission", u"Недостаточно прав"},  // commentsJoin
            {u"The admins of this group have restricted you from writing here.",
             u"Администраторы группы запретили Вам писать в ней."},  // commentsForbidden
            {u"Slow Mode is enabled. You can't send more than one message at once.",
             u"Включён медленный режим. Вы не можете отправить больше одного сообщения за раз."},  // commentsSlowMode
            {u"The message is too long", u"Сообщение слишком длинное"},                            // commentTooLong
            {u"Only the admins of this group see the list of its members.",
             u"Список участников этой группы видят только администраторы."},  // telegramMembersHidden
            {u"The poll is already closed.", u"Опрос уже завершён."},         // pollClosed
            {u"Could not vote. Please try again.", u"Не удалось проголосовать. Попробуйте ещё раз."},  // pollOptions
            {u"You don't have permission", u"Недостаточно прав"},                // telegramNoRight
            {u"An error occurred.", u"Произошла ошибка."},                       // telegramRefused
            {u"Sorry, this name is already taken.", u"Эта ссылка уже занята."},  // telegramUsernameTaken
            {u"Sorry, this name is invalid.",
             u"Публичная ссылка имеет некорректный формат."},  // telegramUsernameInvalid
            {u"Sorry, this chat does not seem to exist.", u"Похоже, такого чата не существует."},  // telegramLinkGone
            {
                u"Sorry, you are a member of too many groups and channels. Please leave some before joining a new one.",
                u"У Вас максимальное число групп и каналов. Пожалуйста, сперва покиньте какую-нибудь группу или "
                u"канал."},  // telegramTooManyChats
            {u"The Telegram service is unavailable right now. Please try again later.",
             u"Сервис Telegram временно недоступен. Попробуйте позже."},                          // telegramNoRoute
            {u"The call was answered on another device", u"Звонок принят на другом устройстве"},  // telegramCallTaken
            {u"The other person is using an old version of Telegram that doesn't support calls.",
             u"У собеседника старая версия Telegram, которая не поддерживает звонки."},  // telegramCallPeerOutdated
            {u"This person doesn't accept calls.", u"Собеседник не принимает звонки."},  // telegramCallPrivacy
            {u"Failed to connect", u"Не удалось соединиться"},                           // telegramCallFailed
            {u"This poll is anonymous.", u"Этот опрос анонимный."},                      // pollAnonymous
            {u"This message has already been sent or deleted.",
             u"Это сообщение уже отправлено или удалено."},                                        // scheduledGone
            {u"An error occurred.", u"Произошла ошибка."},                                         // botTimeout
            {u"An error occurred.", u"Произошла ошибка."},                                         // botButtonGone
            {u"You don't have permission", u"Недостаточно прав"},                                  // reactionNotAllowed
            {u"Sorry, this chat does not seem to exist.", u"Похоже, такого чата не существует."},  // telegramNotABot
            {u"An error occurred.", u"Произошла ошибка."},                                         // botNotInline
            {u"An error occurred.", u"Произошла ошибка."},                                         // inlineGone
            {u"An error occurred.", u"Произошла ошибка."},                                         // telegramNotAMember
            {u"Agent Ravlen is not available for this account",
             u"Для этого аккаунта агент Равлен недоступен"},  // agentNoAccount
            {u"Agent Ravlen is unavailable now. Try again later",
             u"Агент Равлен сейчас недоступен. Попробуйте позже"},                              // agentUnavailable
            {u"The agent is still answering in this chat", u"Агент ещё отвечает в этом чате"},  // agentBusy
            {u"Too many bots. Delete one you do not need to create a new one.",
             u"Ботов слишком много. Удалите ненужного, чтобы создать нового."},  // projectBotsLimit
            {u"This name will not do", u"Такое название не подходит"},           // projectBotNameInvalid
            {u"This bot is no longer there", u"Этого бота больше нет"},          // projectBotGone
            {u"Project bots are unavailable now. Try again later",
             u"Боты проектов сейчас недоступны. Попробуйте позже"},  // projectBotsUnavailable
            {u"This server can't schedule messages", u"Этот сервер не умеет отправлять сообщения по расписанию"},  // schedulingUnavailable
        }};

// Chooses the row's sentence for the language and copies it into a QString. fromUtf16 without a
// size reads up to the literal's terminating zero.
QString pick(UiLanguage language, const Texts& t) {
    return QString::fromUtf16(ui_language::choose(language, t.english, t.russian));
}

}  // namespace

// Examples: 1500 ms rounds up to 2 s, giving "2 seconds", and 1000 ms gives "1 second". 90000 ms
// is 90 s, which gives "1 minute" because the leftover seconds are dropped. Russian uses the same
// abbreviation for every count, so only English checks for exactly one.
QString waitText(UiLanguage language, std::chrono::milliseconds wait) {
    // Upper bound for the clamp below, 2^31 seconds. Any longer wait is shown as 2^31 / 60 =
    // 35791394 minutes.
    constexpr qint64 maxSeconds = qint64(1) << 31;
    const qint64 ms = wait.count();
    // Integer division rounds towards zero: add the remainder's second only for positive waits.
    qint64 seconds = ms / 1000 + ((ms > 0 && ms % 1000 != 0) ? 1 : 0);
    // A zero or negative wait shows as 1 second. For example, -500 ms divides to 0 and gets no
    // rounding second, then is clamped to 1.
    seconds = std::clamp<qint64>(seconds, 1, maxSeconds);
    if (seconds >= 60) {
        // Minutes are truncated, not rounded: 119 s gives 1 minute.
        const qint64 minutes = seconds / 60;
        return QString::number(minutes) +
               ui_language::choose(language, minutes == 1 ? u" minute"_s : u" minutes"_s, u" мин."_s);
    }
    // Reached only for 1 to 59 seconds after the clamp.
    return QString::number(seconds) +
           ui_language::choose(language, seconds == 1 ? u" second"_s : u" seconds"_s, u" сек."_s);
}

// A wait changes only three errors. When retryAfter is empty, or the error is any other kind, the
// sentence comes straight from the table with no number. Example: rateLimited with 30000 ms gives
// "Too many attempts, please try again in 30 seconds".
QString chatErrorText(UiLanguage language, ChatError error, std::optional<std::chrono::milliseconds> retryAfter) {
    if (retryAfter) {
        switch (error) {
        // Server rate limits and Telegram flood waits share one sentence. The wait text is
        // appended after the chosen prefix, so both languages end with the count and unit.
        case ChatError::rateLimited:
        case ChatError::telegramFlood:
            return ui_language::choose(language, u"Too many attempts, please try again in "_s,
                                       u"Лимит попыток превышен. Попробуйте снова через "_s) +
                   waitText(language, *retryAfter);
        // Slow mode puts the wait inside each language's sentence. The Russian variant also closes
        // with a period after the wait.
        case ChatError::commentsSlowMode:
            return ui_language::choose(
                language,
                u"Slow Mode is enabled. You can send your next message in "_s + waitText(language, *retryAfter),
                u"Включён медленный режим. Вы сможете написать через "_s + waitText(language, *retryAfter) + u'.');
        // Any other error falls through to the table even when a wait is given.
        default: break;
        }
    }
    // Indexing relies on the table holding chat_error::kindCount rows in the same order as
    // ChatError's enumerators. Adding an enumerator without a row at the matching position shifts
    // every later text.
    const auto index = static_cast<std::size_t>(error);
    // A value at or past the table's end gets the unknown row's text instead of indexing past the
    // array.
    if (index >= texts.size()) return pick(language, texts[static_cast<std::size_t>(ChatError::unknown)]);
    return pick(language, texts[index]);
}

}  // namespace error_text
