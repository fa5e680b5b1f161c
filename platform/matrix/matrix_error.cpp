/*
 * Builds the library's two exception types; each keeps its text for what() and its fields for
 * callers.
 */
#include "platform/matrix/matrix_error.h"

using namespace Qt::StringLiterals;

namespace matrix {

namespace {
// Example: status 403, errcode M_FORBIDDEN and message "no" give "HTTP 403 M_FORBIDDEN: no"; an
// empty errcode gives "HTTP 403 : no".
std::string describe(int status, const QString& errcode, const QString& message) {
    const QString text = u"HTTP "_s + QString::number(status) + u' ' + errcode + u": "_s + message;
    return text.toStdString();
}
}  // namespace

MatrixError::MatrixError(int status, QString errcode, QString message,
                         std::optional<std::chrono::milliseconds> retryAfter)
    : std::runtime_error(describe(status, errcode, message)), status_(status), errcode_(std::move(errcode)),
      message_(std::move(message)), retryAfter_(retryAfter) {}

ClientError::ClientError(Kind kind, QString message)
    : std::runtime_error(message.toStdString()), kind_(kind), message_(std::move(message)) {}

}  // namespace matrix
