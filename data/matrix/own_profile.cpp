/*
 * Keeps the signed-in user's profile, presence and device sessions, and reads other users'
 * profiles and presence. Own-profile refreshes are folded together: refreshOwnProfile runs
 * refreshLoop one at a time, while a later call sets again_ and waits, so one more pass reads any
 * newer state. Profile changes run in order through changes_, each under core_->guard; each
 * applies its change and then refreshes. Photo changes read the avatar and history fields, derive
 * a new list with profile_photos and write both back. watchOwnProfile gives each listener the
 * current profile and then each published one, and watchPresence joins a one-off fetch with live
 * changes.
 */
#include "data/matrix/own_profile.h"

#include "data/matrix/classification.h"
#include "data/matrix/pictures.h"
#include "data/matrix/watch_stream.h"
#include "data/model/bridges.h"
#include "data/web/directory_client.h"
#include "platform/async/detach.h"
#include "platform/async/promise.h"
#include "platform/json/json.h"
#include "platform/matrix/devices.h"

using namespace Qt::StringLiterals;

OwnProfile::OwnProfile(std::shared_ptr<Core> core)
    : profiles(std::make_shared<matrix::Profiles>(core->client)),
      presence(std::make_shared<matrix::PresenceTracker>(core->client)), core_(std::move(core)) {}

void OwnProfile::watchProfileUpdates() {
    std::weak_ptr<OwnProfile> weak = weak_from_this();
    // The listener holds only a weak pointer. A profile update refreshes only when it concerns the
    // signed-in user.
    updates_ = profiles->updates().listen([weak](const QString& userId) {
        const auto self = weak.lock();
        if (self && userId == self->core_->client->userId()) self->refreshOwnProfile();
    });
}

UserProfile OwnProfile::profile(const QString& userId, const matrix::ProfilePtr& info) {
    UserProfile p;
    p.userId = userId;
    // The part between the leading sigil and the first colon: "@user:host" gives "user".
    const QString local = userId.mid(1).section(u':', 0, 0);
    // The display name comes from the saved name, then the profile's display name, then that local
    // part, and last the whole id.
    if (auto saved = core_->savedName(userId)) p.displayName = *saved;
    else if (info && !info->displayName.isEmpty()) p.displayName = info->displayName;
    else p.displayName = local.isEmpty() ? userId : local;
    if (info && !info->avatarUrl.isEmpty()) p.avatar = matrix_chat_service::avatarRef(QUrl(info->avatarUrl));
    if (info) p.about = json::readString(info->fields, profile_photos::aboutField.toStdString()).valueOr({});
    return p;
}

QCoro::Task<void> OwnProfile::refreshOwnProfile() {
    auto keep = shared_from_this();
    if (refreshing_) {
        // Folded into one more pass of the running refresh; answered when it ends.
        again_ = true;
        // Each waiter gets a promise that is resolved after the running loop ends, whether or not
        // it succeeded.
        async::Promise<bool> done;
        waiting_.push_back([done]() mutable { done.resolve(true); });
        co_await done;
        co_return;
    }
    refreshing_ = true;
    co_await refreshLoop();
    refreshing_ = false;
    // std::exchange empties waiting_ before waking anyone, so a waiter that starts a new refresh
    // collects its own waiters afresh.
    for (auto& wake : std::exchange(waiting_, {})) wake();
}

QCoro::Task<void> OwnProfile::refreshLoop() {
    auto keep = shared_from_this();
    // Failures are caught inside the loop so refreshOwnProfile always clears refreshing_ and wakes
    // its waiters.
    try {
        do {
            // again_ is cleared before each pass, so only a request made during this pass's await
            // causes another one.
            again_ = false;
            const QString userId = core_->client->userId();
            if (userId.isEmpty()) co_return;
            ++passes;
            auto asking = profiles->profile(userId, std::chrono::milliseconds(0));
            const auto info = co_await std::move(asking);
            // A user switch meanwhile: the answer is of somebody else.
            if (core_->client->userId() != userId) co_return;
            ownProfile = profile(userId, info);
            // Each finished pass is published to watchOwnProfile's listeners.
            ownProfiles_.add(*ownProfile);
        } while (again_);
    } catch (...) {
        // Quietly: a later occasion refreshes again.
    }
}

