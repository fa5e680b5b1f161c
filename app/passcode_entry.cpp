/*
 * Provides passcode input in two modes. For a PIN it paints four dots and a keypad and accepts
 * digits from clicks or the keyboard, submitting on its own shortly after the fourth digit. For a
 * password it shows a QLineEdit and an arrow button. The controller changes only counters, and
 * told compares them with the values last seen in order to clear the entry or also shake it.
 * edits_ goes up on every change to the typed code, which cancels a delayed submission that was
 * waiting. The shake animation's value moves the field (through layOut) or the dots (through
 * paintEvent) sideways.
 */
#include "app/passcode_entry.h"

#include "app/paint_kit.h"
#include "l10n/localization_scope.h"
#include "theme/theme_scope.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <cmath>
#include <numbers>

using namespace Qt::StringLiterals;

// Counters are used instead of flags so that every call is noticed; told acts on any difference
// from the count it saw last.
void PasscodeEntryController::clear() {
    ++clears_;
    Q_EMIT changed();
}

// Both counters go up, so told clears the entry and also shakes it.
void PasscodeEntryController::wrong() {
    ++wrongs_;
    ++clears_;
    Q_EMIT changed();
}

PasscodeEntry::PasscodeEntry(PasscodeEntryController& controller, std::function<void(const QString&)> onSubmit,
                             QWidget* parent)
    : QWidget(parent), controller_(controller), onSubmit_(std::move(onSubmit)), field_(new QLineEdit(this)),
      arrow_(new PaintedButton(PaintedButton::Kind::text, u"passcode-submit"_s, this)) {
    setObjectName(u"passcode-entry"_s);
    setFocusPolicy(Qt::StrongFocus);
    // The seen values start at the controller's current counts, so calls made before this entry
    // existed are not replayed.
    seenWrongs_ = controller_.wrongs();
    seenClears_ = controller_.clears();
    connect(&controller_, &PasscodeEntryController::changed, this, &PasscodeEntry::told);
    shake_.setStartValue(0.0);
    shake_.setEndValue(1.0);
    shake_.setDuration(kShakeMs);
    connect(&shake_, &QVariantAnimation::valueChanged, this, [this] {
        layOut();
        update();
    });
    field_->setObjectName(u"passcode-field"_s);
    field_->setEchoMode(QLineEdit::Password);
    field_->setStyleSheet(u"QLineEdit { lineedit-password-character: 8226; }"_s);
    field_->setPlaceholderText(l10n::choose(this, u"Password"_s, u"Пароль"_s));
    connect(field_, &QLineEdit::returnPressed, this, &PasscodeEntry::submitField);
    arrow_->setLabel(u"→"_s);
    arrow_->onPressed = [this] { submitField(); };
    // Both start hidden because the kind starts as PIN; layOut shows them once setKind switches to
    // password.
    field_->hide();
    arrow_->hide();
    setFocus();
}

double PasscodeEntry::shakeOffset(double v) {
    // 4v(1-v) rises from 0 to 1 at v = 0.5 and back to 0, and it scales two full sine cycles with
    // an amplitude of 16 px. Example: v = 0.125 gives 16 × 0.4375 × sin(π/2) = 7 px, while v = 0
    // and v = 1 give 0.
    return 16 * (1 - v) * 4 * v * std::sin(4 * std::numbers::pi * v);
}

double PasscodeEntry::currentShake() const {
    return shaking() ? shakeOffset(shake_.currentValue().toDouble()) : 0;
}

void PasscodeEntry::setKind(PasscodeKind kind) {
    // Receiving the same kind again leaves the typed code alone. A real switch empties it, and
    // raising edits_ drops any pending PIN submission.
    if (kind == kind_) return;
    kind_ = kind;
    typed_.clear();
    ++edits_;
    field_->clear();
    layOut();
    update();
}

void PasscodeEntry::setInputEnabled(bool enabled) {
    enabled_ = enabled;
    // In PIN mode enabled_ is the only gate: mouse clicks and digits check it. The password field
    // is disabled directly.
    field_->setEnabled(enabled);
    update();
}

void PasscodeEntry::setOnFingerprint(std::function<void()> action) {
    onFingerprint_ = std::move(action);
    update();
}

QSize PasscodeEntry::sizeHint() const {
    if (kind_ == PasscodeKind::password) return {320, 48};
    // The PIN block is 3 × 84 = 252 wide and 14 + 28 + 4 × 68 = 314 high.
    return {3 * kCellWidth, kDotsHeight + kDotsGap + 4 * kCellHeight};
}

QPoint PasscodeEntry::origin() const {
    const QSize hint = sizeHint();
    // The block from sizeHint is centred in whatever size the entry actually has; a smaller widget
    // gives a negative origin.
    return QPoint((width() - hint.width()) / 2, (height() - hint.height()) / 2);
}

void PasscodeEntry::layOut() {
    const bool password = kind_ == PasscodeKind::password;
    field_->setVisible(password);
    arrow_->setVisible(password);
    if (!password) return;
    // The shake offset is truncated to whole pixels before it moves the field and the arrow.
    const QPoint o = origin() + QPoint(int(currentShake()), 0);
    // The field is 272 wide, and the arrow starts 4 pixels after it. Both are 40 high and start 4
    // down, which centres them in the 48-high hint.
    field_->setGeometry(o.x(), o.y() + 4, 320 - 48, 40);
    arrow_->setGeometry(o.x() + 320 - 44, o.y() + 4, 40, 40);
    if (isVisible() && !field_->hasFocus()) field_->setFocus();
}

