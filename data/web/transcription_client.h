#pragma once

// Speech to text for voice messages, video notes and audio files through the maker's
// web API. The server works in the background: an answer is final or a progress report,
// and the caller asks again until it is final. Only final answers are held.

#include "data/model/chat_error.h"
#include "data/model/transcription.h"
#include "platform/http/http_client.h"

#include <QHash>
#include <QString>
#include <QUrl>
#include <boost/json/fwd.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class TranscriptionClient {
public:
    // Lets go of the connection; later calls fail as closed (in-flight ones finish).
    void close();
    using TokenRead = std::function<std::optional<QString>()>;

    struct Options {
        QUrl base;  // the web API's /api/v1 when empty
        std::chrono::milliseconds timeout{45000};
        std::shared_ptr<http::Client> client;  // one of its own when empty
    };

    explicit TranscriptionClient(TokenRead token);
    TranscriptionClient(TokenRead token, Options options);

    // The media's content (mxc) address. Fails with ChatException: signInRejected (no token),
    // network ("transcribe: timeout" or the client's text) and the refusals.
    [[nodiscard]] QCoro::Task<Transcription> transcribe(QString media);

    static ChatException refused(int status, const std::optional<boost::json::value>& body,
                                 const http::Headers& headers);

    struct State;

private:
    std::shared_ptr<State> state_;
};
