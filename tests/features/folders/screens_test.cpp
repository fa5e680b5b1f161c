/*
 * Screenshot and behaviour tests for the folder pages on FoldersFixture. They cover the folders
 * list, the edit page with its chat picker, the main sections order page and the add-to-folder
 * sheet, plus the tab menu's pure helpers. seedFolders sets up a custom folder, the Telegram
 * preset and four chats, and the page tests check rows against the stored document after each
 * write settles. The TabMenu tests call tab_menu functions directly to check menu entries, the
 * reorder write, the tab after a deletion and the mute run.
 */
#include "features/folders/add_to_folder_sheet.h"
#include "features/folders/folder_chats_screen.h"
#include "features/folders/folder_edit_screen.h"
#include "features/folders/folders_screen.h"
#include "features/folders/tab_menu.h"
#include "folders_fixture.h"

#include <QDir>
#include <QImage>

using namespace folderstest;

namespace {

class FolderScreens : public FoldersFixture {
protected:
    // The work folder holds !a and !b by list and excludes !c; the Telegram preset and one
    // Telegram chat make the sections order entry appear.
    void seedFolders() {
        ChatFolder work = namedFolder(u"fwork"_s, u"Work"_s);
        work.include = {FolderChatType::contacts, FolderChatType::bots};
        work.chats = {u"!a"_s, u"!b"_s};
        work.excludedChats = {u"!c"_s};
        stored = stored->withFolder(work).withFolder(chat_folders::presetFolder(FolderPreset::telegram));
        stored = stored->copyWith({.showTelegramOnMain = true, .divideMainByNetwork = true});
        publish();
        setChats({chat(u"!a"_s, u"Anna"_s), chat(u"!b"_s, u"Boris"_s), chat(u"!c"_s, u"Chess club"_s),
                  chat(u"!t"_s, u"Joanna"_s, ChatNetwork::telegram)});
    }
    // Sizes the view to 420×760, shows it, lets it paint, then saves it as shots/<name>.png under
    // the build directory.
    QImage grab(QWidget* view, const QString& name) {
        view->resize(420, 760);
        view->show();
        testsupport::spinFor(5ms);
        const QImage image = view->grab().toImage();
        const QString folder = QStringLiteral(RAVLEN_BUILD_DIR "/shots");
        QDir().mkpath(folder);
        image.save(folder + u'/' + name + u".png"_s);
        return image;
    }
};

}  // namespace

TEST_F(FolderScreens, LookInBothThemes) {
    seedFolders();
    for (const bool dark : {false, true}) {
        // Re-themes the root for each pass, so each screen is built under the current theme.
        widgettest::place(&root, dark);
        const QString suffix = dark ? u"-dark"_s : u"-light"_s;
        auto* folders = new FoldersScreen(
            *container, [] {}, &root);
        grab(folders, u"folders"_s + suffix);
        // Each screen is deleted before the next is built, so only one page is under root at a
        // time.
        delete folders;
        auto* edit = new FolderEditScreen(
            *container, u"fwork"_s, [] {}, &root);
        grab(edit, u"folder-edit"_s + suffix);
        edit->pick(FolderSide::include);
        grab(edit, u"folder-chats"_s + suffix);
        delete edit;
        auto* order = new MainSectionsOrderScreen(
            *container, [] {}, &root);
        grab(order, u"sections-order"_s + suffix);
        delete order;
        // The sheet lives on the stack and is destroyed at the end of each pass.
        FolderSheet sheet(&root, true, {chat(u"!a"_s, u"Anna"_s)}, stored->folders);
        grab(&sheet, u"folder-sheet"_s + suffix);
    }
}

TEST_F(FolderScreens, FoldersPageRowsFollowTheDocument) {
    seedFolders();
    auto* page = new FoldersScreen(
        *container, [] {}, &root);
    page->resize(root.size());
    root.show();
    EXPECT_TRUE(find(u"folder-fwork"_s));
    EXPECT_TRUE(find(u"folders-create"_s));
    EXPECT_TRUE(find(u"folders-sections-order"_s));  // Telegram chats exist and «All» is divided
    EXPECT_FALSE(find(u"folders-show-whatsapp"_s));
    EXPECT_TRUE(find(u"folder-recommend-personal"_s));
    EXPECT_FALSE(find(u"folder-recommend-telegram"_s));  // it is there already

    // Accepting the recommendation writes a "personal" folder. Its row appears, and the
    // recommendation is removed or hidden.
    click(u"folder-recommend-add-personal"_s);
    settle();
    EXPECT_TRUE(stored->folder(u"personal"_s));
    EXPECT_TRUE(find(u"folder-personal"_s));
    EXPECT_FALSE(find(u"folder-recommend-personal"_s) && find(u"folder-recommend-personal"_s)->isVisible());

    page->drop(0, 2);  // the first of three below the last
    settle();
    // Before the drop the order was fwork, telegram, personal; moving index 0 after the last gives
    // telegram, personal, fwork.
    EXPECT_EQ(folder_rules::folderIds(*stored), (QStringList{u"telegram"_s, u"personal"_s, u"fwork"_s}));

    // 3 + 27 = 30 folders, so the create entry is no longer shown.
    for (int i = 0; i < 27; ++i) stored = stored->withFolder(namedFolder(u"f%1"_s.arg(i)));
    publish();
    testsupport::spinFor(5ms);
    EXPECT_FALSE(find(u"folders-create"_s) && find(u"folders-create"_s)->isVisible());  // 30 folders
}

