/*
 * Supplies the Russian text for every AppLocalizationsRu message, in the same shape as the English
 * class. Fixed labels return literals. Counted messages ask the local plural helper, bound to
 * "ru", to pick a template, which fill then completes. Most counted messages give four forms
 * because nouns after a number change their ending. Following the usual CLDR categories, .one
 * serves counts such as 1 and 21, .few serves 2–4 and 22, and .many serves 0, 5–20 and 11–14. A
 * few methods bypass plural, either by testing n == 1 directly or by using one template for every
 * count.
 */
#include "l10n/app_localizations.h"

#include "l10n/plural.h"

using namespace Qt::StringLiterals;
using l10n::fill;

namespace {

// Binds the locale code "ru"; the anonymous namespace keeps this helper separate from the English
// file's helper of the same name.
QString plural(qint64 n, const l10n::PluralForms& forms) {
    return l10n::plural(u"ru", n, forms);
}

}  // namespace

QString AppLocalizationsRu::callAccept() const {
    return u"Принять"_s;
}

QString AppLocalizationsRu::callDecline() const {
    return u"Отклонить"_s;
}

QString AppLocalizationsRu::callIncomingBranding() const {
    return u"Звонок Ravlen"_s;
}

QString AppLocalizationsRu::callIncomingVideoBranding() const {
    return u"Видеозвонок через Ravlen"_s;
}

QString AppLocalizationsRu::callIncomingChannel() const {
    return u"Оповещение о входящих звонках"_s;
}

QString AppLocalizationsRu::callMissed() const {
    return u"Пропущенный звонок"_s;
}

QString AppLocalizationsRu::callMissedChannel() const {
    return u"Пропущенные звонки"_s;
}

QString AppLocalizationsRu::updateDoneTitle() const {
    return u"Nolm by Ravlen обновлён"_s;
}

QString AppLocalizationsRu::updateDoneText() const {
    return u"Нажмите, чтобы открыть."_s;
}

QString AppLocalizationsRu::updateDoneChannel() const {
    return u"Обновления"_s;
}

// The .one, .other and .many forms are the same word, so only .few differs: 1 and 5 read
// "человек", while 3 gives "3 человека".
QString AppLocalizationsRu::adminPeopleCount(qint64 n) const {
    return fill(
        plural(
            n,
            {.one = u"{n} человек"_s, .other = u"{n} человек"_s, .few = u"{n} человека"_s, .many = u"{n} человек"_s}),
        {{u"n", n}});
}

// Worked choices: 1 and 21 take .one ("21 аккаунт"), 3 takes .few ("3 аккаунта"), and 11 takes
// .many ("11 аккаунтов"). The teens 11–14 go to .many even though they end in 1–4.
QString AppLocalizationsRu::bridgeAccounts(qint64 n) const {
    return fill(plural(n, {.one = u"{n} аккаунт"_s,
                           .other = u"{n} аккаунтов"_s,
                           .few = u"{n} аккаунта"_s,
                           .many = u"{n} аккаунтов"_s}),
                {{u"n", n}});
}

QString AppLocalizationsRu::callHours(qint64 n) const {
    return fill(plural(n, {.one = u"{n} час"_s, .other = u"{n} часов"_s, .few = u"{n} часа"_s, .many = u"{n} часов"_s}),
                {{u"n", n}});
}

// All four forms share one abbreviation, so plural still runs but only the number varies.
// callSeconds and durationWeeks below do the same.
QString AppLocalizationsRu::callMinutes(qint64 n) const {
    return fill(plural(n, {.one = u"{n} мин."_s, .other = u"{n} мин."_s, .few = u"{n} мин."_s, .many = u"{n} мин."_s}),
                {{u"n", n}});
}

QString AppLocalizationsRu::callSeconds(qint64 n) const {
    return fill(plural(n, {.one = u"{n} сек."_s, .other = u"{n} сек."_s, .few = u"{n} сек."_s, .many = u"{n} сек."_s}),
                {{u"n", n}});
}

QString AppLocalizationsRu::chatsCount(qint64 n) const {
    return fill(plural(n, {.one = u"{n} чат"_s, .other = u"{n} чатов"_s, .few = u"{n} чата"_s, .many = u"{n} чатов"_s}),
                {{u"n", n}});
}

