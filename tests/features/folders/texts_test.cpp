/*
 * Checks the localized folder texts and the folder rules against fixed English and Russian
 * expectations. Each test lists its cases in a table and runs every case through the function
 * under test, once with each language table, comparing the result with the expected string. en()
 * and ru() each keep one localization table for the whole run. folder() assembles a ChatFolder
 * from only the fields a case sets. The rules tests grow a ChatFolders document by assigning back
 * the result of each withFolder call.
 */
#include "features/folders/folder_rules.h"
#include "features/folders/folder_text.h"
#include "l10n/localization_scope.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using T = FolderChatType;
using X = FolderExclusion;

namespace {

// The function-local static builds the English table on the first call and reuses it after that.
// The returned reference points into the value held by that static, so it stays valid for the
// whole run.
const AppLocalizations& en() {
    static const auto table = l10n::tableFor(AppLanguage::en);
    return *table;
}
// The Russian counterpart of en(), built once on first use and kept in the same way.
const AppLocalizations& ru() {
    static const auto table = l10n::tableFor(AppLanguage::ru);
    return *table;
}

// Every argument after id defaults to empty, so folder(u"x"_s) gives a folder with no own name, no
// chat types, no listed chats and no exclusions. The parameter order is chats, excluded, exclude,
// which differs from the order of the assignments below. Each case must pass its arguments in
// parameter order.
ChatFolder folder(QString id, QString name = {}, std::set<T> include = {}, QStringList chats = {},
                  QStringList excluded = {}, std::set<X> exclude = {}) {
    ChatFolder f;
    f.id = std::move(id);
    f.name = std::move(name);
    f.include = std::move(include);
    f.exclude = std::move(exclude);
    f.chats = std::move(chats);
    f.excludedChats = std::move(excluded);
    return f;
}

}  // namespace

// A non-empty own name wins in both languages. An empty one falls back to the name of the preset
// whose id matches. An id that matches no preset, such as "f1x", gets the localized default name.
TEST(FolderText, Names) {
    struct Case {
        ChatFolder folder;
        const char* en;
        const char* ru;
    };
    const Case cases[] = {
        {folder(u"telegram"_s, u"TG"_s), "TG", "TG"},
        {folder(u"telegram"_s), "Telegram", "Telegram"},  // an emptied own name shows the preset's again
        {folder(u"unread"_s), "Unread", "Непрочитанные"},
        {folder(u"personal"_s), "Personal", "Личные"},
        {folder(u"agent"_s), "Agent Ravlen", "Agent Ravlen"},
        {folder(u"ravlen"_s), "Nolm", "Nolm"},
        {folder(u"f1x"_s), "New Folder", "Новая папка"},
    };
    for (const auto& c : cases) {
        // The folder id is streamed with each failure, so a failing row can be told apart from the
        // others.
        EXPECT_EQ(folder_text::folderName(en(), c.folder), QString::fromUtf8(c.en)) << c.folder.id.toStdString();
        EXPECT_EQ(folder_text::folderName(ru(), c.folder), QString::fromUtf8(c.ru)) << c.folder.id.toStdString();
    }
}

