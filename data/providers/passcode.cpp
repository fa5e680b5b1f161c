/*
 * Keeps the app-lock record and decides when the app must be locked. A Passcode holds a salted
 * SHA-256 hash of the code, its options and its lock timing, and it round-trips through one JSON
 * text; decode turns anything malformed into the empty record. The free functions compute the
 * hash, decide whether a lock is due from pausedAt and autoLock, and set the growing wait after
 * wrong codes. PasscodeController keeps the record in its published state and changes it only
 * through publish, which queues each changed record for the store. Its paused, resumed and idleFor
 * calls and a single-shot timer drive the locking.
 */
#include "data/providers/passcode.h"

#include "platform/json/json.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr int saltBytes = 16;
// A clock reading up to five seconds before pausedAt is treated as jitter; only a larger step back
// forces the lock in passcodeNeeded.
constexpr qint64 clockBackSlackMs = 5000;
constexpr qint64 startPauseMs = 600'000;  // a start without a kept pause counts as ten minutes away

qint64 msOf(const QDateTime& time) {
    return time.toMSecsSinceEpoch();
}

std::optional<QByteArray> saltOf(const QString& text) {
    // AbortOnBase64DecodingErrors makes bad input fail instead of being skipped, so a corrupted
    // salt yields nullopt rather than fewer bytes.
    auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != saltBytes) return std::nullopt;
    // Only Latin-1 text can be standard Base64; anything else was mangled by toLatin1.
    for (const QChar c : text)
        if (c.unicode() > 0x7f) return std::nullopt;
    return decoded.decoded;
}

qint64 wholeAtLeastZero(const boost::json::object& o, std::string_view key) {
    const auto read = json::readInt(o, key);
    return read.ok() && *read.value >= 0 ? *read.value : 0;
}


}  // namespace

// Only exact members of allowedAutoLocks pass; 120, for example, is refused, so setAutoLock
// ignores it and decode falls back to 3600.
bool Passcode::isAllowedAutoLock(qint64 seconds) {
    return std::find(std::begin(allowedAutoLocks), std::end(allowedAutoLocks), seconds) != std::end(allowedAutoLocks);
}

bool Passcode::matches(const QString& code) const {
    if (hash.isEmpty()) return false;
    const auto saltBytesOf = saltOf(salt);
    // A stored salt that no longer decodes to 16 bytes makes every code fail rather than hashing
    // with a different salt.
    if (!saltBytesOf) return false;
    const QString candidate = passcode::passcodeHash(code, *saltBytesOf);
    if (candidate.size() != hash.size()) return false;
    // Every pair is compared, so the time does not tell where the texts differ.
    char16_t difference = 0;
    for (qsizetype i = 0; i < hash.size(); ++i) difference |= candidate.at(i).unicode() ^ hash.at(i).unicode();
    return difference == 0;
}

// Only the fields given in Changes are replaced; hash, salt and kind always carry over, so a new
// code has to go through of.
Passcode Passcode::copyWith(const Changes& c) const {
    auto next = *this;
    if (c.autoLock) next.autoLock = *c.autoLock;
    if (c.badTries) next.badTries = *c.badTries;
    if (c.biometric) next.biometric = *c.biometric;
    if (c.locked) next.locked = *c.locked;
    if (c.pausedAt) next.pausedAt = *c.pausedAt;
    if (c.retryAt) next.retryAt = *c.retryAt;
    if (c.showInSwitcher) next.showInSwitcher = *c.showInSwitcher;
    return next;
}

