/*
 * startUp runs the start task once. On success it returns the root; on failure it logs the text,
 * tells onError and returns a StartupFailed screen holding start, reset and onError for later
 * tries. The screen paints its icon, title and note itself and places the retry button, the reset
 * button and the error label from the same layoutFor result that paintEvent uses. retry runs the
 * reset when asked and then start, showing a progress ring while busy. On success the new root's
 * view becomes a full-size child and the screen stops painting; the buttons show only while
 * neither busy_ nor root_ is set.
 */
#include "app/startup.h"

#include "app/error_log.h"
#include "app/paint_kit.h"
#include "l10n/localization_scope.h"
#include "theme/theme_data.h"
#include "theme/theme_scope.h"

#include <QLabel>
#include <QPainter>
#include <QPointer>

using namespace Qt::StringLiterals;

StartupFailed::StartupFailed(startup::Start start, startup::Reset reset, startup::OnError onError, QString error,
                             QWidget* parent)
    : QWidget(parent), start_(std::move(start)), reset_fn_(std::move(reset)), onError_(std::move(onError)),
      error_(std::move(error)) {
    setObjectName(u"startup-failed"_s);
    setWindowTitle(u"Nolm by Ravlen"_s);
    // Its own look: the dark theme without the desktop look, the system's language.
    ThemeScope::of(this)->setTheme(theme::darkTheme(false));
    LocalizationScope::of(this)->setTable(l10n::tableFor(AppLanguage::system));
    retry_ = new PaintedButton(PaintedButton::Kind::filled, u"startup-retry"_s, this);
    retry_->setLabel(l10n::choose(this, u"Retry"_s, u"Повторить"_s));
    // The buttons differ only in the flag: Retry builds again, while "Sign in again" runs the
    // reset first; the task retry returns is dropped.
    retry_->onPressed = [this] { retry(false); };
    reset_ = new PaintedButton(PaintedButton::Kind::text, u"startup-reset"_s, this);
    reset_->setLabel(l10n::choose(this, u"Sign in again"_s, u"Войти заново"_s));
    reset_->onPressed = [this] { retry(true); };
    errorLabel_ = new QLabel(this);
    errorLabel_->setObjectName(u"startup-error"_s);
    errorLabel_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    errorLabel_->setWordWrap(true);
    errorLabel_->setTextFormat(Qt::PlainText);
    errorLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    const auto& colors = RavlenThemeContext::colors(this);
    errorLabel_->setFont(RavlenThemeContext::textStyles(this).body.withSize(12).font());
    QPalette palette = errorLabel_->palette();
    palette.setColor(QPalette::WindowText, colors.secondaryText);
    errorLabel_->setPalette(palette);
    errorLabel_->setText(error_);
}

StartupFailed::~StartupFailed() = default;

QCoro::Task<void> StartupFailed::retry(bool reset) {
    // Ignored while a try is running or once a root exists, so a double press cannot start two
    // builds.
    if (busy_ || root_) co_return;
    QPointer<StartupFailed> self(this);
    busy_ = true;
    layOut();
    update();
    // Copied before the first suspension: if the screen is deleted while a task is awaited, its
    // members go with it, yet onError is still called afterwards.
    auto start = start_;
    auto resetFn = reset_fn_;
    auto onError = onError_;
    std::unique_ptr<AppRoot> built;
    QString failure;
    try {
        if (reset) co_await resetFn();
        built = co_await start();
    } catch (...) {
        failure = app_errors::describe(std::current_exception());
        qDebug("Start-up failed again: %s", qPrintable(failure));
        if (onError) onError(failure);
    }
    // When the screen was deleted during the build, there is nowhere to show the root, so it is
    // disposed before the unique_ptr drops it.
    if (!self) {
        if (built) co_await built->dispose();
        co_return;
    }
    busy_ = false;
    if (built) {
        root_ = std::move(built);
        QWidget* view = root_->view();
        view->setParent(this);
        view->setGeometry(rect());
        view->show();
    } else {
        error_ = failure;
        errorLabel_->setText(error_);
    }
    layOut();
    update();
}

QString StartupFailed::noteText() const {
    return l10n::choose(
        this,
        u"The data on this phone will be cleared. Chat history is kept on the server and comes back after sign-in."_s,
        u"Данные на этом телефоне будут очищены. История чатов хранится на сервере и появится после входа."_s);
}

