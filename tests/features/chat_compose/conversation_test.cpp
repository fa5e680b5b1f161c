/*
 * Runs a whole chat conversation page against a fake chat service and drives it with real key,
 * mouse, paste and drop events. The Conversation fixture seeds a signed-in, connected account, a
 * chat summary and three messages. It builds the page through a provider container whose clock is
 * fixed. Then it finds the page's chat screen and composer input. Each test reads back the calls
 * the fake service recorded: sends, edits, typing notices, mutes, deletes and scheduled-message
 * reads. From those calls it checks replies, formatting, mentions, edits, search, the emoji
 * chooser, the docked third column, file sending, the header menu and scheduled messages. Several
 * tests also save screenshots in both themes.
 */
#include "data/providers/providers.h"
#include "features/bubbles/chat_pane_state.h"
#include "features/chat/chat_bars.h"
#include "features/chat/chat_header.h"
#include "features/chat/chat_screen.h"
#include "features/chat/scheduled_screen.h"
#include "features/desktop/main_menu.h"
#include "features/chat/chat_search_views.h"
#include "features/chat_compose/chat_conversation.h"
#include "features/chat_compose/composer_chat_input.h"
#include "features/composer/composer_views.h"
#include "features/composer/message_field.h"
#include "features/composer/message_input.h"
#include "data/providers/settings_controller.h"
#include "features/desktop/desktop_home.h"
#include "features/desktop/tabbed_panel.h"
#include "features/desktop/tabbed_section.h"
#include "tests/support/fake_chat_service.h"
#include "tests/support/run_task.h"
#include "tests/widgets/widget_fixture.h"
#include "widgets/dialogs.h"
#include "widgets/popup_menu.h"
#include "features/chat/send_files_box.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The one chat every conversation here opens.
const QString kChat = u"!room:x"_s;

// Builds a sent message at 10:00 plus the given minutes. Own messages carry the own user id and no
// sender name; the other side's are from Ann.
ChatMessage message(const QString& id, int minute, bool mine, const QString& text) {
    ChatMessage m;
    m.id = id;
    m.senderId = mine ? u"@me:x"_s : u"@ann:x"_s;
    m.senderName = mine ? QString() : u"Ann"_s;
    m.text = text;
    m.time = QDateTime(QDate(2024, 5, 6), QTime(10, 0)).addSecs(minute * 60);
    m.isMine = mine;
    m.status = MessageStatus::sent;
    return m;
}

// Owns the fake service, the provider container and a root widget. page is the built conversation,
// screen its chat screen, and input the composer input, which is null if the screen's input is of
// another type.
struct Conversation {
    std::shared_ptr<testsupport::FakeChatService> service = std::make_shared<testsupport::FakeChatService>();
    std::unique_ptr<prov::Container> container;
    QWidget root;
    ChatSummary summary;
    QWidget* page = nullptr;
    ChatScreen* screen = nullptr;
    ComposerChatInput* input = nullptr;

