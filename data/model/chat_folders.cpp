/*
 * Holds the user's chat folders and main-list settings as an editable value and converts it to and
 * from a JSON document. Parsing keeps what it does not understand (unknown keys, unknown include
 * or exclude keys, and folders that fail to parse or repeat an id) so that writing the document
 * back loses nothing. Every edit on ChatFolder or ChatFolders returns a changed copy and keeps the
 * size caps. withPresets adds network preset folders once per network, and withAccounts then
 * splits a network folder into one folder per account, with ids of the form network:account.
 */
#include "data/model/chat_folders.h"

#include "platform/json/json.h"

#include <QRandomGenerator>
#include <QSet>

#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;

namespace {

// Every value of each enum, used by the ByKey and presetById lookups; a value missing here could
// never be read back.
constexpr std::array allChatTypes{FolderChatType::contacts, FolderChatType::nonContacts, FolderChatType::groups,
                                  FolderChatType::bots,     FolderChatType::ravlen,      FolderChatType::telegram,
                                  FolderChatType::whatsapp, FolderChatType::instagram};
constexpr std::array allExclusions{FolderExclusion::muted,    FolderExclusion::read,     FolderExclusion::archived,
                                   FolderExclusion::ravlen,   FolderExclusion::telegram, FolderExclusion::whatsapp,
                                   FolderExclusion::instagram};
constexpr std::array allPresets{FolderPreset::telegram, FolderPreset::whatsapp, FolderPreset::instagram,
                                FolderPreset::personal, FolderPreset::groups,   FolderPreset::unread,
                                FolderPreset::ravlen,   FolderPreset::agent};

// Id of the main list; it is never accepted as a folder id and never generated.
const QString reservedMainId = u"all"_s;

boost::json::array toArray(const QStringList& list) {
    boost::json::array a;
    a.reserve(list.size());
    for (const auto& s : list) a.push_back(json::toValue(s));
    return a;
}

QStringList removeAll(QStringList list, const QSet<QString>& ids) {
    list.removeIf([&](const QString& s) { return ids.contains(s); });
    return list;
}

QStringList firstN(QStringList list, int n) {
    if (list.size() > n) list.resize(n);
    return list;
}

// The first `n` characters counted in code points; a pair is never split.
QString firstCodePoints(const QString& text, int n) {
    // Advances one code unit per code point, or two for a valid surrogate pair; a lone surrogate
    // counts as one point. With "a", an emoji and "b" and n of 2, units reaches 1 then 3, so the
    // result is "a" plus the emoji.
    int units = 0;
    for (int points = 0; points < n && units < text.size(); ++points)
        units += (text.at(units).isHighSurrogate() && units + 1 < text.size() && text.at(units + 1).isLowSurrogate())
                     ? 2
                     : 1;
    return text.left(units);
}

// Index of the first folder with that id, or -1.
int indexOfFolder(const QList<ChatFolder>& folders, const QString& id) {
    for (int i = 0; i < folders.size(); ++i)
        if (folders[i].id == id) return i;
    return -1;
}

std::optional<FolderPreset> networkPreset(ChatNetwork network) {
    switch (network) {
    case ChatNetwork::telegram: return FolderPreset::telegram;
    case ChatNetwork::whatsapp: return FolderPreset::whatsapp;
    case ChatNetwork::instagram: return FolderPreset::instagram;
    case ChatNetwork::ravlen: return std::nullopt;
    }
    return std::nullopt;
}

FolderChatType networkChatType(ChatNetwork network) {
    switch (network) {
    case ChatNetwork::whatsapp: return FolderChatType::whatsapp;
    case ChatNetwork::instagram: return FolderChatType::instagram;
    case ChatNetwork::telegram: return FolderChatType::telegram;
    case ChatNetwork::ravlen: return FolderChatType::ravlen;
    }
    return FolderChatType::ravlen;
}

// Label for account folders without a name; empty for ravlen, which has no such folders.
QString networkLabel(ChatNetwork network) {
    switch (network) {
    case ChatNetwork::telegram: return u"Telegram"_s;
    case ChatNetwork::whatsapp: return u"WhatsApp"_s;
    case ChatNetwork::instagram: return u"Instagram"_s;
    case ChatNetwork::ravlen: return {};
    }
    return {};
}

// Used when nothing is stored: personal, groups and unread folders, each id also recorded in
// presets.
ChatFolders defaultDocument() {
    ChatFolders d;
    for (auto p : {FolderPreset::personal, FolderPreset::groups, FolderPreset::unread}) {
        d.folders.append(chat_folders::presetFolder(p));
        d.presets.append(chat_folders::presetId(p));
    }
    return d;
}

}  // namespace

