#pragma once

// The kinds of media a chat's shared-media screen groups, pinned messages, and the
// links found in a text.

#include "data/model/models.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

enum class SharedKind { media, files, links, voice };

// One page of a chat's shared media, newest first.
struct SharedPage {
    QList<ChatMessage> messages;
    std::optional<QString> next;  // where the next, older page starts; none at the start of the chat
};

// The pinned messages of a chat, newest first, only those that still exist and are shown.
struct PinnedMessages {
    QList<ChatMessage> messages;
    bool canPin = false;  // only in chats of the own network and Telegram chats

    bool isPinned(const QString& eventId) const;
};

// The size of a photo the photo compressor wrote.
struct MadePhoto {
    int width = 0;
    int height = 0;

    bool operator==(const MadePhoto&) const = default;
};

namespace shared_media {

std::optional<SharedKind> sharedKindOf(const ChatMessage& message);

// Every http:// or https:// run (scheme in any case) up to white space, '<', '>' or '"'.
QStringList linksIn(const QString& text);

}  // namespace shared_media
