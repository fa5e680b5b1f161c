#pragma once

// The folders the screens show: the stored folders document completed with the
// preset folder of every bridged network that has chats and one folder per extra
// account; and changes that show at once while they are written to the server.

#include "data/model/chat_folders.h"
#include "data/providers/bridge_controllers.h"
#include "data/providers/providers.h"
#include "data/stores/kept_stores.h"
#include "platform/providers/provider.h"

#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

// The pending folders: the folders as they will be once every change in progress has
// been written; none when no change is in progress.
class FolderChanges final : public prov::Notifier<std::optional<ChatFolders>>,
                            public std::enable_shared_from_this<FolderChanges> {
public:
    using Change = std::function<ChatFolders(const ChatFolders&)>;

    explicit FolderChanges(prov::Ref ref) : Notifier(std::nullopt), ref_(std::move(ref)) {}

    // Shows the change at once and writes it applied to the server's latest document.
    // Fails with the writing's failure; the pending folders stay until the last
    // overlapping change has ended.
    QCoro::Task<void> change(Change change);

    int changesInProgress() const { return inProgress_; }

private:
    static QCoro::Task<void> run(std::shared_ptr<FolderChanges> self, Change change);

    prov::Ref ref_;
    int inProgress_ = 0;
};

namespace providers {

// The stored document; none when the account has none.
extern const prov::StreamProvider<std::optional<ChatFolders>> storedFoldersProvider;
extern const prov::NotifierProvider<FolderChanges> folderChangesProvider;
// The pending folders when there are any, else the shown form of the settled stored document.
extern const prov::Provider<ChatFolders> foldersProvider;

// Whether the settled chat list (empty while none) has a chat on the network.
extern const prov::Provider<bool> hasTelegramChatsProvider;
extern const prov::Provider<bool> hasWhatsAppChatsProvider;
extern const prov::Provider<bool> hasInstagramChatsProvider;
// The pins a new preset folder of the network starts with.
extern const prov::Provider<QStringList> telegramPinsProvider;
extern const prov::Provider<QStringList> whatsappPinsProvider;
extern const prov::Provider<QStringList> instagramPinsProvider;

// A memory store of empty Telegram folders until start-up overrides it.
extern const prov::Provider<std::shared_ptr<TelegramFoldersStore>> telegramFoldersStoreProvider;

// The ids of the network's chats pinned on the main tab of the default folders, in pin order.
QStringList bridgePins(const std::optional<QList<ChatSummary>>& chats, ChatNetwork network);

// How shownFolders gets the other providers' values: watched inside a provider,
// read inside a change.
enum class Getting { watch, read };
ChatFolders shownFolders(const std::optional<ChatFolders>& stored, const prov::Ref& ref, Getting getting);

}  // namespace providers
