/*
 * Exercises the ChatFolders document: reading it from JSON and writing it back, the edit methods
 * that each return a changed copy, new folder ids, and the chat_folders functions that add preset
 * folders and per-account network folders. The helpers build documents either from JSON text or
 * from plain id lists. Most expectations compare folder ids in order or the exact JSON written.
 * Several cases sit right at a cap to show what gets cut: 30 folders, 200 chats in a list, 32 main
 * sections and 120 Telegram order ids.
 */
#include "data/model/chat_folders.h"

#include "platform/json/json.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Dereferences the parse result directly, so every caller passes literal text that is a JSON
// object.
ChatFolders parse(const char* text) {
    return ChatFolders::fromJson(*json::parseObject(std::string_view(text)));
}

// Folder ids in document order, so one comparison checks both which folders exist and their order.
QStringList idsOf(const ChatFolders& d) {
    QStringList ids;
    for (const auto& f : d.folders) ids << f.id;
    return ids;
}

// For example ("c", 3) gives c0, c1, c2; used to fill a list exactly to a cap or past it.
QStringList numbered(const QString& prefix, int count) {
    QStringList out;
    for (int i = 0; i < count; ++i) out << prefix + QString::number(i);
    return out;
}

// A folder with only its id set; every other field keeps its default.
ChatFolder folder(const QString& id) {
    ChatFolder f;
    f.id = id;
    return f;
}

// Appends folders in the given order without checking ids, so tests can build a full list of 30
// directly.
ChatFolders withFolders(const QStringList& ids) {
    ChatFolders d;
    for (const auto& id : ids) d.folders.append(folder(id));
    return d;
}

// The first account has a name longer than 12 characters and the second has none; the withAccounts
// tests rely on both, giving one folder a cut name and the other a numbered one.
const QList<NetworkAccount> twoAccounts{{u"a1"_s, u"Work account number one"_s}, {u"a2"_s, u""_s}};

}  // namespace

// An empty object reads as version 1 with no folders or presets. Writing puts out v, both lists
// and the five flags, while optional keys such as main_chats stay absent.
TEST(ChatFoldersJson, EmptyObjectGivesDefaultsAndWritesOnlyWhatIsAlwaysWritten) {
    const auto d = parse("{}");
    EXPECT_TRUE(d.folders.isEmpty());
    EXPECT_TRUE(d.presets.isEmpty());
    EXPECT_EQ(d.version, 1);
    EXPECT_EQ(json::write(d.toJson()),
              R"({"v":1,"folders":[],"presets":[],"show_telegram_on_main":false,"show_whatsapp_on_main":false,)"
              R"("show_instagram_on_main":false,"keep_archived_unmuted":false,"keep_archived_in_folders":false})");
}