// ---- ChatFolder ----

std::optional<ChatFolder> ChatFolder::tryParse(const boost::json::value& value) {
    // Rejects anything that is not an object, lacks a non-empty string id, or has the id "all";
    // fromJson keeps rejected entries raw.
    const auto* o = value.if_object();
    if (!o) return std::nullopt;
    const auto id = json::readString(*o, "id");
    if (!id.ok() || id.value->isEmpty() || *id.value == reservedMainId) return std::nullopt;

    ChatFolder f;
    f.id = *id.value;
    f.name = json::readString(*o, "name").valueOr(QString());
    // Known include keys go into the set; other strings are kept as text so that toJson writes
    // them back.
    for (const auto& text : chat_folders::strings(o->if_contains("include"))) {
        if (const auto type = chat_folders::chatTypeByKey(text)) f.include.insert(*type);
        else f.otherIncludeKeys.append(text);
    }
    for (const auto& text : chat_folders::strings(o->if_contains("exclude"))) {
        if (const auto exclusion = chat_folders::exclusionByKey(text)) f.exclude.insert(*exclusion);
        else f.otherExcludeKeys.append(text);
    }
    f.pinned = chat_folders::unique(chat_folders::strings(o->if_contains("pinned")));
    // Every pinned chat is one of the folder's chats.
    f.chats = chat_folders::unique(chat_folders::strings(o->if_contains("chats")) + f.pinned);
    f.excludedChats = chat_folders::unique(chat_folders::strings(o->if_contains("excluded_chats")));
    const auto account = json::readString(*o, "account");
    // An empty account string counts as none.
    if (account.ok() && !account.value->isEmpty()) f.account = *account.value;

    static const std::set<std::string_view> known{"id",    "name",           "include", "exclude",
                                                  "chats", "excluded_chats", "pinned",  "account"};
    // Every key outside the known set is kept as it is in extraKeys.
    for (const auto& kv : *o)
        if (!known.contains(std::string_view(kv.key()))) f.extraKeys[kv.key()] = kv.value();
    return f;
}

boost::json::object ChatFolder::toJson() const {
    // Starts from the kept extra keys and overwrites the known ones; in each list, enum keys are
    // written before the kept unknown text keys.
    boost::json::object o = extraKeys;
    o["id"] = json::toValue(id);
    o["name"] = json::toValue(name);
    boost::json::array includes;
    for (auto t : include) includes.push_back(json::toValue(chat_folders::key(t)));
    for (const auto& k : otherIncludeKeys) includes.push_back(json::toValue(k));
    o["include"] = std::move(includes);
    boost::json::array excludes;
    for (auto e : exclude) excludes.push_back(json::toValue(chat_folders::key(e)));
    for (const auto& k : otherExcludeKeys) excludes.push_back(json::toValue(k));
    o["exclude"] = std::move(excludes);
    o["chats"] = toArray(chats);
    o["excluded_chats"] = toArray(excludedChats);
    o["pinned"] = toArray(pinned);
    // account is omitted, not written as null, when unset.
    if (account) o["account"] = json::toValue(*account);
    return o;
}

ChatFolder ChatFolder::copyWith(const Changes& changes) const {
    auto next = *this;
    if (changes.name) next.name = *changes.name;
    if (changes.include) next.include = *changes.include;
    if (changes.exclude) next.exclude = *changes.exclude;
    if (changes.chats) next.chats = *changes.chats;
    if (changes.excludedChats) next.excludedChats = *changes.excludedChats;
    if (changes.pinned) next.pinned = *changes.pinned;
    // account in Changes is a callable, so a change can clear the binding as well as set it;
    // withAccounts relies on this.
    if (changes.account) next.account = changes.account();
    return next;
}

std::optional<FolderPreset> ChatFolder::preset() const {
    return chat_folders::presetById(id);
}

