/*
 * Builds the texts around forwarding messages: the notice after a forward, the title and text of
 * the strip that shows what is about to be forwarded, and the status line under each target chat.
 * senders deduplicates sender names by sender id, in first-seen order, after
 * chat_text::personName. Both strip builders use it, and preview flattens
 * chat_text::messagePreview to one line. The desktop flag selects different wordings in each
 * builder. Counts go through plural_text, with English one/other and Russian one/few/many forms.
 */
#include "data/strings/forward_text.h"

#include "data/strings/chat_text.h"
#include "data/strings/plural_text.h"
#include "data/text/text_cut.h"

#include <QRegularExpression>
#include <QSet>

using namespace Qt::StringLiterals;

namespace forward_text {
namespace {


QString num(qint64 n) {
    return QString::number(n);
}

// Passes only two forms to plural_text::pick and adds no number, so callers pass whole sentences
// as the forms.
QString pickOf(UiLanguage language, qint64 count, const QString& one, const QString& other) {
    return plural_text::pick(language, count, plural_text::Forms{one, other});
}

// English one/other, Russian one/few/many after a count.
QString countedNoun(UiLanguage language, qint64 count, const QString& enOne, const QString& enOther,
                    const QString& ruOne, const QString& ruFew, const QString& ruMany) {
    // The Russian forms are placed one, many, few, many, so ruFew lands in the third slot.
    // plural_text::counted adds the number, and the forms begin with a space, so a count of 3 with
    // the chat forms gives "3 chats.".
    return plural_text::counted(
        language, count,
        ui_language::choose<plural_text::Forms>(language, {enOne, enOther}, {ruOne, ruMany, ruFew, ruMany}));
}

// Splits the trimmed name on runs of Unicode whitespace and keeps the first word, so " Anna Maria
// " gives "Anna". A name that is empty or only blanks comes back unchanged.
QString firstNameOf(const QString& name) {
    static const QRegularExpression blanks(u"\\s+"_s, QRegularExpression::UseUnicodePropertiesOption);
    const QString first = name.trimmed().split(blanks).value(0);
    return first.isEmpty() ? name : first;
}

// More than two senders: the first one's first name and how many others.
QString firstAndOthers(UiLanguage language, const QString& first, qint64 others) {
    // English makes "other" plural by count. Russian uses "и ещё N" for every count, for example
    // "Anna и ещё 3".
    return ui_language::choose(language, first + u" and "_s + num(others) + (others == 1 ? u" other"_s : u" others"_s),
                               first + u" и ещё "_s + num(others));
}

QString chatsCount(UiLanguage language, qint64 k) {
    return countedNoun(language, k, u" chat."_s, u" chats."_s, u" чат."_s, u" чата."_s, u" чатов."_s);
}

}  // namespace

// Keeps one entry per senderId in the order first met, so a sender of ten messages counts once.
// The two lists stay index-aligned: full display names and their first words. An empty input gives
// two empty lists.
std::pair<QStringList, QStringList> senders(UiLanguage language, const QList<ChatMessage>& messages) {
    QStringList full;
    QStringList first;
    QSet<QString> seen;
    for (const ChatMessage& m : messages) {
        if (seen.contains(m.senderId)) continue;
        seen.insert(m.senderId);
        const QString name = chat_text::personName(language, m.senderId, m.senderName);
        full.append(name);
        first.append(firstNameOf(name));
    }
    return {full, first};
}

QString preview(UiLanguage language, const ChatMessage& message) {
    // Any whitespace around each line feed collapses to one space, so "Hi\n\n there" becomes "Hi
    // there". The long, non-chat-list preview form is used, and outer blanks are trimmed at the
    // end.
    static const QRegularExpression aroundLineFeed(u"\\s*\\n\\s*"_s, QRegularExpression::UseUnicodePropertiesOption);
    chat_text::PreviewOptions options;
    options.mine = message.isMine;
    options.sender = message.senderName;
    options.service = message.telegramService;
    options.isShort = false;
    QString line = chat_text::messagePreview(language, message.kind, message.text, options);
    line.replace(aroundLineFeed, u" "_s);
    return line.trimmed();
}

// None for an empty list or as soon as any message's kind differs from the first one's.
std::optional<MessageKind> commonKind(const QList<ChatMessage>& messages) {
    if (messages.isEmpty()) return std::nullopt;
    const MessageKind kind = messages.first().kind;
    for (const ChatMessage& m : messages)
        if (m.kind != kind) return std::nullopt;
    return kind;
}

// With one target, Saved Messages gets its own sentence and any other chat is named by chatTitle.
// messageCount only selects the singular or plural sentence.
QString forwardedNotice(UiLanguage language, const QList<ChatSummary>& targets, int messageCount, bool desktop) {
    const qint64 n = messageCount;
    if (targets.size() == 1) {
        const ChatSummary& target = targets.first();
        if (target.isSaved || target.isTelegramSaved) {
            return ui_language::choose(
                language,
                pickOf(language, n, u"Message forwarded to Saved Messages."_s,
                       u"Messages forwarded to Saved Messages."_s),
                pickOf(language, n, u"Сообщение переслано в Избранное."_s, u"Сообщения пересланы в Избранное."_s));
        }
        const QString t = chat_text::chatTitle(language, target);
        QString where;
        // Russian only: desktop puts "в чат" before the title, and mobile puts "в" before it only
        // for non-direct chats, so a direct chat reads "переслано Anna.".
        if (desktop) where = u"в чат "_s;
        else if (!target.isDirect) where = u"в "_s;
        return ui_language::choose(
            language,
            pickOf(language, n, u"Message forwarded to "_s + t + u"."_s, u"Messages forwarded to "_s + t + u"."_s),
            pickOf(language, n, u"Сообщение переслано "_s + where + t + u"."_s,
                   u"Сообщения пересланы "_s + where + t + u"."_s));
    }
    // Only desktop names two targets. Two targets on mobile, zero targets and three or more all
    // fall through to the chat count.
    if (desktop && targets.size() == 2) {
        const QString a = chat_text::chatTitle(language, targets.at(0));
        const QString b = chat_text::chatTitle(language, targets.at(1));
        return ui_language::choose(language,
                                   pickOf(language, n, u"Message forwarded to "_s + a + u" and "_s + b + u"."_s,
                                          u"Messages forwarded to "_s + a + u" and "_s + b + u"."_s),
                                   pickOf(language, n, u"Сообщение переслано в чаты "_s + a + u" и "_s + b + u"."_s,
                                          u"Сообщения пересланы в чаты "_s + a + u" и "_s + b + u"."_s));
    }
    // Example: one message to 5 chats gives "Message forwarded to 5 chats.".
    const qint64 k = targets.size();
    if (n == 1)
        return ui_language::choose(language, u"Message forwarded to "_s, u"Сообщение переслано в "_s) +
               chatsCount(language, k);
    return ui_language::choose(language, u"Messages forwarded to "_s, u"Сообщения пересланы в "_s) +
           chatsCount(language, k);
}

// On desktop, the title names the distinct senders: an empty list gives an empty string, one
// sender keeps the full name, and two senders show both first names. More senders show the first
// sender's first name and how many others.
QString forwardStripTitle(UiLanguage language, const QList<ChatMessage>& messages, bool desktop) {
    if (desktop) {
        const auto names = senders(language, messages);
        const QStringList& full = names.first;
        const QStringList& first = names.second;
        if (full.isEmpty()) return QString();
        if (full.size() == 1) return full.first();
        if (full.size() == 2) return first.at(0) + ui_language::choose(language, u" and "_s, u" и "_s) + first.at(1);
        const qint64 others = full.size() - 1;
        // Russian says "и ещё N" when plural_text::formOf reports the one form for N, and "и N
        // других" otherwise. English always writes "N other" or "N others".
        const bool oneMore = plural_text::formOf(language, others) == plural_text::PluralForm::one;
        return ui_language::choose(
            language, first.first() + u" and "_s + num(others) + (others == 1 ? u" other"_s : u" others"_s),
            oneMore ? QString(first.first() + u" и ещё "_s + num(others))
                    : QString(first.first() + u" и "_s + num(others) + u" других"_s));
    }

    // On mobile, the title counts the messages by their shared kind.
    const qint64 n = messages.size();
    const std::optional<MessageKind> kind = commonKind(messages);
    const QString forward = ui_language::choose(language, u"Forward "_s, u"Переслать "_s);
    // English: the bare singular for one message, else the count and the plural.
    const auto counted = [&](const QString& enOne, const QString& enMany, const QString& ruOne, const QString& ruFew,
                             const QString& ruMany) -> QString {
        // English writes the bare singular for one message ("Forward photo") and the number with
        // the plural otherwise ("Forward 3 photos"). The Russian forms carry their own leading
        // space because counted puts the number first.
        return forward + ui_language::choose(language, n == 1 ? enOne : QString(num(n) + u" "_s + enMany),
                                             plural_text::counted(language, n, {ruOne, ruMany, ruFew, ruMany}));
    };
    if (kind == MessageKind::image) return counted(u"photo"_s, u"photos"_s, u" фото"_s, u" фото"_s, u" фото"_s);
    if (kind == MessageKind::video) return counted(u"video"_s, u"videos"_s, u" видео"_s, u" видео"_s, u" видео"_s);
    if (kind == MessageKind::audio)
        return counted(u"audio file"_s, u"audio files"_s, u" аудиофайл"_s, u" аудиофайла"_s, u" аудиофайлов"_s);
    if (kind == MessageKind::voice)
        return counted(u"voice message"_s, u"voice messages"_s, u" аудиосообщение"_s, u" аудиосообщения"_s,
                       u" аудиосообщений"_s);
    if (kind == MessageKind::roundVideo)
        return counted(u"video message"_s, u"video messages"_s, u" видеосообщение"_s, u" видеосообщения"_s,
                       u" видеосообщений"_s);
    if (kind == MessageKind::sticker)
        return counted(u"sticker"_s, u"stickers"_s, u" стикер"_s, u" стикера"_s, u" стикеров"_s);
    if (kind == MessageKind::location)
        return counted(u"location"_s, u"locations"_s, u" геопозицию"_s, u" геопозиции"_s, u" геопозиций"_s);
    // A single GIF shows just "GIF" without the "Forward" prefix. Several GIFs are counted as
    // files.
    if (kind == MessageKind::gif && n == 1) return u"GIF"_s;
    if (kind == MessageKind::gif || kind == MessageKind::file)
        return counted(u"file"_s, u"files"_s, u" файл"_s, u" файла"_s, u" файлов"_s);
    // Mixed kinds, an empty list, text and any kind not listed above are counted as messages.
    return counted(u"message"_s, u"messages"_s, u" сообщение"_s, u" сообщения"_s, u" сообщений"_s);
}

// On desktop, one message shows its flattened preview and several show a count. On mobile, only a
// single text or other message with non-empty text shows "Name: " and its preview, cut to 150 by
// text_cut::cutText.
QString forwardStripText(UiLanguage language, const QList<ChatMessage>& messages, bool desktop) {
    if (desktop) {
        if (messages.size() == 1) return preview(language, messages.first());
        return countedNoun(language, messages.size(), u" forwarded message"_s, u" forwarded messages"_s,
                           u" пересланное сообщение"_s, u" пересланных сообщения"_s, u" пересланных сообщений"_s);
    }
    const auto names = senders(language, messages);
    const QStringList& full = names.first;
    const QStringList& first = names.second;
    if (messages.size() == 1) {
        const ChatMessage& m = messages.first();
        if ((m.kind == MessageKind::text || m.kind == MessageKind::other) && !m.text.isEmpty())
            return full.value(0) + u": "_s + text_cut::cutText(preview(language, m), 150);
    }
    // One sender gives the full name and two senders give both first names joined by a comma. More
    // senders give the first sender's first name and the number of others. An empty list leaves
    // who empty, so the text is only the "From " prefix.
    QString who;
    if (full.size() == 1) who = full.first();
    else if (full.size() == 2) who = first.at(0) + u", "_s + first.at(1);
    else if (full.size() > 2) who = firstAndOthers(language, first.first(), full.size() - 1);
    return ui_language::choose(language, u"From "_s, u"От "_s) + who;
}

// Returns the status line and whether it shows the person online. The checks run in order: saved
// chat, agent, official, direct chat, then group.
std::pair<QString, bool> forwardRowStatus(UiLanguage language, const ChatSummary& chat, const QDateTime& now,
                                          const std::optional<UserPresence>& presence) {
    const QString recently = ui_language::choose(language, u"last seen recently"_s, u"был(а) недавно"_s);
    if (chat.isSaved || chat.isTelegramSaved)
        return {ui_language::choose(language, u"Forward here to save"_s, u"Сохранить на память"_s), false};
    if (chat.isAgent()) return {ui_language::choose(language, u"AI agent"_s, u"ИИ-агент"_s), false};
    if (chat.isOfficial())
        return {ui_language::choose(language, u"service notifications"_s, u"служебные уведомления"_s), false};
    if (chat.isDirect) {
        // Bridged direct chats always read "last seen recently". Own-network ones use presenceText
        // and fall back to the same words when it gives no text.
        if (chat.network != ChatNetwork::ravlen) return {recently, false};
        const chat_text::PresenceLine line = chat_text::presenceText(language, presence, now);
        if (!line.text) return {recently, false};
        return {*line.text, line.online};
    }
    // A member count is shown only for own-network groups that are not forums and report at least
    // one member. Everything else reads "group".
    if (chat.network == ChatNetwork::ravlen && !chat.isForum && chat.memberCount > 0)
        return {countedNoun(language, chat.memberCount, u" member"_s, u" members"_s, u" участник"_s, u" участника"_s,
                            u" участников"_s),
                false};
    return {ui_language::choose(language, u"group"_s, u"группа"_s), false};
}

}  // namespace forward_text