    // script runs first, so it can set the fake service's answers before anything asks. tweak
    // edits the summary before it is seeded, so the page is built from the changed chat.
    explicit Conversation(bool dark = false, std::function<void(ChatSummary&)> tweak = {},
                          std::function<void(testsupport::FakeChatService&)> script = {}) {
        if (script) script(*service);
        service->seed(u"loggedIn"_s, QString(), true);
        service->seed(u"connectionStatus"_s, QString(), ConnectionStatus::connected);
        summary.id = kChat;
        summary.title = u"Ann Lee"_s;
        summary.isDirect = true;
        summary.partnerId = u"@ann:x"_s;
        summary.canSend = true;
        summary.canReact = true;
        if (tweak) tweak(summary);
        service->seed(u"watchChats"_s, QString(), QList<ChatSummary>{summary});
        // Messages are seeded newest first.
        service->seed(u"watchMessages"_s, kChat,
                      QList<ChatMessage>{message(u"m3"_s, 3, true, u"See you at ten"_s),
                                         message(u"m2"_s, 2, false, u"Shall we meet tomorrow?"_s),
                                         message(u"m1"_s, 1, false, u"Hello!"_s)});
        // Overrides only the chat service and the clock, fixed at 12:00 on the messages' day, so
        // times on screen do not depend on when the test runs.
        container = std::make_unique<prov::Container>(std::vector<prov::Override>{
            providers::chatServiceProvider.overrideWithValue(std::shared_ptr<ChatService>(service)),
            providers::clockProvider.overrideWithValue(
                providers::Clock([] { return QDateTime(QDate(2024, 5, 6), QTime(12, 0)); })),
        });
        widgettest::place(&root, dark);
        root.resize(640, 560);
        page = chat_conversation::make(*container, kChat, u"Ann Lee"_s, &root);
        page->resize(root.size());
        screen = chat_conversation::screenOf(page);
        input = dynamic_cast<ComposerChatInput*>(&screen->input());
        root.show();
        // Delivers the chat summary once more after the page exists and is shown.
        service->push(u"watchChats"_s, QString(), QList<ChatSummary>{summary});
        settle();
    }
    // Deletes the root's widgets before dropping the container they were built from, so no widget
    // is torn down after its container.
    ~Conversation() {
        qDeleteAll(root.findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
        container.reset();
    }
    // Five 10 ms waits let queued events, timers and coroutine steps run.
    void settle() {
        for (int i = 0; i < 5; ++i) QTest::qWait(10);
    }
    MessageField* field() const { return input->input().field(); }
    void type(const QString& text) {
        field()->setFocus();
        QTest::keyClicks(field(), text);
    }
    void enter() { QTest::keyClick(field(), Qt::Key_Return); }
    // Looks the message up in the screen's state, not in the seed, so edits and replies work on
    // the shared pointer the screen holds; returns null if the id is absent.
    MessagePtr messageOf(const QString& id) const {
        for (const auto& m : screen->state().messages())
            if (m->id == id) return m;
        return nullptr;
    }
};

// Saves a grab of the widget under the build folder's shots directory and returns the image for
// pixel checks.
QImage grabInto(QWidget& view, const QString& name) {
    const QImage image = view.grab().toImage();
    const QString folder = QStringLiteral(RAVLEN_BUILD_DIR "/shots");
    QDir().mkpath(folder);
    image.save(folder + u'/' + name + u".png"_s);
    return image;
}

}  // namespace

// Swiping to reply shows the reply strip. The test types two words, selects 6..11 ("world") and
// presses Ctrl+B, then puts the caret at the end. Enter must send the plain text with one bold
// range and the reply id, then clear both the text and the reply.
TEST(ChatConversation, EnterSendsTheFormattedTextWithItsReply) {
    Conversation c;
    ASSERT_TRUE(c.input) << "the pane's chat screen has the composer";
    c.screen->state().swipeReply(c.messageOf(u"m2"_s));
    c.settle();
    ASSERT_TRUE(c.input->input().strip());
    EXPECT_EQ(c.input->input().target().replyTo->id, u"m2"_s);
    c.type(u"hello world"_s);
    c.input->composer().text().setSelection(TextSelection{6, 11});
    QTest::keyClick(c.field(), Qt::Key_B, Qt::ControlModifier);
    c.input->composer().text().setSelection(TextSelection::caret(11));
    c.enter();
    const auto calls = c.service->callsOf(u"sendText"_s);
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].arg<QString>(1), u"hello world"_s);
    const auto options = calls[0].arg<SendTextOptions>(2);
    EXPECT_EQ(options.styles, (QList<StyleRange>{{StyleKind::bold, 6, 11}}));
    EXPECT_EQ(options.replyToId, u"m2"_s);
    EXPECT_TRUE(c.input->text().isEmpty());
    EXPECT_FALSE(c.screen->state().replyTarget());
    EXPECT_FALSE(c.input->input().target().replyTo) << "the strip goes with the send";
}

// Typing starts a typing notice. Deleting the page while the field still has focus must end with a
// last setTyping call of false for the chat.
TEST(ChatConversation, ClosingWithTheFieldFocusedWhileTypingEndsTheNotice) {
    Conversation c;
    c.type(u"hi"_s);
    c.settle();
    ASSERT_TRUE(c.field()->hasFocus());
    ASSERT_FALSE(c.service->callsOf(u"setTyping"_s).isEmpty());
    // The field's focus leaves while the input goes; nothing may reach the input then.
    delete c.page;
    c.settle();
    const auto typing = c.service->callsOf(u"setTyping"_s);
    EXPECT_EQ(typing.last().arg<QString>(0), kChat);
    EXPECT_FALSE(typing.last().arg<bool>(1));
}

