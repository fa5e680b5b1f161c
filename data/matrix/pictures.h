#pragma once

// An outgoing picture read into memory and put into the homeserver's media repository: the
// one road of new profile photos, group pictures and chat pictures.

#include "data/model/models.h"
#include "platform/matrix/client.h"

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

namespace matrix_chat_service {

struct PictureFile {
    QByteArray bytes;
    QString name;
    QString mimeType;
};

// The file's bytes, its name and its type (given, else guessed from the name and the first
// bytes); ChatException unknown when the file cannot be read.
PictureFile picture(const OutgoingFile& file);
// The mxc address of the uploaded picture.
QCoro::Task<QString> uploadPicture(std::shared_ptr<matrix::Client> client, PictureFile file);

}  // namespace matrix_chat_service