// The input mixes carried keys, a higher version, bad folder entries, duplicates and values of the
// wrong JSON type, so one parse shows what is kept, what is set aside and what falls back to a
// default.
TEST(ChatFoldersJson, CarriesWhatItDoesNotKnowAndReadsStrictly) {
    const auto d = parse(R"({"x":1,"v":2,"telegram_order":{"":["tg-1"]},)"
                         R"("folders":[{"id":"f1","name":"A","extra":true},{"id":"f1","name":"dup"},{"id":"all"},7,)"
                         R"({"id":"f2","include":["contacts","future",3,"","groups"],"exclude":["muted","soon"],)"
                         R"("chats":["c1","c1",""],"pinned":["p1","c1","p1"],"account":""}],)"
                         R"("presets":["personal","","personal",5],"show_telegram_on_main":"true",)"
                         R"("keep_archived_unmuted":true,"main_chats":"c1","divide_main_by_network":1})");
    // The version is read as given here but written back as 1 below.
    EXPECT_EQ(d.version, 2);
    // The first "f1" wins; the second entry with that id, the reserved "all" and the non-object
    // entry drop out of folders.
    EXPECT_EQ(idsOf(d), (QStringList{u"f1"_s, u"f2"_s}));
    EXPECT_EQ(d.unparsedFolders.size(), 3u);  // the repeated id, "all" and the number
    // The empty string, the repeat and the number 5 are dropped.
    EXPECT_EQ(d.presets, QStringList{u"personal"_s});
    // The string "true" is not a boolean, so the flag keeps its default.
    EXPECT_FALSE(d.showTelegramOnMain);
    EXPECT_TRUE(d.keepArchivedUnmuted);
    // main_chats given as a string and divide_main_by_network given as a number are both ignored
    // rather than converted.
    EXPECT_TRUE(d.mainChats.isEmpty());
    EXPECT_FALSE(d.divideMainByNetwork);

    const auto& f2 = d.folders[1];
    // Known type names are kept as a set; the unknown "future" is carried separately, while the
    // number 3 and the empty string are dropped.
    EXPECT_EQ(f2.include, (std::set{FolderChatType::contacts, FolderChatType::groups}));
    EXPECT_EQ(f2.otherIncludeKeys, QStringList{u"future"_s});
    // Repeated pins collapse to their first occurrence, keeping order.
    EXPECT_EQ(f2.pinned, (QStringList{u"p1"_s, u"c1"_s}));
    // The repeated and empty chat ids are dropped, then the pin "p1", which was not among the
    // chats, is appended after them.
    EXPECT_EQ(f2.chats, (QStringList{u"c1"_s, u"p1"_s}));  // pins are chats too
    // An empty account string reads as no account.
    EXPECT_EQ(f2.account, std::nullopt);

    // Writing order: the carried top-level keys as read, then v, then the parsed folders, then the
    // set-aside entries unchanged, then presets and flags. Each parsed folder puts its own unknown
    // keys first and writes every list even when it is empty. Known include types come before the
    // carried "future", and f2 gets no account key.
    EXPECT_EQ(
        json::write(d.toJson()),
        R"({"x":1,"telegram_order":{"":["tg-1"]},"v":1,"folders":[)"
        R"({"extra":true,"id":"f1","name":"A","include":[],"exclude":[],"chats":[],"excluded_chats":[],"pinned":[]},)"
        R"({"id":"f2","name":"","include":["contacts","groups","future"],"exclude":["muted","soon"],)"
        R"("chats":["c1","p1"],"excluded_chats":[],"pinned":["p1","c1"]},)"
        R"({"id":"f1","name":"dup"},{"id":"all"},7],"presets":["personal"],"show_telegram_on_main":false,)"
        R"("show_whatsapp_on_main":false,"show_instagram_on_main":false,"keep_archived_unmuted":true,)"
        R"("keep_archived_in_folders":false})");
}

// Reading keeps all 250 chats, both in a folder and in main_chats, even though withMainChats caps
// additions at 200; only the section order is cut when read.
TEST(ChatFoldersJson, ReadingKeepsLongListsAndCutsSectionIds) {
    boost::json::array chats;
    for (const auto& id : numbered(u"c"_s, 250)) chats.push_back(json::toValue(id));
    boost::json::array sections;
    for (const auto& id : numbered(u"s"_s, 40)) sections.push_back(json::toValue(id));
    boost::json::object folderJson{{"id", "f1"}, {"chats", chats}};
    const auto d = ChatFolders::fromJson(
        {{"folders", boost::json::array{folderJson}}, {"main_chats", chats}, {"main_sections_order", sections}});
    EXPECT_EQ(d.folders[0].chats.size(), 250);
    EXPECT_EQ(d.mainChats.size(), 250);
    // 40 section ids are read in and 32 remain.
    EXPECT_EQ(d.mainSectionsOrder.size(), 32);
}

