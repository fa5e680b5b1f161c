/*
 * Keeps the verified set in a controller whose state starts from the store's initial set and is
 * replaced from the chat service. The provider connects the controller to the graph: it refreshes
 * once after the build, on each settled sign-in, and on each return to a connected state, while
 * the ten-minute gap and the running flag turn extra calls into no-ops. Each new set is published
 * with setState first and then saved; an equal set only updates the fetch time. Disposal retires
 * the controller, so an answer still on its way is dropped instead of published.
 */
#include "data/providers/verified_people.h"

#include "data/model/chat_error.h"
#include "data/providers/providers.h"
#include "platform/json/json.h"

#include <QDebug>
#include <QTimer>

#include <algorithm>

using namespace Qt::StringLiterals;
namespace bj = boost::json;

namespace verified_people {

QSet<QString> decodeVerified(const std::optional<QString>& text) {
    QSet<QString> people;
    // No stored text, as on a first run, gives the empty set.
    if (!text) return people;
    auto value = json::parse(*text);
    if (!value || !value->is_array()) return people;
    for (const auto& item : value->get_array())
        if (item.is_string()) people.insert(json::toQString(item.get_string()));
    return people;
}

// Sorting means two equal sets, whatever their hash order, give the same text, so a save of an
// unchanged set writes identical bytes.
QString encodeVerified(const QSet<QString>& people) {
    QStringList sorted(people.begin(), people.end());
    std::sort(sorted.begin(), sorted.end());  // code unit by code unit
    bj::array array;
    for (const auto& id : sorted) array.push_back(json::toValue(id));
    return json::writeString(array);
}

}  // namespace verified_people

// Keeps nothing: the set lives only in the controller's state, and initial() stays the set given
// at construction.
QCoro::Task<void> MemoryVerifiedStore::save(QSet<QString>) {
    co_return;
}

QCoro::Task<std::shared_ptr<VerifiedStore>> SharedPrefsVerifiedStore::open(kept_value::PreferenceSource source) {
    try {
        auto prefs = co_await source();
        // Turned into an exception so the one catch below covers both a null store and a failing
        // source.
        if (!prefs) throw std::runtime_error("no preference store");
        // A damaged or missing value decodes to the empty set here rather than failing the open.
        auto initial = verified_people::decodeVerified(prefs->getString(key));
        co_return std::make_shared<SharedPrefsVerifiedStore>(std::move(prefs), std::move(initial));
    } catch (...) {
        qWarning().noquote() << "verified people: the preference store cannot be used, the set lives in memory";
    }
    // Reached only after the catch; a successful open has already returned the preference-backed
    // store.
    co_return std::make_shared<MemoryVerifiedStore>();
}

QCoro::Task<void> SharedPrefsVerifiedStore::save(QSet<QString> people) {
    // Only the preference key changes; initial_ keeps the set read at open, as the base class
    // promises.
    co_await prefs_->setString(key, verified_people::encodeVerified(people));
}

VerifiedPeopleController::VerifiedPeopleController(std::shared_ptr<VerifiedStore> store, VerifiedPeopleLinks links)
    : prov::Notifier<QSet<QString>>(store->initial()), store_(std::move(store)), links_(std::move(links)) {}

QCoro::Task<void> VerifiedPeopleController::refresh() {
    // Holds a strong reference across the awaits below, so the controller outlives a rebuild that
    // drops the provider's own copy.
    auto self = shared_from_this();
    // signedIn() is none while sign-in is unsettled, and that counts as not signed in, so nothing
    // is fetched until it is true.
    if (running_ || retired_ || links_.signedIn() != true) co_return;
    // With refreshGapMs at 600000, a fetch at 12:00:00 makes calls until 12:09:59 return at once;
    // at 12:10:00 the difference reaches 600000 and a fetch runs.
    if (lastFetch_ && lastFetch_->msecsTo(links_.now()) < refreshGapMs) co_return;
    running_ = true;
    QSet<QString> fetched;
    try {
        auto service = links_.chatService();
        // Another exception from here leaves through the catch-all below, which clears running_
        // and rethrows to the caller.
        fetched = co_await service->verifiedPeople();
    } catch (const ChatException& e) {
        running_ = false;  // no fetch time: the next sign-in or reconnection asks again
        qWarning().noquote() << "verified people: refresh failed:" << e.message().value_or(QString());
        co_return;
    } catch (...) {
        running_ = false;
        throw;
    }
    // Retired while the fetch was in flight: the answer is dropped and neither the state nor the
    // store changes.
    if (retired_) {
        running_ = false;
        co_return;
    }
    // Set before the comparison, so an answer equal to the current set still starts the ten-minute
    // gap.
    lastFetch_ = links_.now();
    if (fetched == state()) {
        running_ = false;
        co_return;
    }
    // Listeners see the new set before the save finishes; a failing save rethrows but does not
    // undo this state.
    setState(fetched);
    try {
        co_await store_->save(fetched);
    } catch (...) {
        running_ = false;
        throw;
    }
    // Cleared on every exit path, so a later refresh is never blocked by a finished one.
    running_ = false;
}

