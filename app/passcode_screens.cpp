/*
 * Builds the passcode settings page and the screens it stacks. PasscodeScreen keeps a scroll area
 * inside a stacked layout and refills it from the passcode state. The scroll area shows an
 * introduction when no passcode exists, an ask for the current code before the options, or the
 * options themselves. PasscodeColumn lays out a centred glyph, title, line, control and note for
 * these screens. Creation is pushed onto the stack as a separate page. The auto-lock choice is a
 * modal dialog awaited in a coroutine.
 */
#include "app/passcode_screens.h"

#include "app/error_log.h"
#include "app/lock_view.h"
#include "app/paint_kit.h"
#include "l10n/localization_scope.h"
#include "theme/lock_hooks.h"
#include "theme/platform_flags.h"
#include "theme/theme_scope.h"
#include "widgets/dialogs.h"
#include "widgets/glyph_icons.h"
#include "widgets/interface_scale.h"
#include "widgets/sections.h"
#include "widgets/settings_rows.h"

#include "platform/async/detach.h"
#include "platform/async/promise.h"
#include "widgets/popup_menu.h"
#include "widgets/scroll_bars.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace passcode_screen {

// Maps seconds to a label; any value other than 0, 60, 300 or 3600 gets the five-hour text, so
// 7200 would also read "in 5 hours".
QString autoLockText(const AppLocalizations& table, qint64 seconds) {
    switch (seconds) {
    case 0: return l10n::choose(table, u"Disabled"_s, u"Отключена"_s);
    case 60: return l10n::choose(table, u"in 1 minute"_s, u"через 1 минуту"_s);
    case 300: return l10n::choose(table, u"in 5 minutes"_s, u"через 5 минут"_s);
    case 3600: return l10n::choose(table, u"in 1 hour"_s, u"через 1 час"_s);
    default: return l10n::choose(table, u"in 5 hours"_s, u"через 5 часов"_s);
    }
}

// Desktop gets the sign-out wording; every other platform gets the reinstall wording.
QString forgetNote(const AppLocalizations& table, bool desktop) {
    if (desktop)
        return l10n::choose(table, u"If you forget your passcode, you'll need to log out and log in again."_s,
                            u"Если вы забудете код-пароль, придётся выйти из аккаунта и войти снова."_s);
    return l10n::choose(table, u"If you forget your passcode, you'll need to reinstall the app."_s,
                        u"Если вы забудете код-пароль, приложение придётся переустановить."_s);
}

QString pageTitle(const AppLocalizations& table) {
    return l10n::choose(table, u"Passcode Lock"_s, u"Код-пароль"_s);
}

}  // namespace passcode_screen

namespace {

// Pixel sizes for the column: text at most 360 wide, a 24 margin at the sides and above and below,
// a 72 glyph and a 16 gap.
constexpr double kColumnWidth = 360, kSide = 24, kGlyph = 72, kGap = 16;

// The page's own background shows through.
void seeThrough(QScrollArea* scroll) {
    scroll->setFrameShape(QFrame::NoFrame);
    // A resizable widget follows the viewport's width, so the column is laid out for the width
    // actually shown.
    scroll->setWidgetResizable(true);
    QPalette palette = scroll->palette();
    palette.setColor(QPalette::Window, Qt::transparent);
    palette.setColor(QPalette::Base, Qt::transparent);
    scroll->setPalette(palette);
    scroll->setAutoFillBackground(false);
    // The area and its viewport each fill their own background, so both are turned off or one
    // would still paint over the page.
    scroll->viewport()->setAutoFillBackground(false);
}

QWidget* scrollable(QWidget* content) {
    auto* scroll = new QScrollArea;
    // The returned area has no parent until the caller's layout takes it; the content becomes the
    // area's widget.
    scroll_bars::style(scroll);
    seeThrough(scroll);
    scroll->setWidget(content);
    return scroll;
}

}  // namespace