// addChats on a folder with 199 chats: "c3" is already there and is skipped. "x1" takes the last
// free place and leaves excludedChats. "x2" finds no room and stays excluded, as does the
// untouched "keep".
TEST(ChatFolderEdits, AddAndRemoveChatsWithinLimits) {
    auto f = folder(u"f1"_s);
    f.chats = numbered(u"c"_s, 199);
    f.excludedChats = {u"x1"_s, u"x2"_s, u"keep"_s};
    const auto added = f.addChats({u"x1"_s, u"x2"_s, u"c3"_s});
    EXPECT_EQ(added.chats.size(), 200);
    EXPECT_EQ(added.chats.back(), u"x1"_s);
    EXPECT_EQ(added.excludedChats, (QStringList{u"x2"_s, u"keep"_s}));  // x2 did not fit

    // removeChats mirrors addChats: removed ids leave chats and pinned and go into excludedChats,
    // which here already holds 199.
    auto g = folder(u"f2"_s);
    g.chats = {u"a"_s, u"b"_s, u"c"_s};
    g.pinned = {u"b"_s};
    g.excludedChats = numbered(u"x"_s, 199);
    const auto removed = g.removeChats({u"b"_s, u"c"_s, u"x5"_s});
    EXPECT_EQ(removed.chats, QStringList{u"a"_s});
    EXPECT_TRUE(removed.pinned.isEmpty());
    // Only "b" fits as the 200th excluded chat; "c" finds no room, and "x5", already excluded, is
    // not added twice.
    EXPECT_EQ(removed.excludedChats.size(), 200);
    EXPECT_EQ(removed.excludedChats.back(), u"b"_s);

    // copyWith takes designated fields; any field not named keeps its value from the source.
    const auto renamed = g.copyWith({.name = u"New"_s});
    EXPECT_EQ(renamed.name, u"New"_s);
    EXPECT_EQ(renamed.chats, g.chats);
    auto bound = g;
    bound.account = u"acc"_s;
    // The account field takes a function returning the new optional. That way clearing the
    // account, by returning an empty optional, is told apart from not naming the field at all, as
    // the next line shows.
    EXPECT_EQ(bound.copyWith({.account = [] { return std::optional<QString>(); }}).account, std::nullopt);
    EXPECT_EQ(bound.copyWith({.name = u"x"_s}).account, u"acc"_s);
}

// With 30 folders no new id can be added, but withFolder with an existing id replaces that folder
// in place.
TEST(ChatFoldersEdits, FoldersListAndMainListOptions) {
    const auto thirty = withFolders(numbered(u"f"_s, 30));
    EXPECT_FALSE(thirty.canAddFolder());
    EXPECT_EQ(thirty.withFolder(folder(u"new"_s)).folders.size(), 30);
    auto renamed = folder(u"f3"_s);
    renamed.name = u"Three"_s;
    const auto replaced = thirty.withFolder(renamed);
    EXPECT_EQ(replaced.folders[3].name, u"Three"_s);

    auto d = withFolders({u"a"_s, u"b"_s, u"c"_s, u"d"_s});
    d.presets = {u"a"_s};
    // Listed ids come first in the given order, skipping the unknown "zz" and the second "c".
    // Unlisted folders follow in their old order, giving c, a, b, d.
    EXPECT_EQ(idsOf(d.reordered({u"c"_s, u"zz"_s, u"a"_s, u"c"_s})), (QStringList{u"c"_s, u"a"_s, u"b"_s, u"d"_s}));
    // without drops the folder but leaves its id in presets, so withPresets later treats it as
    // deleted rather than missing.
    const auto without = d.without(u"a"_s);
    EXPECT_EQ(idsOf(without), (QStringList{u"b"_s, u"c"_s, u"d"_s}));
    EXPECT_EQ(without.presets, QStringList{u"a"_s});

    d.mainChats = {u"m1"_s, u"m2"_s, u"m3"_s};
    // Adding moves an id already present to the end and appends new ones once: m2 moves behind m3,
    // and m4 is appended a single time.
    EXPECT_EQ(d.withMainChats({u"m2"_s, u"m4"_s, u"m4"_s}, true).mainChats,
              (QStringList{u"m1"_s, u"m3"_s, u"m2"_s, u"m4"_s}));
    // With false the given ids are removed instead.
    EXPECT_EQ(d.withMainChats({u"m2"_s}, false).mainChats, (QStringList{u"m1"_s, u"m3"_s}));
    // The 3 existing ids plus 300 new ones are cut to 200.
    EXPECT_EQ(d.withMainChats(numbered(u"n"_s, 300), true).mainChats.size(), 200);

    const auto folded = d.withMainSectionFolded(u"telegram"_s, true);
    EXPECT_TRUE(folded.isMainSectionFolded(u"telegram"_s));
    // Folding an already folded section does not add a second entry.
    EXPECT_EQ(folded.withMainSectionFolded(u"telegram"_s, true).mainSectionsFolded.size(), 1);
    EXPECT_FALSE(folded.withMainSectionFolded(u"telegram"_s, false).isMainSectionFolded(u"telegram"_s));

    d.mainSectionsOrder = {u"ravlen"_s, u"telegram"_s, u"whatsapp"_s};
    // The given ids go first without repeats; the remaining old sections keep their relative order
    // behind them.
    EXPECT_EQ(d.withMainSectionsOrder({u"whatsapp"_s, u"whatsapp"_s}).mainSectionsOrder,
              (QStringList{u"whatsapp"_s, u"ravlen"_s, u"telegram"_s}));
    // 40 ids are cut to 32, the same cap that applies when reading.
    EXPECT_EQ(d.withMainSectionsOrder(numbered(u"s"_s, 40)).mainSectionsOrder.size(), 32);
}