// With the default setting, plain Enter sends and Shift+Enter only adds a line break.
TEST(ChatConversation, EnterKeysFollowTheSetting) {
    struct Case {
        Qt::KeyboardModifiers modifiers;
        int sends;
    } cases[] = {{Qt::NoModifier, 1}, {Qt::ShiftModifier, 0}};
    for (const auto& k : cases) {
        Conversation c;
        c.type(u"two"_s);
        QTest::keyClick(c.field(), Qt::Key_Return, k.modifiers);
        EXPECT_EQ(c.service->callsOf(u"sendText"_s).size(), k.sends);
        if (!k.sends) {
            EXPECT_EQ(c.input->text(), u"two\n"_s) << "a new line";
        }
    }
}

// Starting an edit stashes the typed draft and loads the message's text. Sending the edit calls
// editText with the message id and the new text. The draft comes back and sendText is never
// called.
TEST(ChatConversation, AnEditGoesOutThenTheDraftComesBackAndAnEmptyEditIsRefused) {
    Conversation c;
    c.type(u"my draft"_s);
    c.screen->state().setEditing(c.messageOf(u"m3"_s));
    c.settle();
    EXPECT_EQ(c.input->text(), u"See you at ten"_s);
    EXPECT_TRUE(c.input->input().target().editing);
    c.input->composer().text().setValue(EditingValue{u"See you at eleven"_s, TextSelection::caret(17)});
    c.enter();
    c.settle();
    const auto edits = c.service->callsOf(u"editText"_s);
    ASSERT_EQ(edits.size(), 1);
    EXPECT_EQ(edits[0].arg<QString>(1), u"m3"_s);
    EXPECT_EQ(edits[0].arg<QString>(2), u"See you at eleven"_s);
    EXPECT_EQ(c.input->text(), u"my draft"_s);
    EXPECT_FALSE(c.input->input().target().editing);
    EXPECT_TRUE(c.service->callsOf(u"sendText"_s).isEmpty());

    c.screen->state().setEditing(c.messageOf(u"m3"_s));
    c.settle();
    // A whitespace-only edit is refused: no second editText, a note under the field, and the edit
    // stays open.
    c.input->composer().text().setValue(EditingValue{u"  "_s, TextSelection::caret(2)});
    c.enter();
    c.settle();
    EXPECT_EQ(c.service->callsOf(u"editText"_s).size(), 1) << "no empty edit";
    EXPECT_EQ(c.input->input().note()->text(), u"A message cannot be empty"_s);
    EXPECT_TRUE(c.screen->state().editing()) << "the edit stays open";
}

TEST(ChatConversation, MentionRowsShowInTheComposersPanelAndThePickIsSent) {
    // The chat is turned into a group, since the mention panel is checked against the chat's
    // member list.
    Conversation c(false, [](ChatSummary& s) {
        s.isDirect = false;
        s.partnerId.reset();
        s.title = u"Team"_s;
    });
    ChatDetails details;
    details.id = kChat;
    details.ownId = u"@me:x"_s;
    details.members = {{u"@ann:x"_s, u"Ann Lee"_s}, {u"@bob:x"_s, u"Bob Stone"_s}};
    c.screen->state().setDetails(details);
    // "@bo" matches only Bob among the members, so the panel holds exactly one row.
    c.type(u"hi @bo"_s);
    c.settle();
    ASSERT_TRUE(c.input->panel());
    EXPECT_TRUE(c.input->panel()->isVisible());
    ASSERT_EQ(c.input->panel()->candidates().size(), 1);
    EXPECT_EQ(c.input->panel()->candidates()[0].userId, u"@bob:x"_s);
    // While the panel shows, Enter picks its row. The pick writes the display name plus a space in
    // place of "@bo" and closes the panel.
    c.enter();  // picks the row
    c.settle();
    EXPECT_EQ(c.input->text(), u"hi Bob Stone "_s);
    EXPECT_FALSE(c.input->panel()->isVisible());
    // This Enter sends, and the mention carries Bob's user id.
    c.enter();
    const auto calls = c.service->callsOf(u"sendText"_s);
    ASSERT_EQ(calls.size(), 1);
    const auto mentions = calls[0].arg<SendTextOptions>(2).mentions;
    ASSERT_EQ(mentions.size(), 1);
    EXPECT_EQ(mentions[0].userId, u"@bob:x"_s);
}