PasscodeColumn::PasscodeColumn(QWidget* control, QWidget* parent) : QWidget(parent) {
    setControl(control);
}

// Reparents the control into the column and places it at once; a null control leaves a column of
// texts only.
void PasscodeColumn::setControl(QWidget* control) {
    control_ = control;
    if (control_) control_->setParent(this);
    layOut();
}

void PasscodeColumn::setTexts(Texts texts) {
    texts_ = std::move(texts);
    // The texts set the height hint, so layouts are told it changed before the control is moved
    // and the texts repainted.
    updateGeometry();
    layOut();
    update();
}

// Stacks the parts from y = 0 and returns their rectangles and the total height; layOut and
// paintEvent shift them down by the same top offset.
PasscodeColumn::Place PasscodeColumn::placeAt(double width) const {
    const auto& styles = RavlenThemeContext::textStyles(this);
    // e.g. width 400 gives a column of min(352, 360) = 352 at left 24; width 1000 gives 360 at
    // left 320.
    const double column = std::min(width - 2 * kSide, kColumnWidth);
    const double left = (width - column) / 2;
    Place place;
    double y = 0;
    if (!texts_.glyph.isEmpty()) {
        // The glyph row spans the full width; paintEvent centres the 72 px icon inside it.
        place.glyph = QRectF(0, y, width, kGlyph);
        y += kGlyph + kGap;
    }
    const double titleHeight = paint_kit::textHeight(styles.loginTitle.withSize(20), texts_.title, column);
    place.title = QRectF(left, y, column, titleHeight);
    y += titleHeight + 12;
    if (!texts_.line.isEmpty()) {
        const double h = paint_kit::textHeight(styles.body, texts_.line, column);
        place.line = QRectF(left, y, column, h);
        y += h + 24;
    }
    if (control_) {
        const QSize hint = control_->sizeHint();
        // The control is centred at its own size hint, not stretched to the column.
        place.control = QRectF((width - hint.width()) / 2, y, hint.width(), hint.height());
        y += hint.height() + kGap;
    }
    if (!texts_.note.isEmpty()) {
        const double h = paint_kit::textHeight(styles.sectionNote, texts_.note, column);
        place.note = QRectF(left, y, column, h);
        y += h;
    }
    // The height includes 24 above and 24 below the stacked parts.
    place.height = y + 2 * kSide;
    return place;
}

int PasscodeColumn::heightForWidth(int width) const {
    // Text styles come from the theme, so without a theme scope a fixed 320 is returned instead of
    // a measured height.
    if (!ThemeScope::nearest(this)) return 320;
    return int(std::ceil(placeAt(width).height));
}

QSize PasscodeColumn::sizeHint() const {
    if (!ThemeScope::nearest(this)) return QSize(320, 320);
    // Measures at no less than 320 wide, so a column not yet sized still gets a height.
    const double width = std::max(320, this->width());
    return QSize(320, int(std::ceil(placeAt(width).height)));
}

void PasscodeColumn::layOut() {
    if (!ThemeScope::nearest(this)) return;  // laid out again once it sits under a theme
    const Place place = placeAt(width());
    // Centres the parts inside the widget but never closer than 24 to its top: height 600 and
    // place height 300 give max(24, 150 + 24) = 174.
    const double top = std::max(kSide, (height() - place.height) / 2 + kSide);
    if (control_) control_->setGeometry(place.control.translated(0, top).toRect());
}

