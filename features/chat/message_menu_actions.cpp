/*
 * Builds a message's context menu. actionsOf picks the actions from the message and the chat's
 * facts in a base order; on the desktop it reworks the list and stable-sorts it by rankOf. entries
 * pairs each action with its English or Russian label. The remaining functions answer smaller
 * questions: what to copy from an album, which own message is the newest editable one, whether a
 * double tap reacts, and which notice follows a save.
 */
#include "features/chat/message_menu_actions.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace message_menu {

namespace {

// Only sent and read count, so pending, failed or error messages get no reply, forward, pin, edit
// or save.
bool delivered(const ChatMessage& m) {
    return m.status == MessageStatus::sent || m.status == MessageStatus::read;
}

// A text message always counts, even an empty one; media kinds count only with a caption.
bool hasText(const ChatMessage& m) {
    if (m.kind == MessageKind::text) return true;
    const bool captioned = m.kind == MessageKind::image || m.kind == MessageKind::file || m.kind == MessageKind::voice ||
                           m.kind == MessageKind::gif || m.kind == MessageKind::video;
    return captioned && !m.text.isEmpty();
}

// Needs an attachment. Audio is included and gif left out, the reverse of hasText.
bool hasFile(const ChatMessage& m) {
    return m.attachment && (m.kind == MessageKind::image || m.kind == MessageKind::file || m.kind == MessageKind::voice ||
                            m.kind == MessageKind::audio || m.kind == MessageKind::video);
}

bool toGallery(const ChatMessage& m) {
    return m.kind == MessageKind::image || m.kind == MessageKind::video || m.kind == MessageKind::gif;
}

bool keepable(const ChatMessage& m) {
    return m.attachment && (toGallery(m) || m.kind == MessageKind::file || m.kind == MessageKind::audio);
}

// Encrypted messages are never pinnable, and Telegram service messages only when they carry a
// poll.
bool pinnable(const ChatMessage& m) {
    return m.kind != MessageKind::encrypted && !(m.kind == MessageKind::telegramService && !m.poll);
}

// Where an entry stands in the desktop's order; equal ranks keep the base order.
double rankOf(MessageAction a) {
    // Fractions place desktop-only entries between base ones, e.g. copySelected at 0.5 between
    // quote and edit, and saveAs at 3.1 after showInFolder. Retry at -1 goes first.
    switch (a) {
    case MessageAction::retry: return -1;
    case MessageAction::reply:
    case MessageAction::quote: return 0;
    case MessageAction::copySelected: return 0.5;
    case MessageAction::edit: return 1;
    case MessageAction::pin:
    case MessageAction::unpin: return 2;
    case MessageAction::cancelDownload: return 2.9;
    case MessageAction::showInFolder:
    case MessageAction::save:
    case MessageAction::faveSticker:
    case MessageAction::unfaveSticker: return 3;
    case MessageAction::saveAs: return 3.1;
    case MessageAction::copyImage: return 3.2;
    case MessageAction::copyFilename: return 3.3;
    case MessageAction::copyPhone: return 3.4;
    case MessageAction::copy: return 4;
    case MessageAction::copyLink: return 4.5;
    case MessageAction::forward: return 5;
    case MessageAction::translate: return 6;
    case MessageAction::select: return 7;
    case MessageAction::delete_: return 8;
    case MessageAction::copyChosen:
    case MessageAction::forwardChosen:
    case MessageAction::deleteChosen:
    case MessageAction::clearChosen: return 9;
    }
    return 9;
}

QString labelOf(MessageAction a, const ChatMessage& m, const MenuFacts& f, bool desktop, bool ru) {
    const auto t = [ru](const char16_t* en, const char16_t* rus) { return QString::fromUtf16(ru ? rus : en); };
    switch (a) {
    case MessageAction::retry: return t(u"Retry", u"Повторить");
    case MessageAction::reply: return t(u"Reply", u"Ответить");
    case MessageAction::quote:
        // With selected text on the desktop, Quote is labelled as quoting and replying at once.
        return desktop && f.copySelected ? t(u"Quote & Reply", u"Цитировать и ответить") : t(u"Quote", u"Цитировать");
    case MessageAction::copy: return desktop ? t(u"Copy Text", u"Копировать текст") : t(u"Copy", u"Копировать");
    case MessageAction::forward: return t(u"Forward", u"Переслать");
    case MessageAction::pin: return t(u"Pin", u"Закрепить");
    case MessageAction::unpin: return t(u"Unpin", u"Открепить");
    case MessageAction::save:
        return toGallery(m) ? t(u"Save to Gallery", u"Сохранить в галерею")
                            : t(u"Save to Downloads", u"Сохранить в загрузки");
    case MessageAction::faveSticker: return t(u"Add to Favorites", u"Добавить в избранное");
    case MessageAction::unfaveSticker: return t(u"Delete from Favorites", u"Удалить из избранного");
    case MessageAction::translate: return t(u"Translate", u"Перевести");
    case MessageAction::select: return t(u"Select", u"Выбрать");
    case MessageAction::edit: return t(u"Edit", u"Изменить");
    case MessageAction::delete_: return t(u"Delete", u"Удалить");
    case MessageAction::copySelected: return t(u"Copy Selected Text", u"Копировать выделенный текст");
    case MessageAction::copyLink:
        // The wording follows the kind of link, falling back to a plain link when none is given.
        switch (f.linkCopy.value_or(LinkCopy::link)) {
        case LinkCopy::email: return t(u"Copy Email", u"Копировать e-mail");
        case LinkCopy::hashtag: return t(u"Copy Hashtag", u"Копировать хештег");
        case LinkCopy::mention: return t(u"Copy Username", u"Копировать имя пользователя");
        case LinkCopy::link: break;
        }
        return t(u"Copy Link", u"Копировать ссылку");
    case MessageAction::cancelDownload: return t(u"Cancel Download", u"Отменить загрузку");
    case MessageAction::showInFolder: return t(u"Show in Folder", u"Открыть папку с файлом");
    case MessageAction::saveAs: return t(u"Save As…", u"Сохранить как…");
    case MessageAction::copyImage: return t(u"Copy Image", u"Копировать изображение");
    case MessageAction::copyPhone: return t(u"Copy Phone Number", u"Копировать номер");
    case MessageAction::copyFilename: return t(u"Copy Filename", u"Копировать имя файла");
    case MessageAction::copyChosen: return t(u"Copy Selected as Text", u"Копировать выделенное как текст");
    case MessageAction::forwardChosen: return t(u"Forward Selected", u"Переслать выделенное");
    case MessageAction::deleteChosen: return t(u"Delete Selected", u"Удалить выделенное");
    case MessageAction::clearChosen: return t(u"Clear Selection", u"Отменить выделение");
    }
    return {};
}

QList<MessageAction> actionsOf(const ChatMessage& m, const MenuFacts& f, bool desktop) {
    QList<MessageAction> list;
    // With a choice present, only the actions on the chosen messages show. Copy needs some text
    // and forward needs all of them delivered; delete and clear always show.
    if (f.chosen) {
        if (f.chosen->someText) list << MessageAction::copyChosen;
        if (f.chosen->allDelivered) list << MessageAction::forwardChosen;
        return list << MessageAction::deleteChosen << MessageAction::clearChosen;
    }
    const bool sent = delivered(m);
    // Not in the base list of the menu: the way back for a message that did not go out.
    if (m.isMine && (m.status == MessageStatus::failed || m.status == MessageStatus::error) && f.canPost)
        list << MessageAction::retry;
    if (sent && f.canPost) list << MessageAction::reply;
    // Quote needs nonblank text as well as hasText, so a media message with a blank caption gets
    // none.
    if (sent && f.canPost && f.canQuote && !m.text.trimmed().isEmpty() && hasText(m)) list << MessageAction::quote;
    if (hasText(m)) list << MessageAction::copy;
    if (sent && m.kind != MessageKind::encrypted && m.kind != MessageKind::telegramService)
        list << MessageAction::forward;
    // Unpin takes Pin's place when pinned and is offered without checking pinnable.
    if (sent && f.canPin && f.pinned) list << MessageAction::unpin;
    else if (sent && f.canPin && pinnable(m)) list << MessageAction::pin;
    // Save is mobile-only; the desktop offers Show in Folder and Save As instead.
    if (keepable(m) && sent && !desktop) list << MessageAction::save;
    if (sent && f.stickerFavorite)
        list << (*f.stickerFavorite ? MessageAction::unfaveSticker : MessageAction::faveSticker);
    if (hasText(m)) list << MessageAction::translate;
    list << MessageAction::select;
    if (sent && f.canPost && m.isMine && m.kind == MessageKind::text) list << MessageAction::edit;
    list << MessageAction::delete_;
    if (!desktop) return list;

    QList<MessageAction> reworked;
    for (const auto a : list)
        if (a != MessageAction::copy || !f.linkCopy) reworked << a;
    if (f.copySelected) reworked << MessageAction::copySelected;
    if (f.linkCopy) reworked << MessageAction::copyLink;
    if (hasFile(m) && sent && f.downloading) reworked << MessageAction::cancelDownload;
    if (hasFile(m) && sent) reworked << MessageAction::showInFolder << MessageAction::saveAs;
    if (sent && m.kind == MessageKind::image && m.attachment) reworked << MessageAction::copyImage;
    if (m.contact && !m.contact->phone.isEmpty()) reworked << MessageAction::copyPhone;
    if (sent && (m.kind == MessageKind::file || m.kind == MessageKind::audio) && m.attachment &&
        !m.attachment->name.isEmpty())
        reworked << MessageAction::copyFilename;
    // Equal ranks keep their append order. faveSticker and showInFolder, both at 3, stay with
    // faveSticker first because it came from the base list.
    std::stable_sort(reworked.begin(), reworked.end(),
                     [](MessageAction a, MessageAction b) { return rankOf(a) < rankOf(b); });
    return reworked;
}

}  // namespace