async::Stream<UserProfile> OwnProfile::watchOwnProfile() {
    // The current profile first, then each refresh.
    std::weak_ptr<OwnProfile> weak = weak_from_this();
    auto stream = ownProfiles_.stream();
    struct Seeded final : async::detail::StreamImpl<UserProfile> {
        std::weak_ptr<OwnProfile> owner;
        async::Stream<UserProfile> changes;
        async::Subscription listen(std::function<void(const UserProfile&)> onValue,
                                   std::function<void(std::exception_ptr)> onError,
                                   std::function<void()> onDone) override {
            const auto self = owner.lock();
            const QString userId = self ? self->core_->client->userId() : QString();
            // The first value is sent synchronously, before subscribing: the cached profile, or
            // one built from the id alone.
            if (self && !userId.isEmpty() && onValue)
                onValue(self->ownProfile ? *self->ownProfile : self->profile(userId, nullptr));
            auto subscription = changes.listen(std::move(onValue), std::move(onError), std::move(onDone));
            // The refresh starts after subscribing, so its result reaches this listener.
            if (self && !userId.isEmpty() && !self->ownProfile) async::detach(self->refreshOwnProfile());
            return subscription;
        }
        bool isClosed() const override { return changes.isClosed(); }
        std::optional<UserProfile> current() const override {
            const auto self = owner.lock();
            return self ? self->ownProfile : std::nullopt;
        }
    };
    auto impl = std::make_shared<Seeded>();
    impl->owner = weak;
    impl->changes = stream;
    return async::Stream<UserProfile>(impl);
}

QCoro::Task<void> OwnProfile::reportPresence() {
    auto keep = shared_from_this();
    // Presence is online only while sharing is on and the app is in the foreground.
    const bool online = presenceSharing && foreground;
    // The sync presence is set before the sign-in check, so the sync carries it even when no
    // request is made.
    matrix::setSyncPresence(*core_->client, online ? QString() : u"offline"_s);
    if (core_->client->userId().isEmpty() || !core_->client->isSignedIn()) co_return;
    try {
        auto setting = presence->setOwn(online ? u"online"_s : u"offline"_s);
        co_await std::move(setting);
    } catch (...) {}
}

QCoro::Task<void> OwnProfile::setPresenceSharing(bool share) {
    presenceSharing = share;
    return reportPresence();
}

QCoro::Task<void> OwnProfile::setActive(bool active) {
    auto keep = shared_from_this();
    // An unchanged state does nothing. setPresenceSharing has no such check and always reports.
    if (active == foreground) co_return;
    foreground = active;
    co_await reportPresence();
}

QCoro::Task<QList<DeviceSession>> OwnProfile::getDevices() {
    auto self = shared_from_this();
    auto work = [self] { return self->listDevices(); };
    return core_->guard(std::move(work));
}

QCoro::Task<QList<DeviceSession>> OwnProfile::listDevices() {
    auto keep = shared_from_this();
    const auto devices = co_await matrix::devices::list(core_->client);
    const QString own = core_->client->deviceId();
    QList<DeviceSession> sessions;
    for (const auto& device : devices) {
        DeviceSession s;
        s.deviceId = device.deviceId;
        s.displayName = device.displayName;
        // A device that has never been seen keeps an empty lastSeen.
        if (device.lastSeenTs) s.lastSeen = QDateTime::fromMSecsSinceEpoch(*device.lastSeenTs).toLocalTime();
        s.isCurrent = device.deviceId == own;
        sessions.append(std::move(s));
    }
    co_return models::sortedDevices(sessions);
}

// ---- any user's profile, and changes of the own one ---------------------------------------

QCoro::Task<UserProfile> OwnProfile::getProfile(QString userId) {
    auto self = shared_from_this();
    auto work = [self, userId]() -> QCoro::Task<UserProfile> {
        auto asking = self->profiles->profile(userId, std::chrono::milliseconds(0));
        const auto info = co_await std::move(asking);
        co_return self->profile(userId, info);
    };
    return core_->guard(std::move(work));
}

QCoro::Task<void> OwnProfile::changeProfile(Change change) {
    // changes_ runs the writes one after another. The weak pointer makes a queued change do
    // nothing once the object is gone.
    std::weak_ptr<OwnProfile> weak = weak_from_this();
    auto write = [weak, change]() -> QCoro::Task<void> {
        const auto self = weak.lock();
        if (!self) co_return;
        auto work = [self, change] { return self->changeAndRefresh(change); };
        auto task = self->core_->guard(std::move(work));
        co_await std::move(task);
    };
    return changes_.run(std::move(write));
}

QCoro::Task<void> OwnProfile::changeAndRefresh(Change change) {
    auto keep = shared_from_this();
    const QString userId = core_->me();
    auto changing = change(userId);
    co_await std::move(changing);
    // A refresh under way makes one more pass, which reads the profile after this change.
    again_ = true;
    co_await refreshOwnProfile();
    // If the joined loop ended early after this flag was set (a user switch, an empty user or a
    // failure), again_ is still true and one more refresh runs.
    if (again_) co_await refreshOwnProfile();
}