QString AppLocalizationsRu::commentsCount(qint64 n) const {
    return fill(plural(n, {.one = u"{n} комментарий"_s,
                           .other = u"{n} комментариев"_s,
                           .few = u"{n} комментария"_s,
                           .many = u"{n} комментариев"_s}),
                {{u"n", n}});
}

QString AppLocalizationsRu::durationDays(qint64 n) const {
    return fill(plural(n, {.one = u"{n} день"_s, .other = u"{n} дней"_s, .few = u"{n} дня"_s, .many = u"{n} дней"_s}),
                {{u"n", n}});
}

QString AppLocalizationsRu::durationMonths(qint64 n) const {
    return fill(
        plural(n, {.one = u"{n} месяц"_s, .other = u"{n} месяцев"_s, .few = u"{n} месяца"_s, .many = u"{n} месяцев"_s}),
        {{u"n", n}});
}

QString AppLocalizationsRu::durationWeeks(qint64 n) const {
    return fill(plural(n, {.one = u"{n} нед."_s, .other = u"{n} нед."_s, .few = u"{n} нед."_s, .many = u"{n} нед."_s}),
                {{u"n", n}});
}

// The .other and .many forms switch to a different word: 1 gives "1 год", 2 gives "2 года" and 5
// gives "5 лет".
QString AppLocalizationsRu::durationYears(qint64 n) const {
    return fill(plural(n, {.one = u"{n} год"_s, .other = u"{n} лет"_s, .few = u"{n} года"_s, .many = u"{n} лет"_s}),
                {{u"n", n}});
}

QString AppLocalizationsRu::folderExceptions(qint64 n) const {
    return fill(plural(n, {.one = u"{n} исключение"_s,
                           .other = u"{n} исключений"_s,
                           .few = u"{n} исключения"_s,
                           .many = u"{n} исключений"_s}),
                {{u"n", n}});
}

// The adjective changes along with the noun. In .few the adjective is plural while the noun stays
// singular, so 3 gives "3 пересланных сообщения" and 5 gives "5 пересланных сообщений".
QString AppLocalizationsRu::forwardedMessagesCount(qint64 n) const {
    return fill(plural(n, {.one = u"{n} пересланное сообщение"_s,
                           .other = u"{n} пересланных сообщений"_s,
                           .few = u"{n} пересланных сообщения"_s,
                           .many = u"{n} пересланных сообщений"_s}),
                {{u"n", n}});
}

QString AppLocalizationsRu::forwardRecipients(qint64 n) const {
    return fill(plural(n, {.one = u"{n} получатель"_s,
                           .other = u"{n} получателей"_s,
                           .few = u"{n} получателя"_s,
                           .many = u"{n} получателей"_s}),
                {{u"n", n}});
}

QString AppLocalizationsRu::members(qint64 n) const {
    return fill(plural(n, {.one = u"{n} участник"_s,
                           .other = u"{n} участников"_s,
                           .few = u"{n} участника"_s,
                           .many = u"{n} участников"_s}),
                {{u"n", n}});
}

// As in English, n chooses the ending while spaced is the text shown, so both should describe the
// same count. For example, n = 22 with spaced "22" gives "22 участника".
QString AppLocalizationsRu::membersSpaced(qint64 n, const QString& spaced) const {
    return fill(plural(n, {.one = u"{spaced} участник"_s,
                           .other = u"{spaced} участников"_s,
                           .few = u"{spaced} участника"_s,
                           .many = u"{spaced} участников"_s}),
                {{u"n", n}, {u"spaced", spaced}});
}

// Both the adjective and the noun agree: 1 gives "1 новое сообщение", 2 gives "2 новых сообщения"
// and 7 gives "7 новых сообщений".
QString AppLocalizationsRu::newMessages(qint64 n) const {
    return fill(plural(n, {.one = u"{n} новое сообщение"_s,
                           .other = u"{n} новых сообщений"_s,
                           .few = u"{n} новых сообщения"_s,
                           .many = u"{n} новых сообщений"_s}),
                {{u"n", n}});
}

