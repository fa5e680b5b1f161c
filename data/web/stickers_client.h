#pragma once

// The client of the sticker routes of the maker's web API and of its GIF settings route.
// Every answer is kept in memory and revalidated with its entity tag; a change of
// access token forgets everything.

#include "data/model/chat_error.h"
#include "data/model/stickers.h"
#include "platform/http/http_client.h"

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QUrl>
#include <boost/json/fwd.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace stickers_client {

// How long a pack's state is trusted before it is asked for again with its entity tag.
inline constexpr std::chrono::seconds packFreshFor{600};

// The readers of the server's JSON; nothing when the value breaks a required rule.
std::optional<MediaFile> fileOf(const boost::json::value* value,
                                const std::optional<QString>& defaultType = std::nullopt);
std::optional<Sticker> stickerOf(const boost::json::value& value, const QString& pack,
                                 const std::optional<QString>& listedEmoji = std::nullopt);
std::optional<StickerPack> packOf(const boost::json::value& value, bool withStickers);
// Throws ChatException (unknown) for a body that is no object or no pack.
StickerPackState stateOf(const boost::json::value& value);
GifConfig gifConfigOf(const boost::json::object& value);

}  // namespace stickers_client

// Every failure is a ChatException with a message beginning "stickers: ";
// without a token, signInRejected and no message.
class StickersClient {
public:
    // Lets go of the connection; later calls fail as closed (in-flight ones finish).
    void close();
    using TokenRead = std::function<std::optional<QString>()>;
    using Clock = std::function<QDateTime()>;

    struct Options {
        QUrl base;  // the web API's /api/v1 when empty
        std::chrono::milliseconds timeout{20000};
        std::chrono::milliseconds packAge = stickers_client::packFreshFor;
        Clock now;                             // the system clock when empty
        std::shared_ptr<http::Client> client;  // one of its own when empty
    };

    explicit StickersClient(TokenRead token);
    StickersClient(TokenRead token, Options options);

    // Read once per account.
    [[nodiscard]] QCoro::Task<QMap<QString, Sticker>> emoji();
    [[nodiscard]] QCoro::Task<StickerCatalog> catalog();
    // Held for packAge, then revalidated; the name is asked for in lower case.
    [[nodiscard]] QCoro::Task<StickerPackState> pack(QString name);
    // A share link (any text with "/" or ":") or a bare pack name; never cached.
    [[nodiscard]] QCoro::Task<StickerPackState> add(QString text);
    // Read once per account; a refresh drops the held settings first.
    [[nodiscard]] QCoro::Task<GifConfig> gifConfig(bool refresh = false);

    // The failure for a refused status.
    static ChatException refused(int status, const std::optional<boost::json::value>& body);

    struct State;

private:
    std::shared_ptr<State> state_;
};