namespace {
// Swallows every failure of a background refresh, logging only those derived from std::exception;
// it holds its own shared pointer to the controller.
QCoro::Task<void> refreshQuietly(std::shared_ptr<VerifiedPeopleController> controller) {
    try {
        co_await controller->refresh();
    } catch (const std::exception& e) {
        qWarning().noquote() << "verified people: refresh failed:" << e.what();
    } catch (...) {}
}
}  // namespace

void VerifiedPeopleController::refreshInBackground() {
    // The returned task is not kept; no caller waits for it or sees its errors.
    refreshQuietly(shared_from_this());
}

namespace verified_people {

// A memory store with the empty set; start-up is expected to replace it through an override.
const prov::Provider<std::shared_ptr<VerifiedStore>> verifiedStoreProvider{
    "verifiedStoreProvider",
    [](prov::Ref) -> std::shared_ptr<VerifiedStore> { return std::make_shared<MemoryVerifiedStore>(); }};

// Built per graph; the links read providers at call time, so each refresh sees the current
// service, clock and sign-in state.
const prov::NotifierProvider<VerifiedPeopleController> verifiedPeopleProvider{
    "verifiedPeopleProvider", [](prov::Ref ref) {
        VerifiedPeopleLinks links;
        links.chatService = [ref] { return ref.read(providers::chatServiceProvider); };
        links.now = [ref] { return ref.read(providers::clockProvider)(); };
        links.signedIn = [ref] { return ref.read(providers::loggedInProvider).settled(); };
        auto controller =
            std::make_shared<VerifiedPeopleController>(ref.watch(verifiedStoreProvider), std::move(links));
        std::weak_ptr<VerifiedPeopleController> weak = controller;
        // Only a weak reference is captured, so these callbacks never keep a disposed controller
        // alive.
        ref.onDispose([weak] {
            if (auto c = weak.lock()) c->retire();
        });
        // A false or unsettled sign-in does nothing; only a settled true starts a refresh.
        ref.listen(providers::loggedInProvider, [weak](const prov::AsyncValue<bool>& value) {
            if (value.settled() == true)
                if (auto c = weak.lock()) c->refreshInBackground();
        });
        // Seeded with the status at build time, so an already connected status does not count as a
        // return.
        auto previous =
            std::make_shared<std::optional<ConnectionStatus>>(ref.read(providers::connectionStatusProvider).settled());
        ref.listen(providers::connectionStatusProvider,
                   [weak, previous](const prov::AsyncValue<ConnectionStatus>& value) {
                       const auto now = value.settled();
                       // An unknown previous status also differs from connected, so the first
                       // settled connected after an unknown start triggers a refresh.
                       const bool back = now == ConnectionStatus::connected && *previous != ConnectionStatus::connected;
                       // Unsettled values leave the previous status as it was, so a loading state
                       // between two connected ones is not read as a reconnection.
                       if (now) *previous = now;
                       if (back)
                           if (auto c = weak.lock()) c->refreshInBackground();
                   });
        // The signed-in state as it is now, after the build rather than inside it.
        QTimer::singleShot(0, [weak] {
            // The weak lock skips a controller disposed before the timer fires.
            if (auto c = weak.lock()) c->refreshInBackground();
        });
        return controller;
    }};

}  // namespace verified_people