// Ids already among the chats count as added. New ones are appended only while there are fewer
// than maxChats, and an id that did not fit stays in excludedChats. All added ids leave
// excludedChats.
ChatFolder ChatFolder::addChats(const QStringList& ids) const {
    auto next = *this;
    QSet<QString> added;
    for (const auto& id : ids) {
        if (next.chats.contains(id)) {
            added.insert(id);
        } else if (next.chats.size() < maxChats) {
            next.chats.append(id);
            added.insert(id);
        }
    }
    next.excludedChats = removeAll(next.excludedChats, added);
    return next;
}

ChatFolder ChatFolder::removeChats(const QStringList& ids) const {
    auto next = *this;
    // Each id is excluded unless it is already excluded or the list is full, but it leaves chats
    // and pinned regardless of the cap.
    for (const auto& id : ids)
        if (!next.excludedChats.contains(id) && next.excludedChats.size() < maxExcludedChats)
            next.excludedChats.append(id);
    const QSet<QString> removed(ids.begin(), ids.end());
    next.chats = removeAll(next.chats, removed);
    next.pinned = removeAll(next.pinned, removed);
    return next;
}

// ---- ChatFolders ----

ChatFolders ChatFolders::fromJson(const boost::json::object& o) {
    ChatFolders d;
    // A missing v reads as 1.
    d.version = json::readInt(o, "v").valueOr(1);
    if (const auto* list = json::readArray(o, "folders")) {
        QSet<QString> seen;
        for (const auto& entry : *list) {
            auto folder = ChatFolder::tryParse(entry);
            // An entry that fails tryParse, or a second folder with an id already seen, goes to
            // unparsedFolders unchanged: with two folders f1, the second is kept raw.
            if (folder && !seen.contains(folder->id)) {
                seen.insert(folder->id);
                d.folders.append(std::move(*folder));
            } else {
                d.unparsedFolders.push_back(entry);
            }
        }
    }
    d.presets = chat_folders::unique(chat_folders::strings(o.if_contains("presets")));
    // Flags are read with json::isTrue, so only a stored true sets them.
    d.showTelegramOnMain = json::isTrue(o, "show_telegram_on_main");
    d.showWhatsAppOnMain = json::isTrue(o, "show_whatsapp_on_main");
    d.showInstagramOnMain = json::isTrue(o, "show_instagram_on_main");
    d.keepArchivedUnmuted = json::isTrue(o, "keep_archived_unmuted");
    d.keepArchivedInFolders = json::isTrue(o, "keep_archived_in_folders");
    d.mainChats = chat_folders::unique(chat_folders::strings(o.if_contains("main_chats")));
    d.divideMainByNetwork = json::isTrue(o, "divide_main_by_network");
    // Section ids are deduplicated and capped at maxSectionIds.
    d.mainSectionsOrder = chat_folders::sectionIds(o.if_contains("main_sections_order"));
    d.mainSectionsFolded = chat_folders::sectionIds(o.if_contains("main_sections_folded"));

    static const std::set<std::string_view> known{"v",
                                                  "folders",
                                                  "presets",
                                                  "show_telegram_on_main",
                                                  "show_whatsapp_on_main",
                                                  "show_instagram_on_main",
                                                  "keep_archived_unmuted",
                                                  "keep_archived_in_folders",
                                                  "main_chats",
                                                  "divide_main_by_network",
                                                  "main_sections_order",
                                                  "main_sections_folded"};
    for (const auto& kv : o)
        if (!known.contains(std::string_view(kv.key()))) d.extraKeys[kv.key()] = kv.value();
    return d;
}

boost::json::object ChatFolders::toJson() const {
    boost::json::object o = extraKeys;
    // v is always written as 1, whatever version was read.
    o["v"] = 1;
    boost::json::array list;
    for (const auto& f : folders) list.push_back(f.toJson());
    // Raw entries follow the parsed folders, so a round trip can move them to the end.
    for (const auto& raw : unparsedFolders) list.push_back(raw);
    o["folders"] = std::move(list);
    o["presets"] = toArray(presets);
    // These five flags are always written; the fields below are written only when non-empty or
    // set.
    o["show_telegram_on_main"] = showTelegramOnMain;
    o["show_whatsapp_on_main"] = showWhatsAppOnMain;
    o["show_instagram_on_main"] = showInstagramOnMain;
    o["keep_archived_unmuted"] = keepArchivedUnmuted;
    o["keep_archived_in_folders"] = keepArchivedInFolders;
    if (!mainChats.isEmpty()) o["main_chats"] = toArray(mainChats);
    if (divideMainByNetwork) o["divide_main_by_network"] = true;
    if (!mainSectionsOrder.isEmpty()) o["main_sections_order"] = toArray(mainSectionsOrder);
    if (!mainSectionsFolded.isEmpty()) o["main_sections_folded"] = toArray(mainSectionsFolded);
    return o;
}