QCoro::Task<void> OwnProfile::setDisplayName(QString name) {
    auto profiles = this->profiles;
    auto change = [profiles, name](QString) -> QCoro::Task<void> { co_await profiles->setDisplayName(name.trimmed()); };
    return changeProfile(std::move(change));
}

QCoro::Task<void> OwnProfile::setAbout(QString text) {
    auto profiles = this->profiles;
    auto change = [profiles, text](QString) -> QCoro::Task<void> {
        const QString about = text.trimmed();
        if (about.isEmpty()) co_await profiles->deleteField(profile_photos::aboutField);  // none there is fine
        else co_await profiles->setField(profile_photos::aboutField, json::toValue(about));
    };
    return changeProfile(std::move(change));
}

QCoro::Task<QStringList> OwnProfile::photosOf(QString userId) {
    auto keep = shared_from_this();
    // The avatar and the history fields are read one after the other and combined by
    // profile_photos::photoList. A missing field is passed as null.
    auto readingAvatar = profiles->field(userId, profile_photos::avatarField);
    const auto avatar = co_await std::move(readingAvatar);
    auto readingHistory = profiles->field(userId, profile_photos::photosField);
    const auto history = co_await std::move(readingHistory);
    co_return profile_photos::photoList(avatar ? &*avatar : nullptr, history ? &*history : nullptr);
}

QCoro::Task<void> OwnProfile::writePhotos(profile_photos::PhotoChange change) {
    auto keep = shared_from_this();
    // A change that sets the current photo but has none writes an empty avatar url.
    if (change.setsCurrent) co_await profiles->setAvatarUrl(change.current.value_or(QString()));
    if (change.photos.isEmpty()) {
        co_await profiles->deleteField(profile_photos::photosField);  // none there is fine
        co_return;
    }
    boost::json::array photos;
    // At most profile_photos::limit photos are written.
    for (const auto& photo : change.photos.mid(0, profile_photos::limit)) photos.push_back(json::toValue(photo));
    co_await profiles->setField(profile_photos::photosField, std::move(photos));
}

QCoro::Task<void> OwnProfile::setAvatar(std::optional<OutgoingFile> picture) {
    std::weak_ptr<OwnProfile> weak = weak_from_this();
    auto change = [weak, picture](QString userId) -> QCoro::Task<void> {
        const auto self = weak.lock();
        if (!self) co_return;
        const auto photos = co_await self->photosOf(userId);
        std::optional<QString> uploaded;
        // With no picture, uploaded stays empty and withNewCurrent gets nullopt.
        if (picture) {
            auto uploading =
                matrix_chat_service::uploadPicture(self->core_->client, matrix_chat_service::picture(*picture));
            uploaded = co_await std::move(uploading);
        }
        co_await self->writePhotos(profile_photos::withNewCurrent(photos, uploaded));
    };
    return changeProfile(std::move(change));
}

QCoro::Task<void> OwnProfile::setMainProfilePhoto(QString photo) {
    std::weak_ptr<OwnProfile> weak = weak_from_this();
    auto change = [weak, photo](QString userId) -> QCoro::Task<void> {
        const auto self = weak.lock();
        if (!self) co_return;
        const auto photos = co_await self->photosOf(userId);
        // When withMain gives nothing, no write happens.
        if (auto next = profile_photos::withMain(photos, photo)) co_await self->writePhotos(std::move(*next));
    };
    return changeProfile(std::move(change));
}

QCoro::Task<void> OwnProfile::deleteProfilePhoto(QString photo) {
    std::weak_ptr<OwnProfile> weak = weak_from_this();
    auto change = [weak, photo](QString userId) -> QCoro::Task<void> {
        const auto self = weak.lock();
        if (!self) co_return;
        const auto photos = co_await self->photosOf(userId);
        if (auto next = profile_photos::withoutPhoto(photos, photo)) co_await self->writePhotos(std::move(*next));
    };
    return changeProfile(std::move(change));
}

QCoro::Task<QList<QString>> OwnProfile::profilePhotos(QString userId) {
    auto self = shared_from_this();
    auto work = [self, userId]() -> QCoro::Task<QList<QString>> { co_return co_await self->photosOf(userId); };
    return core_->guard(std::move(work));
}

// ---- presence ------------------------------------------------------------------------------

std::optional<UserPresence> OwnProfile::presenceOf(const std::optional<matrix::PresenceRecord>& record) {
    // No record, or an offline record without a last-active time, gives no presence. An online
    // record ignores the time.
    if (!record) return std::nullopt;
    if (record->isOnline()) return UserPresence{true, std::nullopt};
    if (!record->lastActiveAtMs) return std::nullopt;
    return UserPresence{false, QDateTime::fromMSecsSinceEpoch(*record->lastActiveAtMs).toLocalTime()};
}

