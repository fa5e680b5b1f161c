/*
 * Drives FolderEditScreen through the fixture's fake server and checks the stored folder document,
 * the notices and the close callback. The steps are typing a name, picking chat kinds in the
 * picker, removing chats and pressing Done. The tests cover the automatic name, the 30-folder
 * limit reached by a write made elsewhere, and two screens saving at once. They also cover an
 * edited preset keeping its empty name and unknown keys, a failed store, and the 200-chat cap with
 * folding of long lists.
 */
#include "features/folders/folder_chats_screen.h"
#include "features/folders/folder_edit_screen.h"
#include "folders_fixture.h"

#include <QLineEdit>

using namespace folderstest;

namespace {

// As the user types: the field's edit signal, not a set text.
void typeInto(FolderEditScreen* screen, const QString& text) {
    // setText does not emit textEdited in Qt, so the signal is raised by hand; that is what makes
    // the screen treat the name as typed.
    screen->nameField()->setText(text);
    screen->nameField()->textEdited(text);
}

class FolderEditFlow : public FoldersFixture {
protected:
    int closed = 0;
    // Opens the page sized to the root and counts each call of its close callback in closed. With
    // no id it edits a new folder.
    FolderEditScreen* open(std::optional<QString> id = std::nullopt) {
        auto* screen = new FolderEditScreen(
            *container, std::move(id), [this] { ++closed; }, &root);
        screen->resize(root.size());
        root.show();
        screen->show();
        return screen;
    }
    // Opens the picker for one side, clicks each listed type by its object name, then Done.
    // Picking a type that is already chosen toggles it off, as the test below relies on when it
    // picks groups twice.
    void pickKinds(FolderEditScreen* screen, FolderSide side, QList<FolderChatType> types) {
        screen->pick(side);
        ASSERT_TRUE(screen->picker());
        for (auto type : types) click(u"picker-type-"_s + chat_folders::key(type));
        click(u"picker-done"_s);
    }
    QStringList names() {
        QStringList list;
        for (const auto& f : stored->folders) list << f.name;
        return list;
    }
};

}  // namespace

// Back on an untouched new folder calls the close callback at once, and no leave dialog is
// created.
TEST_F(FolderEditFlow, BackOnANewFolderLeavesWithoutAsking) {
    auto* screen = open();
    screen->back();
    EXPECT_EQ(closed, 1);  // only the default exclusion is set: nothing counts as changed
    EXPECT_FALSE(find(u"folder-leave"_s));
}

TEST_F(FolderEditFlow, CreatingNamesTheFolderUntilTheUserTypes) {
    auto* screen = open();
    pickKinds(screen, FolderSide::include, {FolderChatType::telegram});
    // With exactly one type picked, the name field takes that type's name.
    EXPECT_EQ(screen->nameField()->text(), u"Telegram"_s);
    EXPECT_TRUE(find(u"folder-include-type-"_s + chat_folders::key(FolderChatType::telegram)));
    pickKinds(screen, FolderSide::include, {FolderChatType::groups});
    EXPECT_EQ(screen->nameField()->text(), QString());  // two types have no automatic name
    // An empty name disables Done.
    EXPECT_FALSE(find(u"folder-save"_s)->isEnabled());

    typeInto(screen, u"Work"_s);
    // Picking groups again removes it and leaves Telegram alone. The automatic name would apply
    // now, but the typed name wins.
    pickKinds(screen, FolderSide::include, {FolderChatType::groups});  // back to one type
    EXPECT_EQ(screen->nameField()->text(), u"Work"_s);                 // typed names stay

    click(u"folder-save"_s);
    settle();
    EXPECT_EQ(closed, 1);
    ASSERT_EQ(stored->folders.size(), 1);
    const ChatFolder made = stored->folders.first();
    EXPECT_EQ(made.name, u"Work"_s);
    // Only Telegram remains included, and the archived exclusion set by default for new folders is
    // kept.
    EXPECT_EQ(made.include, std::set<FolderChatType>{FolderChatType::telegram});
    EXPECT_EQ(made.exclude, std::set<FolderExclusion>{FolderExclusion::archived});
    EXPECT_TRUE(made.id.startsWith(u'f'));
}

