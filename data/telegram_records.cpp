/*
 * Sorts Telegram service record kinds into line records and the rest.
 */
#include "data/telegram_records.h"

bool TelegramService::isLine() const {
    using K = TelegramServiceKind;
    switch (kind) {
    case K::groupCreated: case K::upgraded: case K::videoChatScheduled: case K::videoChatInvited:
    case K::videoChatStarted: case K::videoChatEnded: case K::videoChat: case K::autoDelete: case K::pinned:
    case K::unpinned: case K::kept: case K::unkept: case K::historySent: case K::joined: case K::joinedByLink:
    case K::joinedByRequest: case K::added: case K::left: case K::removed: case K::titleChanged:
    case K::photoChanged: case K::photoRemoved: case K::topicCreated: case K::topicEdited: case K::boost:
        return true;
    // Any kind not listed in the cases above is not a line record.
    default:
        return false;
    }
}
