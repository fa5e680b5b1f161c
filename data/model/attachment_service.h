#pragma once

// Contacts and locations sent; the attachments of messages fetched.
// One topic of the chat service; the conventions of data/model/chat_service.h hold.

#include "data/model/places.h"
#include "data/model/service_topic.h"
#include "data/model/shared_contact.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The named arguments of AttachmentService::loadImage.
struct LoadImageOptions {
    bool full = false;        // the full image rather than a preview
    bool onlyCached = false;  // nothing unless it is cached
};

class AttachmentService : public ServiceTopic {
public:
    virtual Task<void> sendContact(QString chatId, SharedContact contact,
                                   std::optional<QString> replyToId) = 0;                                   // (G+ or T)
    virtual Task<void> sendLocation(QString chatId, GeoPoint point, std::optional<QString> replyToId) = 0;  // (G+)
    // The local file when already there; nothing for a scheduled message. (Q)
    virtual Task<std::optional<QString>> cachedAttachment(QString chatId, QString eventId) = 0;
    // cancelled for a scheduled message or a cancelled download. (G)
    virtual Task<QString> downloadAttachment(QString chatId, QString eventId, ProgressCallback onProgress = {}) = 0;
    // A preview or the full image; nothing for a scheduled message. (G)
    virtual Task<std::optional<QByteArray>> loadImage(QString chatId, QString eventId,
                                                      LoadImageOptions options = {}) = 0;
};