TEST_F(FolderScreens, SheetMarksFoldersHoldingEveryChosenChat) {
    seedFolders();
    const QList<ChatSummary> chosen{chat(u"!a"_s, u"Anna"_s), chat(u"!z"_s, u"Zoe"_s)};
    ChatFolder byType = namedFolder(u"fall"_s);
    // Both chosen chats come from chat() with its default ravlen network, so this type alone
    // covers them.
    byType.include = {FolderChatType::ravlen};  // takes both through its type, not its list
    QList<ChatFolder> offered = stored->folders;
    offered << byType;
    FolderSheet sheet(&root, false, chosen, offered);
    EXPECT_TRUE(sheet.findChild<QWidget*>(u"folder-sheet-check-fall"_s));
    EXPECT_FALSE(sheet.findChild<QWidget*>(u"folder-sheet-check-fwork"_s));  // holds Anna, not Zoe
    // The create entry is absent from this sheet and present in the one built below with true and
    // no chosen chats.
    EXPECT_FALSE(sheet.findChild<QWidget*>(u"folder-sheet-create"_s));
    FolderSheet none(&root, true, {}, offered);
    EXPECT_FALSE(none.findChild<QWidget*>(u"folder-sheet-check-fall"_s));  // nothing chosen: no marks
    EXPECT_TRUE(none.findChild<QWidget*>(u"folder-sheet-create"_s));
}

TEST(TabMenu, EntriesByTab) {
    const auto en = l10n::tableFor(AppLanguage::en);
    ChatSummary loud = chat(u"!a"_s, u"A"_s);
    loud.unreadCount = 2;
    ChatSummary quiet = chat(u"!b"_s, u"B"_s);
    quiet.isMuted = true;
    ChatFolder groups = namedFolder(u"fg"_s);
    groups.include = {FolderChatType::ravlen};
    ChatFolder mutedOnly = namedFolder(u"fm"_s);
    mutedOnly.chats = {u"!b"_s};
    mutedOnly.include = {};
    ChatFolder agent = namedFolder(u"agent"_s);
    ChatFolders one;
    one = one.withFolder(groups);
    const ChatFolders three = one.withFolder(mutedOnly).withFolder(agent);
    using A = TabAction;
    struct Case {
        QString tab;
        ChatFolders folders;
        QList<ChatSummary> chats;
        QList<A> actions;
        QString muteText;
    };
    // Reorder appears only with more than one folder. Mute is offered on folder tabs: "Unmute All"
    // when every chat the folder holds is muted (fm holds only muted !b), "Mute All" otherwise.
    // Read is offered only when a held chat has unread messages (loud has 2).
    const Case cases[] = {
        {u"fg"_s, one, {loud}, {A::edit, A::mute, A::read, A::deleteFolder}, u"Mute All"_s},  // one folder: no reorder
        {u"fg"_s, three, {loud}, {A::reorder, A::edit, A::mute, A::read, A::deleteFolder}, u"Mute All"_s},
        {u"all"_s, three, {loud}, {A::reorder, A::edit, A::read}, {}},
        {u"all"_s, one, {quiet}, {A::edit}, {}},
        {u"fm"_s, three, {loud, quiet}, {A::reorder, A::edit, A::mute, A::deleteFolder}, u"Unmute All"_s},
        {u"agent"_s, three, {}, {A::reorder, A::deleteFolder}, {}},
    };
    for (const auto& c : cases) {
        QList<A> actions;
        QString muteText;
        for (const auto& e : tab_menu::entries(*en, c.tab, c.chats, c.folders)) {
            actions << e.action;
            if (e.action == A::mute) muteText = e.text;
        }
        EXPECT_EQ(actions, c.actions) << c.tab.toStdString();
        EXPECT_EQ(muteText, c.muteText) << c.tab.toStdString();
    }
    // With the extra flag set, the menu has no entries at all.
    EXPECT_TRUE(tab_menu::entries(*en, u"fg"_s, {loud}, three, true).isEmpty());  // chats are chosen
}

TEST(TabMenu, OrderAndDeletion) {
    ChatFolders doc;
    for (const char* id : {"a", "b", "c"}) doc = doc.withFolder(namedFolder(QString::fromLatin1(id)));
    // An unchanged order yields no write.
    EXPECT_FALSE(tab_menu::endOrder(tab_menu::startOrder(doc), doc));  // nothing moved: nothing written
    const auto write = tab_menu::endOrder({u"c"_s, u"a"_s, u"b"_s}, doc);
    ASSERT_TRUE(write);
    // The returned write, applied to the document, reorders its folders to the given ids.
    EXPECT_EQ(folder_rules::folderIds((*write)(doc)), (QStringList{u"c"_s, u"a"_s, u"b"_s}));

    // Deleting the current tab falls back to "all" and drops the id from the saved tab order.
    const auto current = tab_menu::afterDelete(u"b"_s, QStringList{u"a"_s, u"b"_s, u"c"_s}, u"b"_s);
    EXPECT_EQ(current.tab, u"all"_s);
    EXPECT_EQ(current.tabOrder, (QStringList{u"a"_s, u"c"_s}));
    // Deleting another tab keeps the current one.
    EXPECT_EQ(tab_menu::afterDelete(u"b"_s, std::nullopt, u"a"_s).tab, u"a"_s);

    ChatSummary on = chat(u"!1"_s, u"1"_s), off = chat(u"!2"_s, u"2"_s);
    off.isMuted = true;
    // At least one unmuted chat means the run mutes. Its list holds the two unmuted entries; the
    // duplicate is counted twice.
    const auto run = tab_menu::muteRun({on, off, on});
    EXPECT_TRUE(run.mute);
    EXPECT_EQ(run.chats.size(), 2);  // the muted one is left alone
    // When every chat is already muted, the run unmutes.
    EXPECT_FALSE(tab_menu::muteRun({off, off}).mute);
}