// The column is at most 420 wide with 32 on each side: width 300 gives a column of 236 at left 32,
// and width 800 gives 420 at left 190. The error is capped at four lines. With height 600, an
// error height of 32 and a note height of 40, the total is 314, so the stack starts at y = 143; it
// never starts above 32.
StartupFailed::Layout StartupFailed::layoutFor() const {
    const auto& styles = RavlenThemeContext::textStyles(this);
    const double column = std::min(420.0, std::max(0.0, width() - 64.0));
    const double left = (width() - column) / 2;
    const TextStyle errorStyle = styles.body.withSize(12);
    const QFontMetricsF metrics(errorStyle.font());
    const double errorH = std::min(paint_kit::textHeight(errorStyle, error_, column), 4 * metrics.lineSpacing());
    const QString note = noteText();
    const double noteH = paint_kit::textHeight(styles.body, note, column);
    const double total = 48 + 16 + 26 + 8 + errorH + 24 + 48 + 32 + noteH + 40;
    double y = std::max(32.0, (height() - total) / 2);
    Layout l;
    l.icon = QRectF((width() - 48) / 2.0, y, 48, 48);
    y += 48 + 16;
    l.title = QRectF(left, y, column, 26);
    y += 26 + 8;
    l.error = QRectF(left, y, column, errorH);
    y += errorH + 24;
    l.retry = QRectF(left + column / 2 - 100, y, 200, 48);
    y += 48 + 32;
    l.note = QRectF(left, y, column, noteH);
    y += noteH;
    l.reset = QRectF(left + column / 2 - 100, y, 200, 40);
    return l;
}

// The buttons and label are hidden while busy and after a root exists. A root's view is fitted to
// the screen on every layout pass, including each resize.
void StartupFailed::layOut() {
    const bool buttons = !busy_ && !root_;
    retry_->setVisible(buttons);
    reset_->setVisible(buttons);
    errorLabel_->setVisible(buttons);
    if (root_ && root_->view()) root_->view()->setGeometry(rect());
    if (!buttons) return;
    const Layout l = layoutFor();
    errorLabel_->setGeometry(l.error.toAlignedRect());
    retry_->setGeometry(l.retry.toRect());
    reset_->setGeometry(l.reset.toRect());
}

void StartupFailed::resizeEvent(QResizeEvent*) {
    layOut();
}

// Once a root exists its view covers the screen, so nothing is painted. While busy, only the
// background and a centred 36-pixel ring are drawn.
void StartupFailed::paintEvent(QPaintEvent*) {
    if (root_) return;
    const auto& colors = RavlenThemeContext::colors(this);
    const auto& styles = RavlenThemeContext::textStyles(this);
    QPainter p(this);
    p.fillRect(rect(), colors.background);
    if (busy_) {
        paint_kit::drawProgressRing(p, QRectF(width() / 2.0 - 18, height() / 2.0 - 18, 36, 36), colors.accent, 3, 0);
        return;
    }
    const Layout l = layoutFor();
    paint_kit::drawGlyph(p, l.icon, u"error_outline"_s, colors.secondaryText, 48);
    paint_kit::drawText(p, l.title, styles.body.withSize(18).withColor(colors.text),
                        l10n::choose(this, u"The app could not start"_s, u"Не удалось запустить приложение"_s));
    paint_kit::drawText(p, l.note, styles.body.withColor(colors.secondaryText), noteText());
}

namespace startup {

// The root's view, else the failure screen; null only when neither is set.
QWidget* Started::view() const {
    return root ? root->view() : failed.get();
}

// A start that returns null without throwing is also treated as a failure, with empty text, and
// start, reset and onError move into the failure screen only on that path.
QCoro::Task<Started> startUp(Start start, Reset reset, OnError onError) {
    Started started;
    QString failure;
    try {
        started.root = co_await start();
    } catch (...) {
        failure = app_errors::describe(std::current_exception());
    }
    if (started.root) co_return started;
    qDebug("Start-up failed: %s", qPrintable(failure));
    if (onError) onError(failure);
    started.failed = std::make_unique<StartupFailed>(std::move(start), std::move(reset), std::move(onError), failure);
    co_return started;
}

}  // namespace startup