QList<MenuEntry> entries(const ChatMessage& message, const MenuFacts& facts, bool desktop, bool russian) {
    QList<MenuEntry> result;
    for (const auto a : actionsOf(message, facts, desktop))
        result.append({a, labelOf(a, message, facts, desktop, russian), a == MessageAction::delete_});
    return result;
}

QString copyText(const MessagePtr& chosen, const QList<MessagePtr>& album) {
    QStringList texts;
    for (const auto& m : album)
        if (!m->text.isEmpty()) texts.append(m->text);
    // If exactly one album message has text, that text is copied whichever part was chosen; with
    // none or several, the chosen message's own text is copied.
    return texts.size() == 1 ? texts.first() : chosen->text;
}

// Picks by time, not by list position: the latest of the user's own delivered text messages, or
// null when there is none.
MessagePtr lastEditable(const QList<MessagePtr>& newestFirst) {
    MessagePtr best;
    for (const auto& m : newestFirst) {
        if (!m->isMine || m->kind != MessageKind::text) continue;
        if (m->status != MessageStatus::sent && m->status != MessageStatus::read) continue;
        if (!best || m->time > best->time) best = m;
    }
    return best;
}

bool doubleTapReacts(const ChatMessage& message, bool reactionsAllowed) {
    return (message.status == MessageStatus::sent || message.status == MessageStatus::read) && reactionsAllowed;
}

