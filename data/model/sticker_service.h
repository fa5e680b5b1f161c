#pragma once

// Stickers, sticker packs and GIFs.
// One topic of the chat service; the conventions of data/model/chat_service.h hold.

#include "data/model/service_topic.h"
#include "data/model/stickers.h"

#include <QMap>
#include <QString>

#include <optional>

class StickerService : public ServiceTopic {
public:
    // The shelf kept in account data, read again only when that changed. (-)
    virtual Task<StickerShelf> stickerShelf() = 0;
    virtual Task<void> saveStickerShelf(StickerShelf shelf) = 0;                                            // (G)
    virtual Task<StickerPackState> stickerPack(QString packName) = 0;                                       // (C)
    virtual Task<StickerCatalog> stickerCatalog() = 0;                                                      // (C)
    virtual Task<StickerPackState> addStickerPack(QString packName) = 0;                                    // (C)
    virtual Task<void> sendSticker(QString chatId, Sticker sticker, std::optional<QString> replyToId) = 0;  // (G+)
    virtual Task<void> sendGif(QString chatId, WebGif gif, std::optional<QString> replyToId) = 0;           // (G+)
    virtual Task<GifConfig> gifConfig(bool refresh = false) = 0;                                            // (C)
    virtual Task<QMap<QString, Sticker>> animatedEmojiStickers() = 0;  // by emoji (C)
};