ChatFolders ChatFolders::copyWith(const Changes& c) const {
    auto next = *this;
    if (c.folders) next.folders = *c.folders;
    if (c.presets) next.presets = *c.presets;
    if (c.showTelegramOnMain) next.showTelegramOnMain = *c.showTelegramOnMain;
    if (c.showWhatsAppOnMain) next.showWhatsAppOnMain = *c.showWhatsAppOnMain;
    if (c.showInstagramOnMain) next.showInstagramOnMain = *c.showInstagramOnMain;
    if (c.keepArchivedUnmuted) next.keepArchivedUnmuted = *c.keepArchivedUnmuted;
    if (c.keepArchivedInFolders) next.keepArchivedInFolders = *c.keepArchivedInFolders;
    if (c.mainChats) next.mainChats = *c.mainChats;
    if (c.divideMainByNetwork) next.divideMainByNetwork = *c.divideMainByNetwork;
    if (c.mainSectionsOrder) next.mainSectionsOrder = *c.mainSectionsOrder;
    if (c.mainSectionsFolded) next.mainSectionsFolded = *c.mainSectionsFolded;
    return next;
}

std::optional<ChatFolder> ChatFolders::folder(const QString& id) const {
    const int i = indexOfFolder(folders, id);
    if (i < 0) return std::nullopt;
    return folders[i];
}

bool ChatFolders::canAddFolder() const {
    return folders.size() < maxFolders;
}

// Replaces the folder with the same id in place, or else appends it if canAddFolder allows. When
// there is no room the copy is unchanged.
ChatFolders ChatFolders::withFolder(const ChatFolder& folder) const {
    auto next = *this;
    const int i = indexOfFolder(folders, folder.id);
    if (i >= 0) next.folders[i] = folder;
    else if (canAddFolder()) next.folders.append(folder);
    return next;
}

ChatFolders ChatFolders::without(const QString& id) const {
    auto next = *this;
    next.folders.removeIf([&](const ChatFolder& f) { return f.id == id; });
    return next;
}

// Known ids from the list come first in list order, with duplicates and unknown ids skipped, then
// the remaining folders in their old order. Folders A, B, C with ids [C, X, A, C] give C, A, B.
ChatFolders ChatFolders::reordered(const QStringList& ids) const {
    QList<ChatFolder> ordered;
    QList<bool> taken(folders.size(), false);
    for (const auto& id : chat_folders::unique(ids)) {
        const int i = indexOfFolder(folders, id);
        if (i < 0) continue;
        ordered.append(folders[i]);
        taken[i] = true;
    }
    for (int i = 0; i < folders.size(); ++i)
        if (!taken[i]) ordered.append(folders[i]);
    auto next = *this;
    next.folders = std::move(ordered);
    return next;
}

QString ChatFolders::newFolderId(const std::function<quint32()>& draw) const {
    // Numbers come from draw when it is given, or else from the global generator.
    const auto next = [&] { return draw ? draw() : QRandomGenerator::global()->generate(); };
    for (;;) {
        // The id is 'f' plus the number in base 36, so 35 gives "fz". It is drawn again until it
        // is not "all", a preset id or an existing folder id.
        const QString id = u'f' + QString::number(next(), 36);
        if (id != reservedMainId && !chat_folders::presetById(id) && indexOfFolder(folders, id) < 0) return id;
    }
}

ChatFolders ChatFolders::withMainChats(const QStringList& ids, bool add) const {
    auto next = *this;
    // The ids are removed first. When adding, they are appended at the end in the given order and
    // the list is cut to maxMainChats, so existing entries win over new ones: [a, b] with [b, c]
    // gives [a, b, c] when adding and [a] when removing.
    next.mainChats = removeAll(mainChats, QSet<QString>(ids.begin(), ids.end()));
    if (add) next.mainChats = firstN(next.mainChats + chat_folders::unique(ids), maxMainChats);
    return next;
}