void PasscodeColumn::paintEvent(QPaintEvent*) {
    const auto& colors = RavlenThemeContext::colors(this);
    const auto& styles = RavlenThemeContext::textStyles(this);
    const Place place = placeAt(width());
    const double top = std::max(kSide, (height() - place.height) / 2 + kSide);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!texts_.glyph.isEmpty())
        glyph_icons::paintMaterialIcon(
            p, texts_.glyph, QRectF((width() - kGlyph) / 2, place.glyph.top() + top, kGlyph, kGlyph), colors.accent);
    paint_kit::drawText(p, place.title.translated(0, top), styles.loginTitle.withSize(20), texts_.title);
    if (!texts_.line.isEmpty()) {
        // lineDanger shows the line in the danger colour, as for a mismatch.
        const TextStyle line = texts_.lineDanger ? styles.body.withColor(colors.danger) : styles.body;
        paint_kit::drawText(p, place.line.translated(0, top), line, texts_.line);
    }
    if (!texts_.note.isEmpty()) paint_kit::drawText(p, place.note.translated(0, top), styles.sectionNote, texts_.note);
}

// The ask.

PasscodeAsk::PasscodeAsk(prov::Container& container, std::function<void()> onUnlocked, QWidget* parent)
    : QWidget(parent), controller_(container.notifier(passcode::passcodeProvider)), onUnlocked_(std::move(onUnlocked)),
      entry_(new PasscodeEntry(
          entryController_, [this](const QString& code) { submit(code); }, this)),
      column_(new PasscodeColumn(entry_, this)) {
    setObjectName(u"passcode-ask"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scrollable(column_));
    // The entry takes the kind of the stored record, PIN or password.
    entry_->setKind(controller_->state().record.kind);
    countdown_.setInterval(1000);
    connect(&countdown_, &QTimer::timeout, this, &PasscodeAsk::tick);
    // A wait left from earlier wrong codes starts the ask disabled, with its countdown running.
    startWait(controller_->wait());
}

PasscodeAsk::~PasscodeAsk() {
    countdown_.stop();
}

QString PasscodeAsk::titleText() const {
    return lock_view::title(l10n::of(this), waitLeft_);
}

void PasscodeAsk::refresh() {
    column_->setTexts({.title = titleText(),
                       .titleKey = u"passcode-ask-title"_s,
                       .line = l10n::choose(this, u"Please enter your current passcode to manage this option."_s,
                                            u"Введите текущий код-пароль, чтобы изменить эти настройки."_s)});
}

void PasscodeAsk::changeEvent(QEvent* e) {
    // A page taken off screen has no text table above it any more.
    if ((e->type() == QEvent::LanguageChange || e->type() == QEvent::ParentChange) && LocalizationScope::nearest(this))
        refresh();
    QWidget::changeEvent(e);
}

// When the answer yields a wait, input stays off and the countdown restarts; otherwise the
// caller's onUnlocked_ runs.
void PasscodeAsk::submit(const QString& code) {
    // Wrong codes here count toward the lock view's waits: the controller keeps one series.
    if (const auto wait = lock_view::answer(controller_->tryUnlock(code), entryController_)) startWait(*wait);
    else if (onUnlocked_) onUnlocked_();
}

void PasscodeAsk::startWait(std::chrono::milliseconds wait) {
    countdown_.stop();
    // A negative wait is treated as none.
    waitLeft_ = std::max(wait, 0ms);
    if (waitLeft_ > 0ms) countdown_.start();
    entry_->setInputEnabled(waitLeft_ <= 0ms);
    refresh();
}

void PasscodeAsk::tick() {
    // Rereads the wait from the controller each second instead of counting down, so the title
    // follows the controller's own value.
    const auto w = controller_->wait();
    if (w <= 0ms) countdown_.stop();
    waitLeft_ = std::max(w, 0ms);
    entry_->setInputEnabled(waitLeft_ <= 0ms);
    refresh();
}

// The creation.

