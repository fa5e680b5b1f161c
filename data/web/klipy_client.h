#pragma once

// The client of the outside GIF service for the composer's GIF panel: trending GIFs,
// search results page by page, the user's recent GIFs and the report of a shared GIF.
// Where to call and with which key comes from the GIF settings of the web API.

#include "data/model/stickers.h"
#include "platform/http/http_client.h"

#include <QHash>
#include <QString>
#include <boost/json/fwd.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace klipy_client {

// GIFs asked for per page.
inline constexpr int perPage = 24;
// The largest video a GIF may use before a smaller size is taken.
inline constexpr qint64 maxVideoBytes = 1048576;

// The GIF service's public API host of the deployment.
QString defaultApiHost();

// One GIF of an answer; nothing when it is unusable, an ad, or lacks a video or a preview.
std::optional<Gif> gifOf(const boost::json::value& value, const QStringList& mediaHosts);
// The bytes of a "data:" address; nothing when it is malformed.
std::optional<QByteArray> dataUriBytes(const QString& uri);

}  // namespace klipy_client

// Failures are ChatExceptions without a message, except a failure of the HTTP client
// (its text) and a refused status ("KLIPY " + status). The application key never
// appears in a message.
class KlipyClient {
public:
    // Gives the current GIF settings; with refresh true they are read anew from the web API.
    using ConfigRead = std::function<QCoro::Task<GifConfig>(bool refresh)>;

    struct Options {
        std::chrono::milliseconds timeout{15000};
        QString publicApiHost;                 // klipy_client::defaultApiHost() when empty
        std::shared_ptr<http::Client> client;  // one of its own when empty
    };

    explicit KlipyClient(ConfigRead config);
    KlipyClient(ConfigRead config, Options options);

    [[nodiscard]] QCoro::Task<GifResults> trending(int page);
    [[nodiscard]] QCoro::Task<GifResults> search(QString text, int page);
    [[nodiscard]] QCoro::Task<GifResults> recent();
    [[nodiscard]] QCoro::Task<void> shared(Gif gif, QString searchText);
    // Whether GIFs can be offered; a web API out of reach still counts as yes.
    [[nodiscard]] QCoro::Task<bool> available();
    // No request may be sent afterwards.
    void close();

    struct State;

private:
    std::shared_ptr<State> state_;
};