TEST(ChatConversation, AChatTheUserCannotWriteToShowsTheComposersBar) {
    // A chat the user cannot send to hides the composer and shows a bar offering to mute. Tapping
    // it calls setMuted with true.
    Conversation c(false, [](ChatSummary& s) { s.canSend = false; });
    auto* bar = c.page->findChild<ReadOnlyBar*>(u"read-only-bar"_s);
    ASSERT_TRUE(bar);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->label(), u"Mute"_s);
    EXPECT_FALSE(c.input->isVisible());
    bar->tap();
    c.settle();
    const auto calls = c.service->callsOf(u"setMuted"_s);
    ASSERT_EQ(calls.size(), 1);
    EXPECT_TRUE(calls[0].arg<bool>(1));
}

TEST(ChatConversation, TheSearchTakesTheHeaderAndTheInputsPlaces) {
    Conversation c;
    // Every search returns the same single match, so the counter can be checked as "1 of 1".
    c.service->alwaysReturn(u"searchMessages"_s,
                            FoundMessages{{message(u"m2"_s, 2, false, u"Shall we meet tomorrow?"_s)}, 1, {}});
    // Opening search puts a focused search header in place and hides the composer. Escape closes
    // the header and brings the composer back.
    c.screen->state().openSearch();
    c.settle();
    auto* header = c.page->findChild<ChatSearchHeaderView*>(u"chat-search-header"_s);
    ASSERT_TRUE(header);
    EXPECT_TRUE(header->isVisible());
    EXPECT_TRUE(header->field()->hasFocus());
    EXPECT_FALSE(c.input->isVisible());
    QTest::keyClicks(header->field(), u"meet"_s);
    QTest::keyClick(header->field(), Qt::Key_Return);
    c.settle();
    EXPECT_EQ(chat_search::counterText(false, c.screen->state().search()), u"1 of 1"_s);
    QTest::keyClick(header->field(), Qt::Key_Escape);
    c.settle();
    EXPECT_FALSE(header->isVisible());
    EXPECT_TRUE(c.input->isVisible());
}

TEST(ChatConversation, LooksInBothThemes) {
    for (const bool dark : {false, true}) {
        Conversation c(dark);
        c.screen->state().swipeReply(c.messageOf(u"m2"_s));
        c.type(u"Tomorrow at noon works"_s);
        // Bolds 12..16 ("noon") so the screenshot shows formatting and a reply strip together.
        c.input->composer().text().setSelection(TextSelection{12, 16});
        QTest::keyClick(c.field(), Qt::Key_B, Qt::ControlModifier);
        c.input->composer().text().setSelection(TextSelection::caret(22));
        c.settle();
        const QImage image = grabInto(*c.page, dark ? u"conversation-dark"_s : u"conversation-light"_s);
        const auto& colors = RavlenThemeContext::colors(c.screen);
        const double dpr = image.devicePixelRatio();
        const int inputTop = c.input->geometry().top();
        EXPECT_GT(c.input->height(), 46) << "the reply strip above the row";
        // Samples a pixel 2 logical px inside the composer's top-left, scaled by the device pixel
        // ratio, and expects the composer fill colour there.
        EXPECT_EQ(QColor(image.pixel(2, int((inputTop + 2) * dpr))), colors.composerFill) << "the input bar";

        c.screen->state().openSearch();
        c.settle();
        grabInto(*c.page, dark ? u"conversation-search-dark"_s : u"conversation-search-light"_s);
    }
}