QString AppLocalizationsRu::notifyExceptionCount(qint64 n) const {
    return fill(plural(n, {.one = u"{n} исключение"_s,
                           .other = u"{n} исключений"_s,
                           .few = u"{n} исключения"_s,
                           .many = u"{n} исключений"_s}),
                {{u"n", n}});
}

QString AppLocalizationsRu::pollAnswers(qint64 n) const {
    return fill(
        plural(n, {.one = u"{n} ответ"_s, .other = u"{n} ответов"_s, .few = u"{n} ответа"_s, .many = u"{n} ответов"_s}),
        {{u"n", n}});
}

QString AppLocalizationsRu::pollVotes(qint64 n) const {
    return fill(
        plural(n, {.one = u"{n} голос"_s, .other = u"{n} голосов"_s, .few = u"{n} голоса"_s, .many = u"{n} голосов"_s}),
        {{u"n", n}});
}

QString AppLocalizationsRu::searchResultCount(qint64 n) const {
    return fill(plural(n, {.one = u"{n} результат"_s,
                           .other = u"{n} результатов"_s,
                           .few = u"{n} результата"_s,
                           .many = u"{n} результатов"_s}),
                {{u"n", n}});
}

// Unlike the English text, the four forms here differ: 2 gives "2 просмотра" and 10 gives "10
// просмотров".
QString AppLocalizationsRu::seenCount(qint64 n) const {
    return fill(plural(n, {.one = u"{n} просмотр"_s,
                           .other = u"{n} просмотров"_s,
                           .few = u"{n} просмотра"_s,
                           .many = u"{n} просмотров"_s}),
                {{u"n", n}});
}

QString AppLocalizationsRu::stickerCount(qint64 n) const {
    return fill(
        plural(
            n,
            {.one = u"{n} стикер"_s, .other = u"{n} стикеров"_s, .few = u"{n} стикера"_s, .many = u"{n} стикеров"_s}),
        {{u"n", n}});
}

// The .one and .few forms use the case needed after a time phrase, so 1 gives "1 минуту назад" and
// 3 gives "3 минуты назад".
QString AppLocalizationsRu::storyMinutesAgo(qint64 n) const {
    return fill(plural(n, {.one = u"{n} минуту назад"_s,
                           .other = u"{n} минут назад"_s,
                           .few = u"{n} минуты назад"_s,
                           .many = u"{n} минут назад"_s}),
                {{u"n", n}});
}

// Same forms as callHours; tgmDays and tgmHoursLong below likewise repeat durationDays and
// callHours under their own keys.
QString AppLocalizationsRu::storyPeriodHours(qint64 n) const {
    return fill(plural(n, {.one = u"{n} час"_s, .other = u"{n} часов"_s, .few = u"{n} часа"_s, .many = u"{n} часов"_s}),
                {{u"n", n}});
}

QString AppLocalizationsRu::storyPrivacyPeople(qint64 n) const {
    return fill(
        plural(
            n,
            {.one = u"{n} человек"_s, .other = u"{n} человек"_s, .few = u"{n} человека"_s, .many = u"{n} человек"_s}),
        {{u"n", n}});
}

QString AppLocalizationsRu::storyViewsCount(qint64 n) const {
    return fill(plural(n, {.one = u"{n} просмотр"_s,
                           .other = u"{n} просмотров"_s,
                           .few = u"{n} просмотра"_s,
                           .many = u"{n} просмотров"_s}),
                {{u"n", n}});
}

QString AppLocalizationsRu::subscribersSpaced(qint64 n, const QString& spaced) const {
    return fill(plural(n, {.one = u"{spaced} подписчик"_s,
                           .other = u"{spaced} подписчиков"_s,
                           .few = u"{spaced} подписчика"_s,
                           .many = u"{spaced} подписчиков"_s}),
                {{u"n", n}, {u"spaced", spaced}});
}

QString AppLocalizationsRu::taskbarUnread(qint64 n) const {
    return fill(plural(n, {.one = u"{n} непрочитанное сообщение"_s,
                           .other = u"{n} непрочитанных сообщений"_s,
                           .few = u"{n} непрочитанных сообщения"_s,
                           .many = u"{n} непрочитанных сообщений"_s}),
                {{u"n", n}});
}

