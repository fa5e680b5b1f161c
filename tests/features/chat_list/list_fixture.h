/*
 * Shared test setup that shows a real ChatListView fed by FakeChatService. The container overrides
 * the clock provider to return the fixed now, and the chat service provider to return the fake.
 * The constructor seeds login, folders and drafts, builds the view under a theme and the English
 * table, then pushes the first chat list and waits until the view shows data. push sends later
 * lists and rowKeys and grab read back the result. Tests must keep the ListScreen alive as long as
 * the view is used.
 */
#pragma once

// The chat list over the chat service test double: a container with a fixed clock, a root
// under a desktop theme and a text table, and chats the test pushes.

#include "data/providers/providers.h"
#include "features/chat_list/chat_list_view.h"
#include "l10n/localization_scope.h"
#include "platform/providers/container.h"
#include "tests/support/fake_chat_service.h"
#include "theme/fonts.h"
#include "theme/theme_data.h"
#include "theme/theme_scope.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QWidget>

#include <memory>

namespace listtest {

using namespace Qt::StringLiterals;

// A fixed instant, so lastActivity values and anything drawn from them stay the same on every run.
inline const QDateTime now = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);

inline ChatSummary chat(const QString& id, int minutesAgo = 0, const QString& text = u"hello there"_s) {
    ChatSummary c;
    c.id = id;
    c.title = id;
    c.canSend = true;
    // Each minute is 60 seconds back from now; minutesAgo 5 gives 300 seconds earlier.
    c.lastActivity = now.addSecs(-60 * minutesAgo);
    c.lastMessage = LastMessage{};
    c.lastMessage->senderName = u"Anna Lee"_s;
    c.lastMessage->text = text;
    return c;
}

// Runs the event loop until the test holds or 2 s passed.
template <typename F>
bool waitFor(F test, int ms = 2000) {
    QElapsedTimer t;
    t.start();
    while (!test()) {
        if (t.elapsed() > ms) return false;
        // Handles pending events for up to 10 ms per pass, then checks the test again.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

struct ListScreen {
    // Shared with the container as the chat service, so a test can seed, push and read calls on
    // the very object the view uses.
    std::shared_ptr<testsupport::FakeChatService> service = std::make_shared<testsupport::FakeChatService>();
    std::unique_ptr<prov::Container> container;
    ManualFrameClock clock;  // the list's motion runs only when a test moves it
    QWidget root;
    ChatListView* view = nullptr;

    explicit ListScreen(QList<ChatSummary> chats, std::optional<ChatFolders> folders = ChatFolders{}, bool dark = false,
                        ChatListView::Options options = {.windowKeys = false}) {
        // The view moves only by the fixture's manual clock unless the caller supplied a clock of
        // its own.
        if (!options.clock) options.clock = &clock;
        // The static holds one result for the whole process, so the fonts are loaded once, by the
        // first ListScreen.
        static const bool fontsLoaded = [] {
            fonts::loadAppFonts(QStringLiteral(RAVLEN_BUILD_DIR "/data/fonts"));
            return true;
        }();
        (void)fontsLoaded;
        // These answers are seeded before the container and the view exist, so they are there when
        // the view first listens.
        service->seed(u"loggedIn"_s, QString(), true);
        service->seed(u"watchFolders"_s, QString(), std::move(folders));
        service->seed(u"watchDrafts"_s, QString(), QMap<QString, ChatDraft>{});
        container = std::make_unique<prov::Container>(std::vector<prov::Override>{
            providers::clockProvider.overrideWithValue(providers::Clock([] { return now; })),
            providers::chatServiceProvider.overrideWithValue(std::shared_ptr<ChatService>(service)),
        });
        ThemeScope::of(&root)->setTheme(dark ? theme::darkTheme(true) : theme::lightTheme(true));
        LocalizationScope::of(&root)->setTable(l10n::tableFor(AppLanguage::en));
        root.resize(380, 640);
        // The view reads its providers from the container, so the container has to be built first.
        view = new ChatListView(*container, options, &root);
        view->resize(root.size());
        root.show();
        // The list comes once the view listens, as the service's first sync would.
        QCoreApplication::processEvents();
        service->push(u"watchChats"_s, QString(), std::move(chats));
        // Waits until the view's state is data, so a test starts from a shown list.
        waitFor([this] { return view->pass().inputs.state == ChatsState::data; });
    }
    ~ListScreen() {
        // The view is deleted while the container it was built from still lives.
        delete view;
        container.reset();
    }
    // Sends a new chat list and lets the view handle it before returning.
    void push(QList<ChatSummary> chats) {
        service->push(u"watchChats"_s, QString(), std::move(chats));
        QCoreApplication::processEvents();
    }
    QStringList rowKeys() const {
        QStringList keys;
        for (const auto& r : view->canvas()->rows()) keys << r.key;
        return keys;
    }
    // Saves a picture of the whole root under the shots folder, which is created if needed, and
    // returns the image.
    QImage grab(const QString& name) {
        const QImage image = root.grab().toImage();
        const QString folder = QStringLiteral(RAVLEN_BUILD_DIR "/shots");
        QDir().mkpath(folder);
        image.save(folder + u'/' + name + u".png"_s);
        return image;
    }
};

}  // namespace listtest