bool ChatFolders::isMainSectionFolded(const QString& id) const {
    return mainSectionsFolded.contains(id);
}

ChatFolders ChatFolders::withMainSectionFolded(const QString& id, bool folded) const {
    // Already in the wanted state: an unchanged copy. Folding appends the id, and if the list is
    // already at maxSectionIds the cap cuts it off again.
    if (isMainSectionFolded(id) == folded) return *this;
    auto next = *this;
    if (folded) next.mainSectionsFolded = firstN(mainSectionsFolded + QStringList{id}, maxSectionIds);
    else next.mainSectionsFolded.removeAll(id);
    return next;
}

ChatFolders ChatFolders::withMainSectionsOrder(const QStringList& ids) const {
    auto next = *this;
    // Given ids first, then the old order without them, capped: old [x, y, z] with [z] gives [z,
    // x, y].
    const QStringList given = chat_folders::unique(ids);
    next.mainSectionsOrder =
        firstN(given + removeAll(mainSectionsOrder, QSet<QString>(given.begin(), given.end())), maxSectionIds);
    return next;
}

ChatFolders ChatFolders::withTelegramOrder(const std::optional<QString>& account, const QStringList& ids) const {
    boost::json::object order;
    // Kept in extraKeys under telegram_order as an object keyed by account id, with "" for no
    // account; entries of other accounts are kept.
    if (const auto* stored = json::readObject(extraKeys, "telegram_order")) order = *stored;
    order[json::fromQString(account.value_or(QString()))] =
        toArray(firstN(chat_folders::unique(ids), maxTelegramOrder));
    auto next = *this;
    next.extraKeys["telegram_order"] = std::move(order);
    return next;
}

std::optional<QStringList> ChatFolders::telegramOrder(const std::optional<QString>& account) const {
    const auto* order = json::readObject(extraKeys, "telegram_order");
    if (!order) return std::nullopt;
    // Nothing when there is no order object or the account's entry is not an array.
    const auto* entry = order->if_contains(json::fromQString(account.value_or(QString())));
    if (!entry || !entry->is_array()) return std::nullopt;
    return chat_folders::strings(entry);
}

// ---- free functions ----