TEST(ChatConversation, TheEmojiButtonShowsTheChooserAndTheFieldStaysWritable) {
    for (const bool dark : {false, true}) {
        Conversation c(dark);
        c.root.resize(640, 720);
        c.page->resize(c.root.size());
        c.settle();
        // Uses a taller window so the chooser panel fits below the header.
        IconCell* button = c.input->input().emojiButton();
        QTest::mouseClick(button, Qt::LeftButton);
        c.settle();
        auto* panel = c.page->findChild<TabbedPanel*>(u"tabbed-panel"_s);
        ASSERT_TRUE(panel);
        EXPECT_TRUE(panel->isVisible());
        ASSERT_TRUE(panel->content());
        EXPECT_EQ(panel->content()->objectName(), u"tabbed-selector"_s);
        EXPECT_FALSE(c.field()->isReadOnly());
        c.type(u"hi"_s);
        EXPECT_EQ(c.input->text(), u"hi"_s) << "the field takes typing while the chooser shows";
        // Waits until the panel's reveal has reached 1 before grabbing, so the colour check sees
        // the fully shown chooser.
        EXPECT_TRUE(QTest::qWaitFor([&] { return panel->reveal() == 1; }, 5000));
        const QImage image = grabInto(*c.page, dark ? u"conversation-panel-dark"_s : u"conversation-panel-light"_s);
        const double dpr = image.devicePixelRatio();
        // A point 40 px in from the panel's bottom-right corner, in logical pixels, scaled by the
        // device pixel ratio for the image lookup.
        const QPoint inside = panel->geometry().bottomRight() - QPoint(40, 40);
        EXPECT_EQ(QColor(image.pixel(int(inside.x() * dpr), int(inside.y() * dpr))),
                  RavlenThemeContext::colors(c.screen).panelFill)
            << "the chooser's surface in the lower right corner";

        // A send hides the chooser, a second click on the button shows it again, and opening
        // search hides it.
        c.enter();  // a send hides the panel
        EXPECT_TRUE(QTest::qWaitFor([&] { return !panel->isVisible(); }, 5000));
        QTest::mouseClick(button, Qt::LeftButton);
        c.settle();
        EXPECT_TRUE(panel->isVisible());
        c.screen->state().openSearch();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !panel->isVisible(); }, 5000)) << "the search closes it";
    }
}

// A writable chat publishes a compose target that inserts into its own composer, and the target is
// cleared when the page goes. A read-only chat publishes none.
TEST(ChatConversation, TheConversationPublishesWhereChoicesGoWhileItCanBeWritten) {
    struct Case {
        bool canSend;
        bool target;
    } cases[] = {{true, true}, {false, false}};
    for (const auto& k : cases) {
        Conversation c(false, [&](ChatSummary& s) { s.canSend = k.canSend; });
        const auto& target = c.container->read(tabbed_section::composeTargetProvider);
        ASSERT_EQ(target.has_value(), k.target) << k.canSend;
        if (!target) continue;
        EXPECT_EQ(target->chatId, kChat);
        target->insertEmoji(u"😀"_s);
        EXPECT_EQ(c.input->text(), u"😀"_s);
        delete c.page;
        EXPECT_FALSE(c.container->read(tabbed_section::composeTargetProvider)) << "gone with its chat";
    }
}

TEST(ChatConversation, TheThirdColumnFollowsTheOpenChatAndTheEmojiButtonUndocksIt) {
    for (const bool dark : {false, true}) {
        Conversation c(dark);
        // The fixture's page is removed before its container is replaced, so no widget keeps using
        // the old one.
        delete c.page;
        // Builds a new container over the same fake service that also supplies the desktop parts:
        // the plain chat list, this chat's conversation page, and a tabbed section as the third
        // column.
        c.container = std::make_unique<prov::Container>(std::vector<prov::Override>{
            providers::chatServiceProvider.overrideWithValue(std::shared_ptr<ChatService>(c.service)),
            providers::clockProvider.overrideWithValue(
                providers::Clock([] { return QDateTime(QDate(2024, 5, 6), QTime(12, 0)); })),
            desktop_home::desktopPartsProvider.overrideWith([](prov::Ref) {
                DesktopParts parts;
                parts.chatList = desktop_home::plainChatList;
                parts.conversation = [](prov::Container& container, const OpenChat& chat, QWidget* parent) {
                    return chat_conversation::make(container, chat.chatId, chat.title, parent);
                };
                parts.thirdColumn = [](prov::Container& container, QWidget* parent) -> QWidget* {
                    return new TabbedSection(container, parent);
                };
                return parts;
            }),
        });
        // Turns the docked emoji section on, so opening a chat should give three columns.
        c.container->notifier(app_settings::settingsProvider)->setThirdColumn({.tabbedSection = true});
        auto* home = new DesktopHome(*c.container, &c.root);
        c.root.resize(1240, 640);
        home->resize(c.root.size());
        home->show();
        c.service->push(u"watchChats"_s, QString(), QList<ChatSummary>{c.summary});
        c.container->notifier(chat_pane::chatPaneProvider)->open(kChat, u"Ann Lee"_s);
        c.settle();
        EXPECT_EQ(home->columnsLayout().mode, columns::Mode::three) << "the open chat's target";
        auto* section = dynamic_cast<TabbedSection*>(home->thirdColumn());
        ASSERT_TRUE(section);
        EXPECT_TRUE(section->isVisible());
        EXPECT_TRUE(section->selector()) << "the chooser of the open chat";
        auto* screen = chat_conversation::screenOf(home->chatColumn()->page());
        ASSERT_TRUE(screen);
        auto* input = dynamic_cast<ComposerChatInput*>(&screen->input());
        ASSERT_TRUE(input);
        // While docked, the emoji button shows the accent.
        EXPECT_TRUE(input->input().emojiButton()->accent()) << "docked: the button takes the accent";
        grabInto(*home, dark ? u"conversation-tabbed-dark"_s : u"conversation-tabbed-light"_s);

        // Clicking the docked button turns the setting off and drops to two columns. The accent
        // goes, and no floating panel is opened.
        QTest::mouseClick(input->input().emojiButton(), Qt::LeftButton);
        c.settle();
        EXPECT_FALSE(c.container->read(app_settings::settingsProvider).tabbedSection);
        EXPECT_EQ(home->columnsLayout().mode, columns::Mode::two);
        EXPECT_FALSE(input->input().emojiButton()->accent());
        auto* panel = home->findChild<TabbedPanel*>(u"tabbed-panel"_s);
        ASSERT_TRUE(panel);
        EXPECT_FALSE(panel->isVisible()) << "undocking opens no panel";
        delete home;
    }
}

