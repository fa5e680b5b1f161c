/*
 * Builds the settings page shown in the chat pane. It is a scrolling column with rows for the
 * folders, advanced and passcode screens, an interface-scale card when the desktop provider reads
 * true, an account card and a log-out row, all inside a GroupedScaffold with a back action. A tap
 * goes through choose, which either opens a screen in the pane through the deferred open step or
 * starts logging out on the chat service. showStatus rebuilds the account card from the connection
 * status and the own user id, once at construction and again on each status change the listener
 * hears. Screens opened from here get back actions from backToSettings, which reopen this page
 * through build.
 */
#include "app/settings_page.h"

#include "app/error_log.h"
#include "app/passcode_screens.h"
#include "data/providers/providers.h"
#include "features/folders/folders_screen.h"
#include "features/desktop/desktop_settings_screen.h"
#include "features/desktop/interface_scale_card.h"
#include "l10n/localization_scope.h"
#include "theme/platform_flags.h"
#include "theme/theme_scope.h"
#include "widgets/container_scope.h"
#include "widgets/sections.h"
#include "widgets/settings_rows.h"
#include "widgets/scroll_bars.h"

#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Gives each listed connection status its label in the page's language; a value outside these
// cases falls through to an empty string, which showStatus treats as no status.
QString statusText(const QWidget* view, ConnectionStatus status) {
    switch (status) {
    case ConnectionStatus::waitingForNetwork: return l10n::choose(view, u"Waiting for network…"_s, u"Ожидание сети…"_s);
    case ConnectionStatus::connecting: return l10n::choose(view, u"Connecting…"_s, u"Соединение…"_s);
    case ConnectionStatus::updating: return l10n::choose(view, u"Updating…"_s, u"Обновление…"_s);
    case ConnectionStatus::connected: return l10n::choose(view, u"Connected"_s, u"В сети"_s);
    }
    return {};
}

// Where the page's steps run: the pane holding it, else its window.
QWidget* anchorOf(QWidget* page) {
    // A widget with no parent is its own window, so a page not yet placed in a pane anchors the
    // step on itself.
    return page->parentWidget() ? page->parentWidget() : page->window();
}

// A back button that brings the settings page back into the pane. The pane deletes its page
// at once, so the step waits until the press that asked for it has returned.
std::function<void()> backToSettings(QWidget* pane, prov::Container* container) {
    // The pane may be gone when the back button is pressed, so the pointer is weak and checked
    // both at the press and in the queued step.
    QPointer<QWidget> anchor(pane);
    return [anchor, container] {
        if (!anchor) return;
        // The anchor is the timer's context, so Qt drops the queued call if the pane is destroyed
        // before the event loop reaches it.
        QTimer::singleShot(0, anchor.data(), [anchor, container] {
            if (anchor) chat_pane::openSection(anchor, *container, settings_page::build);
        });
    };
}

// Removes the frame and makes the content follow the viewport's width. It also makes the Window
// and Base colours transparent and stops both the area and its viewport from filling, so the
// scaffold's background shows through.
void seeThrough(QScrollArea* scroll) {
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    QPalette palette = scroll->palette();
    palette.setColor(QPalette::Window, Qt::transparent);
    palette.setColor(QPalette::Base, Qt::transparent);
    scroll->setPalette(palette);
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
}

}  // namespace

SettingsPage::SettingsPage(prov::Container& container, std::function<void()> onBack, QWidget* parent)
    : QWidget(parent), container_(container) {
    setObjectName(u"settings-page"_s);
    auto* content = new QWidget(this);  // under the page from the start: the rows find theme and language
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    column->addWidget(new SectionGap);
    // Each row's tap passes the same key that the row carries as its object name, so choose and a
    // lookup by name agree.
    auto* desktop = new SettingsRow({.title = l10n::choose(this, u"Advanced"_s, u"Продвинутые настройки"_s),
                                     .onTap = [this] { choose(u"settings-desktop"_s); }});
    desktop->setObjectName(u"settings-desktop"_s);
    auto* passcode = new SettingsRow(
        {.title = passcode_screen::pageTitle(l10n::of(this)), .onTap = [this] { choose(u"settings-passcode"_s); }});
    passcode->setObjectName(u"settings-passcode"_s);
    auto* folders = new SettingsRow({.title = l10n::choose(this, u"Folders"_s, u"Папки с чатами"_s),
                                     .onTap = [this] { choose(u"settings-folders"_s); }});
    folders->setObjectName(u"settings-folders"_s);
    column->addWidget(new SectionCard({folders, desktop, passcode}, 21));
    // The scale card is added only when the desktop provider reads true; it sits between two gaps
    // like the other cards.
    if (container_.read(platform::desktopProvider)) {
        column->addWidget(new SectionGap);
        column->addWidget(new InterfaceScaleCard(container_, content));
    }

    column->addWidget(new SectionGap);
    // The account row is built again whenever the connection changes.
    account_ = new QWidget;
    auto* accountColumn = new QVBoxLayout(account_);
    accountColumn->setContentsMargins(0, 0, 0, 0);
    accountColumn->setSpacing(0);
    // account_ is made without a parent; adding it to the column makes content its parent, and
    // showStatus fills its layout.
    column->addWidget(account_);
    auto* logout = new SettingsRow({.title = l10n::choose(this, u"Log out"_s, u"Выйти"_s),
                                    .titleColor = RavlenThemeContext::colors(this).danger,
                                    .onTap = [this] { choose(u"settings-logout"_s); }});
    logout->setObjectName(u"settings-logout"_s);
    column->addWidget(new SectionCard({logout}, 21));
    column->addStretch(1);

    // content is set only after all its rows exist, and its own fill is turned off so that the
    // transparent viewport really shows the scaffold.
    auto* scroll = new QScrollArea;
    scroll_bars::style(scroll);
    seeThrough(scroll);
    scroll->setWidget(content);
    content->setAutoFillBackground(false);
    // The scaffold is a plain child with no layout around it, so resizeEvent gives it the page's
    // whole rect.
    page_ = new GroupedScaffold(
        {.title = l10n::choose(this, u"Settings"_s, u"Настройки"_s), .body = scroll, .onBack = std::move(onBack)},
        this);
    showStatus();
    // A listener hears changes only: the status known already is shown from the start.
    statusListening_ = container_.listen(providers::connectionStatusProvider,
                                         [this](const prov::AsyncValue<ConnectionStatus>&) { showStatus(); });
}

