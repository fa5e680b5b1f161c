#include "data/providers/passcode.h"
#include "platform/prefs/memory_preference_store.h"
#include "platform/providers/container.h"
#include "tests/support/run_task.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QByteArray saltA = QByteArray("0123456789abcdef");
const QString hex64 = QString(64, u'a');
const QString salt16 = QString::fromLatin1(saltA.toBase64());

QString recordText(const QString& extra, const QString& hash = hex64, const QString& salt = salt16) {
    return u"{\"hash\":\""_s + hash + u"\",\"salt\":\""_s + salt + u"\""_s + extra + u"}"_s;
}

struct Clock {
    std::shared_ptr<qint64> ms = std::make_shared<qint64>(1'700'000'000'000);
    providers::Clock fn() const {
        auto held = ms;
        return [held] { return QDateTime::fromMSecsSinceEpoch(*held); };
    }
    void advance(std::chrono::milliseconds d) { *ms += d.count(); }
    QDateTime now() const { return QDateTime::fromMSecsSinceEpoch(*ms); }
};

class RecordingStore final : public PasscodeStore {
public:
    explicit RecordingStore(Passcode initial = {}) : initial_(std::move(initial)) {}
    const Passcode& initial() const override { return initial_; }
    QCoro::Task<void> save(Passcode record) override {
        saved.append(record);
        co_return;
    }
    Passcode initial_;
    QList<Passcode> saved;
};

}  // namespace

TEST(PasscodeHash, IsSha256OfSaltCodeSalt) {
    const QString code = u"пароль✓"_s;  // hashed by its UTF-8 bytes
    QCryptographicHash sha(QCryptographicHash::Sha256);
    sha.addData(QByteArray(saltA + code.toUtf8() + saltA));
    EXPECT_EQ(passcode::passcodeHash(code, saltA), QString::fromLatin1(sha.result().toHex()));
    EXPECT_NE(passcode::passcodeHash(code, saltA), passcode::passcodeHash(code, QByteArray("fedcba9876543210")));
}

TEST(PasscodeRecord, NewRecordsMatchOnlyTheirCode) {
    const auto record = Passcode::of(u"1234"_s, PasscodeKind::pin, std::nullopt);
    EXPECT_TRUE(record.isSet());
    EXPECT_EQ(record.salt.size(), 24);
    EXPECT_TRUE(record.salt.endsWith(u"=="_s));
    EXPECT_TRUE(record.matches(u"1234"_s));
    EXPECT_FALSE(record.matches(u"1235"_s));
    EXPECT_FALSE(record.matches(u""_s));
    EXPECT_FALSE(Passcode{}.matches(u""_s));
    EXPECT_NE(Passcode::of(u"1234"_s, PasscodeKind::pin, std::nullopt).salt, record.salt);

    auto previous = record.copyWith({.autoLock = 60, .biometric = false, .locked = true, .showInSwitcher = false});
    const auto next = Passcode::of(u"pass"_s, PasscodeKind::password, previous);
    EXPECT_EQ(next.autoLock, 60);
    EXPECT_FALSE(next.biometric);
    EXPECT_FALSE(next.showInSwitcher);
    EXPECT_FALSE(next.locked);
    EXPECT_TRUE(next.secure());
}

TEST(PasscodeRecord, DecodeRefusesMalformedSecrets) {
    const QString salt15 = QString::fromLatin1(QByteArray(15, 'x').toBase64());
    const QString salt17 = QString::fromLatin1(QByteArray(17, 'x').toBase64());
    const QString cases[] = {
        u""_s,
        u"nope"_s,
        u"[]"_s,
        recordText(u""_s, hex64.toUpper()),
        recordText(u""_s, QString(63, u'a')),
        recordText(u""_s, hex64 + u"\\n"_s),  // a final line feed is not the end of the digest
        recordText(u""_s, hex64, salt16 + u"\\n"_s),
        recordText(u""_s, hex64, salt15),
        recordText(u""_s, hex64, salt17),
        recordText(u""_s, hex64, u"!!!not base64!!!"_s),
        u"{\"hash\":5,\"salt\":\""_s + salt16 + u"\"}"_s,
    };
    for (const auto& text : cases) EXPECT_FALSE(Passcode::decode(text).isSet()) << text.toStdString();
}

