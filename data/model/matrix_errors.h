#pragma once

// Matrix error codes as failure kinds, and the small name functions that sit beside them.

#include "data/model/chat_error.h"
#include "data/model/deployment.h"

#include <QString>

namespace matrix_errors {

// M_FORBIDDEN / M_UNAUTHORIZED are a refused sign-in only while signing in.
ChatError mapMatrixErrcode(const QString& errcode, bool signingIn);

// Codes that may mean the user is no longer in the chat, so the caller should check.
bool mayMeanNotInRoom(const QString& errcode);

// A text made safe as a cache file name: anything but A-Z, a-z, 0-9, '_' and '-' becomes '_'.
QString mediaCacheKey(const QString& text);

// A file name made safe to save: only the last path element, no control or reserved
// characters, never empty, "." or "..", at most 200 UTF-8 bytes with its extension kept.
QString safeFileName(const QString& name);

// What the user typed as a user id: a full id ("@...") only trimmed, else a local name on the server domain.
QString toUserId(const QString& typed, const QString& serverDomain = deployment::current().serverDomain);

}  // namespace matrix_errors
