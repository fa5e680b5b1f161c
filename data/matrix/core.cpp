#include "data/matrix/core.h"

#include "data/model/deployment.h"
#include "data/web/directory_client.h"
#include "data/bridges/instagram_bridge_client.h"
#include "data/web/part_uploader.h"
#include "data/web/project_bots_client.h"
#include "data/stores/sent_files.h"
#include "data/web/stickers_client.h"
#include "data/web/transcription_client.h"
#include "data/web/translation_client.h"
#include "data/bridges/whatsapp_bridge_client.h"
#include "platform/async/promise.h"
#include "platform/http/http_types.h"
#include "platform/json/json.h"
#include "platform/matrix/api/auth.h"
#include "platform/matrix/matrix_error.h"
#include "platform/matrix/timeline.h"

#include <QDir>

using namespace Qt::StringLiterals;

void Changes::add(std::optional<QString> chatId) {
    if (closed_) return;
    if (listener_) listener_(chatId);
    stream_.add(std::move(chatId));
}

void Changes::close() {
    closed_ = true;
    stream_.close();
}

QueueErrorHook& queueErrorHook() {
    static QueueErrorHook hook;
    return hook;
}

std::shared_ptr<Core> Core::create(Setup setup) {
    auto core = std::make_shared<Core>(Token{}, std::move(setup));
    core->watchVersions();
    return core;
}

Core::Core(Token, Setup setup)
    : client(std::move(setup.client)), cacheFolder(std::move(setup.cacheFolder)),
      mediaFolder(std::move(setup.mediaFolder)), clientInfo(std::move(setup.clientInfo)),
      telegramContacts(std::move(setup.telegramContacts)), directRoute(std::move(setup.directRoute)),
      homeserver(QUrl(deployment::current().homeserver)), agentId(service_accounts::agentId()),
      sessionStart(QDateTime::currentDateTimeUtc()) {
    pushRules = matrix::PushRules::create(client);
    partUploader = std::make_unique<PartUploader>(tokenRead());
    directory = std::make_unique<DirectoryClient>(tokenRead());
    whatsapp = std::make_unique<WhatsAppBridgeClient>(tokenRead(), userIdRead());
    instagram = std::make_unique<InstagramBridgeClient>(tokenRead(), userIdRead());
    stickers = std::make_unique<StickersClient>(tokenRead());
    projectBots = std::make_unique<HttpProjectBotsService>(tokenRead());
    translation = std::make_unique<TranslationClient>(tokenRead());
    transcription = std::make_unique<TranscriptionClient>(tokenRead());
    // A failed sync is tried again after a second, not the library's three.
    client->setMinSyncInterval(std::chrono::seconds(1));
}

Core::~Core() = default;

std::function<std::optional<QString>()> Core::tokenRead() const {
    std::weak_ptr<matrix::Client> weak = client;
    return [weak]() -> std::optional<QString> {
        const auto c = weak.lock();
        if (!c || c->accessToken().isEmpty()) return std::nullopt;
        return c->accessToken();
    };
}

std::function<std::optional<QString>()> Core::userIdRead() const {
    std::weak_ptr<matrix::Client> weak = client;
    return [weak]() -> std::optional<QString> {
        const auto c = weak.lock();
        if (!c || c->userId().isEmpty()) return std::nullopt;
        return c->userId();
    };
}

void Core::closeWebClients() {
    partUploader->close();
    directory->close();
    whatsapp->close();
    instagram->close();
    stickers->close();
    projectBots->close();
    translation->close();
    transcription->close();
}

chat_guard::LowerFailure Core::classify(std::exception_ptr failure) {
    using Kind = chat_guard::LowerFailure::Kind;
    try {
        std::rethrow_exception(failure);
    } catch (const matrix::MatrixError& e) {
        return {Kind::matrixAnswer, e.errcode(), e.message(), e.retryAfter()};
    } catch (const matrix::ClientError& e) {
        switch (e.kind()) {
        case matrix::ClientError::Kind::fileTooLarge: return {Kind::fileTooLarge, {}, e.message(), std::nullopt};
        case matrix::ClientError::Kind::badAnswer:
        case matrix::ClientError::Kind::syncConnection: return {Kind::transport, {}, e.message(), std::nullopt};
        default: return {Kind::other, {}, e.message(), std::nullopt};
        }
    } catch (...) {
        return chat_guard::defaultClassify(failure);
    }
}