TEST(PasscodeRecord, DecodeFieldsAndRoundTrip) {
    struct Case {
        const char16_t* extra;
        int autoLock;
        bool biometric;
        bool locked;
        qint64 pausedAt;
        PasscodeKind kind;
    };
    const Case cases[] = {
        {u",\"autoLock\":120", 3600, true, false, 0, PasscodeKind::pin},
        {u",\"autoLock\":-1,\"biometric\":null", 3600, true, false, 0, PasscodeKind::pin},
        {u",\"autoLock\":300,\"biometric\":false,\"locked\":\"true\"", 300, false, false, 0, PasscodeKind::pin},
        {u",\"autoLock\":0,\"locked\":true,\"pausedAt\":-5,\"kind\":\"password\"", 0, true, true, 0,
         PasscodeKind::password},
        {u",\"autoLock\":60.0,\"pausedAt\":42,\"kind\":\"PASSWORD\"", 3600, true, false, 42, PasscodeKind::pin},
    };
    for (const auto& c : cases) {
        const auto r = Passcode::decode(recordText(QString::fromUtf16(c.extra)));
        ASSERT_TRUE(r.isSet());
        EXPECT_EQ(r.autoLock, c.autoLock);
        EXPECT_EQ(r.biometric, c.biometric);
        EXPECT_EQ(r.locked, c.locked);
        EXPECT_EQ(r.pausedAt, c.pausedAt);
        EXPECT_EQ(r.kind, c.kind);
    }
    const auto record =
        Passcode::of(u"1"_s, PasscodeKind::password, std::nullopt).copyWith({.badTries = 4, .retryAt = 9});
    EXPECT_TRUE(record.encode().startsWith(u"{\"hash\":"_s));
    EXPECT_EQ(Passcode::decode(record.encode()), record);
    EXPECT_EQ(Passcode{}.encode(), u""_s);
}

