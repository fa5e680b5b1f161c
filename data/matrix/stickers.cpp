/*
 * Converts the sticker shelf to and from the JSON content of account data, and reads and saves it.
 * stickerShelf answers the shelf saved here for as long as the client's current account-data
 * object is the one recorded after that save; otherwise it parses the current object.
 * saveStickerShelf chains each write on shelfWrites_, so writes run one after another, each under
 * the core's guard. write reads the server's copy, lays the shelf keys over it, writes it back and
 * then records the result. The remaining methods pass straight through to the stickers and
 * translation clients.
 */
#include "data/matrix/stickers.h"

#include "data/matrix/account_writes.h"
#include "data/web/stickers_client.h"
#include "data/web/translation_client.h"
#include "platform/json/json.h"

using namespace Qt::StringLiterals;
namespace bj = boost::json;

namespace matrix_chat_service {

namespace {

bj::array namesJson(const QStringList& names) {
    bj::array out;
    for (const auto& name : names) out.push_back(json::toValue(name));
    return out;
}

bj::array refsJson(const QList<StickerRef>& refs) {
    bj::array out;
    for (const auto& ref : refs)
        out.push_back(bj::object{{"pack", json::toValue(ref.pack)}, {"id", json::toValue(ref.id)}});
    return out;
}

// Gives null when the key is missing or its value is not an array.
const bj::array* listAt(const bj::object& content, std::string_view key) {
    const auto* value = content.if_contains(key);
    return value ? value->if_array() : nullptr;
}

// Elements that are not strings, or are empty strings, are skipped.
QStringList namesOf(const bj::object& content, std::string_view key) {
    QStringList names;
    if (const auto* list = listAt(content, key))
        for (const auto& item : *list)
            if (item.is_string() && !item.get_string().empty()) names.append(json::toQString(item.get_string()));
    return names;
}

// An element is dropped unless it is an object with string pack and id values; any other keys in
// it are ignored.
QList<StickerRef> refsOf(const bj::object& content, std::string_view key) {
    QList<StickerRef> refs;
    if (const auto* list = listAt(content, key))
        for (const auto& item : *list) {
            const auto* object = item.if_object();
            const auto* pack = object ? object->if_contains("pack") : nullptr;
            const auto* id = object ? object->if_contains("id") : nullptr;
            if (!pack || !id || !pack->is_string() || !id->is_string()) continue;
            refs.append(StickerRef{json::toQString(pack->get_string()), json::toQString(id->get_string())});
        }
    return refs;
}

}  // namespace

bj::object stickerShelfContent(const StickerShelf& shelf) {
    bj::array faved;
    for (const auto& sticker : shelf.faved) faved.push_back(stickers::favedStickerJson(sticker));
    return bj::object{{"v", 1},
                      {"installed", namesJson(shelf.installed)},
                      {"recent", refsJson(shelf.recent)},
                      {"favorites", refsJson(shelf.favorites)},
                      {"emoji", namesJson(shelf.emoji)},
                      {"faved", std::move(faved)}};
}

// Null content gives an empty shelf, and a key of the wrong type, such as "installed" holding a
// string, gives an empty list for that key.
StickerShelf stickerShelfOf(const bj::object* content) {
    StickerShelf shelf;
    if (!content) return shelf;
    shelf.installed = namesOf(*content, "installed");
    shelf.emoji = namesOf(*content, "emoji");
    shelf.recent = refsOf(*content, "recent");
    shelf.favorites = refsOf(*content, "favorites");
    // A faved element is kept only when favedStickerOf accepts it.
    if (const auto* list = listAt(*content, "faved"))
        for (const auto& item : *list)
            if (auto sticker = stickers::favedStickerOf(item)) shelf.faved.append(std::move(*sticker));
    return shelf;
}

}  // namespace matrix_chat_service

Stickers::Stickers(std::shared_ptr<Core> core) : core_(std::move(core)) {}

StickerShelf Stickers::stickerShelf() {
    const auto event = core_->client->accountData(shelfType);
    // Any newer account-data object, such as one saved from another device and received by sync,
    // no longer matches. The cache is then dropped and the current object is parsed instead.
    if (shelf && event == shelfEvent) return *shelf;
    shelf.reset();
    shelfEvent.reset();
    return matrix_chat_service::stickerShelfOf(event ? &event->content : nullptr);
}

QCoro::Task<void> Stickers::saveStickerShelf(StickerShelf next) {
    // Holding a weak pointer means that if this object is gone before its turn in the chain comes,
    // that write does nothing.
    std::weak_ptr<Stickers> weak = weak_from_this();
    auto write = [weak, next]() -> QCoro::Task<void> {
        const auto self = weak.lock();
        if (!self) co_return;
        auto work = [self, next] { return self->write(next); };
        auto task = self->core_->guard(std::move(work));
        co_await std::move(task);
    };
    return shelfWrites_.run(std::move(write));
}

QCoro::Task<void> Stickers::write(StickerShelf next) {
    auto keep = shared_from_this();
    core_->me();
    // The server's copy, not the local one: another device may have saved meanwhile.
    auto reading = matrix_chat_service::serverAccountData(core_->client, shelfType);
    bj::object content = (co_await std::move(reading)).value_or(bj::object{});
    // Only the shelf's own keys are replaced, so keys written by other clients stay in the
    // content.
    for (const auto& item : matrix_chat_service::stickerShelfContent(next)) content[item.key()] = item.value();
    co_await matrix_chat_service::writeAccountData(core_->client, shelfType, std::move(content));
    // The cache is updated only after the write succeeds; if writeAccountData throws, the previous
    // cache stays as it was.
    shelfEvent = core_->client->accountData(shelfType);
    shelf = std::move(next);
}

QCoro::Task<StickerCatalog> Stickers::stickerCatalog() {
    return core_->stickers->catalog();
}
QCoro::Task<StickerPackState> Stickers::stickerPack(QString packName) {
    return core_->stickers->pack(std::move(packName));
}
QCoro::Task<StickerPackState> Stickers::addStickerPack(QString linkOrName) {
    return core_->stickers->add(std::move(linkOrName));
}
QCoro::Task<QMap<QString, Sticker>> Stickers::animatedEmojiStickers() {
    return core_->stickers->emoji();
}
QCoro::Task<GifConfig> Stickers::gifConfig(bool refresh) {
    return core_->stickers->gifConfig(refresh);
}
QCoro::Task<Translation> Stickers::translate(QString text, QString targetLanguage) {
    return core_->translation->translate(std::move(text), std::move(targetLanguage));
}