PasscodeCreateScreen::PasscodeCreateScreen(prov::Container& container, std::function<void(bool)> onDone,
                                           QWidget* parent)
    : QWidget(parent), controller_(container.notifier(passcode::passcodeProvider)), onDone_(std::move(onDone)),
      entry_(new PasscodeEntry(
          entryController_, [this](const QString& code) { submit(code); }, this)),
      column_(new PasscodeColumn(entry_, this)),
      kind_(controller_->state().isSet() ? controller_->state().record.kind : PasscodeKind::pin) {
    // kind_ starts on the kind of an existing passcode, else PIN.
    setObjectName(u"passcode-create"_s);
    auto* menuButton = new QToolButton;
    menuButton->setObjectName(u"passcode-kind-menu"_s);
    menuButton->setAutoRaise(true);
    menuButton->setStyleSheet(u"QToolButton { border: none; background: transparent; }"_s);
    menuButton->setFixedSize(48, 48);
    auto* menu = new PopupMenu(menuButton);
    // The menu has one action, which toggles the kind; its text is set in refresh.
    switchAction_ = menu->addAction(QString(), this, [this] { switchKind(); });
    switchAction_->setObjectName(u"passcode-switch-kind"_s);
    connect(menuButton, &QToolButton::clicked, menu,
            [menu, menuButton] { menu->popup(menuButton->mapToGlobal(QPoint(0, menuButton->height()))); });
    auto* scaffold = new GroupedScaffold({.title = passcode_screen::pageTitle(l10n::of(parent)),
                                          .body = scrollable(column_),
                                          .actions = {menuButton},
                                          .onBack = [this] { back(); }},
                                         this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scaffold);
    entry_->setKind(kind_);
    entry_->setInputEnabled(true);
    // The icon is set only when a theme is found above the parent; otherwise the button has none.
    if (ThemeScope::nearest(parent))
        menuButton->setIcon(
            glyph_icons::materialIcon(u"more_vert"_s, 24, RavlenThemeContext::theme(parent).appBar.icon));
    refresh();
}

QString PasscodeCreateScreen::titleText() const {
    // An empty first_ means the first entry is still to be typed.
    if (!first_) return l10n::choose(this, u"Create a passcode"_s, u"Создайте код-пароль"_s);
    return l10n::choose(this, u"Re-enter your passcode"_s, u"Повторите код-пароль"_s);
}

QString PasscodeCreateScreen::lineText() const {
    if (mismatch_)
        return l10n::choose(this, u"Passcodes don't match. Please try again."_s,
                            u"Код-пароли не совпадают. Попробуйте ещё раз."_s);
    if (kind_ == PasscodeKind::pin)
        return l10n::choose(this, u"Please enter any 4 digits that you will use to unlock Nolm."_s,
                            u"Введите 4 цифры, которыми вы будете разблокировать Nolm."_s);
    return l10n::choose(this, u"Please enter the password you will use to unlock Nolm."_s,
                        u"Введите пароль, которым вы будете разблокировать Nolm."_s);
}

QString PasscodeCreateScreen::switchKindText() const {
    if (kind_ == PasscodeKind::pin) return l10n::choose(this, u"Switch to password"_s, u"Переключиться на пароль"_s);
    return l10n::choose(this, u"Switch to PIN"_s, u"Переключиться на PIN"_s);
}

void PasscodeCreateScreen::refresh() {
    column_->setTexts(
        {.title = titleText(), .titleKey = u"passcode-create-title"_s, .line = lineText(), .lineDanger = mismatch_});
    if (switchAction_) switchAction_->setText(switchKindText());
}

void PasscodeCreateScreen::changeEvent(QEvent* e) {
    // A page taken off screen has no text table above it any more.
    if ((e->type() == QEvent::LanguageChange || e->type() == QEvent::ParentChange) && LocalizationScope::nearest(this))
        refresh();
    QWidget::changeEvent(e);
}

void PasscodeCreateScreen::submit(const QString& code) {
    // done_ blocks further entries once a code is saved, and back blocks after either path, so
    // onDone_ runs once through submit and back.
    if (done_) return;
    if (!first_) {
        // First entry: kept and the field cleared, so the title switches to the re-enter text.
        first_ = code;
        mismatch_ = false;
        refresh();
        entryController_.clear();
        return;
    }
    // Second entry equal to the first: the code is saved with the kind chosen now.
    if (code == *first_) {
        controller_->create(code, kind_);
        done_ = true;
        if (onDone_) onDone_(true);
        return;
    }
    // A mismatch drops the first entry, so both codes must be typed again under the danger line.
    first_.reset();
    mismatch_ = true;
    refresh();
    entryController_.wrong();
}

