#include "data/matrix/matrix_chat_service.h"

using namespace Qt::StringLiterals;

namespace matrix_chat_service {

ChatException notBuilt(const QString& operation) {
    return ChatException(ChatError::unknown, operation + u": not built yet"_s);
}

}  // namespace matrix_chat_service

MatrixChatService::MatrixChatService(Setup setup)
    : core_(Core::create(Core::Setup{std::move(setup.client), std::move(setup.cacheFolder), std::move(setup.clientInfo),
                                     std::move(setup.mediaFolder), std::move(setup.telegramContacts),
                                     std::move(setup.directRoute)})),
      session_(std::make_shared<Session>(core_)),
      people_(std::make_shared<People>(core_)),
      folders_(std::make_shared<Folders>(core_)),
      drafts_(std::make_shared<Drafts>(core_)),
      profile_(std::make_shared<Profile>(core_)) {
    wireParts();
}

void MatrixChatService::wireParts() {
    std::weak_ptr<Folders> folders = folders_;
    std::weak_ptr<Profile> profile = profile_;
    core_->parts.afterMuteEnds = [folders, profile](const matrix::SyncUpdatePtr& sync) {
        if (const auto f = folders.lock()) f->foldersAfterSync(sync);
        if (const auto p = profile.lock(); p && !p->ownProfile) p->refreshOwnProfile();
    };
    core_->parts.loginChanged = [profile](matrix::LoginState state) {
        const auto p = profile.lock();
        if (!p) return;
        p->forgetOwnProfile();
        if (state == matrix::LoginState::signedIn) p->refreshOwnProfile();
    };
    core_->parts.disposing = [profile] {
        if (const auto p = profile.lock()) p->close();
    };
    profile_->watchProfileUpdates();
}

MatrixChatService::~MatrixChatService() = default;

const QStringList& MatrixChatService::keptStateTypes() {
    static const QStringList types = {
        u"m.room.power_levels"_s, u"m.bridge"_s,        u"io.element.functional_members"_s,
        u"m.room.pinned_events"_s, u"com.ravlen.widget.rates"_s, u"com.ravlen.admin_title"_s,
        u"m.room.topic"_s,         u"m.room.join_rules"_s,
    };
    return types;
}

matrix::ClientSettings MatrixChatService::clientSettings(matrix::ClientSettings base) {
    for (const auto& type : keptStateTypes())
        if (!base.keptStateTypes.contains(type)) base.keptStateTypes.append(type);
    base.sync.minInterval = std::chrono::seconds(1);
    return base;
}

QCoro::Task<void> MatrixChatService::init() { return session_->init(); }
QCoro::Task<void> MatrixChatService::dispose() { return session_->dispose(); }
async::Stream<bool> MatrixChatService::loggedIn() { return session_->loggedIn(); }
async::Stream<ConnectionStatus> MatrixChatService::connectionStatus() { return session_->connectionStatus(); }
QCoro::Task<void> MatrixChatService::loginWithToken(QString token) { return session_->loginWithToken(std::move(token)); }
QCoro::Task<void> MatrixChatService::logout() { return session_->logout(false); }
QCoro::Task<void> MatrixChatService::logoutEverywhere() { return session_->logout(true); }
void MatrixChatService::setNetworkAvailable(bool available) { session_->setNetworkAvailable(available); }

// ---- the topic parts --------------------------------------------------------------------
// Parameters are copied into each part's own coroutine: the callers' values may go first.

QCoro::Task<void> MatrixChatService::setContactName(QString userId, std::optional<ContactName> name) {
    return people_->setContactName(std::move(userId), std::move(name));
}
QCoro::Task<void> MatrixChatService::setBlocked(QString userId, bool blocked) {
    return people_->setBlocked(std::move(userId), blocked);
}
QCoro::Task<void> MatrixChatService::updateFolders(std::function<ChatFolders(const std::optional<ChatFolders>&)> change) {
    return folders_->updateFolders(std::move(change));
}
QCoro::Task<void> MatrixChatService::reorderPinned(QList<QString> chatIds) { return folders_->reorderPinned(std::move(chatIds)); }
QCoro::Task<void> MatrixChatService::setArchived(QString chatId, bool archived) {
    return folders_->setArchived(std::move(chatId), archived);
}
QCoro::Task<void> MatrixChatService::setPinned(QString chatId, bool pinned) {
    return folders_->setPinned(std::move(chatId), pinned);
}
QCoro::Task<void> MatrixChatService::setDraft(QString chatId, ChatDraft draft) {
    return drafts_->setDraft(std::move(chatId), std::move(draft));
}