// Keeps the scaffold the same size as the page on every resize.
void SettingsPage::resizeEvent(QResizeEvent*) {
    page_->setGeometry(rect());
}

// status_ becomes empty when the provider has no current status yet; user becomes empty when no
// own id is known.
void SettingsPage::showStatus() {
    const auto status = container_.read(providers::connectionStatusProvider);
    status_ = status.current() ? statusText(this, *status.current()) : QString();
    const QString user = container_.read(providers::ownUserIdProvider).value_or(QString());
    auto* layout = account_->layout();
    // Takes out every item and deletes its widget, so each call starts from an empty card; without
    // this, rows would pile up on every status change.
    while (auto* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Who is signed in over the connection; the connection alone while the user is not known.
    if (user.isEmpty() && status_.isEmpty()) return account_->hide();
    // A known user while Connected gives the user as title and "Connected" below it. No user while
    // connecting gives "Connecting…" alone. Both empty hides the card above.
    InfoRow::Options options{.title = user.isEmpty() ? status_ : user};
    if (!user.isEmpty() && !status_.isEmpty()) options.subtitle = status_;
    auto* row = new InfoRow(std::move(options));
    row->setObjectName(u"settings-account"_s);
    // The card and the gap are made with account_ as their parent, so the clearing loop deletes
    // them on the next rebuild.
    layout->addWidget(new SectionCard({row}, 21, account_));
    layout->addWidget(new SectionGap(account_));
    account_->show();
}

void SettingsPage::open(const PaneStack::PageBuilder& build) {
    // Both the anchor and the page are held weakly and checked in the queued step, since either
    // may be deleted before the event loop runs it.
    QPointer<QWidget> anchor(anchorOf(this));
    QPointer<SettingsPage> self(this);
    prov::Container* container = &container_;
    // The pane deletes this page as the next one comes, so not inside the row's press.
    QTimer::singleShot(0, anchor.data(), [anchor, self, container, build] {
        if (anchor && self) chat_pane::openSection(anchor, *container, build);
    });
}

// Each of the three screen keys opens a builder that makes its screen with a back action returning
// here. The log-out key starts a coroutine on the chat service whose task is dropped. Any other
// key does nothing.
void SettingsPage::choose(const QString& key) {
    prov::Container* container = &container_;
    if (key == u"settings-desktop"_s) {
        open([container](QWidget* parent) -> QWidget* {
            return new DesktopSettingsScreen(*container, backToSettings(parent, container), parent);
        });
    } else if (key == u"settings-folders"_s) {
        open([container](QWidget* parent) -> QWidget* {
            return new FoldersScreen(*container, backToSettings(parent, container), parent);
        });
    } else if (key == u"settings-passcode"_s) {
        open([container](QWidget* parent) -> QWidget* {
            return new PasscodeScreen(*container, backToSettings(parent, container), parent);
        });
    } else if (key == u"settings-logout"_s) {
        auto service = container_.read(providers::chatServiceProvider);
        // The coroutine holds its own copy of the service pointer and catches everything, so a
        // failed logout is reported under "log out" instead of escaping from the tap.
        [](std::shared_ptr<ChatService> s) -> QCoro::Task<void> {
            try {
                co_await s->logout();
            } catch (...) {
                app_errors::report(std::current_exception(), u"log out"_s);
            }
        }(service);
    }
}

namespace settings_page {

// Returns null when the parent's scope has no container. The page's back action defers a pop of
// the pane stack and is skipped when the pane is already gone or the stack notifier has no stack.
QWidget* build(QWidget* parent) {
    prov::Container* container = ContainerScope::of(parent);
    if (!container) return nullptr;
    QPointer<QWidget> pane(parent);
    return new SettingsPage(
        *container,
        [pane, container] {
            if (!pane) return;
            // The pop is queued because the pane deletes the page it removes, which must not
            // happen inside the page's own back press.
            QTimer::singleShot(0, pane.data(), [container] {
                if (PaneStack* stack = container->notifier(chat_pane::chatPaneStackProvider)->stack()) stack->pop();
            });
        },
        parent);
}

}  // namespace settings_page
