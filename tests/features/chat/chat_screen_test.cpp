/*
 * Tests the chat screen page and the pure helpers behind its header, schedule picker and
 * send-files box. The Page fixture seeds a fake chat service with one direct chat, three messages
 * and one pin. It builds a provider container that overrides the service and the clock, and drives
 * the screen through a manual frame clock with settle(). Page tests push service updates, change
 * screen state or type keys, then check the header, list, input, selection bars or screenshots.
 * FilePage points the XDG config at a temporary folder so that saved files can be checked on disk,
 * and restores the variable when it is destroyed.
 */
#include "data/providers/providers.h"
#include "features/bubbles/file_opener.h"
#include "platform/async/detach.h"
#include "platform/desktop/kept_mark.h"
#include "features/chat/chat_bars.h"
#include "features/chat/chat_header.h"
#include "features/chat/chat_screen.h"
#include "features/message_list/message_list_view.h"
#include "features/chat/plain_chat_input.h"
#include "features/chat/schedule_picker.h"
#include "features/chat/send_files_box.h"
#include "tests/support/fake_chat_service.h"
#include "tests/widgets/widget_fixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QDir>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The single chat id. It must match between the seeded data and the ChatScreen constructor, or the
// screen finds nothing.
const QString kChat = u"!room:x"_s;

// Times are 10:00 on the fixed day plus the given minutes, so minute 3 gives 10:03. Own messages
// come from @me:x with an empty sender name; the others come from Ann.
ChatMessage message(const QString& id, int minute, bool mine, const QString& text) {
    ChatMessage m;
    m.id = id;
    m.senderId = mine ? u"@me:x"_s : u"@ann:x"_s;
    m.senderName = mine ? QString() : u"Ann"_s;
    m.text = text;
    m.time = QDateTime(QDate(2024, 5, 6), QTime(10, 0)).addSecs(minute * 60);
    m.isMine = mine;
    return m;
}

// Member order matters: the service exists before the container that wraps it. The destructor
// deletes root's child screens before resetting the container, because each screen holds a
// reference to the container and a pointer to clock.
struct Page {
    std::shared_ptr<testsupport::FakeChatService> service = std::make_shared<testsupport::FakeChatService>();
    std::unique_ptr<prov::Container> container;
    QWidget root;
    ManualFrameClock clock;
    QList<ChatSummary> chats;

    // The dark flag only selects the theme passed to widgettest::place. Seeds are keyed by method
    // name plus argument, which is the chat id or empty.
    explicit Page(bool dark = false) {
        service->seed(u"loggedIn"_s, QString(), true);
        service->seed(u"connectionStatus"_s, QString(), ConnectionStatus::connected);
        ChatSummary summary;
        summary.id = kChat;
        summary.title = u"Ann Lee"_s;
        summary.isDirect = true;
        summary.partnerId = u"@ann:x"_s;
        summary.canSend = true;
        summary.canReact = true;
        service->seed(u"watchChats"_s, QString(), QList<ChatSummary>{summary});
        // Kept so that open() can push the same chat list again once a screen is subscribed.
        chats = {summary};
        // Seeded newest first. The tests rely on messages()[0] being m3 (mine) and messages()[1]
        // being m2, the pinned question.
        service->seed(u"watchMessages"_s, kChat,
                      QList<ChatMessage>{message(u"m3"_s, 3, true, u"See you at ten"_s),
                                         message(u"m2"_s, 2, false, u"Shall we meet tomorrow?"_s),
                                         message(u"m1"_s, 1, false, u"Hello!"_s)});
        PinnedMessages pinned;
        pinned.messages = {message(u"m2"_s, 2, false, u"Shall we meet tomorrow?"_s)};
        pinned.canPin = true;
        service->seed(u"watchPinnedMessages"_s, kChat, pinned);
        // The clock is fixed at 12:00 on the same day, two hours after the messages, so presence
        // times compare against 12:00.
        container = std::make_unique<prov::Container>(std::vector<prov::Override>{
            providers::chatServiceProvider.overrideWithValue(std::shared_ptr<ChatService>(service)),
            providers::clockProvider.overrideWithValue(
                providers::Clock([] { return QDateTime(QDate(2024, 5, 6), QTime(12, 0)); })),
        });
        widgettest::place(&root, dark);
        root.resize(640, 560);
    }
    ~Page() {
        qDeleteAll(root.findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
        container.reset();
    }
    // The screen is parented to root, so the destructor frees it. The chat list is pushed only
    // after construction, so the new screen receives an update.
    ChatScreen* open() {
        ChatScreen::Options o;
        o.clock = &clock;
        auto* screen = new ChatScreen(kChat, *container, o, &root);
        screen->resize(root.size());
        root.show();
        service->push(u"watchChats"_s, QString(), chats);
        settle();
        return screen;
    }
    // Six rounds of event processing, each followed by a 64 ms frame pump, give 384 ms of
    // frame-clock time in all.
    void settle() {
        for (int i = 0; i < 6; ++i) {
            QCoreApplication::processEvents();
            clock.pump(64);
        }
    }
};

// The page's parts by their automation names (they carry no meta-object of their own).
template <typename T>
T* part(QWidget* page, const QString& name) {
    // Returns null when no widget has that name or it is of another type, and the callers
    // dereference the result directly.
    return dynamic_cast<T*>(page->findChild<QWidget*>(name));
}

// Saves the grab as <name>.png under the build's shots folder, creating the folder if needed. It
// returns the image so callers can test pixels.
QImage grabInto(QWidget& view, const QString& name) {
    const QImage image = view.grab().toImage();
    const QString folder = QStringLiteral(RAVLEN_BUILD_DIR "/shots");
    QDir().mkpath(folder);
    image.save(folder + u'/' + name + u".png"_s);
    return image;
}

}  // namespace

