#pragma once

// The draft of every chat of the signed-in user: held back while the user is still in
// the chat, kept across restarts under "chat_drafts", shown to the chat list, written to
// the server one at a time, and replaced by newer drafts that other devices wrote there.
//
// "chat_drafts" holds {user id: {chat id: {"draft": content, "unsent": true}}}; entries of
// other users stay as they were read.
//
// A write that fails moves its draft behind the others for the rest of the pass, so one
// draft that keeps failing does not keep the others from the server; a failed draft of a
// chat the server no longer lists is dropped.

#include "data/model/drafts.h"
#include "data/stores/kept_value.h"
#include "platform/async/stream.h"
#include "platform/providers/provider.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <boost/json/object.hpp>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class DraftService;

// Where the drafts are kept: the raw text under "chat_drafts"; decoding is the controller's.
class DraftStore {
public:
    virtual ~DraftStore() = default;
    // The text read when the store was opened.
    virtual std::optional<QString> keptText() const = 0;
    virtual QCoro::Task<void> save(QString text) = 0;
};

// Keeps nothing: the default, and what a store that cannot be opened becomes.
class MemoryDraftStore final : public DraftStore {
public:
    std::optional<QString> keptText() const override { return std::nullopt; }
    QCoro::Task<void> save(QString) override { co_return; }
};

class SharedPrefsDraftStore final : public DraftStore {
public:
    static inline const QString key = QStringLiteral("chat_drafts");

    SharedPrefsDraftStore(std::shared_ptr<prefs::PreferenceStore> prefs, std::optional<QString> kept)
        : prefs_(std::move(prefs)), kept_(std::move(kept)) {}

    // A MemoryDraftStore on any failure.
    static QCoro::Task<std::shared_ptr<DraftStore>>
    open(kept_value::PreferenceSource source = kept_value::filePreferences());

    std::optional<QString> keptText() const override { return kept_; }
    QCoro::Task<void> save(QString text) override;

private:
    std::shared_ptr<prefs::PreferenceStore> prefs_;
    std::optional<QString> kept_;
};

// The decoded "chat_drafts" object, shared by every build of the controller in one container.
struct KeptDrafts {
    std::shared_ptr<DraftStore> store;
    boost::json::object value;
};

// Publishes the shown drafts: every kept draft that is not empty and not held.
class DraftsController final : public prov::Notifier<QMap<QString, ChatDraft>>,
                               public std::enable_shared_from_this<DraftsController> {
public:
    struct Kept {
        ChatDraft draft;
        bool unsent = false;  // changed here, not yet confirmed on the server
    };

    static std::shared_ptr<DraftsController> build(prov::Ref ref);

    // Returns at once; `release` lets a held draft go to the list and the server.
    void save(const QString& chatId, const ChatDraft& draft, bool release);
    // The kept draft when it is not empty, held or not.
    std::optional<ChatDraft> of(const QString& chatId) const;

    // For diagnostics and tests.
    bool isHeld(const QString& chatId) const { return held_.contains(chatId); }
    std::optional<Kept> kept(const QString& chatId) const;

private:
    DraftsController(prov::Ref ref, std::shared_ptr<KeptDrafts> kept)
        : Notifier({}), ref_(std::move(ref)), keptValue_(std::move(kept)) {}

    void start();
    void fromServer(const QMap<QString, ChatDraft>& server);
    void startPass();
    static QCoro::Task<void> sendPass(std::shared_ptr<DraftsController> self);
    bool stillCurrent(const std::optional<QString>& userId) const;
    bool chatIsGone(const QString& chatId, std::exception_ptr failure) const;

    void put(const QString& chatId, Kept kept);
    void drop(const QString& chatId);
    void persist();
    void publish();

    prov::Ref ref_;
    std::shared_ptr<KeptDrafts> keptValue_;
    std::shared_ptr<DraftService> service_;
    std::optional<QString> userId_;
    QStringList order_;  // the kept chats in insertion order
    QHash<QString, Kept> kept_;
    QSet<QString> held_;
    QHash<QString, ChatDraft> serverCopies_;
    bool heard_ = false;
    bool sending_ = false;
    bool ended_ = false;
    std::optional<bool> lastConnected_;
    async::Subscription serverDrafts_;
};

namespace drafts_provider {

extern const prov::Provider<std::shared_ptr<DraftStore>> draftStoreProvider;
extern const prov::NotifierProvider<DraftsController> draftsProvider;

}  // namespace drafts_provider