TEST(ChatConversation, APastedPictureIsSentThenRemovedAndDroppedFilesGoByTheirHalf) {
    // Test mode sends standard paths to test locations, so the paste cache does not touch the
    // user's folders.
    QStandardPaths::setTestModeEnabled(true);
    Conversation c;
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QMimeData pasted;
    pasted.setImageData(picture);
    c.input->input().paste(&pasted);
    c.settle();
    // Pasted and dropped files go only as the send-files box answers.
    const auto sendBox = [&c] {
        ASSERT_TRUE(testsupport::spinUntil([&] { return c.root.findChild<send_files_box::SendFilesBox*>(u"send-files"_s); }));
        c.root.findChild<send_files_box::SendFilesBox*>(u"send-files"_s)->accept();
        c.settle();
    };
    EXPECT_TRUE(c.service->callsOf(u"sendImage"_s).isEmpty()) << "nothing goes before the box answers";
    sendBox();
    const auto images = c.service->callsOf(u"sendImage"_s);
    ASSERT_EQ(images.size(), 1);
    // A pasted picture is written into the input's cache folder and deleted once sent.
    const QString path = images[0].arg<OutgoingFile>(1).path;
    EXPECT_TRUE(path.startsWith(c.input->options().cacheFolder)) << "the private cache folder";
    EXPECT_FALSE(QFile::exists(path)) << "removed once sent";

    QTemporaryDir dir;
    picture.save(dir.filePath(u"photo.png"_s));
    // The drop's height share picks the mode: the upper quarter sends as a file and the lower
    // three quarters as an image.
    struct Case {
        double y;  // share of the height
        bool asFile;
    } cases[] = {{0.25, true}, {0.75, false}};
    for (const auto& k : cases) {
        c.service->clearCalls();
        QMimeData dropped;
        dropped.setUrls({QUrl::fromLocalFile(dir.filePath(u"photo.png"_s))});
        const QPointF at(100, c.page->height() * k.y);
        // A drag-enter is sent before the drop so the page has accepted the drag when the drop
        // arrives.
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(c.page, &enter);
        QDropEvent drop(at, Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(c.page, &drop);
        c.settle();
        sendBox();
        const auto calls = c.service->callsOf(k.asFile ? u"sendFile"_s : u"sendImage"_s);
        ASSERT_EQ(calls.size(), 1) << k.y;
        EXPECT_EQ(calls[0].arg<OutgoingFile>(1).asFile, k.asFile);
        // Files dropped from disk belong to the user and must stay in place after sending.
        EXPECT_TRUE(QFile::exists(dir.filePath(u"photo.png"_s))) << "a dropped file is the user's own";
    }
}

namespace {

// Polls for up to two seconds over top-level and all other widgets and returns a visible confirm
// dialog, or null if none showed.
ConfirmDialog* openedConfirm() {
    ConfirmDialog* found = nullptr;
    testsupport::spinUntil(
        [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<ConfirmDialog*>(w); d && d->isVisible()) found = d;
            for (QWidget* w : QApplication::allWidgets())
                if (auto* d = qobject_cast<ConfirmDialog*>(w); d && d->isVisible()) found = d;
            return found != nullptr;
        },
        std::chrono::seconds(2));
    return found;
}

QStringList keysOf(const QList<ChatHeaderBar::MoreEntry>& entries) {
    QStringList keys;
    for (const auto& e : entries) keys << e.key;
    return keys;
}

// Returns a pointer into the given list, so it is valid only while that list lives; the tests keep
// their entries list in a local.
const ChatHeaderBar::MoreEntry* entryOf(const QList<ChatHeaderBar::MoreEntry>& entries, const QString& key) {
    for (const auto& e : entries)
        if (e.key == key) return &e;
    return nullptr;
}

}  // namespace

