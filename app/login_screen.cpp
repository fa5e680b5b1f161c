/*
 * Draws and runs the sign-in screen. layoutFor builds every rectangle of a centred column from
 * measured text heights, and both paintEvent and the button's geometry use it, so they always
 * agree. signIn is a coroutine that gets a token from the web sign-in flow and hands it to the
 * chat service. It records a ChatError or a failure to open the browser in state that errorText
 * reads. Each change to that state is followed by layOut and update, because an error line shifts
 * the button down.
 */
#include "app/login_screen.h"

#include "app/error_log.h"
#include "app/google_sign_in.h"
#include "app/paint_kit.h"
#include "data/providers/providers.h"
#include "data/strings/error_text.h"
#include "l10n/localization_scope.h"
#include "platform/providers/container.h"
#include "theme/theme_scope.h"

#include <QPainter>
#include <QPointer>

using namespace Qt::StringLiterals;

LoginScreen::LoginScreen(prov::Container& container, QWidget* parent)
    : QWidget(parent), container_(container),
      button_(new PaintedButton(PaintedButton::Kind::filled, u"login-google"_s, this)) {
    setObjectName(u"login-screen"_s);
    button_->onPressed = [this] { signIn(); };
    button_->setLabel(l10n::choose(this, u"Sign in with Google"_s, u"Войти через Google"_s));
}

void LoginScreen::changeEvent(QEvent* e) {
    if (e->type() == QEvent::LanguageChange) {
        button_->setLabel(l10n::choose(this, u"Sign in with Google"_s, u"Войти через Google"_s));
        // The label and the measured text heights depend on the language, so the button has to be
        // placed again.
        layOut();
        update();
    }
    QWidget::changeEvent(e);
}

QString LoginScreen::subtitle() const {
    return l10n::choose(this, u"Use the same Google account as in Ravlen"_s,
                        u"Вход через тот же аккаунт Google, что и в Ravlen"_s);
}

// A page that could not be opened takes precedence over a ChatError. signIn clears both when an
// attempt starts.
QString LoginScreen::errorText() const {
    if (pageNotOpened_)
        return l10n::choose(this,
                            u"No web browser could open the sign-in page. Set a default web browser on this "
                            u"computer, then sign in again."_s,
                            u"Не удалось открыть страницу входа: нет веб-браузера. Выберите браузер по умолчанию "
                            u"на этом компьютере и войдите снова."_s);
    if (!error_) return {};
    const auto language = l10n::of(this).isRussian() ? UiLanguage::russian : UiLanguage::english;
    return error_text::chatErrorText(language, *error_);
}

LoginScreen::Layout LoginScreen::layoutFor(double width, double height) const {
    const auto& styles = RavlenThemeContext::textStyles(this);
    // The column is at most 360 wide with 24 of margin on each side, and never negative: a width
    // of 300 gives 252, and a width of 30 gives 0.
    const double column = std::min(360.0, std::max(0.0, width - 48));
    const double left = (width - column) / 2;
    const double titleH = paint_kit::textHeight(styles.loginTitle, u"Nolm by Ravlen"_s, column);
    const double subtitleH = paint_kit::textHeight(styles.body, subtitle(), column);
    const QString error = errorText();
    const double errorH = error.isEmpty() ? 0 : paint_kit::textHeight(styles.body, error, column);
    // Example with titleH 30, subtitleH 40 and no error: 88+16+30+8+40+32+48 = 262, so in a height
    // of 560 the column starts at y = 149. An error adds errorH + 12 below the subtitle.
    const double total = 88 + 16 + titleH + 8 + subtitleH + (error.isEmpty() ? 32 : 32 + errorH + 12) + 48;
    // On windows too short for the column, the top stays at 24 and the overflow falls off the
    // bottom.
    double y = std::max(24.0, (height - total) / 2);
    Layout l;
    l.icon = QRectF((width - 88) / 2, y, 88, 88);
    y += 88 + 16;
    l.title = QRectF(left, y, column, titleH);
    y += titleH + 8;
    l.subtitle = QRectF(left, y, column, subtitleH);
    y += subtitleH + 32;
    if (!error.isEmpty()) {
        l.error = QRectF(left, y, column, errorH);
        y += errorH + 12;
    }
    l.button = QRectF(left, y, column, 48);
    return l;
}

void LoginScreen::layOut() {
    // Only the button is a child widget; everything else is painted from the same Layout in
    // paintEvent.
    button_->setGeometry(layoutFor(width(), height()).button.toRect());
}

void LoginScreen::paintEvent(QPaintEvent*) {
    const auto& colors = RavlenThemeContext::colors(this);
    const auto& styles = RavlenThemeContext::textStyles(this);
    QPainter p(this);
    p.fillRect(rect(), colors.background);
    const Layout l = layoutFor(width(), height());
    paint_kit::drawAppIcon(p, l.icon, 22);
    paint_kit::drawText(p, l.title, styles.loginTitle, u"Nolm by Ravlen"_s);
    paint_kit::drawText(p, l.subtitle, styles.body, subtitle());
    // l.error stays a null QRectF when errorText is empty, and that is what skips the error line.
    if (!l.error.isNull()) paint_kit::drawText(p, l.error, styles.body.withColor(colors.danger), errorText());
}

void LoginScreen::setBusy(bool busy) {
    busy_ = busy;
    button_->setBusy(busy);
}

QCoro::Task<void> LoginScreen::signIn() {
    // This check is the only guard against a second attempt, because PaintedButton still delivers
    // presses while it shows its busy ring.
    if (busy_) co_return;
    // The QPointer tells, after each co_await, whether the screen still exists; from then on the
    // code reaches members only through self.
    QPointer<LoginScreen> self(this);
    setBusy(true);
    // The old error is cleared and the layout redone before any waiting, so the button moves back
    // up as soon as the attempt starts.
    error_.reset();
    pageNotOpened_ = false;
    layOut();
    update();
    // Read before the first wait: the container may be gone when the screen is.
    auto flow = container_.read(google_sign_in::googleSignInProvider);
    auto service = container_.read(providers::chatServiceProvider);
    std::exception_ptr other;
    try {
        const auto token = co_await flow->obtainToken();
        // A token with no value skips the login and leaves no error set. If the screen is gone,
        // the login is not started.
        if (token && self) co_await service->loginWithToken(*token);
    } catch (const ChatException& e) {
        if (self) self->error_ = e.error();
    } catch (const SignInPageNotOpened& e) {
        qWarning("Sign-in: %s", e.what());
        if (self) self->pageNotOpened_ = true;
    } catch (...) {
        // Unexpected exceptions are kept rather than rethrown, so the busy state is still reset
        // below. They are reported at the end even if the screen no longer exists.
        other = std::current_exception();
    }
    if (self) {
        self->setBusy(false);
        self->layOut();
        self->update();
    }
    if (other) app_errors::report(other, u"sign-in"_s);
}
