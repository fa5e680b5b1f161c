#pragma once

// The user's chat folders and the options of the main chat list: one JSON
// document kept as the account data com.ravlen.chat_folders, so every device
// shows the same folders. Also the preset folders added once when a bridged
// network shows up, and the extra folders of a network with several accounts.
//
// ChatFolders and ChatFolder have no value equality on purpose: every newly
// built or read document counts as a change for those who watch it. Keys and
// entries this code does not know are carried and written back unchanged.

#include "data/model/chat_enums.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include <functional>
#include <optional>
#include <set>

// The kinds and networks of chats a folder can include, in their fixed order.
enum class FolderChatType { contacts, nonContacts, groups, bots, ravlen, telegram, whatsapp, instagram };

// What a folder leaves out, in their fixed order.
enum class FolderExclusion { muted, read, archived, ravlen, telegram, whatsapp, instagram };

// The ready-made folders; each one's id is also its folder's id.
enum class FolderPreset { telegram, whatsapp, instagram, personal, groups, unread, ravlen, agent };

struct ChatFolder {
    QString id;                      // non-empty, never "all"
    std::optional<QString> account;  // the bridged account the folder is bound to
    QString name;                    // empty for preset folders
    std::set<FolderChatType> include;
    std::set<FolderExclusion> exclude;
    QStringList chats;  // by hand, every pinned id too
    QStringList excludedChats;
    QStringList pinned;            // top first
    QStringList otherIncludeKeys;  // unknown "include" texts, in their order
    QStringList otherExcludeKeys;
    boost::json::object extraKeys;

    static constexpr int maxChats = 200;
    static constexpr int maxExcludedChats = 200;
    static constexpr int maxPinned = 100;

    [[nodiscard]] static std::optional<ChatFolder> tryParse(const boost::json::value& value);
    boost::json::object toJson() const;

    // The fields a copy may change; `account` yields the new account so that
    // a copy can also drop it.
    struct Changes {
        std::optional<QString> name = {};
        std::optional<std::set<FolderChatType>> include = {};
        std::optional<std::set<FolderExclusion>> exclude = {};
        std::optional<QStringList> chats = {};
        std::optional<QStringList> excludedChats = {};
        std::optional<QStringList> pinned = {};
        std::function<std::optional<QString>()> account = {};
    };
    ChatFolder copyWith(const Changes& changes) const;

    std::optional<FolderPreset> preset() const;

    // Adds by hand (up to the limit) and takes the added ones off the excluded list.
    ChatFolder addChats(const QStringList& ids) const;
    // Excludes (up to the limit) and takes the ids off the chats and the pins.
    ChatFolder removeChats(const QStringList& ids) const;
};

struct ChatFolders {
    QList<ChatFolder> folders;  // the order of the tabs, ids unique
    QStringList presets;        // ids added once; never added again automatically
    bool showTelegramOnMain = false;
    bool showWhatsAppOnMain = false;
    bool showInstagramOnMain = false;
    bool keepArchivedUnmuted = false;
    bool keepArchivedInFolders = false;
    QStringList mainChats;  // bridged chats picked for the main list
    bool divideMainByNetwork = false;
    QStringList mainSectionsOrder;
    QStringList mainSectionsFolded;
    qint64 version = 1;             // "v"; a newer one is not written over
    boost::json::object extraKeys;  // holds "telegram_order"
    boost::json::array unparsedFolders;

    static constexpr int maxFolders = 30;
    static constexpr int maxMainChats = 200;
    static constexpr int maxSectionIds = 32;
    static constexpr int maxTelegramOrder = 120;

    // Never fails: wrong types give their defaults.
    [[nodiscard]] static ChatFolders fromJson(const boost::json::object& document);
    boost::json::object toJson() const;

    struct Changes {
        std::optional<QList<ChatFolder>> folders = {};
        std::optional<QStringList> presets = {};
        std::optional<bool> showTelegramOnMain = {};
        std::optional<bool> showWhatsAppOnMain = {};
        std::optional<bool> showInstagramOnMain = {};
        std::optional<bool> keepArchivedUnmuted = {};
        std::optional<bool> keepArchivedInFolders = {};
        std::optional<QStringList> mainChats = {};
        std::optional<bool> divideMainByNetwork = {};
        std::optional<QStringList> mainSectionsOrder = {};
        std::optional<QStringList> mainSectionsFolded = {};
    };
    ChatFolders copyWith(const Changes& changes) const;

    std::optional<ChatFolder> folder(const QString& id) const;
    bool canAddFolder() const;
    // Replaces the folder with the same id in place, else appends it while
    // there is room.
    ChatFolders withFolder(const ChatFolder& folder) const;
    // Leaves `presets` alone, so a removed preset folder does not come back.
    ChatFolders without(const QString& id) const;
    ChatFolders reordered(const QStringList& ids) const;
    // "f" + a random base-36 number, never "all", a preset id or one in use.
    // `draw` stands in for the random source in tests.
    QString newFolderId(const std::function<quint32()>& draw = {}) const;
    ChatFolders withMainChats(const QStringList& ids, bool add) const;
    bool isMainSectionFolded(const QString& id) const;
    ChatFolders withMainSectionFolded(const QString& id, bool folded) const;
    ChatFolders withMainSectionsOrder(const QStringList& ids) const;
    // The tab order of one Telegram account's folders (none: the unbound tab).
    ChatFolders withTelegramOrder(const std::optional<QString>& account, const QStringList& ids) const;
    std::optional<QStringList> telegramOrder(const std::optional<QString>& account) const;
};

// One account on a bridged network.
struct NetworkAccount {
    QString id;    // the bridged account id chats carry
    QString name;  // may be empty

    bool operator==(const NetworkAccount&) const = default;
};

namespace chat_folders {

QString key(FolderChatType type);
std::optional<FolderChatType> chatTypeByKey(const QString& key);
QString key(FolderExclusion exclusion);
std::optional<FolderExclusion> exclusionByKey(const QString& key);
QString presetId(FolderPreset preset);
std::optional<FolderPreset> presetById(const QString& id);

ChatFolder presetFolder(FolderPreset preset);

// The default document (personal, groups, unread) when nothing is stored, and
// the folder of each bridged network the first time it has chats.
ChatFolders withPresets(const std::optional<ChatFolders>& stored, bool hasInstagram, bool hasTelegram, bool hasWhatsApp,
                        const QStringList& instagramPins, const QStringList& telegramPins,
                        const QStringList& whatsappPins);

// Binds the network folder to an account and keeps one folder per further
// account; `accounts` is none while the bridge has not reported them.
ChatFolders withAccounts(const ChatFolders& folders, ChatNetwork network,
                         const std::optional<QList<NetworkAccount>>& accounts, bool note = false);

std::optional<ChatNetwork> folderNetwork(const ChatFolder& folder);
// The network of a per-account folder id ("telegram:<account>").
std::optional<ChatNetwork> accountFolderNetwork(const QString& id);

// First occurrences, in their order.
QStringList unique(const QStringList& values);
// The non-empty texts of an array; empty for anything else.
QStringList strings(const boost::json::value* value);
// unique(strings(value)), the first 32.
QStringList sectionIds(const boost::json::value* value);

}  // namespace chat_folders
