#pragma once

// The users the maker's directory marks as verified, kept as one JSON array of
// user ids under the preference key "verified" (sorted, so the same set is always
// the same text) and refreshed from the chat service on sign-in and when the
// connection comes back, at most once in ten minutes.

#include "data/model/directory_service.h"
#include "data/stores/kept_value.h"
#include "platform/providers/provider.h"

#include <QDateTime>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace verified_people {
// Never fails: anything but a JSON array is the empty set; items that are not texts are dropped.
QSet<QString> decodeVerified(const std::optional<QString>& text);
QString encodeVerified(const QSet<QString>& people);
}  // namespace verified_people

class VerifiedStore {
public:
    virtual ~VerifiedStore() = default;
    // The set read when the store was opened; saves do not change it.
    virtual const QSet<QString>& initial() const = 0;
    virtual QCoro::Task<void> save(QSet<QString> people) = 0;
};

class MemoryVerifiedStore final : public VerifiedStore {
public:
    explicit MemoryVerifiedStore(QSet<QString> initial = {}) : initial_(std::move(initial)) {}
    const QSet<QString>& initial() const override { return initial_; }
    QCoro::Task<void> save(QSet<QString> people) override;

private:
    QSet<QString> initial_;
};

class SharedPrefsVerifiedStore final : public VerifiedStore {
public:
    static inline const QString key = QStringLiteral("verified");

    SharedPrefsVerifiedStore(std::shared_ptr<prefs::PreferenceStore> prefs, QSet<QString> initial)
        : prefs_(std::move(prefs)), initial_(std::move(initial)) {}

    // The memory twin with the empty set on any failure.
    static QCoro::Task<std::shared_ptr<VerifiedStore>>
    open(kept_value::PreferenceSource source = kept_value::filePreferences());

    const QSet<QString>& initial() const override { return initial_; }
    QCoro::Task<void> save(QSet<QString> people) override;

private:
    std::shared_ptr<prefs::PreferenceStore> prefs_;
    QSet<QString> initial_;
};

// What the controller reaches outside itself; the provider fills it from the graph.
struct VerifiedPeopleLinks {
    std::function<std::shared_ptr<DirectoryService>()> chatService;
    std::function<QDateTime()> now;
    std::function<std::optional<bool>()> signedIn;  // none while not known
};

class VerifiedPeopleController final : public prov::Notifier<QSet<QString>>,
                                       public std::enable_shared_from_this<VerifiedPeopleController> {
public:
    static constexpr qint64 refreshGapMs = 600'000;

    VerifiedPeopleController(std::shared_ptr<VerifiedStore> store, VerifiedPeopleLinks links);

    // Asks the chat service unless a refresh runs, nobody is signed in, or the last
    // fetch is recent. A failed fetch is swallowed and may be tried again at once.
    QCoro::Task<void> refresh();
    // Starts a refresh that nobody waits for.
    void refreshInBackground();
    // The controller was disposed or rebuilt: an answer still on its way is dropped.
    void retire() { retired_ = true; }

private:
    std::shared_ptr<VerifiedStore> store_;
    VerifiedPeopleLinks links_;
    std::optional<QDateTime> lastFetch_;
    bool running_ = false;
    bool retired_ = false;
};

namespace verified_people {
// A memory store with the empty set until start-up overrides it.
extern const prov::Provider<std::shared_ptr<VerifiedStore>> verifiedStoreProvider;
extern const prov::NotifierProvider<VerifiedPeopleController> verifiedPeopleProvider;
}  // namespace verified_people
