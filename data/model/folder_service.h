#pragma once

// Chat folders and the order of pinned chats.
// One topic of the chat service; the conventions of data/model/chat_service.h hold.

#include "data/model/service_topic.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

// Declared by its own header; a caller that passes or reads one includes it.
struct ChatFolders;

class FolderService : public ServiceTopic {
public:
    // Nothing until the folders are known. (-)
    virtual Stream<std::optional<ChatFolders>> watchFolders() = 0;
    // The change is applied to the latest stored folders (nothing when none) and stored. (S)
    virtual Task<void> updateFolders(std::function<ChatFolders(const std::optional<ChatFolders>&)> change) = 0;
    virtual Task<void> reorderPinned(QList<QString> chatIds) = 0;  // in the new order (G)
    // Pinning puts the chat on top of the pinned chats; unpinning drops the pin. (G+)
    virtual Task<void> setPinned(QString chatId, bool pinned) = 0;
    // Archiving marks the chat low priority; either way its pin goes. (G+)
    virtual Task<void> setArchived(QString chatId, bool archived) = 0;
};
