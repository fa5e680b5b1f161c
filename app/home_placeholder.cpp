/*
 * Draws a plain home screen for a signed-in user: the app icon, the title, the user's id and the
 * connection status, with a lock button and a log-out button below the centre. It reads its data
 * from the container's providers and keeps listening for passcode and connection-status changes,
 * toggling the lock button and repainting the status. Logging out runs as a detached coroutine,
 * and its failure goes to app_errors.
 */
#include "app/home_placeholder.h"

#include "app/error_log.h"
#include "app/paint_kit.h"
#include "data/providers/passcode.h"
#include "data/providers/providers.h"
#include "l10n/localization_scope.h"
#include "theme/theme_scope.h"

#include <QPainter>

using namespace Qt::StringLiterals;

namespace {

QString statusText(ConnectionStatus status) {
    switch (status) {
    // The status texts are English only, unlike the button labels, which l10n::choose picks.
    case ConnectionStatus::waitingForNetwork: return u"Waiting for network…"_s;
    case ConnectionStatus::connecting: return u"Connecting…"_s;
    case ConnectionStatus::updating: return u"Updating…"_s;
    case ConnectionStatus::connected: return u"Connected"_s;
    }
    // A value outside the listed ones shows an empty status.
    return {};
}

}  // namespace

HomePlaceholder::HomePlaceholder(prov::Container& container, QWidget* parent)
    : QWidget(parent), container_(container),
      lock_(new PaintedButton(PaintedButton::Kind::text, u"header-lock"_s, this)),
      logout_(new PaintedButton(PaintedButton::Kind::text, u"home-logout"_s, this)) {
    setObjectName(u"home"_s);
    // With no own user id known, an empty line is drawn.
    userId_ = container_.read(providers::ownUserIdProvider).value_or(QString());
    lock_->setLabel(l10n::choose(this, u"Lock the app"_s, u"Заблокировать приложение"_s));
    lock_->onPressed = [this] { container_.notifier(passcode::passcodeProvider)->lockNow(); };
    // Set once here and again on each change, so the lock button shows only while a passcode is
    // set.
    lock_->setVisible(container_.read(passcode::passcodeProvider).isSet());
    passcodeListening_ =
        container_.listen(passcode::passcodeProvider, [this](const PasscodeState& s) { lock_->setVisible(s.isSet()); });
    logout_->setLabel(l10n::choose(this, u"Log out"_s, u"Выйти"_s));
    logout_->onPressed = [this] {
        auto service = container_.read(providers::chatServiceProvider);
        // The coroutine is called at once and takes the service by value, so the service stays
        // alive while logout is awaited.
        [](std::shared_ptr<ChatService> s) -> QCoro::Task<void> {
            try {
                co_await s->logout();
            } catch (...) {
                app_errors::report(std::current_exception(), u"log out"_s);
            }
        }(service);
    };
    const auto showStatus = [this](const prov::AsyncValue<ConnectionStatus>& v) {
        // No current value, such as while loading, shows no status.
        status_ = v.current() ? statusText(*v.current()) : QString();
        update();
    };
    // A listener hears changes only: the status known already is shown from the start.
    showStatus(container_.read(providers::connectionStatusProvider));
    statusListening_ = container_.listen(providers::connectionStatusProvider, showStatus);
}

void HomePlaceholder::resizeEvent(QResizeEvent*) {
    const int cx = width() / 2;
    // For an 800 × 600 widget, cx is 400, so the 260 × 40 lock button sits at (270, 340) and log
    // out sits 48 lower at (270, 388), leaving an 8 px gap.
    lock_->setGeometry(cx - 130, height() / 2 + 40, 260, 40);
    logout_->setGeometry(cx - 130, height() / 2 + 88, 260, 40);
}

void HomePlaceholder::paintEvent(QPaintEvent*) {
    const auto& colors = RavlenThemeContext::colors(this);
    const auto& styles = RavlenThemeContext::textStyles(this);
    QPainter p(this);
    p.fillRect(rect(), colors.background);
    // From the middle down: the icon spans 140 to 76 above it, the title starts 60 above, the id
    // 24 above and the status 4 below, ending 28 below the middle, above the lock button at 40.
    paint_kit::drawAppIcon(p, QRectF(width() / 2.0 - 32, height() / 2.0 - 140, 64, 64), 16);
    paint_kit::drawText(p, QRectF(24, height() / 2.0 - 60, width() - 48, 30), styles.loginTitle, u"Nolm by Ravlen"_s);
    paint_kit::drawText(p, QRectF(24, height() / 2.0 - 24, width() - 48, 24), styles.body, userId_);
    paint_kit::drawText(p, QRectF(24, height() / 2.0 + 4, width() - 48, 24),
                        styles.body.withColor(colors.secondaryText), status_);
}