SavedNotice savedNotice(const QString& mimeType, bool saved) {
    if (!saved) return SavedNotice::failed;
    // Video is tested before image, and any other type counts as a file.
    if (mimeType.startsWith(QStringLiteral("video/"))) return SavedNotice::video;
    if (mimeType.startsWith(QStringLiteral("image/"))) return SavedNotice::photo;
    return SavedNotice::file;
}

QString savedNoticeText(SavedNotice notice, bool russian, bool desktop) {
    switch (notice) {
    case SavedNotice::video:
        // On the desktop a video or photo falls through to the file notice.
        if (desktop) break;
        return russian ? QStringLiteral("Видео сохранено в галерею") : QStringLiteral("Video saved to gallery");
    case SavedNotice::photo:
        if (desktop) break;
        return russian ? QStringLiteral("Фото сохранено в галерею") : QStringLiteral("Photo saved to gallery");
    case SavedNotice::file: break;
    case SavedNotice::failed:
        return russian ? QStringLiteral("Не удалось сохранить") : QStringLiteral("Could not save");
    }
    // Every saved file, also a video or photo kept in the Downloads folder of the desktop.
    return russian ? QStringLiteral("Файл сохранён в загрузки") : QStringLiteral("File saved to Downloads");
}

double telegramServiceSize(double messageTextSize) {
    // Sizes under 16 are raised to 16 before 2 is taken off, so the result is at least 14, e.g. 12
    // → 14 and 18 → 16.
    return std::max(messageTextSize, 16.0) - 2;
}

}  // namespace message_menu