QCoro::Task<std::optional<matrix::PresenceRecord>> OwnProfile::currentPresence(QString userId) {
    auto keep = shared_from_this();
    try {
        auto fetching = presence->fetch(userId);
        co_return co_await std::move(fetching);
    } catch (...) {}
    // A failed fetch falls back to the tracker's current record for the user.
    co_return presence->current(userId);
}

namespace {

// This state is shared by one watcher's callbacks: emit is set by attach and cleared by onCancel,
// and closed stops any later tell.
struct PresenceWatch {
    std::function<void(const std::optional<UserPresence>&)> emit;
    bool closed = false;
    bool looked = false;
    int changes = 0;  // changes heard: a fetch answered after one of them is older than it

    void tell(const std::optional<matrix::PresenceRecord>& record) const {
        if (!closed && emit) emit(OwnProfile::presenceOf(record));
    }
};

QCoro::Task<void> tellCurrentPresence(std::shared_ptr<OwnProfile> profile, QString userId,
                                      std::shared_ptr<PresenceWatch> watch) {
    // A change heard while fetching makes the fetched record stale. With heard at 0 and one change
    // arriving meanwhile, changes becomes 1 and the fetched record is dropped.
    const int heard = watch->changes;
    auto reading = profile->currentPresence(userId);
    const auto record = co_await std::move(reading);
    if (watch->changes == heard) watch->tell(record);
}

}  // namespace

async::Stream<std::optional<UserPresence>> OwnProfile::watchPresence(QString userId) {
    using Value = std::optional<UserPresence>;
    std::weak_ptr<OwnProfile> weak = weak_from_this();
    return matrix_chat_service::watchStream<Value>([weak, userId] {
        matrix_chat_service::Watcher<Value> watcher;
        auto watch = std::make_shared<PresenceWatch>();
        watcher.attach = [watch](std::function<void(const Value&)> emit) { watch->emit = std::move(emit); };
        watcher.onCancel = [watch] {
            watch->closed = true;
            watch->emit = nullptr;
        };
        // The setting is read once, when a view starts listening.
        const auto self = weak.lock();
        // With sharing off, no owner or a bridge ghost, the first look gives one empty value and
        // later looks give nothing.
        if (!self || !self->presenceSharing || bridges::isBridgeGhost(userId)) {
            watcher.look = [watch]() -> std::optional<Value> {
                if (std::exchange(watch->looked, true)) return std::nullopt;
                return Value();
            };
            return watcher;
        }
        // Live presence changes for this user are counted and passed on at once.
        watcher.reasons = [weak, watch, userId](std::function<void()>) {
            std::vector<async::Subscription> subscriptions;
            if (const auto self = weak.lock())
                subscriptions.push_back(
                    self->presence->changes().listen([watch, userId](const matrix::PresenceRecord& r) {
                        if (r.userId != userId) return;
                        ++watch->changes;
                        watch->tell(r);
                    }));
            return subscriptions;
        };
        // Only the first look starts a fetch in the background. Its result arrives through emit,
        // not through the return value.
        watcher.look = [weak, watch, userId]() -> std::optional<Value> {
            if (std::exchange(watch->looked, true)) return std::nullopt;
            if (const auto self = weak.lock()) async::detach(tellCurrentPresence(self, userId, watch));
            return std::nullopt;
        };
        return watcher;
    });
}

// ---- devices -------------------------------------------------------------------------------

QCoro::Task<void> OwnProfile::renameDevice(QString deviceId, QString name) {
    auto client = core_->client;
    auto work = [client, deviceId, name]() -> QCoro::Task<void> {
        co_await matrix::devices::rename(client, deviceId, name.trimmed());
    };
    return core_->guard(std::move(work));
}

QCoro::Task<bool> OwnProfile::endDevice(QString deviceId) {
    auto keep = shared_from_this();
    // The current device cannot be ended here and is refused before any request.
    if (deviceId == core_->client->deviceId()) throw ChatException(ChatError::notAllowed, u"own device"_s);
    auto ending = core_->directory->endDevice(deviceId);
    // If the directory ends the device, that is success. Otherwise the device counts as gone only
    // when the homeserver's list no longer contains its id.
    if (co_await std::move(ending)) co_return true;
    // The directory does not know it: gone when the homeserver no longer lists it.
    auto listing = getDevices();
    const auto devices = co_await std::move(listing);
    co_return std::none_of(devices.cbegin(), devices.cend(),
                           [&](const DeviceSession& d) { return d.deviceId == deviceId; });
}