// ---- changes and versions -----------------------------------------------------------

async::SerialChain& Core::writesOf(const QString& key) {
    auto& chain = writeChains_[key];
    if (!chain) chain = std::make_shared<async::SerialChain>();
    return *chain;
}

Changes& Core::chatsChanged() {
    if (!chatsChanged_) {
        std::weak_ptr<Core> weak = weak_from_this();
        chatsChanged_ = std::make_unique<Changes>([weak](const std::optional<QString>& chatId) {
            const auto self = weak.lock();
            if (!self) return;
            if (chatId) self->touch(*chatId);
            else self->touchAll();
        });
    }
    return *chatsChanged_;
}

qint64 Core::touch(const QString& chatId) {
    touchLog_.push_back(chatId);
    if (touchLog_.size() > touchLogLimit) {
        touchLog_.pop_front();
        ++touchLogStart_;
    }
    return ++chatVersions[chatId];
}

std::optional<QStringList> Core::touchedSince(qint64 mark) const {
    if (mark < touchLogStart_ || mark > touchMark()) return std::nullopt;
    return QStringList(touchLog_.begin() + (mark - touchLogStart_), touchLog_.end());
}

void Core::touchAll() {
    ++allVersion;
    ++shapeVersion;
}

qint64 Core::versionOf(const QString& chatId) const {
    return allVersion + chatVersions.value(chatId, 0);
}

void Core::watchVersions() {
    std::weak_ptr<Core> weak = weak_from_this();
    versionSubscriptions.push_back(client->syncs().listen([weak](const matrix::SyncUpdatePtr& sync) {
        if (const auto self = weak.lock()) self->onSyncForVersions(sync);
    }));
    bool first = true;
    versionSubscriptions.push_back(client->loginState().listen([weak, first](matrix::LoginState) mutable {
        // The stream gives its current state first; only changes reset the counters.
        if (std::exchange(first, false)) return;
        const auto self = weak.lock();
        if (!self) return;
        self->chatVersions.clear();
        self->touchAll();
    }));
}

void Core::onSyncForVersions(const matrix::SyncUpdatePtr& sync) {
    if (!sync->accountData.isEmpty()) touchAll();
    const QString own = client->userId();
    const auto noteState = [&](const QString& roomId, const matrix::EventPtr& event) {
        touch(roomId);
        if (event->type == u"m.room.create"_s || event->type == u"m.bridge"_s ||
            (event->type == u"m.room.member"_s && event->stateKey == own))
            ++shapeVersion;
    };
    for (const auto* section : {&sync->join, &sync->leave}) {
        for (const auto& room : *section) {
            touch(room.roomId);
            for (const auto& event : room.state) noteState(room.roomId, event);
            for (const auto& event : room.timeline)
                if (event->isState()) noteState(room.roomId, event);
        }
    }
    for (const auto& room : sync->invite) {
        touch(room.roomId);
        for (const auto& event : room.inviteState) noteState(room.roomId, event);
    }
    if (!sync->leave.isEmpty() || !sync->invite.isEmpty()) ++shapeVersion;
}

ConnectionMonitor& Core::connection() {
    if (!connection_) {
        std::weak_ptr<Core> weak = weak_from_this();
        connection_ = std::make_unique<ConnectionMonitor>([weak]() -> QCoro::Task<bool> {
            const auto self = weak.lock();
            if (!self) co_return false;
            co_return co_await self->serverAnswers();
        });
    }
    return *connection_;
}

QCoro::Task<bool> Core::serverAnswers() {
    const matrix::api::Transport transport = client->transport();
    co_await matrix::api::versions(transport);
    co_return true;
}

