#pragma once

// The Telegram account: sign-in through the bridge and what it brings.
// One topic of the chat service; the conventions of data/model/chat_service.h hold.

#include "data/model/bridges.h"
#include "data/model/service_records.h"
#include "data/model/service_topic.h"
#include "data/model/telegram_folders.h"

#include <QList>
#include <QString>

#include <optional>

class TelegramAccountService : public ServiceTopic {
public:
    // Sets up the bridge's device first; telegramAlreadyConnected and the other sign-in errors. (T)
    virtual Task<TelegramStep> telegramStart(std::optional<QString> reconnectId = std::nullopt) = 0;
    virtual Task<TelegramStep> telegramSubmit(TelegramStep step, QString input) = 0;  // the next step (T)
    virtual Task<void> telegramCancel(TelegramStep step) = 0;    // telegramLoginExpired is success (T)
    virtual Task<BridgeStatus> telegramStatus() = 0;             // (T)
    virtual Task<void> telegramDisconnect(QString loginId) = 0;  // (T)
    virtual Task<void> telegramEnsureBridgeDevice() = 0;         // (T)
    // Empty when the bridge offers no folders; telegramNoAccount without an account. (T)
    virtual Task<TelegramFolders> telegramFolders(std::optional<QString> account) = 0;
    // Asks the bridge to bring the chats of the folder ("tg-" and its number); unknown for
    // another id, telegramNoAccount when the bridge has no such account. (T)
    virtual Task<TelegramFolderPull> telegramPullFolder(QString folderId, std::optional<QString> account) = 0;
    // Reads the accounts' contacts into the contact book; true when something changed. (Q)
    virtual Task<bool> telegramRefreshContacts(QList<QString> accounts) = 0;
    virtual Task<QList<EmojiGroup>> telegramEmojiGroups() = 0;                                                 // (T)
    virtual Task<TelegramStickerSets> telegramStickerSets(std::optional<QString> account = std::nullopt) = 0;  // (T)
    // Starts exporting the chat's history; telegramExportBusy, telegramExportNoSpace. (T)
    virtual Task<TelegramExport> telegramExport(QString chatId, std::optional<QString> account) = 0;
    virtual Task<TelegramExport> telegramExportState(std::optional<QString> account) = 0;  // (T)
    virtual Task<TelegramExport> telegramExportStop(std::optional<QString> account) = 0;   // (T)
};
