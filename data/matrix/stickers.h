#pragma once

// The user's sticker shelf, kept in the account data com.ravlen.stickers so that every device
// shows the same one, and the calls that go straight on to the stickers and translation
// clients. Saves run one after another, each merged into the server's copy, so two quick saves
// never lose one and keys other clients wrote stay.

#include "data/matrix/core.h"
#include "data/model/stickers.h"
#include "data/model/translation.h"
#include "platform/async/serial_chain.h"

#include <QMap>
#include <QString>

#include <boost/json/object.hpp>

#include <memory>
#include <optional>

namespace matrix_chat_service {

// The shelf's keys as one content object ("v" 1 and the five lists).
boost::json::object stickerShelfContent(const StickerShelf& shelf);
// The shelf of a content; missing or mistyped keys give empty lists, refused elements are dropped.
StickerShelf stickerShelfOf(const boost::json::object* content);

}  // namespace matrix_chat_service

class Stickers : public std::enable_shared_from_this<Stickers> {
public:
    explicit Stickers(std::shared_ptr<Core> core);

    StickerShelf stickerShelf();
    QCoro::Task<void> saveStickerShelf(StickerShelf shelf);

    // Straight to the clients; their failures are ChatException already.
    QCoro::Task<StickerCatalog> stickerCatalog();
    QCoro::Task<StickerPackState> stickerPack(QString packName);
    QCoro::Task<StickerPackState> addStickerPack(QString linkOrName);
    QCoro::Task<QMap<QString, Sticker>> animatedEmojiStickers();
    QCoro::Task<GifConfig> gifConfig(bool refresh);
    QCoro::Task<Translation> translate(QString text, QString targetLanguage);

    // Guarded with the chat id; a chat without a room sends nothing (sticker_sending.cpp).
    QCoro::Task<void> sendSticker(QString chatId, Sticker sticker, std::optional<QString> replyTo);
    // Refused unless the GIF's address is a web address.
    QCoro::Task<void> sendGif(QString chatId, WebGif gif, std::optional<QString> replyTo);

    static inline const QString shelfType = QStringLiteral("com.ravlen.stickers");

    // The shelf last saved here and the account-data object current right after the save:
    // the saved shelf is answered until another object comes.
    std::optional<StickerShelf> shelf;
    matrix::AccountDataPtr shelfEvent;

private:
    QCoro::Task<void> write(StickerShelf shelf);
    QCoro::Task<void> sendContent(matrix::RoomPtr room, QString type, boost::json::object content,
                                  std::optional<QString> replyTo);

    std::shared_ptr<Core> core_;
    async::SerialChain shelfWrites_;
};
