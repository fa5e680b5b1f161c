// The service lines of bridged chats, message previews and chat-list lines (chat_text).

#include "data/strings/chat_text.h"

#include "data/strings/plural_text.h"
#include "data/strings/time_format.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace chat_text {
namespace {

// One text in both languages, chosen by the language.

QString joinedNames(UiLanguage language, const QList<ServicePerson>& people) {
    // Each name comes from personName with the person's user id, and names are joined with a comma
    // and a blank. An empty list gives an empty string, so callers check for emptiness first when
    // they need a fallback.
    QStringList names;
    names.reserve(people.size());
    for (const auto& person : people) names.append(personName(language, person.userId, person.name));
    return names.join(u", "_s);
}

// An absent duration and a zero or negative one both count as no duration. Callers use this to
// leave out the period or the bracketed length.
bool positive(const std::optional<std::chrono::milliseconds>& duration) {
    return duration && duration->count() > 0;
}

// Cuts the trimmed name at its first whitespace character, so "  Ann Lee" gives "Ann". A name
// without blanks is returned whole, and an empty name stays empty.
QString firstWord(const QString& name) {
    const QString trimmed = name.trimmed();
    for (qsizetype i = 0; i < trimmed.size(); ++i)
        if (trimmed.at(i).isSpace()) return trimmed.left(i);
    return trimmed;
}

// What every line is made of.
struct Parts {
    // The letter after each field is the short local name lineOf gives it. The label is empty when
    // networkLabel yields none.
    QString label;                  // L: the network label, or ""
    QString actor;                  // A
    // When there is no explicit actor, this is the message's own `mine` flag.
    bool actorIsMe;                 // M
    QString subject;                // S
    // When there are no targets, this is the same as actorIsMe.
    bool subjectIsMe;               // U
    bool telegram;                  // Tg
    QString text;                   // X
    std::optional<QString> period;  // P
    // True only when the service names its own actor. When false, actor and actorIsMe fall back to
    // the sender name and `mine`, and several kinds switch to channel wording.
    bool hasActor;
};

// Fills the parts with fallbacks. Without an explicit actor, the sender name and `mine` are used.
// Without targets, the subject is the actor. Example: a joined service with no targets and mine
// true gives subjectIsMe true, and so the line "You joined this group".
Parts partsOf(UiLanguage language, const TelegramService& s, bool mine, const QString& senderName) {
    Parts p;
    p.label = networkLabel(language, s.network).value_or(QString());
    p.hasActor = s.actor.has_value();
    p.actor = p.hasActor ? personName(language, s.actor->userId, s.actor->name) : senderName;
    p.actorIsMe = p.hasActor ? s.actorIsMe : mine;
    // Several targets become one comma-joined subject, so lines read "A added B, C".
    p.subject = s.targets.isEmpty() ? p.actor : joinedNames(language, s.targets);
    p.subjectIsMe = s.targets.isEmpty() ? p.actorIsMe : s.targetIsMe;
    p.telegram = s.network == ChatNetwork::telegram;
    p.text = s.text;
    // period stays unset when the duration is absent or not positive. autoDelete reads an unset
    // period as the timer being turned off.
    if (positive(s.duration)) p.period = autoDeleteTime(language, *s.duration);
    return p;
}

// English puts the subject first, Russian puts it last after "от:". The forms are listed in the
// order one, other, few, and many is left empty. For Russian, 3 picks "голоса от: ", 21 picks
// "голос от: ", and 5 gives many, which falls back to "голосов от: ".
QString boostCount(UiLanguage language, int count, const QString& subject) {
    const QString n = QString::number(count);
    return ui_language::choose(
        language,
        subject + u" boosted the group "_s + n + plural_text::pick(language, count, {u" time"_s, u" times"_s}),
        u"Группа получила "_s + n +
            plural_text::pick(language, count, {u" голос от: "_s, u" голосов от: "_s, u" голоса от: "_s}) + subject);
}

// In Russian, one and other are both "раз" and few is "раза". So 2 gives "2 раза", and 5 gives
// many, whose empty form falls back to "раз".
QString boostCountYou(UiLanguage language, int count) {
    const QString n = QString::number(count);
    const auto times = ui_language::choose<plural_text::Forms>(language, {u" time"_s, u" times"_s},
                                                               {u" раз"_s, u" раз"_s, u" раза"_s});
    return ui_language::choose(language, u"You boosted the group "_s, u"Вы проголосовали за группу "_s) + n +
           plural_text::pick(language, count, times);
}

// A missing media kind is treated as a photo, so the switch's photo case and its fall-through end
// in the same line.
QString viewOnceTelegram(UiLanguage language, std::optional<TelegramMedia> media) {
    switch (media.value_or(TelegramMedia::photo)) {
    case TelegramMedia::video:
        return ui_language::choose(language, u"View-once video. Open it in Telegram."_s,
                                   u"Одноразовое видео. Откройте его в Telegram."_s);
    case TelegramMedia::voice:
        return ui_language::choose(language, u"View-once voice message. Open it in Telegram."_s,
                                   u"Одноразовое голосовое сообщение. Откройте его в Telegram."_s);
    case TelegramMedia::file:
        return ui_language::choose(language, u"View-once file. Open it in Telegram."_s,
                                   u"Одноразовый файл. Откройте его в Telegram."_s);
    case TelegramMedia::photo: break;
    }
    return ui_language::choose(language, u"View-once photo. Open it in Telegram."_s,
                               u"Одноразовое фото. Откройте его в Telegram."_s);
}

// The line before its last step; each case is one row group of the kind.
QString lineOf(UiLanguage lang, const TelegramService& s, const Parts& p, bool isShort) {
    // The aliases match the letters noted on Parts. Every case returns directly. Only a kind that
    // no case handles reaches the final null return, which telegramServiceText turns into nullopt.
    const QString& A = p.actor;
    const QString& S = p.subject;
    const QString& X = p.text;
    const QString& L = p.label;
    const bool M = p.actorIsMe;
    const bool U = p.subjectIsMe;
    using K = TelegramServiceKind;
    switch (s.kind) {
    // This case tests U, not M, because the subject is the target list or, without targets, the
    // actor.
    case K::joined:
        return U ? ui_language::choose(lang, u"You joined this group"_s, u"Вы вступили в группу"_s)
                 : ui_language::choose(lang, S + u" joined the group"_s, S + u" теперь в группе"_s);
    case K::joinedByLink:
        return U ? ui_language::choose(lang, u"You joined the group via invite link"_s,
                                       u"Вы вступили в группу по ссылке-приглашению"_s)
                 : ui_language::choose(lang, S + u" joined the group via invite link"_s,
                                       S + u" вступил(а) в группу по ссылке-приглашению"_s);
    case K::joinedByRequest:
        return U ? ui_language::choose(lang, u"Your request to join the group was approved"_s,
                                       u"Ваша заявка на вступление в группу принята"_s)
                 : ui_language::choose(lang, S + u" was accepted into the group"_s,
                                       S + u" был(а) принят(а) в группу"_s);
    // The actor's view is checked first. With M true, the "You added" form is used whatever U is.
    // Only a foreign actor with U true gives "added you".
    case K::added:
        if (M) return ui_language::choose(lang, u"You added "_s + S, u"Вы добавили "_s + S);
        if (!U) return ui_language::choose(lang, A + u" added "_s + S, A + u" добавил(а) "_s + S);
        return ui_language::choose(lang, A + u" added you"_s, A + u" добавил(а) Вас"_s);
    case K::left:
        return U ? ui_language::choose(lang, u"You left the group"_s, u"Вы покинули группу"_s)
                 : ui_language::choose(lang, S + u" left the group"_s, S + u" покинул(а) группу"_s);
    case K::removed:
        if (M) return ui_language::choose(lang, u"You removed "_s + S, u"Вы исключили "_s + S);
        if (!U) return ui_language::choose(lang, A + u" removed "_s + S, A + u" исключил(а) "_s + S);
        return ui_language::choose(lang, A + u" removed you"_s, A + u" исключил(а) Вас"_s);
    // Without an explicit actor, the line is a channel line that names no one. X carries the new
    // title.
    case K::titleChanged:
        if (!p.hasActor)
            return ui_language::choose(lang, u"Channel name changed to "_s + X, u"Название канала изменено на "_s + X);
        if (!M)
            return ui_language::choose(lang, A + u" changed the group name to "_s + X,
                                       A + u" изменил(а) название группы на "_s + X);
        return ui_language::choose(lang, u"You changed the group name to "_s + X,
                                   u"Вы изменили название группы на "_s + X);
    // The photo cases follow the same three-way order as the title: no actor, a foreign actor, me.
    case K::photoChanged:
        if (!p.hasActor) return ui_language::choose(lang, u"Channel photo changed"_s, u"Фотография канала обновлена"_s);
        if (!M) return ui_language::choose(lang, A + u" changed the group photo"_s, A + u" изменил(а) фото группы"_s);
        return ui_language::choose(lang, u"You changed the group photo"_s, u"Вы изменили фото группы"_s);
    case K::photoRemoved:
        if (!p.hasActor) return ui_language::choose(lang, u"Channel photo removed"_s, u"Фотография канала удалена"_s);
        if (!M) return ui_language::choose(lang, A + u" removed the group photo"_s, A + u" удалил(а) фото группы"_s);
        return ui_language::choose(lang, u"You removed the group photo"_s, u"Вы удалили фотографию группы"_s);
    // Only the short form names the topic, and only when X is non-empty. The full line never
    // includes it.
    case K::topicCreated:
        if (isShort && !X.isEmpty())
            return ui_language::choose(lang, X + u" was created"_s, u"Тема "_s + X + u" создана"_s);
        return ui_language::choose(lang, u"Topic was created"_s, u"Тема создана"_s);
    case K::topicEdited:
        // closed has three states. Set and true means closed, set and false means reopened, and
        // unset means renamed. The short forms drop the actor and the new name.
        if (s.closed && *s.closed)
            return isShort ? ui_language::choose(lang, u"Topic closed"_s, u"Тема закрыта"_s)
                           : ui_language::choose(lang, A + u" closed topic"_s, A + u" закрыл(а) тему"_s);
        if (s.closed)
            return isShort ? ui_language::choose(lang, u"Topic reopened"_s, u"Тема снова активна"_s)
                           : ui_language::choose(lang, A + u" reopened topic"_s, A + u" возобновил(а) тему"_s);
        return isShort
                   ? ui_language::choose(lang, u"Topic renamed"_s, u"Тема переименована"_s)
                   : ui_language::choose(lang, A + u" renamed topic to "_s + X, A + u" переименовал(а) тему в "_s + X);
    case K::boost:
        // Counts below 2, including 0, use the uncounted wording. From 2 on, the count and its
        // plural form are spelled out.
        if (s.count < 2)
            return U ? ui_language::choose(lang, u"You boosted the group"_s, u"Вы проголосовали за группу"_s)
                     : ui_language::choose(lang, S + u" boosted the group"_s, S + u" проголосовал(а) за группу"_s);
        return U ? boostCountYou(lang, s.count) : boostCount(lang, s.count, S);
    case K::pinned:
        // The quoted text is cut by pinnedStart to 20 code points plus "...". In Russian it sits
        // in guillemets, in English in straight quotes.
        if (p.hasActor && !X.isEmpty()) {
            const QString start = pinnedStart(X);
            return ui_language::choose(lang, A + u" pinned \""_s + start + u"\""_s,
                                       A + u" закрепил(а) «"_s + start + u"»"_s);
        }
        // An explicit actor is always named, even when actorIsMe is set. "You" appears only when
        // the sender is used as the actor and the message is mine.
        if (p.hasActor || !M)
            return ui_language::choose(lang, A + u" pinned a message"_s, A + u" закрепил(а) сообщение"_s);
        return ui_language::choose(lang, u"You pinned a message"_s, u"Вы закрепили сообщение"_s);
    // Checked in order: a channel post without an actor, then an actor-less post with text, then
    // the actor, or me.
    case K::groupCreated:
        if (!p.hasActor && s.channel) return ui_language::choose(lang, u"Channel created"_s, u"Канал создан"_s);
        if (!p.hasActor && !X.isEmpty()) return ui_language::choose(lang, u"Group created"_s, u"Группа создана"_s);
        if (!M) return ui_language::choose(lang, A + u" created the group"_s, A + u" создал(а) группу"_s);
        return ui_language::choose(lang, u"You created the group"_s, u"Вы создали группу"_s);
    // A channel post without an actor gets channel wording. Otherwise the line names the actor or
    // says "You". In both cases an unset period reads as the timer being disabled.
    case K::autoDelete:
        if (!p.hasActor && s.channel) {
            if (!p.period)
                return ui_language::choose(lang, u"Messages in this channel will no longer be automatically deleted"_s,
                                           u"Сообщения в этом канале больше не будут автоматически удаляться"_s);
            return ui_language::choose(lang,
                                       u"Messages in this channel will be automatically deleted after "_s + *p.period,
                                       u"Сообщения в этом канале будут автоматически удаляться через "_s + *p.period);
        }
        if (!p.period)
            return M ? ui_language::choose(lang, u"You disabled the auto-delete timer"_s,
                                           u"Вы отключили удаление по таймеру"_s)
                     : ui_language::choose(lang, A + u" disabled the auto-delete timer"_s,
                                           A + u" отключил(а) удаление по таймеру"_s);
        return M ? ui_language::choose(lang, u"You set messages to auto-delete in "_s + *p.period,
                                       u"Вы включили автоудаление сообщений через "_s + *p.period)
                 : ui_language::choose(lang, A + u" set messages to auto-delete in "_s + *p.period,
                                       A + u" включил(а) автоудаление сообщений через "_s + *p.period);
    // Only Telegram tells quizzes from polls. Other networks name the network label. These lines
    // contain a line feed, which lastMessageLine folds into a blank for the chat list.
    case K::poll:
        if (!p.telegram)
            return ui_language::choose(lang, u"Poll: "_s + X + u"\nVote in "_s + L + u"."_s,
                                       u"Опрос: "_s + X + u"\nГолосовать можно в "_s + L + u"."_s);
        if (s.quiz)
            return ui_language::choose(lang, u"Quiz: "_s + X + u"\nAnswer in Telegram."_s,
                                       u"Викторина: "_s + X + u"\nОтвечать можно в Telegram."_s);
        return ui_language::choose(lang, u"Poll: "_s + X + u"\nVote in Telegram."_s,
                                   u"Опрос: "_s + X + u"\nГолосовать можно в Telegram."_s);
    case K::call:
        // Instagram gets only the network label. Every other network uses callText with its
        // direction and duration.
        if (s.network == ChatNetwork::instagram) return ui_language::choose(lang, L + u" call"_s, u"Звонок в "_s + L);
        return callText(lang, s);
    case K::upgraded:
        return ui_language::choose(lang, u"This group was upgraded to a supergroup"_s,
                                   u"Эта группа стала супергруппой"_s);
    case K::videoChatScheduled:
        // Without a start time, the plain title is used. Otherwise the time is formatted in the UI
        // language.
        if (!s.startTime) return ui_language::choose(lang, u"Video Chat"_s, u"Видеочат"_s);
        {
            const QString when = time_format::formatted(*s.startTime, u"d MMMM, HH:mm"_s, lang);
            return ui_language::choose(lang, u"Video chat scheduled for "_s + when,
                                       u"Видеочат запланирован на "_s + when);
        }
    case K::videoChatInvited: return invitedText(lang, s, M, A);
    case K::videoChatStarted:
        return M ? ui_language::choose(lang, u"You started a video chat"_s, u"Вы начали видеочат"_s)
                 : ui_language::choose(lang, A + u" started a video chat"_s, A + u" начал(а) видеочат"_s);
    case K::videoChatEnded:
        // A missing or non-positive duration falls back to the plain title rather than showing a
        // length.
        if (!positive(s.duration)) return ui_language::choose(lang, u"Video Chat"_s, u"Видеочат"_s);
        {
            const QString d = groupCallDuration(lang, *s.duration);
            return M ? ui_language::choose(lang, u"You ended the video chat ("_s + d + u")"_s,
                                           u"Вы завершили видеочат ("_s + d + u")"_s)
                     : ui_language::choose(lang, A + u" ended the video chat ("_s + d + u")"_s,
                                           A + u" завершил(а) видеочат ("_s + d + u")"_s);
        }
    // Telegram calls it a video chat, other networks a group call.
    case K::videoChat:
        return p.telegram ? ui_language::choose(lang, u"Video Chat"_s, u"Видеочат"_s)
                          : ui_language::choose(lang, u"Group call"_s, u"Групповой звонок"_s);
    case K::game:
        return ui_language::choose(lang, u"Game: "_s + X + u". Open it in Telegram."_s,
                                   u"Игра: "_s + X + u". Откройте её в Telegram."_s);
    case K::viewOnce:
        // Telegram lines depend on the media kind. Other networks depend on direction and name the
        // network label.
        if (p.telegram) return viewOnceTelegram(lang, s.media);
        if (s.outgoing)
            return ui_language::choose(lang, u"You sent view-once media. It can only be seen in "_s + L + u"."_s,
                                       u"Вы отправили медиафайл для однократного просмотра. Он виден только в "_s + L +
                                           u"."_s);
        return ui_language::choose(lang, u"View-once media. Open it in "_s + L + u"."_s,
                                   u"Медиафайл для однократного просмотра. Откройте его в "_s + L + u"."_s);
    case K::tooLarge:
        return ui_language::choose(lang, u"The file is too large. Open it in Telegram."_s,
                                   u"Файл слишком большой. Откройте его в Telegram."_s);
    case K::mediaFailed:
        // For other networks, telegramServiceText puts the message text on a second line after
        // this one.
        if (p.telegram)
            return ui_language::choose(lang, u"The file could not be loaded. Open it in Telegram."_s,
                                       u"Не удалось загрузить файл. Откройте его в Telegram."_s);
        return ui_language::choose(lang, u"The file could not be loaded. Open it in "_s + L + u"."_s,
                                   u"Не удалось загрузить файл. Откройте его в "_s + L + u"."_s);
    // An empty and an unsupported message read the same.
    case K::empty:
    case K::unsupported:
        if (p.telegram)
            return ui_language::choose(lang, u"This message can only be viewed in Telegram."_s,
                                       u"Это сообщение можно посмотреть только в Telegram."_s);
        return ui_language::choose(lang, u"This message can only be viewed in "_s + L + u"."_s,
                                   u"Это сообщение можно посмотреть только в "_s + L + u"."_s);
    case K::story: return ui_language::choose(lang, u"Forwarded story"_s, u"Пересланная история"_s);
    // Outgoing, X is the person mentioned. Incoming, X is the mentioner, falling back to the actor
    // when X is empty.
    case K::storyMention:
        if (s.outgoing)
            return ui_language::choose(lang, u"You mentioned "_s + X + u" in a story"_s,
                                       u"Вы упомянули "_s + X + u" в истории"_s);
        {
            const QString n = X.isEmpty() ? A : X;
            return ui_language::choose(lang, n + u" mentioned you in a story"_s, n + u" упомянул(а) вас в истории"_s);
        }
    case K::otp:
        return ui_language::choose(lang, u"One-time code. See it in "_s + L + u" on your phone."_s,
                                   u"Одноразовый код. Посмотрите его в "_s + L + u" на телефоне."_s);
    case K::unpinned:
        // unpinned, kept, unkept and historySent share one shape: "You ..." when the actor is me,
        // else the actor's name.
        return M ? ui_language::choose(lang, u"You unpinned a message"_s, u"Вы открепили сообщение"_s)
                 : ui_language::choose(lang, A + u" unpinned a message"_s, A + u" открепил(а) сообщение"_s);
    case K::kept:
        return M ? ui_language::choose(lang, u"You kept a message"_s, u"Вы сохранили сообщение"_s)
                 : ui_language::choose(lang, A + u" kept a message"_s, A + u" сохранил(а) сообщение"_s);
    case K::unkept:
        return M ? ui_language::choose(lang, u"You unkept a message"_s, u"Вы отменили сохранение сообщения"_s)
                 : ui_language::choose(lang, A + u" unkept a message"_s, A + u" отменил(а) сохранение сообщения"_s);
    // albumText lists the photo and video counts, or only the title when both are zero.
    case K::album: return albumText(lang, s);
    case K::liveLocation:
        return ui_language::choose(lang, u"Live location. Open it in "_s + L + u"."_s,
                                   u"Трансляция геопозиции. Откройте её в "_s + L + u"."_s);
    case K::historySent:
        return M ? ui_language::choose(lang, u"You shared message history"_s, u"Вы отправили историю сообщений"_s)
                 : ui_language::choose(lang, A + u" shared message history"_s, A + u" отправил(а) историю сообщений"_s);
    case K::event:
        // The event name is shown only when X is non-empty.
        if (!X.isEmpty())
            return ui_language::choose(lang, u"Event: "_s + X + u". Open it in "_s + L + u"."_s,
                                       u"Событие: "_s + X + u". Откройте его в "_s + L + u"."_s);
        return ui_language::choose(lang, u"Event. Open it in "_s + L + u"."_s,
                                   u"Событие. Откройте его в "_s + L + u"."_s);
    case K::eventCanceled:
        if (!X.isEmpty()) return ui_language::choose(lang, u"Event cancelled: "_s + X, u"Событие отменено: "_s + X);
        return ui_language::choose(lang, u"Event cancelled"_s, u"Событие отменено"_s);
    case K::undecryptable:
        return ui_language::choose(lang, u"Waiting for this message. This may take a while."_s,
                                   u"Ожидание сообщения. Это может занять некоторое время."_s);
    case K::invite:
        return ui_language::choose(lang, u"Group invitation. Open it in "_s + L + u"."_s,
                                   u"Приглашение в группу. Откройте его в "_s + L + u"."_s);
    }
    // A null QString here is what telegramServiceText reports as nullopt. An empty but non-null
    // line is returned as it is.
    return {};
}

}  // namespace