// In these cases the summary lists the included chat types, then the number of exceptions. That
// number counts the distinct ids across chats and excludedChats: "a","b" plus "c" gives 3, and "a"
// in both lists gives 1. The Russian rows cover three plural forms: 1 исключение, 3 исключения and
// 5 исключений. Every network, or all four person kinds plus one network, reads as All Chats. The
// "agent" id gets its preset text whatever the folder contains.
TEST(FolderText, Summaries) {
    struct Case {
        ChatFolder folder;
        const char* en;
        const char* ru;
    };
    const Case cases[] = {
        // two included and one excluded chat: three exceptions
        {folder(u"f"_s, {}, {T::contacts, T::bots}, {u"a"_s, u"b"_s}, {u"c"_s}), "Contacts, Bots, 3 exceptions",
         "Контакты, Боты, 3 исключения"},
        {folder(u"f"_s, {}, {T::groups}, {u"a"_s}, {u"a"_s}), "Groups, 1 exception", "Группы, 1 исключение"},
        {folder(u"f"_s, {}, {T::ravlen, T::telegram, T::whatsapp, T::instagram}), "All Chats", "Все чаты"},
        {folder(u"f"_s, {}, {T::contacts, T::nonContacts, T::groups, T::bots, T::telegram}), "All Chats", "Все чаты"},
        {folder(u"f"_s), "No Chats", "Нет чатов"},
        {folder(u"f"_s, {}, {}, {}, {}, {X::muted}), "No Chats", "Нет чатов"},  // exclusions are not told
        {folder(u"agent"_s, {}, {T::groups}, {u"a"_s}), "Your agent's projects and chats",
         "Проекты и чаты вашего агента"},
        {folder(u"f"_s, {}, {}, {u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s}), "5 exceptions", "5 исключений"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(folder_text::folderSummary(en(), c.folder), QString::fromUtf8(c.en));
        EXPECT_EQ(folder_text::folderSummary(ru(), c.folder), QString::fromUtf8(c.ru));
    }
}

// autoFolderName returns an empty string when no short name fits. Two plain kinds together give
// empty. Archived alone over the four person kinds gives empty, and so does Read with no types at
// all. Read and Muted together give Unread, the same as Read alone.
TEST(FolderText, AutomaticNames) {
    struct Case {
        std::set<T> types;
        std::set<X> exclusions;
        const char* en;
        const char* ru;
    };
    const Case cases[] = {
        {{T::telegram}, {}, "Telegram", "Telegram"},
        {{T::ravlen}, {}, "Nolm", "Nolm"},
        {{T::nonContacts}, {}, "Non Contacts", "Не контакты"},  // 12 characters, still taken
        {{T::groups, T::bots}, {}, "", ""},
        {{T::contacts, T::nonContacts, T::groups, T::bots}, {X::read}, "Unread", "Новые"},
        {{T::contacts, T::nonContacts, T::groups, T::bots}, {X::muted}, "Not Muted", "Важные"},
        {{T::contacts, T::nonContacts, T::groups, T::bots}, {X::archived}, "", ""},
        {{T::contacts, T::nonContacts, T::groups, T::bots}, {X::read, X::muted}, "Unread", "Новые"},
        {{}, {X::read}, "", ""},
        // "Instagram chats" is not used: the short form is the network's name
        {{T::instagram}, {}, "Instagram", "Instagram"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(folder_text::autoFolderName(en(), c.types, c.exclusions), QString::fromUtf8(c.en)) << c.en;
        EXPECT_EQ(folder_text::autoFolderName(ru(), c.types, c.exclusions), QString::fromUtf8(c.ru)) << c.ru;
    }
}

// Each expected array must list its entries in the same order as allChatTypes, allExclusions and
// allPresets. It must also hold at least as many entries, because the loops take their bounds from
// those functions.
TEST(FolderText, KindNamesAndPresetInfoInBothLanguages) {
    struct Case {
        QString en, ru;
    };
    const Case types[] = {{u"Contacts"_s, u"Контакты"_s},
                          {u"Non Contacts"_s, u"Не контакты"_s},
                          {u"Groups"_s, u"Группы"_s},
                          {u"Bots"_s, u"Боты"_s},
                          {u"Nolm chats"_s, u"Чаты Nolm"_s},
                          {u"Telegram chats"_s, u"Чаты Telegram"_s},
                          {u"WhatsApp chats"_s, u"Чаты WhatsApp"_s},
                          {u"Instagram chats"_s, u"Чаты Instagram"_s}};
    for (int i = 0; i < folder_text::allChatTypes().size(); ++i) {
        EXPECT_EQ(folder_text::chatTypeName(en(), folder_text::allChatTypes()[i]), types[i].en);
        EXPECT_EQ(folder_text::chatTypeName(ru(), folder_text::allChatTypes()[i]), types[i].ru);
    }
    const Case exclusions[] = {{u"Muted"_s, u"Без уведомлений"_s},         {u"Read"_s, u"Прочитанные"_s},
                               {u"Archived"_s, u"Архивированные"_s},       {u"Nolm chats"_s, u"Чаты Nolm"_s},
                               {u"Telegram chats"_s, u"Чаты Telegram"_s},  {u"WhatsApp chats"_s, u"Чаты WhatsApp"_s},
                               {u"Instagram chats"_s, u"Чаты Instagram"_s}};
    for (int i = 0; i < folder_text::allExclusions().size(); ++i) {
        EXPECT_EQ(folder_text::exclusionName(en(), folder_text::allExclusions()[i]), exclusions[i].en);
        EXPECT_EQ(folder_text::exclusionName(ru(), folder_text::allExclusions()[i]), exclusions[i].ru);
    }
    const Case presets[] = {{u"All chats from Telegram"_s, u"Все чаты из Telegram"_s},
                            {u"All chats from WhatsApp"_s, u"Все чаты из WhatsApp"_s},
                            {u"All chats from Instagram"_s, u"Все чаты из Instagram"_s},
                            {u"Only messages from personal chats"_s, u"Только сообщения из личных чатов"_s},
                            {u"Only messages from groups"_s, u"Только сообщения из групп"_s},
                            {u"New messages from all chats"_s, u"Новые сообщения из всех чатов"_s},
                            {u"Only Nolm chats"_s, u"Только чаты Nolm"_s},
                            {u"Your agent's projects and chats"_s, u"Проекты и чаты вашего агента"_s}};
    for (int i = 0; i < folder_text::allPresets().size(); ++i) {
        EXPECT_EQ(folder_text::presetInfo(en(), folder_text::allPresets()[i]), presets[i].en);
        EXPECT_EQ(folder_text::presetInfo(ru(), folder_text::allPresets()[i]), presets[i].ru);
    }
}

// Each case sets exactly one of the two optionals, and the ternary picks the kindLook overload
// from whichever is set. Colours are small integer indices, and some are shared, for example
// ravlen and telegram both use 4.
TEST(FolderText, KindTable) {
    struct Case {
        std::optional<T> type;
        std::optional<X> exclusion;
        int colour;
    };
    const Case cases[] = {
        {T::contacts, {}, 5}, {T::nonContacts, {}, 3}, {T::groups, {}, 1},    {T::bots, {}, 6},
        {T::ravlen, {}, 4},   {T::telegram, {}, 4},    {T::whatsapp, {}, 3},  {T::instagram, {}, 6},
        {{}, X::muted, 0},    {{}, X::read, 2},        {{}, X::archived, 6},  {{}, X::ravlen, 4},
        {{}, X::telegram, 4}, {{}, X::whatsapp, 3},    {{}, X::instagram, 6},
    };
    QSet<QString> typeIcons;
    for (const auto& c : cases) {
        const KindLook look = c.type ? folder_text::kindLook(*c.type) : folder_text::kindLook(*c.exclusion);
        EXPECT_EQ(look.colour, c.colour);
        EXPECT_FALSE(look.icon.isEmpty());
        // Only chat-type icons are collected. Eight types giving a set of size 8 proves that no
        // two types share an icon.
        if (c.type) typeIcons.insert(look.icon);
    }
    // The own network and Telegram share a colour, never an icon.
    EXPECT_EQ(typeIcons.size(), 8);
    // A network is drawn the same on both sides.
    EXPECT_EQ(folder_text::kindLook(X::telegram), folder_text::kindLook(T::telegram));
}

// In these cases a folder takes a kind's icon when its types reduce to that kind: contacts with
// nonContacts gives the contacts icon, and telegram keeps its icon even with a listed chat. The
// four person kinds minus read chats give "mark_chat_unread". Mixed kinds, or nothing at all, give
// "folder_open".
TEST(FolderText, Icons) {
    struct Case {
        ChatFolder folder;
        QString icon;
    };
    const Case cases[] = {
        {folder(u"f"_s, {}, {T::contacts, T::nonContacts}), folder_text::kindLook(T::contacts).icon},
        {folder(u"f"_s, {}, {T::contacts, T::nonContacts, T::groups, T::bots}, {}, {}, {X::read}),
         u"mark_chat_unread"_s},
        {folder(u"f"_s, {}, {T::groups}), folder_text::kindLook(T::groups).icon},
        {folder(u"f"_s, {}, {T::telegram}, {u"a"_s}), folder_text::kindLook(T::telegram).icon},
        {folder(u"f"_s, {}, {T::groups, T::bots}), u"folder_open"_s},
        {folder(u"f"_s), u"folder_open"_s},
    };
    for (const auto& c : cases) EXPECT_EQ(folder_text::folderIcon(c.folder), c.icon);
}

// In these cases, network presets come first, in the order telegram, whatsapp, instagram, and only
// for networks that are present. They are followed by personal, groups and unread. Then come
// ravlen when any network is present and agent when agent is true. A preset whose id is already a
// folder is left out, so "groups" drops from the third case. Nine filler folders still get offers,
// and ten get none.
TEST(FolderRules, Recommendations) {
    using P = FolderPreset;
    struct Case {
        int folders;
        QStringList existing;
        bool agent;
        folder_rules::Networks networks;
        QList<P> offered;
    };
    const Case cases[] = {
        {0, {}, false, {}, {P::personal, P::groups, P::unread}},
        {0, {}, true, {}, {P::personal, P::groups, P::unread, P::agent}},
        {0, {u"groups"_s}, false, {.telegram = true}, {P::telegram, P::personal, P::unread, P::ravlen}},
        {0,
         {},
         false,
         {.telegram = true, .whatsapp = true, .instagram = true},
         {P::telegram, P::whatsapp, P::instagram, P::personal, P::groups, P::unread, P::ravlen}},
        {9, {}, false, {}, {P::personal, P::groups, P::unread}},
        {10, {}, true, {.telegram = true}, {}},  // ten folders: nothing more is recommended
    };
    for (const auto& c : cases) {
        ChatFolders doc;
        // Named folders are added before the fillers. Filler ids f0, f1, … match no preset id, so
        // they only raise the count.
        for (const auto& id : c.existing) doc = doc.withFolder(folder(id));
        for (int i = 0; i < c.folders; ++i) doc = doc.withFolder(folder(u"f%1"_s.arg(i)));
        EXPECT_EQ(folder_rules::recommended(doc, c.agent, c.networks), c.offered) << c.folders;
    }
}

// tg, wa and ig set which networks are shown on the main list, and has says which networks have
// chats. A listing starts with "Nolm chats" and adds each network that is both shown and has
// chats. In the third case, Telegram is shown and has chats, while WhatsApp has chats but is
// hidden, so the result is "Nolm chats, Telegram chats".
TEST(FolderRules, MainListSummary) {
    struct Case {
        bool tg, wa, ig;
        folder_rules::Networks has;
        const char* en;
    };
    const Case cases[] = {
        {true, false, false, {.telegram = true}, "All Chats"},
        {false, false, false, {.telegram = true}, "Nolm chats"},
        {true, false, false, {.telegram = true, .whatsapp = true}, "Nolm chats, Telegram chats"},
        {true, true, false, {.whatsapp = true}, "All Chats"},
        {false, true, true, {.whatsapp = true, .instagram = true}, "Nolm chats, WhatsApp chats, Instagram chats"},
        {true, true, false, {}, "All Chats"},  // a network without chats counts as shown
    };
    for (const auto& c : cases) {
        ChatFolders doc;
        doc.showTelegramOnMain = c.tg;
        doc.showWhatsAppOnMain = c.wa;
        doc.showInstagramOnMain = c.ig;
        EXPECT_EQ(folder_rules::mainListSummary(en(), doc, c.has), QString::fromUtf8(c.en));
    }
}

// moved takes the row at from out and inserts it at to. Moving 2 to 0 gives c, a, b. A from equal
// to to, or a from outside the list such as 5, returns the ids unchanged.
TEST(FolderRules, MovingARow) {
    struct Case {
        int from, to;
        QStringList result;
    };
    const QStringList ids{u"a"_s, u"b"_s, u"c"_s};
    const Case cases[] = {
        {0, 2, {u"b"_s, u"c"_s, u"a"_s}},  // the first dragged below the last
        {2, 0, {u"c"_s, u"a"_s, u"b"_s}},
        {1, 1, ids},
        {5, 0, ids},
    };
    for (const auto& c : cases) EXPECT_EQ(folder_rules::moved(ids, c.from, c.to), c.result);
}

// addPreset returns a callable that is applied to a document and yields a document.
TEST(FolderRules, AddingAPresetTwiceAddsItOnce) {
    ChatFolders doc;
    const auto add = folder_rules::addPreset(FolderPreset::groups);
    // Applying the callable to the document it produced must not add a second "groups" folder.
    const auto once = add(doc);
    EXPECT_EQ(folder_rules::folderIds(add(once)), QStringList{u"groups"_s});
    // The fillers match no preset, so "groups" would be new here and only the folder cap keeps the
    // count at maxFolders.
    for (int i = 0; i < ChatFolders::maxFolders; ++i) doc = doc.withFolder(folder(u"f%1"_s.arg(i)));
    EXPECT_EQ(add(doc).folders.size(), ChatFolders::maxFolders);  // no 31st folder
}