TEST_F(FolderEditFlow, AThirtiethFolderMadeElsewhereKeepsThePageOpenAndSaysSo) {
    // 29 stored folders, so one more write is allowed by the page's own count.
    for (int i = 0; i < 29; ++i) stored = stored->withFolder(namedFolder(u"f%1"_s.arg(i)));
    publish();
    auto* screen = open();
    typeInto(screen, u"Late"_s);
    // The fake server runs this just before applying the save, so the write function sees 30
    // folders and refuses. The page stays open with the user's name and a notice.
    elsewhere = [this] { stored = stored->withFolder(namedFolder(u"other"_s)); };
    click(u"folder-save"_s);
    settle();
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(stored->folders.size(), 30);
    EXPECT_FALSE(names().contains(u"Late"_s));
    EXPECT_TRUE(notices().contains(u"You can create up to 30 folders."_s));
    EXPECT_EQ(screen->nameField()->text(), u"Late"_s);  // the user's folder is still on the page
    EXPECT_TRUE(find(u"folder-save"_s)->isEnabled());

    // Now the page itself knows: Done says so at once and writes nothing.
    service->clearCalls();
    click(u"folder-save"_s);
    settle();
    EXPECT_TRUE(service->callsOf(u"updateFolders"_s).isEmpty());
    EXPECT_EQ(closed, 0);
}

TEST_F(FolderEditFlow, TwoQuickEditsBothReachTheServer) {
    stored = stored->withFolder(namedFolder(u"fa"_s, u"A"_s)).withFolder(namedFolder(u"fb"_s, u"B"_s));
    publish();
    auto* first = open(u"fa"_s);
    typeInto(first, u"A2"_s);
    // A second screen on the other folder. Both saves start before any settle, so the two writes
    // are in flight together.
    auto* second = new FolderEditScreen(
        *container, u"fb"_s, [] {}, &root);
    typeInto(second, u"B2"_s);
    auto a = first->save();
    auto b = second->save();
    // Both edits show in the folders provider before either write completes.
    EXPECT_EQ(shown().folder(u"fa"_s)->name, u"A2"_s);  // both show while they are written
    EXPECT_EQ(shown().folder(u"fb"_s)->name, u"B2"_s);
    settle();
    // Each write changed the document stored at its time, so neither undid the other.
    EXPECT_EQ(service->callsOf(u"updateFolders"_s).size(), 2);
    EXPECT_EQ(stored->folder(u"fa"_s)->name, u"A2"_s);
    EXPECT_EQ(stored->folder(u"fb"_s)->name, u"B2"_s);
}

TEST_F(FolderEditFlow, EditingKeepsThePresetNameAndDropsPinsNoLongerIncluded) {
    ChatFolder telegram = chat_folders::presetFolder(FolderPreset::telegram);
    telegram.chats = {u"!a"_s, u"!b"_s};
    // !b is pinned as well as listed, so removing it must drop it from both lists.
    telegram.pinned = {u"!b"_s, u"!a"_s};
    telegram.extraKeys["colour"] = 3;  // a field this client does not know
    stored = stored->withFolder(telegram);
    publish();
    setChats({chat(u"!a"_s, u"Anna"_s), chat(u"!b"_s, u"Boris"_s)});
    auto* screen = open(u"telegram"_s);
    EXPECT_EQ(screen->nameField()->text(), u"Telegram"_s);
    click(u"folder-include-chat-!b"_s);
    // Removing a listed chat asks first; the confirm button completes the removal.
    auto* confirm = find<QAbstractButton>(u"folder-remove-confirm"_s);
    ASSERT_TRUE(confirm);
    confirm->click();
    testsupport::spinFor(5ms);
    EXPECT_FALSE(find(u"folder-include-chat-!b"_s) && find(u"folder-include-chat-!b"_s)->isVisible());
    click(u"folder-save"_s);
    settle();
    const auto saved = stored->folder(u"telegram"_s);
    ASSERT_TRUE(saved);
    // The preset's name is saved as empty, not as the shown "Telegram".
    EXPECT_EQ(saved->name, QString());  // still shown under the preset's name in either language
    EXPECT_EQ(saved->chats, QStringList{u"!a"_s});
    EXPECT_EQ(saved->pinned, QStringList{u"!a"_s});
    EXPECT_EQ(saved->extraKeys, telegram.extraKeys);
    EXPECT_EQ(closed, 1);
}