// Builds the parts, then the line. Only for failed media outside Telegram that carries text is the
// text added on a second line, after the line from lineOf.
std::optional<QString> telegramServiceText(UiLanguage language, const TelegramService& service, bool mine,
                                           const QString& senderName, ServiceTextOptions options) {
    const Parts parts = partsOf(language, service, mine, senderName);
    QString line = lineOf(language, service, parts, options.isShort);
    if (line.isNull()) return std::nullopt;
    if (service.kind == TelegramServiceKind::mediaFailed && !parts.telegram && !parts.text.isEmpty())
        return line + u"\n"_s + parts.text;
    return line;
}

// An outgoing call is never called missed or declined: a missed outgoing call reads "Cancelled".
// For incoming calls, busy reads as declined. Russian has a separate video wording only for
// declined calls.
QString callTitle(UiLanguage language, const TelegramService& s) {
    const bool missed = s.callEnd == TelegramCallEnd::missed;
    const bool video = s.video;
    if (s.outgoing) {
        if (missed)
            return ui_language::choose(language, video ? u"Cancelled Video Call"_s : u"Cancelled Call"_s,
                                       u"Отменённый звонок"_s);
        return ui_language::choose(language, video ? u"Outgoing Video Call"_s : u"Outgoing Call"_s,
                                   u"Исходящий звонок"_s);
    }
    if (missed)
        return ui_language::choose(language, video ? u"Missed Video Call"_s : u"Missed Call"_s,
                                   u"Пропущенный звонок"_s);
    if (s.callEnd == TelegramCallEnd::busy)
        return video ? ui_language::choose(language, u"Declined Video Call"_s, u"Отклонённый видеозвонок"_s)
                     : ui_language::choose(language, u"Declined Call"_s, u"Отклонённый звонок"_s);
    return ui_language::choose(language, video ? u"Incoming Video Call"_s : u"Incoming Call"_s, u"Входящий звонок"_s);
}