// Telegram orders live in the carried top-level keys under telegram_order, one list per account id
// plus one for no account.
TEST(ChatFoldersEdits, TelegramOrderLivesAmongTheCarriedKeys) {
    auto d = parse(R"({"telegram_order":{"acc":["tg-1"]},"other":1})");
    EXPECT_EQ(d.telegramOrder(u"acc"_s), QStringList{u"tg-1"_s});
    // No list has been stored yet for the case without an account.
    EXPECT_EQ(d.telegramOrder(std::nullopt), std::nullopt);
    // The repeated "tg-2" is kept once.
    d = d.withTelegramOrder(std::nullopt, {u"tg-2"_s, u"tg-2"_s, u"tg-3"_s});
    EXPECT_EQ(d.telegramOrder(std::nullopt), (QStringList{u"tg-2"_s, u"tg-3"_s}));
    // Setting the order for no account leaves the "acc" list alone.
    EXPECT_EQ(d.telegramOrder(u"acc"_s), QStringList{u"tg-1"_s});
    // 150 ids are cut to 120.
    EXPECT_EQ(d.withTelegramOrder(u"acc"_s, numbered(u"tg-"_s, 150)).telegramOrder(u"acc"_s)->size(), 120);
    // telegram_order stays in its original place before "other" and "v", with the new list after
    // the existing one.
    EXPECT_TRUE(json::write(d.toJson())
                    .starts_with(R"({"telegram_order":{"acc":["tg-1"],"":["tg-2","tg-3"]},"other":1,"v":1)"));

    // A telegram_order that is not an object gives no order, and setting an order replaces it.
    EXPECT_EQ(parse(R"({"telegram_order":[1]})").telegramOrder(std::nullopt), std::nullopt);
    EXPECT_EQ(parse(R"({"telegram_order":[1]})").withTelegramOrder(u"a"_s, {u"x"_s}).telegramOrder(u"a"_s),
              QStringList{u"x"_s});
}

// newFolderId draws numbers from the given function until the id formed from one of them is free.
TEST(ChatFoldersEdits, NewFolderIdSkipsReservedAndTakenIds) {
    auto d = withFolders({u"f1"_s});
    // Base 36: 1 -> "f1" (taken); 9 -> "f9" (free). Presets never start with "f", but "all" is checked too.
    QList<quint32> draws{1, 9};
    EXPECT_EQ(d.newFolderId([&] { return draws.takeFirst(); }), u"f9"_s);
    // The largest quint32 gives the longest id: "f" plus seven base-36 digits.
    EXPECT_EQ(d.newFolderId([] { return quint32(4294967295u); }), u"f1z141z3"_s);
    // Without an argument a random source is used, so only the prefix and the avoidance of the
    // taken id can be checked.
    const QString random = d.newFolderId();
    EXPECT_TRUE(random.startsWith(u'f'));
    EXPECT_NE(random, u"f1"_s);
}

