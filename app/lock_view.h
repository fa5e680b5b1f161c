#pragma once

// The screen of the locked application: a lock, the title (or the countdown of the wait
// after wrong codes), the passcode entry and, on the desktop, "Log out" as the way out of a
// forgotten passcode. Opaque: nothing of the application shows through.

#include "app/passcode_entry.h"
#include "platform/providers/container.h"

#include <QTimer>
#include <QWidget>
#include <chrono>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class AppLocalizations;
class PaintedButton;

namespace lock_view {
// "Enter your passcode", or during a wait the countdown for its seconds rounded up.
QString title(const AppLocalizations& table, std::chrono::milliseconds wait);
// What a judged code does to the entry (a wrong one shakes it, one too soon empties it) and
// the wait it starts; none when the code unlocked.
std::optional<std::chrono::milliseconds> answer(const UnlockResult& result, PasscodeEntryController& entry);
}  // namespace lock_view

class PasscodeLockView final : public QWidget {
    Q_OBJECT

public:
    explicit PasscodeLockView(prov::Container& container, QWidget* parent = nullptr);
    ~PasscodeLockView() override;

    void submit(const QString& code);
    void startWait(std::chrono::milliseconds wait);
    QCoro::Task<void> logout();

    std::chrono::milliseconds waitLeft() const { return waitLeft_; }
    QString titleText() const;
    PasscodeEntry& entry() const { return *entry_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override { layOut(); }
    void changeEvent(QEvent* e) override;

private:
    void layOut();
    void tick();
    void followRecord(const PasscodeState& state);

    prov::Container& container_;
    std::shared_ptr<PasscodeController> controller_;
    PasscodeEntryController entryController_;
    PasscodeEntry* entry_;
    PaintedButton* logout_ = nullptr;
    QTimer countdown_;
    std::chrono::milliseconds waitLeft_{0};
    prov::Listening listening_;
};