TEST(ChatConversation, TheHeaderMenuOffersTheChatsActionsByWhatTheChatIs) {
    struct Case {
        const char* name;
        std::function<void(ChatSummary&)> tweak;
        QStringList keys;
        const char* deleteLabel;
    };
    const QStringList all{u"chat-menu-search"_s, u"chat-menu-info"_s, u"chat-menu-mute"_s, u"chat-menu-clear"_s,
                          u"chat-menu-delete"_s};
    // Forums have no "clear" entry and saved messages have no delete entry. Delete reads "Delete
    // chat" for direct chats and "Delete and leave" for groups and forums.
    const Case cases[] = {
        {"direct", {}, all, "Delete chat"},
        {"group", [](ChatSummary& s) { s.isDirect = false; }, all, "Delete and leave"},
        {"forum", [](ChatSummary& s) { s.isDirect = false, s.isForum = true; },
         {u"chat-menu-search"_s, u"chat-menu-info"_s, u"chat-menu-mute"_s, u"chat-menu-delete"_s}, "Delete and leave"},
        {"saved", [](ChatSummary& s) { s.isSaved = true; },
         {u"chat-menu-search"_s, u"chat-menu-info"_s, u"chat-menu-mute"_s, u"chat-menu-clear"_s}, nullptr},
    };
    for (const auto& c : cases) {
        Conversation conversation(false, c.tweak);
        const auto entries = conversation.screen->header().moreEntries();
        EXPECT_EQ(keysOf(entries), c.keys) << c.name;
        // The label and danger checks run only where a delete entry exists, so the saved case
        // skips them.
        if (const auto* del = entryOf(entries, u"chat-menu-delete"_s)) {
            EXPECT_EQ(del->label, QString::fromUtf8(c.deleteLabel)) << c.name;
            EXPECT_TRUE(del->danger) << c.name;
        }
    }
}

TEST(ChatConversation, DeleteChatFromTheHeaderAsksThenDeletesAndClosesThePane) {
    Conversation c;
    // Opens the chat in the pane first, so closing the pane after the delete can be seen.
    c.container->notifier(chat_pane::chatPaneProvider)->open(OpenChat{kChat, u"Ann Lee"_s});
    const auto entries = c.screen->header().moreEntries();
    const auto* del = entryOf(entries, u"chat-menu-delete"_s);
    ASSERT_TRUE(del && del->run);
    del->run();
    // The delete waits for confirmation. Only the dialog's action button leads to deleteChat for
    // this chat, and then the pane provider becomes empty.
    auto* confirm = openedConfirm();
    ASSERT_TRUE(confirm);
    EXPECT_EQ(confirm->bodyText(), u"Delete this chat?"_s);
    confirm->actionButton()->click();
    ASSERT_TRUE(testsupport::spinUntil([&] { return !c.service->callsOf(u"deleteChat"_s).isEmpty(); }));
    EXPECT_EQ(c.service->callsOf(u"deleteChat"_s)[0].arg<QString>(0), kChat);
    EXPECT_TRUE(testsupport::spinUntil([&] { return !c.container->read(chat_pane::chatPaneProvider).has_value(); }));
}