void PasscodeCreateScreen::switchKind() {
    // Switching the kind drops a half-finished first entry, since it was typed for the other kind.
    kind_ = kind_ == PasscodeKind::pin ? PasscodeKind::password : PasscodeKind::pin;
    first_.reset();
    mismatch_ = false;
    entry_->setKind(kind_);
    refresh();
    entryController_.clear();
}

void PasscodeCreateScreen::back() {
    if (done_) return;
    done_ = true;
    if (onDone_) onDone_(false);
}

// The auto-lock choice.

namespace {

class AutoLockRow final : public QWidget {
public:
    AutoLockRow(QString text, bool selected, std::function<void()> onTap, QWidget* parent)
        : QWidget(parent), text_(std::move(text)), selected_(selected), onTap_(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
    }
    // Each row asks for 280 by 48 px.
    QSize sizeHint() const override { return QSize(280, 48); }

protected:
    void paintEvent(QPaintEvent*) override {
        const auto& colors = RavlenThemeContext::colors(this);
        const auto& styles = RavlenThemeContext::textStyles(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A 20 px ring 24 px from the left, centred vertically; a selected row adds a 10 px dot
        // inset by 5.
        const QRectF mark(24, (height() - 20) / 2.0, 20, 20);
        p.setPen(QPen(selected_ ? colors.accent : colors.secondaryText, 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(mark.adjusted(1, 1, -1, -1));
        if (selected_) {
            p.setPen(Qt::NoPen);
            p.setBrush(colors.accent);
            p.drawEllipse(mark.adjusted(5, 5, -5, -5));
        }
        // The text starts at x = 64, right of the ring, and keeps 24 px clear on the right.
        paint_kit::drawText(p, QRectF(64, 0, width() - 88, height()), styles.dialogBody.withColor(colors.dialogText),
                            text_, Qt::AlignLeft | Qt::AlignVCenter);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // Fires only on a left release still inside the row, so dragging off it cancels the tap.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap_) onTap_();
    }

private:
    QString text_;
    bool selected_;
    std::function<void()> onTap_;
};

// Resolves with the dialog once it finishes, or right away when it is destroyed first.
QCoro::Task<void> finished(QDialog* dialog) {
    async::Promise<int> done;
    QObject::connect(dialog, &QDialog::finished, dialog, [done](int code) mutable { done.resolve(code); });
    // Resolving on destruction keeps the awaiting coroutine from waiting forever when the dialog
    // is deleted before it finishes.
    QObject::connect(dialog, &QObject::destroyed, [done]() mutable { done.resolve(0); });
    // open shows the dialog window-modal without blocking; the wait happens at co_await.
    dialog->open();
    co_await done;
}

}  // namespace

// The dialog's parent comes from ThemeScope::ground(context).
AutoLockDialog::AutoLockDialog(QWidget* context, int current) : QDialog(ThemeScope::ground(context)) {
    setObjectName(u"auto-lock-dialog"_s);
    dialogs::styleDialog(this);
    const QString title = l10n::choose(context, u"Auto-lock"_s, u"Автоблокировка"_s);
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, ui_scale::pxi(20), 0, ui_scale::pxi(12));
    layout->setSpacing(0);
    auto* heading = dialogs::dialogTitle(this, title);
    heading->setContentsMargins(ui_scale::pxi(24), 0, ui_scale::pxi(24), ui_scale::pxi(12));
    layout->addWidget(heading);
    // One row per value in passcode_screen::kAutoLockValues; the row equal to current is drawn as
    // selected.
    for (int value : passcode_screen::kAutoLockValues) {
        auto* row = new AutoLockRow(
            passcode_screen::autoLockText(l10n::of(context), value), value == current, [this, value] { choose(value); },
            this);
        row->setObjectName(u"auto-lock-"_s + QString::number(value));
        layout->addWidget(row);
    }
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(ui_scale::pxi(8), ui_scale::pxi(8), ui_scale::pxi(16), 0);
    buttons->addStretch();
    buttons->addWidget(dialogs::dialogButton(this, l10n::choose(context, u"Cancel"_s, u"Отмена"_s),
                                             [this] { reject(); }, {.key = u"cancel"_s}));
    layout->addLayout(buttons);
}

// Tapping a row stores its seconds and then accepts, which closes the dialog.
void AutoLockDialog::choose(int seconds) {
    result_ = seconds;
    accept();
}

// The page.

PasscodeScreen::PasscodeScreen(prov::Container& container, std::function<void()> onBack, QWidget* parent)
    : QWidget(parent), container_(container), controller_(container.notifier(passcode::passcodeProvider)),
      stack_(new QStackedLayout(this)), scroll_(new QScrollArea) {
    setObjectName(u"passcode-screen"_s);
    // Read once; the introduction and options both use it for the forget note.
    desktop_ = container.read(platform::desktopProvider);
    seeThrough(scroll_);
    scroll_bars::style(scroll_);
    scaffold_ = new GroupedScaffold(
        {.title = passcode_screen::pageTitle(l10n::of(parent)), .body = scroll_, .onBack = std::move(onBack)});
    stack_->addWidget(scaffold_);
    // Wrong codes on the ask change the record too; the ask stays as it is then.
    listening_ = container.listen(passcode::passcodeProvider, [this](const PasscodeState& state) {
        // While the ask is shown and not yet passed, state changes do not rebuild it, so wrong
        // codes keep the same ask, its entry and its countdown.
        if (showing_ == Showing::ask && state.isSet() && !entered_) return;
        rebuild();
    });
    rebuild();
    // Asked once; the page may be gone by the answer.
    auto biometric = container.read(app_lock::biometricProvider);
    QPointer<PasscodeScreen> self(this);
    // The coroutine takes the biometric object and a guarded pointer by value, so it can run after
    // the constructor returns; an exception is reported rather than thrown.
    auto ask = [](std::shared_ptr<Biometric> biometric, QPointer<PasscodeScreen> self) -> QCoro::Task<void> {
        try {
            const bool available = co_await biometric->isAvailable();
            // Only a true answer changes anything; false leaves the fingerprint row hidden.
            if (available && self) self->setFingerprintAvailable(true);
        } catch (...) {
            app_errors::report(std::current_exception(), u"fingerprint check"_s);
        }
    };
    if (biometric) async::detach(ask(biometric, self));
}

PasscodeScreen::~PasscodeScreen() = default;

PasscodeAsk* PasscodeScreen::ask() const {
    // Searches under the current content, so it is null when the page shows the introduction or
    // the options.
    return scroll_->widget() ? scroll_->findChild<PasscodeAsk*>() : nullptr;
}

void PasscodeScreen::setFingerprintAvailable(bool available) {
    // Rebuilds only on a real change.
    if (fingerprint_ == available) return;
    fingerprint_ = available;
    rebuild();
}

void PasscodeScreen::rebuild() {
    const bool set = controller_->state().isSet();
    // Settled on the first build only: with no passcode then, no ask is needed; with one, the ask
    // comes first.
    if (!enteredMade_) {
        enteredMade_ = true;
        entered_ = !set;
    }
    QWidget* content;
    if (!set) {
        // Without a passcode there is nothing to ask for, so a passcode created later leads
        // straight to the options.
        entered_ = true;
        showing_ = Showing::introduction;
        content = introduction();
    } else if (!entered_) {
        showing_ = Showing::ask;
        QPointer<PasscodeScreen> self(this);
        content = new PasscodeAsk(
            container_,
            [self] {
                // The guarded pointer lets the callback do nothing if the page is gone.
                if (!self) return;
                self->entered_ = true;
                // The ask is being called from; replace it once its call has returned.
                QMetaObject::invokeMethod(
                    self,
                    [self] {
                        if (self && self->showing_ == Showing::ask) self->rebuild();
                    },
                    Qt::QueuedConnection);
            },
            scroll_->viewport());
    } else {
        showing_ = Showing::options;
        content = options();
    }
    // setWidget would delete the previous widget at once; taking it first and using deleteLater
    // lets any call still running inside it return.
    QWidget* old = scroll_->takeWidget();
    scroll_->setWidget(content);
    if (old) old->deleteLater();
    // Focus goes to the ask's entry so the code can be typed at once.
    if (showing_ == Showing::ask) static_cast<PasscodeAsk*>(content)->entry().setFocus();
}

QWidget* PasscodeScreen::introduction() {
    auto* column = new PasscodeColumn(nullptr, scroll_->viewport());
    auto* button = new PaintedButton(PaintedButton::Kind::filled, u"passcode-enable"_s, column);
    button->setLabel(l10n::choose(this, u"Enable passcode"_s, u"Включить код-пароль"_s));
    button->onPressed = [this] { create(); };
    column->setControl(button);
    column->setObjectName(u"passcode-introduction"_s);
    // The title is empty; the glyph and the line lead the column.
    column->setTexts(
        {.glyph = u"lock_outline"_s,
         .title = QString(),
         .line = l10n::choose(
             this, u"When you set up a passcode, a lock icon will appear on the chats page. Tap it to lock the app."_s,
             u"Когда код-пароль установлен, в списке чатов появляется значок замка. Нажмите на него, чтобы заблокировать приложение."_s),
         .note = passcode_screen::forgetNote(l10n::of(this), desktop_)});
    return column;
}

QWidget* PasscodeScreen::options() {
    const Passcode& record = controller_->state().record;
    const auto& table = l10n::of(this);
    auto* page = new QWidget(scroll_->viewport());
    page->setObjectName(u"passcode-options"_s);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 16);
    layout->setSpacing(0);
    layout->addWidget(
        new SectionNote(l10n::choose(table, u"Tap a lock icon on the chats page to lock the app."_s,
                                     u"Нажмите на значок замка в списке чатов, чтобы заблокировать приложение."_s)));