TEST(ChatScreenPage, OpensOnTheStoredMessagesWithHeaderPinsAndInput) {
    Page page;
    auto* screen = page.open();
    EXPECT_EQ(screen->state().messages().size(), 3);
    // All three messages fall on one date, so exactly one day row is added.
    EXPECT_EQ(screen->list().state().shown().size(), 4);  // three messages and their day
    EXPECT_EQ(screen->header().title(), u"Ann Lee"_s);
    EXPECT_TRUE(part<PinnedBarView>(screen, u"chat-pinned"_s)->isVisible());
    EXPECT_TRUE(part<PlainChatInput>(screen, u"chat-input"_s)->isVisible());
}

TEST(ChatScreenPage, TheHeaderOfADirectChatFollowsThePersonsPresence) {
    Page page;
    auto* screen = page.open();
    // Nothing has been pushed on watchPresence yet, so the status has no text.
    EXPECT_FALSE(screen->header().status().text);  // nothing known of Ann yet
    page.service->push(u"watchPresence"_s, u"@ann:x"_s, std::optional<UserPresence>(UserPresence{true, std::nullopt}));
    page.settle();
    EXPECT_EQ(screen->header().status().text, std::optional<QString>(u"online"_s));
    EXPECT_TRUE(screen->header().status().highlighted);
    const QDateTime seen(QDate(2024, 5, 6), QTime(11, 55));
    // Offline and last seen at 11:55, five minutes before the fixed clock. Only the prefix is
    // checked, because the wording of the rest comes from the formatter.
    page.service->push(u"watchPresence"_s, u"@ann:x"_s, std::optional<UserPresence>(UserPresence{false, seen}));
    page.settle();
    const auto line = screen->header().status().text;
    ASSERT_TRUE(line);
    EXPECT_TRUE(line->startsWith(u"last seen"_s)) << line->toStdString();
    EXPECT_FALSE(screen->header().status().highlighted);
}

TEST(ChatScreenPage, EnterInTheFieldSendsAndAReplyGoesWithIt) {
    Page page;
    auto* screen = page.open();
    auto* input = part<PlainChatInput>(screen, u"chat-input"_s);
    // messages()[1] is m2, so the send below must carry replyToId m2.
    screen->state().swipeReply(screen->state().messages()[1]);
    page.settle();
    input->field()->setFocus();
    QTest::keyClicks(input->field(), u"Tomorrow works"_s);
    QTest::keyClick(input->field(), Qt::Key_Return);
    // Argument 1 of the recorded call is the text and argument 2 the options. After sending, the
    // field is empty and the reply target is cleared.
    const auto calls = page.service->callsOf(u"sendText"_s);
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].arg<QString>(1), u"Tomorrow works"_s);
    EXPECT_EQ(calls[0].arg<SendTextOptions>(2).replyToId, u"m2"_s);
    EXPECT_TRUE(input->text().isEmpty());
    EXPECT_FALSE(screen->state().replyTarget());
}