TEST(ChatConversation, NotificationsFromTheHeaderAsksHowLongAndUnmuteIsAtOnce) {
    Conversation c;
    const auto entries = c.screen->header().moreEntries();
    const auto* mute = entryOf(entries, u"chat-menu-mute"_s);
    ASSERT_TRUE(mute && mute->run);
    EXPECT_EQ(mute->label, u"Notifications"_s);
    // For an unmuted chat, the entry opens a sheet of mute periods rather than muting at once.
    mute->run();
    EXPECT_TRUE(testsupport::spinUntil([&] {
        for (QWidget* w : QApplication::allWidgets())
            if (w->objectName() == u"mute-sheet"_s && w->isVisible()) return true;
        return false;
    })) << "the mute periods are offered";

    Conversation muted(false, [](ChatSummary& s) { s.isMuted = true; });
    const auto mutedEntries = muted.screen->header().moreEntries();
    const auto* unmute = entryOf(mutedEntries, u"chat-menu-mute"_s);
    ASSERT_TRUE(unmute && unmute->run);
    EXPECT_EQ(unmute->label, u"Unmute"_s);
    // For a muted chat, the entry unmutes at once and confirms with a snack.
    unmute->run();
    EXPECT_TRUE(testsupport::spinUntil([&] {
        return muted.screen->snackBar().shown() && muted.screen->snackBar().text() == u"Notifications unmuted"_s;
    }));
}

TEST(ChatConversation, TheFieldOpensTheScheduledMessagesWhileTheChatHasSome) {
    // Makes the fake service always answer with one scheduled message for the next morning.
    const auto withOne = [](testsupport::FakeChatService& service) {
        ScheduledMessage later{u"d1"_s, QDateTime(QDate(2024, 5, 7), QTime(9, 0)), u"Wake up"_s, {}, {}};
        service.alwaysReturn(u"scheduledMessages"_s,
                             std::optional<QList<ScheduledMessage>>(QList<ScheduledMessage>{later}));
    };
    Conversation none;
    EXPECT_FALSE(none.input->input().fieldButton()->isVisible()) << "no scheduled messages, no button";

    Conversation c(false, {}, withOne);
    auto* button = c.input->input().fieldButton();
    ASSERT_TRUE(testsupport::spinUntil([&] { return button->isVisible(); }));
    EXPECT_EQ(button->objectName(), u"scheduled-button"_s);
    EXPECT_EQ(button->toolTip(), u"Scheduled Messages"_s);
    grabInto(c.root, u"conversation-scheduled-button"_s);
    {
        Conversation dark(true, {}, withOne);
        ASSERT_TRUE(testsupport::spinUntil([&] { return dark.input->input().fieldButton()->isVisible(); }));
        grabInto(dark.root, u"conversation-scheduled-button-dark"_s);
    }
    // Only while the field is empty.
    c.type(u"x"_s);
    EXPECT_FALSE(button->isVisible());
    QTest::keyClick(c.field(), Qt::Key_Backspace);
    EXPECT_TRUE(button->isVisible());

    // The send menu schedules a text for later once the chat's list is known.
    c.type(u"later"_s);
    // With text in the field and a known scheduled list, the send menu offers to schedule. The
    // menus are closed and the field cleared before the button is tested.
    c.input->input().sendMenu();
    QAction* later = nullptr;
    for (auto* menu : c.root.findChildren<PopupMenu*>())
        if (auto* a = menu->findChild<QAction*>(u"send-schedule"_s)) later = a;
    ASSERT_TRUE(later);
    EXPECT_EQ(later->text(), u"Schedule Message"_s);
    for (auto* menu : c.root.findChildren<PopupMenu*>()) menu->close();
    c.input->composer().text().clear();
    c.settle();

    // Remembers how many scheduled-list reads happened before the box opens.
    const qsizetype looks = c.service->callsOf(u"scheduledMessages"_s).size();
    button->click();
    auto* box = c.root.findChild<DesktopBox*>();
    ASSERT_TRUE(box);
    auto* screen = dynamic_cast<ScheduledScreen*>(box->screen());
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->title(), u"Scheduled Messages"_s);
    // The box lists two rows: a day heading and the one message.
    EXPECT_TRUE(testsupport::spinUntil([&] { return screen->rows().size() == 2; }));  // a day and the message
    grabInto(c.root, u"conversation-scheduled-box"_s);
    // Closing the box reads the chat's list again.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, 5));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Requires at least two further scheduledMessages calls after the click before the test
    // passes.
    EXPECT_TRUE(testsupport::spinUntil([&] { return c.service->callsOf(u"scheduledMessages"_s).size() > looks + 1; }));
}
