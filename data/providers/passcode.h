#pragma once

// The app lock: the kept passcode record (a salted hash, never the code), the rules of
// when the app locks and how long a user waits after wrong codes, and the controller
// every lock view calls. Kept as one JSON text under the preference key "passcode".
// The hash and the salt are secrets: nothing here logs or shows them.

#include "data/providers/providers.h"
#include "data/stores/kept_value.h"
#include "data/stores/save_line.h"
#include "platform/providers/provider.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

class QTimer;

enum class PasscodeKind { pin, password };

struct Passcode {
    QString hash;  // SHA-256 of salt, code, salt in lowercase hex; empty when none is set
    QString salt;  // Base64 of 16 random bytes; empty when none is set
    PasscodeKind kind = PasscodeKind::pin;
    int autoLock = 3600;  // seconds; one of allowedAutoLocks, 0 never by time
    bool biometric = true;
    bool showInSwitcher = true;
    bool locked = false;
    qint64 pausedAt = 0;  // ms since the epoch; 0 = not in the background
    int badTries = 0;
    qint64 retryAt = 0;  // ms since the epoch; 0 = no wait

    static constexpr int allowedAutoLocks[] = {0, 60, 300, 3600, 18000};
    static bool isAllowedAutoLock(qint64 seconds);

    bool operator==(const Passcode&) const = default;

    bool isSet() const { return !hash.isEmpty(); }
    // The lock gate then guards the window content.
    bool secure() const { return isSet() && !showInSwitcher; }
    // Compares in constant time; an empty hash never matches.
    bool matches(const QString& code) const;

    struct Changes {
        std::optional<int> autoLock;
        std::optional<int> badTries;
        std::optional<bool> biometric;
        std::optional<bool> locked;
        std::optional<qint64> pausedAt;
        std::optional<qint64> retryAt;
        std::optional<bool> showInSwitcher;
    };
    Passcode copyWith(const Changes& changes) const;

    // A new set record with a fresh salt; the options come from `previous`, or the defaults.
    static Passcode of(const QString& code, PasscodeKind kind, const std::optional<Passcode>& previous);

    // The empty text for the empty record.
    QString encode() const;
    // Never fails: anything that is not a well-formed set record reads as no passcode.
    [[nodiscard]] static Passcode decode(const std::optional<QString>& text);
};

size_t qHash(const Passcode& passcode, size_t seed = 0);

struct PasscodeState {
    Passcode record;
    bool locked = false;  // the lock screen is shown

    bool isSet() const { return record.isSet(); }
    bool operator==(const PasscodeState&) const = default;
};

struct UnlockResult {
    enum class Kind { unlocked, tooSoon, wrongPasscode };
    Kind kind = Kind::unlocked;
    // tooSoon: the time still to wait; wrongPasscode: the wait now imposed (zero for none).
    std::chrono::milliseconds wait{0};

    bool operator==(const UnlockResult&) const = default;
};

namespace passcode {

QString passcodeHash(const QString& code, const QByteArray& salt);
// Whether the app must be locked now.
bool passcodeNeeded(const Passcode& record, const QDateTime& now);
// The wait after the n-th wrong code in a row; none for the first two.
std::optional<std::chrono::milliseconds> scheduledWait(int wrongInARow);
// The time still to wait before a try is judged; never more than the schedule value.
std::chrono::milliseconds passcodeWait(const Passcode& record, const QDateTime& now);

}  // namespace passcode

class PasscodeStore {
public:
    virtual ~PasscodeStore() = default;
    virtual const Passcode& initial() const = 0;
    // The empty record removes the key.
    virtual QCoro::Task<void> save(Passcode record) = 0;
};

class MemoryPasscodeStore final : public PasscodeStore {
public:
    explicit MemoryPasscodeStore(Passcode initial = {}) : initial_(std::move(initial)) {}
    const Passcode& initial() const override { return initial_; }
    QCoro::Task<void> save(Passcode record) override;

private:
    Passcode initial_;
};

class SharedPrefsPasscodeStore final : public PasscodeStore {
public:
    static inline const QString key = QStringLiteral("passcode");

    SharedPrefsPasscodeStore(std::shared_ptr<prefs::PreferenceStore> prefs, Passcode initial)
        : prefs_(std::move(prefs)), initial_(std::move(initial)) {}

    // The memory twin with the empty record on any failure.
    static QCoro::Task<std::shared_ptr<PasscodeStore>>
    open(kept_value::PreferenceSource source = kept_value::filePreferences());
    // Reloads from disk; the empty record on any failure.
    static QCoro::Task<Passcode> readFresh(kept_value::PreferenceSource source = kept_value::filePreferences());

    const Passcode& initial() const override { return initial_; }
    QCoro::Task<void> save(Passcode record) override;

private:
    std::shared_ptr<prefs::PreferenceStore> prefs_;
    Passcode initial_;
};

// Every operation returns at once and none fails; those that need a set passcode do
// nothing without one. Changed records are saved in order without waiting.
class PasscodeController final : public prov::Notifier<PasscodeState> {
public:
    PasscodeController(std::shared_ptr<PasscodeStore> store, providers::Clock clock, bool lockAtEveryStart);
    ~PasscodeController() override;

    void create(const QString& code, PasscodeKind kind);
    void turnOff();
    UnlockResult tryUnlock(const QString& code);
    std::chrono::milliseconds wait() const;
    void lockNow();
    void unlockedByBiometric();
    void paused();
    void resumed();
    void idleFor(std::chrono::milliseconds idle);
    // Private details outside the lock screen are to be hidden.
    bool hides() const;
    void setAutoLock(int seconds);
    void setBiometric(bool on);
    void setShowInSwitcher(bool on);

    // Stops a running auto-lock timer (also at disposal).
    void cancelTimer();

private:
    void publish(Passcode record, std::optional<bool> locked = std::nullopt);
    void unlock();
    void lock();
    void timerFired();
    const Passcode& record() const { return state().record; }

    std::shared_ptr<PasscodeStore> store_;
    providers::Clock clock_;
    bool paused_ = false;
    std::unique_ptr<QTimer> timer_;
    SaveLine<Passcode> saves_{QStringLiteral("passcode:")};
};

namespace passcode {
extern const prov::Provider<std::shared_ptr<PasscodeStore>> passcodeStoreProvider;
extern const prov::Provider<bool> passcodeAtEveryStartProvider;
extern const prov::NotifierProvider<PasscodeController> passcodeProvider;
}  // namespace passcode