namespace chat_folders {

QString key(FolderChatType type) {
    switch (type) {
    case FolderChatType::contacts: return u"contacts"_s;
    case FolderChatType::nonContacts: return u"non_contacts"_s;
    case FolderChatType::groups: return u"groups"_s;
    case FolderChatType::bots: return u"bots"_s;
    case FolderChatType::ravlen: return u"ravlen"_s;
    case FolderChatType::telegram: return u"telegram"_s;
    case FolderChatType::whatsapp: return u"whatsapp"_s;
    case FolderChatType::instagram: return u"instagram"_s;
    }
    return {};
}

// Linear search through allChatTypes, matching key() exactly.
std::optional<FolderChatType> chatTypeByKey(const QString& text) {
    for (auto t : allChatTypes)
        if (key(t) == text) return t;
    return std::nullopt;
}

QString key(FolderExclusion exclusion) {
    switch (exclusion) {
    case FolderExclusion::muted: return u"muted"_s;
    case FolderExclusion::read: return u"read"_s;
    case FolderExclusion::archived: return u"archived"_s;
    case FolderExclusion::ravlen: return u"ravlen"_s;
    case FolderExclusion::telegram: return u"telegram"_s;
    case FolderExclusion::whatsapp: return u"whatsapp"_s;
    case FolderExclusion::instagram: return u"instagram"_s;
    }
    return {};
}

std::optional<FolderExclusion> exclusionByKey(const QString& text) {
    for (auto e : allExclusions)
        if (key(e) == text) return e;
    return std::nullopt;
}

QString presetId(FolderPreset preset) {
    switch (preset) {
    case FolderPreset::telegram: return u"telegram"_s;
    case FolderPreset::whatsapp: return u"whatsapp"_s;
    case FolderPreset::instagram: return u"instagram"_s;
    case FolderPreset::personal: return u"personal"_s;
    case FolderPreset::groups: return u"groups"_s;
    case FolderPreset::unread: return u"unread"_s;
    case FolderPreset::ravlen: return u"ravlen"_s;
    case FolderPreset::agent: return u"agent"_s;
    }
    return {};
}

std::optional<FolderPreset> presetById(const QString& id) {
    for (auto p : allPresets)
        if (presetId(p) == id) return p;
    return std::nullopt;
}

// Preset folders have the preset id, no name, and exclude archived chats; unread also excludes
// read ones, and agent includes no chat type.
ChatFolder presetFolder(FolderPreset preset) {
    using T = FolderChatType;
    ChatFolder f;
    f.id = presetId(preset);
    f.exclude = {FolderExclusion::archived};
    switch (preset) {
    case FolderPreset::telegram: f.include = {T::telegram}; break;
    case FolderPreset::whatsapp: f.include = {T::whatsapp}; break;
    case FolderPreset::instagram: f.include = {T::instagram}; break;
    case FolderPreset::personal: f.include = {T::contacts, T::nonContacts, T::bots}; break;
    case FolderPreset::groups: f.include = {T::groups}; break;
    case FolderPreset::unread:
        f.include = {T::contacts, T::nonContacts, T::groups, T::bots};
        f.exclude = {FolderExclusion::read, FolderExclusion::archived};
        break;
    case FolderPreset::ravlen: f.include = {T::ravlen}; break;
    case FolderPreset::agent: break;
    }
    return f;
}

// Starts from the stored document or the default one and adds each network preset the user has
// that is not yet recorded in presets. The id is recorded even when no folder was inserted (one
// exists already or there is no room), so each preset is added once and a preset folder the user
// deleted does not come back.
ChatFolders withPresets(const std::optional<ChatFolders>& stored, bool hasInstagram, bool hasTelegram, bool hasWhatsApp,
                        const QStringList& instagramPins, const QStringList& telegramPins,
                        const QStringList& whatsappPins) {
    ChatFolders d = stored ? *stored : defaultDocument();
    const auto add = [&d](FolderPreset preset, bool has, const QStringList& pins, const QStringList& behind) {
        const QString id = presetId(preset);
        if (!has || d.presets.contains(id)) return;
        if (indexOfFolder(d.folders, id) < 0 && d.canAddFolder()) {
            auto folder = presetFolder(preset);
            // Up to maxPinned unique pins become both the pinned chats and the chats of the new
            // folder.
            folder.pinned = firstN(unique(pins), ChatFolder::maxPinned);
            folder.chats = folder.pinned;
            int at = 0;
            // Inserted after the last folder whose id is in behind, or else at the front: with
            // [personal, telegram, groups], WhatsApp goes to index 2.
            for (int i = 0; i < d.folders.size(); ++i)
                if (behind.contains(d.folders[i].id)) at = i + 1;
            d.folders.insert(at, std::move(folder));
        }
        d.presets.append(id);
    };
    add(FolderPreset::telegram, hasTelegram, telegramPins, {});
    add(FolderPreset::whatsapp, hasWhatsApp, whatsappPins, {u"telegram"_s});
    add(FolderPreset::instagram, hasInstagram, instagramPins, {u"telegram"_s, u"whatsapp"_s});
    return d;
}

// Brings the per-account folders of one network in line with its account list; nothing changes
// when accounts is nothing or the network is ravlen. With one account or none, account folders are
// dropped and the network folder is bound only when note is set with exactly one account. With
// several, the network folder keeps a still valid binding or takes the first account, and every
// other account gets its own folder.
ChatFolders withAccounts(const ChatFolders& folders, ChatNetwork network,
                         const std::optional<QList<NetworkAccount>>& accounts, bool note) {
    const auto preset = networkPreset(network);
    if (!accounts || !preset) return folders;
    const QString p = presetId(*preset);
    const QString prefix = p + u':';
    QSet<QString> ids;
    for (const auto& a : *accounts) ids.insert(a.id);
    const bool several = accounts->size() > 1;

    bool changed = false;
    QList<ChatFolder> kept;
    for (const auto& f : folders.folders) {
        const bool perAccount = accountFolderNetwork(f.id) == network;
        // An account folder survives only when there are several accounts and its bound account is
        // still present.
        if (!perAccount || (several && f.account && ids.contains(*f.account))) kept.append(f);
        else changed = true;
    }
    QStringList presets;
    for (const auto& entry : folders.presets) {
        // Preset records of the form network:account are likewise kept only for present accounts,
        // and only when there are several.
        if (!entry.startsWith(prefix) || (several && ids.contains(entry.mid(prefix.size())))) presets.append(entry);
        else changed = true;
    }
    const auto result = [&] {
        auto next = folders;
        next.folders = kept;
        next.presets = presets;
        return next;
    };

    int n = indexOfFolder(kept, p);
    // Without the network folder, only the removals above apply.
    if (n < 0) return changed ? result() : folders;

    std::optional<QString> target;
    if (several) {
        const auto& bound = kept[n].account;
        target = (bound && ids.contains(*bound)) ? *bound : accounts->front().id;
        const QString chosen = *target;
        // insertAt moves past each account folder met, so new folders go in account order after
        // the network folder or after the last existing account folder.
        int insertAt = n + 1;
        int counter = 2;
        for (const auto& a : *accounts) {
            if (a.id == chosen) continue;
            const QString id = prefix + a.id;
            const int existing = indexOfFolder(kept, id);
            if (existing >= 0) {
                insertAt = existing + 1;
                continue;
            }
            // The user deleted this account's folder before, or there is no room:
            // the network folder then shows every account's chats.
            if (presets.contains(id) || kept.size() >= ChatFolders::maxFolders) {
                // Some account then has no folder, so the network folder is left unbound.
                target.reset();
                continue;
            }
            ChatFolder f;
            f.id = id;
            if (!a.name.isEmpty()) {
                // A name is cut to 12 code points. Without one the folder is called, for example,
                // "Telegram 2" and then "Telegram 3", counting from 2 because the network folder
                // stands for the first account.
                f.name = firstCodePoints(a.name, 12);
            } else {
                f.name = networkLabel(network) + u' ' + QString::number(counter);
                ++counter;
            }
            f.include = {networkChatType(network)};
            f.exclude = {FolderExclusion::archived};
            f.account = a.id;
            kept.insert(insertAt, std::move(f));
            // When an insert lands at or before the network folder, n is moved so that it still
            // indexes that folder.
            if (insertAt <= n) ++n;
            ++insertAt;
            presets.append(id);
            changed = true;
        }
    } else if (note && accounts->size() == 1) {
        target = accounts->front().id;
    }

    if (kept[n].account != target) {
        // The account callable of copyWith lets this both set and clear the binding.
        kept[n] = kept[n].copyWith({.account = [&] { return target; }});
        changed = true;
    }
    // The input is returned as it is when nothing changed.
    return changed ? result() : folders;
}

// Network preset folders map to their network; other folders map only through an account-folder
// id.
std::optional<ChatNetwork> folderNetwork(const ChatFolder& folder) {
    if (const auto preset = folder.preset()) {
        if (*preset == FolderPreset::telegram) return ChatNetwork::telegram;
        if (*preset == FolderPreset::whatsapp) return ChatNetwork::whatsapp;
        if (*preset == FolderPreset::instagram) return ChatNetwork::instagram;
    }
    return accountFolderNetwork(folder.id);
}

// "telegram:abc" gives telegram. No colon, an empty part on either side such as "telegram:", or
// another prefix such as "ravlen:x" gives nothing.
std::optional<ChatNetwork> accountFolderNetwork(const QString& id) {
    const int colon = id.indexOf(u':');
    if (colon <= 0 || colon == id.size() - 1) return std::nullopt;
    const QString before = id.left(colon);
    if (before == u"telegram"_s) return ChatNetwork::telegram;
    if (before == u"whatsapp"_s) return ChatNetwork::whatsapp;
    if (before == u"instagram"_s) return ChatNetwork::instagram;
    return std::nullopt;
}

// Keeps the first occurrence of each value, in input order.
QStringList unique(const QStringList& values) {
    QStringList out;
    QSet<QString> seen;
    for (const auto& v : values) {
        if (seen.contains(v)) continue;
        seen.insert(v);
        out.append(v);
    }
    return out;
}

// A value that is not an array gives an empty list; non-string and empty-string items are skipped.
QStringList strings(const boost::json::value* value) {
    QStringList out;
    if (!value || !value->is_array()) return out;
    for (const auto& item : value->get_array())
        if (const auto* s = item.if_string(); s && !s->empty()) out.append(json::toQString(*s));
    return out;
}

QStringList sectionIds(const boost::json::value* value) {
    return firstN(unique(strings(value)), ChatFolders::maxSectionIds);
}

}  // namespace chat_folders
