#pragma once

// The service's records of files on their way to a chat: a file that is being uploaded and has
// no event yet (shown by the chat view as a local echo), and the progress of one upload.

#include "data/model/models.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

namespace matrix_chat_service {

// A file being uploaded before its message exists; one per transaction id.
struct Preparing {
    QString txid;
    OutgoingFile file;
    QDateTime since;  // when it was made; the time the echo shows
    qint64 size = 0;
    std::optional<QString> replyTo;
    std::optional<QString> sentKey;  // the file's reuse key
    bool cancelled = false;          // the user took it back; the uploader's stop test reads it
    bool failed = false;             // waits for a retry with an error shown
};

// The progress of one upload, read by the message list as UploadProgress.
struct Upload {
    QString chat;
    std::function<void(qint64 sent, qint64 total)> progress;  // instead of refreshing the chat, when set
    qint64 sent = 0;
    qint64 total = 0;

    UploadProgress asProgress() const;
};

}  // namespace matrix_chat_service