// The verb after the noun also follows the count: 1 gives "пропущен", 3 gives "пропущены" and 5
// gives "пропущено".
QString AppLocalizationsRu::telegramStickersEmojiLeftOut(qint64 n) const {
    return fill(plural(n, {.one = u"{n} набор эмодзи пропущен"_s,
                           .other = u"{n} наборов эмодзи пропущено"_s,
                           .few = u"{n} набора эмодзи пропущены"_s,
                           .many = u"{n} наборов эмодзи пропущено"_s}),
                {{u"n", n}});
}

QString AppLocalizationsRu::tgmDays(qint64 n) const {
    return fill(plural(n, {.one = u"{n} день"_s, .other = u"{n} дней"_s, .few = u"{n} дня"_s, .many = u"{n} дней"_s}),
                {{u"n", n}});
}

QString AppLocalizationsRu::tgmHoursLong(qint64 n) const {
    return fill(plural(n, {.one = u"{n} час"_s, .other = u"{n} часов"_s, .few = u"{n} часа"_s, .many = u"{n} часов"_s}),
                {{u"n", n}});
}

// Unlike callMinutes, this spells the unit out: 1 gives "1 минуту", 3 gives "3 минуты" and 5 gives
// "5 минут".
QString AppLocalizationsRu::tgmMinutesLong(qint64 n) const {
    return fill(
        plural(n, {.one = u"{n} минуту"_s, .other = u"{n} минут"_s, .few = u"{n} минуты"_s, .many = u"{n} минут"_s}),
        {{u"n", n}});
}

QString AppLocalizationsRu::tgmSecondsLong(qint64 n) const {
    return fill(
        plural(n,
               {.one = u"{n} секунду"_s, .other = u"{n} секунд"_s, .few = u"{n} секунды"_s, .many = u"{n} секунд"_s}),
        {{u"n", n}});
}

QString AppLocalizationsRu::tgmSubscribersCount(qint64 n) const {
    return fill(plural(n, {.one = u"{n} подписчик"_s,
                           .other = u"{n} подписчиков"_s,
                           .few = u"{n} подписчика"_s,
                           .many = u"{n} подписчиков"_s}),
                {{u"n", n}});
}

QString AppLocalizationsRu::tgmVotes(qint64 n) const {
    return fill(
        plural(n, {.one = u"{n} голос"_s, .other = u"{n} голосов"_s, .few = u"{n} голоса"_s, .many = u"{n} голосов"_s}),
        {{u"n", n}});
}

// Only the verb is translated here. The stickers text is inserted as given, so any count wording
// must already be in it.
QString AppLocalizationsRu::addStickersCount(const QString& stickers) const {
    return fill(u"Добавить {stickers}"_s, {{u"stickers", stickers}});
}

QString AppLocalizationsRu::removeStickersCount(const QString& stickers) const {
    return fill(u"Удалить {stickers}"_s, {{u"stickers", stickers}});
}

QString AppLocalizationsRu::editedAt(const QString& time) const {
    return fill(u"Изменено: {time}"_s, {{u"time", time}});
}

// Only .one and .other templates are supplied. The .one text puts the noun in the singular, "О 1
// человеке", and .other uses the plural, "О n людях".
QString AppLocalizationsRu::adminSummaryPartial(qint64 n) const {
    return fill(plural(n, {.one = u"О {n} человеке сервер ответил не всё: этих сведений нет в счётчиках."_s,
                           .other = u"О {n} людях сервер ответил не всё: этих сведений нет в счётчиках."_s}),
                {{u"n", n}});
}

// The count follows "В очереди", and the noun after it takes the usual four endings, e.g. 2 gives
// "В очереди 2 сообщения".
QString AppLocalizationsRu::agentQueueTitle(qint64 n) const {
    return fill(plural(n, {.one = u"В очереди {n} сообщение"_s,
                           .other = u"В очереди {n} сообщений"_s,
                           .few = u"В очереди {n} сообщения"_s,
                           .many = u"В очереди {n} сообщений"_s}),
                {{u"n", n}});
}