Passcode Passcode::of(const QString& code, PasscodeKind kind, const std::optional<Passcode>& previous) {
    QByteArray salt(saltBytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(salt.begin(), salt.end());  // the operating system's secure source
    // Only autoLock, biometric and showInSwitcher are taken over; locked, pausedAt, badTries and
    // retryAt start from their defaults, so a new code also clears any running wait.
    const Passcode options = previous.value_or(Passcode{});
    Passcode next;
    next.hash = passcode::passcodeHash(code, salt);
    next.salt = QString::fromLatin1(salt.toBase64());
    next.kind = kind;
    next.autoLock = options.autoLock;
    next.biometric = options.biometric;
    next.showInSwitcher = options.showInSwitcher;
    return next;
}

QString Passcode::encode() const {
    if (!isSet()) return {};
    const boost::json::object o{
        {"hash", json::toValue(hash)},
        {"salt", json::toValue(salt)},
        {"kind", kind == PasscodeKind::password ? "password" : "pin"},
        {"autoLock", autoLock},
        {"biometric", biometric},
        {"show", showInSwitcher},
        {"locked", locked},
        {"pausedAt", pausedAt},
        {"badTries", badTries},
        {"retryAt", retryAt},
    };
    return json::writeString(o);
}

// The checks run in order: text present, JSON object, hash and salt strings, hash of exactly 64
// lowercase hex digits, salt of 16 bytes. The first failure returns the empty record; only then
// are the options read with their defaults.
Passcode Passcode::decode(const std::optional<QString>& text) {
    if (!text || text->isEmpty()) return {};
    const auto parsed = json::parseObject(*text);
    if (!parsed) return {};
    const auto& o = *parsed;
    const auto hash = json::readString(o, "hash");
    const auto salt = json::readString(o, "salt");
    if (!hash.ok() || !salt.ok()) return {};
    static const QRegularExpression hexDigest(u"\\A[0-9a-f]{64}\\z"_s);
    if (!hexDigest.match(*hash.value).hasMatch() || !saltOf(*salt.value)) return {};

    Passcode record;
    record.hash = *hash.value;
    record.salt = *salt.value;
    const auto autoLock = json::readInt(o, "autoLock");
    // An autoLock outside the allowed list, such as 45, becomes 3600.
    record.autoLock = autoLock.ok() && isAllowedAutoLock(*autoLock.value) ? int(*autoLock.value) : 3600;
    const auto kind = json::readString(o, "kind");
    record.kind = kind.ok() && *kind.value == u"password"_s ? PasscodeKind::password : PasscodeKind::pin;
    record.biometric = json::boolOr(o, "biometric", true);
    record.showInSwitcher = json::boolOr(o, "show", true);
    const auto* locked = o.if_contains("locked");
    // Only a JSON true locks; a missing key, a number or the string "true" all read as unlocked.
    record.locked = locked && locked->is_bool() && locked->get_bool();
    record.pausedAt = wholeAtLeastZero(o, "pausedAt");
    // Clamped to the int range, so a stored 5000000000 becomes 2147483647 instead of wrapping.
    record.badTries = int(std::min<qint64>(wholeAtLeastZero(o, "badTries"), std::numeric_limits<int>::max()));
    record.retryAt = wholeAtLeastZero(o, "retryAt");
    return record;
}

size_t qHash(const Passcode& p, size_t seed) {
    return qHashMulti(seed, p.hash, p.salt, int(p.kind), p.autoLock, p.biometric, p.showInSwitcher, p.locked,
                      p.pausedAt, p.badTries, p.retryAt);
}

namespace passcode {

// The salt is fed on both sides of the UTF-8 code. The 32-byte digest becomes 64 lowercase hex
// characters, the form that decode requires.
QString passcodeHash(const QString& code, const QByteArray& salt) {
    QCryptographicHash sha(QCryptographicHash::Sha256);
    sha.addData(salt);
    sha.addData(code.toUtf8());
    sha.addData(salt);
    return QString::fromLatin1(sha.result().toHex());
}

bool passcodeNeeded(const Passcode& record, const QDateTime& now) {
    if (!record.isSet()) return false;
    if (record.locked) return true;
    if (record.pausedAt == 0) return false;
    const qint64 nowMs = msOf(now);
    if (nowMs + clockBackSlackMs < record.pausedAt) return true;  // the clock went back during the pause
    // An autoLock of 0 never locks by time. Example: with autoLock 300 and pausedAt 1,000,000, the
    // lock is needed from now 1,300,000 on.
    return record.autoLock != 0 && nowMs >= record.pausedAt + qint64(record.autoLock) * 1000;
}

std::optional<std::chrono::milliseconds> scheduledWait(int wrongInARow) {
    if (wrongInARow < 3) return std::nullopt;
    // Example: 3 wrong codes give 5000 ms and 4 give 10000 ms; from 8 on the factor stays at 6, so
    // 30000 ms.
    return std::chrono::milliseconds(std::min(wrongInARow - 2, 6) * 5000);
}

// retryAt marks when the wait ends, and the schedule value caps it, so a retryAt far ahead (after
// the clock was set back, say) never holds longer than badTries allows.
std::chrono::milliseconds passcodeWait(const Passcode& record, const QDateTime& now) {
    const qint64 remaining = record.retryAt - msOf(now);
    if (remaining <= 0) return 0ms;
    const auto scheduled = scheduledWait(record.badTries);
    if (!scheduled) return 0ms;
    return std::min(*scheduled, std::chrono::milliseconds(remaining));
}

}  // namespace passcode

QCoro::Task<void> MemoryPasscodeStore::save(Passcode) {
    co_return;
}

// A null store or any exception while opening or reading falls through to the memory store, so the
// caller always gets a usable store.
QCoro::Task<std::shared_ptr<PasscodeStore>> SharedPrefsPasscodeStore::open(kept_value::PreferenceSource source) {
    try {
        auto prefs = co_await source();
        if (prefs) {
            auto initial = Passcode::decode(prefs->getString(key));
            co_return std::make_shared<SharedPrefsPasscodeStore>(std::move(prefs), std::move(initial));
        }
    } catch (...) {}
    qWarning() << "passcode: the preference store cannot be used, the lock lives in memory";
    co_return std::make_shared<MemoryPasscodeStore>();
}

QCoro::Task<Passcode> SharedPrefsPasscodeStore::readFresh(kept_value::PreferenceSource source) {
    try {
        auto prefs = co_await source();
        if (!prefs) co_return Passcode{};
        // Reloads before reading, so a value written elsewhere is seen instead of a cached one.
        co_await prefs->reload();
        co_return Passcode::decode(prefs->getString(key));
    } catch (...) {
        co_return Passcode{};
    }
}

QCoro::Task<void> SharedPrefsPasscodeStore::save(Passcode record) {
    if (record.isSet()) co_await prefs_->setString(key, record.encode());
    else co_await prefs_->remove(key);
}

PasscodeController::PasscodeController(std::shared_ptr<PasscodeStore> store, providers::Clock clock,
                                       bool lockAtEveryStart)
    : prov::Notifier<PasscodeState>({}), store_(std::move(store)), clock_(std::move(clock)) {
    Passcode record = store_->initial();
    if (!record.isSet()) return;
    const QDateTime now = clock_();
    // A record saved without a pause counts as ten minutes away, so an autoLock of 60 or 300 locks
    // at start while 3600 or 18000 does not.
    if (record.pausedAt == 0) record.pausedAt = msOf(now) - startPauseMs;
    const bool needed = lockAtEveryStart || passcode::passcodeNeeded(record, now);
    record.locked = needed;
    // When no lock is needed, the synthetic pause is dropped so that the next pause is measured
    // from its own start.
    if (!needed) record.pausedAt = 0;
    // Nothing is written at start: the state is set directly.
    setState({record, needed});
}

PasscodeController::~PasscodeController() = default;

void PasscodeController::publish(Passcode next, std::optional<bool> locked) {
    const PasscodeState nextState{next, locked.value_or(state().locked)};
    // An unchanged state publishes and saves nothing, so repeated calls such as a second resumed
    // stay quiet.
    if (nextState == state()) return;
    // Compared before setState replaces the record; a change of the shown lock flag alone is
    // published but not saved.
    const bool recordChanged = !(next == record());
    setState(nextState);
    if (!recordChanged) return;
    // The lambda holds its own copy of the store pointer, so a queued save still has its store
    // when it runs.
    auto store = store_;
    saves_.push(std::move(next), [store](Passcode r) { return store->save(std::move(r)); });
}

void PasscodeController::unlock() {
    publish(record().copyWith({.badTries = 0, .locked = false, .pausedAt = 0, .retryAt = 0}), false);
}

void PasscodeController::lock() {
    publish(record().copyWith({.locked = true}), true);
}

void PasscodeController::create(const QString& code, PasscodeKind kind) {
    publish(Passcode::of(code, kind, record().isSet() ? std::optional(record()) : std::nullopt), false);
}

void PasscodeController::turnOff() {
    publish(Passcode{}, false);
}

UnlockResult PasscodeController::tryUnlock(const QString& code) {
    if (!record().isSet()) return {};
    const QDateTime now = clock_();
    // A pending wait is reported before the code is checked, so tries during it neither match nor
    // count as wrong.
    if (const auto w = passcode::passcodeWait(record(), now); w > 0ms) return {UnlockResult::Kind::tooSoon, w};
    if (record().matches(code)) {
        unlock();
        return {};
    }
    // Example: the third wrong code in a row gives n = 3, a 5000 ms wait and retryAt = now + 5000;
    // the first two wrong codes set retryAt to 0.
    const int n = record().badTries + 1;
    const auto d = passcode::scheduledWait(n);
    publish(record().copyWith({.badTries = n, .retryAt = d ? msOf(now) + d->count() : 0}));
    return {UnlockResult::Kind::wrongPasscode, d.value_or(0ms)};
}

std::chrono::milliseconds PasscodeController::wait() const {
    return passcode::passcodeWait(record(), clock_());
}

void PasscodeController::lockNow() {
    if (record().isSet()) lock();
}

void PasscodeController::unlockedByBiometric() {
    if (record().isSet() && record().biometric) unlock();
}

void PasscodeController::cancelTimer() {
    if (timer_) timer_->stop();
}

// A second paused call before resumed does nothing, so the first pause time is kept; paused_ is
// set even when locked so that resumed pairs with it.
void PasscodeController::paused() {
    if (!record().isSet() || paused_) return;
    paused_ = true;
    if (state().locked) return;
    // pausedAt is published and so saved, which lets a restart measure the time away.
    publish(record().copyWith({.pausedAt = msOf(clock_())}));
    cancelTimer();
    if (record().autoLock == 0) return;
    if (!timer_) {
        timer_ = std::make_unique<QTimer>();
        timer_->setSingleShot(true);
        QObject::connect(timer_.get(), &QTimer::timeout, [this] { timerFired(); });
    }
    timer_->start(std::chrono::seconds(record().autoLock));
}

void PasscodeController::timerFired() {
    // Every condition is checked again when the timer fires, because a resume, a lock or a clock
    // change may have come in between.
    if (paused_ && record().isSet() && !state().locked && passcode::passcodeNeeded(record(), clock_())) lockNow();
}

void PasscodeController::resumed() {
    if (!paused_) return;
    paused_ = false;
    cancelTimer();
    if (!record().isSet() || state().locked) return;
    if (passcode::passcodeNeeded(record(), clock_())) lock();
    else publish(record().copyWith({.pausedAt = 0}));
}

void PasscodeController::idleFor(std::chrono::milliseconds idle) {
    if (!record().isSet() || state().locked || record().autoLock == 0) return;
    // The idle time is cut to whole seconds first, so 59.9 s with autoLock 60 does not lock.
    if (std::chrono::duration_cast<std::chrono::seconds>(idle).count() >= record().autoLock) lockNow();
}

bool PasscodeController::hides() const {
    if (state().locked) return true;
    if (!record().isSet() || !paused_) return false;
    // While paused, a lock that is due but not yet published already hides the content.
    return passcode::passcodeNeeded(record(), clock_());
}

void PasscodeController::setAutoLock(int seconds) {
    if (record().isSet() && Passcode::isAllowedAutoLock(seconds)) publish(record().copyWith({.autoLock = seconds}));
}

void PasscodeController::setBiometric(bool on) {
    if (record().isSet()) publish(record().copyWith({.biometric = on}));
}

void PasscodeController::setShowInSwitcher(bool on) {
    if (record().isSet()) publish(record().copyWith({.showInSwitcher = on}));
}

namespace passcode {

const prov::Provider<std::shared_ptr<PasscodeStore>> passcodeStoreProvider{
    "passcodeStoreProvider",
    [](prov::Ref) -> std::shared_ptr<PasscodeStore> { return std::make_shared<MemoryPasscodeStore>(); }};

const prov::Provider<bool> passcodeAtEveryStartProvider{"passcodeAtEveryStartProvider",
                                                        [](prov::Ref) { return false; }};

const prov::NotifierProvider<PasscodeController> passcodeProvider{
    "passcodeProvider", [](prov::Ref ref) {
        auto controller =
            std::make_shared<PasscodeController>(ref.watch(passcodeStoreProvider), ref.read(providers::clockProvider),
                                                 ref.read(passcodeAtEveryStartProvider));
        // The dispose callback holds only a weak pointer, so it does not keep the controller
        // alive; it stops a pending timer only if the controller still exists.
        std::weak_ptr<PasscodeController> weak = controller;
        ref.onDispose([weak] {
            if (auto c = weak.lock()) c->cancelTimer();
        });
        return controller;
    }};

}  // namespace passcode
