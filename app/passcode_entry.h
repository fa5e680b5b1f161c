#pragma once

// The one control through which a passcode is typed: four dots and a keypad for a PIN (also
// hardware digits), an obscured field with an arrow for a password. It checks nothing: it
// hands the code to its owner, who tells it through the controller to empty itself or to
// empty itself and shake.

#include "data/providers/passcode.h"

#include <QObject>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>

class QLineEdit;
class PaintedButton;

class PasscodeEntryController final : public QObject {
    Q_OBJECT

public:
    int wrongs() const { return wrongs_; }
    int clears() const { return clears_; }
    void clear();
    void wrong();  // empties and shakes

Q_SIGNALS:
    void changed();

private:
    int wrongs_ = 0;
    int clears_ = 0;
};

class PasscodeEntry final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kCellWidth = 84, kCellHeight = 68, kDotsHeight = 14, kDotsGap = 28;
    static constexpr int kSubmitDelayMs = 80, kShakeMs = 300;

    PasscodeEntry(PasscodeEntryController& controller, std::function<void(const QString&)> onSubmit,
                  QWidget* parent = nullptr);

    void setKind(PasscodeKind kind);
    PasscodeKind kind() const { return kind_; }
    void setInputEnabled(bool enabled);
    bool inputEnabled() const { return enabled_; }
    // Given: the keypad's bottom-left key is a fingerprint key running it.
    void setOnFingerprint(std::function<void()> action);

    const QString& typed() const { return typed_; }
    QLineEdit* field() const { return field_; }
    // The sideways offset of the code part for a shake value 0..1.
    static double shakeOffset(double v);
    double currentShake() const;
    bool shaking() const { return shake_.state() == QAbstractAnimation::Running; }

    // The keypad cell of a key ("0".."9", "back", "fingerprint") in the entry's coordinates.
    QRect keyRect(const QString& key) const;
    QColor digitColor() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void resizeEvent(QResizeEvent*) override { layOut(); }

private:
    void told();
    void digit(QChar d);
    void back();
    void submitField();
    void layOut();
    QPoint origin() const;
    std::optional<QString> keyAt(const QPoint& at) const;

    PasscodeEntryController& controller_;
    std::function<void(const QString&)> onSubmit_;
    std::function<void()> onFingerprint_;
    PasscodeKind kind_ = PasscodeKind::pin;
    bool enabled_ = true;
    QString typed_;
    int edits_ = 0;  // a pending submission counts only if nothing changed since
    int seenWrongs_ = 0, seenClears_ = 0;
    QVariantAnimation shake_;
    QLineEdit* field_;
    PaintedButton* arrow_;
};