// The names text comes first and n counts only the chats beyond those names. For example, names
// "A, B" with n = 2 gives "A, B и ещё 2 чата".
QString AppLocalizationsRu::archiveDesktopMore(const QString& names, qint64 n) const {
    return fill(plural(n, {.one = u"{names} и ещё {n} чат"_s,
                           .other = u"{names} и ещё {n} чатов"_s,
                           .few = u"{names} и ещё {n} чата"_s,
                           .many = u"{names} и ещё {n} чатов"_s}),
                {{u"names", names}, {u"n", n}});
}

QString AppLocalizationsRu::deleteMessagesTitle(qint64 n) const {
    // Only a single message goes without its number; 21, 31, ... are counted like any other.
    if (n == 1) return u"Удалить сообщение"_s;
    // Every count other than 1 goes through plural and shows its number. So 21 gets the .one text
    // "Удалить 21 сообщение", and 0 gets the .many text "Удалить 0 сообщений".
    return fill(plural(n, {.one = u"Удалить {n} сообщение"_s,
                           .other = u"Удалить {n} сообщений"_s,
                           .few = u"Удалить {n} сообщения"_s,
                           .many = u"Удалить {n} сообщений"_s}),
                {{u"n", n}});
}

// No noun follows the number, so one template serves every count and plural is not called: 7 gives
// "Показать ещё 7".
QString AppLocalizationsRu::folderShowMore(qint64 n) const {
    return fill(u"Показать ещё {n}"_s, {{u"n", n}});
}

// Here n counts target chats, while the message stays singular, e.g. 3 gives "Сообщение переслано
// в 3 чата.".
QString AppLocalizationsRu::forwardedOneToChats(qint64 n) const {
    return fill(plural(n, {.one = u"Сообщение переслано в {n} чат."_s,
                           .other = u"Сообщение переслано в {n} чатов."_s,
                           .few = u"Сообщение переслано в {n} чата."_s,
                           .many = u"Сообщение переслано в {n} чатов."_s}),
                {{u"n", n}});
}

QString AppLocalizationsRu::forwardedSeveralToChats(qint64 n) const {
    return fill(plural(n, {.one = u"Сообщения пересланы в {n} чат."_s,
                           .other = u"Сообщения пересланы в {n} чатов."_s,
                           .few = u"Сообщения пересланы в {n} чата."_s,
                           .many = u"Сообщения пересланы в {n} чатов."_s}),
                {{u"n", n}});
}

QString AppLocalizationsRu::forwardedToTwoChats(qint64 n, const QString& first, const QString& second) const {
    // The text shows no number: only a single message is "Сообщение", 21 of them are not.
    const QString text = n == 1 ? u"Сообщение переслано в чаты {first} и {second}."_s
                                : u"Сообщения пересланы в чаты {first} и {second}."_s;
    // Only the two chat names are filled. Here n is used just for the choice above, and neither
    // template holds an {n} to replace.
    return fill(text, {{u"first", first}, {u"second", second}});
}

// Only .one and .other are given. The .one text "и ещё {n}" has no noun, while .other ends with
// "других".
QString AppLocalizationsRu::forwardNameAndOthers(const QString& name, qint64 n) const {
    return fill(plural(n, {.one = u"{name} и ещё {n}"_s, .other = u"{name} и {n} других"_s}),
                {{u"name", name}, {u"n", n}});
}

// The forwardStrip methods keep the number even for one item, unlike the English text: 1 gives
// "Переслать 1 файл" and 4 gives "Переслать 4 файла".
QString AppLocalizationsRu::forwardStripFiles(qint64 n) const {
    return fill(plural(n, {.one = u"Переслать {n} файл"_s,
                           .other = u"Переслать {n} файлов"_s,
                           .few = u"Переслать {n} файла"_s,
                           .many = u"Переслать {n} файлов"_s}),
                {{u"n", n}});
}

// The noun here is feminine, so the .one form is in the accusative: 1 gives "Переслать 1
// геопозицию".
QString AppLocalizationsRu::forwardStripLocations(qint64 n) const {
    return fill(plural(n, {.one = u"Переслать {n} геопозицию"_s,
                           .other = u"Переслать {n} геопозиций"_s,
                           .few = u"Переслать {n} геопозиции"_s,
                           .many = u"Переслать {n} геопозиций"_s}),
                {{u"n", n}});
}

