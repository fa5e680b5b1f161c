/*
 * Shell builds a provider container from overrides in a fixed order: the in-memory passcode store,
 * the every-start flag, the fake clock and the chat service, followed by any overrides the test
 * passes in. It then sets the theme and the text table on the root widget. Views under test are
 * created on the container and parented to root, and passcode() gives the controller the tests
 * inspect.
 */
#pragma once

// A container for the shell's views: a passcode record in memory, a clock the test moves, a
// scripted chat service, and a root widget with a theme and a text table.

#include "data/providers/passcode.h"
#include "data/providers/providers.h"
#include "l10n/localization_scope.h"
#include "platform/providers/container.h"
#include "tests/support/fake_chat_service.h"
#include "theme/theme_data.h"
#include "theme/theme_scope.h"

#include <QWidget>
#include <memory>

namespace shelltest {

using namespace Qt::StringLiterals;

struct FakeClock {
    // Starts at 1700000000000 ms. The value is shared, so every function from fn() sees later
    // advance calls.
    std::shared_ptr<qint64> ms = std::make_shared<qint64>(1'700'000'000'000);
    providers::Clock fn() const {
        auto held = ms;
        return [held] { return QDateTime::fromMSecsSinceEpoch(*held); };
    }
    void advance(std::chrono::milliseconds d) { *ms += d.count(); }
    qint64 nowMs() const { return *ms; }
};

// A PIN record whose auto-lock defaults to 3600 s. copyWith overrides only the autoLock field of
// the record built from the code.
inline Passcode pinRecord(const QString& code, int autoLock = 3600) {
    Passcode::Changes changes;
    changes.autoLock = autoLock;
    return Passcode::of(code, PasscodeKind::pin, std::nullopt).copyWith(changes);
}

struct Shell {
    FakeClock clock;
    std::shared_ptr<testsupport::FakeChatService> service = std::make_shared<testsupport::FakeChatService>();
    std::unique_ptr<prov::Container> container;
    QWidget root;

    explicit Shell(Passcode record = {}, bool everyStart = false, bool dark = false,
                   AppLanguage language = AppLanguage::en, std::vector<prov::Override> more = {}) {
        // The service reports a signed-in user before any view reads it.
        service->seed(u"loggedIn"_s, QString(), true);
        std::vector<prov::Override> overrides{
            passcode::passcodeStoreProvider.overrideWithValue(
                std::shared_ptr<PasscodeStore>(std::make_shared<MemoryPasscodeStore>(record))),
            passcode::passcodeAtEveryStartProvider.overrideWithValue(everyStart),
            providers::clockProvider.overrideWithValue(clock.fn()),
            providers::chatServiceProvider.overrideWithValue(std::shared_ptr<ChatService>(service)),
        };
        // Extra overrides are appended after the fixture's own list.
        for (auto& o : more) overrides.push_back(std::move(o));
        container = std::make_unique<prov::Container>(std::move(overrides));
        ThemeScope::of(&root)->setTheme(dark ? theme::darkTheme(true) : theme::lightTheme(true));
        LocalizationScope::of(&root)->setTable(l10n::tableFor(language));
        root.resize(480, 640);
    }
    ~Shell() {
        const auto children = root.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        qDeleteAll(children);  // the views go before the container they read
        container.reset();
    }
    // Each call asks the container for the passcode notifier, so tests read the live state after
    // each action.
    std::shared_ptr<PasscodeController> passcode() const { return container->notifier(passcode::passcodeProvider); }
};

}  // namespace shelltest
