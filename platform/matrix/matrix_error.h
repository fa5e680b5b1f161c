#pragma once

#include <QString>
#include <chrono>
#include <optional>
#include <stdexcept>

namespace matrix {

// An error answer of the homeserver: any status outside 2xx, with its JSON body read.
// A missing "error" field gets a text of our own, so message is never empty.
class MatrixError : public std::runtime_error {
public:
    MatrixError(int status, QString errcode, QString message,
                std::optional<std::chrono::milliseconds> retryAfter = std::nullopt);

    int status() const { return status_; }
    const QString& errcode() const { return errcode_; }  // "M_FORBIDDEN"; "" when the body had none
    const QString& message() const { return message_; }
    std::optional<std::chrono::milliseconds> retryAfter() const { return retryAfter_; }

    // An upload the server refused for its size (413 or M_TOO_LARGE).
    bool isTooLarge() const { return status_ == 413 || errcode_ == u"M_TOO_LARGE"; }
    // The access token is no longer valid; soft_logout from the body.
    bool isUnknownToken() const { return errcode_ == u"M_UNKNOWN_TOKEN"; }
    bool softLogout() const { return softLogout_; }
    void setSoftLogout(bool soft) { softLogout_ = soft; }

private:
    int status_;
    QString errcode_;
    QString message_;
    std::optional<std::chrono::milliseconds> retryAfter_;
    bool softLogout_ = false;
};

// A failure of this library itself, not an answer of the server.
class ClientError : public std::runtime_error {
public:
    enum class Kind {
        notSignedIn,     // an operation that needs a session ran without one
        unknownRoom,     // the room is not known to the client
        encryptedRoom,   // sending into an encrypted room is not supported yet; nothing was sent
        badAnswer,       // the server's answer is not the JSON the route promises
        cancelled,       // the caller or a logout stopped the operation
        storeFailed,     // the local database refused a read or write
        fileTooLarge,    // an upload larger than the server's media configuration allows
        syncConnection,  // the sync loop could not reach the server (see SyncStatus)
    };
    ClientError(Kind kind, QString message);
    Kind kind() const { return kind_; }
    const QString& message() const { return message_; }

private:
    Kind kind_;
    QString message_;
};

}  // namespace matrix