QString AppLocalizationsRu::forwardStripMessages(qint64 n) const {
    return fill(plural(n, {.one = u"Переслать {n} сообщение"_s,
                           .other = u"Переслать {n} сообщений"_s,
                           .few = u"Переслать {n} сообщения"_s,
                           .many = u"Переслать {n} сообщений"_s}),
                {{u"n", n}});
}

QString AppLocalizationsRu::forwardStripMusic(qint64 n) const {
    return fill(plural(n, {.one = u"Переслать {n} аудиофайл"_s,
                           .other = u"Переслать {n} аудиофайлов"_s,
                           .few = u"Переслать {n} аудиофайла"_s,
                           .many = u"Переслать {n} аудиофайлов"_s}),
                {{u"n", n}});
}

QString AppLocalizationsRu::forwardStripRounds(qint64 n) const {
    return fill(plural(n, {.one = u"Переслать {n} видеосообщение"_s,
                           .other = u"Переслать {n} видеосообщений"_s,
                           .few = u"Переслать {n} видеосообщения"_s,
                           .many = u"Переслать {n} видеосообщений"_s}),
                {{u"n", n}});
}

QString AppLocalizationsRu::forwardStripStickers(qint64 n) const {
    return fill(plural(n, {.one = u"Переслать {n} стикер"_s,
                           .other = u"Переслать {n} стикеров"_s,
                           .few = u"Переслать {n} стикера"_s,
                           .many = u"Переслать {n} стикеров"_s}),
                {{u"n", n}});
}

QString AppLocalizationsRu::forwardStripVoices(qint64 n) const {
    return fill(plural(n, {.one = u"Переслать {n} аудиосообщение"_s,
                           .other = u"Переслать {n} аудиосообщений"_s,
                           .few = u"Переслать {n} аудиосообщения"_s,
                           .many = u"Переслать {n} аудиосообщений"_s}),
                {{u"n", n}});
}

// Unlike the English text, .one keeps the number, so 1 gives "1 сообщение откреплено" and 3 gives
// "3 сообщения откреплены".
QString AppLocalizationsRu::messagesUnpinned(qint64 n) const {
    return fill(plural(n, {.one = u"{n} сообщение откреплено"_s,
                           .other = u"{n} сообщений откреплены"_s,
                           .few = u"{n} сообщения откреплены"_s,
                           .many = u"{n} сообщений откреплены"_s}),
                {{u"n", n}});
}

// The noun follows "в", and only .one and .other templates are supplied, giving "в 1 чате" and "в
// 5 чатах". unmutedHintChats below works the same way.
QString AppLocalizationsRu::mutedHintChats(qint64 n) const {
    return fill(
        plural(n, {.one = u"Уведомления отключены в {n} чате"_s, .other = u"Уведомления отключены в {n} чатах"_s}),
        {{u"n", n}});
}

QString AppLocalizationsRu::unmutedHintChats(qint64 n) const {
    return fill(
        plural(n, {.one = u"Уведомления включены в {n} чате"_s, .other = u"Уведомления включены в {n} чатах"_s}),
        {{u"n", n}});
}

QString AppLocalizationsRu::newPollCanAdd(qint64 n) const {
    return fill(plural(n, {.one = u"Можно добавить {n} вариант ответа."_s,
                           .other = u"Можно добавить {n} вариантов ответа."_s,
                           .few = u"Можно добавить {n} варианта ответа."_s,
                           .many = u"Можно добавить {n} вариантов ответа."_s}),
                {{u"n", n}});
}

// The relative pronoun follows the count too: .one uses "на который", and the other forms use "на
// которые". The chats variant below works the same way.
QString AppLocalizationsRu::notifyExceptionsAlertChannels(qint64 n) const {
    return fill(
        plural(n, {.one = u"Учтите, что в списке исключений {n} канал, на который не повлияет это изменение."_s,
                   .other = u"Учтите, что в списке исключений {n} каналов, на которые не повлияет это изменение."_s,
                   .few = u"Учтите, что в списке исключений {n} канала, на которые не повлияет это изменение."_s,
                   .many = u"Учтите, что в списке исключений {n} каналов, на которые не повлияет это изменение."_s}),
        {{u"n", n}});
}

