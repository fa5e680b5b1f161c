/*
 * Converts ChatNetwork to its lowercase name and back. A value outside the enum names as "ravlen",
 * and networkFromName searches the four values through name(), so any unknown or differently cased
 * name gives nothing.
 */
#include "data/model/chat_enums.h"

using namespace Qt::StringLiterals;

namespace chat_enums {

QString name(ChatNetwork network) {
    switch (network) {
    case ChatNetwork::ravlen: return u"ravlen"_s;
    case ChatNetwork::telegram: return u"telegram"_s;
    case ChatNetwork::whatsapp: return u"whatsapp"_s;
    case ChatNetwork::instagram: return u"instagram"_s;
    }
    return u"ravlen"_s;
}

std::optional<ChatNetwork> networkFromName(const QString& name) {
    for (auto network : {ChatNetwork::ravlen, ChatNetwork::telegram, ChatNetwork::whatsapp, ChatNetwork::instagram}) {
        if (chat_enums::name(network) == name) return network;
    }
    return std::nullopt;
}

}  // namespace chat_enums
