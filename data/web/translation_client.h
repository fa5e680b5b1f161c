#pragma once

// Translation of a text into a target language: the public translation endpoint is
// asked first (it needs no account); the maker's web API only when that gives nothing.
// Answers are held in memory for the signed-in account. No text is ever logged.

#include "data/model/chat_error.h"
#include "data/model/translation.h"
#include "platform/http/http_client.h"

#include <QHash>
#include <QPair>
#include <QString>
#include <QUrl>
#include <boost/json/fwd.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace translation_client {

// Longest text translated, in UTF-16 code units, counted before trimming.
inline constexpr int maxLength = 4000;

// The public endpoint on the deployment's translation host; empty when the deployment names none.
QUrl defaultPublicEndpoint();

}  // namespace translation_client

class TranslationClient {
public:
    // Lets go of the connection; later calls fail as closed (in-flight ones finish).
    void close();
    using TokenRead = std::function<std::optional<QString>()>;

    struct Options {
        QUrl base;                                       // the web API's /api/v1 when empty
        std::optional<QUrl> publicEndpoint;              // translation_client::defaultPublicEndpoint() when none
        std::chrono::milliseconds timeout{20000};        // the web API
        std::chrono::milliseconds publicTimeout{10000};  // the public endpoint
        std::shared_ptr<http::Client> client;            // one of its own when empty
    };

    explicit TranslationClient(TokenRead token);
    TranslationClient(TokenRead token, Options options);

    // Fails with ChatException: signInRejected (no token), translationFailed ("translate: size",
    // "translate: body", refusals), network, notAllowed, rateLimited.
    [[nodiscard]] QCoro::Task<Translation> translate(QString text, QString targetLanguage);
    // The public endpoint alone; any trouble there gives nothing.
    [[nodiscard]] QCoro::Task<std::optional<Translation>> fromGoogle(QString text, QString targetLanguage);

    // The failure for a refusal of the web API.
    static ChatException refused(int status, const std::optional<boost::json::value>& body,
                                 const http::Headers& headers);

    struct State;

private:
    std::shared_ptr<State> state_;
};