    QList<QWidget*> rows;
    auto* change = new SettingsRow(
        {.title = l10n::choose(table, u"Change Passcode"_s, u"Сменить код-пароль"_s), .onTap = [this] { create(); }});
    change->setObjectName(u"passcode-change"_s);
    rows << change;
    // The fingerprint row appears only after the biometric check reported true.
    if (fingerprint_) {
        // The switch callbacks hold their own copy of the controller instead of this.
        auto controller = controller_;
        auto* fingerprint =
            new SwitchRow(l10n::choose(table, u"Unlock with Fingerprint"_s, u"Разблокировка отпечатком"_s),
                          std::nullopt, record.biometric, [controller](bool on) { controller->setBiometric(on); });
        fingerprint->setObjectName(u"passcode-fingerprint"_s);
        rows << fingerprint;
    }
    // The row keeps the value from build time; after a change, the listener's rebuild replaces the
    // page with a new row.
    const int current = record.autoLock;
    auto* autoLockRow = new SettingsRow({.title = l10n::choose(table, u"Auto-lock"_s, u"Автоблокировка"_s),
                                         .value = passcode_screen::autoLockText(table, current),
                                         .onTap = [this, current] { autoLock(current); }});
    autoLockRow->setObjectName(u"passcode-auto-lock"_s);
    rows << autoLockRow;
    layout->addWidget(new SectionCard(rows, 64));
    layout->addWidget(new SectionNote(l10n::choose(table, u"Require passcode if away for a time."_s,
                                                   u"Запрашивать код-пароль после времени без активности."_s)));

