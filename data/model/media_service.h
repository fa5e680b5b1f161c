#pragma once

// Sending files, pictures and voice; loading and caching media.
// One topic of the chat service; the conventions of data/model/chat_service.h hold.

#include "data/model/models.h"
#include "data/model/service_topic.h"
#include "data/model/transcription.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

class MediaService : public ServiceTopic {
public:
    // A video unless marked asFile; a file sent before is not uploaded again. (G+)
    virtual Task<void> sendFile(QString chatId, OutgoingFile file, std::optional<QString> replyToId) = 0;
    virtual Task<void> sendImage(QString chatId, OutgoingFile file, std::optional<QString> replyToId) = 0;  // (G+)
    virtual Task<void> sendVoice(QString chatId, OutgoingFile file, Duration duration, std::optional<QString> replyToId,
                                 QList<int> waveform) = 0;                 // (G+)
    virtual Task<std::optional<QByteArray>> loadMedia(QString uri) = 0;    // cached on disk (G)
    virtual Task<std::optional<QByteArray>> loadPicture(QString uri) = 0;  // (G)
    virtual Task<std::optional<QByteArray>> loadAvatar(QString uri) = 0;   // (G)
    // The local path; unknown when the file cannot be had. (G)
    virtual Task<QString> downloadMedia(QString uri) = 0;
    // transcriptionFailed for anything but a content URI. (G)
    virtual Task<Transcription> transcribeMedia(QString uri) = 0;
    virtual Task<qint64> mediaCacheSize() = 0;  // 0 on failure (Q)
    virtual Task<void> clearMediaCache() = 0;   // (-)
    // Removes files older than the age and beyond the limit; 0 on failure. (Q)
    virtual Task<qint64> trimMediaCache(Duration age, std::optional<qint64> byteLimit) = 0;
};
