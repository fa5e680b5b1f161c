#include "features/chat/message_menu_actions.h"

#include <algorithm>

namespace message_menu {

QString copyText(const MessagePtr& chosen, const QList<MessagePtr>& album) {
    QStringList texts;
    for (const auto& m : album)
        if (!m->text.isEmpty()) texts.append(m->text);
    return texts.size() == 1 ? texts.first() : chosen->text;
}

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
    if (mimeType.startsWith(QStringLiteral("video/"))) return SavedNotice::video;
    if (mimeType.startsWith(QStringLiteral("image/"))) return SavedNotice::photo;
    return SavedNotice::file;
}

QString savedNoticeText(SavedNotice notice, bool russian, bool desktop) {
    switch (notice) {
    case SavedNotice::video:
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
    return std::max(messageTextSize, 16.0) - 2;
}

}  // namespace message_menu