TEST(ChatScreenPage, ChoosingSwapsHeaderAndInputForTheSelectionBars) {
    Page page;
    auto* screen = page.open();
    // messages()[0] is m3, the user's own text, and the selection header offers edit for it.
    screen->state().toggleSelect(screen->state().messages()[0]);
    page.settle();
    auto* header = part<SelectionHeaderBar>(screen, u"selection-header"_s);
    EXPECT_TRUE(header->isVisible());
    EXPECT_EQ(header->countText(), u"1 selected"_s);
    EXPECT_TRUE(header->offer().edit);
    EXPECT_TRUE(part<SelectionBarView>(screen, u"selection-bar"_s)->isVisible());
    EXPECT_FALSE(part<PlainChatInput>(screen, u"chat-input"_s)->isVisible());
}

TEST(ChatScreenPage, LooksInBothThemes) {
    // A fresh Page is built for each theme, so nothing carries over between the light and dark
    // runs.
    for (const bool dark : {false, true}) {
        Page page(dark);
        auto* screen = page.open();
        screen->state().swipeReply(screen->state().messages()[1]);
        page.settle();
        const QImage image = grabInto(*screen, dark ? u"chat-screen-dark"_s : u"chat-screen-light"_s);
        const auto& colors = RavlenThemeContext::colors(screen);
        EXPECT_EQ(QColor(image.pixel(2, 2)), colors.background) << "the header bar";
        // The header is 54 logical pixels high, so row 53, scaled by devicePixelRatio into image
        // pixels, is the divider under it.
        EXPECT_EQ(QColor(image.pixel(2, 53 * image.devicePixelRatio())), colors.divider) << "its divider";
    }
}