// withPresets builds the default document from nothing. As the results below show, the three flags
// turn on the Instagram, Telegram and WhatsApp folders, and the Telegram chat list becomes that
// folder's pins.
TEST(ChatFolderPresets, DefaultDocumentAndNetworkFoldersAddedOnce) {
    const auto all =
        chat_folders::withPresets(std::nullopt, true, true, true, {u"i1"_s}, {u"t1"_s, u"t1"_s, u"t2"_s}, {});
    // Network folders come first in the folder list, then the general presets, while the presets
    // list records the general ones first.
    EXPECT_EQ(idsOf(all),
              (QStringList{u"telegram"_s, u"whatsapp"_s, u"instagram"_s, u"personal"_s, u"groups"_s, u"unread"_s}));
    EXPECT_EQ(all.presets,
              (QStringList{u"personal"_s, u"groups"_s, u"unread"_s, u"telegram"_s, u"whatsapp"_s, u"instagram"_s}));
    // The repeated "t1" is pinned once, and each pin is also a chat of the folder.
    EXPECT_EQ(all.folders[0].pinned, (QStringList{u"t1"_s, u"t2"_s}));
    EXPECT_EQ(all.folders[0].chats, (QStringList{u"t1"_s, u"t2"_s}));
    // The unread preset includes four chat types and excludes read and archived chats.
    EXPECT_EQ(json::write(all.folders[5].toJson()),
              R"({"id":"unread","name":"","include":["contacts","non_contacts","groups","bots"],)"
              R"("exclude":["read","archived"],"chats":[],"excluded_chats":[],"pinned":[]})");

    // A deleted network folder does not come back.
    const auto deleted = chat_folders::withPresets(all.without(u"telegram"_s), true, true, true, {}, {}, {});
    // Telegram is not recreated because its id stayed in presets, which leaves the other five
    // folders.
    EXPECT_EQ(deleted.folders.size(), 5);

    // Networks without chats add nothing; WhatsApp goes to the front without a Telegram folder,
    // Instagram right behind WhatsApp.
    const auto some = chat_folders::withPresets(std::nullopt, false, false, true, {}, {}, {});
    EXPECT_EQ(idsOf(some).front(), u"whatsapp"_s);
    // Instagram's flag is off, so it is not even recorded as a preset, which lets the next call
    // still add it.
    EXPECT_FALSE(some.presets.contains(u"instagram"_s));
    const auto later = chat_folders::withPresets(some, true, false, true, {}, {}, {});
    // Instagram is placed right after WhatsApp instead of at the end.
    EXPECT_EQ(idsOf(later).mid(0, 2), (QStringList{u"whatsapp"_s, u"instagram"_s}));

    // No room: the preset is remembered without a folder.
    const auto full = chat_folders::withPresets(withFolders(numbered(u"f"_s, 30)), false, true, false, {}, {}, {});
    EXPECT_EQ(full.folders.size(), 30);
    EXPECT_TRUE(full.presets.contains(u"telegram"_s));
}