QString AppLocalizationsRu::notifyExceptionsAlertChats(qint64 n) const {
    return fill(
        plural(n, {.one = u"Учтите, что в списке исключений {n} чат, на который не повлияет это изменение."_s,
                   .other = u"Учтите, что в списке исключений {n} чатов, на которые не повлияет это изменение."_s,
                   .few = u"Учтите, что в списке исключений {n} чата, на которые не повлияет это изменение."_s,
                   .many = u"Учтите, что в списке исключений {n} чатов, на которые не повлияет это изменение."_s}),
        {{u"n", n}});
}

// The noun here is feminine, so the .one text uses "на которую", while the other forms keep "на
// которые".
QString AppLocalizationsRu::notifyExceptionsAlertGroups(qint64 n) const {
    return fill(
        plural(n, {.one = u"Учтите, что в списке исключений {n} группа, на которую не повлияет это изменение."_s,
                   .other = u"Учтите, что в списке исключений {n} групп, на которые не повлияет это изменение."_s,
                   .few = u"Учтите, что в списке исключений {n} группы, на которые не повлияет это изменение."_s,
                   .many = u"Учтите, что в списке исключений {n} групп, на которые не повлияет это изменение."_s}),
        {{u"n", n}});
}

// The embedded \n splits the text into two lines. The unit follows the count: 1 gives "секунду", 3
// gives "секунды" and 30 gives "секунд".
QString AppLocalizationsRu::passcodeTooManyTries(qint64 n) const {
    return fill(plural(n, {.one = u"Слишком много попыток.\nПовторите через {n} секунду."_s,
                           .other = u"Слишком много попыток.\nПовторите через {n} секунд."_s,
                           .few = u"Слишком много попыток.\nПовторите через {n} секунды."_s,
                           .many = u"Слишком много попыток.\nПовторите через {n} секунд."_s}),
                {{u"n", n}});
}

// Unlike the English text, the .one form keeps its number: 1 gives "1 закреплённое сообщение".
QString AppLocalizationsRu::pinnedMessagesCount(qint64 n) const {
    return fill(plural(n, {.one = u"{n} закреплённое сообщение"_s,
                           .other = u"{n} закреплённых сообщений"_s,
                           .few = u"{n} закреплённых сообщения"_s,
                           .many = u"{n} закреплённых сообщений"_s}),
                {{u"n", n}});
}

QString AppLocalizationsRu::projectBotsLimitReached(qint64 n) const {
    return fill(plural(n, {.one = u"Можно создать не больше {n} бота. Удалите ненужного, чтобы создать нового."_s,
                           .other = u"Можно создать не больше {n} ботов. Удалите ненужного, чтобы создать нового."_s}),
                {{u"n", n}});
}

// The verb agrees with the count: .one uses "Выбран", so 21 gives "Выбран 21 файл", while 3 gives
// "Выбрано 3 файла".
QString AppLocalizationsRu::sendFilesFilesSelected(qint64 n) const {
    return fill(plural(n, {.one = u"Выбран {n} файл"_s,
                           .other = u"Выбрано {n} файлов"_s,
                           .few = u"Выбрано {n} файла"_s,
                           .many = u"Выбрано {n} файлов"_s}),
                {{u"n", n}});
}

// The noun here is neuter, so every form starts with "Выбрано" and only the noun's ending changes.
QString AppLocalizationsRu::sendFilesImagesSelected(qint64 n) const {
    return fill(plural(n, {.one = u"Выбрано {n} изображение"_s,
                           .other = u"Выбрано {n} изображений"_s,
                           .few = u"Выбрано {n} изображения"_s,
                           .many = u"Выбрано {n} изображений"_s}),
                {{u"n", n}});
}

// The name comes last, after a colon, so the noun agrees only with n: 3 with name "Ann" gives
// "Группа получила 3 голоса от: Ann".
QString AppLocalizationsRu::serviceBoostCount(qint64 n, const QString& name) const {
    return fill(plural(n, {.one = u"Группа получила {n} голос от: {name}"_s,
                           .other = u"Группа получила {n} голосов от: {name}"_s,
                           .few = u"Группа получила {n} голоса от: {name}"_s,
                           .many = u"Группа получила {n} голосов от: {name}"_s}),
                {{u"n", n}, {u"name", name}});
}