// The table also fixes precedence. A connecting state beats typing, a saved chat shows nothing
// even while connecting, and a missing summary gives an empty line.
TEST(ChatHeaderStatus, ConnectionTypingPresenceAndMembers) {
    ChatSummary direct;
    direct.isDirect = true;
    direct.partnerId = u"@ann:x"_s;
    ChatSummary group;
    group.memberCount = 3;
    ChatSummary typing = group;
    typing.typing = {u"Ann"_s};
    ChatSummary saved = direct;
    saved.isSaved = true;
    const QDateTime now(QDate(2024, 5, 6), QTime(12, 0));
    // Passed in as the formatter for group member counts; 3 gives "3 members".
    const auto members = [](qint64 n) -> QString { return QString::number(n) + u" members"_s; };
    struct Case {
        const char* name;
        std::optional<ChatSummary> summary;
        ConnectionStatus connection;
        std::optional<UserPresence> presence;
        chat_header::StatusLine line;
    };
    const Case cases[] = {
        {"no summary", std::nullopt, ConnectionStatus::connected, std::nullopt, {}},
        {"connecting wins over typing", typing, ConnectionStatus::connecting, std::nullopt, {u"connecting…"_s, false}},
        {"typing", typing, ConnectionStatus::connected, std::nullopt, {u"Ann is typing…"_s, true}},
        {"online", direct, ConnectionStatus::connected, UserPresence{true, {}}, {u"online"_s, true}},
        {"members", group, ConnectionStatus::connected, std::nullopt, {u"3 members"_s, false}},
        {"saved shows nothing, not even the connection", saved, ConnectionStatus::connecting, std::nullopt, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(chat_header::statusLine(UiLanguage::english, c.summary, c.connection, c.presence, now, members),
                  c.line)
            << c.name;
}

TEST(SchedulePicker, StartChosenTimeAndButtonText) {
    // Wheels are {day offset from today, hour, minute}. With now at 10:00:30, 60 s ahead is
    // 10:01:30, so the first whole minute offered is 10:02.
    const QDateTime now(QDate(2024, 5, 6), QTime(10, 0, 30));
    // The first time offered is the first whole minute at least 60 s ahead: 10:02.
    EXPECT_EQ(schedule_picker::startOf(now, std::nullopt), (schedule_picker::Wheels{0, 10, 2}));
    // 8 May is two days after 6 May, so the day wheel is 2.
    EXPECT_EQ(schedule_picker::startOf(now, QDateTime(QDate(2024, 5, 8), QTime(9, 30))),
              (schedule_picker::Wheels{2, 9, 30}));
    // A due time only 30 s ahead is too soon, so the start falls back to 10:02.
    EXPECT_EQ(schedule_picker::startOf(now, now.addSecs(30)), (schedule_picker::Wheels{0, 10, 2}))
        << "due within the minute";
    // Back to today at an hour already past: the first time offered.
    EXPECT_EQ(schedule_picker::chosenTime(now, {0, 8, 0}), QDateTime(QDate(2024, 5, 6), QTime(10, 2)));
    EXPECT_EQ(schedule_picker::scheduleButtonText(UiLanguage::english, QDateTime(QDate(2024, 5, 6), QTime(10, 2)), now,
                                                  false),
              u"Send today at 10:02"_s);
    // The final argument switches the wording from sending to a reminder; another day in the same
    // year shows no year.
    EXPECT_EQ(
        schedule_picker::scheduleButtonText(UiLanguage::english, QDateTime(QDate(2024, 5, 9), QTime(8, 5)), now, true),
        u"Remind on 9 May at 08:05"_s);
    // The year differs from now's year, so it is written out.
    EXPECT_EQ(
        schedule_picker::scheduleButtonText(UiLanguage::russian, QDateTime(QDate(2025, 1, 2), QTime(8, 5)), now, false),
        u"Отправить 2 янв. 2025 в 08:05"_s);
    EXPECT_EQ(schedule_picker::dayRowLabel(UiLanguage::english, now, 0), u"Today"_s);
}

// The title depends on the file count, on whether they are pictures or videos, and on the
// as-documents flag. The Russian titles also check plural forms.
TEST(SendFilesBox, TitleAndChoicesFollowTheFiles) {
    const auto en = app_localizations::lookupAppLocalizations(u"en"_s);
    const auto ru = app_localizations::lookupAppLocalizations(u"ru"_s);
    const DesktopFile jpeg{u"/t/a.jpg"_s, u"a.jpg"_s, 2048}, png{u"/t/b.png"_s, u"b.png"_s, 10},
        pdf{u"/t/c.pdf"_s, u"c.pdf"_s, 5}, gif{u"/t/d.gif"_s, u"d.gif"_s, 7}, film{u"/t/e.mp4"_s, u"e.mp4"_s, 9};
    struct Case {
        QList<DesktopFile> files;
        bool asDocuments;
        QString english, russian;
    };
    const Case cases[] = {
        {{jpeg}, false, u"Send an image"_s, u"Отправить изображение"_s},
        {{jpeg}, true, u"Send as a file"_s, u"Отправить как файл"_s},
        {{film}, false, u"Send a video file"_s, u"Отправить видео"_s},
        {{gif}, false, u"Send as a file"_s, u"Отправить как файл"_s},  // a GIF goes as a file
        {{png, png, png}, false, u"3 images selected"_s, u"Выбрано 3 изображения"_s},
        {{pdf, png}, false, u"2 files selected"_s, u"Выбрано 2 файла"_s},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(send_files_box::sendFilesTitle(*en, c.files, c.asDocuments), c.english);
        EXPECT_EQ(send_files_box::sendFilesTitle(*ru, c.files, c.asDocuments), c.russian);
    }

    QWidget host;
    widgettest::place(&host);
    // Built with a pdf and a png and a caption padded with spaces; the choice is expected to trim
    // the caption.
    send_files_box::SendFilesBox box({pdf, png}, false, u"  a caption  "_s, {}, &host);
    auto* grouped = box.findChild<QCheckBox*>(u"send-files-grouped"_s);
    auto* documents = box.findChild<QCheckBox*>(u"send-files-as-documents"_s);
    ASSERT_TRUE(grouped && documents);
    EXPECT_FALSE(grouped->isHidden()) << "two files may be grouped";
    EXPECT_FALSE(documents->isHidden()) << "one of them is a picture";
    documents->setChecked(true);
    grouped->setChecked(false);
    box.add({jpeg});
    // The files keep the order in which they were given and added. The two flags follow the boxes
    // set above: grouping is off and as-documents is on.
    EXPECT_EQ(box.choice(), (SendFilesChoice{{pdf, png, jpeg}, false, true, u"a caption"_s}));
    EXPECT_EQ(box.findChildren<QLabel*>(u"send-files-row"_s).size(), 3);
    // Only saves light and dark screenshots to the temp folder; nothing is asserted here.
    for (const bool dark : {false, true}) {
        widgettest::place(&host, dark);
        box.resize(box.sizeHint());
        box.grab().save(QDir::temp().filePath(dark ? u"send-files-dark.png"_s : u"send-files-light.png"_s));
    }

    // A lone pdf has no picture to send as a document and no second file to group with, so both
    // boxes are hidden.
    send_files_box::SendFilesBox documentsOnly({pdf}, false, {}, {}, &host);
    EXPECT_TRUE(documentsOnly.findChild<QCheckBox*>(u"send-files-as-documents"_s)->isHidden());
    EXPECT_TRUE(documentsOnly.findChild<QCheckBox*>(u"send-files-grouped"_s)->isHidden());
}

namespace {

// Every call succeeds at once; only showInFolder records its path, for the file test below.
struct RecordingOpener final : FileOpener {
    QStringList shown;
    QCoro::Task<bool> open(QString, std::optional<QString>) override { co_return true; }
    QCoro::Task<bool> openWith(QString) override { co_return true; }
    QCoro::Task<bool> showInFolder(QString path) override {
        shown.append(path);
        co_return true;
    }
};

// A page whose Downloads folder is a temporary one and whose received file has a hostile name.
struct FilePage {
    QTemporaryDir home;
    // Read before the constructor body changes the variable, so the destructor can restore it.
    QByteArray configBefore = qgetenv("XDG_CONFIG_HOME");
    std::shared_ptr<RecordingOpener> opener = std::make_shared<RecordingOpener>();
    std::unique_ptr<Page> page;
    QString cached, folder;
    MessagePtr received;

    FilePage() {
        // With XDG_CONFIG_HOME here, the user-dirs.dirs file written below sets Downloads to
        // <home>/Downloads.
        qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
        QFile dirs(home.filePath(u"user-dirs.dirs"_s));
        dirs.open(QIODevice::WriteOnly);
        dirs.write("XDG_DOWNLOAD_DIR=\"" + home.filePath(u"Downloads"_s).toUtf8() + "\"\n");
        dirs.close();
        // The saved copy is expected in this subfolder of Downloads.
        folder = home.filePath(u"Downloads/Nolm by Ravlen"_s);
        cached = home.filePath(u"cache-1"_s);
        // The downloaded file is a shell script with the owner execute bit set, so the test can
        // check that the kept copy loses it.
        QFile file(cached);
        file.open(QIODevice::WriteOnly);
        file.write("#!/bin/sh\n");
        file.close();
        QFile::setPermissions(cached, QFile::permissions(cached) | QFile::ExeOwner);
        page = std::make_unique<Page>();
        ChatMessage m = message(u"f1"_s, 4, false, QString());
        m.kind = MessageKind::file;
        // A right-to-left override makes "fdp.sh" read as "hs.pdf".
        m.attachment.emplace();
        // The test expects the kept name "_fdp.sh": the override character becomes an underscore.
        m.attachment->name = QString::fromUtf16(u"\u202Efdp.sh");
        received = std::make_shared<const ChatMessage>(m);
        // Every downloadAttachment call returns the prepared script's path.
        page->service->alwaysReturn(u"downloadAttachment"_s, cached);
    }
    ~FilePage() {
        // The screen goes first, before the environment variable is restored, so it is gone while
        // the temporary config is still in place.
        page.reset();
        if (configBefore.isEmpty()) qunsetenv("XDG_CONFIG_HOME");
        else qputenv("XDG_CONFIG_HOME", configBefore);
    }
    ChatScreen* open(bool desktop) {
        // Replaces the container that Page built, adding the recording opener. The old container
        // is destroyed here, before any screen uses it.
        page->container = std::make_unique<prov::Container>(std::vector<prov::Override>{
            providers::chatServiceProvider.overrideWithValue(std::shared_ptr<ChatService>(page->service)),
            providers::clockProvider.overrideWithValue(
                providers::Clock([] { return QDateTime(QDate(2024, 5, 6), QTime(12, 0)); })),
            file_opener::fileOpenerProvider.overrideWithValue(std::shared_ptr<FileOpener>(opener)),
        });
        ChatScreen::Options o;
        o.clock = &page->clock;
        o.desktop = desktop;
        auto* screen = new ChatScreen(kChat, *page->container, o, &page->root);
        page->root.show();
        page->settle();
        return screen;
    }
    // The copy runs on a worker: wait for it, bounded.
    void waitFor(const std::function<bool()>& done) {
        // Polls for up to 5000 ms and pumps 16 ms of frame clock each time. It returns even on
        // timeout, so callers assert afterwards.
        QTest::qWaitFor(
            [&] {
                page->clock.pump(16);
                return done();
            },
            5000);
    }
};

}  // namespace

TEST(ChatScreenPage, ReceivedFilesReachTheDiskOnlyAsCleanedKeptCopies) {
    const QString kept = QString::fromUtf16(u"_fdp.sh");
    {
        FilePage f;
        auto* screen = f.open(false);
        // The action's task is detached; completion is observed only through the file appearing on
        // disk.
        async::detach(screen->state().act(f.received, MessageAction::save));
        const QString path = f.folder + u'/' + kept;
        f.waitFor([&] { return QFileInfo::exists(path); });
        ASSERT_TRUE(QFileInfo::exists(path));
        EXPECT_FALSE(QFileInfo(path).isExecutable());
        // entryList with QDir::Files leaves out the subfolder, so only a stray file written
        // straight into Downloads would show up.
        EXPECT_EQ(QDir(f.home.filePath(u"Downloads"_s)).entryList(QDir::Files), QStringList{});  // nothing beside
        EXPECT_TRUE(kept_mark::markOf(path).has_value());
    }
    {
        FilePage f;
        auto* screen = f.open(true);
        // With desktop on, showInFolder reveals the cleaned kept copy, never the cached script.
        async::detach(screen->state().act(f.received, MessageAction::showInFolder));
        f.waitFor([&] { return !f.opener->shown.isEmpty(); });
        EXPECT_EQ(f.opener->shown, QStringList{f.folder + u'/' + kept});
    }
}

TEST(ChatScreenPage, InOneColumnTheHeaderLeadsWithBackAndTheAvatar) {
    for (const bool dark : {false, true}) {
        Page page(dark);
        auto* screen = page.open();
        auto* header = &screen->header();
        EXPECT_TRUE(header->backRect().isEmpty());
        EXPECT_EQ(header->findChild<QWidget*>(u"chat-header-avatar"_s), nullptr);
        screen->setOneColumn(true);
        page.settle();
        // The back area is 52 by 54 at the left edge. The avatar follows at x 52 and is centred
        // vertically: 6 + 42 + 6 = 54.
        EXPECT_EQ(header->backRect(), QRectF(0, 0, 52, 54));
        auto* avatar = header->findChild<QWidget*>(u"chat-header-avatar"_s);
        ASSERT_NE(avatar, nullptr);
        EXPECT_EQ(avatar->geometry(), QRect(52, 6, 42, 42));
        grabInto(*header, dark ? u"chat-header-one-column-dark"_s : u"chat-header-one-column-light"_s);
        // Back closes the pane.
        page.container->notifier(chat_pane::chatPaneProvider)->open(OpenChat{kChat, std::nullopt});
        // (20, 27) lies inside the 52 by 54 back rectangle.
        QTest::mouseClick(header, Qt::LeftButton, {}, QPoint(20, 27));
        EXPECT_FALSE(page.container->read(chat_pane::chatPaneProvider).has_value());
        screen->setOneColumn(false);
        page.settle();
        // Leaving one column removes the avatar again.
        EXPECT_EQ(header->findChild<QWidget*>(u"chat-header-avatar"_s), nullptr);
    }
}