// The length appears in brackets only for a positive duration, for example the title, then " (",
// then callDuration's text, then ")".
QString callText(UiLanguage language, const TelegramService& s) {
    const QString title = callTitle(language, s);
    if (!positive(s.duration)) return title;
    return title + u" ("_s + callDuration(language, *s.duration) + u")"_s;
}

QString invitedText(UiLanguage language, const TelegramService& s, bool actorIsMe, const QString& actorName) {
    if (s.invited.isEmpty()) return ui_language::choose(language, u"Video Chat"_s, u"Видеочат"_s);
    const QString invited = joinedNames(language, s.invited);
    if (actorIsMe)
        return ui_language::choose(language, u"You invited "_s + invited + u" to the video chat"_s,
                                   u"Вы пригласили "_s + invited + u" в видеочат"_s);
    if (s.invitedIsMe)
        return ui_language::choose(language, actorName + u" invited you to the video chat"_s,
                                   actorName + u" пригласил(а) Вас в видеочат"_s);
    return ui_language::choose(language, actorName + u" invited "_s + invited + u" to the video chat"_s,
                               actorName + u" пригласил(а) "_s + invited + u" в видеочат"_s);
}

// English tells only 1 apart from other counts, while Russian uses the same noun for any count ("5
// фото"). Example: 2 images and 1 video give "Album: 2 photos, 1 video". Counts of zero or below
// are left out, and if both are, only the title remains.
QString albumText(UiLanguage language, const TelegramService& s) {
    QStringList parts;
    if (s.imageCount > 0)
        parts.append(ui_language::choose(
            language, s.imageCount == 1 ? u"1 photo"_s : QString::number(s.imageCount) + u" photos"_s,
            QString::number(s.imageCount) + u" фото"_s));
    if (s.videoCount > 0)
        parts.append(ui_language::choose(
            language, s.videoCount == 1 ? u"1 video"_s : QString::number(s.videoCount) + u" videos"_s,
            QString::number(s.videoCount) + u" видео"_s));
    if (parts.isEmpty()) return ui_language::choose(language, u"Album"_s, u"Альбом"_s);
    return ui_language::choose(language, u"Album: "_s, u"Альбом: "_s) + parts.join(u", "_s);
}

