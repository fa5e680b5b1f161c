/*
 * Gives the folder tests one FakeChatService, a container built over it and a themed root widget.
 * SetUp installs the updateFolders answer before the container exists, keeps the folders and chats
 * providers listened, then publishes the starting document and an empty chat list. Tests change
 * stored and call publish, or act on the page and call settle, which waits until the folder
 * changes provider reports no write in progress. Widgets are found and clicked by object name
 * under root, and notices are read back from their accessible names.
 */
#pragma once

// A container over the chat service test double whose folder writes behave like the
// server's: each change applies to the document stored at that moment, which then comes
// back through the folders stream. Screens go under a themed root.

#include "data/providers/folder_providers.h"
#include "platform/providers/container.h"
#include "tests/support/fake_chat_service.h"
#include "tests/support/run_task.h"
#include "tests/widgets/widget_fixture.h"

#include <QAbstractButton>
#include <QMouseEvent>
#include <QWidget>

#include <gtest/gtest.h>

namespace folderstest {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using FolderWrite = std::function<ChatFolders(const std::optional<ChatFolders>&)>;

// Every chat gets the same fixed last-activity time; the network defaults to ravlen.
inline ChatSummary chat(const QString& id, const QString& title, ChatNetwork network = ChatNetwork::ravlen) {
    ChatSummary c;
    c.id = id;
    c.title = title;
    c.network = network;
    c.lastActivity = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);
    return c;
}

// The name falls back to the id, and the folder always includes the groups type.
inline ChatFolder namedFolder(const QString& id, const QString& name = {}) {
    ChatFolder f;
    f.id = id;
    f.name = name.isEmpty() ? id : name;
    f.include = {FolderChatType::groups};
    return f;
}

class FoldersFixture : public ::testing::Test {
protected:
    std::shared_ptr<testsupport::FakeChatService> service = std::make_shared<testsupport::FakeChatService>();
    std::unique_ptr<prov::Container> container;
    // The document the fake server holds. Each updateFolders replaces it with the write's result,
    // and publish or a write pushes it to watchFolders.
    std::optional<ChatFolders> stored = ChatFolders::fromJson({});
    // Runs inside a write before it applies: a change made elsewhere meanwhile.
    std::function<void()> elsewhere;
    QWidget root;
    prov::Listening keepFolders, keepChats;

    void SetUp() override {
        service->seed<bool>(u"loggedIn"_s, QString(), true);
        service->alwaysAnswer(u"updateFolders"_s, [this](const testsupport::FakeCall& call) {
            // std::exchange empties elsewhere before calling it, so the injected change runs for
            // one write only.
            if (elsewhere) std::exchange(elsewhere, {})();
            // The write function is applied to the document stored at this moment, so two queued
            // writes each build on the other's result.
            stored = call.arg<FolderWrite>(0)(stored);
            service->push<std::optional<ChatFolders>>(u"watchFolders"_s, stored);
        });
        container = std::make_unique<prov::Container>(std::initializer_list<prov::Override>{
            providers::chatServiceProvider.overrideWithValue(service),
        });
        // Kept listened, so what the test pushes is taken in at once.
        keepFolders = container->listen(providers::foldersProvider, [](const auto&) {});
        keepChats = container->listen(providers::chatsProvider, [](const auto&) {});
        widgettest::place(&root);
        root.resize(420, 720);
        publish();
        setChats({});
    }
    // Listening is cancelled before the container is disposed.
    void TearDown() override {
        keepFolders.cancel();
        keepChats.cancel();
        container->dispose();
    }

    void publish() {
        service->push<std::optional<ChatFolders>>(u"watchFolders"_s, stored);
        // A short spin lets the pushed value reach the providers.
        testsupport::spinFor(1ms);
    }
    void setChats(const QList<ChatSummary>& chats) {
        service->push<QList<ChatSummary>>(u"watchChats"_s, chats);
        testsupport::spinFor(1ms);
    }
    ChatFolders shown() { return container->read(providers::foldersProvider); }
    bool writing() { return container->notifier(providers::folderChangesProvider)->changesInProgress() > 0; }
    // The first spin lets writes start; the wait (up to 2 s) covers writes still in progress, and
    // the last spin lets the pushed result reach the widgets.
    void settle() {
        testsupport::spinFor(5ms);
        testsupport::spinUntil([&] { return !writing(); }, 2s);
        testsupport::spinFor(5ms);
    }

    template <typename W = QWidget>
    W* find(const QString& key) {
        return root.findChild<W*>(key);
    }
    void click(const QString& key) {
        // ASSERT_TRUE returns from click on a missing key, failing the test with the key in the
        // message.
        QWidget* w = find(key);
        ASSERT_TRUE(w) << key.toStdString();
        if (auto* button = qobject_cast<QAbstractButton*>(w)) button->click();
        else {
            QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                              Qt::LeftButton, {});
            QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)),
                                Qt::LeftButton, Qt::NoButton, {});
            QCoreApplication::sendEvent(w, &press);
            QCoreApplication::sendEvent(w, &release);
        }
        testsupport::spinFor(2ms);
    }
    // Collects the accessible names of every "folder-notice" widget under root, so repeated
    // notices appear more than once.
    QStringList notices() {
        QStringList texts;
        for (QWidget* w : root.findChildren<QWidget*>(u"folder-notice"_s)) texts << w->accessibleName();
        return texts;
    }
};

}  // namespace folderstest
