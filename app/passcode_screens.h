#pragma once

// The passcode settings: the "Passcode Lock" page (introduction, the ask for the current
// code, the options), the page that creates a passcode, the auto-lock choice and the lock
// button of the chat list header. They change the lock only through the passcode controller.

#include "app/passcode_entry.h"
#include "widgets/passcode_lock_button.h"
#include "platform/providers/container.h"

#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class AppLocalizations;
class GroupedScaffold;
class PaintedButton;
class QScrollArea;
class QStackedLayout;

namespace passcode_screen {

inline constexpr std::array<int, 5> kAutoLockValues{0, 60, 300, 3600, 18000};

QString autoLockText(const AppLocalizations& table, qint64 seconds);
// What to do about a forgotten passcode: on the desktop log out, elsewhere reinstall.
QString forgetNote(const AppLocalizations& table, bool desktop);
QString pageTitle(const AppLocalizations& table);

}  // namespace passcode_screen

// A centred, scrollable column: an optional glyph, a title, a line under it and a control.
class PasscodeColumn final : public QWidget {
public:
    struct Texts {
        QString glyph;
        QString title;
        QString titleKey;
        QString line;
        bool lineDanger = false;
        QString note;
    };
    explicit PasscodeColumn(QWidget* control, QWidget* parent = nullptr);

    void setTexts(Texts texts);
    void setControl(QWidget* control);
    const Texts& texts() const { return texts_; }
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override { layOut(); }

private:
    struct Place {
        QRectF glyph, title, line, control, note;
        double height = 0;
    };
    Place placeAt(double width) const;
    void layOut();

    QWidget* control_ = nullptr;
    Texts texts_;
};

// Asks for the current passcode before the options show; wrong codes count toward the same
// series of waits as on the lock view.
class PasscodeAsk final : public QWidget {
    Q_OBJECT

public:
    PasscodeAsk(prov::Container& container, std::function<void()> onUnlocked, QWidget* parent = nullptr);
    ~PasscodeAsk() override;

    void submit(const QString& code);
    void startWait(std::chrono::milliseconds wait);
    std::chrono::milliseconds waitLeft() const { return waitLeft_; }
    QString titleText() const;
    PasscodeEntry& entry() const { return *entry_; }

protected:
    void changeEvent(QEvent* e) override;

private:
    void tick();
    void refresh();

    std::shared_ptr<PasscodeController> controller_;
    std::function<void()> onUnlocked_;
    PasscodeEntryController entryController_;
    PasscodeEntry* entry_;
    PasscodeColumn* column_;
    QTimer countdown_;
    std::chrono::milliseconds waitLeft_{0};
};

// Makes a new PIN or password with a confirming second entry. `onDone` gets true once a
// passcode was saved, false when the user went back.
class PasscodeCreateScreen final : public QWidget {
    Q_OBJECT

public:
    PasscodeCreateScreen(prov::Container& container, std::function<void(bool)> onDone, QWidget* parent = nullptr);

    void submit(const QString& code);
    void switchKind();
    void back();

    PasscodeKind kind() const { return kind_; }
    bool waitsForConfirmation() const { return first_.has_value(); }
    bool mismatch() const { return mismatch_; }
    QString titleText() const;
    QString lineText() const;
    QString switchKindText() const;
    PasscodeEntry& entry() const { return *entry_; }
    PasscodeEntryController& entryController() { return entryController_; }

protected:
    void changeEvent(QEvent* e) override;

private:
    void refresh();

    std::shared_ptr<PasscodeController> controller_;
    std::function<void(bool)> onDone_;
    PasscodeEntryController entryController_;
    PasscodeEntry* entry_;
    PasscodeColumn* column_;
    QAction* switchAction_ = nullptr;
    PasscodeKind kind_;
    std::optional<QString> first_;
    bool mismatch_ = false;
    bool done_ = false;
};

// The one-of-five auto-lock choice; closed with a value, or with none on Cancel.
class AutoLockDialog final : public QDialog {
    Q_OBJECT

public:
    AutoLockDialog(QWidget* context, int current);
    void choose(int seconds);
    std::optional<int> result() const { return result_; }

private:
    std::optional<int> result_;
};

// The "Passcode Lock" page: the introduction with no passcode; otherwise the ask for the
// current code once per visit, then the options. It follows every change of the record.
class PasscodeScreen final : public QWidget {
    Q_OBJECT

public:
    enum class Showing { introduction, ask, options };

    PasscodeScreen(prov::Container& container, std::function<void()> onBack, QWidget* parent = nullptr);
    ~PasscodeScreen() override;

    void create();
    QCoro::Task<void> autoLock(int current);
    QCoro::Task<void> turnOff();

    Showing showing() const { return showing_; }
    bool entered() const { return entered_; }
    // The open creation page, if any.
    PasscodeCreateScreen* creation() const { return creation_; }
    PasscodeAsk* ask() const;
    void setFingerprintAvailable(bool available);

private:
    void rebuild();
    QWidget* introduction();
    QWidget* options();

    prov::Container& container_;
    std::shared_ptr<PasscodeController> controller_;
    QStackedLayout* stack_;
    GroupedScaffold* scaffold_;
    QScrollArea* scroll_;
    QPointer<PasscodeCreateScreen> creation_;
    Showing showing_ = Showing::introduction;
    std::optional<bool> enteredMade_;  // made on first use: true when no passcode is set
    bool entered_ = false;
    bool fingerprint_ = false;
    bool desktop_ = true;
    prov::Listening listening_;
};
