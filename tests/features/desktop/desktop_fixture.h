/*
 * Fakes for the desktop shell's surroundings, wired together by Desk. Desk builds a
 * prov::Container in which the chat service, window and tray providers resolve to its own shared
 * fakes, plus any extra overrides a test passes. The code under test writes into the fakes' public
 * lists, and tests read those lists back. Tests send window and tray events through the fakes'
 * stream controllers and move time only by calling FakeClock::advance. The root widget carries the
 * theme and the string table, and Desk's destructor deletes the root's widgets before the
 * container.
 */
#pragma once

// Fakes of the desktop shell's outside: a window and a tray that record what they were
// told, a clock the test moves, and a container over the chat service test double with a
// themed root view.

#include "data/providers/providers.h"
#include "data/providers/settings_controller.h"
#include "features/desktop/app_tray.h"
#include "features/desktop/desktop_clock.h"
#include "features/desktop/desktop_window.h"
#include "l10n/localization_scope.h"
#include "tests/support/fake_chat_service.h"
#include "theme/theme_data.h"
#include "theme/theme_scope.h"

#include <QWidget>

#include <map>

namespace desktoptest {

using namespace Qt::StringLiterals;

// Time stands still until advance() is called; nothing fires on its own.
class FakeClock final : public DesktopClock {
public:
    QDateTime now() const override { return QDateTime::fromMSecsSinceEpoch(ms_); }
    // The returned handle is the only strong owner of the callback, because due_ keeps only a weak
    // reference. Once the caller drops the handle, the delay is silently skipped when it falls
    // due.
    Pending after(std::chrono::milliseconds delay, std::function<void()> fire) override {
        auto slot = std::make_shared<std::function<void()>>(std::move(fire));
        // Keys are absolute milliseconds, and the multimap keeps equal keys in insertion order.
        // Two delays that fall due at the same moment therefore fire in the order they were
        // scheduled.
        due_.emplace(ms_ + delay.count(), slot);
        return slot;
    }
    // Fires every delay that falls due, in order, whose handle is still held.
    void advance(std::chrono::milliseconds by) {
        const qint64 until = ms_ + by.count();
        while (!due_.empty() && due_.begin()->first <= until) {
            // The entry is copied and erased before the callback runs, because the callback may
            // schedule new delays and change due_ while it runs.
            auto [at, weak] = *due_.begin();
            due_.erase(due_.begin());
            // now() inside a callback reports that callback's own due time. A delay scheduled from
            // inside a callback counts from there. For example, after(700) followed by
            // advance(1000) fires at 700, and an after(200) scheduled inside that callback falls
            // due at 900 and fires in the same loop.
            ms_ = at;
            if (auto fire = weak.lock()) (*fire)();
        }
        // The clock lands on the target time even when nothing was due.
        ms_ = until;
    }

private:
    // A fixed start, in milliseconds since the epoch, so every test sees the same now().
    qint64 ms_ = 1'700'000'000'000;
    std::multimap<qint64, std::weak_ptr<std::function<void()>>> due_;
};

// Each call is recorded rather than acted on. log keeps the order of show, hide, activate,
// minimize and quit, while bounds and workArea always report empty.
class FakeWindow final : public DesktopWindow {
public:
    async::Stream<QRectF> boundsChanges() override { return moves.stream(); }
    async::Stream<bool> focusChanges() override { return focus.stream(); }
    async::Stream<std::monostate> closeRequests() override { return closes.stream(); }
    void show() override {
        visible = true;
        log << u"show"_s;
    }
    void hide() override {
        visible = false;
        log << u"hide"_s;
    }
    void activate() override { log << u"activate"_s; }
    void minimize() override { log << u"minimize"_s; }
    bool isVisible() const override { return visible; }
    bool isMaximized() const override { return maximized; }
    QRectF bounds() const override { return {}; }
    void setBounds(const QRectF&) override {}
    std::optional<QRectF> workArea() const override { return std::nullopt; }
    void setTitle(const QString& t) override { titles << t; }
    void setMinimumSize(const QSizeF& s) override { minimumSizes << s; }
    void setDark(bool d) override { darks << d; }
    void flash() override {}
    QCoro::Task<void> setBadge(desktop::UnreadBadge b, QString text) override {
        badges << b;
        badgeTexts << text;
        co_return;
    }
    QCoro::Task<void> quit() override {
        log << u"quit"_s;
        co_return;
    }

