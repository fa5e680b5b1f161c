#include "data/model/telegram_records.h"

#include <array>

using namespace Qt::StringLiterals;

namespace telegram_records {
namespace {
constexpr std::array<const char16_t*, 8> mediaNames = {u"photo", u"video", u"gif",   u"sticker",
                                                       u"voice", u"round", u"audio", u"file"};
}  // namespace

QString name(CommentMediaKind kind) {
    return QString::fromUtf16(mediaNames[static_cast<std::size_t>(kind)]);
}

std::optional<CommentMediaKind> commentMediaKindOf(const QString& name) {
    for (std::size_t i = 0; i < mediaNames.size(); ++i) {
        if (name == QStringView(mediaNames[i])) return static_cast<CommentMediaKind>(i);
    }
    return std::nullopt;
}

}  // namespace telegram_records

bool TelegramService::isLine() const {
    using K = TelegramServiceKind;
    switch (kind) {
    case K::groupCreated:
    case K::upgraded:
    case K::videoChatScheduled:
    case K::videoChatInvited:
    case K::videoChatStarted:
    case K::videoChatEnded:
    case K::videoChat:
    case K::autoDelete:
    case K::pinned:
    case K::unpinned:
    case K::kept:
    case K::unkept:
    case K::historySent:
    case K::joined:
    case K::joinedByLink:
    case K::joinedByRequest:
    case K::added:
    case K::left:
    case K::removed:
    case K::titleChanged:
    case K::photoChanged:
    case K::photoRemoved:
    case K::topicCreated:
    case K::topicEdited:
    case K::boost: return true;
    default: return false;
    }
}
