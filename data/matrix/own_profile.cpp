#include "data/matrix/own_profile.h"

#include "data/matrix/classification.h"
#include "platform/async/promise.h"
#include "platform/json/json.h"
#include "platform/matrix/devices.h"

using namespace Qt::StringLiterals;

OwnProfile::OwnProfile(std::shared_ptr<Core> core)
    : profiles(std::make_shared<matrix::Profiles>(core->client)),
      presence(std::make_shared<matrix::PresenceTracker>(core->client)), core_(std::move(core)) {}

void OwnProfile::watchProfileUpdates() {
    std::weak_ptr<OwnProfile> weak = weak_from_this();
    updates_ = profiles->updates().listen([weak](const QString& userId) {
        const auto self = weak.lock();
        if (self && userId == self->core_->client->userId()) self->refreshOwnProfile();
    });
}

UserProfile OwnProfile::profile(const QString& userId, const matrix::ProfilePtr& info) {
    UserProfile p;
    const QString local = userId.mid(1).section(u':', 0, 0);
    if (auto saved = core_->savedName(userId)) p.displayName = *saved;
    else if (info && !info->displayName.isEmpty()) p.displayName = info->displayName;
    else p.displayName = local.isEmpty() ? userId : local;
    if (info && !info->avatarUrl.isEmpty()) p.avatar = matrix_chat_service::avatarRef(QUrl(info->avatarUrl));
    return p;
}

QCoro::Task<void> OwnProfile::refreshOwnProfile() {
    auto keep = shared_from_this();
    if (refreshing_) {
        // Folded into one more pass of the running refresh; answered when it ends.
        again_ = true;
        async::Promise<bool> done;
        waiting_.push_back([done]() mutable { done.resolve(true); });
        co_await done;
        co_return;
    }
    refreshing_ = true;
    co_await refreshLoop();
    refreshing_ = false;
    for (auto& wake : std::exchange(waiting_, {})) wake();
}

QCoro::Task<void> OwnProfile::refreshLoop() {
    auto keep = shared_from_this();
    try {
        do {
            again_ = false;
            const QString userId = core_->client->userId();
            if (userId.isEmpty()) co_return;
            ++passes;
            auto asking = profiles->profile(userId, std::chrono::milliseconds(0));
            const auto info = co_await std::move(asking);
            // A user switch meanwhile: the answer is of somebody else.
            if (core_->client->userId() != userId) co_return;
            ownProfile = profile(userId, info);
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
            if (self && self->ownProfile && onValue) onValue(*self->ownProfile);
            if (self && !self->ownProfile) self->refreshOwnProfile();
            return changes.listen(std::move(onValue), std::move(onError), std::move(onDone));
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
    const bool online = presenceSharing && foreground;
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
        if (device.lastSeenTs) s.lastSeen = QDateTime::fromMSecsSinceEpoch(*device.lastSeenTs).toLocalTime();
        s.isCurrent = device.deviceId == own;
        sessions.append(std::move(s));
    }
    co_return models::sortedDevices(sessions);
}