TEST(PasscodeRules, LockDecisionAndWaits) {
    Clock clock;
    const qint64 now = *clock.ms;
    auto set = Passcode::of(u"1"_s, PasscodeKind::pin, std::nullopt).copyWith({.autoLock = 60});
    struct Case {
        Passcode r;
        bool needed;
    };
    const Case cases[] = {
        {Passcode{}.copyWith({.locked = true}), false},  // not set
        {set.copyWith({.locked = true}), true},
        {set, false},
        {set.copyWith({.pausedAt = now + 10'000}), true},  // the clock went back 10 s
        {set.copyWith({.pausedAt = now + 3'000}), false},
        {set.copyWith({.pausedAt = now - 60'000}), true},
        {set.copyWith({.pausedAt = now - 59'999}), false},
        {set.copyWith({.autoLock = 0, .pausedAt = now - 100'000'000}), false},
    };
    for (const auto& c : cases) EXPECT_EQ(passcode::passcodeNeeded(c.r, clock.now()), c.needed) << c.r.pausedAt;

    const std::optional<std::chrono::milliseconds> schedule[] = {std::nullopt, std::nullopt, std::nullopt, 5s,  10s,
                                                                 15s,          20s,          25s,          30s, 30s};
    for (int n = 0; n < 10; ++n) EXPECT_EQ(passcode::scheduledWait(n), schedule[n]) << n;
    // A retry time far ahead (the clock was set back) never waits longer than the schedule.
    EXPECT_EQ(passcode::passcodeWait(set.copyWith({.badTries = 8, .retryAt = now + 3'600'000}), clock.now()), 30s);
    EXPECT_EQ(passcode::passcodeWait(set.copyWith({.badTries = 2, .retryAt = now + 3'000}), clock.now()), 0ms);
    EXPECT_EQ(passcode::passcodeWait(set.copyWith({.badTries = 3, .retryAt = now + 3'000}), clock.now()), 3s);
}

TEST(PasscodeController, WrongCodesWaitAndARightCodeResets) {
    Clock clock;
    auto store = std::make_shared<RecordingStore>(Passcode::of(u"2468"_s, PasscodeKind::pin, std::nullopt));
    PasscodeController c(store, clock.fn(), true);
    ASSERT_TRUE(c.state().locked);
    using K = UnlockResult::Kind;
    EXPECT_EQ(c.tryUnlock(u"0"_s), (UnlockResult{K::wrongPasscode, 0ms}));
    EXPECT_EQ(c.tryUnlock(u"0"_s), (UnlockResult{K::wrongPasscode, 0ms}));
    EXPECT_EQ(c.tryUnlock(u"0"_s), (UnlockResult{K::wrongPasscode, 5s}));
    clock.advance(2s);
    EXPECT_EQ(c.tryUnlock(u"2468"_s), (UnlockResult{K::tooSoon, 3s}));  // not judged, not counted
    EXPECT_EQ(c.state().record.badTries, 3);
    EXPECT_TRUE(c.state().locked);
    clock.advance(3s);
    for (int n = 4; n <= 9; ++n) {
        const auto r = c.tryUnlock(u"0"_s);
        EXPECT_EQ(r, (UnlockResult{K::wrongPasscode, *passcode::scheduledWait(n)})) << n;
        clock.advance(r.wait);
    }
    EXPECT_EQ(c.tryUnlock(u"2468"_s), (UnlockResult{K::unlocked, 0ms}));
    EXPECT_FALSE(c.state().locked);
    EXPECT_EQ(c.state().record.badTries, 0);
    EXPECT_EQ(c.state().record.retryAt, 0);
    testsupport::spinUntil([&] { return !store->saved.isEmpty() && store->saved.last() == c.state().record; }, 2s);
    EXPECT_EQ(store->saved.last(), c.state().record);
}

TEST(PasscodeController, StartLocksByTheKeptPause) {
    Clock clock;
    const auto set = Passcode::of(u"1"_s, PasscodeKind::pin, std::nullopt);
    struct Case {
        int autoLock;
        bool everyStart;
        bool locked;
    };
    const Case cases[] = {
        {300, false, true}, {3600, false, false}, {3600, true, true}, {0, true, true}, {0, false, false}};
    for (const auto& c : cases) {
        PasscodeController controller(std::make_shared<RecordingStore>(set.copyWith({.autoLock = c.autoLock})),
                                      clock.fn(), c.everyStart);
        EXPECT_EQ(controller.state().locked, c.locked) << c.autoLock;
        EXPECT_EQ(controller.state().record.pausedAt == 0, !c.locked);
    }
    PasscodeController none(std::make_shared<RecordingStore>(), clock.fn(), true);
    EXPECT_FALSE(none.state().locked);
}

TEST(PasscodeController, BackgroundIdleAndSetters) {
    Clock clock;
    auto store = std::make_shared<RecordingStore>();
    PasscodeController c(store, clock.fn(), false);
    c.setAutoLock(60);
    c.paused();
    c.lockNow();
    EXPECT_EQ(c.state(), PasscodeState{});  // nothing without a passcode
    c.resumed();

    c.create(u"1"_s, PasscodeKind::pin);
    c.setAutoLock(120);  // not an allowed value
    EXPECT_EQ(c.state().record.autoLock, 3600);
    c.setAutoLock(60);
    c.paused();
    const qint64 pausedAt = c.state().record.pausedAt;
    clock.advance(10s);
    c.paused();  // the first pause time stays
    EXPECT_EQ(c.state().record.pausedAt, pausedAt);
    EXPECT_FALSE(c.hides());
    clock.advance(50s);
    EXPECT_TRUE(c.hides());  // before the timer has fired
    c.resumed();
    EXPECT_TRUE(c.state().locked);
    c.unlockedByBiometric();
    EXPECT_FALSE(c.state().locked);

    c.paused();
    clock.advance(5s);
    c.resumed();
    EXPECT_FALSE(c.state().locked);
    EXPECT_EQ(c.state().record.pausedAt, 0);

    c.idleFor(59'999ms);
    EXPECT_FALSE(c.state().locked);
    c.idleFor(60s);
    EXPECT_TRUE(c.state().locked);
    c.turnOff();
    EXPECT_FALSE(c.state().isSet());
    c.create(u"2"_s, PasscodeKind::password);
    EXPECT_EQ(c.state().record.autoLock, 3600);  // a new passcode after turnOff starts from the defaults
}

TEST(PasscodeController, NoAutoLockOnlyLocksByHandOrClockBack) {
    Clock clock;
    PasscodeController c(std::make_shared<RecordingStore>(
                             Passcode::of(u"1"_s, PasscodeKind::pin, std::nullopt).copyWith({.autoLock = 0})),
                         clock.fn(), false);
    c.paused();
    clock.advance(24h);
    c.idleFor(24h);
    EXPECT_FALSE(c.hides());
    c.resumed();
    EXPECT_FALSE(c.state().locked);
    c.paused();
    clock.advance(-10s);  // the clock went back during the pause
    c.resumed();
    EXPECT_TRUE(c.state().locked);
}

TEST(PasscodeController, ProviderTakesTheStoreAndTheClock) {
    Clock clock;
    prov::Container container{
        passcode::passcodeStoreProvider.overrideWithValue(std::make_shared<RecordingStore>(
            Passcode::of(u"1"_s, PasscodeKind::pin, std::nullopt).copyWith({.autoLock = 3600}))),
        providers::clockProvider.overrideWithValue(clock.fn()),
    };
    auto c = container.notifier(passcode::passcodeProvider);
    ASSERT_FALSE(c->state().locked);
    c->paused();
    clock.advance(3601s);  // past the auto-lock time by the provided clock
    EXPECT_TRUE(c->hides());
    c->resumed();
    EXPECT_TRUE(container.read(passcode::passcodeProvider).locked);
}

TEST(PasscodeStores, KeyWrittenAndRemoved) {
    auto prefs = std::make_shared<prefs::MemoryPreferenceStore>();
    kept_value::PreferenceSource source = [prefs]() -> QCoro::Task<std::shared_ptr<prefs::PreferenceStore>> {
        co_return prefs;
    };
    auto store = testsupport::runTask(SharedPrefsPasscodeStore::open(source));
    EXPECT_FALSE(store->initial().isSet());
    const auto record = Passcode::of(u"1"_s, PasscodeKind::pin, std::nullopt);
    testsupport::runTask(store->save(record));
    EXPECT_EQ(testsupport::runTask(SharedPrefsPasscodeStore::readFresh(source)), record);
    testsupport::runTask(store->save(Passcode{}));
    EXPECT_EQ(prefs->getString(SharedPrefsPasscodeStore::key), std::nullopt);

    kept_value::PreferenceSource broken = []() -> QCoro::Task<std::shared_ptr<prefs::PreferenceStore>> {
        throw prefs::PrefsError(u"cannot open"_s);
        co_return std::shared_ptr<prefs::PreferenceStore>();
    };
    EXPECT_NE(dynamic_cast<MemoryPasscodeStore*>(testsupport::runTask(SharedPrefsPasscodeStore::open(broken)).get()),
              nullptr);
    EXPECT_FALSE(testsupport::runTask(SharedPrefsPasscodeStore::readFresh(broken)).isSet());
}