QRect PasscodeEntry::keyRect(const QString& key) const {
    static const QString order = u"123456789"_s;
    const QPoint o = origin() + QPoint(0, kDotsHeight + kDotsGap);
    int row = -1, col = -1;
    // Digits 1 to 9 fill three rows in reading order: "5" has index 4, so it lands in row 1,
    // column 1. Zero, fingerprint and back share the fourth row.
    if (key.size() == 1 && order.contains(key)) {
        const int i = order.indexOf(key);
        row = i / 3;
        col = i % 3;
    } else if (key == u"0"_s) {
        row = 3, col = 1;
    } else if (key == u"fingerprint"_s) {
        row = 3, col = 0;
    } else if (key == u"back"_s) {
        row = 3, col = 2;
    }
    // An unknown key gives an empty rect, which contains no point, so keyAt never returns it.
    if (row < 0) return {};
    return QRect(o.x() + col * kCellWidth, o.y() + row * kCellHeight, kCellWidth, kCellHeight);
}

std::optional<QString> PasscodeEntry::keyAt(const QPoint& at) const {
    for (const QString& key :
         {u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s, u"6"_s, u"7"_s, u"8"_s, u"9"_s, u"0"_s, u"back"_s, u"fingerprint"_s})
        if (keyRect(key).contains(at)) return key;
    return std::nullopt;
}

QColor PasscodeEntry::digitColor() const {
    const auto& colors = RavlenThemeContext::colors(this);
    return enabled_ ? colors.text : colors.secondaryText;
}

void PasscodeEntry::paintEvent(QPaintEvent*) {
    if (kind_ == PasscodeKind::password) return;
    const auto& colors = RavlenThemeContext::colors(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPoint o = origin();
    // Four dots of 14 with 9 on each side, centred over the keypad, moved by the shake.
    const double dotsLeft = o.x() + (3 * kCellWidth - 4 * 32) / 2.0 + currentShake();
    for (int i = 0; i < 4; ++i) {
        const QRectF dot(dotsLeft + 9 + i * 32 + 0.75, o.y() + 0.75, 12.5, 12.5);
        // The number of filled dots equals the number of typed digits.
        const bool on = i < typed_.size();
        p.setPen(QPen(on ? colors.accent : colors.secondaryText, 1.5));
        p.setBrush(on ? QBrush(colors.accent) : Qt::NoBrush);
        p.drawEllipse(dot);
    }
    QFont digitFont(u"Open Sans"_s);
    digitFont.setPixelSize(30);
    for (int d = 0; d <= 9; ++d) {
        const QRect cell = keyRect(QString::number(d));
        p.setFont(digitFont);
        p.setPen(digitColor());
        p.drawText(cell, Qt::AlignCenter, QString::number(d));
    }
    paint_kit::drawGlyph(p, keyRect(u"back"_s), u"backspace"_s, colors.secondaryText, 26);
    if (onFingerprint_) paint_kit::drawGlyph(p, keyRect(u"fingerprint"_s), u"fingerprint"_s, colors.accent, 30);
}

void PasscodeEntry::mouseReleaseEvent(QMouseEvent* e) {
    // Only a left click in PIN mode with input turned on can press a key.
    if (kind_ != PasscodeKind::pin || !enabled_ || e->button() != Qt::LeftButton) return;
    const auto key = keyAt(e->position().toPoint());
    if (!key) return;
    if (*key == u"back"_s) back();
    else if (*key == u"fingerprint"_s) {
        if (onFingerprint_) onFingerprint_();
    } else digit(key->at(0));
}

void PasscodeEntry::keyPressEvent(QKeyEvent* e) {
    // In password mode, keys go to the base class and the focused field.
    if (kind_ != PasscodeKind::pin) return QWidget::keyPressEvent(e);
    if (e->key() == Qt::Key_Backspace) {
        back();
        return;
    }
    const QString text = e->text();
    if (text.size() == 1 && text[0] >= u'0' && text[0] <= u'9') {
        digit(text[0]);  // auto-repeat included: a held key types again, up to four
        return;
    }
    QWidget::keyPressEvent(e);
}

void PasscodeEntry::digit(QChar d) {
    // A fifth digit, or any digit while input is off, is ignored.
    if (!enabled_ || typed_.size() >= 4) return;
    typed_ += d;
    // The edit number taken here lets the delayed callback tell whether anything changed in the
    // meantime.
    const int edit = ++edits_;
    update();
    if (typed_.size() != 4) return;
    QPointer<PasscodeEntry> self(this);
    // The delay of 80 ms comes after update(), giving the fourth filled dot a chance to paint. The
    // code is submitted only if no backspace, clear or kind change happened in between, the entry
    // is still in PIN mode and it still exists.
    QTimer::singleShot(kSubmitDelayMs, this, [self, edit] {
        if (self && self->edits_ == edit && self->kind_ == PasscodeKind::pin && self->onSubmit_)
            self->onSubmit_(self->typed_);
    });
}

void PasscodeEntry::back() {
    if (typed_.isEmpty()) return;
    typed_.chop(1);
    ++edits_;
    update();
}

void PasscodeEntry::submitField() {
    // An empty password is not submitted. The field is not emptied here; the owner empties it
    // through the controller.
    if (!enabled_ || field_->text().isEmpty()) return;
    if (onSubmit_) onSubmit_(field_->text());
}

void PasscodeEntry::told() {
    // A clear is handled before a shake, so a wrong code empties the entry and then starts the
    // shake.
    if (controller_.clears() != seenClears_) {
        seenClears_ = controller_.clears();
        typed_.clear();
        ++edits_;
        field_->clear();
        update();
    }
    if (controller_.wrongs() != seenWrongs_) {
        seenWrongs_ = controller_.wrongs();
        // Stopping first makes a shake that is already running restart from 0.
        shake_.stop();
        shake_.start();
    }
}
