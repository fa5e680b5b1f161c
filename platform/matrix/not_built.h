#pragma once

// Inside the library only: the failure of an operation whose file is not written yet.

#include "platform/matrix/matrix_error.h"

namespace matrix {
inline ClientError notBuilt(const char* what) {
    return ClientError(ClientError::Kind::badAnswer, QString::fromUtf8(what) + QStringLiteral(": not built yet"));
}
}  // namespace matrix