    // The task-switcher section appears only where the platform is neither desktop nor iOS.
    if (!desktop_ && !container_.read(platform::iosProvider)) {
        layout->addWidget(new SectionHeader(
            l10n::choose(table, u"App Content in Task Switcher"_s, u"Содержимое в переключателе задач"_s)));
        auto controller = controller_;
        auto* switcher =
            new SwitchRow(l10n::choose(table, u"Show Content"_s, u"Показывать содержимое"_s), std::nullopt,
                          record.showInSwitcher, [controller](bool on) { controller->setShowInSwitcher(on); });
        switcher->setObjectName(u"passcode-switcher"_s);
        layout->addWidget(new SectionCard({switcher}, 64));
        layout->addWidget(new SectionNote(l10n::choose(
            table,
            u"If disabled, you won't be able to take screenshots in the app but chat content will be hidden in the task switcher."_s,
            u"Если выключить, в приложении нельзя будет делать снимки экрана, зато содержимое чатов не будет видно в переключателе задач."_s)));
    }

    auto* off = new SettingsRow({.title = l10n::choose(table, u"Turn Passcode Off"_s, u"Выключить код-пароль"_s),
                                 .titleColor = RavlenThemeContext::colors(this).danger,
                                 .onTap = [this] { turnOff(); }});
    off->setObjectName(u"passcode-turn-off"_s);
    layout->addWidget(new SectionGap);
    layout->addWidget(new SectionCard({off}, 64));
    layout->addWidget(new SectionNote(passcode_screen::forgetNote(table, desktop_)));
    layout->addStretch();
    return page;
}

void PasscodeScreen::create() {
    // Only one creation page can be open at a time.
    if (creation_) return;
    QPointer<PasscodeScreen> self(this);
    creation_ = new PasscodeCreateScreen(
        container_,
        [self](bool saved) {
            if (!self) return;
            // Clears creation_ before removing the page, so a new creation can start while the old
            // page waits for deletion.
            PasscodeCreateScreen* page = self->creation_;
            self->creation_ = nullptr;
            if (page) {
                self->stack_->removeWidget(page);
                page->deleteLater();
            }
            self->stack_->setCurrentWidget(self->scaffold_);
            if (saved) {
                // A saved code counts as entered, so the rebuild shows the options and not the
                // ask.
                self->entered_ = true;
                self->rebuild();
            }
        },
        this);
    stack_->addWidget(creation_);
    stack_->setCurrentWidget(creation_);
    // Focus goes to the new page's entry so the first code can be typed at once.
    creation_->entry().setFocus();
}

QCoro::Task<void> PasscodeScreen::autoLock(int current) {
    QPointer<PasscodeScreen> self(this);
    // Guarded because the dialog can be deleted while the coroutine waits.
    QPointer<AutoLockDialog> dialog = new AutoLockDialog(this, current);
    co_await finished(dialog);
    std::optional<int> chosen;
    // If the dialog is gone, nothing is chosen and the setting stays as it was.
    if (dialog) {
        chosen = dialog->result();
        dialog->deleteLater();
    }
    // The page may have closed during the dialog; then the choice is dropped.
    if (chosen && self) self->controller_->setAutoLock(*chosen);
}

QCoro::Task<void> PasscodeScreen::turnOff() {
    QPointer<PasscodeScreen> self(this);
    const bool confirmed =
        co_await dialogs::confirm(this, l10n::choose(this, u"Turn Off"_s, u"Выключить"_s),
                                  l10n::choose(this, u"Turn Passcode Off"_s, u"Выключить код-пароль"_s),
                                  {.destructive = true,
                                   .detail = l10n::choose(this, u"Are you sure you want to turn off passcode?"_s,
                                                          u"Вы точно хотите выключить код-пароль?"_s)});
    // Turns off only on confirmation and only while the page still exists.
    if (confirmed && self) self->controller_->turnOff();
}