// ---- lookups ---------------------------------------------------------------------

QString Core::me() const {
    const QString id = client->userId();
    if (id.isEmpty()) throw ChatException(ChatError::signInRejected);
    return id;
}

matrix::RoomPtr Core::room(const QString& chatId) const {
    auto found = client->room(chatId);
    if (!found) throw ChatException(ChatError::unknown);
    return found;
}

QCoro::Task<matrix::EventPtr> Core::findEvent(matrix::RoomPtr room, QString eventId) {
    auto keep = shared_from_this();
    if (const auto timeline = openTimelineOf(room->roomId))
        if (auto event = timeline->loadedEvent(eventId); event && event->eventId == eventId) co_return event;
    co_return co_await matrix::findEvent(client, room->roomId, eventId);
}

QCoro::Task<matrix::RoomPtr> Core::roomOnceKnown(QString chatId, std::function<bool()> stop) {
    auto keep = shared_from_this();
    try {
        auto found = client->room(chatId);
        while (!found && !stop()) {
            async::Promise<bool> synced;
            auto subscription =
                client->syncs().listen([synced](const matrix::SyncUpdatePtr&) mutable { synced.resolve(true); });
            co_await synced;
            found = client->room(chatId);
        }
        if (stop()) co_return matrix::RoomPtr{};
        co_return found;
    } catch (...) {
        co_return matrix::RoomPtr{};
    }
}

boost::json::object Core::extraFor(const matrix::RoomSnapshot& room) const {
    if (directOf(room) != agentId) return {};
    return service_accounts::clientContent(agentLanguage, QDateTime::currentDateTime());
}

std::shared_ptr<SentFiles> Core::sentFiles() {
    const QString owner = client->userId();
    if (!sentFiles_ || sentFilesOwner_ != owner) {
        sentFiles_ = std::make_shared<SentFiles>(QDir(mediaFolder).filePath(SentFiles::fileName));
        sentFilesOwner_ = owner;
    }
    return sentFiles_;
}

bool Core::beforeSession(const matrix::Event& event) const {
    return event.originServerTs < sessionStart.toMSecsSinceEpoch();
}

bool Core::awaitsBridge(const matrix::Event& event) const {
    const bool sent = event.sendStatus == matrix::SendStatus::sent || event.sendStatus == matrix::SendStatus::synced;
    return event.sender == client->userId() && sent && !event.content().contains("fi.mau.double_puppet_source");
}

matrix::RoomPtr Core::forumOfTopic(const matrix::RoomSnapshot& room) const {
    const auto isSpace = [](const matrix::RoomSnapshot& r) {
        const auto create = r.stateEvent(u"m.room.create"_s);
        return create && json::readString(create->content(), "type").value == u"m.space"_s;
    };
    if (isSpace(room)) return nullptr;
    const auto bridge = matrix_chat_service::bridgeRoom(room);
    const auto key = bridge ? bridge->forumKey() : std::nullopt;
    if (!key) return nullptr;
    for (const auto& candidate : client->roomList()) {
        if (candidate->membership != matrix::Membership::join || !isSpace(*candidate)) continue;
        const auto spaceBridge = matrix_chat_service::bridgeRoom(*candidate);
        const auto spaceKey = spaceBridge ? spaceBridge->forumKey() : std::nullopt;
        // Topic -1 marks the portal of the forum space itself.
        if (spaceKey && spaceKey->first == key->first && spaceKey->second == -1) return candidate;
    }
    return nullptr;
}

std::optional<QString> Core::directOf(const matrix::RoomSnapshot& room) const {
    return matrix_chat_service::directOf(room, client->accountData(u"m.direct"_s));
}

// ---- deliveries ------------------------------------------------------------------

void Core::noteDeliveries(const matrix::SyncUpdate& sync) {
    const auto known = client;
    matrix_chat_service::noteDeliveries(
        sync, [known](const QString& id) { return known->room(id); }, deliveries);
}
