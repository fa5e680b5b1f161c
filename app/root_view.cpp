#include "app/root_view.h"

#include "app/desktop_wiring.h"
#include "app/home_placeholder.h"
#include "app/login_screen.h"
#include "app/paint_kit.h"
#include "app/passcode_gate.h"
#include "features/desktop/desktop_home.h"
#include "features/desktop/desktop_host.h"
#include "features/desktop/desktop_scale.h"
#include "features/desktop/mouse_back.h"
#include "app/lock_view.h"
#include "data/providers/providers.h"
#include "data/providers/settings_controller.h"
#include "l10n/localization_scope.h"
#include "theme/platform_flags.h"
#include "theme/theme_host.h"
#include "theme/theme_scope.h"
#include "widgets/container_scope.h"
#include "widgets/popup_menu.h"

#include <QPainter>
#include <QTimer>

using namespace Qt::StringLiterals;

AuthGate::AuthGate(prov::Container& container, QWidget* parent) : QWidget(parent), container_(container) {
    setObjectName(u"auth-gate"_s);
    const auto pageOf = [](const prov::AsyncValue<bool>& v) {
        // A failure of the stream shows the sign-in screen, not an error.
        if (v.hasError() && !v.current()) return Page::signIn;
        if (!v.current()) return Page::loading;
        return *v.current() ? Page::home : Page::signIn;
    };
    listening_ = container_.listen(providers::loggedInProvider,
                                   [this, pageOf](const prov::AsyncValue<bool>& v) { show(pageOf(v)); });
    const Page first = pageOf(container_.read(providers::loggedInProvider));
    page_ = first == Page::loading ? Page::signIn : Page::loading;  // differs, so show() builds
    show(first);
}

void AuthGate::show(Page page) {
    if (page == page_ && (current_ || page == Page::loading)) return;
    page_ = page;
    delete current_.data();
    switch (page) {
    case Page::loading: current_ = nullptr; break;
    case Page::signIn: current_ = new LoginScreen(container_, this); break;
    case Page::home:
        if (container_.read(platform::desktopProvider)) current_ = new DesktopHome(container_, this);
        else current_ = new HomePlaceholder(container_, this);
        break;
    }
    if (current_) {
        current_->setGeometry(rect());
        current_->show();
    }
    update();
}

void AuthGate::rebuild() {
    if (!current_) return;
    const Page page = page_;
    page_ = Page::loading;
    show(page);
}

void AuthGate::resizeEvent(QResizeEvent*) {
    if (current_) current_->setGeometry(rect());
}

void AuthGate::paintEvent(QPaintEvent*) {
    if (page_ != Page::loading) return;
    const auto& colors = RavlenThemeContext::colors(this);
    QPainter p(this);
    p.fillRect(rect(), colors.background);
    paint_kit::drawProgressRing(p, QRectF(width() / 2.0 - 18, height() / 2.0 - 18, 36, 36), colors.accent, 3, 0);
}

RavlenChatApp::RavlenChatApp(prov::Container& container, QWidget* parent) : QWidget(parent), container_(container) {
    setObjectName(u"root"_s);
    setWindowTitle(u"Nolm by Ravlen"_s);
    const bool desktop = container.read(platform::desktopProvider);
    const AppSettings settings = container.read(app_settings::settingsProvider);
    // The first views already take their sizes at the chosen interface scale.
    if (desktop) desktop_scale::apply(settings.interfaceScale, desktop_scale::systemRatioOf(this));
    theme_ = std::make_unique<ThemeHost>(this, desktop, settings);
    theme_->follow(container);
    language_ = std::make_unique<LanguageHost>(this, settings.language);
    language_->follow(container);
    // Menus and dialogs stand on the root, above the home that also carries the container.
    ContainerScope::attach(this, &container);
    popup_menu::installTextMenus(this);
    authGate_ = new AuthGate(container, this);  // under the hosts from its first view on
    // On the desktop the host ties the window and the tray to everything inside the lock.
    QWidget* content = authGate_;
    if (desktop) {
        DesktopHost::Links links;
        links.windowPixelsPerAppPixel = [this] {
            return desktop_scale::windowPixelsPerAppPixel(
                this, container_.read(app_settings::settingsProvider).interfaceScale);
        };
        content = new DesktopHost(container, authGate_, std::move(links), this);
    }
    gate_ = new PasscodeGate(container, content, this);
    if (!desktop) return;
    scaleListening_ =
        container.listen(app_settings::settingsProvider.select([](const AppSettings& s) { return s.interfaceScale; }),
                         [this](const int&) {
                             // After the change has been told everywhere: the view that changed it may be rebuilt.
                             QTimer::singleShot(0, this, [this] { applyScale(); });
                         });
    mouse_back::installMouseBack(this, [links = desktop_wiring::backLinks(container, this, [this] {
                                            return gate_->locked();
                                        })] { mouse_back::back(links); });
}

void RavlenChatApp::applyScale() {
    const int percent = container_.read(app_settings::settingsProvider).interfaceScale;
    if (desktop_scale::apply(percent, desktop_scale::systemRatioOf(this))) authGate_->rebuild();
}

RavlenChatApp::~RavlenChatApp() {
    // The views go before the hosts that set their theme and language.
    delete gate_;
}

void RavlenChatApp::resizeEvent(QResizeEvent*) {
    gate_->setGeometry(rect());
}

void RavlenChatApp::paintEvent(QPaintEvent*) {
    if (!onFirstFrame) return;
    // After this frame is on screen, not inside it.
    QTimer::singleShot(0, this, [done = std::exchange(onFirstFrame, {})] { done(); });
}