// The fake server fails updateFolders with a network error. The page must stay open with one
// notice and its edits, while the stored name stays "A".
TEST_F(FolderEditFlow, AStoreFailureKeepsTheEditsAndEnablesDoneAgain) {
    stored = stored->withFolder(namedFolder(u"fa"_s, u"A"_s));
    publish();
    service->willFail(u"updateFolders"_s, ChatException(ChatError::network));
    auto* screen = open(u"fa"_s);
    typeInto(screen, u"A2"_s);
    click(u"folder-save"_s);
    settle();
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(notices().size(), 1);
    EXPECT_FALSE(screen->state().saving);
    EXPECT_TRUE(find(u"folder-save"_s)->isEnabled());
    EXPECT_EQ(screen->nameField()->text(), u"A2"_s);
    EXPECT_EQ(stored->folder(u"fa"_s)->name, u"A"_s);
}

TEST_F(FolderEditFlow, LongListsFoldAndPickedChatsStopAtTwoHundred) {
    QList<ChatSummary> chats;
    QStringList ids;
    for (int i = 0; i < 250; ++i) {
        chats << chat(u"!c%1"_s.arg(i), u"Chat %1"_s.arg(i));
        ids << chats.last().id;
    }
    ChatFolder folder = namedFolder(u"fa"_s, u"A"_s);
    // Eight ids: seven known chats and one unknown.
    folder.chats = ids.mid(0, 7) + QStringList{u"!gone"_s};  // one id whose chat is not in the list
    stored = stored->withFolder(folder);
    publish();
    setChats(chats);
    auto* screen = open(u"fa"_s);
    auto* more = find(u"folder-include-more"_s);
    ASSERT_TRUE(more);
    // The folded list shows 5 rows. The button counts the remaining 3 of the 8 ids, the unknown
    // one included.
    EXPECT_EQ(more->accessibleName(), u"Show 3 More Chats"_s);
    int rows = 0;
    for (const auto& id : folder.chats) rows += find(u"folder-include-chat-"_s + id) ? 1 : 0;
    EXPECT_EQ(rows, 5);
    click(u"folder-include-more"_s);
    rows = 0;
    for (const auto& id : folder.chats) rows += find(u"folder-include-chat-"_s + id) ? 1 : 0;
    // Expanding shows all seven known chats; the unknown id gets no row but stays in the folder's
    // list.
    EXPECT_EQ(rows, 7);  // the unknown id gets no row, and stays

    screen->pick(FolderSide::include);
    // Toggling the other 243 chats would give 8 + 243 = 251. The result is cut to 200, keeping the
    // original order's head (ids[0]) and the unknown id, and a notice explains the cap.
    for (int i = 7; i < 250; ++i) screen->picker()->toggleChat(ids[i]);
    screen->picker()->done();
    testsupport::spinFor(2ms);
    EXPECT_EQ(screen->state().chats.size(), 200);
    EXPECT_EQ(screen->state().chats.first(), ids[0]);
    EXPECT_TRUE(screen->state().chats.contains(u"!gone"_s));
    EXPECT_TRUE(notices().contains(u"A folder can hold up to 200 chats."_s));
}
