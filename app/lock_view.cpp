/*
 * Runs the locked application's screen. The constructor connects the passcode controller, the
 * entry widget, a "Log out" button that exists only on the desktop, and a countdown timer. A typed
 * code goes from submit to the controller's tryUnlock and then to lock_view::answer, which clears
 * or shakes the entry and returns any wait. startWait then turns input off and starts the timer,
 * and tick asks the controller for the remaining wait each second until it reaches zero.
 * paintEvent places the lock glyph and the title relative to the entry's geometry, so it depends
 * on layOut having positioned the entry.
 */
#include "app/lock_view.h"

#include "app/error_log.h"
#include "app/paint_kit.h"
#include "data/providers/providers.h"
#include "l10n/localization_scope.h"
#include "theme/platform_flags.h"
#include "theme/theme_scope.h"

#include <QPainter>
#include <QPointer>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace lock_view {

QString title(const AppLocalizations& table, std::chrono::milliseconds wait) {
    if (wait <= 0ms) return l10n::choose(table, u"Enter your passcode"_s, u"Введите код-пароль"_s);
    // Seconds are rounded up, so any part of a second counts as a full one: 1500 ms gives
    // (1500+999)/1000 = 2, 1 ms gives 1, and 1000 ms gives 1.
    const qint64 seconds = (wait.count() + 999) / 1000;
    return table.passcodeTooManyTries(seconds);
}

// A result other than unlocked hands back result.wait, which may be zero. A zero wait turns input
// back on without a countdown.
std::optional<std::chrono::milliseconds> answer(const UnlockResult& result, PasscodeEntryController& entry) {
    switch (result.kind) {
    case UnlockResult::Kind::unlocked: return std::nullopt;
    case UnlockResult::Kind::wrongPasscode: entry.wrong(); break;
    case UnlockResult::Kind::tooSoon: entry.clear(); break;
    }
    return result.wait;
}

}  // namespace lock_view

PasscodeLockView::PasscodeLockView(prov::Container& container, QWidget* parent)
    : QWidget(parent), container_(container), controller_(container.notifier(passcode::passcodeProvider)),
      entry_(new PasscodeEntry(
          entryController_, [this](const QString& code) { submit(code); }, this)) {
    setObjectName(u"passcode-lock"_s);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The entry starts from the current record's kind, so PIN or password is already correct
    // before the listener reports any change.
    entry_->setKind(controller_->state().record.kind);
    // When the desktop provider reads false, logout_ stays nullptr, and both changeEvent and
    // layOut check for that before using it.
    if (container.read(platform::desktopProvider)) {
        logout_ = new PaintedButton(PaintedButton::Kind::text, u"passcode-logout"_s, this);
        logout_->setLabel(l10n::choose(this, u"Log out"_s, u"Выйти"_s));
        logout_->onPressed = [this] { logout(); };
    }
    // tick does not count down by itself; it asks the controller each second, so a late timer
    // firing does not make the shown wait drift.
    countdown_.setInterval(1000);
    connect(&countdown_, &QTimer::timeout, this, &PasscodeLockView::tick);
    listening_ = container.listen(passcode::passcodeProvider, [this](const PasscodeState& s) { followRecord(s); });
    // This desktop has no fingerprint reader (NoBiometric), so no fingerprint key is offered.
    startWait(controller_->wait());
    entry_->setFocus();
}

PasscodeLockView::~PasscodeLockView() {
    countdown_.stop();
}

void PasscodeLockView::followRecord(const PasscodeState& state) {
    entry_->setKind(state.record.kind);
}

void PasscodeLockView::changeEvent(QEvent* e) {
    if (e->type() == QEvent::LanguageChange && logout_) logout_->setLabel(l10n::choose(this, u"Log out"_s, u"Выйти"_s));
    QWidget::changeEvent(e);
}

QString PasscodeLockView::titleText() const {
    return lock_view::title(l10n::of(this), waitLeft_);
}

void PasscodeLockView::submit(const QString& code) {
    if (const auto wait = lock_view::answer(controller_->tryUnlock(code), entryController_)) startWait(*wait);
}

void PasscodeLockView::startWait(std::chrono::milliseconds wait) {
    countdown_.stop();
    // A negative wait is clamped to zero, which leaves the timer stopped and input turned on.
    waitLeft_ = std::max(wait, 0ms);
    if (waitLeft_ > 0ms) countdown_.start();
    entry_->setInputEnabled(waitLeft_ <= 0ms);
    update();
}

void PasscodeLockView::tick() {
    // The timer stops on the first tick that finds no wait left; that same tick turns input back
    // on and repaints the title.
    const auto w = controller_->wait();
    if (w <= 0ms) countdown_.stop();
    waitLeft_ = std::max(w, 0ms);
    entry_->setInputEnabled(waitLeft_ <= 0ms);
    update();
}

QCoro::Task<void> PasscodeLockView::logout() {
    auto service = container_.read(providers::chatServiceProvider);
    // The shared_ptr is copied before the co_await, so turnOff can still reach the controller even
    // if the view is destroyed during logout. turnOff runs whether or not logout threw.
    auto controller = controller_;
    try {
        co_await service->logout();
    } catch (...) {
        app_errors::report(std::current_exception(), u"log out"_s);
    }
    controller->turnOff();
}

void PasscodeLockView::layOut() {
    const QSize hint = entry_->sizeHint();
    // The column, from top to bottom, is glyph 40, gap 16, title 60, gap 24, entry, gap 24, button
    // 40, centred vertically with the top at least 24. Example: height 600 and an entry 314 high
    // give a total of 518, so top = (600-518)/2 = 41 and the entry sits at y = 181.
    const int top = std::max(24, (height() - (40 + 16 + 60 + 24 + hint.height() + 24 + 40)) / 2);
    entry_->setGeometry((width() - hint.width()) / 2, top + 40 + 16 + 60 + 24, hint.width(), hint.height());
    if (logout_) logout_->setGeometry((width() - 160) / 2, entry_->geometry().bottom() + 24, 160, 40);
}

void PasscodeLockView::paintEvent(QPaintEvent*) {
    const auto& colors = RavlenThemeContext::colors(this);
    const auto& styles = RavlenThemeContext::textStyles(this);
    QPainter p(this);
    p.fillRect(rect(), colors.background);
    // The top is worked back from the entry's position, so the glyph and the title follow the same
    // centring that layOut chose.
    const int top = entry_->geometry().top() - (40 + 16 + 60 + 24);
    paint_kit::drawGlyph(p, QRectF(0, top, width(), 40), u"lock_outline"_s, colors.accent, 40);
    // The title sits 56 below the top (the 40 of the glyph plus a 16 gap) in a 60-high box and
    // wraps inside the 24-pixel side margins.
    paint_kit::drawText(p, QRectF(24, top + 56, width() - 48, 60), styles.loginTitle.withSize(20), titleText(),
                        Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextWordWrap);
}
