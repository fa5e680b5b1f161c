/*
 * Reads an outgoing file wholly into memory and uploads it through the client's media API,
 * returning the address of the uploaded content.
 */
#include "data/matrix/pictures.h"

#include "data/model/chat_error.h"
#include "platform/matrix/media.h"

#include <QFile>
#include <QMimeDatabase>

using namespace Qt::StringLiterals;

namespace matrix_chat_service {

PictureFile picture(const OutgoingFile& file) {
    QFile source(file.path);
    // Failing to open or to read gives ChatException unknown with Qt's error text.
    if (!source.open(QIODevice::ReadOnly)) throw ChatException(ChatError::unknown, source.errorString());
    PictureFile out;
    out.bytes = source.readAll();
    if (source.error() != QFileDevice::NoError) throw ChatException(ChatError::unknown, source.errorString());
    // The name is the path's last segment after '/'.
    out.name = file.path.section(u'/', -1);
    if (file.mimeType && !file.mimeType->isEmpty()) {
        out.mimeType = *file.mimeType;
    } else {
        // Guesses from the name and the first 512 bytes; an invalid or default guess falls back to
        // application/octet-stream.
        const auto guessed = QMimeDatabase().mimeTypeForFileNameAndData(out.name, out.bytes.left(512));
        out.mimeType = guessed.isValid() && !guessed.isDefault() ? guessed.name() : u"application/octet-stream"_s;
    }
    return out;
}

QCoro::Task<QString> uploadPicture(std::shared_ptr<matrix::Client> client, PictureFile file) {
    auto request = client->media().uploadRequest(file.mimeType, file.name);
    request.body = file.bytes;
    co_return co_await client->media().upload(std::move(request), file.mimeType, file.name);
}

}  // namespace matrix_chat_service