    // Tests set visible and maximized directly to steer what the code under test reads.
    bool visible = true, maximized = false;
    QStringList log, titles, badgeTexts;
    QList<QSizeF> minimumSizes;
    QList<bool> darks;
    QList<desktop::UnreadBadge> badges;
    // Tests emit window events with moves.add, focus.add and closes.add.
    async::StreamController<QRectF> moves;
    async::StreamController<bool> focus;
    async::StreamController<std::monostate> closes;
};

class FakeTray final : public AppTray {
public:
    async::Stream<std::monostate> clicks() override { return clickEvents.stream(); }
    async::Stream<QString> choices() override { return choiceEvents.stream(); }
    // Tests set shows to false to act as a desktop where no tray can appear.
    bool available() const override { return shows; }
    void show(const desktop::UnreadBadge& badge, const QString& tooltip) override {
        shown = true;
        lastBadge = badge;
        lastTooltip = tooltip;
    }
    void setMenu(const QList<TrayItem>& items) override { menu = items; }
    // removals only grows, so tests can check that the icon was taken down at least once.
    void remove() override {
        shown = false;
        ++removals;
    }
    // Returns the menu's keys in order, for checking entries by position.
    QStringList menuKeys() const {
        QStringList keys;
        for (const auto& item : menu) keys << item.key;
        return keys;
    }

    bool shows = true, shown = false;
    int removals = 0;
    desktop::UnreadBadge lastBadge;
    QString lastTooltip;
    QList<TrayItem> menu;
    async::StreamController<std::monostate> clickEvents;
    async::StreamController<QString> choiceEvents;
};

struct Desk {
    std::shared_ptr<testsupport::FakeChatService> service = std::make_shared<testsupport::FakeChatService>();
    std::shared_ptr<FakeWindow> window = std::make_shared<FakeWindow>();
    std::shared_ptr<FakeTray> tray = std::make_shared<FakeTray>();
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::unique_ptr<prov::Container> container;
    QWidget root;

    // loggedIn is seeded before the container exists, so providers built from it start out signed
    // in.
    explicit Desk(bool dark = false, AppLanguage language = AppLanguage::en, std::vector<prov::Override> more = {}) {
        service->seed(u"loggedIn"_s, QString(), true);
        std::vector<prov::Override> overrides{
            providers::chatServiceProvider.overrideWithValue(std::shared_ptr<ChatService>(service)),
            desktop_window::desktopWindowProvider.overrideWithValue(std::shared_ptr<DesktopWindow>(window)),
            app_tray::appTrayProvider.overrideWithValue(std::shared_ptr<AppTray>(tray)),
        };
        // Extra overrides are appended after the three fakes.
        for (auto& o : more) overrides.push_back(std::move(o));
        container = std::make_unique<prov::Container>(std::move(overrides));
        // The theme and the localization table are set on root, where widgets parented under it
        // can look them up.
        ThemeScope::of(&root)->setTheme(dark ? theme::darkTheme(true) : theme::lightTheme(true));
        LocalizationScope::of(&root)->setTable(l10n::tableFor(language));
    }
    // Widgets built from the container are deleted first, while the container they were given is
    // still alive.
    ~Desk() {
        qDeleteAll(root.findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
        container.reset();
    }
    std::shared_ptr<SettingsController> settings() const { return container->notifier(app_settings::settingsProvider); }
    // Emits the list on the fake service's watchChats stream.
    void chats(QList<ChatSummary> list) { service->push(u"watchChats"_s, QString(), std::move(list)); }
};

inline ChatSummary chat(const QString& id, const QString& title, int unread = 0) {
    ChatSummary c;
    c.id = id;
    c.title = title;
    c.unreadCount = unread;
    return c;
}

}  // namespace desktoptest