// With two Telegram accounts, the network folder is bound to the first account, and a folder whose
// id is "telegram:" plus the second account's id follows it.
TEST(ChatFolderAccounts, SeveralAccountsGetTheirOwnFolders) {
    const auto base = chat_folders::withPresets(std::nullopt, false, true, false, {}, {}, {});
    const auto two = chat_folders::withAccounts(base, ChatNetwork::telegram, twoAccounts);
    EXPECT_EQ(idsOf(two).mid(0, 2), (QStringList{u"telegram"_s, u"telegram:a2"_s}));
    EXPECT_EQ(two.folders[0].account, u"a1"_s);
    // The second account has no name, so its folder is named after the network and its position.
    EXPECT_EQ(two.folders[1].name, u"Telegram 2"_s);
    EXPECT_EQ(two.folders[1].account, u"a2"_s);
    // The account folder includes only Telegram chats.
    EXPECT_EQ(two.folders[1].include, std::set{FolderChatType::telegram});
    // Its id is recorded in presets, so deleting the folder later keeps it from coming back.
    EXPECT_TRUE(two.presets.contains(u"telegram:a2"_s));

    // The other way round, the named account's folder takes the first 12 characters of its name.
    const QList<NetworkAccount> swapped{twoAccounts[1], twoAccounts[0]};
    const auto named = chat_folders::withAccounts(base, ChatNetwork::telegram, swapped);
    // "Work account" is exactly those 12 characters, and the unnamed a2 now takes the base folder.
    EXPECT_EQ(named.folder(u"telegram:a1"_s)->name, u"Work account"_s);
    EXPECT_EQ(named.folders[0].account, u"a2"_s);

    // Applying again changes nothing; dropping to one account removes the extra folder and its preset.
    EXPECT_EQ(json::write(chat_folders::withAccounts(two, ChatNetwork::telegram, twoAccounts).toJson()),
              json::write(two.toJson()));
    const auto one = chat_folders::withAccounts(two, ChatNetwork::telegram, QList{twoAccounts[0]});
    EXPECT_EQ(idsOf(one), idsOf(base));
    EXPECT_FALSE(one.presets.contains(u"telegram:a2"_s));
    EXPECT_EQ(one.folders[0].account, std::nullopt);  // one account without note unbinds
    // Passing true as the last argument keeps the single remaining account bound to the network
    // folder.
    EXPECT_EQ(chat_folders::withAccounts(two, ChatNetwork::telegram, QList{twoAccounts[0]}, true).folders[0].account,
              u"a1"_s);

    // The user had deleted the second account's folder: none is made and the network folder stays unbound.
    auto deletedBefore = base;
    // The preset id without a matching folder is what marks the second account's folder as
    // deleted.
    deletedBefore.presets.append(u"telegram:a2"_s);
    const auto stays = chat_folders::withAccounts(deletedBefore, ChatNetwork::telegram, twoAccounts);
    EXPECT_EQ(idsOf(stays), idsOf(base));
    EXPECT_EQ(stays.folders[0].account, std::nullopt);

    // Not reported yet, or the own network: nothing happens.
    EXPECT_EQ(json::write(chat_folders::withAccounts(two, ChatNetwork::telegram, std::nullopt).toJson()),
              json::write(two.toJson()));
    EXPECT_EQ(json::write(chat_folders::withAccounts(two, ChatNetwork::ravlen, twoAccounts).toJson()),
              json::write(two.toJson()));
}

// accountFolderNetwork reads "network:account" ids. The part before the first colon must name a
// network other than ravlen, and the rest must be non-empty, though it may contain further colons.
TEST(ChatFolderAccounts, NamesOfNetworkFolders) {
    struct Case {
        QString id;
        std::optional<ChatNetwork> network;
    };
    const Case cases[] = {
        {u"telegram:a1"_s, ChatNetwork::telegram},
        {u"instagram:x:y"_s, ChatNetwork::instagram},
        {u"telegram:"_s, std::nullopt},
        {u":a1"_s, std::nullopt},
        {u"ravlen:a1"_s, std::nullopt},
        {u"telegram"_s, std::nullopt},
    };
    // Each failure is labelled with its id so the failing case is named.
    for (const auto& c : cases) EXPECT_EQ(chat_folders::accountFolderNetwork(c.id), c.network) << c.id.toStdString();
    // folderNetwork gives a network only for a network preset folder.
    EXPECT_EQ(chat_folders::folderNetwork(chat_folders::presetFolder(FolderPreset::whatsapp)), ChatNetwork::whatsapp);
    EXPECT_EQ(chat_folders::folderNetwork(chat_folders::presetFolder(FolderPreset::personal)), std::nullopt);
}