// Three forms share "раз", and only .few differs: 3 gives "3 раза" and 5 gives "5 раз".
QString AppLocalizationsRu::serviceBoostCountYou(qint64 n) const {
    return fill(plural(n, {.one = u"Вы проголосовали за группу {n} раз"_s,
                           .other = u"Вы проголосовали за группу {n} раз"_s,
                           .few = u"Вы проголосовали за группу {n} раза"_s,
                           .many = u"Вы проголосовали за группу {n} раз"_s}),
                {{u"n", n}});
}

// The verb follows the count as well as the noun: .one uses "истечёт 1 час", and the other forms
// use "истекут", e.g. "истекут 24 часа".
QString AppLocalizationsRu::storyKeepInfo(qint64 n) const {
    return fill(
        plural(
            n,
            {.one =
                 u"История останется в вашем профиле и после того, как истечёт {n} час. Настройки конфиденциальности сохранятся."_s,
             .other =
                 u"История останется в вашем профиле и после того, как истекут {n} часов. Настройки конфиденциальности сохранятся."_s,
             .few =
                 u"История останется в вашем профиле и после того, как истекут {n} часа. Настройки конфиденциальности сохранятся."_s,
             .many =
                 u"История останется в вашем профиле и после того, как истекут {n} часов. Настройки конфиденциальности сохранятся."_s}),
        {{u"n", n}});
}

// "кроме" takes the genitive, and only .one and .other are given: 1 gives "кроме 1 человека" and 5
// gives "кроме 5 человек".
QString AppLocalizationsRu::storyPrivacyExceptCount(qint64 n) const {
    return fill(plural(n, {.one = u"кроме {n} человека"_s, .other = u"кроме {n} человек"_s}), {{u"n", n}});
}

// The ** markers stay in the returned string around the count and noun, e.g. "**2 чата**".
QString AppLocalizationsRu::storySharedToChats(qint64 n) const {
    return fill(plural(n, {.one = u"История переслана в **{n} чат**."_s,
                           .other = u"История переслана в **{n} чатов**."_s,
                           .few = u"История переслана в **{n} чата**."_s,
                           .many = u"История переслана в **{n} чатов**."_s}),
                {{u"n", n}});
}

QString AppLocalizationsRu::telegramFolderMissing(qint64 n) const {
    return fill(plural(n, {.one = u"В папке ещё {n} чат"_s,
                           .other = u"В папке ещё {n} чатов"_s,
                           .few = u"В папке ещё {n} чата"_s,
                           .many = u"В папке ещё {n} чатов"_s}),
                {{u"n", n}});
}

// As in sendFilesFilesSelected, the verb agrees: 1 gives "Добавлен 1 набор" and 4 gives "Добавлено
// 4 набора".
QString AppLocalizationsRu::telegramStickersDone(qint64 n) const {
    return fill(plural(n, {.one = u"Добавлен {n} набор"_s,
                           .other = u"Добавлено {n} наборов"_s,
                           .few = u"Добавлено {n} набора"_s,
                           .many = u"Добавлено {n} наборов"_s}),
                {{u"n", n}});
}

QString AppLocalizationsRu::telegramStickersInstall(qint64 n) const {
    return fill(plural(n, {.one = u"Добавить {n} набор"_s,
                           .other = u"Добавить {n} наборов"_s,
                           .few = u"Добавить {n} набора"_s,
                           .many = u"Добавить {n} наборов"_s}),
                {{u"n", n}});
}

// The verb follows the count: .one uses "запретил", while the other forms use "запретили", e.g. "3
// пользователя запретили".
QString AppLocalizationsRu::tgmMissedMany(qint64 n) const {
    return fill(
        plural(
            n,
            {.one =
                 u"{n} пользователь запретил добавлять себя в группы, но Вы можете отправить пригласительную ссылку."_s,
             .other =
                 u"{n} пользователей запретили добавлять себя в группы, но Вы можете отправить пригласительную ссылку."_s,
             .few =
                 u"{n} пользователя запретили добавлять себя в группы, но Вы можете отправить пригласительную ссылку."_s,
             .many =
                 u"{n} пользователей запретили добавлять себя в группы, но Вы можете отправить пригласительную ссылку."_s}),
        {{u"n", n}});
}