// Counts Unicode code points, not UTF-16 units, so a surrogate pair is never split. A 25-point
// text keeps its first 20 points plus "...", and a text of 20 points or fewer is returned
// unchanged.
QString pinnedStart(const QString& text) {
    constexpr int limit = 20;
    const auto points = text.toUcs4();
    if (points.size() <= limit) return text;
    // toUcs4 yields 32-bit values, which are handed to fromUcs4 as char32_t with the limit as
    // length.
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), limit) + u"..."_s;
}

// Kinds without text become a fixed word. text always passes its text through. other passes its
// text through and uses "Message" when the text is empty.
QString messagePreview(UiLanguage language, MessageKind kind, const QString& text, const PreviewOptions& options) {
    switch (kind) {
    case MessageKind::text: return text;
    case MessageKind::image: return ui_language::choose(language, u"Photo"_s, u"Фото"_s);
    case MessageKind::file: return ui_language::choose(language, u"File"_s, u"Файл"_s);
    case MessageKind::voice: return ui_language::choose(language, u"Voice message"_s, u"Голосовое сообщение"_s);
    case MessageKind::audio: return ui_language::choose(language, u"Music"_s, u"Музыка"_s);
    case MessageKind::other: return text.isEmpty() ? ui_language::choose(language, u"Message"_s, u"Сообщение"_s) : text;
    case MessageKind::encrypted:
        return ui_language::choose(language, u"This message is encrypted and can't be shown"_s,
                                   u"Сообщение зашифровано и не может быть показано"_s);
    // The trimmed text goes before the word, so the text " X " gives "X Sticker". Empty or blank
    // text gives only the word.
    case MessageKind::sticker: {
        const QString emoji = text.trimmed();
        const QString word = ui_language::choose(language, u"Sticker"_s, u"Стикер"_s);
        return emoji.isEmpty() ? word : emoji + u" "_s + word;
    }
    case MessageKind::gif: return u"GIF"_s;
    case MessageKind::video: return ui_language::choose(language, u"Video"_s, u"Видео"_s);
    case MessageKind::roundVideo: return ui_language::choose(language, u"Video message"_s, u"Видеосообщение"_s);
    case MessageKind::location: return ui_language::choose(language, u"Location"_s, u"Геопозиция"_s);
    // Without a service object, a local Telegram service of kind unsupported is used, so the
    // preview says the message can only be viewed in Telegram. A nullopt from telegramServiceText
    // becomes an empty string.
    case MessageKind::telegramService: {
        TelegramService unsupported;
        unsupported.kind = TelegramServiceKind::unsupported;
        unsupported.network = ChatNetwork::telegram;
        const TelegramService& service = options.service ? *options.service : unsupported;
        return telegramServiceText(language, service, options.mine, options.sender, {.isShort = options.isShort})
            .value_or(QString());
    }
    }
    // Reached only for a kind that no case returns for. The raw text is shown.
    return text;
}

LastMessageLine lastMessageLine(UiLanguage language, const ChatSummary& chat) {
    // Without a last message, the default LastMessageLine is returned.
    if (!chat.lastMessage) return {};
    const LastMessage& last = *chat.lastMessage;
    // Matches a run of line feeds, each with an optional carriage return, together with the blanks
    // and tabs around them. It is static, so it is compiled once. For example "a \n\n b" becomes
    // "a b".
    static const QRegularExpression breaks(u"[ \\t]*(?:\\r?\\n[ \\t]*)+"_s);

    LastMessageLine out;
    // isShort is set, so service lines use their short forms in the chat list.
    QString line = messagePreview(
        language, last.kind, last.text,
        {.mine = last.isMine, .sender = last.senderName, .service = last.telegramService, .isShort = true});
    out.line = line.replace(breaks, u" "_s).trimmed();
    // isMedia is true for every kind except text, and except other when it has text. An empty
    // other shows "Message" and counts as media.
    out.isMedia = !(last.kind == MessageKind::text || (last.kind == MessageKind::other && !last.text.isEmpty()));

    QString prefix;
    // The prefix rules run in order. Saved chats and service lines get none, my own messages get
    // "You", group messages get the sender's first word, and direct chats get none.
    if (chat.isSaved || chat.isTelegramSaved) {
    } else if (last.telegramService && last.telegramService->isLine()) {
    } else if (last.isMine) {
        prefix = ui_language::choose(language, u"You"_s, u"Вы"_s);
    } else if (!chat.isDirect) {
        prefix = firstWord(last.senderName);
    }
    // A topic is joined to the sender with a right-pointing triangle, or stands alone when there
    // is no sender prefix. The General topic gets its fixed name, so the result reads "Ann ▸
    // General: ".
    if (last.topicTitle) {
        const QString topic =
            last.topicIsGeneral ? ui_language::choose(language, u"General"_s, u"Общее"_s) : *last.topicTitle;
        prefix = prefix.isEmpty() ? topic : prefix + u" \u25B8 "_s + topic;
    }
    // The prefix stays a null string when empty, so nothing is shown before the line.
    out.prefix = prefix.isEmpty() ? QString() : prefix + u": "_s;
    return out;
}

}  // namespace chat_text
